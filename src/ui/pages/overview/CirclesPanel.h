#pragma once
// The overview's panel of who is using the machine: a caption, the apps as impact circles and the key
// to their colours. Before the first sample it holds only the caption above empty space. It takes all
// the room its row leaves it.
#include <QWidget>
#include <vector>

#include "records/AppUsage.h"

namespace vt::ui {

class ImpactCircles;
class Lab;
class LeanLegend;

class CirclesPanel final : public QWidget {
    Q_OBJECT
public:
    explicit CirclesPanel(QWidget* parent = nullptr);
    // `apps`: the ones to draw, highest impact first.
    void setState(bool hasData, std::vector<AppUsage> apps);

    static QString captionText();  // "Who's using your computer"
    const Lab* caption() const { return caption_; }
    const ImpactCircles* circles() const { return circles_; }
    const LeanLegend* legend() const { return legend_; }

signals:
    void tapped(const vt::AppUsage& app);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Lab* caption_;
    ImpactCircles* circles_;
    QWidget* circlesBox_;
    QWidget* legendBox_;
    LeanLegend* legend_;
};

}  // namespace vt::ui
