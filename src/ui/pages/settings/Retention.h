#pragma once
// How long the history keeps its hour rows, as the settings page offers it. A longer (or equal) choice
// applies at once; a shorter one deletes history, so it only waits for the person's word until "Delete"
// (or is dropped by "Keep it", by a longer choice, or by leaving the page). These are the page's rules
// as plain functions, so the whole table of choices is tested without a window.
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace vt::ui::retention {

inline constexpr std::array<int64_t, 4> options{30, 90, 180, 365};

// "30 d", "90 d", "6 m", "1 y"; any other number of days n gives "n d".
QString label(int64_t days);
// The length the confirmation names: "6 months" for 180, else "n days".
QString span(int64_t days);
// "History older than 30 days will be deleted."
QString warning(int64_t days);

// What choosing `option` does, with `current` stored and `pending` waiting.
struct Outcome {
    std::optional<int64_t> apply;    // the retention to store now, if any
    std::optional<int64_t> pending;  // what waits for a confirmation afterwards
};
Outcome choose(int64_t current, std::optional<int64_t> pending, int64_t option);

// What the control shows: the waiting choice, else the stored one.
inline int64_t shown(int64_t current, std::optional<int64_t> pending) { return pending.value_or(current); }

}  // namespace vt::ui::retention
