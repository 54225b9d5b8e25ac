// The entry point: one executable, three modes, chosen from the arguments before anything else runs.
// --statusline runs many times a minute under Claude Code and --mcp answers an agent, so both run from
// the core alone; everything the application needs comes in with its library, loaded only for it.
#include <pthread.h>

#include <string_view>

#include "agents/StatusLineMode.h"
#include "app/AppLibrary.h"
#include "app/StopSignals.h"
#include "control/MCP.h"

int main(int argc, char** argv) {
    // A stop signal that comes while the application loads and starts waits until it can be honoured in
    // order; the other two modes take signals as they come.
    const sigset_t before = vt::StopSignals::hold();
    // Every argument counts, the program's own path included; --mcp wins over --statusline.
    bool mcp = false, statusLine = false;
    for (int i = 0; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--mcp") mcp = true;
        else if (arg == "--statusline") statusLine = true;
    }
    if (mcp || statusLine) ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (mcp) return vt::MCP::run();
    if (statusLine) return vt::StatusLineBridge::run();
    return vt::AppLibrary::run(argc, argv);
}
