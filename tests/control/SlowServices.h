#pragma once
// The services the connection threads ask for "history" and "agents", real but cheap: a sampler whose
// sources read no hardware, a history database in a temporary folder, and an agents monitor over an
// empty temporary home.
#include <memory>

#include "agents/AgentsMonitor.h"
#include "agents/TempHome.h"
#include "history/HistoryStore.h"
#include "sampler/CountingSources.h"
#include "sampler/Sampler.h"

namespace vt::test {

struct SlowServices {
    TempHome home;
    ScopedEnv codexEnv{"CODEX_HOME", nullptr};
    PostQueue unused;  // neither sampleNow nor readNow posts
    Sampler sampler{unused.poster(), std::make_unique<CountingSources>()};
    HistoryStore history{home.dir / "history"};
    AgentsMonitor agents{unused.poster(), Clock::system(), ClaudeReader(home.dir / ".claude"),
                         CodexReader(home.dir / ".codex")};
};

}  // namespace vt::test
