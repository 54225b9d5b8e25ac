#pragma once
// The order of the apps list. Not stored: every launch sorts by impact.
#include <array>
#include <optional>
#include <string_view>

namespace vt {

enum class AppSort { impact, cpu, memory, energy, disk, network };
inline constexpr std::array<AppSort, 6> allAppSorts{AppSort::impact, AppSort::cpu,  AppSort::memory,
                                                    AppSort::energy, AppSort::disk, AppSort::network};

std::string_view toString(AppSort s);                             // "impact", "cpu", …
std::optional<AppSort> appSortFromString(std::string_view raw);  // exact, case-sensitive
std::string_view title(AppSort s);                                // "Impact", "CPU", …, "Net"

}  // namespace vt
