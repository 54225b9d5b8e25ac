// vantory-sign: the release side of update signatures.
//
//   vantory-sign keygen SECRET-FILE          makes a key pair: writes the secret to SECRET-FILE (0600; an
//                                            existing file is never replaced) and prints the public key,
//                                            the value for cmake -DVANTORY_UPDATE_KEY=…
//   vantory-sign public SECRET-FILE          prints the public key of a secret again
//   vantory-sign sign SECRET-FILE ARCHIVE BUILD [VERSION [ARCH]]
//                                            prints the base64 signature of the archive's statement: the
//                                            build number, the architecture (by default this machine's),
//                                            the archive's length and digest and the version (by default
//                                            the build number), exactly as the feed's item names them. It
//                                            is the value of the feed's signature attribute, and it fits
//                                            that archive as that build only.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "base/BuildInfo.h"
#include "base/Files.h"
#include "updates/Ed25519.h"
#include "updates/UpdateFeed.h"

namespace {

int usage() {
    std::fputs("usage: vantory-sign keygen SECRET-FILE | public SECRET-FILE |\n"
               "       sign SECRET-FILE ARCHIVE BUILD [VERSION [ARCH]]\n",
               stderr);
    return 2;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "vantory-sign: %s\n", message.c_str());
    return 1;
}

void print(const std::string& line) { std::printf("%s\n", line.c_str()); }

std::optional<std::string> readSeed(const std::string& path) {
    std::optional<std::string> text = vt::readRegularFile(path, 4096);
    if (!text) return std::nullopt;
    std::optional<std::string> seed = vt::ed25519::fromBase64(*text);
    if (!seed || seed->size() != vt::ed25519::seedBytes) return std::nullopt;
    return seed;
}

int keygen(const std::string& path) {
    std::optional<vt::ed25519::KeyPair> pair = vt::ed25519::generate();
    if (!pair) return fail("the signature library could not start");
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return fail(path + ": " + std::strerror(errno));
    std::string text = vt::ed25519::toBase64(pair->seed) + "\n";
    bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) return fail(path + ": could not be written");
    print(vt::ed25519::toBase64(pair->publicKey));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    std::string command = argv[1], secretFile = argv[2];
    if (command == "keygen" && argc == 3) return keygen(secretFile);
    if ((command == "public" && argc == 3) || (command == "sign" && argc >= 5 && argc <= 7)) {
        std::optional<std::string> seed = readSeed(secretFile);
        if (!seed) return fail(secretFile + ": not a secret key made by vantory-sign keygen");
        if (command == "public") {
            print(vt::ed25519::toBase64(vt::ed25519::publicKeyOf(*seed).value_or("")));
            return 0;
        }
        std::optional<std::string> archive = vt::readRegularFile(argv[3], size_t(1) << 31);
        if (!archive) return fail(std::string(argv[3]) + ": cannot be read");
        std::optional<uint64_t> build = vt::feedNumber(QString::fromLocal8Bit(argv[4]));
        if (!build) return fail(std::string(argv[4]) + ": not a build number");
        // The feed reader trims both and falls back to the build number, as it writes it, for a missing version.
        const std::string version = argc > 5 ? std::string(vt::trim(argv[5])) : std::to_string(*build);
        const std::string arch(vt::trim(argc > 6 ? std::string_view(argv[6]) : vt::build::architecture));
        if (version.empty() || arch.empty()) return fail("the version and the architecture must not be empty");
        const std::string statement =
            vt::updateStatement(int64_t(*build), arch, archive->size(), vt::ed25519::sha256(*archive), version);
        std::optional<std::string> signature = vt::ed25519::sign(statement, *seed);
        if (!signature) return fail("the archive could not be signed");
        print(vt::ed25519::toBase64(*signature));
        return 0;
    }
    return usage();
}
