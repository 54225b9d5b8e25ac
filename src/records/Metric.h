#pragma once
// The small enumerations shared by the sampler, the history, the alerts and the pages. Their raw values
// are stored and sent, so they never change.
#include <array>
#include <optional>
#include <string_view>

namespace vt {

enum class Metric { cpu, memory, gpu, disk, network, battery, heat };
inline constexpr std::array<Metric, 7> allMetrics{Metric::cpu,     Metric::memory,  Metric::gpu, Metric::disk,
                                                  Metric::network, Metric::battery, Metric::heat};
std::string_view toString(Metric m);
std::optional<Metric> metricFromString(std::string_view raw);  // exact, case-sensitive
std::string_view title(Metric m);                              // "CPU", "Memory", …

// The resource an app uses most.
enum class Lean { cpu, memory, gpu, disk, network };
inline constexpr std::array<Lean, 5> allLeans{Lean::cpu, Lean::memory, Lean::gpu, Lean::disk, Lean::network};
std::string_view toString(Lean l);
std::optional<Lean> leanFromString(std::string_view raw);

// The kernel's memory-pressure level; the raw values are stored as integers.
enum class Pressure { normal = 1, warning = 2, critical = 4 };
std::optional<Pressure> pressureFromRaw(long long raw);
inline int rawValue(Pressure p) { return static_cast<int>(p); }
std::string_view label(Pressure p);  // "normal", "elevated", "critical"

}  // namespace vt
