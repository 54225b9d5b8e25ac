#include "sampler/linux/DesktopIndex.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/Files.h"
#include "support/TestSupport.h"

namespace vt {

namespace {

std::string apps(const std::string& rel) { return test::fixture("linux/apps/" + rel); }

DesktopIndex::Options fixtureOptions(const std::string& locale = "") {
    DesktopIndex::Options o;
    o.dirs = {apps("home/.local/share/applications"), apps("usr/share/applications"),
              apps("var/lib/flatpak/exports/share/applications"), apps("var/lib/snapd/desktop/applications")};
    o.path = apps("opt/konsole-fixture/bin");
    o.home = apps("home");
    o.locale = locale;
    return o;
}

// The name of the app whose program `exe` is, or "-".
std::string nameOf(const DesktopIndex& index, const std::string& exe) {
    auto e = index.byExe(exe);
    return e ? e->name : std::string("-");
}

}  // namespace

TEST(DesktopIndex, IdsNamesAndPrecedence) {
    DesktopIndex index(fixtureOptions());
    ASSERT_NE(index.byId("firefox-esr"), nullptr);
    EXPECT_EQ(index.byId("firefox-esr")->name, "Firefox ESR");
    EXPECT_EQ(index.byId("firefox-esr")->path, apps("usr/share/applications/firefox-esr.desktop"));
    ASSERT_NE(index.byId("kde4-kate"), nullptr);  // a subfolder joins the ID with "-"
    EXPECT_EQ(index.byId("kde4-kate")->name, "Kate");
    // The user's folder comes first: its entry wins, and Hidden=true deletes the system's.
    EXPECT_EQ(index.byId("suite")->name, "Suite (mine)");
    EXPECT_EQ(index.byId("hidden-by-user"), nullptr);
    EXPECT_EQ(index.byExe("/opt/Hidden/hidden"), nullptr);
    EXPECT_EQ(index.byId("a-link"), nullptr);  // not an application
    EXPECT_NE(index.byId("org.mozilla.firefox"), nullptr);
    EXPECT_NE(index.byId("chromium_chromium"), nullptr);
    EXPECT_TRUE(index.byId("org.gnome.Shell")->noDisplay);
    EXPECT_EQ(index.byId("claude-code-url-handler"), nullptr);
}

TEST(DesktopIndex, OnlyUrlSchemes) {
    const std::pair<const char*, bool> cases[] = {
        {"x-scheme-handler/claude-cli", true},
        {"x-scheme-handler/a;x-scheme-handler/b;", true},
        {"x-scheme-handler/http;text/html;", false},
        {"text/html", false},
        {";", false},
    };
    for (const auto& [types, only] : cases)
        EXPECT_EQ(DesktopIndex::parse(std::string("[Desktop Entry]\nMimeType=") + types + "\n", "").onlyUrlSchemes, only)
            << types;
    EXPECT_FALSE(DesktopIndex::parse("[Desktop Entry]\nName=x\n", "").onlyUrlSchemes);
}

TEST(DesktopIndex, LocalizedNames) {
    struct Case {
        const char* locale;
        const char* name;
    } cases[] = {
        {"de_DE.UTF-8", "Firefox ESR (de)"},   {"de", "Firefox ESR (de)"},
        {"pt_BR.UTF-8", "Firefox ESR (pt-BR)"}, {"pt_PT.UTF-8", "Firefox ESR"},
        {"sr_RS@latin", "Firefox ESR (sr-latin)"}, {"C.UTF-8", "Firefox ESR"},
        {"", "Firefox ESR"},
    };
    std::string text = readFile(apps("usr/share/applications/firefox-esr.desktop")).value_or("");
    for (const auto& c : cases) EXPECT_EQ(DesktopIndex::parse(text, c.locale).name, c.name) << c.locale;

    test::ScopedEnv all("LC_ALL", nullptr), messages("LC_MESSAGES", "de_AT.UTF-8"), lang("LANG", "fr_FR.UTF-8");
    EXPECT_EQ(DesktopIndex::userLocale(), "de_AT.UTF-8");
    EXPECT_EQ(DesktopIndex(fixtureOptions(DesktopIndex::userLocale())).byId("firefox-esr")->name, "Firefox ESR (de)");
}

TEST(DesktopIndex, ExecPrograms) {
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/foo %U", "/usr/bin/foo"},
        {"env A=1 B=2 \"/opt/My App/bin/my app\" --x", "/opt/My App/bin/my app"},
        {"/usr/bin/env -i foo", "foo"},
        {"LANG=C foo", "foo"},
        {"\"/opt/with \\\"quote\\\"/x\"", "/opt/with \"quote\"/x"},
        {"\"/opt/100%% sure/x\" %f", "/opt/100% sure/x"},
        {"%U", ""},
        {"", ""},
    };
    for (const auto& [exec, program] : cases) EXPECT_EQ(DesktopIndex::execProgram(exec), program) << exec;
    // Outside quotes a backslash escapes the next character, as in the entries Wine writes.
    EXPECT_EQ(DesktopIndex::execCommand("env WINEPREFIX=\"/home/u/.wine\" wine C:\\\\windows\\\\command\\\\start.exe "
                                        "/Unix /home/u/.wine/dosdevices/c:/users/Public/Start\\ Menu/AppOne.lnk"),
              (std::vector<std::string>{"wine", "C:\\windows\\command\\start.exe", "/Unix",
                                        "/home/u/.wine/dosdevices/c:/users/Public/Start Menu/AppOne.lnk"}));
}

