#pragma once
// What the minute tables need of one sample, taken on the caller's side so the history queue gets a
// small copy instead of the whole snapshot (with its hundreds of processes).
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "records/Metric.h"

namespace vt {

struct Snapshot;

struct MinuteSample {
    // Only the first apps of a sample (highest impact first) are recorded.
    static constexpr size_t maxApps = 30;

    struct App {
        std::string id, name;
        double cpu = 0;     // percent of one core
        double mem = 0;     // bytes
        double energy = 0;  // watts
        double disk = 0;    // read + write, bytes per second
        double diskW = 0;   // write, bytes per second
        double net = 0;     // in + out, bytes per second
        double gpu = 0;     // share 0–1
    };

    Date time;  // the sample's own date, which the minute is stamped with
    // The frame of that date, read where the sample came in (history/RecordedTime.h), so that a sample
    // read before the date stepped belongs to the frame it was read in.
    double frame = 0;
    // The frame of the date where the sample is judged, read with the boot clock at once: what tells the
    // date stepped, which a sample held up on its way (a computer asleep meanwhile) does not.
    double clockFrame = 0;
    // Whether the date has been judged (where the sample came in, or on the queue once the file's newest
    // time is known), and whether it is a time that surely passed.
    bool judged = false;
    bool believed = true;
    bool vouched = false;  // a time server keeps the date, or it runs on from one
    std::array<double, allMetrics.size()> values{};  // Snapshot::value of each metric, in Metric order
    bool hasBattery = false;
    double diskW = 0, netIn = 0, netOut = 0;
    std::optional<double> power;  // whole-machine watts, when read
    std::vector<App> apps;

    static MinuteSample from(const Snapshot& s);
};

}  // namespace vt
