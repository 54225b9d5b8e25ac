#pragma once
// What the tests of whose work real process trees are ask of copies of the program: a copy run by one
// user (the person, or root), asked as an agent asks it (vantory --mcp) and told the person clicked Quit
// in the window's confirmation, and the machine's own count of the programs that run.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ViaMCP.h"
#include "base/PlatformWords.h"
#include "sampler/ProcessTrees.h"
#include "support/Services.h"
#include "support/TestSupport.h"

namespace vt::test {

// A copy of the program for one user: its home and the environment it and its agent's `vantory --mcp`
// run with, as the harness's tests give them.
struct Copy {
    uint32_t uid;
    std::string home, output;

    Copy(const TempDir& dir, const std::string& name, uint32_t user) : uid(user) {
        home = dir / name;
        output = dir / (name + ".out");
        std::filesystem::create_directories(home + "/runtime");
        ::chmod((home + "/runtime").c_str(), 0700);
        dir.write(name + ".out", "");  // theirs, for a shell of theirs to write to
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home))
            (void)!::chown(entry.path().c_str(), uid, uid);
        (void)!::chown(home.c_str(), uid, uid);
        (void)!::chown(output.c_str(), uid, uid);
    }
    std::vector<std::string> environment() const {
        return {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config", "XDG_DATA_HOME=" + home + "/.local/share",
                "CLAUDE_CONFIG_DIR=" + home + "/.claude", "CODEX_HOME=" + home + "/.codex",
                "DBUS_SESSION_BUS_ADDRESS=unix:path=" + home + "/no-bus", "XDG_RUNTIME_DIR=" + home + "/runtime",
                "PATH=/usr/bin:/bin", "LANG=C.UTF-8", "TZ=UTC"};
    }
    // The copy started from a shell's command line, in its environment alone, writing to its output.
    std::string commandLine() const {
        std::string line = "env -i";
        for (const std::string& e : environment()) line += " " + quoted(e);
        return line + " " + quoted(VT_CONTROL_HARNESS) + " >" + quoted(output) + " 2>&1";
    }
    bool listening() const {
        return waitFor(patience, [&] { return readFile(output).value_or("").find("listening ") != std::string::npos; });
    }
    std::vector<std::string> runner() const {
        if (uid == 0) return {};
        return {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(uid),
                "--clear-groups", "--"};
    }
    std::vector<std::pair<bool, std::string>> ask(const std::vector<std::pair<std::string, Json>>& calls) const {
        return viaMCP(calls, runner(), environment());
    }
    // The person clicks Quit in the window's confirmation: the harness is told so by SIGUSR1.
    bool confirm() const {
        const size_t before = confirmations();
        bool sent = false;
        for (const std::string& name : listDir("/proc")) {
            if (name.find_first_not_of("0123456789") != std::string::npos) continue;
            if (readLink("/proc/" + name + "/exe") == VT_CONTROL_HARNESS &&
                readLink("/proc/" + name + "/fd/1") == output)
                sent = ::kill(std::stoi(name), SIGUSR1) == 0;
        }
        return sent && waitFor(patience, [&] { return confirmations() > before; });
    }
    size_t confirmations() const {
        const std::string text = readFile(output).value_or("");
        size_t n = 0;
        for (size_t at = text.find("confirmed "); at != std::string::npos; at = text.find("confirmed ", at + 1)) ++n;
        return n;
    }
    // A word for a shell's command line, taken as it stands.
    static std::string quoted(const std::string& word) {
        std::string out = "'";
        for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out + "'";
    }
};

// A shell's command line by which the program `name` of the folder waits for ever.
inline std::string waiting(const TempDir& dir, const std::string& name) {
    return Copy::quoted(dir / name) + " -c " + Copy::quoted("read x < " + (dir / "never"));
}

// The person's account, taken by a command a process of the system's runs.
inline std::string asThePerson(const std::string& command) {
    const std::string id = std::to_string(Trees::person);
    return "/usr/bin/setpriv --reuid=" + id + " --regid=" + id + " --clear-groups -- " + command;
}

// How many processes of the test's programs run, by program name, as the machine itself shows them.
inline std::map<std::string, int> runningPrograms(const std::string& folder) {
    std::map<std::string, int> out;
    for (const std::string& name : listDir("/proc")) {
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string exe = readLink("/proc/" + name + "/exe").value_or("");
        const std::string stat = readFile("/proc/" + name + "/stat").value_or("");
        const size_t close = stat.rfind(')');
        if (!startsWith(exe, folder + "/") || close == std::string::npos || stat.compare(close, 3, ") Z") == 0)
            continue;
        ++out[exe.substr(folder.size() + 1)];
    }
    return out;
}

inline std::string shown(const std::map<std::string, int>& programs) {
    std::string s;
    for (const auto& [name, n] : programs) s += name + "×" + std::to_string(n) + " ";
    return s;
}

// Whether the test's programs come to run as `want` says, by program name, within the tests' patience;
// what runs instead when they do not.
inline testing::AssertionResult runningAre(const std::string& folder, const std::map<std::string, int>& want) {
    std::map<std::string, int> now;
    if (waitFor(patience, [&] { return (now = runningPrograms(folder)) == want; })) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "running: " << shown(now);
}

struct Row {
    std::string id;
    bool system = false;
    int processes = 0;
};

// The rows an agent is given, by name: a name given to two rows lists both.
inline std::multimap<std::string, Row> rows(const Copy& copy) {
    auto [error, text] = copy.ask({{"list_apps", {{"limit", 100}}}})[0];
    std::multimap<std::string, Row> out;
    EXPECT_FALSE(error) << text;
    for (const Json& a : json::parse(text).value_or(Json::array()))
        out.emplace(a.value("name", ""),
                    Row{a.value("id", ""), a.value("macos_system", false), a.value("processes", 0)});
    return out;
}

inline std::string shown(const std::multimap<std::string, Row>& rows) {
    std::string names;
    for (const auto& [name, row] : rows) names += name + (row.system ? " (system), " : ", ");
    return names;
}

// For each program, whether each row a copy lists that holds a process of it is the system's; and the
// rows' ids, so that a quit can be asked of each.
struct Holding {
    std::map<std::string, std::multiset<bool>> system;
    std::map<std::string, std::set<std::string>> ids;
};

inline Holding holding(const Copy& copy) {
    std::vector<std::pair<std::string, Json>> calls;
    for (const auto& [name, row] : rows(copy)) calls.push_back({"get_app", {{"name", row.id}}});
    Holding out;
    for (const auto& [error, text] : copy.ask(calls)) {
        const Json app = json::parse(text).value_or(Json::object());
        if (error || !app.is_object()) continue;  // a row gone since it was listed
        for (const Json& p : app.value("process_list", Json::array())) {
            const std::string name = p.value("name", "");
            out.system[name].insert(app.value("macos_system", false));
            out.ids[name].insert(app.value("id", ""));
        }
    }
    return out;
}

inline std::string shown(const Holding& h) {
    std::string s;
    for (const auto& [name, systems] : h.system) {
        s += name + ":";
        for (bool b : systems) s += b ? " system" : " theirs";
        s += "; ";
    }
    return s;
}

inline std::string refused(const std::string& name) {
    return name + " can't be quit from Vantory (it belongs to " + std::string(platform::system) + " or another user).";
}

inline std::string asked(const std::string& name) {
    return "Asked the person in Vantory's window whether to quit " + name +
           ". Nothing has quit yet; it quits only if they confirm.";
}

}  // namespace vt::test
