#include "base/Files.h"
#include "base/SupportFolder.h"

#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>

#include "support/TestSupport.h"

namespace vt {

TEST(Files, AtomicWriteReplacesWholeFileWithItsMode) {
    test::TempDir dir;
    std::string p = dir / "f.json";
    ASSERT_TRUE(writeFileAtomic(p, "first"));
    ASSERT_TRUE(writeFileAtomic(p, "second", 0600));
    EXPECT_EQ(readFile(p), "second");
    struct stat st{};
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(listDir(dir.path()).size(), 1u) << "no temporary file left behind";
    EXPECT_FALSE(writeFileAtomic(dir / "missing/f", "x"));
}

TEST(Files, SmallReadersFailSoft) {
    test::TempDir dir;
    dir.write("n", " 42\n");
    dir.write("bad", "x");
    EXPECT_EQ(readInt(dir / "n"), 42);
    EXPECT_EQ(readInt(dir / "bad"), std::nullopt);
    EXPECT_EQ(readInt(dir / "none"), std::nullopt);
    EXPECT_EQ(readFile(dir / "none"), std::nullopt);
    EXPECT_TRUE(listDir(dir / "none").empty());
    EXPECT_EQ(parseInt("-12 rest"), -12);
    EXPECT_EQ(parseUint("-1"), std::nullopt);
}

TEST(Files, ListingReadsPastOneBufferAndKeepsDotNames) {
    // More names than one directory read returns, so a listing that stopped after its first read
    // would come up short.
    test::TempDir dir;
    std::set<std::string> want{".hidden", "...", "..x"};
    for (int i = 0; i < 600; ++i) want.insert("entry-with-a-longish-name-" + std::to_string(i));
    for (const auto& name : want) dir.write(name, "");
    auto got = listDir(dir.path());
    EXPECT_EQ(got.size(), want.size()) << "each name once, without . and ..";
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), want);
    EXPECT_TRUE(listDir(dir / ".hidden").empty()) << "a file is no folder";
}

TEST(SupportFolder, FollowsXdgDataHomeAndIsPrivate) {
    test::TempDir dir;
    {
        test::ScopedEnv data("XDG_DATA_HOME", (dir.path() + "/data/").c_str());
        EXPECT_EQ(supportFolderPath(), dir.path() + "/data/Vantory");
        auto made = ensureSupportFolder();
        ASSERT_TRUE(made);
        struct stat st{};
        ASSERT_EQ(stat(made->c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    test::ScopedEnv home("HOME", dir.path().c_str());
    test::ScopedEnv relative("XDG_DATA_HOME", "relative/path");
    EXPECT_EQ(supportFolderPath(), dir.path() + "/.local/share/Vantory");
}

}  // namespace vt
