#pragma once
// Stand-ins for Codex at work, as real processes. StandInCodex: Codex's interface at rest in a project
// folder, with the background server it starts for itself busy on a core: a shell copied as "codex" that
// runs a script starting the same program again as "codex … app-server --listen stdio:// --managed-daemon",
// and waits. CodexRun: a run that does what its script says, such as holding its rollout open, with a
// command line of Codex's own where asked. Each runs in a process group of its own and goes with the
// object.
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
        args.insert(args.begin(), bin_.write("run", script));
        start(folder, std::move(args));
    }
    // `codex -c <script> <words>`, as Codex's own command line reads it (-c takes one value there too), so
    // that the words say what kind of run it is: none for Codex's interface, "exec" and a prompt for a run
    // of exec. The script sees them as $0, $1 ….
    struct Command {};
    CodexRun(Command, const std::string& folder, const std::string& script, std::vector<std::string> words) {
        words.insert(words.begin(), {"-c", script});
        start(folder, std::move(words));
    }
    pid_t pid() const { return process_->pid(); }
    // Whether it runs as codex yet, rather than as the copy of the test it is before its exec.
    bool running() const {
        return readFile("/proc/" + std::to_string(pid()) + "/cmdline").value_or("").starts_with(bin_ / "codex");
    }

private:
    void start(const std::string& folder, std::vector<std::string> args) {
        const std::string codex = bin_ / "codex";
        std::filesystem::copy_file("/bin/sh", codex);
        ::chmod(codex.c_str(), 0755);
        args.insert(args.begin(), codex);
        process_ = std::make_unique<LiveProcess>(args, folder);
    }

    TempDir bin_;
    std::unique_ptr<LiveProcess> process_;
};

// A line of a rollout that names the session and its folder, and the program that wrote it where
// `originator` is given ("codex_exec", "codex-tui"), stamped `at` as Codex stamps its lines (UTC, to the
// millisecond).
inline std::string rolloutLine(std::chrono::system_clock::time_point at, const std::string& id,
                                const std::string& cwd, const std::string& originator = "") {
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
           R"(","cwd":")" + cwd + "\"" + (originator.empty() ? "" : R"(,"originator":")" + originator + "\"") +
           "}}\n";
}

}  // namespace vt::test
