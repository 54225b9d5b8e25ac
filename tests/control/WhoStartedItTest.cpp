// Whose work real process trees are where a process manager runs the machine's programs beside the
// person's, asked of the running program as an agent asks it (vantory --mcp) and quit as the person
// confirms in the window, with the program run by the person and as root, in pid namespaces of the
// test's own without systemd: a container whose init is a real supervisord leading the one session on
// its console, and a machine whose init started a real supervisord, daemons restarted by hand from root's
// login and through sudo from the person's, and root's real tmux. Root's terminals (tmux's panes, a shell
// entered into the container with nsenter) are the person's to a copy run as root; what init or a
// supervisor started is nobody's, whatever its session, the processes beside it or its login uid.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <set>

#include "WhoseWork.h"

namespace vt {
namespace {

using test::Copy;
using test::Row;
using test::Spec;
using test::asked;
using test::refused;
using test::runningAre;
constexpr uint32_t person = test::Trees::person;

using test::asThePerson;
using test::waiting;

std::string q(const std::string& word) { return Copy::quoted(word); }

// A supervisord configuration: the daemon's own files in `dir`, in the foreground or not, running each
// of `programs` (name, command line).
std::string supervisorConfig(const test::TempDir& dir, bool foreground,
                             const std::vector<std::pair<std::string, std::string>>& programs) {
    std::string text = "[supervisord]\nnodaemon=" + std::string(foreground ? "true" : "false") +
                       "\nsilent=true\nuser=root\nlogfile=" + dir / "supervisord.log" +
                       "\npidfile=" + dir / "supervisord.pid" + "\nchildlogdir=" + dir.path() + "\n";
    for (const auto& [name, command] : programs) text += "[program:" + name + "]\ncommand=" + command + "\n";
    return dir.write("supervisord.conf", text);
}

// The rows of one name a copy lists: whether each is the system's, and how many processes it has.
using Rows = std::multiset<std::pair<bool, int>>;
struct Want {
    std::string name;
    Rows rows;
};

Rows rowsNamed(const std::multimap<std::string, Row>& listed, const std::string& name) {
    Rows out;
    for (auto [it, end] = listed.equal_range(name); it != end; ++it)
        out.emplace(it->second.system, it->second.processes);
    return out;
}

// Whether the copy comes to list the rows wanted, once its sample holds every process of the trees.
void expectListed(const Copy& copy, const std::vector<Want>& wanted) {
    std::multimap<std::string, Row> listed;
    test::waitFor(test::patience, [&] {
        listed = test::rows(copy);
        return std::all_of(wanted.begin(), wanted.end(),
                           [&](const Want& w) { return rowsNamed(listed, w.name) == w.rows; });
    });
    for (const Want& w : wanted)
        EXPECT_EQ(rowsNamed(listed, w.name), w.rows) << w.name << " of " << test::shown(listed);
}

}  // namespace

// runc makes a container's first process lead its one session, on the console it was started on:
// supervisord as init runs Xvfb, nginx, a root desktop whose session (started with its bus, as
// dbus-launch starts one) runs the program and a browser, and the person's terminal with their own nginx
// and their copy of the program. Root enters with nsenter from outside on a terminal and starts a build.
TEST(WhoStartedIt, AContainersSupervisorIsInitAndWhatItRunsIsTheSystemsBesideTheDesktopAndTerminals) {
    if (::geteuid() != 0) GTEST_SKIP() << "a pid namespace of its own, and processes of several users, need root";
    if (::access("/usr/bin/supervisord", X_OK) != 0) GTEST_SKIP() << "supervisor is not installed (scripts/deps)";
    test::TempDir dir;
    ::chmod(dir.path().c_str(), 0755);  // the person's processes run its programs too
    test::Trees trees(dir.path());
    ASSERT_TRUE(trees.makePrograms({"Xvfb", "nginx", "vt-desktop", "vt-session", "vt-browser", "bash", "vt-make"}));
    const Copy root(dir, "root", 0), own(dir, "person", person);

    // The session is started with the bus it hands every program it starts, as dbus-launch starts it.
    std::string bus;
    for (const std::string& e : root.environment())
        if (startsWith(e, "DBUS_SESSION_BUS_ADDRESS=")) bus = e;
    dir.write("desktop.sh", "/usr/bin/env " + q(bus) + " " + q(dir / "vt-session") + " " + q(dir / "session.sh") +
                                "\n");
    // The browser below a shell, as a panel's launcher starts it: a row of its own.
    dir.write("session.sh", root.commandLine() + " &\n/bin/sh -c " + q(waiting(dir, "vt-browser") + "; :") +
                                " &\nwait\n");
    dir.write("terminal.sh", waiting(dir, "nginx") + " &\n" + own.commandLine() + " &\nwait\n");
    const std::string config = supervisorConfig(dir, true,
                                                {{"xvfb", waiting(dir, "Xvfb")},
                                                 {"nginx", waiting(dir, "nginx")},
                                                 {"desktop", q(dir / "vt-desktop") + " " + q(dir / "desktop.sh")},
                                                 {"terminal", asThePerson(q(dir / "bash") + " " +
                                                                          q(dir / "terminal.sh"))}});
    if (!trees.startNamespace(Spec{.argv = {"/usr/bin/supervisord", "-c", config}, .terminal = true}, {}))
        GTEST_SKIP() << "no pid namespace of our own here";
    for (const Copy* copy : {&root, &own})
        ASSERT_TRUE(copy->listening()) << readFile(copy->output).value_or("")
                                       << readFile(dir / "supervisord.log").value_or("");
    // nsenter enters the container's pid namespace as a child of its own: its parent and its session lie
    // outside.
    trees.start(Spec{.argv = {"/usr/bin/nsenter", "--target", std::to_string(trees.init()), "--pid", "--mount", "--",
                              dir / "bash", "-c", waiting(dir, "vt-make") + "; :"},
                     .output = dir / "nsenter.out",
                     .terminal = true});

    // Run as root, the desktop's session is the system's (a supervisor started it) and what it runs
    // beside the program is the person's; run by the person, all of root's desktop is the system's, root's
    // copy of the program and the browser's shell in its row.
    const std::vector<Want> asRoot = {
        {"supervisord", {{true, 1}}}, {"Xvfb", {{true, 1}}},        {"nginx", {{false, 1}, {true, 1}}},
        {"vt-desktop", {{true, 2}}},  {"vt-browser", {{false, 1}}}, {"vt-make", {{false, 1}}},
    };
    const std::vector<Want> asThem = {
        {"supervisord", {{true, 1}}}, {"Xvfb", {{true, 1}}},        {"nginx", {{false, 1}, {true, 1}}},
        {"vt-desktop", {{true, 4}}},  {"vt-browser", {{true, 1}}},  {"vt-make", {{true, 1}}},
    };
    for (const Copy* copy : {&root, &own}) {
        SCOPED_TRACE(copy->uid == 0 ? "run as root" : "run by the person");
        const std::vector<Want>& wanted = copy->uid == 0 ? asRoot : asThem;
        expectListed(*copy, wanted);

        // Nothing a supervisor runs is offered a quit; the person's nginx is not root's to quit.
        auto answers = copy->ask({{"quit_app", {{"name", "Xvfb"}}},
                                  {"quit_app", {{"name", "system:nginx"}}},
                                  {"quit_app", {{"name", "vt-desktop"}}}});
        EXPECT_EQ(answers[0], (std::pair<bool, std::string>{true, refused("Xvfb")}));
        EXPECT_EQ(answers[1], (std::pair<bool, std::string>{true, refused("nginx")}));
        EXPECT_EQ(answers[2], (std::pair<bool, std::string>{true, refused("vt-desktop")}));
    }
    EXPECT_EQ(root.ask({{"quit_app", {{"name", "proc:nginx"}}}})[0],
              (std::pair<bool, std::string>{true, refused("nginx")}));

    // Run as root, it quits the browser of root's desktop and root's build in the shell entered from
    // outside; run by the person, their nginx and no other.
    for (const char* name : {"vt-browser", "vt-make"}) {
        auto [error, text] = root.ask({{"quit_app", {{"name", name}}}})[0];
        EXPECT_FALSE(error) << text;
        EXPECT_EQ(json::parse(text), Json(asked(name)));
        ASSERT_TRUE(root.confirm());
    }
    auto [error, text] = own.ask({{"quit_app", {{"name", "proc:nginx"}}}})[0];
    EXPECT_FALSE(error) << text;
    EXPECT_EQ(json::parse(text), Json(asked("nginx")));
    ASSERT_TRUE(own.confirm());

    const std::map<std::string, int> left = {
        {"Xvfb", 1}, {"nginx", 1}, {"vt-desktop", 1}, {"vt-session", 1}, {"bash", 1},
    };
    EXPECT_TRUE(runningAre(dir.path(), left));
}

// supervisord as init's child (a daemon, leading a session of its own) runs backupd as root and
// webworker as the person, who thereby shares its session. An nginx restarted by hand from root's login
// and one the person restarted through sudo are init's, carrying those logins' uids. Root works in
// tmux: a copy of the program in one pane, a build in another.
TEST(WhoStartedIt, ASupervisorAndDaemonsRestartedByHandAreTheSystemsBesideRootsTerminals) {
    if (::geteuid() != 0) GTEST_SKIP() << "a pid namespace of its own, and processes of several users, need root";
    if (::access("/usr/bin/supervisord", X_OK) != 0) GTEST_SKIP() << "supervisor is not installed (scripts/deps)";
    if (::access("/usr/bin/tmux", X_OK) != 0) GTEST_SKIP() << "tmux is not installed (scripts/deps)";
    test::TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    test::Trees trees(dir.path());
    ASSERT_TRUE(trees.makePrograms({"vt-init", "backupd", "webworker", "nginx", "bash", "vt-make"}));
    auto waits = [&](const char* name) { return trees.waits(name); };
    const Copy root(dir, "root", 0), own(dir, "person", person);

    const std::string config = supervisorConfig(
        dir, false, {{"backupd", waiting(dir, "backupd")}, {"webworker", asThePerson(waiting(dir, "webworker"))}});
    const uint32_t rootsLogin = 0;
    const std::vector<Spec> daemons = {
        Spec{.argv = {"/usr/bin/supervisord", "-c", config}},
        Spec{.argv = waits("nginx"), .leader = true, .login = rootsLogin},
        Spec{.argv = waits("nginx"), .leader = true, .login = person},
        Spec{.argv = waits("bash"),
             .uid = person,
             .leader = true,
             .login = person,
             .children = {Spec{.argv = waits("nginx"), .uid = person},
                          Spec{.argv = {VT_CONTROL_HARNESS},
                               .uid = person,
                               .env = own.environment(),
                               .output = own.output}}},
        Spec{.argv = {"/usr/bin/tmux", "-S", dir / "tmux", "-f", "/dev/null", "new-session", "-d", root.commandLine(),
                      ";", "new-window", "-d", waiting(dir, "vt-make")},
             .leader = true,
             .login = rootsLogin,
             .env = {"PATH=/usr/bin:/bin", "HOME=" + root.home, "SHELL=/bin/sh", "TERM=xterm"}},
    };
    if (!trees.startNamespace(Spec{.argv = waits("vt-init")}, daemons))
        GTEST_SKIP() << "no pid namespace of our own here";
    for (const Copy* copy : {&root, &own})
        ASSERT_TRUE(copy->listening()) << readFile(copy->output).value_or("")
                                       << readFile(dir / "supervisord.log").value_or("");

    const std::vector<Want> wanted = {
        {"supervisord", {{true, 2}}},  // with backupd, which it runs
        {"webworker", {{false, 1}}},
        {"nginx", {{false, 1}, {true, 2}}},
        {"tmux", {{true, 1}}},
    };
    for (const Copy* copy : {&root, &own}) {
        SCOPED_TRACE(copy->uid == 0 ? "run as root" : "run by the person");
        // Root's build in root's other pane is root's to quit, and not the person's.
        std::vector<Want> withBuild = wanted;
        withBuild.push_back({"vt-make", {{copy->uid != 0, 1}}});
        expectListed(*copy, withBuild);

        auto answers = copy->ask({{"quit_app", {{"name", "supervisord"}}}, {"quit_app", {{"name", "system:nginx"}}}});
        EXPECT_EQ(answers[0], (std::pair<bool, std::string>{true, refused("supervisord")}));
        EXPECT_EQ(answers[1], (std::pair<bool, std::string>{true, refused("nginx")}));
    }
    EXPECT_EQ(own.ask({{"quit_app", {{"name", "vt-make"}}}})[0],
              (std::pair<bool, std::string>{true, refused("vt-make")}));

    for (const auto& [copy, name] : {std::pair{&root, "vt-make"}, std::pair{&own, "proc:nginx"}}) {
        auto [error, text] = copy->ask({{"quit_app", {{"name", name}}}})[0];
        EXPECT_FALSE(error) << text;
        EXPECT_EQ(json::parse(text), Json(asked(copy == &root ? "vt-make" : "nginx")));
        ASSERT_TRUE(copy->confirm());
    }

    const std::map<std::string, int> left = {
        {"vt-init", 1}, {"backupd", 1}, {"webworker", 1}, {"nginx", 2}, {"bash", 1},
    };
    EXPECT_TRUE(runningAre(dir.path(), left));
}

}  // namespace vt
