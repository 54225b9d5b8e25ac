#pragma once
// Codex's own folder: $CODEX_HOME when it names an absolute path (Codex honours it), else ~/.codex. Its
// rollouts live under sessions/YYYY/MM/DD there.
#include <string>

namespace vt {

std::string codexFolder();

}  // namespace vt
