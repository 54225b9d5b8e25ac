#pragma once
// A program's own date, as libfaketime (installed by scripts/deps) gives it: the true date moved by an
// offset kept in a file, which the program reads at every look at the date, so a test moves it while the
// program runs. Its boot and monotonic clocks stay true: its timers run as they would.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "base/Clock.h"
#include "support/Services.h"

namespace vt::test {

class SteppedDate {
public:
    // At first the true date.
    explicit SteppedDate(std::string file) : file_(std::move(file)) { ok_ = write(); }

    bool ok() const { return ok_; }
    // What a program is started with to be given this date.
    std::vector<std::string> env() const {
        return {std::string("LD_PRELOAD=") + VT_LIBFAKETIME, "FAKETIME_TIMESTAMP_FILE=" + file_,
                "FAKETIME_NO_CACHE=1", "FAKETIME_DONT_FAKE_MONOTONIC=1"};
    }
    // The date the program sees now, in Unix seconds.
    double now() const { return unixSeconds(std::chrono::system_clock::now()) + offset_; }
    // From now on the true date moved by `seconds`.
    bool set(double seconds) {
        offset_ = seconds;
        return ok_ = write();
    }
    // Steps the date on to just past the start of the next minute, as if the rest of the minute had
    // passed: the minute under way ends with the program's next sample. The step stays well within a
    // minute, as a clock set right by a few seconds steps, which leaves the date believed: a minute's
    // first seconds are waited out before it.
    bool toNextMinute() {
        if (!waitFor(patience, [&] { return std::fmod(now(), 60) >= 5; })) return false;
        const double at = now();
        return set(offset_ + std::floor(at / 60) * 60 + 60.5 - at);
    }

private:
    // Whole or not at all: the program may look at the date while it is written.
    bool write() const {
        const std::string next = file_ + ".new";
        std::FILE* out = std::fopen(next.c_str(), "w");
        if (!out) return false;
        const bool written = std::fprintf(out, "%+.6f\n", offset_) > 0;
        return std::fclose(out) == 0 && written && std::rename(next.c_str(), file_.c_str()) == 0;
    }

    std::string file_;
    double offset_ = 0;
    bool ok_ = false;
};

}  // namespace vt::test
