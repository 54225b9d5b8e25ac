#pragma once
// Ed25519 signatures of update statements (UpdateFeed.h), and the SHA-256 digest that ties a statement to
// its archive's bytes, through libsodium: the engine verifies with the public key built into the binary,
// the release tool (tools/sign) makes keys and signs. Keys and signatures travel as base64 text.
#include <optional>
#include <string>
#include <string_view>

namespace vt::ed25519 {

inline constexpr size_t publicKeyBytes = 32;
inline constexpr size_t seedBytes = 32;
inline constexpr size_t signatureBytes = 64;

struct KeyPair {
    std::string publicKey;  // 32 bytes
    std::string seed;       // 32 bytes; the secret from which the signing key is made again
};

// False when the crypto library cannot start (then nothing here works).
bool ready();

std::optional<KeyPair> generate();
// The public key that belongs to a secret seed.
std::optional<std::string> publicKeyOf(std::string_view seed);
// A detached signature of `message`; absent when the seed is not 32 bytes.
std::optional<std::string> sign(std::string_view message, std::string_view seed);
// True only for a 64-byte signature of exactly `message` by the 32-byte `publicKey`.
bool verify(std::string_view message, std::string_view signature, std::string_view publicKey);

// The 32-byte SHA-256 digest of `bytes`; empty when the crypto library cannot start.
std::string sha256(std::string_view bytes);

std::string toBase64(std::string_view bytes);
// Standard base64 with padding; absent for anything else (blanks around it are ignored).
std::optional<std::string> fromBase64(std::string_view text);

}  // namespace vt::ed25519
