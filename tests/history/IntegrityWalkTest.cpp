// The background check reads the history a piece at a time: each piece goes on from where the last one
// stopped, so small pieces read every row and index entry once per pass, none twice and none skipped.
#include "history/IntegrityWalk.h"

#include "HistoryTestSupport.h"

namespace vt::test {
namespace {

TEST(IntegrityWalk, PiecesReadTheWholeFileOncePerPass) {
    TempDir dir;
    {
        HistoryStore made(dir.path());
        made.isOpen();
        SqliteDb db;
        ASSERT_TRUE(db.open(made.path()));
        // Three apps in every minute and hour, so a piece often ends inside one time of a two-part key.
        auto fill = [&](const std::string& insert, int64_t step, int64_t count) {
            db.run("WITH RECURSIVE s(t) AS (SELECT ?1 UNION ALL SELECT t + ?2 FROM s WHERE t + ?2 < ?1 + ?2 * ?3) " +
                       insert,
                   {hour0 - step * count, step, count});
        };
        fill("INSERT INTO sys_min(t, cpu) SELECT t, 1 FROM s", 60, 300);
        fill("INSERT INTO sys_hour(t, cpu) SELECT t, 1 FROM s", 3600, 100);
        for (const char* app : {"a", "b", "c"}) {
            fill(std::string("INSERT INTO app_min(t, app, name, cpu) SELECT t, '") + app + "', 'A', 1 FROM s", 60, 300);
            fill(std::string("INSERT INTO app_hour(t, app, name, cpu) SELECT t, '") + app + "', 'A', 1 FROM s", 3600,
                 100);
        }
    }
    { HistoryStore(dir.path()).isOpen(); }  // adds the new rows' sums up

    SqliteDb db;
    ASSERT_TRUE(db.open(dir / "history.sqlite"));
    auto count = [&](const char* table) {
        return static_cast<int64_t>(db.scalar(std::string("SELECT COUNT(*) FROM ") + table).value_or(0));
    };
    // Each table once, and once more for each index on it.
    const int64_t entries = count("sys_min") + count("sys_hour") + 2 * count("app_min") + 2 * count("app_hour") +
                            2 * count("app_sum") + count("app_sum_changed") + count("meta");
    ASSERT_GT(count("app_sum"), 0);

    // A piece larger than the file reads it whole and ends where it began.
    IntegrityWalk whole;
    EXPECT_EQ(whole.step(db, 2 * entries), entries);
    EXPECT_EQ(whole.rounds(), 1);

    // Smaller pieces read exactly as many entries each, so a pass ends within the piece that reads the
    // file's last entry (or as the next one starts, when that entry ended a piece): a row read twice or
    // skipped at a piece's edge moves the end of the pass by one for every piece.
    for (int64_t piece : {int64_t(7), int64_t(1000)}) {
        SCOPED_TRACE(piece);
        IntegrityWalk walk;
        int64_t read = 0;
        for (int64_t pass = 1; pass <= 2; ++pass) {
            for (int64_t steps = 0; walk.rounds() < pass && steps <= entries; ++steps) read += walk.step(db, piece);
            ASSERT_EQ(walk.rounds(), pass);
            EXPECT_GE(read, pass * entries);
            EXPECT_LE(read - piece, pass * entries);
        }
    }
    EXPECT_FALSE(db.metDamage());
}

}  // namespace
}  // namespace vt::test
