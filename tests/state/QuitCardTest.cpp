// What the quit confirmation shows: exactly what the quit signals, the folders that tell processes of one
// name apart, and which processes stay running and why.
#include "state/QuitCard.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "ChildProcess.h"
#include "StateSamples.h"
#include "sampler/LiveProcess.h"
#include "state/ProcessFolder.h"
#include "state/Quitting.h"
#include "state/TerminalHangup.h"
#include "support/TestSupport.h"

namespace vt {
namespace {

using test::process;
using test::session;

constexpr uint32_t me = 1000, nobody = 2000000123;  // an id no account has
constexpr int32_t own = 4242;
const std::string home = "/home/me";

// A process of `name`, started at 100 + its pid.
ProcessSample named(int32_t pid, std::string name, uint32_t uid, int32_t ppid = 1) {
    ProcessSample p = process(pid, ppid, uid, 100 + static_cast<uint64_t>(pid));
    p.name = std::move(name);
    return p;
}

// A request for `target` made from `s`, as the model makes one.
QuitRequest asked(const Snapshot& s, QuitRequest::Target target) {
    QuitRequest r(std::move(target));
    r.starts = quitting::captureStarts(s, r.target);
    r.newestStart = quitting::newestStart(s);
    return r;
}

AppUsage appOf(const Snapshot& s, std::string name) {
    AppUsage a;
    a.id = "proc:" + name;
    a.name = std::move(name);
    for (const auto& p : s.processes) a.pids.push_back(p.pid);
    return a;
}

quitting::FolderOf folders(std::map<int32_t, std::string> table) {
    return [table = std::move(table)](const ProcessSample& p) -> std::optional<std::string> {
        auto it = table.find(p.pid);
        return it == table.end() ? std::nullopt : std::optional(it->second);
    };
}

QuitCard cardOf(const Snapshot& s, const QuitRequest& r, const quitting::FolderOf& folderOf = {}) {
    return quitting::card(s, r, me, own, folderOf, home);
}

// Six processes, then how many more; an app's busiest first, memory alone below half a core; a
// session's from its top, memory alone.
TEST(QuitCard, RowsOfWhatEnds) {
    Snapshot s;
    for (int32_t pid = 11; pid <= 19; ++pid) {
        ProcessSample p = process(pid, 0, me, 100 + pid);
        p.cpu = 20 - pid;  // 9 % … 1 %
        p.memory = 1 << 30;
        s.processes.push_back(p);
    }
    s.processes[0].cpu = 0.4;  // pid 11 falls to the end of the order
    s.processes[1].cpu = 0.5;
    AppUsage app = appOf(s, "x");
    QuitCard card = cardOf(s, asked(s, app));
    ASSERT_EQ(card.rows.size(), 7u);
    EXPECT_EQ(card.rows[0], (ConfirmRow{"p13", "7% CPU \u00B7 1.00 GB"}));
    EXPECT_EQ(card.rows[6], (ConfirmRow{"and 3 more", ""}));
    EXPECT_EQ(card.ending, 9u);
    EXPECT_EQ(card.left, "");

    app.pids = {11, 12};
    EXPECT_EQ(cardOf(s, asked(s, app)).rows,
              (std::vector<ConfirmRow>{{"p12", "<1% CPU \u00B7 1.00 GB"}, {"p11", "1.00 GB"}}));
    app.pids = {11, 12, 13, 14, 15, 16};
    EXPECT_EQ(cardOf(s, asked(s, app)).rows.size(), 6u);
    app.pids = {};
    EXPECT_TRUE(cardOf(s, asked(s, app)).rows.empty());

    Snapshot tree;
    tree.processes = {process(22, 21, me, 122), process(21, 20, me, 121), process(20, 1, me, 120)};
    for (ProcessSample& p : tree.processes) p.memory = 1 << 30;
    tree.processes[0].cpu = 50;
    EXPECT_EQ(cardOf(tree, asked(tree, session(20, "Codex"))).rows,
              (std::vector<ConfirmRow>{{"p20", "1.00 GB"}, {"p21", "1.00 GB"}, {"p22", "1.00 GB"}}));
}

// Only what the quit signals is listed and counted; the others of the row are told, with why.
TEST(QuitCard, ListsOnlyWhatTheQuitSignalsAndTellsWhatStays) {
    struct Case {
        const char* what;
        std::vector<ProcessSample> processes;
        bool session;  // a session whose topmost process is the first
        std::vector<int32_t> ending;
        const char* left;
    };
    const Case cases[] = {
        {"a row of two owners",
         {named(10, "nginx", 0), named(11, "nginx", me, 10), named(12, "nginx", 0, 10), named(13, "nginx", me, 11),
          named(14, "nginx", 0, 10), named(15, "nginx", me, 11)},
         false, {11, 13, 15}, "3 nginx processes belong to root and stay running. Vantory quits only your own."},
        {"the person's make and a make through sudo",
         {named(20, "make", me), named(21, "cc1", me, 20), named(22, "sudo", 0), named(23, "make", 0, 22),
          named(24, "cc1", 0, 23), named(25, "cc1", 0, 23), named(26, "as", 0, 23)},
         false, {20, 21}, "5 processes (sudo, make, cc1 and others) belong to root and stay running. Vantory quits only your own."},
        {"one process of another user, who has no account",
         {named(30, "tool", me), named(31, "tool", nobody, 30)},
         false, {30}, "tool belongs to user 2000000123 and stays running. Vantory quits only your own."},
        {"two other owners", {named(40, "a", me), named(41, "b", 0), named(42, "c", nobody), named(43, "b", 0)},
         false, {40},
         "2 b processes belong to root and stay running. c belongs to user 2000000123 and stays running. "
         "Vantory quits only your own."},
        {"a session that runs this program and a command through sudo",
         {named(50, "claude", me), named(51, "vantory", me, 50), named(52, "sudo", 0, 50), named(53, "sh", 0, 52)},
         true, {50}, "2 processes (sudo, sh) belong to root and stay running. Vantory quits only your own. "
                     "Vantory itself stays running."},
        {"a session whose topmost process is init", {named(1, "tini", me, 0), named(60, "node", me, 1)}, true, {60},
         "tini is part of Linux and stays running."},
        {"all of it the person's", {named(70, "node", me), named(71, "node", me, 70)}, false, {70, 71}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Snapshot s;
        s.processes = c.processes;
        for (ProcessSample& p : s.processes)
            if (p.name == "vantory") p.pid = own;
        const QuitRequest r = c.session ? asked(s, session(s.processes.front().pid)) : asked(s, appOf(s, "row"));
        const QuitCard card = cardOf(s, r);
        EXPECT_EQ(card.left, c.left);
        EXPECT_EQ(card.ending, c.ending.size());
        std::multiset<std::string> rows, ending;
        for (const ConfirmRow& row : card.rows) rows.insert(row.name);
        std::set<int32_t> signalled;
        for (const ProcessSignal& t : quitting::plan(s, r, false, me, own).targets) signalled.insert(t.pid);
        for (const ProcessSample& p : s.processes)
            if (signalled.count(p.pid)) ending.insert(p.name);
        EXPECT_EQ(signalled, std::set<int32_t>(c.ending.begin(), c.ending.end()));
        EXPECT_EQ(rows, ending) << "the card lists other processes than the quit signals";
    }
}

// A terminal's card lists, after what the quit signals, what ends because the terminal closes; what may
// keep running there is told. The quit signals only the terminal: the hangup does the rest.
TEST(QuitCard, WhatEndsWithATerminal) {
    Snapshot s;
    s.processes = {named(10, "xterm", me), named(11, "bash", me, 10), named(12, "meld", me, 11),
                   named(13, "sleep", me, 11), named(14, "vim", me, 11)};
    s.processes[2].memory = 80 << 20;
    AppUsage xterm;
    xterm.id = "/usr/share/applications/debian-xterm.desktop";
    xterm.name = "XTerm";
    xterm.pids = {10};
    const QuitRequest r = asked(s, xterm);
    const quitting::HangupOf hangup = [](const Snapshot& in, const std::vector<const ProcessSample*>& quitting) {
        TerminalHangup out;
        if (quitting.size() != 1 || quitting.front()->pid != 10) return out;
        out.terminals = 1;
        for (const ProcessSample& p : in.processes) {
            if (p.pid == 11 || p.pid == 12 || p.pid == 14) out.ending.push_back(&p);
            if (p.pid == 13) out.mayStay.push_back(&p);
        }
        return out;
    };
    const QuitCard card = quitting::card(s, r, me, own, {}, home, hangup);
    EXPECT_EQ(card.ending, 1u);
    EXPECT_EQ(card.along, 3u);
    EXPECT_EQ(card.terminals, 1u);
    std::vector<std::string> rows;
    for (const ConfirmRow& row : card.rows) rows.push_back(row.name);
    EXPECT_EQ(rows, (std::vector<std::string>{"xterm", "bash", "meld", "vim"}));
    EXPECT_EQ(card.rows[2].detail, "80 MB");
    EXPECT_EQ(card.left, "sleep in its terminal may keep running.");
    std::vector<int32_t> signalled;
    for (const ProcessSignal& t : quitting::plan(s, r, false, me, own).targets) signalled.push_back(t.pid);
    EXPECT_EQ(signalled, (std::vector<int32_t>{10}));
}

// Where names repeat among the rows, each shows its folder, unless they all share one.
TEST(QuitCard, RepeatedNamesShowTheirFolders) {
    struct Case {
        const char* what;
        std::vector<std::string> names;
        std::map<int32_t, std::string> folders;  // by pid: 1 for the first process, 2 for the second …
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"one script label from two project folders", {"node", "node"}, {{1, "/home/me/projA"}, {2, "/home/me/projB"}},
         {"~/projA", "~/projB"}},
        {"the home folder itself and one outside it", {"node", "node"}, {{1, "/home/me"}, {2, "/srv/site"}},
         {"~", "/srv/site"}},
        {"all in one folder: it tells nothing apart", {"nginx", "nginx", "nginx"},
         {{1, "/srv/www"}, {2, "/srv/www"}, {3, "/srv/www"}}, {"", "", ""}},
        {"one folder unreadable", {"node", "node"}, {{2, "/home/me/projB"}}, {"", "~/projB"}},
        {"names of their own", {"node", "python3"}, {{1, "/home/me/projA"}, {2, "/home/me/projB"}}, {"", ""}},
        {"only the repeated names", {"node", "make", "node"},
         {{1, "/home/me/a"}, {2, "/home/me/b"}, {3, "/home/me/c"}}, {"~/a", "", "~/c"}},
        {"a folder's name drawn as text", {"node", "node"}, {{1, "/home/me/a\x1b[2Jb"}, {2, "/home/me/c\nd"}},
         {"~/ab", "~/c d"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Snapshot s;
        std::map<int32_t, std::string> byPid;
        for (size_t i = 0; i < c.names.size(); ++i) {
            const int32_t pid = 100 + static_cast<int32_t>(i);
            s.processes.push_back(named(pid, c.names[i], me));
            if (auto it = c.folders.find(static_cast<int32_t>(i + 1)); it != c.folders.end()) byPid[pid] = it->second;
        }
        const QuitCard card = cardOf(s, asked(s, appOf(s, "row")), folders(byPid));
        std::vector<std::string> shown;
        for (const ConfirmRow& row : card.rows) shown.push_back(row.folder);
        EXPECT_EQ(shown, c.shown);
    }
}

std::string real(const std::string& path) {
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? buf : path;
}

// The folder of a real process: a script's own, else the one it works in; nothing once its pid names
// another process, or for the root folder.
TEST(QuitCard, FolderOfARunningProcess) {
    test::TempDir dir;
    // A script runner of its own: a copy of the shell under an interpreter's name, and a script that
    // keeps it running.
    for (const char* project : {"projA", "projB"}) dir.write(std::string(project) + "/server.js", "while :; do sleep 60; done\n");
    const std::string a = real(dir / "projA"), b = real(dir / "projB"), node = real(dir.path()) + "/node";
    std::filesystem::copy_file("/bin/dash", node);
    const struct {
        const char* what;
        std::vector<std::string> argv;
        std::string folder;
        std::optional<std::string> found;
    } cases[] = {
        {"a program in its folder", {"/bin/sleep", "60"}, a, a},
        {"a script named from its folder", {node, "server.js"}, a, a},
        {"a script named by its path from another folder", {node, b + "/server.js"}, a, b},
        {"a program in the root folder", {"/bin/sleep", "60"}, "/", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::LiveProcess live(c.argv, c.folder);
        ASSERT_TRUE(test::waitFor(test::patience, [&] { return live.runs(real(c.argv[0])); }));
        ProcessSample p;
        p.pid = live.pid();
        p.name = std::filesystem::path(c.argv[0]).filename();
        p.path = real(c.argv[0]);
        p.startTicks = test::startOf(live.pid());
        EXPECT_EQ(processFolder(p), c.found);
        p.startTicks += 1;  // the pid taken by a process started at another time
        EXPECT_EQ(processFolder(p), std::nullopt);
    }
}

// An interpreter read inside its exec has no arguments yet: the folder it works in is not yet known
// to be its script's, so none is said until they show.
TEST(QuitCard, AnInterpreterCaughtInsideItsExecHasNoFolderYet) {
    test::TempDir dir;
    dir.write("proc/100/stat", "100 (node) S 1 100 100 0 -1 0 0 0 0 0 1 1 0 0 20 0 1 0 4242 0 0\n");
    dir.write("proc/100/cmdline", "");
    std::filesystem::create_directory_symlink("/home/me/projA", dir / "proc/100/cwd");
    ProcessSample p;
    p.pid = 100;
    p.name = "node";
    p.path = "/usr/bin/node";
    p.startTicks = 4242;
    const SysRoot root = SysRoot::at(dir.path());
    EXPECT_EQ(processFolder(p, root), std::nullopt);
    dir.write("proc/100/cmdline", std::string("node\0/home/me/projB/server.js\0", 30));
    EXPECT_EQ(processFolder(p, root), "/home/me/projB");
}

}  // namespace
}  // namespace vt
