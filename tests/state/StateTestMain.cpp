// The main of the state tests: a QCoreApplication, UTC, and a throwaway home folder for the whole run, so
// no Model, settings store or autostart entry made here can reach the user's own files.
//
// Started as `vantory-tests-state --print-settings <file>`, it instead reads a settings file with a
// fresh QSettings, as a relaunched application would, and prints what it found as one JSON object.
#include <QCoreApplication>
#include <QSettings>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

#include "base/Json.h"
#include "state/IniSettingsStore.h"
#include "state/Settings.h"
#include "support/TestSupport.h"

namespace {

int printSettings(const char* path) {
    using namespace vt;
    Json raw = Json::object();
    QSettings fresh(QString::fromUtf8(path), QSettings::IniFormat);
    for (const QString& key : fresh.allKeys()) {
        QVariant v = fresh.value(key);
        raw[key.toStdString()] = v.typeId() == QMetaType::QString ? Json(v.toString().toStdString()) : Json();
    }
    IniSettingsStore store(path);
    Settings s = Settings::load(store);
    Json decoded{
        {"appearance", toString(s.appearance)},
        {"interval", s.intervalSeconds},
        {"retention", s.retentionDays},
        {"fahrenheit", s.fahrenheit},
        {"bits", s.bits},
        {"notify", s.notifyAlerts},
        {"dock", s.showInDock},
        {"mcp", s.mcpEnabled},
        {"alertKinds", *json::parse(settings::encodeAlertKinds(s.alertKinds))},
        {"menuItems", *json::parse(encodeMenuItems(s.menuItems))},
        {"alerts", *json::parse(encodeAlerts(settings::decodeAlerts(store.value(settingsKey::alerts))))},
        {"unreadAlerts", settings::decodeUnread(store.value(settingsKey::unreadAlerts))},
    };
    std::string out = json::dump(Json{{"raw", raw}, {"decoded", decoded}});
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--print-settings") == 0) return printSettings(argv[2]);
    setenv("TZ", "UTC", 1);
    vt::test::TempDir home;
    setenv("HOME", home.path().c_str(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "CLAUDE_CONFIG_DIR", "CODEX_HOME", "VANTORY_DEBUG"})
        unsetenv(name);
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
