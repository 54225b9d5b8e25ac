#pragma once
// Writes a synthetic Claude Code folder: project folders of session transcripts (with subagent
// transcripts) shaped like Claude Code's own, all stamped within today. Deterministic for a seed.
#include <cstdint>
#include <string>

#include "base/Clock.h"

namespace vt::bench {

struct GeneratedHome {
    uint64_t bytes = 0;  // transcript bytes written
    int sessions = 0;
    int files = 0;
};

// Writes about `bytes` of transcripts under `claudeFolder`/projects, stamped between `from` and `to`.
GeneratedHome generateClaude(const std::string& claudeFolder, uint64_t bytes, Date from, Date to, uint32_t seed = 7);

// About `bytes` more lines of one session, stamped at `at`, appended to `path`.
uint64_t appendSession(const std::string& path, uint64_t bytes, Date at, uint32_t seed);

}  // namespace vt::bench
