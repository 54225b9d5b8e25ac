#pragma once
// Looks at every sample and decides what deserves the person's attention: an app that keeps a core busy,
// a system service stuck at full tilt, heavy writing or traffic, memory that keeps growing, critical
// memory pressure, a hot machine, a nearly full startup disk. It keeps between samples only what those
// rules need (stretch starts, the day's and the hour's totals, memory marks, when each alert last
// fired) and nothing on disk: after a relaunch every stretch and total starts afresh.
//
// How long a condition has lasted is counted on the monotonic clock (the time the computer ran), how
// long ago something happened on the boot clock (asleep too): a date that steps, by hand or at boot,
// never makes a stretch look long nor ends a cooldown. The date only names the day and dates the alerts,
// with the sample's own date, as the history stamps its minute.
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
    // `clock` gives the day the engine starts in and, at each check, the monotonic and boot clocks; the
    // days after it and the alerts' dates come from the samples' own times.
    explicit AlertEngine(const Clock& clock = Clock::system());
    AlertEngine(const AlertEngine&) = delete;
    AlertEngine& operator=(const AlertEngine&) = delete;

    // The alerts this sample raised, in rule order, dated with the sample's date; posted to the notifier
    // when `notify` is on.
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
    // Times below are seconds on the monotonic clock (`awake`) or the boot clock (`passed`).
    struct Busy {
        double since;       // awake
        uint64_t seen = 0;  // the check that last found the app in its sample
    };
    struct Traffic {
        std::deque<std::pair<double, double>> steps;  // when (passed) and bytes moved in each sample step
        double sum = 0;                               // running total of `steps`
        uint64_t seen = 0;
    };
    struct Marks {
        std::vector<std::pair<double, uint64_t>> marks;  // memory every 600 s (passed), at most 7 in the window
        uint64_t seen = 0;
    };
    // The clocks as a check reads them once.
    struct Now {
        Date date;      // the sample's
        double awake;   // monotonic
        double passed;  // boot
    };

    void newDayIfNeeded(Date now);
    void busyRule(const AppUsage& app, const Now& now, bool system, std::vector<AlertEvent>& out);
    void diskRule(const AppUsage& app, const Now& now, double dt, std::vector<AlertEvent>& out);
    void networkRule(const AppUsage& app, const Now& now, double dt, std::vector<AlertEvent>& out);
    void markMemory(const Snapshot& s, const Now& now, std::vector<AlertEvent>& out);
    void pressureRule(const Snapshot& s, const Now& now, std::vector<AlertEvent>& out);
    void heatRule(const Snapshot& s, const Now& now, std::vector<AlertEvent>& out);
    void spaceRule(const Snapshot& s, const Now& now, std::vector<AlertEvent>& out);
    void forgetAbsentApps();

    // The gate every alert passes: disabled kinds, muted apps and cooling-down keys are dropped without
    // touching the cooldown. True when the alert may be raised; the caller then adds it with raise().
    bool admit(AlertEvent::Kind kind, std::string_view subject, const AppUsage* app, double cooldown, const Now& now);
    void raise(AlertEvent::Kind kind, const AppUsage* app, std::string title, std::string detail, const Now& now,
               std::vector<AlertEvent>& out);

    const Clock& clock_;
    AlertNotifier* notifier_ = nullptr;
    uint64_t pass_ = 0;  // counts the checks, for the `seen` stamps

    std::unordered_map<std::string, Busy> busySince_;
    std::unordered_map<std::string, Marks> memoryMarks_;
    std::optional<double> markAt_;  // passed; absent: the distant past
    std::unordered_map<std::string, double> diskToday_;
    std::unordered_map<std::string, Traffic> netHour_;
    Date day_;      // start of the local day that diskToday_ and mutedToday belong to
    Date nextDay_;  // start of the local day after it
    std::unordered_map<std::string, double> lastFired_;  // passed
    std::optional<double> pressureSince_;  // awake
    std::optional<double> hotSince_;       // awake
    std::optional<double> lastSample_;     // awake
    std::string key_;  // scratch for alert keys
};

}  // namespace vt
