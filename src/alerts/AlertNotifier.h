#pragma once
// Where the alert engine posts each new alert when notifications are on. The desktop implementation
// (the session's notification service) belongs to the application shell; tests record the calls.
#include "alerts/AlertEvent.h"

namespace vt {

class AlertNotifier {
public:
    virtual ~AlertNotifier() = default;
    // Delivered at once, without a sound: title, detail as the body, the alert's id as its identity.
    // A refusal is the notifier's own business; the alert is kept either way.
    virtual void post(const AlertEvent& alert) = 0;
};

}  // namespace vt
