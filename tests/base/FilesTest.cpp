#include "base/Files.h"
#include "base/SupportFolder.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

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

// A process started with another environment (an agent's reduced one, or one completed from the session)
// uses the support folder that environment names, whatever ours says.
TEST(SupportFolder, AnEnvironmentNamesItsOwnFolder) {
    test::ScopedEnv data("XDG_DATA_HOME", "/ours/data");
    struct Case {
        std::vector<std::string> environment;
        std::string folder;
    };
    const Case cases[] = {
        {{"HOME=/home/sam", "XDG_DATA_HOME=/srv/data//"}, "/srv/data/Vantory"},
        {{"HOME=/home/sam"}, "/home/sam/.local/share/Vantory"},
        {{"HOME=/home/sam", "XDG_DATA_HOME=relative"}, "/home/sam/.local/share/Vantory"},
        {{"XDG_DATA_HOMEX=/x", "HOME=/h", "HOME=/later"}, "/h/.local/share/Vantory"},
        {{}, std::string(::getpwuid(::getuid())->pw_dir) + "/.local/share/Vantory"},
    };
    for (const Case& c : cases) EXPECT_EQ(supportFolderPath(c.environment), c.folder) << c.folder;
}

// What can never be a private folder of ours says why; a runtime folder is only looked in when no one
// else may enter it.
TEST(SupportFolder, RefusedFoldersSayWhyAndOnlyPrivateRuntimeFoldersCount) {
    test::TempDir dir;
    ASSERT_TRUE(makeFolders(dir / "ours", 0755));
    dir.write("file", "");
    ASSERT_EQ(::symlink((dir / "ours").c_str(), (dir / "link").c_str()), 0);
    EXPECT_EQ(folderRefusal(dir / "ours"), std::nullopt);
    EXPECT_EQ(folderRefusal(dir / "missing"), std::nullopt);
    EXPECT_EQ(folderRefusal(dir / "file"), "it is not a folder");
    if (::geteuid() == 0) {
        ASSERT_TRUE(makeFolders(dir / "theirs", 0700));
        ASSERT_EQ(::chown((dir / "theirs").c_str(), 65534, 65534), 0);
        EXPECT_EQ(folderRefusal(dir / "theirs"), "it belongs to another user");
    }

    const std::string fixed = "/run/user/" + std::to_string(::geteuid());
    auto others = [&](std::vector<std::string> found) {
        std::erase(found, fixed);
        return found;
    };
    test::ScopedEnv runtime("XDG_RUNTIME_DIR", (dir / "ours").c_str());
    EXPECT_EQ(others(runtimeFolders()), std::vector<std::string>{}) << "open to others";
    ASSERT_EQ(::chmod((dir / "ours").c_str(), 0700), 0);
    EXPECT_EQ(others(runtimeFolders()), std::vector<std::string>{dir / "ours"});
    test::ScopedEnv linked("XDG_RUNTIME_DIR", (dir / "link").c_str());
    EXPECT_EQ(others(runtimeFolders()), std::vector<std::string>{});
    for (const std::string& folder : runtimeFolders()) EXPECT_TRUE(isPrivateFolder(folder)) << folder;
}

