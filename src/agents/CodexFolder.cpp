#include "agents/CodexFolder.h"

#include <cstdlib>

#include "base/SupportFolder.h"

namespace vt {

std::string codexFolder() {
    const char* dir = std::getenv("CODEX_HOME");
    std::string path = (dir && dir[0] == '/') ? std::string(dir) : homeFolder() + "/.codex";
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace vt
