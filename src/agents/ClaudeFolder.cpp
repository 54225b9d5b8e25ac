#include "agents/ClaudeFolder.h"

#include <cstdlib>

#include "base/SupportFolder.h"

namespace vt {

std::string claudeFolder() {
    const char* dir = std::getenv("CLAUDE_CONFIG_DIR");
    std::string path = (dir && dir[0] == '/') ? std::string(dir) : homeFolder() + "/.claude";
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace vt
