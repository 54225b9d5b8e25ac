#pragma once
// The installed desktop applications, from their desktop entries: which entry an ID names, and which entry
// an executable belongs to. A desktop entry plays the part of an app bundle: its path is the app's identity.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vt {

class DesktopIndex {
public:
    struct Entry {
        std::string path;  // absolute path of the .desktop file
        std::string id;    // the desktop-file ID ("org.mozilla.firefox", "kde4-kate")
        std::string name;  // in the user's language where the entry has it
        std::string exe;   // the program Exec starts, resolved ("" when none or a sandbox launcher)
        // What the entry has an interpreter run (its script, or "-m <module>"); "" for a program of its
        // own. Such an entry names only processes that run the same thing with the same program.
        std::string runs;
        bool noDisplay = false;
    };

    // The parts of one entry file that matter here.
    struct Fields {
        std::string name;  // localized
        std::string exec;
        std::string type;
        bool noDisplay = false;
        bool hidden = false;
        bool onlyUrlSchemes = false;  // MimeType names URL-scheme handlers (x-scheme-handler/...) and nothing else
    };

    struct Options {
        std::vector<std::string> dirs;  // "applications" folders; an earlier folder wins an ID
        std::string path;               // the search path for Exec programs without a folder
        std::string home;
        std::string locale;             // "de_DE.UTF-8"; "" for untranslated names
    };

    // The folders of this session: $XDG_DATA_HOME (or ~/.local/share), each of $XDG_DATA_DIRS (or
    // /usr/local/share:/usr/share), the user's and the system's flatpak exports and snapd's entries; then
    // `extraDirs`.
    static Options sessionOptions(const std::vector<std::string>& extraDirs = {});

    explicit DesktopIndex(Options options);

    // Scans every folder again.
    void refresh();
    // Scans again when a folder changed since the last scan; looks at most every 30 seconds.
    void refreshIfChanged();

    const Entry* byId(std::string_view id) const;
    // The entry whose program is `exe`, else the one whose app folder (the outermost) holds `exe`. An
    // entry in the home folder has an app folder only when the folder is named for it. Entries that run
    // an interpreter are never found by its executable.
    const Entry* byExe(std::string_view exe) const;
    // Whether some entry has the program `exe` run a script or module: only then does a process of it
    // need its arguments read to be named.
    bool runsScripts(std::string_view exe) const;
    // The entry that has the program `exe` run what the argument vector `args` (the name the process
    // was started under first) runs.
    const Entry* byScript(std::string_view exe, const std::vector<std::string>& args) const;
    const std::vector<Entry>& entries() const { return entries_; }
    const Options& options() const { return options_; }

    // The folder whose programs all belong to one app ("" when the program's folder is shared by many,
    // such as /usr/bin, the home folder or a temporary folder, which allows only exact matches, or is
    // hidden, a cache or named for no app, such as "lib" or "games").
    static std::string appRoot(std::string_view exe, std::string_view home);
    // Whether the last folder of `root` is named for the entry's app (its program, ID or name).
    static bool namesFolder(const Entry& e, std::string_view root);

    // The [Desktop Entry] group of an entry's text, the name in `locale`.
    static Fields parse(std::string_view text, std::string_view locale);
    static std::optional<Fields> read(const std::string& path, std::string_view locale);
    // The desktop-file ID of an entry path: the part after "applications/", "/" as "-", no ".desktop".
    static std::string idFromPath(std::string_view path);
    // The user's message language: LC_ALL, LC_MESSAGES or LANG.
    static std::string userLocale();
    // The program of an Exec line: the first word after env and its assignments, without quotes.
    static std::string execProgram(std::string_view exec);
    // The program and its arguments of an Exec line, as execProgram finds the program; empty when none.
    static std::vector<std::string> execCommand(std::string_view exec);
    // What a command (a program and its arguments) has an interpreter run: "-m <module>", the jar of
    // "-jar", else the first argument that is no option (for a program that is no interpreter, only a
    // file named as a script, such as "main.py"); "" when none, as for "-c <command>". `interpreter`
    // tells whether the program is known to run scripts.
    static std::string scriptOf(const std::vector<std::string>& command, bool interpreter);

private:
    void scan(const std::string& dir, const std::string& sub, std::unordered_map<std::string, bool>& seen);
    std::string resolveProgram(const std::string& program) const;
    // Whether the entry claims every program under `root`, its program's app folder.
    bool claimsFolder(const Entry& e, std::string_view root) const;
    std::vector<int64_t> folderStamps() const;

    Options options_;
    std::vector<Entry> entries_;
    std::unordered_map<std::string, size_t> byId_;
    std::unordered_map<std::string, size_t> byExe_;
    std::vector<std::pair<std::string, size_t>> roots_;  // shortest first
    // by interpreter: what each entry that runs one has it run
    std::unordered_map<std::string, std::vector<std::pair<std::string, size_t>>> scripts_;
    std::vector<int64_t> stamps_;
    std::chrono::steady_clock::time_point checkedAt_;
};

}  // namespace vt
