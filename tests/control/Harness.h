#pragma once
// The running application as a test reaches it: the headless control harness (the real sampler, history,
// agents monitor and application state behind the control socket) in a throwaway home, stopped when the
// test ends. Nothing it reads or writes lies outside that home, and its notifications find no desktop.
#include <memory>
#include <string>

#include "agents/TempHome.h"
#include "base/Files.h"
#include "support/Services.h"

namespace vt::test {

struct Harness {
    TempHome home;
    std::string output = home.dir / "harness.out";
    std::unique_ptr<BackgroundProcess> process;
    bool ready = false;

    Harness() {
        const std::string h = home.dir.path();
        process = std::make_unique<BackgroundProcess>(
            VT_CONTROL_HARNESS, std::vector<std::string>{},
            std::vector<std::string>{"XDG_CONFIG_HOME=" + h + "/.config", "XDG_DATA_HOME=" + h + "/.local/share",
                                     "CLAUDE_CONFIG_DIR=" + h + "/.claude", "CODEX_HOME=" + h + "/.codex",
                                     "DBUS_SESSION_BUS_ADDRESS=unix:path=" + h + "/no-bus"},
            output);
        // The line comes once the socket listens.
        ready = waitFor(30, [&] { return startsWith(readFile(output).value_or(""), "listening "); });
    }

    std::string socket() const { return home.support() + "/control.sock"; }
};

}  // namespace vt::test
