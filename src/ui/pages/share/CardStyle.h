#pragma once
// The three looks of the day's card. The raw values are also the picker's labels.
#include <QString>
#include <array>
#include <optional>

#include "ui/kit/Theme.h"

namespace vt::ui {

enum class CardStyle { night, paper, clear };
inline constexpr std::array<CardStyle, 3> allCardStyles{CardStyle::night, CardStyle::paper, CardStyle::clear};

QString toString(CardStyle s);                                  // "Night", "Paper", "Transparent"
std::optional<CardStyle> cardStyleFromString(const QString& raw);  // exactly one of those three

// The palette the card is drawn in: paper for Paper, night for Night and for Transparent.
Theme cardTheme(CardStyle s);
// Whether the card paints its ground (Transparent leaves the picture's ground clear).
bool isOpaque(CardStyle s);

}  // namespace vt::ui
