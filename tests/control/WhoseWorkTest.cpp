// Whose work real process trees are, asked of the running program as an agent asks it (vantory --mcp)
// and quit as the person confirms a quit in the window, with the program run by the person and, through
// sudo, as root, on a machine without systemd. The machine is a pid namespace of the test's own: a
// stand-in init as its first process, the daemons it started (root's, a system account's, an nginx of
// root's), and the person's shell with their own nginx and program, a build they run as root through
// sudo, and the two copies of the program.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <utility>

#include "WhoseWork.h"

namespace vt {

using test::Copy;
using test::Row;
using test::Spec;
using test::refused;
using test::rows;
using test::runningAre;
constexpr uint32_t person = test::Trees::person;

TEST(WhoseWork, InitAndItsDaemonsAreTheSystemsToTheProgramRunByThePersonAndAsRoot) {
    if (::geteuid() != 0) GTEST_SKIP() << "a pid namespace of its own, and processes of several users, need root";
    test::TempDir dir;
    ::chmod(dir.path().c_str(), 0755);  // the person's processes run its programs too
    test::Trees trees(dir.path());
    ASSERT_TRUE(trees.makePrograms({"vt-init", "vt-daemon", "vt-queue", "nginx", "bash", "vt-make", "vt-tool", "vt-helper"}));
    auto waits = [&](const char* name) { return trees.waits(name); };
    const Copy root(dir, "root", 0), own(dir, "person", person);

    // The person's shell: their nginx, their program with a helper, a build as root through sudo, the
    // program run by them, and the program run as root through sudo.
    Spec shell{.argv = waits("bash"), .uid = person, .leader = true};
    shell.children = {
        Spec{.argv = waits("nginx"), .uid = person},
        Spec{.argv = waits("vt-tool"), .uid = person, .children = {Spec{.argv = waits("vt-helper"), .uid = person}}},
        Spec{.argv = {dir / "sudo", "3000", dir / "vt-make", "-c", "read x < " + (dir / "never")}, .leader = true},
        Spec{.argv = {VT_CONTROL_HARNESS}, .uid = person, .env = own.environment(), .output = own.output},
        Spec{.argv = {dir / "sudo", "3000", VT_CONTROL_HARNESS}, .leader = true, .env = root.environment(),
             .output = root.output},
    };
    const std::vector<Spec> daemons = {
        Spec{.argv = waits("vt-daemon"), .leader = true},
        Spec{.argv = waits("vt-queue"), .uid = 105, .leader = true},
        Spec{.argv = waits("nginx"), .leader = true},
        shell,
    };
    if (!trees.startNamespace(Spec{.argv = waits("vt-init")}, daemons)) GTEST_SKIP() << "no pid namespace of our own here";
    for (const Copy* copy : {&root, &own}) ASSERT_TRUE(copy->listening()) << readFile(copy->output).value_or("");

    for (const Copy* copy : {&root, &own}) {
        SCOPED_TRACE(copy->uid == 0 ? "run as root" : "run by the person");
        std::multimap<std::string, Row> listed;
        // Listed once the sample holds every process of the trees.
        ASSERT_TRUE(test::waitFor(test::patience, [&] {
            listed = rows(*copy);
            int nginx = 0;
            for (auto [it, end] = listed.equal_range("nginx"); it != end; ++it) nginx += it->second.processes;
            return listed.count("vt-make") && listed.count("vt-tool") && nginx == 2;
        })) << "never listed: " << test::shown(listed);
        struct Want {
            const char* name;
            bool system;
            int processes;
        } const wanted[] = {
            {"vt-init", true, 1}, {"vt-daemon", true, 1}, {"vt-queue", true, 1},
            {"bash", false, 1}, {"vt-tool", false, 2}, {"vt-make", false, 2},
        };
        for (const Want& w : wanted) {
            ASSERT_EQ(listed.count(w.name), 1u) << w.name;
            EXPECT_EQ(listed.find(w.name)->second.system, w.system) << w.name;
            EXPECT_EQ(listed.find(w.name)->second.processes, w.processes) << w.name;
        }
        // The daemon and the person's program of its name are two rows, each of its own process.
        auto [first, last] = listed.equal_range("nginx");
        std::multiset<bool> systems;
        for (auto it = first; it != last; ++it) {
            systems.insert(it->second.system);
            EXPECT_EQ(it->second.processes, 1);
        }
        EXPECT_EQ(systems, (std::multiset<bool>{false, true}));

        auto answers = copy->ask({{"quit_app", {{"name", "vt-init"}}}, {"quit_app", {{"name", "vt-daemon"}}},
                                  {"quit_app", {{"name", "vt-queue"}}}});
        for (size_t i = 0; i < answers.size(); ++i) EXPECT_TRUE(answers[i].first) << answers[i].second;
        EXPECT_EQ(answers[0].second, refused("vt-init"));
        EXPECT_EQ(answers[1].second, refused("vt-daemon"));
    }

    // Run as root, the program quits the build the person runs as root, and nothing of the system's;
    // the person's own processes are theirs to quit. An nginx quit reaches neither nginx: the person's
    // is not root's to signal, the daemon is the system's.
    auto asRoot = root.ask({{"quit_app", {{"name", "vt-make"}}}, {"quit_app", {{"name", "vt-tool"}}}});
    EXPECT_FALSE(asRoot[0].first) << asRoot[0].second;
    EXPECT_EQ(json::parse(asRoot[0].second), Json(test::asked("vt-make")));
    EXPECT_EQ(asRoot[1], (std::pair<bool, std::string>{true, refused("vt-tool")}));
    ASSERT_TRUE(root.confirm());
    root.ask({{"quit_app", {{"name", "nginx"}}}});
    ASSERT_TRUE(root.confirm());
    // Run by the person, it quits their program and its helper, and not the build of root's.
    auto byThem = own.ask({{"quit_app", {{"name", "vt-tool"}}}, {"quit_app", {{"name", "vt-make"}}}});
    EXPECT_FALSE(byThem[0].first) << byThem[0].second;
    EXPECT_EQ(byThem[1], (std::pair<bool, std::string>{true, refused("vt-make")}));
    ASSERT_TRUE(own.confirm());

    const std::map<std::string, int> left = {{"vt-init", 1}, {"vt-daemon", 1}, {"vt-queue", 1}, {"nginx", 2},
                                             {"bash", 1}, {"sudo", 1}};
    EXPECT_TRUE(runningAre(dir.path(), left));
}

namespace {

// What the confirmation of a copy's last confirmed quit showed: "<name>\t<folder>" for each row, then
// "left <text>" when some of it stayed running.
std::vector<std::string> lastCard(const Copy& copy) {
    std::vector<std::string> card, last;
    for (std::string_view line : split(readFile(copy.output).value_or(""), '\n')) {
        if (startsWith(line, "card row ")) card.emplace_back(line.substr(9));
        if (startsWith(line, "card left ")) card.push_back("left " + std::string(line.substr(10)));
        if (startsWith(line, "confirmed ")) last = std::exchange(card, {});
    }
    return last;
}

// The account name of `uid`, as the confirmation names another user.
std::string accountOf(uint32_t uid) {
    const passwd* entry = ::getpwuid(uid);
    return entry ? entry->pw_name : "user " + std::to_string(uid);
}

}  // namespace

// What the confirmation lists is what the quit ends, whichever copy of the program asks. A build the
// person runs and the same build run through sudo make one row; each copy's quit of it lists and ends its
// own user's part and says the other's stays running. One server script run from two project folders is
// one row too: its quit lists both, each with its folder, and ends both.
TEST(WhoseWork, TheConfirmationListsWhatTheQuitEnds) {
    if (::geteuid() != 0) GTEST_SKIP() << "a pid namespace of its own, and processes of several users, need root";
    test::TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    test::Trees trees(dir.path());
    ASSERT_TRUE(trees.makePrograms({"vt-init", "bash", "vt-make", "vt-build", "vt-cc", "node"}));
    auto waits = [&](const char* name) { return trees.waits(name); };
    const Copy root(dir, "root", 0), own(dir, "person", person);
    // The server, in two of the person's project folders.
    std::vector<Spec> servers;
    for (const char* project : {"projA", "projB"}) {
        const std::string folder = own.home + "/" + project;
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/server.js") << "read x < " << dir / "never" << "\n";
        (void)!::chown(folder.c_str(), person, person);
        servers.push_back(Spec{.argv = {dir / "node", "-c", "cd " + folder + " && exec " + dir / "node" + " server.js"}, .uid = person});
    }
    // A build: the program with a compiler it started, each waiting.
    auto build = [&](const char* program, uint32_t uid, bool sudo) {
        std::vector<std::string> argv = {dir / program, "-c",
                                         dir / "vt-cc" + " -c 'read x < " + dir / "never" + "' & read x < " + dir / "never"};
        if (sudo) argv.insert(argv.begin(), {dir / "sudo", "3000"});
        return Spec{.argv = argv, .uid = uid, .leader = sudo};
    };
    Spec shell{.argv = waits("bash"), .uid = person, .leader = true};
    shell.children = {
        build("vt-make", person, false), build("vt-make", 0, true), build("vt-build", person, false),
        build("vt-build", 0, true), servers[0], servers[1],
        Spec{.argv = {VT_CONTROL_HARNESS}, .uid = person, .env = own.environment(), .output = own.output},
        Spec{.argv = {dir / "sudo", "3000", VT_CONTROL_HARNESS}, .leader = true, .env = root.environment(),
             .output = root.output},
    };
    if (!trees.startNamespace(Spec{.argv = waits("vt-init")}, {shell})) GTEST_SKIP() << "no pid namespace of our own here";
    for (const Copy* copy : {&root, &own}) ASSERT_TRUE(copy->listening()) << readFile(copy->output).value_or("");

    // Each build one row, the server one: listed once the sample holds every process of the trees.
    const std::map<std::string, int> before = {{"vt-init", 1}, {"bash", 1}, {"vt-make", 2}, {"vt-build", 2},
                                               {"vt-cc", 4}, {"sudo", 3}, {"node", 2}};
    ASSERT_TRUE(runningAre(dir.path(), before));
    for (const Copy* copy : {&root, &own}) {
        SCOPED_TRACE(copy->uid == 0 ? "run as root" : "run by the person");
        std::multimap<std::string, Row> listed;
        EXPECT_TRUE(test::waitFor(test::patience, [&] {
            listed = rows(*copy);
            return listed.count("vt-make") == 1 && listed.find("vt-make")->second.processes == 5 &&
                   listed.count("vt-build") == 1 && listed.find("vt-build")->second.processes == 5 &&
                   listed.count("server") == 1 && listed.find("server")->second.processes == 2;
        })) << [&] {
            std::string names;
            for (const auto& [name, row] : listed) names += name + "×" + std::to_string(row.processes) + ", ";
            return names;
        }();
    }

    // The person quits the build of theirs; root's part of it stays.
    auto asked = own.ask({{"quit_app", {{"name", "vt-make"}}}});
    ASSERT_FALSE(asked[0].first) << asked[0].second;
    ASSERT_TRUE(own.confirm());
    std::vector<std::string> card = lastCard(own);
    ASSERT_FALSE(card.empty());
    std::sort(card.begin(), card.end() - 1);  // the rows, busiest first
    EXPECT_EQ(card, (std::vector<std::string>{"vt-cc\t", "vt-make\t",
                                              "left 3 processes (sudo, vt-make, vt-cc) belong to root and stay running. "
                                              "Vantory quits only your own."}));
    // Root's copy quits the other build of root's; the person's part of it stays.
    asked = root.ask({{"quit_app", {{"name", "vt-build"}}}});
    ASSERT_FALSE(asked[0].first) << asked[0].second;
    ASSERT_TRUE(root.confirm());
    card = lastCard(root);
    ASSERT_FALSE(card.empty());
    std::sort(card.begin(), card.end() - 1);
    EXPECT_EQ(card, (std::vector<std::string>{"sudo\t", "vt-build\t", "vt-cc\t",
                                              "left 2 processes (vt-build, vt-cc) belong to " + accountOf(person) +
                                                  " and stay running. Vantory quits only your own."}));
    // The server of both folders, each named by its folder.
    asked = own.ask({{"quit_app", {{"name", "server"}}}});
    ASSERT_FALSE(asked[0].first) << asked[0].second;
    ASSERT_TRUE(own.confirm());
    card = lastCard(own);
    std::sort(card.begin(), card.end());
    EXPECT_EQ(card, (std::vector<std::string>{"node\t~/projA", "node\t~/projB"}));

    const std::map<std::string, int> left = {{"vt-init", 1}, {"bash", 1}, {"vt-make", 1}, {"vt-build", 1},
                                             {"vt-cc", 2}, {"sudo", 2}};
    EXPECT_TRUE(runningAre(dir.path(), left));
}

}  // namespace vt
