#pragma once
// Looks at every sample and decides what deserves the person's attention: an app that keeps a core busy,
// a system service stuck at full tilt, heavy writing or traffic, memory that keeps growing, critical
// memory pressure, a hot machine, a nearly full startup disk. It keeps between samples only what those
// rules need (stretch starts, the day's and the hour's totals, memory marks, when each alert last
// fired) and nothing on disk: after a relaunch every stretch and total starts afresh.
//
// One owner, the application state, on the main thread; no locks.
#include <cstdint>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "alerts/AlertEvent.h"
#include "alerts/AlertNotifier.h"
#include "base/Clock.h"
#include "records/Snapshot.h"

namespace vt {

class AlertEngine {
public:
    // `clock` gives the day the engine starts in; everything else runs on the samples' own times.
    explicit AlertEngine(const Clock& clock = Clock::system());
    AlertEngine(const AlertEngine&) = delete;
    AlertEngine& operator=(const AlertEngine&) = delete;

    // The alerts this sample raised, in rule order; posted to the notifier when `notify` is on.
    std::vector<AlertEvent> check(const Snapshot& s);

    // The desktop's notification service needs no permission on Linux: nothing to ask, always granted.
    static bool requestPermission() { return true; }

    // Not owned; may be null (nothing is posted).
    void setNotifier(AlertNotifier* notifier) { notifier_ = notifier; }

    // Assigned by the application state.
    std::set<AlertEvent::Kind> enabled{allAlertKinds.begin(), allAlertKinds.end()};
    bool notify = true;
    std::set<std::string> mutedToday;  // app ids, emptied when the local day changes

private:
    struct Busy {
        Date since;
        uint64_t seen = 0;  // the check that last found the app in its sample
    };
    struct Traffic {
        std::deque<std::pair<Date, double>> steps;  // bytes moved in each sample step
        double sum = 0;                             // running total of `steps`
        bool ordered = true;                        // every step later than the one before
        uint64_t seen = 0;
    };
    struct Marks {
        std::vector<std::pair<Date, uint64_t>> marks;  // memory every 600 s, at most 7 within the window
        uint64_t seen = 0;
    };

    void newDayIfNeeded(Date now);
    void busyRule(const AppUsage& app, Date now, bool system, std::vector<AlertEvent>& out);
    void diskRule(const AppUsage& app, Date now, double dt, std::vector<AlertEvent>& out);
    void networkRule(const AppUsage& app, Date now, double dt, std::vector<AlertEvent>& out);
    void markMemory(const Snapshot& s, Date now, std::vector<AlertEvent>& out);
    void pressureRule(const Snapshot& s, Date now, std::vector<AlertEvent>& out);
    void heatRule(const Snapshot& s, Date now, std::vector<AlertEvent>& out);
    void spaceRule(const Snapshot& s, Date now, std::vector<AlertEvent>& out);
    void forgetAbsentApps();

    // The gate every alert passes: disabled kinds, muted apps and cooling-down keys are dropped without
    // touching the cooldown. True when the alert may be raised; the caller then adds it with raise().
    bool admit(AlertEvent::Kind kind, std::string_view subject, const AppUsage* app, double cooldown, Date now);
    void raise(AlertEvent::Kind kind, const AppUsage* app, std::string title, std::string detail, Date now,
               std::vector<AlertEvent>& out);

    AlertNotifier* notifier_ = nullptr;
    uint64_t pass_ = 0;  // counts the checks, for the `seen` stamps

    std::unordered_map<std::string, Busy> busySince_;
    std::unordered_map<std::string, Marks> memoryMarks_;
    std::optional<Date> markAt_;  // absent: the distant past
    std::unordered_map<std::string, double> diskToday_;
    std::unordered_map<std::string, Traffic> netHour_;
    Date day_;      // start of the local day that diskToday_ and mutedToday belong to
    Date nextDay_;  // start of the local day after it
    std::unordered_map<std::string, Date> lastFired_;
    std::optional<Date> pressureSince_;
    std::optional<Date> hotSince_;
    std::optional<Date> lastSample_;
    std::string key_;  // scratch for alert keys
};

}  // namespace vt
