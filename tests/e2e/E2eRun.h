#pragma once
// One run of the built program as the harness starts it: a fresh home with its own config, data and
// runtime folders (0700), the settings seeded, and the history database built by the fixture tool
// through the real history store. Offscreen and without a session bus unless a test hands it a display
// and a bus.
#include <string>
#include <utility>
#include <vector>

#include "support/AppHome.h"

namespace vt::test {

inline const std::string kExecutable = VANTORY_EXECUTABLE;
inline const std::string kHistoryTool = VT_E2E_HISTORY;
inline const std::string kQuitHelper = VT_E2E_QUIT_HELPER;
inline const std::string kShotsDir = VT_SHOTS_DIR;

struct E2eHome : AppHome {
    // Seeds the settings (the welcome already seen, unless a setting says otherwise) and builds the
    // history; false when the fixture tool failed.
    bool prepare(const std::vector<std::pair<std::string, std::string>>& settings);
    // The whole environment of a run: the home's folders, a fixed locale and zone, and `more`.
    std::vector<std::string> environment(const std::vector<std::string>& more, const std::string& display = "",
                                         const std::string& bus = "") const;
};

}  // namespace vt::test
