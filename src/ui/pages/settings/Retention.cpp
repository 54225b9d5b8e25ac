#include "ui/pages/settings/Retention.h"

namespace vt::ui::retention {

QString label(int64_t days) {
    if (days == 365) return QStringLiteral("1 y");
    if (days == 180) return QStringLiteral("6 m");
    return QStringLiteral("%1 d").arg(days);
}

QString span(int64_t days) {
    if (days == 180) return QStringLiteral("6 months");
    return QStringLiteral("%1 days").arg(days);
}

QString warning(int64_t days) { return QStringLiteral("History older than %1 will be deleted.").arg(span(days)); }

Outcome choose(int64_t current, std::optional<int64_t>, int64_t option) {
    // Whatever waited is replaced: a shorter choice waits in its place, a longer or equal one applies.
    if (option < current) return {std::nullopt, option};
    return {option, std::nullopt};
}

}  // namespace vt::ui::retention