TEST(DesktopIndex, WhatAnInterpreterIsRun) {
    struct Case {
        const char* exec;
        bool interpreter;
        const char* runs;
    } cases[] = {
        {"/opt/conda/bin/python3.11 -m spyder %F", true, "-m spyder"},
        {"python3 -X dev -W ignore -mspyder.app", true, "-m spyder.app"},
        {"python3 -u /opt/notes/notes.py %U", true, "/opt/notes/notes.py"},
        {"node --require ./hook.js -- server.js", true, "server.js"},
        {"java -Xmx2g -cp /opt/draw/lib/* -jar /opt/draw/draw.jar", true, "/opt/draw/draw.jar"},
        {"java -cp /opt/draw/lib/x.jar org.draw.Main", true, "org.draw.Main"},
        {"bash -c \"exec foo\"", true, ""},
        {"python3 -m %f", true, ""},
        {"python3 %F", true, ""},
        {"env A=1 /usr/bin/perl /opt/tool/tool.pl", true, "/opt/tool/tool.pl"},
        // a program that is no interpreter runs a script only when it is handed a file named as one
        {"/opt/rt/bin/rt /opt/notes/main.js", false, "/opt/notes/main.js"},
        {"/opt/rt/bin/rt -m notes", false, "-m notes"},
        {"/opt/editor/editor --new-window %F", false, ""},
        {"/opt/editor/editor notes.txt main.py", false, ""},
        {"/opt/mail/mail -mail", false, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopIndex::scriptOf(DesktopIndex::execCommand(c.exec), c.interpreter), c.runs) << c.exec;
}

TEST(DesktopIndex, ExeMatching) {
    DesktopIndex index(fixtureOptions());
    const std::pair<std::string, std::string> cases[] = {
        // an app folder groups every program in it
        {"/usr/lib/firefox-esr/firefox-esr", "Firefox ESR"},
        {"/usr/lib/firefox-esr/crashreporter", "Firefox ESR"},
        {"/usr/lib/firefox-esr-other/x", "-"},
        {"/opt/My App/bin/my app", "My App"},
        {"/opt/My App/lib/helper", "My App"},  // one level above bin
        // a folder that holds another entry's program is neither's: the one inside it names its own
        {"/opt/Suite/tools/bin/other", "Suite Tool"},
        {"/opt/Suite/tools/bin/tool", "Suite Tool"},
        {"/opt/Suite/suite", "Suite (mine)"},
        {"/opt/Suite/lib/helper", "-"},
        // a shared folder allows only exact matches
        {"/usr/bin/fixture-editor", "Fixture Editor"},
        {"/usr/bin/fixture-editor2", "-"},
        {"/usr/bin/gnome-shell", "GNOME Shell"},
        // an entry that starts a shared interpreter does not claim everything the interpreter runs
        {"/usr/bin/python3.11", "-"},
        // found on the search path
        {apps("opt/konsole-fixture/bin/konsole"), "Konsole"},
        // sandbox launchers are no programs of the app
        {"/usr/bin/flatpak", "-"},
        {"/usr/bin/snap", "-"},
        // a hidden entry that only handles a URL scheme (a command-line agent's link handler) names no
        // program, neither its own nor the other versions beside it
        {"/home/u/.local/share/claude/versions/2.1.346", "-"},
        {"/home/u/.local/share/claude/versions/2.1.400", "-"},
        {"", "-"},
    };
    for (const auto& [exe, name] : cases) EXPECT_EQ(nameOf(index, exe), name) << exe;
}

// Entries that start one program: the one with the fewest arguments of its own names the program's
// processes (a visible entry before a hidden one), the others only processes that carry their arguments.
TEST(DesktopIndex, EntriesOfOneProgramAreToldApartByTheirArguments) {
    test::TempDir dir;
    auto entry = [&](const std::string& id, const std::string& exec, const std::string& more = "") {
        dir.write("applications/" + id + ".desktop",
                  "[Desktop Entry]\nType=Application\nName=" + id + "\nExec=" + exec + "\n" + more);
    };
    entry("office", "/srv/office/program/soffice %U");
    entry("office-writer", "/srv/office/program/soffice --writer %U");
    entry("office-calc", "/srv/office/program/soffice --calc %U");
    entry("code", "/srv/code/code --unity-launch %F");
    entry("code-url-handler", "/srv/code/code --open-url %U", "NoDisplay=true\n");
    entry("aaa-handler", "/srv/player/player %u", "NoDisplay=true\n");
    entry("player", "/srv/player/player --gui %U");
    DesktopIndex::Options o;
    o.dirs = {dir / "applications"};
    DesktopIndex index(o);
    struct Case {
        std::string exe;
        std::vector<std::string> args;
        const char* entry;  // "-" for none
    } cases[] = {
        {"/srv/office/program/soffice.bin", {"soffice.bin"}, "office"},
        {"/srv/office/program/soffice.bin", {"soffice.bin", "--writer"}, "office-writer"},
        {"/srv/office/program/oosplash", {"oosplash", "--calc", "x.ods"}, "office-calc"},
        {"/srv/code/code", {"code", "--type=renderer"}, "code"},  // no plain entry: the visible one
        {"/srv/code/code", {"code", "--open-url", "vscode://x"}, "code-url-handler"},
        {"/srv/player/player", {"player"}, "player"},  // a hidden entry never names the app's processes
        {"/srv/player/player", {"player", "--gui"}, "player"},
        {"/srv/other/x", {"x", "--writer"}, "-"},
    };
    for (const auto& c : cases) {
        const DesktopIndex::Entry* e = index.byProcess(c.exe, c.args, std::nullopt);
        EXPECT_EQ(e ? e->id : "-", c.entry) << c.exe << " " << c.args.back();
    }
    EXPECT_EQ(index.byExe("/srv/office/program/soffice.bin")->id, "office");  // by the program alone
    // Arguments are read only for the programs of entries told apart by them.
    EXPECT_TRUE(index.needsArguments("/srv/office/program/soffice.bin"));
    EXPECT_FALSE(index.needsArguments("/srv/player/player"));
}

TEST(DesktopIndex, AppRoots) {
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/lib/firefox-esr/firefox-esr", "/usr/lib/firefox-esr"},
        {"/opt/google/chrome/chrome", "/opt/google/chrome"},
        {"/opt/app/bin/app", "/opt/app"},
        {"/usr/bin/foo", ""},
        {"/usr/local/bin/foo", ""},
        {"/usr/lib/x86_64-linux-gnu/foo", ""},
        {"/usr/libexec/foo", ""},
        {"/opt/foo", ""},
        {"/snap/bin/foo", ""},
        {"/home/u/.local/bin/foo", ""},
        {"/bin/foo", ""},
        {"foo", ""},
        // folders shared by many: the temporary ones (and all in them), the home folder's own, /srv
        {"/tmp/foo", ""},
        {"/tmp/app/bin/app", ""},
        {"/var/tmp/a/a", ""},
        {"/dev/shm/a/a", ""},
        {"/home/u/Downloads/tool", ""},
        {"/home/u/Desktop/tool", ""},
        {"/home/u/.local/share/tool", ""},
        {"/srv/tool", ""},
        {"/home/u/apps/Foo-1.2/foo", "/home/u/apps/Foo-1.2"},
        // /usr/local is laid out as /usr; a multiarch folder's libexec holds every program's helpers
        {"/usr/local/games/frogger", ""},
        {"/usr/local/libexec/foo", ""},
        {"/usr/local/lib/x86_64-linux-gnu/foo", ""},
        {"/usr/lib/x86_64-linux-gnu/libexec/kdeconnectd", ""},
        {"/usr/lib/aarch64-linux-gnu/libexec/foo", ""},
        {"/usr/lib/x86_64-linux-gnu/foo-1/foo", "/usr/lib/x86_64-linux-gnu/foo-1"},
        // hidden folders, caches and folders named for no app
        {"/home/u/.cache/.cache-gc", ""},
        {"/home/u/.cache/.cache-gc/gc", ""},
        {"/home/u/.foo/bin/foo", ""},
        {"/srv/app/libexec/helper", ""},
        {"/srv/app/sbin/daemon", ""},
        {"/srv/Cache/tool", ""},
        {"/home/u/.cache/ms-playwright/chromium-1097/chrome-linux/chrome",
         "/home/u/.cache/ms-playwright/chromium-1097/chrome-linux"},
    };
    for (const auto& [exe, root] : cases) EXPECT_EQ(DesktopIndex::appRoot(exe, "/home/u"), root) << exe;
}

