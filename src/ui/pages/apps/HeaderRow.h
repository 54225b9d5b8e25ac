#pragma once
// The column heads of the apps list, standing above its scrolling rows: APP over the names, then
// IMPACT, CPU, MEMORY, POWER and NETWORK over their figures, with a hairline under them.
#include <QWidget>

namespace vt::ui {

class HeaderRow final : public QWidget {
public:
    explicit HeaderRow(QWidget* parent = nullptr);
    static const QStringList& titles();  // as written; drawn upper-cased
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace vt::ui
