#pragma once
// A panel of today's fresh tokens split by model or by project: one bar per entry in the order given,
// each scaled to the largest entry, under a caption and over a note on what is counted.
#include <QString>
#include <QWidget>
#include <string>
#include <utility>
#include <vector>

#include "ui/kit/Stickers.h"

namespace vt::ui {

class Meter;
class Stack;
class Text;

// Breakdown(title:sticker:rows:).
class Breakdown final : public QWidget {
public:
    using Rows = std::vector<std::pair<std::string, int64_t>>;
    Breakdown(const QString& title, StickerName sticker, QWidget* parent = nullptr);
    // Every row given is shown.
    void setRows(const Rows& rows);

    // Each count over the largest (at least 1).
    static std::vector<double> fractions(const Rows& rows);
    static const QString& note();
    static constexpr int nameWidth = 130;
    static constexpr int countWidth = 64;

    struct Row {
        Text* name;
        Meter* meter;
        Text* count;
        QWidget* row;
    };
    // The rows shown, top to bottom.
    std::vector<Row> rows() const;

private:
    Stack* list_;
    std::vector<Row> rows_;
    size_t shown_ = 0;
};

}  // namespace vt::ui
