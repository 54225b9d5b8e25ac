#pragma once
// The words for a reading this computer does not have, the same wherever that reading is shown (the
// sidebar, the overview, the metric and sensors pages, the tray's items and panel): a GPU it lacks is
// "None", a temperature it does not share "No sensors". A dash stands in for them only where a figure
// has no room for words, as on a tray item's picture.
#include <string>

#include "records/Stats.h"

namespace vt::ui::missing {

// In place of a GPU's or a battery's figure.
inline constexpr const char* none = "None";

// In place of the heat figure, which is the hottest of the processors' temperatures: "No sensors" where
// the computer shares no temperature at all, "No CPU sensor" where it shares others (the battery's, a
// disk's) but none of its processors'. Empty where there is a heat figure.
std::string heat(const SensorStat& sensors);
// The same as a sentence without its full stop: "This computer doesn't share its temperatures" or
// "This computer doesn't share its CPU's temperature". Empty where there is a heat figure.
std::string heatSentence(const SensorStat& sensors);

}  // namespace vt::ui::missing
