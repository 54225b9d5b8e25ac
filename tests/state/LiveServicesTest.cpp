#include "state/LiveServices.h"

#include <gtest/gtest.h>

#include "base/Files.h"
#include "base/SupportFolder.h"
#include "state/Settings.h"

namespace vt {
namespace {

// The real services find their files through the environment: here, the test run's throwaway home.
TEST(LiveServices, AModelOnTheRealServicesKeepsItsFilesInTheUsersFolders) {
    const std::string home = homeFolder();
    LiveServices services;
    EXPECT_EQ(services.settings.path(), home + "/.config/Vantory/Vantory.conf");
    EXPECT_EQ(services.autostart.path(), home + "/.config/autostart/vantory.desktop");
    EXPECT_EQ(services.history.path(), home + "/.local/share/Vantory/history.sqlite");
    {
        Model model(services.forModel());
        model.setMcpEnabled(true);
        EXPECT_FALSE(model.openAtLogin());
    }
    IniSettingsStore reread(services.settings.path());
    EXPECT_EQ(reread.value(settingsKey::mcp), "true");
}

}  // namespace
}  // namespace vt
