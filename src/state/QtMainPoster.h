#pragma once
// The main-thread poster of the Qt application: a task from any thread runs later in the event loop of
// the application object. Posts made once the application object is gone are dropped.
#include <QCoreApplication>
#include <QMetaObject>

#include "base/MainPoster.h"

namespace vt {

inline MainPoster qtMainPoster() {
    return [](std::function<void()> task) {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
    };
}

}  // namespace vt
