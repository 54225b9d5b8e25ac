#pragma once
// A thin layer over SQLite's C API for the history: one connection, statements with bound parameters
// only, and failures that end quietly (the history never stops the application).
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace vt {

using SqlValue = std::variant<std::monostate, int64_t, double, std::string_view>;  // monostate is NULL

inline SqlValue sqlValue(std::optional<double> v) { return v ? SqlValue(*v) : SqlValue(); }
// Decimal text of an integer, for the few fixed numbers written into a statement and for stored texts.
std::string sqlInteger(int64_t v);

class SqliteDb;

class SqliteStatement {
public:
    // A statement that fails to prepare does nothing. Failures are told to the connection (see
    // SqliteDb::metDamage()).
    SqliteStatement(SqliteDb& db, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool ok() const { return stmt_ != nullptr; }
    // Binds the arguments at positions 1, 2, … (texts are copied), after clearing the last run.
    SqliteStatement& bind(std::initializer_list<SqlValue> args) { return bind(std::span(args.begin(), args.size())); }
    SqliteStatement& bind(std::span<const SqlValue> args);
    // Moves to the next row; false at the end or on an error.
    bool step();
    // Steps until no row comes; true when it ran to its end without an error.
    bool run();

    bool isNull(int col) const;
    double real(int col) const;     // NULL reads as 0
    int64_t integer(int col) const;  // NULL reads as 0
    std::string text(int col) const;  // NULL reads as empty
    std::string_view textView(int col) const;  // valid until the next step; NULL gives a view without data

private:
    SqliteDb& db_;
    sqlite3_stmt* stmt_ = nullptr;
    bool failed_ = false;  // since the last bind
};

class SqliteDb {
public:
    SqliteDb() = default;
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    // Opens read-write, creating the file; a symbolic link in its place is refused, one of the folders
    // above it is followed. False when that fails. The connection is used by one thread only (its owner's
    // queue), so SQLite's per-call locking is off: it took 40% of a long scan.
    bool open(const std::string& path);
    void close();
    bool isOpen() const { return db_ != nullptr; }
    sqlite3* handle() const { return db_; }

    // Statements without arguments; false when they fail.
    bool exec(const char* sql);
    // The same, giving SQLite's primary result code (SQLITE_OK when they ran).
    int execCode(const char* sql);
    // Whether a result code says the file is no database or a damaged one (rather than busy or unreadable).
    static bool damaged(int code);
    // Whether a result code says the file cannot be written (read-only, out of space, failing storage),
    // rather than busy for a moment.
    static bool unwritable(int code);
    // True when the statement ran to its end without an error.
    bool run(std::string_view sql, std::initializer_list<SqlValue> args);
    // First column of the first row; absent without a row, on a NULL or when the statement fails.
    std::optional<double> scalar(std::string_view sql, std::initializer_list<SqlValue> args = {});

    // Whether any statement since the opening found the file damaged, whatever its caller made of it: a
    // damaged page in the middle of a table shows only when something reads or writes it.
    bool metDamage() const { return metDamage_; }
    // The primary result code of the latest statement that failed (SQLITE_OK when none has).
    int lastFailure() const { return lastFailure_; }
    // Whether the file was opened for reading only (it, or the disk it is on, is read-only).
    bool readOnly() const;
    // Told by the statements of every result code that is a failure.
    void note(int code);

private:
    sqlite3* db_ = nullptr;
    bool metDamage_ = false;
    int lastFailure_ = 0;
};

}  // namespace vt
