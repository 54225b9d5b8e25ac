// Until the sidebar and the pages exist, the window shows the ground of its theme with the brand mark in
// the middle.
#include "app/RootView.h"

#include <QPainter>
#include <QVBoxLayout>

#include "state/Model.h"
#include "ui/kit/Chrome.h"
#include "ui/kit/core/Environment.h"

namespace vt::ui {
namespace {

class PendingRoot final : public QWidget {
public:
    explicit PendingRoot(QWidget* parent) : QWidget(parent) {
        auto* box = new QVBoxLayout(this);
        box->addWidget(new BrandMark(44), 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), themeOf(this).bg());
    }
};

}  // namespace

QWidget* makeRootView(Model&, QWidget* parent) { return new PendingRoot(parent); }

}  // namespace vt::ui
