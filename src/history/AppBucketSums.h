#pragma once
// Each app's figures added up per chart bucket and per a few larger buckets, so ranking the apps over
// a week or a year reads a few thousand bucket rows instead of every minute or hour row of the span,
// and an app's chart reads one sum per bucket. The sums are derived from the app tables and never the
// only copy: triggers on those tables mark the bucket (at every size) of every row written, changed
// or deleted (by this program, an older one or the sqlite3 tool) as changed, a query reads a changed
// bucket from the smaller buckets or the rows inside it instead of its sums, and the hourly rollup adds
// the changed buckets up again, as does opening the file (after another writer's changes). A file
// without the sums gets them made from its rows when opened.
//
// Marking is all a minute's write pays (a key the table mostly holds already); adding up per row
// would double the cost of every minute for the sake of a few queries.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "history/SqliteDb.h"
#include "history/TimeSpan.h"

namespace vt {

class AppBucketSums {
public:
    // Whether the sums hold the span's buckets (a bucket larger than one row of the span's table).
    static bool keeps(TimeSpan span);
    // The bucket sizes kept for the table the span reads, finest first, each dividing the next: its
    // spans' chart buckets, then larger ones that only serve to add a long span up in few rows.
    static std::vector<int64_t> levels(TimeSpan span);
    // The sum, count and peak columns of an app column ("cpu" → "cpu_sum, cpu_n, cpu_max").
    static std::string columnsOf(std::string_view appColumn);
    // Starts of the changed buckets of `res` seconds from `from` on, in order.
    static std::vector<int64_t> changed(SqliteDb& db, int64_t res, int64_t from);

    // Makes the tables and triggers, filled from the app tables, when any of them is missing or was
    // made by another layout; a complete set is left as it is. True when they are in place.
    static bool ensure(SqliteDb& db);
    // Inside the caller's transaction: everything gone (so deletes need not mark), then made again.
    static void drop(SqliteDb& db);
    static bool make(SqliteDb& db);
    // Inside the caller's transaction: adds the changed buckets up again from their rows.
    static void refresh(SqliteDb& db);
};

}  // namespace vt
