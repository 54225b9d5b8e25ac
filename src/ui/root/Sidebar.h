#pragma once
// The window's navigation column: the brand, a row per page with its live count or reading, the
// captions between the groups, and the recording card at the foot. The row of the current page is
// selected whoever changed the page; a click on a row is the only thing the sidebar writes.
#include <QWidget>
#include <optional>
#include <utility>
#include <vector>

#include "records/Metric.h"
#include "state/Page.h"
#include "ui/pages/common/SyncLater.h"

namespace vt {
class Model;
struct Snapshot;
}  // namespace vt

namespace vt::ui {

class RecordingCard;
class SidebarItem;
class Stack;

class Sidebar final : public QWidget {
public:
    explicit Sidebar(Model& model, QWidget* parent = nullptr);

    static constexpr int width = 222;

    // The metrics with a row: all of them, but the battery only while no sample has shown there is none.
    static std::vector<Metric> metrics(bool hasData, const Snapshot& snapshot);
    // The reading beside a metric's row ("12%", "8.00 GB", "1.2 MB/s", "46°"), or what the computer lacks
    // ("None", "No sensors").
    static QString value(Metric metric, const Snapshot& snapshot);
    // The count beside the Apps row: the rows the apps page lists, each app of the sample (a program
    // without a desktop entry and the system's row as well).
    static int64_t appCount(const Snapshot& snapshot);

    SidebarItem* item(const Page& page) const;
    // Every row in order, shown or not.
    const std::vector<std::pair<Page, SidebarItem*>>& items() const { return items_; }
    RecordingCard* card() const { return card_; }

    void sync();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    SidebarItem* addItem(Stack* column, const Page& page);

    Model& model;
    SyncLater later_{this, [this] { sync(); }};
    std::vector<std::pair<Page, SidebarItem*>> items_;
    RecordingCard* card_;
};

}  // namespace vt::ui
