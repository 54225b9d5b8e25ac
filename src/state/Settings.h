#pragma once
// The person's settings as the settings store keeps them: every key, its default, and the plain
// functions that turn stored texts into values and back. Reading never fails: a missing or malformed
// text gives the key's default. Numbers are written in decimal with a dot, Booleans as "true" and
// "false", sets, lists and records as compact JSON.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "alerts/AlertEvent.h"
#include "base/Clock.h"
#include "state/Appearance.h"
#include "state/MenuItemConfig.h"
#include "state/SettingsStore.h"

namespace vt {

namespace settingsKey {
inline constexpr std::string_view appearance = "appearance";
inline constexpr std::string_view interval = "interval";
inline constexpr std::string_view retention = "retention";
inline constexpr std::string_view fahrenheit = "fahrenheit";
inline constexpr std::string_view bits = "bits";
inline constexpr std::string_view notify = "notify";
inline constexpr std::string_view dock = "dock";
inline constexpr std::string_view mcp = "mcp";
inline constexpr std::string_view alertKinds = "alertKinds";
inline constexpr std::string_view menuItems = "menuItems";
inline constexpr std::string_view alerts = "alerts";
inline constexpr std::string_view unreadAlerts = "unreadAlerts";
inline constexpr std::string_view mutedToday = "mutedToday";
inline constexpr std::string_view welcomed = "welcomed";  // the shell's: the welcome was shown once
}  // namespace settingsKey

// The values read when the application state is made, each already decoded.
struct Settings {
    Appearance appearance = Appearance::system;
    double intervalSeconds = 2.0;
    int64_t retentionDays = 90;
    bool fahrenheit = false;
    bool bits = false;
    bool notifyAlerts = true;
    bool showInDock = true;
    bool mcpEnabled = false;
    std::set<AlertEvent::Kind> alertKinds{allAlertKinds.begin(), allAlertKinds.end()};
    std::vector<MenuItemConfig> menuItems = defaultMenuItems();

    // Every key above, in the order the state reads them.
    static Settings load(const SettingsStore& store);
};

namespace settings {

using Stored = std::optional<std::string>;

// "night" and "paper" pick their palette; anything else, also "Night", follows the desktop.
Appearance decodeAppearance(const Stored& text);
// A period the sampler can keep (10 ms to a day); anything else gives 2.
double decodeInterval(const Stored& text);
// A whole number of days, at least 1; anything else gives 90, and more than the history keeps reads as
// that.
int64_t decodeRetention(const Stored& text);
// "true" or "false"; anything else gives `fallback`.
bool decodeBool(const Stored& text, bool fallback);
// A JSON array of texts enables the kinds it names and skips other texts, so [] enables none. A
// missing key, or anything but an array of texts, enables all seven.
std::set<AlertEvent::Kind> decodeAlertKinds(const Stored& text);
// The stored items completed with the metrics they leave out; the defaults when the array does not
// decode as a whole.
std::vector<MenuItemConfig> decodeMenuItems(const Stored& text);
// The kept alerts as stored (not sorted, not cut); empty when the array does not decode as a whole.
std::vector<AlertEvent> decodeAlerts(const Stored& text);
// More alerts than any run raises: the unread count stops there, as read and as counted, so a stored
// count at the largest integer cannot overflow into a negative one on the next alert.
inline constexpr int64_t mostUnread = 1'000'000;
// A whole number from 0 to mostUnread (beyond it, that end); anything else gives 0.
int64_t decodeUnread(const Stored& text);
// The apps of a muted record made on the local day holding `now`; nothing for any other record.
std::set<std::string> decodeMuted(const Stored& text, Date now);

std::string encodeDouble(double v);  // shortest text that reads back to the same number
std::string encodeInt(int64_t v);
std::string encodeBool(bool v);
std::string encodeAlertKinds(const std::set<AlertEvent::Kind>& kinds);
std::string encodeMuted(const std::set<std::string>& apps, Date now);

}  // namespace settings
}  // namespace vt
