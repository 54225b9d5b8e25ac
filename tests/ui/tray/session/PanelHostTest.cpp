// The tray on a real host: Debian's own xfce4-panel, whose systray plugin is a StatusNotifierItem host,
// in its stock configuration (a dark panel 26 pixels high) and set light, on the test's X display and
// session bus; and the same panel without its tray beside trayer, which then holds the items. The panel's
// settings service runs with a settings folder of the test's own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <glob.h>
#include <memory>

#include "DefaultItems.h"
#include "HostSide.h"
#include "TrayInkCheck.h"
#include "TraySession.h"
#include "Trayer.h"
#include "base/Files.h"
#include "support/TestSupport.h"
#include "ui/tray/TrayHost.h"
#include "ui/tray/XfcePanel.h"

namespace vt::ui {
namespace {

std::string xfconfd() {
    glob_t found{};
    std::string path;
    if (glob("/usr/lib/*/xfce4/xfconf/xfconfd", 0, nullptr, &found) == 0 && found.gl_pathc > 0) path = found.gl_pathv[0];
    globfree(&found);
    return path;
}

class XfcePanelHost {
public:
    // `panel` false: the settings service alone, with the panel's settings, as a session that ran XFCE
    // leaves them; `startPanel` starts the panel later. `tray` false: the panel without its tray plugin.
    explicit XfcePanelHost(bool dark, bool panel = true, bool tray = true) : tray_(tray) {
        std::string settings = readFile("/etc/xdg/xfce4/panel/default.xml").value_or("");
        const std::string stock = R"(<property name="dark-mode" type="bool" value="true"/>)";
        const size_t at = settings.find(stock);
        if (settings.empty() || at == std::string::npos) return;
        if (!dark) settings.replace(at, stock.size(), R"(<property name="dark-mode" type="bool" value="false"/>)");
        // The stock top panel's sixth plugin is its tray.
        const std::string trayPlugin = R"(<property name="plugin-6" type="string" value="systray">)";
        const std::string trayPlace = R"(<value type="int" value="6"/>)";
        if (settings.find(trayPlugin) == std::string::npos || settings.find(trayPlace) == std::string::npos) return;
        if (!tray) settings.erase(settings.find(trayPlace), trayPlace.size());
        dir_.write("config/xfce4/xfconf/xfce-perchannel-xml/xfce4-panel.xml", settings);
        std::filesystem::create_directories(dir_ / "runtime");
        std::filesystem::permissions(dir_ / "runtime", std::filesystem::perms::owner_all);
        env_ = {"XDG_CONFIG_HOME=" + dir_ / "config", "HOME=" + dir_.path(), "XDG_CACHE_HOME=" + dir_ / "cache",
                "XDG_RUNTIME_DIR=" + dir_ / "runtime"};
        // Started here rather than by the bus, so that it reads the test's settings folder.
        settingsService_ = std::make_unique<vt::test::BackgroundProcess>(xfconfd(), std::vector<std::string>{}, env_);
        ok_ = QTest::qWaitFor(
            [] { return QDBusConnection::sessionBus().interface()->isServiceRegistered("org.xfce.Xfconf").value(); }, vt::test::patienceMs);
        if (ok_ && panel) startPanel();
    }
    bool ok() const { return ok_; }
    void startPanel() {
        panel_ = std::make_unique<vt::test::BackgroundProcess>("/usr/bin/xfce4-panel",
                                                                 std::vector<std::string>{"--disable-wm-check"}, env_);
        // With its tray the panel offers a StatusNotifierItem host; without, it takes its name on the bus.
        ok_ = QTest::qWaitFor([this] {
            if (tray_) return TrayHost::statusNotifierHost();
            return QDBusConnection::sessionBus().interface()->isServiceRegistered("org.xfce.Panel").value();
        }, vt::test::patienceMs);
    }
    void stopPanel() { panel_.reset(); }

private:
    bool tray_;
    vt::test::TempDir dir_;
    std::vector<std::string> env_;
    std::unique_ptr<vt::test::BackgroundProcess> settingsService_;
    std::unique_ptr<vt::test::BackgroundProcess> panel_;
    bool ok_ = false;
};

// The opaque pixels within a few levels of `colour`.
int solid(const QImage& picture, const QColor& colour) {
    const QImage img = picture.convertToFormat(QImage::Format_ARGB32);
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            n += c.alpha() > 128 && std::abs(c.red() - colour.red()) < 16 && std::abs(c.green() - colour.green()) < 16 &&
                 std::abs(c.blue() - colour.blue()) < 16;
        }
    return n;
}

// Qt chooses its tray protocol once per process, at the first item: ctest runs each test in its own.
void checkDefaultItemsOn(bool dark) {
    vt::test::ScopedEnv desktop("XDG_CURRENT_DESKTOP", nullptr);  // the panel's own settings must tell
    XfcePanelHost panel(dark);
    ASSERT_TRUE(panel.ok()) << "xfce4-panel did not offer a StatusNotifierItem host";
    // The screen is black until the panel has painted its ground.
    QColor ground;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (ground = vt::test::panelGround(26)).isValid() && ground != Qt::black; }, vt::test::patienceMs));
    EXPECT_EQ(test::luminance(ground) < 0.179, dark) << ground.name().toStdString();

    DefaultItems shown;
    ASSERT_TRUE(shown.bar.hasTrayHost());

    HostSide host;
    QStringList items;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (items = host.registeredItems()).size() == 3; }, vt::test::patienceMs)) << items.size();
    // At rest, then under strain: the processor flat out and memory at critical pressure, which the
    // items draw in the alert colour, when the person most needs to read them.
    for (bool strained : {false, true}) {
        if (strained) {
            Snapshot hard = shown.quiet;
            hard.cpu.total = 0.97;
            hard.memory.pressure = Pressure::critical;
            shown.deliver(hard);
        }
        const QString cpuTip = strained ? "CPU: 97%" : "CPU: 7%";
        QStringList tips;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            tips.clear();
            for (const QString& item : items) tips << host.toolTip(item);
            return tips.contains(cpuTip);
        }, vt::test::patienceMs)) << tips.join(" | ").toStdString();
        for (const QString& item : items) {
            const QString title = host.toolTip(item).section(':', 0, 0);
            for (auto [side, least] : {std::pair{16, 8}, {22, 10}, {44, 20}}) {
                SCOPED_TRACE(title.toStdString() + (strained ? " strained" : "") + " at " + std::to_string(side) +
                             " px on " + ground.name().toStdString());
                const QImage picture = host.iconPixmap(item, side);
                ASSERT_FALSE(picture.isNull());
                const test::Ink ink = test::readableInk(picture, ground);
                EXPECT_GE(ink.height, least);
                EXPECT_GE(ink.pixels, side);  // more than a speck
                // Drawn for this panel's shade (white ink on the dark one, black on the light one), not
                // ringed for a shade unknown.
                if (!strained) {
                    EXPECT_GT(solid(picture, dark ? Qt::white : Qt::black), 0);
                }
                EXPECT_EQ(solid(picture, dark ? Qt::black : Qt::white), 0);
            }
        }
    }
    if (!dark) return;
    // The person switches the panel's dark mode off: the items follow at the next sample.
    QDBusMessage set = QDBusMessage::createMethodCall("org.xfce.Xfconf", "/org/xfce/Xfconf", "org.xfce.Xfconf", "SetProperty");
    set << QString("xfce4-panel") << QString("/panels/dark-mode") << QVariant::fromValue(QDBusVariant(false));
    ASSERT_EQ(QDBusConnection::sessionBus().call(set, QDBus::Block, vt::test::patienceMs).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        shown.deliver(shown.quiet);
        return solid(host.iconPixmap(items[0], 22), Qt::black) > 0;
    }, vt::test::patienceMs));
}

