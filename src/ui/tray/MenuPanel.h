#pragma once
// The panel the tray's popover shows: a 340-point summary of the computer right now. The headline and
// mood, four pastel tiles (CPU, memory, GPU, disk) with their live bars, rows for network, battery and
// heat, the four apps that use the most, the newest alert while it is recent, and the buttons to open
// the window, its settings, or quit. Everything that leads somewhere sets the page and asks the shell to
// bring the window forward.
//
// It keeps no state of its own: it reads the published state again whenever that changes (at most once
// per turn of the event loop), and it exists only while the popover is open. While the pointer is over
// the app rows they keep their places, and they are sorted again once it leaves.
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "base/Clock.h"
#include "state/Appearance.h"
#include "state/Page.h"
#include "ui/kit/core/ListSync.h"
#include "ui/tray/PanelContent.h"

namespace vt {
class Model;
}

namespace vt::ui {

class AlertCard;
class PanelAppRow;
class FlatButton;
class PanelTile;
class PointerHold;
class PowerButton;
class ReadingRow;
class Stack;
class Tag;
class Text;

class MenuPanel final : public QWidget {
public:
    static constexpr int panelWidth = 340;

    // `clock` gives the time the alert's age counts to.
    explicit MenuPanel(Model& model, const Clock& clock = Clock::system(), QWidget* parent = nullptr);
    ~MenuPanel() override;
    // The orderly stop of the program; when empty, Qt is asked to quit.
    std::function<void()> quit;

    // Reads the state again and shows it.
    void sync();
    // As tall as the content needs at the panel's width, wrapped texts included.
    QSize sizeHint() const override;
    const PanelContent& content() const { return content_; }

    // The parts, for the pictures and the tests.
    const Text* title() const { return title_; }
    const Tag* mood() const { return mood_; }
    const std::vector<PanelTile*>& tiles() const { return tiles_; }
    std::vector<const ReadingRow*> rows() const;
    std::vector<PanelAppRow*> appRows() const;
    AlertCard* alertCard() const { return alert_; }
    FlatButton* openButton() const { return open_; }
    FlatButton* settingsButton() const { return settings_; }
    PowerButton* quitButton() const { return quit_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void scheduleSync();
    // Sets the page and brings the window forward when the shell has said how.
    void go(const Page& page);

    Model& model;
    const Clock& clock_;
    PanelContent content_;
    bool syncPending_ = false;
    Text* title_;
    Tag* mood_;
    std::vector<PanelTile*> tiles_;
    std::vector<ReadingRow*> rows_;
    Stack* rowsColumn_;
    Stack* appsColumn_;
    ListSync<std::string, PanelAppRow> apps_;
    PointerHold* appsHold_;
    Stack* alertSlot_;
    AlertCard* alert_ = nullptr;
    FlatButton* open_;
    FlatButton* settings_;
    PowerButton* quit_;
};

// The root of the popover: the panel in the theme of the program's appearance (night or paper; under
// "system" the desktop's), shown again in the other theme as soon as that changes.
class MenuPanelHost final : public QWidget {
public:
    // `dark` says whether the panel is in the night theme; when empty it follows the appearance setting
    // and, under "system", the desktop palette.
    MenuPanelHost(Model& model, std::function<bool()> dark = {}, std::function<void()> quit = {},
                  QWidget* parent = nullptr);
    MenuPanel* panel() const { return panel_; }
    // night → true, paper → false, system → whether the desktop palette's window colour is dark.
    static bool darkFor(Appearance appearance, int windowLightness);

protected:
    void changeEvent(QEvent* e) override;

private:
    void applyTheme();
    Model& model;
    std::function<bool()> dark_;
    MenuPanel* panel_;
};

}  // namespace vt::ui
