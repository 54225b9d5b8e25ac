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
    static constexpr std::string_view runners[] = {"env",   "sudo",    "pkexec", "doas",  "su",    "nice",
                                                   "ionice", "timeout", "nohup",  "setsid", "stdbuf"};
    return std::find(std::begin(runners), std::end(runners), name) != std::end(runners);
}

}  // namespace vt::ProgramKinds
