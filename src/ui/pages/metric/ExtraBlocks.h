#pragma once
// The small pieces every metric page's extra panel is made of: a label with its figure on one row, a
// colour key entry, and the list of the apps highest right now by one figure (the GPU, network and
// battery pages). The system's own rows never appear in such a list, however busy they are.
#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "records/AppUsage.h"
#include "ui/kit/core/ListSync.h"

namespace vt::ui {

class Stack;
class Text;

// row(_:_:): the label in ink2 on the left, the figure in mono on the right, 3 points above and below.
class ExtraRow final : public QWidget {
public:
    ExtraRow(const QString& label, const QString& value = QString(), QWidget* parent = nullptr);
    void setLabel(const QString& label);
    void setValue(const QString& value);

private:
    Text* label_;
    Text* value_;
};

// legend(_:_:): a 9-point square of the colour with an edge line, then the label.
class LegendEntry final : public QWidget {
public:
    LegendEntry(QColor color, const QString& label, QWidget* parent = nullptr);
};

// liveApps(title:value:format:): the title, then up to six apps with their icon, name and figure, or
// "Nothing right now." when none has a figure above 0.
class LiveApps final : public QWidget {
public:
    using Value = std::function<double(const AppUsage&)>;
    using Format = std::function<std::string(double)>;

    struct Entry {
        std::string id;
        std::string name;
        std::optional<std::string> bundlePath;
        double value = 0;
        bool operator==(const Entry&) const = default;
    };
    static constexpr size_t most = 6;

    LiveApps(const QString& title, Value value, Format format, QWidget* parent = nullptr);
    ~LiveApps() override;
    void setApps(const std::vector<AppUsage>& apps);

    // The sample's apps (highest impact first) that are not the system's, by `value` highest first with
    // ties in impact order, the first six of them, then only those above 0.
    static std::vector<Entry> pick(const std::vector<AppUsage>& apps, const Value& value);

    class Row;

private:
    Value value_;
    Format format_;
    QWidget* empty_;
    Stack* column_;
    std::unique_ptr<ListSync<std::string, Row>> rows_;
};

}  // namespace vt::ui
