/*
 * Looks up a starting variable, taking a non-empty argument vector as the sign that a missing
 * value is final.
 */
#include "sampler/ProcessInfoSource.h"

namespace vt {

ProcessInfoSource::StartingVariable ProcessInfoSource::startingVariable(int32_t pid, std::string_view name,
                                                                        std::vector<std::string>* args) const {
    if (std::optional<std::string> value = environment(pid, name)) return {true, std::move(value)};
    std::vector<std::string> read = arguments(pid);
    if (read.empty()) return {false, std::nullopt};
    StartingVariable answer{true, environment(pid, name)};
    // `args` stays untouched on both earlier returns, so a known answer does not mean it was
    // filled.
    if (args) *args = std::move(read);
    return answer;
}

}  // namespace vt
