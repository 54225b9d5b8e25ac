// What the store finds where the history belongs: a damaged file is kept under a dated name and a new
// history starts; a folder or a file that is not ours is left alone and nothing is recorded.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "HistoryTestSupport.h"
#include "base/Files.h"
#include "base/SupportFolder.h"
#include "support/HeldClock.h"

namespace vt::test {
namespace {

// Records two minutes and reads back how many machine rows the file at `path` holds.
double recordAndCount(HistoryStore& store, const std::string& path) {
    store.record(sample(hour0 + 5, 10));
    store.record(sample(hour0 + 65, 10));
    store.flushNow();
    SqliteDb peek;
    if (!peek.open(path)) return -1;
    return peek.scalar("SELECT COUNT(*) FROM sys_min").value_or(-1);
}

std::string cutHistory(const TempDir& dir) {
    {
        HistoryStore made(dir.path());
        // Its opening adds the apps' sums up on its queue: done before the rows go in, or a slow queue
        // would add up theirs too and give the file another shape.
        made.isOpen();
        SqliteDb db;
        db.open(made.path());
        db.run("WITH RECURSIVE s(t) AS (SELECT 0 UNION ALL SELECT t + 60 FROM s WHERE t < 6000000) "
               "INSERT INTO app_min(t, app, name, cpu) SELECT t, 'some.app', 'Some App', 1 FROM s", {});
        db.run("WITH RECURSIVE s(t) AS (SELECT 0 UNION ALL SELECT t + 60 FROM s WHERE t < 6000000) "
               "INSERT INTO sys_min(t, cpu) SELECT t, 1 FROM s", {});
        db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    const std::string path = dir / "history.sqlite";
    struct stat st{};
    ::stat(path.c_str(), &st);
    ::truncate(path.c_str(), st.st_size / 2);
    return *readFile(path, 64 << 20);
}

}  // namespace

TEST(HistoryOpening, ADamagedFileIsKeptUnderADatedNameAndANewHistoryStarts) {
    struct Case {
        const char* what;
        std::function<std::string(const TempDir&)> make;  // writes the file, returns its bytes
    };
    const Case cases[] = {
        {"random bytes",
         [](const TempDir& dir) {
             std::string bytes(5000, '\0');
             for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919 + 13) % 251);
             dir.write("history.sqlite", bytes);
             return bytes;
         }},
        {"not a database", [](const TempDir& dir) { return *readFile(dir.write("history.sqlite", "cpu,mem\n1,2\n")); }},
        {"cut in half", cutHistory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string bytes = c.make(dir);
        FakeClock clock(at(hour0));
        HistoryStore store(dir.path(), clock);
        const std::string kept = "history-damaged-" + localDate(hour0) + ".sqlite";
        EXPECT_EQ(store.condition().setAside, kept);
        EXPECT_EQ(store.condition().notRecording, std::nullopt);
        EXPECT_TRUE(readFile(dir / kept, 64 << 20) == bytes) << "the damaged file is kept as it was";
        EXPECT_EQ(recordAndCount(store, store.path()), 2) << "a new history records";
    }

    // A second damaged file on the same day keeps the first one.
    TempDir dir;
    FakeClock clock(at(hour0));
    dir.write("history.sqlite", "first");
    { HistoryStore store(dir.path(), clock); }
    dir.write("history.sqlite", "cpu,mem\n");
    HistoryStore store(dir.path(), clock);
    EXPECT_EQ(store.condition().notRecording, std::nullopt);
    EXPECT_EQ(readFile(dir / ("history-damaged-" + localDate(hour0) + ".sqlite")), "first");
    EXPECT_EQ(readFile(dir / ("history-damaged-" + localDate(hour0) + "-2.sqlite")), "cpu,mem\n");