TEST(DesktopIndex, AnEntryOfTheHomeFolderClaimsOnlyAFolderNamedForIt) {
    test::TempDir dir;
    auto entry = [&](const std::string& rel, const std::string& name, const std::string& exec) {
        dir.write(rel, "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n");
    };
    const std::string mine = "home/.local/share/applications/";
    entry(mine + "y.desktop", "Y", "/srv/tools/bin/y");
    entry(mine + "foo.desktop", "Foo", "/srv/apps/Foo-1.2/foo");
    entry(mine + "org.signal.Signal.desktop", "Signal", "/srv/Signal/signal-desktop");
    entry(mine + "tool.desktop", "Tool", "/srv/tools2/tool");
    entry(mine + "scratch.desktop", "Scratch", "/tmp/scratch/scratch");
    entry("share/applications/kit.desktop", "Kit", "/srv/toolkit/bin/z");  // installed for the whole system
    DesktopIndex::Options o;
    o.dirs = {dir / "home/.local/share/applications", dir / "share/applications"};
    o.home = dir / "home";
    DesktopIndex index(o);
    const std::pair<std::string, std::string> cases[] = {
        {"/srv/tools/bin/y", "Y"},
        {"/srv/tools/bin/other", "-"},
        {"/srv/tools/vantory/vantory", "-"},
        {"/srv/apps/Foo-1.2/foo", "Foo"},
        {"/srv/apps/Foo-1.2/lib/helper", "Foo"},
        {"/srv/Signal/chrome_crashpad_handler", "Signal"},
        {"/srv/tools2/helper", "-"},  // "tools2" is not named for "tool"
        {"/tmp/scratch/scratch", "Scratch"},
        {"/tmp/scratch/other", "-"},
        {"/srv/toolkit/lib/helper", "Kit"},
    };
    for (const auto& [exe, name] : cases) EXPECT_EQ(nameOf(index, exe), name) << exe;
}

