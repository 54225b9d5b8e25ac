#include "ui/tray/MenuBarShot.h"

#include <QImage>
#include <QSaveFile>

#include "state/Model.h"
#include "ui/kit/core/Environment.h"
#include "ui/kit/core/Render.h"
#include "ui/tray/MenuPanel.h"
#include "ui/tray/StatusBar.h"

namespace vt::ui {

namespace {
void writePng(const QImage& img, const QString& path) {
    if (img.isNull()) return;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !img.save(&file, "PNG")) return;
    file.commit();
}
}  // namespace

QString panelShotPath(const QString& path, bool dark) {
    QString out = path;
    return out.replace(QStringLiteral(".png"), dark ? QStringLiteral("-panel-night.png") : QStringLiteral("-panel-paper.png"));
}

void writeMenuBarShot(const QString& path, Model& model, const Clock& clock) {
    StatusBar::dumpItems(path, model.latest(), model.liveLatest());
    model.setPanelVisible(true);
    for (bool dark : {true, false}) {
        MenuPanel panel(model, clock);
        setTheme(&panel, Theme(dark));
        writePng(renderWidget(&panel, 2), panelShotPath(path, dark));
    }
}

}  // namespace vt::ui
