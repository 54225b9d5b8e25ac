// The controls page of kit-gallery: page chrome, labels and rows, buttons and switches, panels and
// tiles, each at rest and, where it has them, hovered, pressed and disabled, written as
// gallery-controls-night.png and gallery-controls-paper.png (2×).
#include <QCoreApplication>
#include <QDir>
#include <QEnterEvent>
#include <QPainter>
#include <cstdio>
#include <functional>

#include "ui/kit/Buttons.h"
#include "ui/kit/Chrome.h"
#include "ui/kit/Labels.h"
#include "ui/kit/Panels.h"
#include "ui/kit/core/Environment.h"
#include "ui/kit/core/Render.h"
#include "ui/kit/core/Stack.h"
#include "ui/kit/core/Text.h"

using namespace vt;
using namespace vt::ui;

namespace {

// The page is laid out at this fixed width and its height follows from the content.
constexpr int pageWidth = 1180;

// Shows a widget as if the pointer rested on it.
template <class W>
W* hovered(W* w) {
    // The event is delivered directly and synchronously, so the widget has handled it when this
    // returns. No leave event follows, which keeps the hovered look until the picture is taken.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(w, &enter);
    return w;
}

// Hands back its argument, as `hovered` and `pressed` do, so a state can be wrapped around a `new`
// expression inside a row.
template <class W>
W* disabled(W* w) {
    w->setEnabled(false);
    return w;
}

// Works only for types that have `setDown`, which here means buttons. It sets the held-down look
// without a click taking place.
template <class W>
W* pressed(W* w) {
    w->setDown(true);
    return w;
}

// A widget drawn by a function, for states no event can hold still (a switch mid-slide).
class Painted final : public QWidget {
public:
    // `draw` is kept and called at each paint, long after the caller has returned, so it must
    // capture by value whatever it needs. The fixed size stops a layout from stretching the
    // drawing.
    Painted(QSize size, std::function<void(QPainter&, const QWidget*)> draw) : draw_(std::move(draw)) {
        setFixedSize(size);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        draw_(p, this);
    }

private:
    std::function<void(QPainter&, const QWidget*)> draw_;
};

// The colour is given as a member of Theme, not as a finished colour, because a note is built
// without being told which theme it will be shown in.
Text* note(const QString& s) {
    TextStyle style;
    style.font = Font::mono(9);
    auto* t = new Text(s, style);
    t->setRole(&Theme::ink3);
    return t;
}

// `w` at a fixed width. Held in a row, so that its height is asked at that width: a column asks its
// children's height at its own width.
QWidget* atWidth(QWidget* w, int width) {
    // What comes back is the row around `w`, not `w` itself. A caller that still needs the widget
    // has to keep its own pointer.
    w->setFixedWidth(width);
    return hstack(0, Qt::AlignTop, {w});
}

// A control over a small note naming its state.
QWidget* cell(QWidget* w, const QString& state) { return vstack(6, Qt::AlignLeft, {w, note(state)}); }

// A section: a caption, a rule, then its rows.
Stack* section(Stack* page, const QString& title) {
    // `body` sits inside `block`, under the caption and the rule. It is the one returned, so
    // whatever the caller adds lands below the rule.
    auto* body = vstack(16, Qt::AlignLeft);
    auto* block = vstack(10, Qt::AlignLeft);
    block->add(new Lab(title, std::nullopt, std::nullopt))->place(new Hairline)->place(body);
    expandWidth(block);
    expandWidth(body);
    page->place(block);
    return body;
}

// Top alignment keeps the controls of a row level although their cells differ in height; the notes
// beneath them may then sit at different heights.
Stack* row(std::initializer_list<QWidget*> children, int spacing = 22) {
    return hstack(spacing, Qt::AlignTop, children);
}

QWidget* square(int w, int h) {
    auto* b = new Text("content", [] {
        TextStyle s;
        s.font = Font::ui(13);
        s.align = Qt::AlignCenter;
        return s;
    }());
    b->setFixedSize(w, h);
    return b;
}

QWidget* chrome() {
    auto* col = vstack(18, Qt::AlignLeft);
    // 30 and 31 are there as a pair: the border appears between these two sizes, as their notes
    // say.
    col->add(row({cell(new BrandMark(), "brand 22"), cell(new BrandMark(30), "brand 30 · no border"),
                  cell(new BrandMark(31), "brand 31 · border"), cell(new BrandMark(64), "brand 64")}));

    // The second argument is the selected option, counted from zero: 1 selects "24 h". Other
    // pickers on the page pass no value for no selection.
    auto* span = new Segmented({"1 h", "24 h", "7 d", "30 d", "1 y"}, 1);
    // The subtitle has to stay too long for two lines at a width of 620; a shorter text would no
    // longer show the cut that the note describes.
    auto* header = new PageHeader(StickerName::cpu, "Processor", "CPU",
                                  QString("Load across every core, with the apps that use it most. Figures refresh every "
                                          "two seconds while this window is open; history keeps a point a minute."),
                                  span);
    col->add(cell(atWidth(header, 620), "page header · subtitle cut after two lines · trailing picker on the subtitle's bottom"));

    // The same idea for the title: at 520, with a button beside it, the text is too long for full
    // size. Leaving out the subtitle shows the header without one.
    auto* shrunk = new PageHeader(StickerName::agent, "Coding agents",
                                  "Every coding agent session on this computer right now", std::nullopt,
                                  new FlatButton("Refresh", FlatButton::Kind::secondary, true));
    col->add(cell(atWidth(shrunk, 520), "page header · long title shrunk to 0.7, then cut · no subtitle"));

    // A page scroll in a small window, and a modal over a page.
    auto* scrollHost = new QWidget;
    // The fixed size takes effect at once, even on a widget that was never shown, so the host's
    // `rect()` can be read below.
    scrollHost->setFixedSize(360, 200);
    auto* panelInScroll = new Panel(new Lab("First block at 30, 40", std::nullopt, StickerName::overview));
    auto* scroll = new PageScroll(panelInScroll, scrollHost);
    scroll->add(new Panel(new Num("spacing 18", 13)));
    // No layout manages the scroll inside its host, so it gets its place by hand, once. That has
    // to follow the host's fixed size, or the scroll would take the default size.
    scroll->setGeometry(scrollHost->rect());
    auto* framed = atWidth(new Panel(scrollHost, 0), 362);

    auto* modalHost = new QWidget;
    modalHost->setFixedSize(360, 200);
    auto* behind = new PageScroll(new Panel(new Lab("The page behind")), modalHost);
    behind->add(new Panel(new Num("42 %", 20, Weight::medium)));
    behind->setGeometry(modalHost->rect());
    auto* card = vstack(12, Qt::AlignLeft);
    card->add(new Lab("Quit Safari?", Theme::coral()))
        ->add(hstack(8, Qt::AlignVCenter,
                     {new FlatButton("Cancel"), new FlatButton("Quit", FlatButton::Kind::danger)}))
        ->padding(16);
    // Padding 0, since the card already carries 16 of its own and the two would add up.
    auto* cardPanel = new Panel(card, 0);
    cardPanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The scrim belongs to `modalHost` through the parent it is given, so no pointer is kept. Qt
    // stacks later children above earlier ones, so creating it after `behind` puts it over the
    // page.
    new ModalScrim(new Floating(cardPanel), modalHost);
    col->add(row({cell(framed, "page scroll · content at 30, 40"),
                  cell(modalHost, "modal scrim · black 50 % · floating card centred")}));
    return col;
}

QWidget* labels() {
    auto* col = vstack(18, Qt::AlignLeft);
    col->add(row({cell(new Lab("Memory pressure"), "lab"), cell(new Lab("Hot", Theme::coral()), "lab · colour"),
                  cell(new Lab("Apps", std::nullopt, StickerName::apps), "lab · sticker"),
                  cell(new Lab("Network", std::nullopt, StickerName::network), "lab · sticker")}));
    col->add(row({cell(new Tag("calm"), "tag"), cell(new Tag("busy", Theme::butter()), "tag · fill"),
                  cell(new Tag("connected", std::nullopt, true), "tag · outlined"),
                  cell(new Tag("ignored fill", Theme::coral(), true), "tag · outlined, fill ignored"),
                  cell(new Tag("hot", Theme::coral()), "tag · coral")}));
    // The first two have the same number of characters but different digits, so digits of uneven
    // width would show as a difference in length.
    col->add(row({cell(new Num("12.34"), "num 13"), cell(new Num("98.07"), "num 13"),
                  cell(new Num("1.5 GB/s", 20, Weight::medium), "num 20 medium"),
                  cell(new Num("73 %", 30, Weight::semibold), "num 30 semibold")}));

    // Builds one sample row in the state asked for. Selected and hovered are separate flags
    // because the third sample needs both, to show which look wins.
    auto hoverRow = [](bool selected, bool hover, const QString& state) {
        auto* content = hstack(14, Qt::AlignVCenter);
        content->add(new Sticker(StickerName::apps, 20))->add(new Text("Safari", [] {
            TextStyle s;
            s.font = Font::ui(13, Weight::medium);
            return s;
        }()));
        content->spacer(12)->add(new Num("12.3 %"))->padding(16, 9, 16, 9);
        auto* r = new HoverRow(content, selected);
        // The hover is set while the row is still outside the page and has no width yet; it has to
        // last through the layout that follows.
        if (hover) hovered(r);
        r->setFixedWidth(320);
        return cell(r, state);
    };
    auto* rule = atWidth(new Hairline, 320);
    col->add(row({hoverRow(false, false, "hover row"), hoverRow(false, true, "hovered"),
                  hoverRow(true, true, "selected and hovered: well")}));
    col->add(cell(rule, "hairline"));
    return col;
}

QWidget* buttons() {
    using K = FlatButton::Kind;
    auto* col = vstack(18, Qt::AlignLeft);
    for (auto [kind, name] : {std::pair{K::primary, "primary"}, std::pair{K::secondary, "secondary"},
                              std::pair{K::danger, "danger"}, std::pair{K::quiet, "quiet"}}) {
        // Qt button text normally treats an ampersand as a shortcut marker, so having one in every
        // label shows how FlatButton draws it.
        const QString label = QString("%1 & go").arg(name);
        // A widget can hold only one state at a time, so every cell gets a button of its own: six
        // for each of the four kinds.
        col->add(row({cell(new FlatButton(label, kind), name), cell(hovered(new FlatButton(label, kind)), "hovered"),
                      cell(pressed(new FlatButton(label, kind)), "pressed"),
                      cell(disabled(new FlatButton(label, kind)), "disabled"),
                      cell(new FlatButton(label, kind, true), "compact"),
                      cell(hovered(new FlatButton(label, kind, true)), "compact hovered")}));
    }
    col->add(row({cell(new TextLink("Open log"), "text link"), cell(hovered(new TextLink("Open log")), "hovered"),
                  cell(disabled(new TextLink("Open log")), "disabled")}));
    // Covers the edge cases next to the ordinary pickers: nothing selected, a single option, and a
    // disabled picker that still has a selection.
    col->add(row({cell(new Segmented({"Impact", "CPU", "Memory", "Name"}, 0), "segmented"),
                  cell(new Segmented({"°C", "°F"}, 1), "segmented"),
                  cell(new Segmented({"1 h", "24 h", "7 d"}, std::nullopt), "no selection"),
                  cell(new Segmented({"only"}, 0), "one option"),
                  cell(disabled(new Segmented({"bits", "bytes"}, 0)), "disabled")}));
    // Draws a switch at a chosen point of its slide, 0.5 being halfway. `at` is captured by value
    // because the drawing runs after this lambda has returned.
    auto mid = [](double at) {
        return new Painted({34, 18}, [at](QPainter& p, const QWidget* w) {
            // The theme is looked up at paint time through the widget, since by then it is part of
            // a page that has one.
            SquareSwitch::paint(p, QRectF(w->rect()), at, true, false, themeOf(w));
        });
    };
    col->add(row({cell(new SquareSwitch(false), "switch off"), cell(new SquareSwitch(true), "on"),
                  cell(mid(0.5), "mid-slide"), cell(hovered(new SquareSwitch(true)), "hovered"),
                  cell(disabled(new SquareSwitch(true)), "disabled on"),
                  cell(disabled(new SquareSwitch(false)), "disabled off")}));
    // No spacing between the rows; the hairlines placed between them are the only separation.
    auto* rows = vstack(0);
    rows->place(new SettingRow("Open at login", QString("Keeps the record unbroken."), new SquareSwitch(true)));
    rows->place(new Hairline);
    rows->place(new SettingRow("Menu bar", std::nullopt, new Segmented({"Icon", "Figures"}, 1)));
    rows->place(new Hairline);
    rows->place(new SettingRow("Alert me",
                               QString("When an app runs away with CPU, memory or disk. A long note wraps onto as many "
                                       "lines as it needs instead of pushing the control out of the row."),
                               new SquareSwitch(false)));
    // The width of 460 is what forces the last note to wrap. In a much wider panel it could fit on
    // one line and the case would be lost.
    col->add(cell(atWidth(new Panel(rows), 460), "setting rows in a panel · with note, without, long note"));
    return col;
}

QWidget* panels() {
    auto* col = vstack(18, Qt::AlignLeft);
    auto* p16 = atWidth(new Panel(square(120, 40)), 260);
    auto* p0 = atWidth(new Panel(square(120, 40), 0), 200);
    // The toast's edge is taken from the night theme outright, so it is passed the same colour in
    // both pictures, unlike the rest of the page.
    col->add(row({cell(p16, "panel · padding 16"), cell(p0, "panel · padding 0"),
                  cell(new Floating(new Panel(square(120, 40), 16)), "floating · mint, 8"),
                  cell(new Floating(new Tag("Saved"), Theme::night.edge(), 4), "floating · edge, 4 (toast)")}));
    // All tiles share one fixed size, so figures of different length don't change their width.
    // Four of them with gaps of 22 take 906 of the 1100 available.
    auto tile = [](QColor c, StickerName s, const QString& caption, const QString& figure) {
        auto* t = new PastelTile(c, new Lab(caption, std::nullopt, s));
        t->add(new Num(figure, 30, Weight::medium))->add(new Tag("paper inside", std::nullopt, true));
        t->setFixedSize(210, 130);
        return t;
    };
    col->add(row({cell(tile(Theme::peach(), StickerName::cpu, "CPU", "42 %"), "pastel tile · paper inside"),
                  cell(tile(Theme::lavender(), StickerName::memory, "Memory", "11.2 GB"), "lavender"),
                  cell(tile(Theme::mint(), StickerName::gpu, "GPU", "8 %"), "mint"),
                  cell(tile(Theme::pink(), StickerName::heat, "Heat", "61 °C"), "pink")}));
    return col;
}

// Grounds the page in the theme's background.
class Page final : public QWidget {
protected:
    // Asks for the theme at each paint instead of storing it, so `setTheme` on the page is all
    // that is needed. The temporary painter ends with the statement.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), themeOf(this).bg()); }
};

// Builds the whole page afresh for each theme, so no hover or pressed state carries over from one
// picture to the next.
QImage render(const Theme& t) {
    Page page;
    setTheme(&page, t);
    auto* box = new QVBoxLayout(&page);
    box->setContentsMargins(40, 40, 40, 40);
    auto* col = vstack(34, Qt::AlignLeft);
    // The layout is installed on `page`, so adding the column makes it a child of the page, and it
    // is deleted when the local `page` goes out of scope.
    box->addWidget(col);
    auto* title = new Text(t.dark ? "Controls · night" : "Controls · paper", [] {
        TextStyle s;
        s.font = Font::display(30);
        s.tracking = -1.1;
        return s;
    }());
    col->add(title);
    section(col, "Page chrome")->add(chrome());
    section(col, "Labels, tags and rows")->add(labels());
    section(col, "Buttons, pickers and switches")->add(buttons());
    section(col, "Panels and pastel tiles")->add(panels());
    // Comes after all sections are added, since the height depends on them. heightForWidth gives
    // -1 when the layout has no width-dependent height; the size hint is used then. Wrapped text
    // makes the height depend on the width, so the width is settled first.
    page.resize(pageWidth, page.heightForWidth(pageWidth) > 0 ? page.heightForWidth(pageWidth) : page.sizeHint().height());
    return renderWidget(&page, 2, t.bg());
}

}  // namespace

// Writes the two pictures into `out`; 0 when both were written.
int writeControlsGallery(const QDir& out) {
    int status = 0;
    for (const Theme& t : {Theme::night, Theme::paper}) {
        const QString path = out.filePath(t.dark ? "gallery-controls-night.png" : "gallery-controls-paper.png");
        // An unwritten file sets the status and the loop goes on, so one failure doesn't cost the
        // other theme its picture.
        if (render(t).save(path)) {
            std::printf("%s\n", qPrintable(path));
        } else {
            std::fprintf(stderr, "kit-gallery: cannot write %s\n", qPrintable(path));
            status = 1;
        }
    }
    return status;
}
