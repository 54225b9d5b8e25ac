#include "history/IntegrityWalk.h"

#include <array>
#include <string_view>

namespace vt {
namespace {

// A table or an index in the order of its key; a key column is a number ('i') or a text ('t').
struct Walked {
    std::string_view from;  // the table, with INDEXED BY for an index
    std::array<std::string_view, 3> keys;
    std::string_view types;
    bool rows;  // the whole rows, not the key alone (an index holds only its key and the columns it covers)
};

constexpr std::array<Walked, 10> walked{{
    {"sys_min", {"t"}, "i", true},
    {"sys_hour", {"t"}, "i", true},
    {"app_min", {"t", "app"}, "it", true},
    {"app_hour", {"t", "app"}, "it", true},
    {"app_min INDEXED BY app_min_app", {"app", "t"}, "ti", false},
    {"app_hour INDEXED BY app_hour_app", {"app", "t"}, "ti", false},
    {"app_sum", {"res", "t", "app"}, "iit", true},
    {"app_sum INDEXED BY app_sum_app", {"res", "app", "t"}, "iti", false},
    {"app_sum_changed", {"res", "t"}, "ii", true},
    {"meta", {"k"}, "t", true},
}};

std::string query(const Walked& w, bool from) {
    std::string keys;
    for (size_t i = 0; i < w.types.size(); ++i) keys += (i ? ", " : "") + std::string(w.keys[i]);
    std::string sql = "SELECT " + keys + (w.rows ? ", *" : "") + " FROM " + std::string(w.from);
    if (from) {
        sql += " WHERE (" + keys + ") > (";
        for (size_t i = 0; i < w.types.size(); ++i) sql += i ? ", ?" : "?";
        sql += ")";
    }
    return sql + " ORDER BY " + keys + " LIMIT ?";
}

}  // namespace

int64_t IntegrityWalk::step(SqliteDb& db, int64_t entries) {
    int64_t read = 0;
    // Each table and index once at most, so a step over a small file ends where it began.
    for (size_t visited = 0; visited < walked.size() && read < entries; ++visited) {
        const Walked& w = walked[object_];
        SqliteStatement st(db, query(w, !after_.empty()));
        std::vector<SqlValue> args;
        for (const auto& v : after_)
            args.push_back(std::holds_alternative<int64_t>(v) ? SqlValue(std::get<int64_t>(v))
                                                              : SqlValue(std::string_view(std::get<std::string>(v))));
        const int64_t wanted = entries - read;
        args.push_back(wanted);
        st.bind(args);
        int64_t got = 0;
        Key last;
        while (st.step()) {
            ++got;
            if (got < wanted) continue;
            for (size_t i = 0; i < w.types.size(); ++i)
                last.push_back(w.types[i] == 'i' ? decltype(last)::value_type(st.integer(static_cast<int>(i)))
                                                 : decltype(last)::value_type(st.text(static_cast<int>(i))));
        }
        read += got;
        if (got == wanted && st.ok()) {
            after_ = std::move(last);  // more may follow: the next step goes on from here
            break;
        }
        after_.clear();
        object_ = (object_ + 1) % walked.size();
        if (object_ == 0) ++rounds_;
    }
    return read;
}

}  // namespace vt
