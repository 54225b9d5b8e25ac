#pragma once
// Which palette the windows use: the desktop's own choice, or always dark, or always light. Stored by
// its raw value.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vt {

enum class Appearance { system, night, paper };
inline constexpr std::array<Appearance, 3> allAppearances{Appearance::system, Appearance::night, Appearance::paper};

std::string_view toString(Appearance a);                                // "system", "night", "paper"
std::optional<Appearance> appearanceFromString(std::string_view raw);  // exact, case-sensitive
std::string title(Appearance a);                                       // the picker's words

}  // namespace vt
