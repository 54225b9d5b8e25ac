#pragma once
// A working day of Claude Code and Codex in a home, written the way the two agents write their files
// (Claude Code's transcripts and live-session file under ~/.claude, Codex's rollouts under
// ~/.codex/sessions/YYYY/MM/DD), stamped relative to a given moment so that the day is today for
// whoever reads it. The real agents monitor reads it like any other home; nothing here is shaped for the
// reader's convenience.
//
// The day: a Claude Code session still open in ~/code/shop (Opus, working, with a sub-agent) and one
// finished earlier in ~/code/blog (Sonnet); a Codex session still open in ~/code/api whose five-hour
// window runs out before its reset at this pace, and one finished earlier in ~/code/shop.
#include <cstdint>
#include <optional>
#include <string>

#include "base/Clock.h"

namespace vt::test {

struct AgentDay {
    std::string home;
    Date now;
    // The running Claude Code the open session belongs to; without one no live-session file is written.
    std::optional<int32_t> claudePid;

    std::string shop() const { return home + "/code/shop"; }
    std::string blog() const { return home + "/code/blog"; }
    std::string api() const { return home + "/code/api"; }

    // Writes every file (and the project folders); false when a file could not be written.
    bool write() const;
    // The rollout of the Codex session still open, which its running Codex holds open.
    std::string openCodexRollout() const;
};

}  // namespace vt::test
