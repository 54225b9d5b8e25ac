// Reading the screenshot and test variables: what each value gives, and what is ignored.
#include <gtest/gtest.h>

#include <map>

#include "app/ScreenshotHooks.h"

namespace vt {
namespace {

using Hooks = ScreenshotHooks;

TEST(ScreenshotHooks, SizesAreTwoFinitePositiveBoundedNumbers) {
    struct Case {
        const char* text;
        std::optional<Hooks::Size> size;
    };
    const Case cases[] = {
        {"1440x900", Hooks::Size{1440, 900}},
        {"1440", std::nullopt},
        {"abcx900x700", Hooks::Size{900, 700}},
        {"x1440xx900x", Hooks::Size{1440, 900}},
        {"1440x900x700", std::nullopt},
        {"1440.4x899.6", Hooks::Size{1440, 900}},
        {"+1200x8e2", Hooks::Size{1200, 800}},
        {"1440 x900", std::nullopt},  // " " is not part of a number: one number is left
        {"infx900", std::nullopt},
        {"nanx900", std::nullopt},
        {"0x0", std::nullopt},
        {"-1440x900", std::nullopt},
        {"0.4x900", std::nullopt},
        {"16384x16384", Hooks::Size{16384, 16384}},
        {"16385x900", std::nullopt},
        {"1e300x900", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Hooks::parseSize(c.text), c.size);
    }
}

TEST(ScreenshotHooks, DelaysAreFinitePositiveAndBoundedOrTheDefault) {
    struct Case {
        std::optional<std::string_view> text;
        double seconds;
    };
    const Case cases[] = {
        {"2.5", 2.5}, {"soon", 7}, {std::nullopt, 7}, {"", 7},    {"nan", 7},    {"inf", 7},
        {"-1", 7},    {"0", 7},    {"3600", 3600},    {"3601", 7}, {"1e-3", 0.001}, {"2.5s", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? std::string(*c.text) : "absent");
        EXPECT_EQ(Hooks::parseDelay(c.text, 7), c.seconds);
    }
}

// Every variable read from one environment, including the values that choose nothing.
TEST(ScreenshotHooks, EachVariableReadOnce) {
    struct Case {
        std::map<std::string, std::string> env;
        std::function<void(const Hooks&)> check;
    };
    const Case cases[] = {
        {{}, [](const Hooks& h) { EXPECT_FALSE(h.any()); }},
        {{{"VANTORY_THEME", "paper"}}, [](const Hooks& h) { EXPECT_EQ(h.themeDark, false); }},
        {{{"VANTORY_THEME", "Paper"}}, [](const Hooks& h) { EXPECT_EQ(h.themeDark, true); }},
        {{{"VANTORY_THEME", ""}}, [](const Hooks& h) { EXPECT_EQ(h.themeDark, true); }},
        {{{"VANTORY_SHOT", "/tmp/w.png"}, {"VANTORY_SHOT_DELAY", "soon"}, {"VANTORY_SHOT_QUIT", "1"}},
         [](const Hooks& h) {
             EXPECT_EQ(h.shot, "/tmp/w.png");
             EXPECT_EQ(h.shotDelay, 7);
             EXPECT_TRUE(h.shotQuit);
         }},
        {{{"VANTORY_SHOT", "w.png"}, {"VANTORY_SHOT_DELAY", "2.5"}, {"VANTORY_SHOT_QUIT", "yes"}},
         [](const Hooks& h) {
             EXPECT_EQ(h.shotDelay, 2.5);
             EXPECT_FALSE(h.shotQuit);
         }},
        {{{"VANTORY_MENUBAR_SHOT", "/tmp/bar.png"}}, [](const Hooks& h) { EXPECT_EQ(h.menuBarShot, "/tmp/bar.png"); }},
        {{{"VANTORY_TEST_QUIT", "Safari"}}, [](const Hooks& h) { EXPECT_EQ(h.testQuit, (Hooks::TestQuit{"Safari", false})); }},
        {{{"VANTORY_TEST_QUIT", "Safari:force"}},
         [](const Hooks& h) { EXPECT_EQ(h.testQuit, (Hooks::TestQuit{"Safari", true})); }},
        {{{"VANTORY_TEST_QUIT", "::Safari::"}},
         [](const Hooks& h) { EXPECT_EQ(h.testQuit, (Hooks::TestQuit{"Safari", false})); }},
        {{{"VANTORY_TEST_QUIT", ":::"}}, [](const Hooks& h) { EXPECT_FALSE(h.testQuit); }},
        {{{"VANTORY_SHOW", "dev"}}, [](const Hooks& h) { EXPECT_EQ(h.show, (Hooks::Show{"dev", ""})); }},
        {{{"VANTORY_SHOW", "quit:SaFari"}}, [](const Hooks& h) { EXPECT_EQ(h.show, (Hooks::Show{"quit", "safari"})); }},
        {{{"VANTORY_SHOW", "apps:Éclair:x"}}, [](const Hooks& h) { EXPECT_EQ(h.show, (Hooks::Show{"apps", "éclair:x"})); }},
        {{{"VANTORY_SHOW", ":apps"}}, [](const Hooks& h) { EXPECT_EQ(h.show, (Hooks::Show{"apps", ""})); }},
        {{{"VANTORY_SHOW", ""}}, [](const Hooks& h) { EXPECT_EQ(h.show, (Hooks::Show{"", ""})); }},
        {{{"VANTORY_SIZE", "1440"}}, [](const Hooks& h) { EXPECT_FALSE(h.size); }},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const auto& [k, v] : c.env) trace += k + "=" + v + " ";
        SCOPED_TRACE(trace);
        std::map<std::string, int> reads;
        const Hooks h = Hooks::read([&](std::string_view name) -> std::optional<std::string> {
            ++reads[std::string(name)];
            auto it = c.env.find(std::string(name));
            return it == c.env.end() ? std::nullopt : std::optional<std::string>(it->second);
        });
        c.check(h);
        for (const auto& [name, times] : reads) EXPECT_EQ(times, 1) << name;
    }
}

TEST(ScreenshotHooks, TheShowWordChoosesAPageOrAModal) {
    struct Case {
        const char* word;
        Hooks::Choice choice;
    };
    const Case cases[] = {
        {"overview", {Page::overview(), false, false}},
        {"apps", {Page::apps(), false, false}},
        {"agents", {Page::agents(), false, false}},
        {"dev", {Page::agents(), false, false}},
        {"sensors", {Page::sensors(), false, false}},
        {"alerts", {Page::alerts(), false, false}},
        {"settings", {Page::settings(), false, false}},
        {"battery", {Page::metricPage(Metric::battery), false, false}},
        {"heat", {Page::metricPage(Metric::heat), false, false}},
        {"welcome", {std::nullopt, true, false}},
        {"share", {std::nullopt, false, true}},
        {"quit", {}},
        {"Apps", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(Hooks::choose(c.word), c.choice);
    }
}

}  // namespace
}  // namespace vt
