#pragma once
// The words for a reading this computer does not have, the same wherever that reading is shown (the
// sidebar, the overview, the metric and sensors pages, the tray's items and panel): a GPU it lacks is
// "None", a temperature it does not share "No sensors". A dash stands in for them only where a figure
// has no room for words, as on a tray item's picture.
#include <optional>
#include <string>

#include "records/Snapshot.h"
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

// What a sample tells the computer lacks, whose figures can never come: a page leaves out their tiles,
// rows and promises rather than show dashes that wait for nothing. Before the first sample nothing is
// known to be missing, and everything keeps its place.
bool lacksGPU(const Snapshot& s, bool hasData);
bool lacksBattery(const Snapshot& s, bool hasData);
// No app's energy: each is a share of the whole computer's watts, which it does not report.
bool lacksAppEnergy(const PowerStat& p, bool hasData);
// No power reading at all: no app's energy, nor the GPU's watts, nor a battery's.
bool lacksPower(const Snapshot& s, bool hasData);
// A temperature the computer does not share.
bool lacksTemperature(const std::optional<double>& celsius, bool hasData);
// "This computer doesn't report the power it draws", without its full stop.
std::string powerSentence();

}  // namespace vt::ui::missing
