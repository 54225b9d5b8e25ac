#pragma once
// Reads the whole history file a bounded piece at a time, in key order, table by table and index by
// index, so that a damaged page anywhere is met within days instead of only when a chart happens to
// read it. SQLite checks every page it reads (its header, its cells, the records in them) and fails
// the statement with SQLITE_CORRUPT on a damaged one, which the connection notes
// (SqliteDb::metDamage()). A whole-file check reads a large history for seconds; a piece of 50,000
// entries reads some 2,000 pages whatever the file's size, and a year of 150 apps (900 MB) is read
// whole in about five days of hourly pieces, a smaller history sooner.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "history/SqliteDb.h"

namespace vt {

class IntegrityWalk {
public:
    // Reads up to `entries` rows and index entries on from where the last step stopped, going round to
    // the first table after the last; the number read.
    int64_t step(SqliteDb& db, int64_t entries);
    // How many times the walk went round the whole file.
    int64_t rounds() const { return rounds_; }

private:
    using Key = std::vector<std::variant<int64_t, std::string>>;
    size_t object_ = 0;
    Key after_;  // the key of the last entry read in the current table or index; empty at its start
    int64_t rounds_ = 0;
};

}  // namespace vt
