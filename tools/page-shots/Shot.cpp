#include "Shot.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include "ui/kit/AppIcon.h"
#include "ui/kit/core/Environment.h"
#include "ui/kit/core/Render.h"

namespace vt::ui::shots {

void runFor(int ms) {
    QTimer::singleShot(ms, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
}

QImage shotOf(QWidget* view, const Theme& t, std::optional<QSize> size, const Waits& waits) {
    setTheme(view, t);
    if (size)
        view->resize(*size);
    else
        view->adjustSize();
    // Shown as the window shows it, but never on a screen: nested layouts of wrapping text agree on
    // their heights over a few turns of the event loop, as they do in the window.
    view->setAttribute(Qt::WA_DontShowOnScreen);
    view->show();
    runFor(waits.showMs);
    // App icons are found and decoded on a worker: the picture waits for them, for a while at most.
    for (int wait = 0; wait < waits.iconsMs / 10 && IconCache::shared().decoding() > 0; ++wait) runFor(10);
    // Counted turns as well as time: on a busy machine 100 ms may hold too few of them, and a row
    // whose text wraps would be drawn at the height of an earlier pass, its last lines cut.
    for (int turn = 0; turn < 10; ++turn) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
    return renderWidget(view, 2, t.bg());
}

}  // namespace vt::ui::shots
