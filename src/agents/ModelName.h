#pragma once
// The display name of a Claude model id, as the cards and the breakdown by model show it. Stateless;
// any thread.
#include <string>

namespace vt {

// "claude-opus-4-1-20250805" → "Opus 4.1", "claude-3-5-haiku-20241022" → "Haiku 3.5"; an id with nothing
// to name comes back unchanged.
std::string modelName(const std::string& id);

}  // namespace vt
