// Where an installed program writes itself down: the stable link of its tree, or its own path when it
// doesn't run from one.
#include <gtest/gtest.h>
#include <unistd.h>

#include "base/InstallTree.h"
#include "support/TestSupport.h"

namespace vt {
namespace {

TEST(InstallTree, StableExecutableNamesTheCurrentLinkOnlyInsideAWholeTree) {
    test::TempDir dir;
    const std::string root = dir / "lib/vantory";
    dir.write("lib/vantory/build-7/bin/vantory", "");
    dir.write("lib/vantory/build-8/bin/vantory", "");
    dir.write("lib/vantory/build-7/bin/other", "");
    dir.write("lib/vantory/build-x/bin/vantory", "");
    dir.write("lib/vantory/build-7/sbin/vantory", "");
    dir.write("bare/build-3/bin/vantory", "");
    for (const char* program : {"build-7/bin/vantory", "build-8/bin/vantory"})
        ASSERT_EQ(::chmod((root + "/" + program).c_str(), 0755), 0);
    ASSERT_EQ(::symlink("build-8", (root + "/current").c_str()), 0);
    dir.write("gone/build-2/bin/vantory", "");
    ASSERT_EQ(::symlink("build-1", (dir / "gone/current").c_str()), 0);

    const std::string stable = root + "/current/bin/vantory";
    struct Case {
        std::string program, expected;
    } cases[] = {
        {root + "/build-7/bin/vantory", stable},  // an older build still running after an update
        {root + "/build-8/bin/vantory", stable},
        {root + "/build-7/bin/other", root + "/build-7/bin/other"},
        {root + "/build-x/bin/vantory", root + "/build-x/bin/vantory"},
        {root + "/build-7/sbin/vantory", root + "/build-7/sbin/vantory"},
        {dir / "bare/build-3/bin/vantory", dir / "bare/build-3/bin/vantory"},    // no current link
        {dir / "gone/build-2/bin/vantory", dir / "gone/build-2/bin/vantory"},    // current names no build
        {"/usr/bin/vantory", "/usr/bin/vantory"},
        {"build-7/bin/vantory", "build-7/bin/vantory"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(install::stableExecutable(c.program), c.expected) << c.program;

    auto place = install::placeInTree(root + "/build-7/bin/vantory");
    ASSERT_TRUE(place);
    EXPECT_EQ(place->root, root);
    EXPECT_EQ(place->buildFolder, "build-7");
}

}  // namespace
}  // namespace vt
