// `make install` into a temporary prefix: the tree the update engine swaps, a desktop entry the desktop
// accepts, the icon and the fonts' licence; the installed program runs; uninstall leaves the prefix as it
// was. The live tests start the installed application: the sampler finds it as its own app in its list,
// and open at login, switched on in its window, writes down the path that survives updates.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "base/DesktopEntry.h"
#include "base/Files.h"
#include "base/InstallTree.h"
#include "base/Json.h"
#include "base/RunTool.h"
#include "control/HiddenLaunch.h"
#include "support/Services.h"
#include "support/TestSupport.h"

namespace vt {
namespace {

constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};

// Two bounds of the shared patience: on a loaded machine the install's copying and the script that undoes
// it take longer than one step of a test.
std::optional<ToolResult> install(const std::string& prefix) {
    ToolOptions options;
    options.deadline = 2 * test::patienceSpan;
    return runTool(VT_CMAKE, {"--install", VT_BINARY_DIR, "--prefix", prefix}, options);
}

std::optional<ToolResult> uninstall(const std::string& prefix) {
    ToolOptions options;
    options.deadline = 2 * test::patienceSpan;
    return runTool(VT_SOURCE_DIR "/scripts/uninstall", {prefix}, options);
}

std::optional<ToolResult> validate(const std::string& entry) {
    ToolOptions options;
    options.deadline = test::patienceSpan;
    return runTool("/usr/bin/desktop-file-validate", {entry}, options);
}

// Every path under `root` with its kind and, for links, the target: what "as it was" compares.
std::map<std::string, std::string> tree(const std::string& root) {
    std::map<std::string, std::string> out;
    auto r = runTool("/usr/bin/find", {".", "-printf", "%p %y %l\\n"}, [&] {
        ToolOptions o;
        o.deadline = test::patienceSpan;
        o.workingFolder = root;
        return o;
    }());
    std::string text = r ? r->out : "";
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
        end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string entry = text.substr(at, end - at);
        out[entry.substr(0, entry.find(' '))] = entry;
    }
    return out;
}

std::string linkTarget(const std::string& path) { return readLink(path).value_or(""); }

