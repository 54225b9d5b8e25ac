#pragma once
// One tray item on the settings page: its metric's sticker and name, how it shows (number, graph or
// both; only while it is on) and whether it is on. The row holds a copy of its entry; a click hands the
// changed entry to the owner, which writes the whole list back.
#include <QWidget>
#include <functional>
#include <memory>

#include "state/MenuItemConfig.h"
#include "ui/kit/Buttons.h"

namespace vt::ui {

class Hairline;
class Text;

class MenuItemRow final : public QWidget {
public:
    explicit MenuItemRow(const MenuItemConfig& item, QWidget* parent = nullptr);
    ~MenuItemRow() override;

    void set(const MenuItemConfig& item);
    const MenuItemConfig& item() const { return item_; }
    // Runs on every click of the switch or a mode, with the entry as the click makes it.
    void onChange(std::function<void(const MenuItemConfig&)> changed) { changed_ = std::move(changed); }

    Segmented* modes() const { return modes_->widget(); }
    SquareSwitch* toggle() const { return toggle_; }
    const Text* title() const { return title_; }

    static constexpr int titleWidth = 80;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    MenuItemConfig item_;
    std::function<void(const MenuItemConfig&)> changed_;
    Text* title_;
    std::unique_ptr<SegmentedPicker<MenuMode>> modes_;
    SquareSwitch* toggle_;
    Hairline* rule_;
};

}  // namespace vt::ui