TEST(DesktopIndex, SessionFolders) {
    test::ScopedEnv dataHome("XDG_DATA_HOME", "/x/data"), dataDirs("XDG_DATA_DIRS", "/a/share:relative:/b/share:/a/share");
    auto o = DesktopIndex::sessionOptions({"/extra/applications"});
    const std::vector<std::string> want{"/x/data/applications",
                                        "/a/share/applications",
                                        "/b/share/applications",
                                        "/x/data/flatpak/exports/share/applications",
                                        "/var/lib/flatpak/exports/share/applications",
                                        "/var/lib/snapd/desktop/applications",
                                        "/extra/applications"};
    EXPECT_EQ(o.dirs, want);
}

TEST(DesktopIndex, RescansWhenAFolderChanges) {
    test::TempDir dir;
    dir.write("applications/one.desktop", "[Desktop Entry]\nType=Application\nName=One\nExec=/opt/one/one\n");
    std::filesystem::create_directory_symlink(dir / "applications", dir / "applications/loop");
    DesktopIndex::Options o;
    o.dirs = {dir / "applications"};
    DesktopIndex index(o);
    EXPECT_NE(index.byId("one"), nullptr);
    EXPECT_LE(index.entries().size(), 5u);  // a folder link that loops is followed a few levels only
    dir.write("applications/two.desktop", "[Desktop Entry]\nType=Application\nName=Two\nExec=/opt/two/two\n");
    index.refreshIfChanged();  // looked at less than 30 s ago: not yet
    EXPECT_EQ(index.byId("two"), nullptr);
    index.refresh();
    EXPECT_NE(index.byId("two"), nullptr);
    EXPECT_EQ(index.byExe("/opt/two/helper")->name, "Two");
}

}  // namespace vt