// A symbolic link in the folder's place, as a folder moved to another disk and linked back leaves, stands
// for the folder when it is ours and leads to a folder of ours no one else may write to (its group may
// where the group is the person's own, with no one else in it, as most distributions give each user),
// which is then made private; any other says why it is not followed, and nothing of it changes.
TEST(SupportFolder, ALinkOfOursToAFolderOfOursIsFollowed) {
    const uid_t we = ::geteuid(), other = 65534;
    static const gid_t ours = ::getegid();
    const gid_t shared = 100;  // the group "users", which is no one's own
    struct Case {
        const char* what;
        mode_t mode;      // of the folder linked to; 0: a file there, none when also not `made`
        bool made;
        uid_t owner, linkedBy;
        const char* why;  // absent: followed
        gid_t group = ours;
    };
    const Case cases[] = {
        {"to a folder of ours others may read", 0755, true, we, we, nullptr},
        {"to a private folder of ours", 0700, true, we, we, nullptr},
        {"to a folder of ours others may write to", 0777, true, we, we,
         "it is a symbolic link to a folder other users can write to"},
        {"to a folder of ours its shared group may write to", 0770, true, we, we,
         "it is a symbolic link to a folder other users can write to", shared},
        {"to a folder of ours its own private group may write to", 0775, true, we, we, nullptr},
        {"to nothing", 0, false, we, we, "it is a symbolic link to no folder"},
        {"to a file", 0, true, we, we, "it is a symbolic link to no folder"},
        {"to a folder of another user", 0700, true, other, we, "it is a symbolic link to a folder of another user"},
        {"made by another user", 0700, true, we, other, "it is a symbolic link another user made"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if ((c.owner != we || c.linkedBy != we || c.group != ours) && we != 0) continue;  // giving away needs root
        test::TempDir dir;
        const std::string target = dir / "moved", link = dir / "Vantory";
        if (c.made && c.mode) {
            ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
            ASSERT_EQ(::chmod(target.c_str(), c.mode), 0);
            ASSERT_EQ(::chown(target.c_str(), c.owner, c.owner == we ? c.group : c.owner), 0);
        } else if (c.made) {
            dir.write("moved", "");
        }
        ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
        ASSERT_EQ(::lchown(link.c_str(), c.linkedBy, c.linkedBy), 0);
        EXPECT_EQ(folderRefusal(link), c.why ? std::optional<std::string>(c.why) : std::nullopt);
        EXPECT_EQ(ensurePrivateFolder(link), c.why ? std::nullopt : std::optional(link));
        EXPECT_EQ(claimFolder(link), c.why ? std::optional<std::string>(c.why) : std::nullopt);
        struct stat st{};
        ASSERT_EQ(::lstat(link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays";
        if (c.made && c.mode) {
            ASSERT_EQ(::stat(target.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, c.why ? c.mode : 0700u);
        } else {
            EXPECT_EQ(::lstat(target.c_str(), &st) == 0, c.made) << "nothing made where it leads";
        }
    }
}

// Run as root with a person's HOME kept (as sudo -E does), a copy must change nothing of theirs: no folder
// is made inside a folder of another user, and what it would use of theirs is named. A folder of root's
// belongs to no one in particular (the system's /home, /tmp).
TEST(SupportFolder, NothingIsMadeInAnotherUsersFolderAndTheirFoldersAreNamed) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    test::TempDir dir;
    auto theirs = [&](const std::string& rel) {
        EXPECT_TRUE(makeFolders(dir / rel, 0755));
        EXPECT_EQ(::chown((dir / rel).c_str(), 65534, 65534), 0);
        return dir / rel;
    };
    const std::string person = theirs("home"), data = theirs("data"), config = theirs("config");
    theirs("data-with/Vantory");
    ASSERT_TRUE(makeFolders(dir / "root-home"));
    EXPECT_FALSE(ensurePrivateFolder(person + "/.local/share/Vantory"));
    EXPECT_EQ(whyNotPrivate(person + "/.local/share/Vantory"), "it lies in a folder of another user");
    EXPECT_EQ(listDir(person), std::vector<std::string>{}) << "nothing made in the person's home";
    EXPECT_TRUE(ensurePrivateFolder(dir / "root-home/.local/share/Vantory"));

    struct Case {
        const char* what;
        std::string home, data, config;
        std::optional<std::string> why;
    };
    const Case cases[] = {
        {"the person's home", person, "", "",
         "Vantory can't use the home folder " + person + ": it belongs to another user."},
        {"the person's support folder", dir / "root-home", dir / "data-with", "",
         refusedFolderText(dir / "data-with/Vantory", "it belongs to another user")},
        {"a support folder to be made in the person's folder", dir / "root-home", data, "",
         refusedFolderText(data + "/Vantory", "it lies in a folder of another user")},
        {"a settings folder to be made in the person's folder", dir / "root-home", "", config,
         refusedFolderText(config + "/Vantory", "it lies in a folder of another user")},
        {"folders of its own", dir / "root-home", "", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::ScopedEnv home("HOME", c.home.c_str());
        test::ScopedEnv dataHome("XDG_DATA_HOME", c.data.empty() ? nullptr : c.data.c_str());
        test::ScopedEnv configHome("XDG_CONFIG_HOME", c.config.empty() ? nullptr : c.config.c_str());
        EXPECT_EQ(foreignFolders(), c.why);
    }
}

}  // namespace vt
