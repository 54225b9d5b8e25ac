#pragma once
// The environment variables through which a script starts the application in a known state, takes
// pictures of its window and of its tray items and panel, and drives the quit path without a person:
// VANTORY_SIZE, VANTORY_THEME, VANTORY_SHOT (with VANTORY_SHOT_DELAY and VANTORY_SHOT_QUIT),
// VANTORY_MENUBAR_SHOT, VANTORY_TEST_QUIT and VANTORY_SHOW. The environment is read once, at launch,
// into this record, and the shell acts on the record; no setting ever stores any of it. Reading is
// pure, so every rule is tested without a window.
//
// Sizes and delays come from outside and end up in a window size and a timer: only finite values up to
// a bound are taken ("infx900", "0x0" and a NaN delay are ignored like any text that is not a number).
// A script that set a hook wants to know when it could not be honoured as written: every such value is
// kept as a problem, which the shell says on standard error (and which makes the run end non-zero).
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state/Page.h"

namespace vt {

struct ScreenshotHooks {
    struct Size {
        int width = 0;
        int height = 0;
        bool operator==(const Size&) const = default;
    };
    struct TestQuit {
        std::string name;    // an app's display name, compared exactly
        bool force = false;  // more than one piece: force-quit
        bool operator==(const TestQuit&) const = default;
    };
    struct Show {
        std::string word;  // chooses the page or the modal; may be a word that chooses nothing
        std::string app;   // lower-cased part of an app's name; empty for none
        bool operator==(const Show&) const = default;
    };
    // What a VANTORY_SHOW word chooses: a page, the welcome, the share card, or nothing.
    struct Choice {
        std::optional<Page> page;
        bool welcome = false;
        bool share = false;
        bool operator==(const Choice&) const = default;
    };

    static constexpr double defaultShotDelay = 7;
    static constexpr int largestSide = 16384;  // points, more than any screen
    static constexpr double longestDelay = 3600;

    std::optional<Size> size;             // VANTORY_SIZE: the window's content size
    std::optional<bool> themeDark;        // VANTORY_THEME: light only for exactly "paper"
    std::optional<std::string> shot;      // VANTORY_SHOT: the window picture's path
    double shotDelay = defaultShotDelay;  // VANTORY_SHOT_DELAY, seconds
    bool shotQuit = false;                // VANTORY_SHOT_QUIT is exactly "1"
    std::optional<std::string> menuBarShot;
    std::optional<TestQuit> testQuit;     // absent also when the value has no name in it
    std::optional<Show> show;             // present whenever the variable is, even empty
    std::vector<std::string> problems;    // what could not be taken as written, one sentence each

    // The later steps' delays, fixed for the application; tests shorten them.
    double menuBarShotDelay = 6;
    double testQuitDelay = 6;
    double showAppDelay = 4.5;

    bool any() const { return size || themeDark || shot || menuBarShot || testQuit || show; }

    using Lookup = std::function<std::optional<std::string>(std::string_view name)>;
    static ScreenshotHooks read(const Lookup& environment);
    static ScreenshotHooks fromEnvironment();

    // "1440x900": split on every "x", pieces that are not numbers dropped; exactly two numbers, each
    // finite, at least 1 and at most largestSide once rounded, give the size.
    static std::optional<Size> parseSize(std::string_view text);
    // Seconds: a finite number from 0 (at once) up to longestDelay, else the default.
    static double parseDelay(std::optional<std::string_view> text, double fallback);
    // A decimal number as a whole text ("2.5", "-1", "1e3", "inf"); absent for anything else.
    static std::optional<double> parseNumber(std::string_view text);
    static std::optional<TestQuit> parseTestQuit(std::string_view text);
    static Show parseShow(std::string_view text);
    static Choice choose(std::string_view word);
    // What a size smaller than the window allows becomes, said for the script; absent when it fits.
    static std::optional<std::string> sizeProblem(Size asked, Size smallest);
    // Lower case as the app-name match needs it, for every script, not only ASCII.
    static std::string lowered(std::string_view text);
};

}  // namespace vt
