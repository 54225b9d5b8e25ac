// The main of the control tests that play agents started with a reduced environment: they run in a mount
// namespace of their own (within a user namespace of their own, unless run as root) in which /run/user is
// a fresh, empty tmpfs. So the runtime folder that a caller finds without any environment,
// /run/user/<uid>, is made for the test and goes with it, and the person's own session is never met.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

bool write(const char* path, const std::string& text) {
    int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// Before any thread runs: a new user namespace needs a process of one thread.
std::string enterPrivateRuntime() {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWNS | (uid == 0 ? 0 : CLONE_NEWUSER)) != 0) return std::string("unshare: ") + std::strerror(errno);
    if (uid != 0) {
        // The same user inside as outside, so sockets' peer checks and files' owners read as ever.
        if (!write("/proc/self/setgroups", "deny") ||
            !write("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
            !write("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
            return "the user namespace's map could not be written";
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return std::string("mount: ") + std::strerror(errno);
    if (::mount("tmpfs", "/run/user", "tmpfs", MS_NOSUID | MS_NODEV, "mode=755") != 0)
        return std::string("tmpfs on /run/user: ") + std::strerror(errno);
    const std::string runtime = "/run/user/" + std::to_string(uid);
    if (::mkdir(runtime.c_str(), 0700) != 0 || ::chmod(runtime.c_str(), 0700) != 0) return runtime + ": " + std::strerror(errno);
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    if (std::string why = enterPrivateRuntime(); !why.empty()) {
        std::fprintf(stderr, "control session tests: no private /run/user (%s)\n", why.c_str());
        return 1;
    }
    return RUN_ALL_TESTS();
}
