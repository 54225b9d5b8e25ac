#pragma once
// The main menu: the application menu, File, Edit, View and Window, with the keys people expect (Ctrl
// where the design says Command, Alt where it says Option). The View menu comes from one table of ten
// pages; an item's index in it is its tag, and the tag leads back to the page. Edit's items act on the
// widget that has the keyboard focus; the others call what the shell hands in.
#include <QKeySequence>
#include <array>
#include <functional>
#include <optional>
#include <string_view>

#include "state/Page.h"

class QMenuBar;

namespace vt {

struct ViewRow {
    std::string_view title;
    Page page;
    QKeyCombination key;
};

extern const std::array<ViewRow, 10> viewRows;

// The page of a View item's tag; absent for a tag outside the table.
std::optional<Page> pageForTag(int tag);

struct MenuActions {
    std::function<void()> about;
    std::function<void()> checkUpdates;
    std::function<void()> openSettings;
    std::function<void()> hide;
    std::function<void()> quit;
    std::function<void()> share;
    std::function<void()> closeWindow;
    std::function<void(int tag)> goTo;
    std::function<void()> minimize;
    std::function<void()> zoom;
    std::function<void()> openMain;
};

// Fills `bar` with the five menus. Every action must be set.
void buildMainMenu(QMenuBar* bar, const MenuActions& actions);

}  // namespace vt
