#pragma once
// A process that is Claude Code to anyone who looks at it (a copy of sleep named "claude"), for the tests
// whose live-session files must name a running Claude Code. It goes with the object.
#include <sys/stat.h>

#include <filesystem>

#include "support/Services.h"
#include "support/TestSupport.h"

namespace vt::test {

class StandInClaude {
public:
    StandInClaude() : process_(program(dir_), {"600"}) {}
    pid_t pid() const { return process_.pid(); }

private:
    static std::string program(const TempDir& dir) {
        const std::string path = dir / "claude";
        std::filesystem::copy_file("/bin/sleep", path, std::filesystem::copy_options::overwrite_existing);
        ::chmod(path.c_str(), 0755);
        return path;
    }

    TempDir dir_;
    BackgroundProcess process_;
};

}  // namespace vt::test
