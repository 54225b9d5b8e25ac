#pragma once
// One tray item: which metric, whether it is shown, and how. The list of them is a setting, stored as
// a compact JSON array of {"metric", "on", "mode"} objects.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Json.h"
#include "records/Metric.h"
#include "state/MenuMode.h"

namespace vt {

struct MenuItemConfig {
    Metric metric = Metric::cpu;  // also the item's identity
    bool on = false;
    MenuMode mode = MenuMode::value;

    bool operator==(const MenuItemConfig&) const = default;
};

// cpu on with both, memory and network on with the number, then gpu, disk, heat and battery off.
const std::vector<MenuItemConfig>& defaultMenuItems();

Json toJson(const MenuItemConfig& item);
// Absent unless all three keys are there with a known metric, a Boolean and a known mode.
std::optional<MenuItemConfig> menuItemFromJson(const Json& j);

std::string encodeMenuItems(const std::vector<MenuItemConfig>& items);
// The array as a whole: absent when the text is no JSON array or any one element fails.
std::optional<std::vector<MenuItemConfig>> decodeMenuItems(std::string_view text);
// The stored items in their order (duplicates too), followed by every metric they leave out, in the
// order of the defaults, off and shown as a number.
std::vector<MenuItemConfig> completeMenuItems(std::vector<MenuItemConfig> items);

}  // namespace vt
