#pragma once
// Which pairs the evidence leaves no doubt about. Each asker (an interface, say) has exactly one answer
// (the conversation it shows), one of the answers its evidence allows, and no answer belongs to two
// askers. A pair is sure when every way of giving each asker an answer it allows has it; an answer
// some way gives an asker is possible for it. Askers that allow no answer take none and are left out.
#include <optional>
#include <vector>

namespace vt {

struct Pairings {
    std::vector<std::optional<int>> sure;   // by asker: its answer in every way, where there is one
    std::vector<std::vector<int>> holders;  // by answer: the askers some way gives it to
    std::vector<bool> alwaysTaken;          // by answer: every way gives it to an asker
};

// `allowed[a]`: the answers (0 … answers − 1) asker a allows. Where no way exists (two askers allow
// only one answer) or the ways are too many to go through, nothing is sure and each answer's holders
// are the askers that allow it.
Pairings pairings(const std::vector<std::vector<int>>& allowed, int answers);

}  // namespace vt
