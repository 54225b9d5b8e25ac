#pragma once
// Claude Code's own folder: $CLAUDE_CONFIG_DIR when it names an absolute path (Claude Code honours it),
// else ~/.claude. Its settings file, live-session files and transcripts live there.
#include <string>

namespace vt {

std::string claudeFolder();

}  // namespace vt
