#pragma once
// The shell over the real services, in a fresh config and data folder for each test. Settings can be
// seeded before the state reads them; the launch is the application's own sequence.
#include <QApplication>
#include <QTest>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/AppDelegate.h"
#include "state/LiveServices.h"
#include "state/Model.h"
#include "support/TestSupport.h"

namespace vt::test {

class Shell {
public:
    explicit Shell(std::initializer_list<std::pair<std::string, std::string>> settings = {}) {
        services = std::make_unique<LiveServices>();
        for (const auto& [key, value] : settings) services->settings.setValue(key, value);
        model = std::make_unique<Model>(services->forModel());
        delegate = std::make_unique<AppDelegate>(*services, *model);
    }
    ~Shell() {
        delegate.reset();
        model.reset();
        services.reset();
    }

    void launch(AppDelegate::Launch how = {}) { delegate->launch(how); }
    void launch(const ScreenshotHooks& hooks) {
        AppDelegate::Launch how;
        how.hooks = hooks;
        launch(how);
    }
    // Launches and waits until the window system shows the window.
    bool launchShown() {
        launch();
        return QTest::qWaitForWindowExposed(window(), vt::test::patienceMs);
    }
    MainWindow* window() const { return delegate->window(); }
    std::optional<std::string> setting(std::string_view key) const { return services->settings.value(key); }

    TempDir dir;
    ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").c_str()};
    ScopedEnv data{"XDG_DATA_HOME", (dir / "data").c_str()};
    std::unique_ptr<LiveServices> services;
    std::unique_ptr<Model> model;
    std::unique_ptr<AppDelegate> delegate;
};

}  // namespace vt::test
