#pragma once
// One raised alert, and the stored form of the kept list: a JSON array, newest first, that survives a
// relaunch in the settings store.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "alerts/Uuid.h"
#include "base/Clock.h"
#include "base/Json.h"
#include "records/Metric.h"

namespace vt {

struct AlertEvent {
    // The rule that raised the alert. The raw values are stored and sent, so they never change.
    enum class Kind { cpu, memoryGrowth, disk, network, pressure, heat, space };

    Uuid id = Uuid::random();  // also the identity of its notification
    Date date{};               // the sample's time
    Kind kind = Kind::cpu;
    std::optional<std::string> app;    // display name; absent for machine-wide alerts
    std::optional<std::string> appID;  // AppUsage::id; absent for machine-wide alerts
    std::string title;
    std::string detail;  // may be empty

    bool operator==(const AlertEvent&) const = default;
};

inline constexpr std::array<AlertEvent::Kind, 7> allAlertKinds{
    AlertEvent::Kind::cpu,      AlertEvent::Kind::memoryGrowth, AlertEvent::Kind::disk, AlertEvent::Kind::network,
    AlertEvent::Kind::pressure, AlertEvent::Kind::heat,         AlertEvent::Kind::space};

std::string_view toString(AlertEvent::Kind k);
std::optional<AlertEvent::Kind> alertKindFromString(std::string_view raw);  // exact, case-sensitive
std::string_view title(AlertEvent::Kind k);        // short name on rows and cards: "Busy app", …
std::string_view settingText(AlertEvent::Kind k);  // the rule, beside each kind's switch
Metric metric(AlertEvent::Kind k);                 // whose colour and sticker the row uses

// Seconds since 1 January 2001 00:00:00 UTC, the reference date of the stored form.
double referenceSeconds(Date d);
Date dateFromReference(double seconds);

// One alert as a JSON object; "app" and "appID" are left out when absent.
Json toJson(const AlertEvent& e);
// Absent when a required key is missing or has the wrong type, or "kind" is no kind's raw value.
// Keys it does not know are ignored.
std::optional<AlertEvent> alertFromJson(const Json& j);

// The stored list: the bytes of one compact JSON array in the list's order.
std::string encodeAlerts(const std::vector<AlertEvent>& alerts);
// The array as a whole: absent when the text is no JSON array or any one element fails.
std::optional<std::vector<AlertEvent>> decodeAlerts(std::string_view bytes);

}  // namespace vt
