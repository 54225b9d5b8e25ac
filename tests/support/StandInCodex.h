#pragma once
// Codex's interface at rest in a project folder, with the background server it starts for itself busy on
// a core: a shell copied as "codex" that runs a script starting the same program again as
// "codex … app-server --listen stdio:// --managed-daemon", and waits. Both run in a process group of their
// own and go with the object.
#include <sys/stat.h>

#include <cstdlib>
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

}  // namespace vt::test
