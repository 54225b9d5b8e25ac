#pragma once
// Open at login, the desktop way: an autostart entry at $XDG_CONFIG_HOME/autostart/vantory.desktop
// (by default ~/.config/autostart) that runs this executable with the hidden-launch mark
// (control/HiddenLaunch.h), so a launch at login starts in the tray only. On means the entry is there,
// reads as a desktop entry, is not Hidden, and starts this very executable: an entry left by a copy of
// the program installed elsewhere counts as off.
#include <string>
#include <string_view>

namespace vt {

class AutostartEntry {
public:
    // `configHome` is the folder $XDG_CONFIG_HOME names; `executable` the program the entry starts.
    explicit AutostartEntry(std::string configHome = defaultConfigHome(), std::string executable = runningProgram());

    static std::string defaultConfigHome();
    static std::string runningProgram();

    std::string path() const;
    // The folder that holds the entry.
    std::string folder() const;
    const std::string& executable() const { return executable_; }

    bool enabled() const;
    // Writes the entry atomically, or removes it. False when that failed (nothing else is reported).
    bool setEnabled(bool on);

    // The whole entry for `executable`.
    static std::string entryText(const std::string& executable);
    // One argument of an Exec line, in double quotes with ", `, $ and \ escaped and % doubled, as the
    // desktop entry format asks.
    static std::string quoteExecArgument(std::string_view arg);
    // A string value of a desktop entry: backslashes, line feeds, tabs and returns escaped.
    static std::string escapeValue(std::string_view value);

private:
    std::string configHome_;
    std::string executable_;
};

}  // namespace vt