TEST(TrayPanel, EveryDefaultItemReadsOnTheStockDarkXfcePanel) { checkDefaultItemsOn(true); }

// The panel's settings stay in a session that no longer runs it, whose tray may be another (trayer, say,
// on a light ground): they tell the shade only while the panel itself runs.
TEST(TrayPanel, ThePanelsSettingsTellTheShadeOnlyWhileThePanelRuns) {
    XfcePanelHost host(true, false);
    ASSERT_TRUE(host.ok()) << "xfconfd did not start";
    XfcePanel panel;
    EXPECT_EQ(panel.dark(), std::nullopt);
    host.startPanel();
    ASSERT_TRUE(host.ok()) << "xfce4-panel did not offer a StatusNotifierItem host";
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel.dark() == true; }, vt::test::patienceMs));
    host.stopPanel();
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel.dark() == std::nullopt; }, vt::test::patienceMs));
}

TEST(TrayPanel, EveryDefaultItemReadsOnALightXfcePanel) { checkDefaultItemsOn(false); }

// The XFCE panel runs without its tray and trayer, along the bottom, holds the items: the panel's shade
// says nothing of trayer's ground, which is light beside a dark panel and, tinted, dark beside a light
// one. The items are drawn for a ground nobody named, ringed, and read on trayer's.
struct Beside {
    bool panelDark;
    const char* trayerTint;  // empty: trayer's own light ground
};

