/*
 * Checks that parsing, dumping and member lookups answer bad input with an empty result or a
 * replacement character instead of an exception.
 */
#include "base/Json.h"

#include <gtest/gtest.h>

namespace vt {

TEST(Json, ParsesWithoutThrowing) {
    EXPECT_TRUE(json::parse(R"({"a":[1,2,{"b":"c"}]})"));
    for (const char* bad : {"", "{", "[1,]", "nul", "{\"a\":}", "\xff\xfe"}) EXPECT_FALSE(json::parse(bad)) << bad;
}

TEST(Json, RefusesNestingDeeperThan64) {
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(json::parse(nested(64)));
    EXPECT_FALSE(json::parse(nested(65)));
    // Nesting this deep must still come back as a plain refusal, without running out of stack.
    EXPECT_FALSE(json::parse(nested(100000)));
    // Brackets inside strings are text, not nesting.
    EXPECT_TRUE(json::parse("[\"" + std::string(200, '[') + "\\\"" + "\"]"));
}

TEST(Json, DumpReplacesInvalidUtf8AndKeepsSlashes) {
    Json j = {{"path", "/a/b"}, {"bad", std::string("x\xffy")}};
    std::string out = json::dump(j);
    // Keys come out sorted, not in the order given, and the lone byte ff becomes the three bytes
    // of U+FFFD.
    EXPECT_EQ(out, "{\"bad\":\"x\xef\xbf\xbdy\",\"path\":\"/a/b\"}");
}

TEST(Json, LookupsTolerateAnyShape) {
    auto j = *json::parse(R"({"s":"x","n":2.5,"b":true,"o":{}})");
    EXPECT_EQ(json::string(j, "s"), "x");
    EXPECT_EQ(json::string(j, "n"), std::nullopt);
    EXPECT_EQ(json::number(j, "n"), 2.5);
    EXPECT_EQ(json::boolean(j, "b"), true);
    EXPECT_EQ(json::number(Json::array(), "n"), std::nullopt);
    EXPECT_EQ(json::find(Json("text"), "s"), nullptr);
}

}  // namespace vt
