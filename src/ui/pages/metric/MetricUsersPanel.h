#pragma once
// The busiest apps of a metric over the page's span: each app's icon and name, a sparkline of its use
// across the span and its average and peak. The battery and heat pages rank the apps by the energy they
// used. The page pushes the span and the history's answer in; rows are kept by app id.
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "history/AppHistory.h"
#include "history/TimeSpan.h"
#include "records/Metric.h"
#include "records/Snapshot.h"
#include "ui/kit/core/ListSync.h"

namespace vt::ui {

class AppIcon;
class Hairline;
class Lab;
class Spark;
class Stack;
class Text;

class MetricUsersPanel final : public QWidget {
public:
    explicit MetricUsersPanel(Metric metric, QWidget* parent = nullptr);
    ~MetricUsersPanel() override;
    // Shows the apps of `top` that used something over the span, in its order; without one, `unlisted`
    // says why none ever will where none can (see `unlisted`).
    void setState(TimeSpan span, const std::vector<AppHistory>& top,
                  const std::optional<QString>& unlisted = std::nullopt);

    class Row;
    const Lab* title() const { return title_; }
    const QWidget* emptyNote() const { return empty_; }
    const std::vector<Row*>& rows() const { return shown_; }

    // "Who used it · past 24 hours"; "Most energy · past …" on the battery and heat pages.
    static QString title(Metric metric, TimeSpan span);
    // Why this computer can never list an app for the metric: it has no GPU for an app to use, or it does
    // not report the power it draws, which is what each app's energy is a share of. Absent before the first
    // sample and wherever apps can be listed.
    static std::optional<QString> unlisted(Metric metric, const Snapshot& s, bool hasData);
    // What the panel says without an app to list: why none can be (`unlisted`), else that the record has
    // only begun, or, when apps were `recorded` over the span and none used anything, that none did.
    static QString emptyText(Metric metric, TimeSpan span, bool recorded,
                             const std::optional<QString>& unlisted = std::nullopt);
    // The series scaled so its largest value is 1; unchanged when nothing in it is above 0.
    static std::vector<double> normalised(std::vector<double> series);
    // The app's desktop entry when its id names one; none for the system, agents and plain processes.
    static std::optional<std::string> bundlePath(const std::string& id);
    // The apps of `top` whose average or peak is above 0: an app that moved nothing did not use it.
    static std::vector<AppHistory> users(const std::vector<AppHistory>& top);
    // "12% · 80%": the average and the peak in the unit of the metric's app figure.
    static QString figures(Metric metric, const AppHistory& app);

private:
    Metric metric_;
    Lab* title_;
    QWidget* empty_;
    Text* emptyText_;
    Text* columns_;
    Stack* column_;
    std::unique_ptr<ListSync<std::string, Row>> rows_;
    std::vector<Row*> shown_;
};

// One app of the panel.
class MetricUsersPanel::Row final : public QWidget {
public:
    explicit Row(Metric metric);
    void set(const AppHistory& app);
    QString name() const;
    QString figures() const;
    const std::vector<double>& line() const;
    const std::optional<std::string>& iconPath() const { return iconPath_; }

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    Metric metric_;
    AppIcon* icon_;
    Text* name_;
    Spark* spark_;
    Text* figures_;
    Hairline* rule_;
    std::optional<std::string> iconPath_;
};

}  // namespace vt::ui
