#pragma once
// Stand-ins for Codex at work, as real processes. StandInCodex: Codex's interface at rest in a project
// folder, with the background server it starts for itself busy on a core: a shell copied as "codex" that
// runs a script starting the same program again as "codex … app-server --listen stdio:// --managed-daemon",
// and waits. CodexRun: a run that does what its script says, such as holding its rollout open. Each runs
// in a process group of its own and goes with the object.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "base/Files.h"
#include "sampler/LiveProcess.h"
#include "support/TestSupport.h"

namespace vt::test {

class StandInCodex {
public:
    explicit StandInCodex(const std::string& folder) : interface_(program(dir_), folder) {
        if (interface_.pid() <= 0) return;
        // Ready once the server runs as itself, not as the copy of the interface it is before its exec;
        // a pid that never got that far is no server.
        const bool ready = waitFor([&] {
            server_ = std::atoi(readFile(dir_ / "server.pid").value_or("0").c_str());
            return server_ > 0 &&
                   readFile("/proc/" + std::to_string(server_) + "/cmdline").value_or("").find("app-server") !=
                       std::string::npos;
        });
        if (!ready) server_ = 0;
    }

    pid_t pid() const { return interface_.pid(); }
    // The server's pid once it runs as the server; 0 when it never did.
    pid_t server() const { return server_; }

private:
    static std::vector<std::string> program(const TempDir& dir) {
        const std::string codex = dir / "codex", script = dir / "interface";
        std::filesystem::copy_file("/bin/sh", codex);
        ::chmod(codex.c_str(), 0755);
        std::ofstream(script) << "\"${0%/*}/codex\" -c 'while :; do :; done' app-server --listen stdio:// "
                                 "--managed-daemon &\n"
                                 "echo $! > \"${0%/*}/server.pid\"\n"
                                 "wait\n";
        return {codex, script};
    }

    TempDir dir_;
    LiveProcess interface_;
    pid_t server_ = 0;
};

// A Codex run in `folder`: a shell copied as "codex" running `script` with `args`, and what it starts.
class CodexRun {
public:
    CodexRun(const std::string& folder, const std::string& script, std::vector<std::string> args) {
        const std::string codex = bin_ / "codex";
        std::filesystem::copy_file("/bin/sh", codex);
        ::chmod(codex.c_str(), 0755);
        args.insert(args.begin(), {codex, bin_.write("run", script)});
        process_ = std::make_unique<LiveProcess>(args, folder);
    }
    pid_t pid() const { return process_->pid(); }
    // Whether it runs its script yet, rather than the copy of the test it is before its exec.
    bool running() const {
        return readFile("/proc/" + std::to_string(pid()) + "/cmdline").value_or("").find(bin_ / "run") !=
               std::string::npos;
    }

private:
    TempDir bin_;
    std::unique_ptr<LiveProcess> process_;
};

// A line of a rollout that names the session and its folder, stamped `at` as Codex stamps its lines (UTC,
// to the millisecond).
inline std::string rolloutLine(std::chrono::system_clock::time_point at, const std::string& id,
                                const std::string& cwd) {
    using namespace std::chrono;
    const time_t seconds = system_clock::to_time_t(at);
    const auto ms = duration_cast<milliseconds>(at.time_since_epoch()).count() % 1000;
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char stamp[40];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
    char line[64];
    std::snprintf(line, sizeof line, "%s.%03dZ", stamp, static_cast<int>(ms));
    return R"({"timestamp":")" + std::string(line) + R"(","type":"session_meta","payload":{"id":")" + id +
           R"(","cwd":")" + cwd + "\"}}\n";
}

}  // namespace vt::test
