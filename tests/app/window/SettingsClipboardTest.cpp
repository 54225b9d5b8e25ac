// The settings page's Copy button on a real X display: another X client asks for the clipboard and gets
// exactly the command, and a second click within the 1.5 s does not keep "Copied" up any longer.
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "control/MCP.h"
#include "state/ModelFixture.h"
#include "ui/kit/Buttons.h"
#include "ui/pages/settings/SettingsPage.h"
#include "updates/Updates.h"

namespace vt {
namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(r);
    return a;
}

// The clipboard's text as UTF-8, asked of its owner by a client of our own, as a terminal pasting it
// would. The owner lives in this thread, so its events are run while the answer is awaited.
std::optional<std::string> clipboardFromAnotherClient() {
    xcb_connection_t* c = xcb_connect(std::getenv("DISPLAY"), nullptr);
    if (xcb_connection_has_error(c)) return std::nullopt;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    const xcb_atom_t clipboard = atom(c, "CLIPBOARD"), utf8 = atom(c, "UTF8_STRING"), into = atom(c, "VT_PASTE");
    xcb_convert_selection(c, w, clipboard, utf8, into, XCB_CURRENT_TIME);
    xcb_flush(c);
    std::optional<std::string> text;
    QElapsedTimer waited;
    waited.start();
    bool answered = false;
    while (!answered && waited.elapsed() < vt::test::patienceMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            if ((e->response_type & 0x7f) == XCB_SELECTION_NOTIFY) {
                answered = true;
                auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(e);
                if (n->property != XCB_ATOM_NONE) {
                    xcb_get_property_reply_t* p =
                        xcb_get_property_reply(c, xcb_get_property(c, 1, w, into, XCB_ATOM_ANY, 0, 1 << 20), nullptr);
                    if (p && p->type == utf8)
                        text = std::string(static_cast<const char*>(xcb_get_property_value(p)),
                                           size_t(xcb_get_property_value_length(p)));
                    free(p);
                }
            }
            free(e);
        }
    }
    xcb_disconnect(c);
    return text;
}

TEST(SettingsClipboardLive, CopyPutsExactlyTheCommandThereAndASecondClickDoesNotExtendCopied) {
    test::ModelFixture f;
    f.make();
    f.model->setMcpEnabled(true);
    Updates updates(Updates::Build{}, nullptr);
    QWidget window;
    window.resize(1180, 780);
    auto* page = new ui::SettingsPage(*f.model, updates, &window);
    page->resize(window.size());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, vt::test::patienceMs));

    ui::FlatButton* copy = page->copyButton();
    ASSERT_TRUE(copy->isVisible());
    QElapsedTimer sinceClick;
    QTest::mouseClick(copy, Qt::LeftButton, {}, copy->rect().center());
    sinceClick.start();
    EXPECT_EQ(copy->label(), "Copied");
    EXPECT_EQ(clipboardFromAnotherClient(), MCP::claudeCommand());
    ASSERT_TRUE(QTest::qWaitFor([&] { return copy->label() == "Copy"; }, vt::test::patienceMs));
    // Never less than 1.5 s; how much later a busy machine lets it come is no fault.
    EXPECT_GE(sinceClick.elapsed(), 1450);

    // Again, with a second click while the first one's Copied still shows: between the two the test
    // sleeps instead of running the event loop, so the first one's reset cannot run before the second
    // click however late a busy machine wakes the test.
    QTest::mouseClick(copy, Qt::LeftButton, {}, copy->rect().center());
    EXPECT_EQ(copy->label(), "Copied");
    std::this_thread::sleep_for(std::chrono::milliseconds(750));
    QTest::mouseClick(copy, Qt::LeftButton, {}, copy->rect().center());
    EXPECT_EQ(copy->label(), "Copied");
    // A mark a second after the second click. The first click's reset is due before it, and one counted
    // from the second click after it; timers that are due run in the order of their times, so the mark
    // tells the two apart however late a busy machine runs them.
    std::optional<QString> atMark;
    QTimer::singleShot(1000, Qt::PreciseTimer, copy, [&] { atMark = copy->label(); });
    EXPECT_EQ(clipboardFromAnotherClient(), MCP::claudeCommand());
    ASSERT_TRUE(QTest::qWaitFor([&] { return atMark.has_value(); }, vt::test::patienceMs));
    EXPECT_EQ(atMark->toStdString(), "Copy") << "the second click kept Copied up past the first one's 1.5 s";
}

}  // namespace
}  // namespace vt
