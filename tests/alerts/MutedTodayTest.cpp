#include "alerts/MutedToday.h"

#include <gtest/gtest.h>

#include "alerts/AlertEvent.h"

namespace vt {
namespace {

TEST(MutedToday, StoredAsTwoTexts) {
    MutedToday m{.day = "14 Dec", .apps = {"proc:b", "/apps/a.desktop"}};
    Json j = m.toJson();
    EXPECT_EQ(j.size(), 2u);
    EXPECT_EQ(j["apps"], "/apps/a.desktop\nproc:b");
    EXPECT_EQ(MutedToday::fromJson(j), m);

    auto read = [](const char* text) { return MutedToday::fromJson(*json::parse(text)); };
    EXPECT_EQ(read(R"({"day":"14 Dec","apps":"\nproc:a\n\nproc:b\n"})")->apps,
              (std::set<std::string>{"proc:a", "proc:b"}));
    EXPECT_EQ(read(R"({"day":"14 Dec"})"), (MutedToday{.day = "14 Dec", .apps = {}}));
    EXPECT_FALSE(read(R"({"apps":"proc:a"})"));               // no day
    EXPECT_FALSE(read(R"({"day":"14 Dec","apps":["proc:a"]})"));  // a value that is not text
    EXPECT_FALSE(read(R"({"day":"14 Dec","other":1})"));
    EXPECT_FALSE(read(R"(["14 Dec"])"));
}

}  // namespace
}  // namespace vt
