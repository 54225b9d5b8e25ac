#pragma once
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/Files.h"
#include "support/Services.h"

namespace vt::test {

// Control groups made for a test in the hierarchy the process sampler reads (the "name=systemd" one of
// a hybrid machine whose unified line is "/", else the unified one), and removed again with it. Only
// where no systemd runs: the cgroups of a machine it manages are its own.
class TestCgroups {
public:
    TestCgroups() {
        if (::geteuid() != 0 || std::filesystem::exists("/run/systemd/system")) return;
        auto own = readFile("/proc/self/cgroup");
        auto mounts = readFile("/proc/self/mountinfo");
        if (!own || !mounts) return;
        const bool unifiedRoot = own->find("0::/\n") != std::string::npos || own->find("0::") == std::string::npos;
        std::string named, unified;
        for (std::string_view line : split(*mounts, '\n')) {
            auto fields = split(line, ' ');
            auto dash = std::find(fields.begin(), fields.end(), "-");
            if (fields.size() < 5 || dash == fields.end() || dash + 3 >= fields.end()) continue;
            if (dash[1] == "cgroup" && dash[3].find("name=systemd") != std::string_view::npos) named = fields[4];
            if (dash[1] == "cgroup2") unified = fields[4];
        }
        mount_ = unifiedRoot && !named.empty() ? named : unified;
    }
    // A group is removed once the last of its processes has gone: those a killed pid namespace held go
    // a moment after its init.
    ~TestCgroups() {
        for (auto it = made_.rbegin(); it != made_.rend(); ++it)
            waitFor(patience, [&] { return ::rmdir(it->c_str()) == 0 || errno != EBUSY; });
    }
    TestCgroups(const TestCgroups&) = delete;
    TestCgroups& operator=(const TestCgroups&) = delete;

    // Moves `pid` into the cgroup `path` ("/system.slice/x.service"), making its folders; false when
    // that cannot be done here.
    bool move(pid_t pid, const std::string& path) {
        if (mount_.empty()) return false;
        std::string dir = mount_;
        for (std::string_view part : split(path, '/')) {
            if (part.empty()) continue;
            dir += "/" + std::string(part);
            if (::mkdir(dir.c_str(), 0755) == 0) made_.push_back(dir);
            else if (errno != EEXIST) return false;
        }
        const int fd = ::open((dir + "/cgroup.procs").c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const std::string text = std::to_string(pid);
        const bool moved = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::close(fd);
        return moved;
    }

private:
    std::string mount_;
    std::vector<std::string> made_;
};

}  // namespace vt::test
