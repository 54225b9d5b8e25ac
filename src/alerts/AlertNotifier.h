#pragma once
// Where the alert engine posts each new alert when notifications are on. The desktop implementation
// (the session's notification service) lives with the application state; tests record the calls.
#include <functional>

#include "alerts/AlertEvent.h"

namespace vt {

class AlertNotifier {
public:
    virtual ~AlertNotifier() = default;
    // Delivered at once, without a sound: title, detail as the body, the alert's id as its identity.
    // A refusal is the notifier's own business; the alert is kept either way.
    virtual void post(const AlertEvent& alert) = 0;
    // Asked each time the person turns notifications on; the answer is not used.
    virtual void requestPermission() {}
    // Runs on the main thread when the person clicks one of the posted notifications.
    virtual void setOnActivated(std::function<void()> handler) { (void)handler; }
};

}  // namespace vt