class TrayerBesideAnXfcePanel : public ::testing::TestWithParam<Beside> {};

TEST_P(TrayerBesideAnXfcePanel, ThePanelsShadeIsNotTrayersGround) {
    const Beside c = GetParam();
    vt::test::ScopedEnv desktop("XDG_CURRENT_DESKTOP", "XFCE");
    XfcePanelHost panel(c.panelDark, true, false);
    ASSERT_TRUE(panel.ok()) << "xfce4-panel did not start";
    QColor panelGround;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (panelGround = vt::test::panelGround(26)).isValid() && panelGround != Qt::black; }, vt::test::patienceMs));
    EXPECT_EQ(test::luminance(panelGround) < 0.179, c.panelDark) << panelGround.name().toStdString();
    EXPECT_EQ(XfcePanel().dark(), std::nullopt);  // it runs, and holds no tray

    Trayer trayer(26, "bottom", c.trayerTint);
    ASSERT_TRUE(trayer.ok()) << "trayer did not take the tray";
    // trayer paints its light ground first and its tint over it once it has the root window's picture.
    QColor ground;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        ground = vt::test::panelGround(26, true);
        return ground.isValid() && ground != Qt::black && (test::luminance(ground) < 0.179) == !c.panelDark;
    }, vt::test::patienceMs)) << ground.name().toStdString();

    DefaultItems shown;
    ASSERT_TRUE(shown.bar.hasTrayHost());
    // Docked and painted: trayer paints its tinted ground anew under its items as it settles, and each
    // item then paints over it again.
    std::map<QString, QWidget*> items;
    std::map<QString, test::Ink> inks;
    const bool readable = QTest::qWaitFor([&] {
        items = dockedItems();
        inks.clear();
        for (const auto& [title, w] : items) inks[title] = test::readableInk(onScreen(w), ground);
        return items.size() == 3 && std::all_of(inks.begin(), inks.end(), [](const auto& i) {
            return i.second.best >= 7.0 && i.second.height >= 12 && i.second.pixels >= 40;
        });
    }, vt::test::patienceMs);
    std::string said;
    for (const auto& [title, ink] : inks)
        said += title.toStdString() + ": best " + std::to_string(ink.best) + ", " + std::to_string(ink.height) + " rows, " +
                std::to_string(ink.pixels) + " pixels; ";
    EXPECT_TRUE(readable) << items.size() << " items docked on " << ground.name().toStdString() << " beside a panel of "
                          << panelGround.name().toStdString() << ": " << said;
}

INSTANTIATE_TEST_SUITE_P(Shades, TrayerBesideAnXfcePanel,
                         ::testing::Values(Beside{true, ""}, Beside{false, "0x202020"}),
                         [](const auto& info) { return info.param.panelDark ? "darkPanelLightTrayer" : "lightPanelDarkTrayer"; });

}  // namespace
}  // namespace vt::ui
