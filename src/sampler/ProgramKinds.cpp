#include "sampler/ProgramKinds.h"

#include <algorithm>
#include <iterator>

namespace vt::ProgramKinds {

bool isShell(std::string_view name) {
    static constexpr std::string_view shells[] = {"zsh",  "bash", "sh",   "fish", "login", "tmux",
                                                  "tmux: server", "screen", "dash", "ksh",  "mksh", "tcsh", "csh"};
    return std::find(std::begin(shells), std::end(shells), name) != std::end(shells);
}

bool isSessionLauncher(std::string_view name) {
    static constexpr std::string_view launchers[] = {
        "systemd",       "dbus-daemon",   "dbus-broker",     "dbus-broker-launch", "dbus-broker-lau", "gnome-shell", "gnome-session-binary", "gnome-session-b",
        "gnome-session", "plasmashell",   "kwin",            "kwin_x11",        "kwin_wayland", "ksmserver",
        "startplasma-x11", "startplasma-wayland", "xfce4-session", "xfce4-panel", "lxsession", "mate-session",
        "cinnamon-session", "xdg-desktop-portal", "gdm-x-session", "gdm-wayland-session"};
    return std::find(std::begin(launchers), std::end(launchers), name) != std::end(launchers);
}

bool isCommandRunner(std::string_view name) {
    // Asked of every process on every tick, and few names are this short: those of another length are
    // turned away before any text is compared.
    switch (name.size()) {
        case 2: return name == "su";
        case 3: return name == "env";
        case 4: return name == "sudo" || name == "doas" || name == "nice" || name == "chrt";
        case 5: return name == "nohup" || name == "flock";
        case 6: return name == "pkexec" || name == "ionice" || name == "setsid" || name == "stdbuf";
        case 7: return name == "timeout" || name == "runuser" || name == "taskset";
        default: return false;
    }
}

bool isWineLoader(std::string_view name) {
    // Asked of every process that may join its parent: most names are turned away by their start.
    if (!name.starts_with("wine")) return false;
    // The plain names, and the launchers a distribution installs beside them (wine-stable, a script
    // that runs the loader).
    static constexpr std::string_view loaders[] = {"wine",        "wine64",           "wine-preloader",
                                                   "wine64-preloader", "wine-stable", "wine64-stable",
                                                   "wine-development", "wine64-development"};
    return std::find(std::begin(loaders), std::end(loaders), name) != std::end(loaders);
}

bool isWineServer(std::string_view name) {
    if (!name.starts_with("wineserver")) return false;
    return name.size() == 10 || name == "wineserver64" || name == "wineserver32";
}

}  // namespace vt::ProgramKinds
