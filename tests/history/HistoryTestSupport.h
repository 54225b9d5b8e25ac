#pragma once
// Shared by the history tests: a store over a temporary folder with a hand-driven clock, samples
// built from a few figures, a second connection to look into the file, and a way to wait for the
// completions that run on the history queue.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "history/HistoryStore.h"
#include "history/SqliteDb.h"
#include "records/Snapshot.h"
#include "support/TestSupport.h"

namespace vt::test {

// 2023-11-14 22:00:00 UTC, the start of a clock hour.
inline constexpr int64_t hour0 = 1'699'999'200;

inline Date at(int64_t unix) { return dateFromUnix(static_cast<double>(unix)); }

// The local date of a time, as the name of a damaged file kept aside carries it.
inline std::string localDate(int64_t unix) {
    std::time_t t = unix;
    std::tm local{};
    ::localtime_r(&t, &local);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &local);
    return buf;
}

inline AppUsage app(const std::string& id, double cpu, const std::string& name = "") {
    AppUsage a;
    a.id = id;
    a.name = name.empty() ? id : name;
    a.cpu = cpu;
    return a;
}

inline Snapshot sample(int64_t unix, double cpuPercent, std::vector<AppUsage> apps = {}) {
    Snapshot s;
    s.time = at(unix);
    s.cpu.total = cpuPercent / 100;
    s.apps = std::move(apps);
    return s;
}

// Waits for a completion that takes one value (or two, for size).
template <class R, class Call>
R await(Call call) {
    auto done = std::make_shared<std::promise<R>>();
    auto answer = done->get_future();
    call([done](R r) { done->set_value(std::move(r)); });
    if (answer.wait_for(test::patienceSpan) != std::future_status::ready) {
        ADD_FAILURE() << "no completion";
        return R{};
    }
    return answer.get();
}

struct StoreFixture {
    TempDir dir;
    FakeClock clock{at(hour0)};
    std::unique_ptr<HistoryStore> store = std::make_unique<HistoryStore>(dir.path(), clock);
    SqliteDb peek;

    // The store opens (and makes its tables) on its queue: the peek waits for that, as would any
    // other program opening the file after it.
    StoreFixture() {
        settle();
        peek.open(store->path());
    }

    // Records a sample at the clock time of the sample, as the live sampler does, and waits until the
    // queue has folded it (so the clock does not run ahead of the queue).
    void feed(const Snapshot& s) {
        clock.setNow(s.time);
        store->record(s);
        settle();
    }
    // Waits until the queue has done everything handed to it so far.
    void settle() { store->isOpen(); }
    std::optional<double> value(const std::string& sql) { return peek.scalar(sql); }
    double count(const std::string& table) { return peek.scalar("SELECT COUNT(*) FROM " + table).value_or(-1); }
};

}  // namespace vt::test
