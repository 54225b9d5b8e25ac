#pragma once
// A private world for one run of the built application: its own home, config, data and runtime folders,
// no session bus unless a test hands it one, and an offscreen display unless a test hands it a real one.
// The application's settings can be seeded before it starts; its support folder is where its sockets
// and history land.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/Services.h"
#include "support/TestSupport.h"

namespace vt::test {

struct AppHome {
    TempDir dir;

    std::string config() const { return dir / "config"; }
    std::string runtime() const { return dir / "runtime"; }
    std::string support() const { return dir / "data/Vantory"; }
    std::string instanceSocket() const { return support() + "/instance.sock"; }
    std::string history() const { return support() + "/history.sqlite"; }

    // Settings as the application stores them (each value one text).
    void seed(const std::vector<std::pair<std::string, std::string>>& settings) const {
        std::string ini = "[General]\n";
        for (const auto& [key, value] : settings) ini += key + "=" + value + "\n";
        dir.write("config/Vantory/Vantory.conf", ini);
    }

    // The environment of a run; `display` empty means offscreen, `bus` empty means none.
    std::vector<std::string> env(const std::string& display = "", const std::string& bus = "",
                                 const std::vector<std::string>& more = {}) const {
        const std::string runtime = this->runtime();
        ::mkdir(runtime.c_str(), 0700);
        std::vector<std::string> e{"HOME=" + dir.path(),
                                   "XDG_CONFIG_HOME=" + config(),
                                   "XDG_DATA_HOME=" + (dir / "data"),
                                   "XDG_RUNTIME_DIR=" + runtime,
                                   "DBUS_SESSION_BUS_ADDRESS=" + (bus.empty() ? "unix:path=" + (dir / "no-bus") : bus),
                                   "CLAUDE_CONFIG_DIR=",
                                   "VANTORY_STARTED_AT_LOGIN="};
        if (display.empty()) e.insert(e.end(), {"QT_QPA_PLATFORM=offscreen", "DISPLAY="});
        else e.insert(e.end(), {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display});
        // A later entry of the same name replaces an earlier one (getenv would find the first).
        for (const std::string& add : more) {
            const std::string name = add.substr(0, add.find('=') + 1);
            std::erase_if(e, [&](const std::string& have) { return have.compare(0, name.size(), name) == 0; });
            e.push_back(add);
        }
        return e;
    }
};

}  // namespace vt::test