std::string resolved(const std::string& path) {
    char buf[PATH_MAX];
    return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// Width and height from a PNG's header, {0, 0} when it isn't one.
std::pair<int, int> pngSize(const std::string& path) {
    std::string bytes = readFile(path).value_or("");
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return {0, 0};
    auto be32 = [&](size_t at) {
        return int((uint8_t(bytes[at]) << 24) | (uint8_t(bytes[at + 1]) << 16) | (uint8_t(bytes[at + 2]) << 8) |
                   uint8_t(bytes[at + 3]));
    };
    return {be32(16), be32(20)};
}

// A person's folders in the temporary `home`, with Vantory installed under `prefix`, as environment
// entries for the installed program.
std::vector<std::string> homeEnv(const test::TempDir& home, const std::string& prefix,
                                 std::initializer_list<std::string> more) {
    std::vector<std::string> env = {"HOME=" + home.path(), "XDG_DATA_HOME=" + prefix + "/share",
                                    "XDG_CONFIG_HOME=" + home / ".config", "XDG_RUNTIME_DIR=" + home / "run"};
    env.insert(env.end(), more);
    return env;
}

TEST(Install, LaysOutTheSwappableTreeWithEntryIconAndLicenceAndUninstallsToThePrefixAsItWas) {
    test::TempDir dir;
    const std::string prefix = dir / "prefix with space";
    // Things of others under the prefix, which neither install nor uninstall may touch.
    dir.write("prefix with space/share/applications/other.desktop", "[Desktop Entry]\nName=Other\n");
    dir.write("prefix with space/bin/other-tool", "#!/bin/sh\n");
    ASSERT_EQ(::mkdir((prefix + "/share/icons").c_str(), 0755), 0);
    const auto before = tree(prefix);

    // Twice: a reinstall over an install is what a developer does all day.
    for (int round = 0; round < 2; ++round) {
        auto r = install(prefix);
        ASSERT_TRUE(r && r->exitStatus == 0) << (r ? r->out + r->err : "cmake did not start");
    }

    const std::string root = prefix + "/lib/vantory";
    const std::string build = linkTarget(root + "/current");
    EXPECT_TRUE(install::isBuildFolderName(build)) << build;
    EXPECT_EQ(::access((root + "/" + build + "/bin/vantory").c_str(), X_OK), 0);
    EXPECT_TRUE(exists(root + "/" + build + "/lib/vantory/libvantory-app.so"));
    EXPECT_EQ(linkTarget(prefix + "/bin/vantory"), "../lib/vantory/current/bin/vantory");
    EXPECT_EQ(resolved(prefix + "/bin/vantory"), resolved(root + "/" + build + "/bin/vantory"));
    // The program, found through either link, writes itself down by the stable one.
    EXPECT_EQ(install::stableExecutable(resolved(prefix + "/bin/vantory")), root + "/current/bin/vantory");

    const std::string entryPath = prefix + "/share/applications/vantory.desktop";
    const std::string entry = readFile(entryPath).value_or("");
    EXPECT_EQ(DesktopEntry::value(entry, "Name"), "Vantory");
    EXPECT_EQ(DesktopEntry::value(entry, "Exec"), "\"" + root + "/current/bin/vantory\"");
    EXPECT_EQ(DesktopEntry::value(entry, "Icon"), "vantory");
    EXPECT_EQ(DesktopEntry::value(entry, "Categories"), "System;Monitor;");
    EXPECT_EQ(DesktopEntry::value(entry, "Terminal"), std::nullopt);
    auto valid = validate(entryPath);
    ASSERT_TRUE(valid) << "desktop-file-validate is installed by scripts/deps";
    EXPECT_EQ(valid->exitStatus, 0) << valid->out << valid->err;
    EXPECT_EQ(valid->out + valid->err, "");

    for (int size : kIconSizes) {
        const std::string icon =
            prefix + "/share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/apps/vantory.png";
        EXPECT_EQ(pngSize(icon), std::make_pair(size, size)) << icon;
    }
    EXPECT_EQ(readFile(prefix + "/share/doc/vantory/fonts-OFL.txt"), readFile(VT_SOURCE_DIR "/resources/fonts/OFL.txt"));

    // The installed program runs from the core alone.
    ToolOptions statusLine;
    statusLine.deadline = test::patienceSpan;
    statusLine.input = R"({"model":{"display_name":"Opus"},"workspace":{"current_dir":"/tmp"}})";
    statusLine.environment = std::vector<std::string>{"HOME=" + dir.path(), "PATH=/usr/bin:/bin"};
    auto line = runTool(prefix + "/bin/vantory", {"--statusline"}, statusLine);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->exitStatus, 0) << line->err;
    EXPECT_NE(line->out.find("Opus"), std::string::npos) << line->out;

    // A build an update brought in later goes with the rest.
    dir.write("prefix with space/lib/vantory/build-999999/bin/vantory", "");

    auto removed = uninstall(prefix);
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->exitStatus, 0) << removed->err;
    EXPECT_EQ(tree(prefix), before);

    auto again = uninstall(prefix);
    ASSERT_TRUE(again);
    EXPECT_NE(again->exitStatus, 0) << "nothing is installed any more";
    EXPECT_EQ(tree(prefix), before);
}

// The installed application, started as a person starts it (the link in bin), stays up offscreen, and the
// sampler names its process by the installed desktop entry.
TEST(InstallLive, TheInstalledAppRunsAndIsItsOwnAppInTheList) {
    test::TempDir home;
    const std::string prefix = home / ".local";
    auto r = install(prefix);
    ASSERT_TRUE(r && r->exitStatus == 0) << (r ? r->out + r->err : "cmake did not start");
    ASSERT_EQ(::mkdir((home / "run").c_str(), 0700), 0);

    test::PrivateBus bus;
    const std::vector<std::string> env = homeEnv(
        home, prefix,
        {"QT_QPA_PLATFORM=offscreen", "DBUS_SESSION_BUS_ADDRESS=" + (bus.ok() ? bus.address() : std::string("disabled:"))});
    test::BackgroundProcess app(prefix + "/bin/vantory", {}, env);
    ASSERT_GT(app.pid(), 0);

    const std::string entryPath = prefix + "/share/applications/vantory.desktop";
    std::string seen;
    bool own = test::waitFor(test::patience, [&] {
        if (!app.running()) return false;
        ToolOptions options;
        options.deadline = test::patienceSpan;
        options.environment = std::vector<std::string>{"HOME=" + home.path(), "XDG_DATA_HOME=" + prefix + "/share",
                                                       "PATH=/usr/bin:/bin"};
        auto probe = runTool(test::built("vantory-probe"), {"--once", "--json", "--interval", "0.2"}, options);
        if (!probe || probe->exitStatus != 0) return false;
        auto snapshot = json::parse(probe->out);
        if (!snapshot || !snapshot->contains("apps")) return false;
        for (const Json& a : (*snapshot)["apps"]) {
            for (const Json& pid : a.value("pids", Json::array())) {
                if (pid.get<int64_t>() != app.pid()) continue;
                seen = a.dump();
                return a.value("bundlePath", Json()) == Json(entryPath);
            }
        }
        return false;
    });
    EXPECT_TRUE(app.running()) << "the installed application exited";
    EXPECT_TRUE(own) << "its row: " << seen;
}

