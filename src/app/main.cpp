// The entry point: one executable, three modes, chosen from the arguments before anything else runs.
// --statusline runs many times a minute under Claude Code, so it touches nothing but the agents core.
#include <csignal>
#include <cstdio>
#include <string_view>

#include "agents/StatusLineBridge.h"
#include "base/MainPoster.h"
#include "fmt/LiveLine.h"
#include "sampler/Sampler.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

// Until the window and the tray exist, the application is the live line of the sampler, every two
// seconds, until it is interrupted.
int runApplication() {
    std::signal(SIGINT, [](int) { stopRequested = 1; });
    std::signal(SIGTERM, [](int) { stopRequested = 1; });
    vt::PostQueue mainQueue;
    vt::Sampler sampler(mainQueue.poster());
    sampler.setOnSnapshot([](std::shared_ptr<const vt::Snapshot> snapshot) {
        std::string line = vt::liveLine(*snapshot) + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    });
    sampler.start(2.0);
    while (!stopRequested) mainQueue.waitAndDrain(0.2);
    return 0;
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
