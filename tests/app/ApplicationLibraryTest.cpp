// The application mode comes from its library, found only from the executable's own path: beside it or in
// ../lib/vantory. The status line and MCP modes never load it, nor the platform libraries it brings.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/AppHome.h"
#include "app/AppLibrary.h"
#include "base/Files.h"
#include "base/RunTool.h"
#include "support/Services.h"
#include "support/TestSupport.h"

namespace vt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kExecutable = VANTORY_EXECUTABLE;
const std::string kLibrary = VANTORY_APP_LIBRARY;

void copyExecutable(const std::string& from, const std::string& to) {
    fs::create_directories(fs::path(to).parent_path());
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    ASSERT_EQ(::chmod(to.c_str(), 0755), 0);
}

// What a process loaded, read from the dynamic loader's own trace (LD_DEBUG=files, one file per process).
std::string loaderTrace(const test::TempDir& dir) {
    std::string all;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        if (entry.path().filename().string().rfind("ld.", 0) == 0) all += readFile(entry.path()).value_or("");
    return all;
}

TEST(AppLibrary, LooksBesideTheExecutableThenInTheInstalledLibraryFolder) {
    EXPECT_EQ(AppLibrary::candidates("/opt/v/bin/vantory"),
              (std::vector<std::string>{"/opt/v/bin/libvantory-app.so", "/opt/v/bin/../lib/vantory/libvantory-app.so"}));
    EXPECT_TRUE(AppLibrary::candidates("").empty());
    EXPECT_TRUE(AppLibrary::candidates("vantory").empty());  // never relative to the current folder
    EXPECT_EQ(fs::path(kLibrary).filename(), AppLibrary::kFileName);
}

// Each layout starts the application, which then listens for later launches. The current folder and the
// loader's search path hold a decoy that must never be loaded.
TEST(AppLibrary, TheApplicationStartsFromEachLayout) {
    struct Case {
        const char* name;
        std::function<std::string(const test::TempDir&)> place;  // returns the command to run
    };
    const Case cases[] = {
        {"build tree", [](const test::TempDir&) { return kExecutable; }},
        {"installed", [](const test::TempDir& dir) {
             copyExecutable(kExecutable, dir / "prefix/bin/vantory");
             copyExecutable(kLibrary, dir / "prefix/lib/vantory/libvantory-app.so");
             return dir / "prefix/bin/vantory";
         }},
        {"a link elsewhere", [](const test::TempDir& dir) {
             fs::create_symlink(kExecutable, dir / "vantory");
             return dir / "vantory";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        test::AppHome home;
        dir.write("libvantory-app.so", "not a library");
        std::string command = c.place(dir);
        test::BackgroundProcess app("/bin/sh", {"-c", "cd '" + dir.path() + "' && exec '" + command + "'"},
                                    home.env("", "", {"LD_LIBRARY_PATH=" + dir.path()}));
        EXPECT_TRUE(test::waitFor(vt::test::patience, [&] { return exists(home.instanceSocket()); }));
        EXPECT_TRUE(app.running());
    }
}

TEST(AppLibrary, WithoutItsLibraryTheApplicationSaysSoAndFails) {
    test::TempDir dir;
    copyExecutable(kExecutable, dir / "bin/vantory");
    dir.write("bin/lib/vantory/libvantory-app.so", "");  // one level too deep: not the installed layout
    dir.write("libvantory-app.so", "not a library");
    ToolOptions options;
    options.workingFolder = dir.path();
    options.deadline = test::patienceSpan;
    auto r = runTool(dir / "bin/vantory", {}, options);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->exitStatus, 1);
    EXPECT_NE(r->err.find("libvantory-app.so"), std::string::npos) << r->err;
    EXPECT_EQ(r->out, "");
}

// The loader's trace of each mode: the status line and MCP load none of the application's libraries;
// the application mode, traced the same way, shows that the trace would have seen them.
TEST(AppLibrary, OnlyTheApplicationModeLoadsTheApplicationsLibraries) {
    const char* heavy[] = {"libvantory-app.so", "libpulse", "libsystemd", "libicu", "libQt6"};
    for (const char* mode : {"--statusline", "--mcp"}) {
        SCOPED_TRACE(mode);
        test::TempDir trace, home;
        ToolOptions options;
        options.input = readFile(test::fixture("agents/statusline/input.json")).value_or("");
        options.deadline = test::patienceSpan;
        options.environment = std::vector<std::string>{"HOME=" + home.path(), "LD_DEBUG=files",
                                                       "LD_DEBUG_OUTPUT=" + (trace / "ld")};
        auto r = runTool(kExecutable, {mode}, options);
        ASSERT_TRUE(r);
        std::string loaded = loaderTrace(trace);
        EXPECT_NE(loaded.find("libc.so"), std::string::npos) << "the trace is read";
        for (const char* name : heavy) EXPECT_EQ(loaded.find(name), std::string::npos) << name << "\n" << loaded;
    }

    test::TempDir trace;
    test::AppHome home;
    test::BackgroundProcess app(kExecutable, {}, home.env("", "", {"LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + (trace / "ld")}));
    ASSERT_TRUE(test::waitFor(vt::test::patience, [&] { return exists(home.instanceSocket()); }));
    app.stop();
    std::string loaded = loaderTrace(trace);
    EXPECT_NE(loaded.find("libvantory-app.so"), std::string::npos) << loaded;
    EXPECT_NE(loaded.find("libpulse"), std::string::npos) << loaded;
}

}  // namespace
}  // namespace vt
