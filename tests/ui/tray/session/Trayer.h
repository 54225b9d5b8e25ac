#pragma once
// trayer, Debian's stand-alone XEmbed tray, in the tray's session tests: it gives each item a window of its
// own choosing, 22 pixels wide and as tall as its height leaves, on a light ground of which it says
// nothing, or on the colour it is tinted with.
#include <QApplication>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QString>
#include <QTest>
#include <QWidget>
#include <map>
#include <string>
#include <vector>

#include "TrayInkCheck.h"
#include "support/Services.h"
#include "support/TestSupport.h"
#include "ui/tray/TrayHost.h"

namespace vt::ui {

class Trayer {
public:
    // `tint`, as trayer takes it ("0x202020"), paints its ground that colour; empty leaves it light.
    explicit Trayer(int height, const std::string& edge = "top", const std::string& tint = "")
        : process_("/usr/bin/trayer", arguments(height, edge, tint)) {
        ok_ = QTest::qWaitFor([] { return TrayHost::xembedTray(); }, vt::test::patienceMs);
    }
    bool ok() const { return ok_; }

private:
    static std::vector<std::string> arguments(int height, const std::string& edge, const std::string& tint) {
        std::vector<std::string> args{"--edge", edge, "--align", "right", "--height", std::to_string(height),
                                      "--SetDockType", "true"};
        if (!tint.empty()) args.insert(args.end(), {"--transparent", "true", "--alpha", "0", "--tint", tint});
        return args;
    }
    vt::test::BackgroundProcess process_;
    bool ok_ = false;
};

// The windows Qt docked into an XEmbed tray, by the metric their tooltip names.
inline std::map<QString, QWidget*> dockedItems() {
    std::map<QString, QWidget*> items;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QSystemTrayIconSys") && w->isVisible() && !w->toolTip().isEmpty())
            items[w->toolTip().section(':', 0, 0)] = w;
    return items;
}

// What the screen shows of an item: its window with the tray's ground behind the picture.
inline QImage onScreen(const QWidget* item) { return QGuiApplication::primaryScreen()->grabWindow(item->winId()).toImage(); }

// Whether anything but the ground shows: the item has painted its picture.
inline bool painted(const QImage& img, const QColor& ground) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (test::contrast(img.pixelColor(x, y), ground) > 1.2) return true;
    return false;
}

}  // namespace vt::ui
