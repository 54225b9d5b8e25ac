/*
 * Checks how an alert event is identified, compared and stored as JSON. The tests start with the
 * UUID text form, move on to the fixed texts and metric of each kind, and end with encoding and
 * decoding. A shared helper builds events with one fixed id and date, so two of them differ only
 * in the app fields unless a test changes more. Decoding is held to all or nothing: one unusable
 * element makes the whole array yield no value, which is distinct from an empty list.
 */
#include "alerts/AlertEvent.h"

#include <gtest/gtest.h>

#include <set>

namespace vt {
namespace {

using Kind = AlertEvent::Kind;

// Upper case matters: this is compared directly with the text and JSON forms, which are expected
// in upper case even when the input was lower case.
const char* kId = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";

// The id is the same on each call, so a test that needs distinct events must replace it. The
// date's half second is exact in binary, so it can be compared for equality after a round trip
// through JSON.
AlertEvent sample(std::optional<std::string> app, std::optional<std::string> appID) {
    return AlertEvent{.id = *Uuid::fromString(kId),
                      .date = dateFromReference(787'000'000.5),
                      .kind = Kind::network,
                      .app = std::move(app),
                      .appID = std::move(appID),
                      .title = "Downloader moved 4.5 GB in the last hour",
                      .detail = "That's more than most apps use in a day."};
}

TEST(Uuid, RandomIdsAreVersionFourInCanonicalUpperCase) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        std::string text = Uuid::random().text();
        // Stops the test on a wrong length, because the checks below index up to position 23.
        ASSERT_EQ(text.size(), 36u);
        for (size_t at : {8u, 13u, 18u, 23u}) EXPECT_EQ(text[at], '-') << text;
        // Position 14 opens the third group and holds the version digit; position 19 opens the
        // fourth, where the variant bits 10 leave only 8, 9, A or B.
        EXPECT_EQ(text[14], '4') << text;
        EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos) << text;
        EXPECT_EQ(text.find_first_of("abcdef"), std::string::npos) << text;
        EXPECT_EQ(Uuid::fromString(text)->text(), text);
        seen.insert(text);
    }
    // The set drops duplicates, so a single repeated id would leave fewer than 100.
    EXPECT_EQ(seen.size(), 100u);
    EXPECT_EQ(Uuid::fromString("e621e1f8-c36c-495a-93fc-0c247a3e6e5f")->text(), kId);
    // Each text breaks one rule: empty, no hyphens, a digit short, a digit long, a non-hex G, and
    // a plus where the first hyphen belongs.
    for (const char* bad : {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
                            "E621E1F8-C36C-495A-93FC-0C247A3E6E5FF", "G621E1F8-C36C-495A-93FC-0C247A3E6E5F",
                            "E621E1F8+C36C-495A-93FC-0C247A3E6E5F"})
        EXPECT_FALSE(Uuid::fromString(bad)) << bad;
}

TEST(AlertEvent, KindsCarryTheirRawValuesAndTexts) {
    struct Row {
        Kind kind;
        const char* raw;
        const char* title;
        const char* setting;
        Metric metric;
    };
    const std::vector<Row> rows = {
        {Kind::cpu, "cpu", "Busy app", "An app keeps a CPU core busy for 5 minutes", Metric::cpu},
        {Kind::memoryGrowth, "memoryGrowth", "Growing memory", "An app's memory keeps growing for an hour",
         Metric::memory},
        {Kind::disk, "disk", "Heavy disk writes", "An app writes more than 5 GB in a day", Metric::disk},
        {Kind::network, "network", "Heavy network use", "An app moves more than 3 GB in an hour", Metric::network},
        {Kind::pressure, "pressure", "Memory pressure", "Memory pressure turns critical", Metric::memory},
        {Kind::heat, "heat", "Running hot", "The computer stays above 95° for 2 minutes", Metric::heat},
        {Kind::space, "space", "Low disk space", "The system disk drops below 10 GB free", Metric::disk},
    };
    // Rows follow the order of allAlertKinds and are matched by index, so a new kind needs a row
    // at the same position. A size mismatch ends the test before the loop can read past the end.
    ASSERT_EQ(rows.size(), allAlertKinds.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto& r = rows[i];
        EXPECT_EQ(allAlertKinds[i], r.kind);
        EXPECT_EQ(toString(r.kind), r.raw);
        EXPECT_EQ(alertKindFromString(r.raw), r.kind);
        EXPECT_EQ(title(r.kind), r.title);
        EXPECT_EQ(settingText(r.kind), r.setting);
        EXPECT_EQ(metric(r.kind), r.metric);
    }
    // Matching is exact: case and a trailing space count, and "memory" fails because the raw value
    // is "memoryGrowth".
    for (const char* other : {"CPU", "memory", "", "space "}) EXPECT_FALSE(alertKindFromString(other)) << other;
}

TEST(AlertEvent, EqualityTakesEveryFieldAndIdsDiffer) {
    AlertEvent a = sample("Downloader", "agent:downloader");
    AlertEvent b = a;
    EXPECT_EQ(a, b);
    b.id = Uuid::random();
    EXPECT_NE(a, b);
    // Leaving out the id lets the member's default supply it, evaluated anew for each object.
    AlertEvent fresh1{.date = a.date, .kind = a.kind, .app = {}, .appID = {}, .title = "t", .detail = ""};
    AlertEvent fresh2{.date = a.date, .kind = a.kind, .app = {}, .appID = {}, .title = "t", .detail = ""};
    EXPECT_NE(fresh1.id, fresh2.id);  // each gets a new id
}

