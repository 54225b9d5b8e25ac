#include "E2eRun.h"

#include <algorithm>

#include "base/RunTool.h"

namespace vt::test {

bool E2eHome::prepare(const std::vector<std::pair<std::string, std::string>>& settings) {
    std::vector<std::pair<std::string, std::string>> all = settings;
    if (std::none_of(all.begin(), all.end(), [](const auto& kv) { return kv.first == "welcomed"; }))
        all.emplace_back("welcomed", "true");
    seed(all);
    ToolOptions options;
    options.deadline = std::chrono::seconds(60);
    auto built = runTool(kHistoryTool, {support()}, options);
    return built && built->exitStatus == 0;
}

std::vector<std::string> E2eHome::environment(const std::vector<std::string>& more, const std::string& display,
                                              const std::string& bus) const {
    std::vector<std::string> e = env(display, bus, more);
    e.insert(e.end(), {"LANG=C.UTF-8", "TZ=UTC", "PATH=/usr/bin:/bin"});
    return e;
}

}  // namespace vt::test
