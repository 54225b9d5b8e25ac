/*
 * Thin wrappers that carry keys, signatures and digests as raw bytes in strings and hand them to
 * libsodium. The seed is the secret that gets kept: publicKeyOf and sign each expand it through
 * secretKeyOf and wipe the expanded key after use. Wrong sizes and a library that did not start
 * give an absent, empty or false result, not an exception.
 */
#include "updates/Ed25519.h"

#include <sodium.h>

#include "base/Files.h"

namespace vt::ed25519 {

namespace {

const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// The signing key libsodium wants (seed followed by the public key), made from the seed.
std::optional<std::string> secretKeyOf(std::string_view seed) {
    if (seed.size() != seedBytes || !ready()) return std::nullopt;
    std::string pk(crypto_sign_PUBLICKEYBYTES, '\0'), sk(crypto_sign_SECRETKEYBYTES, '\0');
    crypto_sign_seed_keypair(reinterpret_cast<unsigned char*>(pk.data()),
                             reinterpret_cast<unsigned char*>(sk.data()), bytes(seed));
    return sk;
}

}  // namespace

bool ready() {
    // Runs once, even with several threads, and a failure is remembered. sodium_init gives 0 the
    // first time and 1 when already started, so both count as success.
    static const bool ok = sodium_init() >= 0;
    return ok;
}

std::optional<KeyPair> generate() {
    if (!ready()) return std::nullopt;
    KeyPair pair;
    pair.seed.resize(seedBytes);
    randombytes_buf(pair.seed.data(), seedBytes);
    // Goes through the same path as a stored seed, so the pair matches what sign will use later.
    std::optional<std::string> pk = publicKeyOf(pair.seed);
    if (!pk) return std::nullopt;
    pair.publicKey = *pk;
    return pair;
}

std::optional<std::string> publicKeyOf(std::string_view seed) {
    std::optional<std::string> sk = secretKeyOf(seed);
    if (!sk) return std::nullopt;
    std::string pk(crypto_sign_PUBLICKEYBYTES, '\0');
    // The public key is the second half of the 64-byte signing key, so this only copies it out.
    crypto_sign_ed25519_sk_to_pk(reinterpret_cast<unsigned char*>(pk.data()), bytes(*sk));
    // sodium_memzero is not optimised away, as a plain fill just before the memory is freed could
    // be.
    sodium_memzero(sk->data(), sk->size());
    return pk;
}

std::optional<std::string> sign(std::string_view message, std::string_view seed) {
    std::optional<std::string> sk = secretKeyOf(seed);
    if (!sk) return std::nullopt;
    std::string sig(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr, bytes(message), message.size(),
                         bytes(*sk));
    sodium_memzero(sk->data(), sk->size());
    return sig;
}

bool verify(std::string_view message, std::string_view signature, std::string_view publicKey) {
    static_assert(signatureBytes == crypto_sign_BYTES && publicKeyBytes == crypto_sign_PUBLICKEYBYTES);
    // libsodium reads fixed counts of bytes from bare pointers, so the sizes must be checked
    // before the call.
    if (signature.size() != signatureBytes || publicKey.size() != publicKeyBytes || !ready()) return false;
    return crypto_sign_verify_detached(bytes(signature), bytes(message), message.size(), bytes(publicKey)) == 0;
}

std::string sha256(std::string_view in) {
    if (!ready()) return {};
    std::string out(crypto_hash_sha256_BYTES, '\0');
    crypto_hash_sha256(reinterpret_cast<unsigned char*>(out.data()), bytes(in), in.size());
    return out;
}

std::string toBase64(std::string_view in) {
    const int variant = sodium_base64_VARIANT_ORIGINAL;
    // The length includes a closing zero, which the resize below drops: 32 bytes need 45 here and
    // end as 44 characters.
    std::string out(sodium_base64_encoded_len(in.size(), variant), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes(in), in.size(), variant);
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

std::optional<std::string> fromBase64(std::string_view text) {
    text = trim(text);
    if (!ready()) return std::nullopt;
    // Always enough room: 44 characters give 36 bytes of space for the 32 they hold.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    size_t length = 0;
    const char* end = nullptr;
    // With no characters to ignore, a blank inside the text is an error. `end` must reach the end
    // of the text, or leftovers after a valid beginning would pass.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                          nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(length);
    return out;
}

}  // namespace vt::ed25519
