// The install layout: which running copies can update themselves, and the swap of `current`.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Files.h"
#include "base/SupportFolder.h"
#include "support/TestSupport.h"
#include "updates/InstallLayout.h"

namespace vt {
namespace {

// <root>/build-<n>/bin/vantory with `current` pointing at the first build given.
void makeInstall(const test::TempDir& dir, const std::vector<int>& builds) {
    // Each program holds its own build number as text, so reading one back tells which build it
    // came from.
    for (int n : builds) dir.write("root/build-" + std::to_string(n) + "/bin/vantory", "build " + std::to_string(n));
    // The link's target is relative, so it is resolved from root and names the build folder beside
    // it. A failing ASSERT leaves only this helper; the test that called it goes on.
    ASSERT_EQ(::symlink(("build-" + std::to_string(builds.front())).c_str(), (dir / "root/current").c_str()), 0);
}

// The three made-up folders each break one condition: loose has no `current`, named has a folder
// not called build-<n>, and renamed has both right but a program of another name.
TEST(InstallLayout, FindsOnlyCopiesThatRunFromTheLayout) {
    test::TempDir dir;
    makeInstall(dir, {5});
    dir.write("loose/build-5/bin/vantory", "no current link");
    dir.write("named/version-5/bin/vantory", "folder not named for a build");
    dir.write("renamed/build-5/bin/vantory-old", "");
    ASSERT_EQ(::symlink("build-5", (dir / "renamed/current").c_str()), 0);

    install::FindResult found = install::findInstalledCopy(dir / "root/build-5/bin/vantory");
    ASSERT_TRUE(found.copy) << found.problem;
    EXPECT_EQ(found.copy->buildFolder, "build-5");
    // Started through the stable link, it is the same copy.
    found = install::findInstalledCopy(dir / "root/current/bin/vantory");
    ASSERT_TRUE(found.copy) << found.problem;
    EXPECT_EQ(found.copy->buildFolder, "build-5");

    // A refusal has to come with a reason, as the updater shows that text to the user; this holds
    // for a path that doesn't exist as well.
    for (const std::string& exe : {dir / "loose/build-5/bin/vantory", dir / "named/version-5/bin/vantory",
                                   dir / "renamed/build-5/bin/vantory-old", std::string("/usr/bin/sh"),
                                   dir / "missing"}) {
        found = install::findInstalledCopy(exe);
        EXPECT_FALSE(found.copy) << exe;
        EXPECT_FALSE(found.problem.empty()) << exe;
    }
}

// Builds 5 and 3 are in place and 5 is running. The swap to 6 has to replace the half-made
// build-6, move `current`, and clear away build-3 and the old incoming folder, which are neither
// the new build nor the running one.
TEST(InstallLayout, SwapPointsCurrentAtTheNewBuildAndKeepsTheRunningOne) {
    test::TempDir dir;
    makeInstall(dir, {5, 3});
    dir.write("root/.incoming-old/left", "from an update that stopped");
    dir.write("root/build-6/bin/vantory", "half of an earlier try");
    install::InstalledCopy running{dir / "root", "build-5"};
    std::string error;
    // The new build is put together in a folder under the install root, and swapIn then gives it
    // its final name.
    std::optional<std::string> incoming = install::makeIncomingFolder(running.root, &error);
    ASSERT_TRUE(incoming) << error;
    ASSERT_TRUE(makeFolders(*incoming + "/bin", 0755));
    ASSERT_TRUE(writeFileAtomic(*incoming + "/bin/vantory", "build 6"));

    EXPECT_EQ(install::swapIn(running, *incoming, 6), std::nullopt);
    EXPECT_EQ(readLink(dir / "root/current"), "build-6");
    // Reading through the stable path shows that the earlier half of build 6 was replaced and not
    // kept or merged.
    EXPECT_EQ(readFile(install::stableProgram(running.root)), "build 6");
    EXPECT_EQ(readFile(dir / "root/build-5/bin/vantory"), "build 5");  // the running build stays
    std::vector<std::string> names = listDir(dir / "root");
    // Sorted so that the comparison doesn't depend on the order in which the folder is listed.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"build-5", "build-6", "current"}));
}

TEST(InstallLayout, FailedSwapLeavesCurrentAlone) {
    test::TempDir dir;
    makeInstall(dir, {5});
    install::InstalledCopy running{dir / "root", "build-5"};
    // The incoming folder doesn't exist, so the swap can't put build 6 in place. swapIn returns an
    // error or nothing, so a true result here is the failure.
    EXPECT_TRUE(install::swapIn(running, dir / "root/.incoming-missing", 6));
    EXPECT_EQ(readLink(dir / "root/current"), "build-5");
    EXPECT_FALSE(exists(dir / "root/build-6"));
}

}  // namespace
}  // namespace vt
