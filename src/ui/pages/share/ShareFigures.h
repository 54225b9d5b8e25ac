#pragma once
// The day's figures of the share card, worked out from the history's answers. Plain functions, cheap
// enough to run on the history queue inside the completions, before the results hop to the main thread.
#include <optional>
#include <string_view>
#include <vector>

#include "history/AppHistory.h"
#include "history/HistoryPoint.h"

namespace vt::ui::ShareFigures {

// The id of the system services group in app histories.
inline constexpr std::string_view systemGroup = "system";

// The plain mean of the buckets' averages: a bucket counts once however many minutes it holds. None
// without points.
std::optional<double> average(const std::vector<HistoryPoint>& points);
// The highest peak of all buckets; none without points.
std::optional<double> peak(const std::vector<HistoryPoint>& points);
// The busiest apps as the card lists them: the history's answer in its order, without the system
// services group, which would otherwise top most days.
std::vector<AppHistory> withoutSystem(std::vector<AppHistory> apps);

}  // namespace vt::ui::ShareFigures
