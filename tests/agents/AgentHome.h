#pragma once
// A copy of the fixture home (tests/fixtures/agents/home: Claude Code's and Codex's folders) in a
// throwaway folder, with HOME, the agents' folder variables and the time zone pointed at it for the length
// of a test. The fixture's day is Monday 10 March 2025 in a zone one hour east of UTC, so local midnight
// is 23:00 UTC of the 9th.
#include <filesystem>
#include <fstream>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>

#include "base/Clock.h"
#include "support/TestSupport.h"

namespace vt::test {

// 2025-03-10 14:00 UTC = 15:00 local.
inline Date fixtureNow() { return dateFromUnix(1741615200); }
// Local midnight that starts the fixture's day: 2025-03-09 23:00 UTC.
inline Date fixtureMidnight() { return dateFromUnix(1741561200); }

inline void setModified(const std::string& path, Date when) {
    const double s = unixSeconds(when);
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(s);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

inline void appendTo(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::app | std::ios::binary);
    out << text;
}

struct AgentHome {
    TempDir dir;
    ScopedEnv home{"HOME", dir.path().c_str()};
    ScopedEnv data{"XDG_DATA_HOME", nullptr};
    ScopedEnv claudeDir{"CLAUDE_CONFIG_DIR", nullptr};
    ScopedEnv codexDir{"CODEX_HOME", nullptr};
    ScopedEnv tz{"TZ", "CET-1"};  // one hour east of UTC, no daylight saving

    // Copies the fixture in and stamps every file and folder as modified at `modified`.
    explicit AgentHome(Date modified = fixtureNow()) {
        namespace fs = std::filesystem;
        fs::copy(fixture("agents/home"), dir.path(), fs::copy_options::recursive);
        for (auto& e : fs::recursive_directory_iterator(dir.path())) setModified(e.path().string(), modified);
    }

    std::string claude() const { return dir / ".claude"; }
    std::string codex() const { return dir / ".codex"; }
    std::string path(const std::string& rel) const { return dir / rel; }
};

}  // namespace vt::test
