#pragma once
// How a tray item shows its metric: the number, a small graph, or both. Stored by its raw value.
#include <array>
#include <optional>
#include <string_view>

namespace vt {

enum class MenuMode { value, graph, both };
inline constexpr std::array<MenuMode, 3> allMenuModes{MenuMode::value, MenuMode::graph, MenuMode::both};

std::string_view toString(MenuMode m);                              // "value", "graph", "both"
std::optional<MenuMode> menuModeFromString(std::string_view raw);  // exact, case-sensitive
std::string_view title(MenuMode m);                                 // "Number", "Graph", "Both"

}  // namespace vt
