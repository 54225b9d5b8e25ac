#include <gtest/gtest.h>

#include <filesystem>

#include "RootFixture.h"
#include "base/Files.h"
#include "ui/kit/Buttons.h"
#include "ui/kit/Chrome.h"
#include "ui/root/WelcomeModal.h"

namespace vt::ui {
namespace {

using test::RootFixture;

// The welcome over a model whose autostart entry lives in the fixture's own config folder.
struct Welcome {
    Welcome() {
        EXPECT_TRUE(x.show());
        x.model().setShowWelcome(true);
        x.settle();
        modal = x.root->scrim() ? dynamic_cast<WelcomeModal*>(x.root->scrim()->content()) : nullptr;
        // What Start does, in the order it happens.
        for (auto [signal, name] :
             {std::pair{&Model::openAtLoginChanged, "login"}, std::pair{&Model::notifyAlertsChanged, "notify"},
              std::pair{&Model::showWelcomeChanged, "close"}})
            QObject::connect(&x.model(), signal, &x.model(), [this, name = std::string(name)] {
                steps.push_back(name);
                asked.push_back(x.f.notifier.permissionAsks - asks);
            });
        asks = x.f.notifier.permissionAsks;
    }
    bool entryExists() const { return std::filesystem::exists(x.f.autostart.path()); }

    RootFixture x;
    WelcomeModal* modal = nullptr;
    std::vector<std::string> steps;
    // Beside each step: the notification permission asks made before it.
    std::vector<int> asked;
    int asks = 0;
};

TEST(WelcomeModal, StartAppliesLoginThenNotificationsThenCloses) {
    Welcome w;
    ASSERT_TRUE(w.modal);
    EXPECT_TRUE(w.modal->loginSwitch()->isOn());
    EXPECT_TRUE(w.modal->notifySwitch()->isOn());
    ASSERT_FALSE(w.entryExists());

    w.x.key(Qt::Key_Return);
    EXPECT_EQ(w.steps, (std::vector<std::string>{"login", "notify", "close"}));
    // The permission is asked for once "notify" is set, before the modal closes.
    EXPECT_EQ(w.asked, (std::vector<int>{0, 0, 1}));
    EXPECT_TRUE(w.entryExists());
    EXPECT_TRUE(w.x.model().openAtLogin());
    EXPECT_TRUE(w.x.model().notifyAlerts());
    EXPECT_EQ(w.x.root->scrim(), nullptr);
}

// Both switches off: the entry goes (whether or not it was there), "notify" is stored off and no
// permission is asked for.
TEST(WelcomeModal, StartWithBothSwitchesOff) {
    Welcome w;
    ASSERT_TRUE(w.modal);
    w.x.model().setOpenAtLogin(true);
    ASSERT_TRUE(w.entryExists());
    QTest::mouseClick(w.modal->loginSwitch(), Qt::LeftButton);
    QTest::mouseClick(w.modal->notifySwitch(), Qt::LeftButton);
    w.steps.clear();
    w.asked.clear();
    w.asks = w.x.f.notifier.permissionAsks;

    QTest::mouseClick(w.modal->startButton(), Qt::LeftButton);
    w.x.settle();
    EXPECT_EQ(w.steps, (std::vector<std::string>{"login", "notify", "close"}));
    EXPECT_EQ(w.asked, (std::vector<int>{0, 0, 0}));
    EXPECT_FALSE(w.entryExists());
    EXPECT_FALSE(w.x.model().openAtLogin());
    EXPECT_FALSE(w.x.model().notifyAlerts());
    EXPECT_EQ(w.x.f.settings.value(settingsKey::notify), "false");
}

// A login entry that cannot be written says so, and the other answers still apply.
TEST(WelcomeModal, ARefusedLoginEntryIsToldAndTheRestStillApplies) {
    Welcome w;
    ASSERT_TRUE(w.modal);
    // The autostart folder's place is taken by a file, so the entry cannot be made.
    const std::filesystem::path folder = std::filesystem::path(w.x.f.autostart.path()).parent_path();
    std::filesystem::create_directories(folder.parent_path());
    ASSERT_TRUE(writeFileAtomic(folder.string(), "not a folder"));

    w.x.key(Qt::Key_Return);
    EXPECT_EQ(w.steps, (std::vector<std::string>{"login", "notify", "close"}));
    EXPECT_EQ(w.x.model().toast(), "Couldn't write " + w.x.f.autostart.path() + ". Check that " + folder.string() +
                                       " is a folder you can write to, then try again.");
    EXPECT_FALSE(w.x.model().openAtLogin());
    EXPECT_FALSE(w.x.model().showWelcome());
}

TEST(WelcomeModal, DismissingItAppliesNothing) {
    for (bool byClick : {false, true}) {
        SCOPED_TRACE(byClick ? "click beside the card" : "Escape");
        Welcome w;
        ASSERT_TRUE(w.modal);
        w.x.model().setNotifyAlerts(false);
        w.steps.clear();
        if (byClick)
            w.x.window.click(w.x.window.map(w.x.root, QPoint(20, 20)));
        else
            w.x.key(Qt::Key_Escape);
        w.x.settle();
        EXPECT_EQ(w.steps, std::vector<std::string>{"close"});
        EXPECT_FALSE(w.entryExists());
        EXPECT_FALSE(w.x.model().notifyAlerts());
        EXPECT_EQ(w.x.root->scrim(), nullptr);
    }
}

}  // namespace
}  // namespace vt::ui
