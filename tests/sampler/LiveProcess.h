#pragma once
// Real processes for the tests that watch this machine: started in a process group of their own (on a
// terminal of their own where asked) and killed with it when the test ends.
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "NewTerminal.h"
#include "base/Files.h"
#include "support/Services.h"

namespace vt::test {

class LiveProcess {
public:
    // Runs `argv` (an absolute program path first) in `folder`. With `withChild`, the process first
    // starts "/bin/sleep 60" as its own child, so it has a child under the program it then becomes.
    // A `program` runs in place of argv[0], which is then only the name it is started under. With
    // `terminal`, it leads a session on a new pseudo-terminal, as a terminal window's shell does: what
    // it runs is then the work of whoever runs the test, to a copy of the program run as root too.
    LiveProcess(std::vector<std::string> argv, const std::string& folder, bool withChild = false,
                const std::string& program = "", bool terminal = false) {
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        char sleepPath[] = "/bin/sleep", sixty[] = "60";
        char* sleepArgs[] = {sleepPath, sixty, nullptr};
        pid_ = ::fork();
        if (pid_ == 0) {
            if (terminal) takeTerminal();
            else ::setpgid(0, 0);
            if (::chdir(folder.c_str()) != 0) ::_exit(127);
            if (withChild && ::fork() == 0) {
                ::execv(sleepPath, sleepArgs);
                ::_exit(127);
            }
            ::execv(program.empty() ? args[0] : program.c_str(), args.data());
            ::_exit(127);
        }
        if (pid_ > 0 && !terminal) ::setpgid(pid_, pid_);
    }
    ~LiveProcess() {
        if (pid_ <= 0) return;
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    LiveProcess(const LiveProcess&) = delete;
    LiveProcess& operator=(const LiveProcess&) = delete;
    pid_t pid() const { return pid_; }
    // Whether it has become `exe` (a real path) with its arguments set: the kernel shows the new program's
    // file a moment before its arguments.
    bool runs(const std::string& exe) const {
        const std::string proc = "/proc/" + std::to_string(pid_);
        return vt::readLink(proc + "/exe") == exe && !vt::readFile(proc + "/cmdline").value_or("").empty();
    }

private:
    pid_t pid_ = -1;
};

}  // namespace vt::test