// The installed application's window on a display of its own, its controls pressed through the
// accessibility bus as a person's assistive tool presses them. The welcome asks about open at login first:
// declined there, then switched on in Settings, the autostart entry names the stable path, not the build
// folder the running program resolves to, so a login after an update starts the new build.
TEST(InstallLive, OpenAtLoginSwitchedOnInTheInstalledAppNamesTheStablePath) {
    test::TempDir home;
    const std::string prefix = home / ".local";
    auto r = install(prefix);
    ASSERT_TRUE(r && r->exitStatus == 0) << (r ? r->out + r->err : "cmake did not start");
    ASSERT_EQ(::mkdir((home / "run").c_str(), 0700), 0);

    test::PrivateDisplay display;
    ASSERT_TRUE(display.ok());
    // The accessibility bus it starts keeps its socket in this home, not the user's.
    test::PrivateBus bus({"HOME=" + home.path(), "XDG_RUNTIME_DIR=" + home / "run"});
    ASSERT_TRUE(bus.ok());
    const std::vector<std::string> env =
        homeEnv(home, prefix,
                {"DISPLAY=" + display.display(), "QT_QPA_PLATFORM=xcb", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1",
                 "DBUS_SESSION_BUS_ADDRESS=" + bus.address()});
    test::BackgroundProcess app(prefix + "/bin/vantory", {}, env);
    ASSERT_GT(app.pid(), 0);

    // Presses the controls named, in order; what the script printed (each control's state after its press).
    auto press = [&](std::vector<std::string> names) {
        ToolOptions options;
        // The script waits for each control with the shared patience.
        options.deadline = static_cast<int>(names.size() + 1) * test::patienceSpan;
        options.environment = env;
        options.environment->push_back("VT_TEST_PATIENCE=" + std::to_string(test::patience));
        names.insert(names.begin(), {VT_SOURCE_DIR "/tests/support/controls.py", "press", std::to_string(app.pid())});
        // Debian's module lives with Debian's interpreter, which may not be the python3 on PATH.
        auto run = runTool("/usr/bin/python3", names, options);
        return run ? run->out + run->err : std::string("python3 did not start");
    };

    const std::string autostart = home / ".config/autostart/vantory.desktop";
    EXPECT_EQ(press({"Open at login", "Start"}), "Open at login: off\nStart: pressed\n");
    EXPECT_FALSE(exists(autostart)) << "declined in the welcome";

    EXPECT_EQ(press({"Settings", "Open at login"}), "Settings: pressed\nOpen at login: on\n");
    const std::string entry = readFile(autostart).value_or("");
    const std::string stable = prefix + "/lib/vantory/current/bin/vantory";
    EXPECT_EQ(DesktopEntry::value(entry, "Exec"), "env " + std::string(hiddenLaunch::variable) + "=" +
                                                      std::string(hiddenLaunch::value) + " \"" + stable + "\"")
        << entry;
    auto valid = validate(autostart);
    ASSERT_TRUE(valid);
    EXPECT_EQ(valid->exitStatus, 0) << valid->out << valid->err;

    EXPECT_EQ(press({"Open at login"}), "Open at login: off\n");
    EXPECT_FALSE(exists(autostart));
    EXPECT_TRUE(app.running()) << "the installed application exited";
}

}  // namespace
}  // namespace vt
