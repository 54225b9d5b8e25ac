// The entry point: one executable, three modes, chosen from the arguments before anything else runs.
#include <cstdio>
#include <string_view>

#include "agents/StatusLineBridge.h"

namespace {

int runApplication() {
    std::fputs("vantory: the application is not part of this build yet\n", stderr);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    bool mcp = false, statusLine = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--mcp") mcp = true;
        else if (arg == "--statusline") statusLine = true;
    }
    if (mcp) {
        std::fputs("vantory: the MCP server is not available yet\n", stderr);
        return 1;
    }
    if (statusLine) return vt::StatusLineBridge::run();
    return runApplication();
}
