#pragma once
// What the control requests that run on the main thread need of the application state: the newest
// sample, the headline, the kept alerts, the apps list's order and the quit confirmation. The state
// implements it; the requests and their tests see only this, so they run without the UI toolkit.
// Every member but awaitSample is called on the main thread only.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "alerts/AlertEvent.h"
#include "records/AppUsage.h"
#include "records/ProcessSample.h"
#include "records/Snapshot.h"

namespace vt {

class ControlPort {
public:
    // The one-line summary of the machine the overview shows.
    struct Headline {
        std::string title;
        std::string detail;
    };

    virtual ~ControlPort() = default;

    // The newest sample; null before the first one.
    virtual std::shared_ptr<const Snapshot> latest() const = 0;
    virtual Headline headline() const = 0;
    // Why the history records nothing new (a disk full or read-only, a folder it can't use, a date behind
    // the minutes recorded); absent while it records.
    virtual std::optional<std::string> notRecording() const { return std::nullopt; }
    // Whether the application has been asked to quit: a request not run yet is not begun then, and its
    // caller told so (Control::quitting()).
    virtual bool quitting() const { return false; }
    // The kept alerts, newest first.
    virtual std::vector<AlertEvent> alerts() const = 0;

    // The apps list's order as its raw value ("impact", "cpu", "memory", "energy", "disk", "network").
    virtual std::string appSort() const = 0;
    // Sets the order from its raw value; false, changing nothing, when the text names no order.
    virtual bool setAppSort(std::string_view raw) = 0;
    // The newest sample's apps in the current order.
    virtual std::vector<AppUsage> sortedApps() const = 0;
    // The newest sample's processes of `app`, busiest first.
    virtual std::vector<ProcessSample> processes(const AppUsage& app) const = 0;

    // Whether `app` may be offered a quit (not part of the system, has processes of this user, not us).
    virtual bool canQuit(const AppUsage& app) const = 0;
    // Puts up the quit confirmation for `app` in the window; nothing quits until the person confirms.
    virtual void confirmQuit(const AppUsage& app) = 0;
    // Selects the apps page.
    virtual void showAppsPage() = 0;
    // Shows the main window to the person without taking the keyboard from the window they use (nothing
    // when the shell installed no window).
    virtual void openWindow() = 0;

    // Called on a connection's thread, before a request that reads the newest sample is handed to the
    // main thread: waits at most `limit` for the state's first sample, and says whether it is in. A
    // request handed on after a true answer finds it. A state that takes no samples of its own has
    // nothing to wait for.
    virtual bool awaitSample(std::chrono::milliseconds limit) {
        (void)limit;
        return true;
    }
};

}  // namespace vt
