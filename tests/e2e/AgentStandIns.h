#pragma once
// Claude Code and Codex at work in a harness home, as the program's own sampler and agents monitor meet
// them: processes named claude and codex (copies of the quit helper) running in their project folders,
// and a day of both agents' files in the home, the open Claude Code session's live-session file naming
// the running claude. Both processes go with the object.
#include <memory>

#include "E2eRun.h"
#include "support/AgentDay.h"

namespace vt::test {

class AgentStandIns {
public:
    // Waits for any other shot's stand-ins to go first.
    explicit AgentStandIns(const E2eHome& home);
    ~AgentStandIns();
    AgentStandIns(const AgentStandIns&) = delete;
    AgentStandIns& operator=(const AgentStandIns&) = delete;
    // Both processes started and every file written.
    bool ok() const { return ok_; }

private:
    int lock_ = -1;  // held while the stand-ins run
    std::unique_ptr<BackgroundProcess> claude_, codex_;
    bool ok_ = false;
};

}  // namespace vt::test