TEST(AlertEvent, StoredFormRoundTrips) {
    struct Case {
        std::optional<std::string> app, appID;
    };
    // Covers both app fields, neither, and an app alone whose name needs JSON escaping and holds a
    // non-ASCII letter.
    for (const auto& c : std::vector<Case>{{"Downloader", "agent:downloader"}, {std::nullopt, std::nullopt},
                                           {"Über \"quoted\"\n", std::nullopt}}) {
        AlertEvent e = sample(c.app, c.appID);
        Json j = toJson(e);
        // An empty optional leaves its key out instead of writing null, though decoding accepts
        // null too.
        EXPECT_EQ(j.contains("app"), c.app.has_value());
        EXPECT_EQ(j.contains("appID"), c.appID.has_value());
        EXPECT_EQ(j["id"], kId);
        EXPECT_EQ(j["date"], 787'000'000.5);
        EXPECT_EQ(j["kind"], "network");
        EXPECT_EQ(alertFromJson(j), e);
    }
    std::vector<AlertEvent> list = {sample("A", "proc:a"), sample(std::nullopt, std::nullopt)};
    list[1].id = Uuid::random();
    list[1].detail = "";
    std::string bytes = encodeAlerts(list);
    EXPECT_EQ(bytes.find('\n'), std::string::npos);
    EXPECT_EQ(decodeAlerts(bytes), list);
    EXPECT_EQ(encodeAlerts({}), "[]");
    // An empty array must decode to an empty list; a missing value would compare unequal here.
    EXPECT_EQ(decodeAlerts("[]"), std::vector<AlertEvent>{});
}

TEST(AlertEvent, DecodingTheStoredArray) {
    const std::string good =
        R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","date":787000000.5,"kind":"heat","title":"T","detail":""})";
    // Cuts the closing brace, then appends the extra member and a new brace: ending in "detail":""
    // plus "sound":true gives "detail":"","sound":true}.
    auto with = [&](const std::string& extra) { return good.substr(0, good.size() - 1) + "," + extra + "}"; };
    struct Case {
        const char* what;
        std::string element;
        bool decodes;
    };
    const std::vector<Case> cases = {
        {"plain", good, true},
        {"an unknown key", with(R"("sound":true)"), true},
        {"app and appID null", with(R"("app":null,"appID":null)"), true},
        {"a whole-number date and a lower-case id",
         R"({"id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f","date":0,"kind":"space","title":"T","detail":"D"})", true},
        {"no detail", R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","date":1,"kind":"heat","title":"T"})", false},
        {"no id", R"({"date":1,"kind":"heat","title":"T","detail":""})", false},
        {"no date", R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","kind":"heat","title":"T","detail":""})", false},
        {"a kind that is no raw value",
         R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","date":1,"kind":"fan","title":"T","detail":""})", false},
        {"a date as text",
         R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","date":"1","kind":"heat","title":"T","detail":""})", false},
        {"an id that is no UUID", R"({"id":"alert-1","date":1,"kind":"heat","title":"T","detail":""})", false},
        {"an app that is no text", with(R"("app":42)"), false},
        {"no object", "[]", false},
    };
    for (const auto& c : cases) {
        // The element alone, and between two good ones: one bad element fails the whole array.
        auto alone = decodeAlerts("[" + c.element + "]");
        auto among = decodeAlerts("[" + good + "," + c.element + "," + good + "]");
        EXPECT_EQ(alone.has_value(), c.decodes) << c.what;
        EXPECT_EQ(among.has_value(), c.decodes) << c.what;
        // Failing cases hold no list to dereference. The two good neighbours share an id, so a
        // size of 3 also shows that duplicates are kept.
        if (among) {
            EXPECT_EQ(among->size(), 3u) << c.what;
        }
    }
    auto decoded = decodeAlerts("[" + with(R"("app":null,"appID":"proc:x")") + "]");
    ASSERT_TRUE(decoded);
    EXPECT_EQ((*decoded)[0].app, std::nullopt);
    EXPECT_EQ((*decoded)[0].appID, "proc:x");
    EXPECT_EQ((*decoded)[0].kind, Kind::heat);
    EXPECT_EQ((*decoded)[0].date, dateFromReference(787'000'000.5));
    // Covers text that does not parse as well as valid JSON whose top level is not an array.
    for (const char* bad : {"", "{}", "null", "[", "\"alerts\""}) EXPECT_FALSE(decodeAlerts(bad)) << bad;
    // A date beyond what the platform's dates hold is kept at the edge, not overflowed.
    std::string huge = good;
    // 11 is the length of "787000000.5". The search text must match the date in the good element,
    // or replace throws for a position out of range.
    huge.replace(huge.find("787000000.5"), 11, "-1e300");
    EXPECT_TRUE(decodeAlerts("[" + huge + "]"));
}

}  // namespace
}  // namespace vt
