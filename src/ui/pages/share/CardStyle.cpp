/*
 * Maps a card style to its label, palette and ground; parsing compares against toString(), so both
 * directions share one set of words.
 */
#include "ui/pages/share/CardStyle.h"

namespace vt::ui {

QString toString(CardStyle s) {
    switch (s) {
        case CardStyle::night: return QStringLiteral("Night");
        case CardStyle::paper: return QStringLiteral("Paper");
        case CardStyle::clear: return QStringLiteral("Transparent");
    }
    // Reached only by a value outside the enum, which then reads as Night.
    return QStringLiteral("Night");
}

std::optional<CardStyle> cardStyleFromString(const QString& raw) {
    for (CardStyle s : allCardStyles)
        if (toString(s) == raw) return s;
    return std::nullopt;
}

Theme cardTheme(CardStyle s) { return s == CardStyle::paper ? Theme::paper : Theme::night; }

bool isOpaque(CardStyle s) { return s != CardStyle::clear; }

}  // namespace vt::ui