    // A whole file is no damage.
    HistoryStore again(dir.path(), clock);
    EXPECT_EQ(again.condition().setAside, std::nullopt);
}

// A big history takes long to open and bring up to date, so the opening runs on the store's queue: the
// store is made while the opening is held (putting a damaged file aside reads the clock), and what is
// asked of the store waits for it there.
TEST(HistoryOpening, MakingTheStoreDoesNotWaitForTheOpening) {
    TempDir dir;
    dir.write("history.sqlite", "cpu,mem\n");
    HeldClock clock(at(hour0));
    HistoryStore store(dir.path(), clock);
    std::promise<HistoryStore::Condition> told;
    store.opened(OnServiceQueue([&told](HistoryStore::Condition c) { told.set_value(std::move(c)); }));
    clock.release();
    const std::string kept = "history-damaged-" + localDate(hour0) + ".sqlite";
    EXPECT_EQ(told.get_future().get().setAside, kept);
    EXPECT_FALSE(clock.readWhileHeld()) << "making the store waited for its opening";
    EXPECT_EQ(store.condition().setAside, kept);
    EXPECT_EQ(recordAndCount(store, store.path()), 2) << "a new history records";
}

TEST(HistoryOpening, NothingIsRecordedWhereAnotherUserCouldReadOrReplaceIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
    const uid_t other = 65534;
    struct Case {
        const char* what;
        mode_t mode;
        uid_t owner;
        bool records;
    };
    const Case cases[] = {
        {"our own, open to all: made private", 0777, ::geteuid(), true},
        {"another user's, private", 0700, other, false},
        {"another user's, open to all", 0777, other, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string folder = dir / "Vantory";
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(::chown(folder.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
        FakeClock clock(at(hour0));
        HistoryStore store(folder, clock);
        EXPECT_EQ(store.isOpen(), c.records);
        EXPECT_EQ(store.condition().notRecording,
                  c.records ? std::nullopt : std::optional(refusedFolderText(folder, "it belongs to another user")));
        store.record(sample(hour0 + 5, 10));
        store.record(sample(hour0 + 65, 10));
        store.flushNow();
        EXPECT_EQ(exists(store.path()), c.records);
        struct stat st{};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.records ? 0700u : c.mode) << "another user's folder keeps its mode";
    }
}

// A link in the folder's place, as a folder moved to another disk and linked back leaves: one of ours to a
// folder of ours that no one else may write to is followed, and the history is kept there, private; any
// other is named in the words an agent is told, and nothing is written through it.
TEST(HistoryOpening, ALinkOfOursToAFolderOfOursIsFollowedAndAnyOtherIsNamed) {
    const uid_t other = 65534;
    struct Case {
        const char* what;
        mode_t mode;     // of the folder linked to; 0: none there
        uid_t owner;     // of the folder
        uid_t linkedBy;  // who made the link
        const char* why;  // absent: followed
    };
    const uid_t we = ::geteuid();
    const Case cases[] = {
        {"ours, to a private folder of ours", 0700, we, we, nullptr},
        {"ours, to a folder of ours that others may read", 0755, we, we, nullptr},
        {"ours, to a folder of ours that others may write to", 0777, we, we,
         "it is a symbolic link to a folder other users can write to"},
        {"ours, to nothing", 0, we, we, "it is a symbolic link to no folder"},
        {"ours, to a folder of another user", 0700, other, we, "it is a symbolic link to a folder of another user"},
        {"another user's, to a private folder of ours", 0700, we, other, "it is a symbolic link another user made"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if ((c.owner != we || c.linkedBy != we) && we != 0) continue;  // giving away needs root
        TempDir dir;
        const std::string elsewhere = dir / "elsewhere", folder = dir / "Vantory";
        if (c.mode) {
            ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
            ASSERT_EQ(::chmod(elsewhere.c_str(), c.mode), 0);
            ASSERT_EQ(::chown(elsewhere.c_str(), c.owner, c.owner), 0);
        }
        ASSERT_EQ(::symlink(elsewhere.c_str(), folder.c_str()), 0);
        ASSERT_EQ(::lchown(folder.c_str(), c.linkedBy, c.linkedBy), 0);
        FakeClock clock(at(hour0));
        HistoryStore store(folder, clock);
        if (c.why) {
            store.record(sample(hour0 + 5, 10));
            store.flushNow();
            EXPECT_EQ(store.condition().notRecording, refusedFolderText(folder, c.why));
            if (c.mode) {
                EXPECT_EQ(listDir(elsewhere), std::vector<std::string>{});
            }
            continue;
        }
        EXPECT_EQ(store.condition().notRecording, std::nullopt);
        EXPECT_EQ(recordAndCount(store, elsewhere + "/history.sqlite"), 2) << "kept in the folder linked to";
        struct stat st{};
        ASSERT_EQ(::stat(elsewhere.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays";
    }
}

TEST(HistoryOpening, AFileInTheHistorysPlaceThatIsNotOursIsLeftAlone) {
    struct Case {
        const char* what;
        std::function<void(const std::string& path, const TempDir& dir)> make;
        mode_t type;
    };
    const Case cases[] = {
        {"a FIFO", [](const std::string& path, const TempDir&) { ::mkfifo(path.c_str(), 0600); }, S_IFIFO},
        {"a link to another file",
         [](const std::string& path, const TempDir& dir) {
             (void)!::symlink(dir.write("elsewhere", "").c_str(), path.c_str());
         },
         S_IFLNK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir / "history.sqlite";
        c.make(path, dir);
        FakeClock clock(at(hour0));
        HistoryStore store(dir.path(), clock);
        EXPECT_FALSE(store.isOpen());
        EXPECT_TRUE(store.condition().notRecording.has_value());
        EXPECT_EQ(store.condition().setAside, std::nullopt);
        struct stat st{};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & S_IFMT, c.type);
        EXPECT_EQ(readFile(dir / "elsewhere"), c.type == S_IFLNK ? std::optional<std::string>("") : std::nullopt);
    }
}

}  // namespace vt::test
