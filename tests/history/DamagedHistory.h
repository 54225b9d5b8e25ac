#pragma once
// Spoils one page of a history file the way a failing disk does: a leaf in the middle of a table,
// overwritten with garbage, which neither the opening (it reads the tables' ends) nor a write of a new
// row meets, only what reads that part of the table.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "history/SqliteDb.h"

namespace vt::test {

inline void spoilMiddleLeaf(const std::string& file, const std::string& table) {
    int64_t page = 0, size = 0;
    {
        SqliteDb db;
        ASSERT_TRUE(db.open(file));
        db.exec("PRAGMA wal_checkpoint(TRUNCATE)");  // every page in the file itself
        size = static_cast<int64_t>(db.scalar("PRAGMA page_size").value_or(0));
        std::vector<int64_t> leaves;
        SqliteStatement st(db, "SELECT pageno FROM dbstat WHERE name = ? AND pagetype = 'leaf' ORDER BY path");
        st.bind({std::string_view(table)});
        while (st.step()) leaves.push_back(st.integer(0));
        ASSERT_GT(leaves.size(), 4u) << table << " has too few pages to have a middle";
        page = leaves[leaves.size() / 2];
    }
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string garbage(static_cast<size_t>(size), '\xa5');
    EXPECT_EQ(::pwrite(fd, garbage.data(), garbage.size(), (page - 1) * size), size);
    ::close(fd);
}

}  // namespace vt::test
