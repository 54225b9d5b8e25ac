#pragma once
// The running application as a test reaches it: the headless control harness (the real sampler, history,
// agents monitor and application state behind the control socket) in a throwaway home, stopped when the
// test ends. Nothing it reads or writes lies outside that home, and its notifications find no desktop.
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "agents/TempHome.h"
#include "base/Files.h"
#include "support/Services.h"

namespace vt::test {

struct Harness {
    TempHome home;
    std::string output = home.dir / "harness.out";
    std::unique_ptr<BackgroundProcess> process;
    bool ready = false;

    // `env` entries are added to (and replace) the harness's own.
    explicit Harness(const std::vector<std::string>& env = {}) {
        const std::string h = home.dir.path();
        // A runtime folder of its own, so that its rendezvous never lands in the person's.
        const std::string runtime = h + "/runtime";
        ::mkdir(runtime.c_str(), 0700);
        std::vector<std::string> all{"XDG_CONFIG_HOME=" + h + "/.config", "XDG_DATA_HOME=" + h + "/.local/share",
                                     "CLAUDE_CONFIG_DIR=" + h + "/.claude", "CODEX_HOME=" + h + "/.codex",
                                     "DBUS_SESSION_BUS_ADDRESS=unix:path=" + h + "/no-bus",
                                     "XDG_RUNTIME_DIR=" + runtime};
        for (const std::string& add : env) {
            const std::string name = add.substr(0, add.find('=') + 1);
            std::erase_if(all, [&](const std::string& have) { return have.compare(0, name.size(), name) == 0; });
            all.push_back(add);
        }
        process = std::make_unique<BackgroundProcess>(VT_CONTROL_HARNESS, std::vector<std::string>{}, all, output);
        // The line comes once the socket listens.
        ready = waitFor(patience, [&] { return startsWith(readFile(output).value_or(""), "listening "); });
    }

    std::string socket() const { return home.support() + "/control.sock"; }
};

}  // namespace vt::test
