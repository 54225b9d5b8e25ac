#pragma once
// The calls the update driver makes on the machinery that finds, fetches and installs updates. The real
// one reads a signed feed (FeedUpdateEngine); tests drive the driver with a fake one.
#include <QString>
#include <optional>

#include "updates/UpdateDriver.h"

namespace vt {

class UpdateEngine {
public:
    virtual ~UpdateEngine() = default;
    // Starts the engine, which from now on reports to `driver` (it outlives the engine). Returns why it
    // cannot start, as a phrase that reads after "Updates are off: ".
    virtual std::optional<QString> start(UpdateDriver& driver) = 0;
    // Whether a check may start now (none is under way).
    virtual bool canCheckForUpdates() const = 0;
    // A check the person asked for.
    virtual void checkForUpdates() = 0;
    // Called as the last step of the application's stop sequence: when an update was installed in this
    // run, starts the installed build once this process has ended. True when it did.
    virtual bool relaunchAfterStop() = 0;
};

}  // namespace vt
