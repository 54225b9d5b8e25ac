// The update feed reader: what it takes from a feed, what it refuses, and which item is the update.
#include <gtest/gtest.h>

#include "updates/Ed25519.h"
#include "updates/UpdateFeed.h"
#include "updates/UpdateFetch.h"

namespace vt {
namespace {

// Builds small RSS documents as text, hands them to the parser and checks what comes back, then
// tests the choice of an update, the address rule and the signing helpers. archive(), item() and
// feed() nest into one another, and their defaults make an entry the parser accepts, so a test
// spells out just the part it wants to break. The signature here is 64 equal bytes in base64: the
// parser is given no key, so it can accept it by its form alone.
const std::string kSignature = ed25519::toBase64(std::string(64, '\x01'));

// Arguments go into the XML unescaped, so a quote, & or < in one changes the document and not just
// the value. The length is text so that a test can write an unusable one.
std::string archive(const char* arch, const char* url = "https://example.org/a.tar.gz", const char* length = "100",
                    const std::string& signature = kSignature) {
    return std::string("<vantory:archive arch=\"") + arch + "\" url=\"" + url + "\" length=\"" + length +
           "\" signature=\"" + signature + "\"/>";
}

// A null version leaves the element out, which the fallback to the build number needs. The
// archives text may hold several elements in a row, and a version such as "&v;" stays an entity
// reference because nothing is escaped.
std::string item(const char* build, const std::string& archives, const char* version = nullptr) {
    std::string out = "<item><title>Vantory</title><vantory:build>" + std::string(build) + "</vantory:build>";
    if (version) out += "<vantory:version>" + std::string(version) + "</vantory:version>";
    return out + archives + "</item>";
}

// The prologue goes between the XML declaration and the root, the place where XML allows a
// DOCTYPE. The root binds the vantory prefix that the items use.
QByteArray feed(const std::string& items, const std::string& prologue = "") {
    return QByteArray::fromStdString("<?xml version=\"1.0\" encoding=\"utf-8\"?>" + prologue +
                                     "<rss version=\"2.0\" xmlns:vantory=\"urn:x-vantory:update-feed:1\">"
                                     "<channel><title>Vantory</title>" +
                                     items + "</channel></rss>");
}

TEST(UpdateFeed, ReadsItemsAndLeavesOutUnusableOnes) {
    QString error;
    auto items = parseUpdateFeed(
        feed(item("7", archive("x86_64") + archive("aarch64", "b.tar.gz", "200"), "2.3") +
             item("8x", archive("x86_64")) +                                   // build is not a number
             item("9", archive("x86_64", "https://example.org/a", "0")) +       // zero length
             item("10", archive("x86_64", "https://e.org/a", "5", "c2hvcnQ=")) + // signature too short
             item("11", archive("", "https://e.org/a")) +                       // no architecture
             "<item><vantory:version>3</vantory:version></item>" +              // no build
             item("12", "<vantory:archive arch=\"x86_64\" length=\"1\" signature=\"" + kSignature + "\"/>")),
        &error);
    ASSERT_TRUE(items) << error.toStdString();
    // Seven items go in. "8x" and the one without a build are dropped whole; 7, 9, 10, 11 and 12
    // stay, since a bad archive costs an item its archive but not its place.
    ASSERT_EQ(items->size(), 5u);
    EXPECT_EQ((*items)[0].build, 7);
    EXPECT_EQ((*items)[0].version.toStdString(), "2.3");
    ASSERT_EQ((*items)[0].archives.size(), 2u);
    EXPECT_EQ((*items)[0].archives[1].architecture.toStdString(), "aarch64");
    // A relative address comes back as written, so resolving it against the feed's address is left
    // to the caller.
    EXPECT_EQ((*items)[0].archives[1].url.toString().toStdString(), "b.tar.gz");
    EXPECT_EQ((*items)[0].archives[1].length, 200u);
    // Counts decoded bytes; the base64 text of 64 bytes is 88 characters long.
    EXPECT_EQ((*items)[0].archives[1].signature.size(), 64);
    for (size_t i = 1; i < items->size(); ++i) EXPECT_TRUE((*items)[i].archives.empty()) << (*items)[i].build;
}

TEST(UpdateFeed, RefusesDeclarationsEntitiesAndOtherDocuments) {
    // A DOCTYPE is refused even when it declares nothing, and an entity reference even without a
    // DOCTYPE. The cut at 120 bytes falls inside the channel's title, so the root is left open.
    const std::pair<const char*, QByteArray> cases[] = {
        {"internal entity", feed(item("7", archive("x86_64"), "&v;"), "<!DOCTYPE rss [<!ENTITY v \"9.9\">]>")},
        {"external entity", feed(item("7", archive("x86_64"), "&x;"),
                                 "<!DOCTYPE rss [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>")},
        {"document type alone", feed(item("7", archive("x86_64")), "<!DOCTYPE rss>")},
        {"undeclared entity", feed(item("7", archive("x86_64"), "&x;"))},
        {"not RSS", QByteArray("<feed><item/></feed>")},
        {"not XML", QByteArray("{\"build\": 7}")},
        {"cut short", feed(item("7", archive("x86_64"))).left(120)},
        {"empty", QByteArray()},
    };
    for (const auto& [name, document] : cases) {
        SCOPED_TRACE(name);
        QString error;
        EXPECT_FALSE(parseUpdateFeed(document, &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(UpdateFeed, NewestBuildAboveTheRunningOneForThisArchitecture) {
    QString error;
    auto items = parseUpdateFeed(feed(item("3", archive("x86_64")) + item("6", archive("x86_64"), "2.0") +
                                      item("9", archive("aarch64")) + item("5", archive("x86_64")) +
                                      item("8", archive("x86_64", "https://e.org/big", "5000"))),
                                 &error);
    ASSERT_TRUE(items);
    struct Case {
        const char* name;
        int64_t running;
        const char* arch;
        uint64_t maxLength;
        // Zero can stand for none because the builds in this feed start at 3.
        int64_t expected;  // 0: none
    };
    // The feed lists 3, 6, 9, 5, 8, so taking the first or last item would fail. For x86_64 above
    // build 2 with a limit of 1000, build 8 is out at 5000 bytes and 6 wins over 3 and 5; a limit
    // of 10000 lets 8 in. With 6 running, 6 itself does not count.
    const Case cases[] = {
        {"newest for this architecture", 2, "x86_64", 1000, 6},
        {"a larger archive is allowed when within the limit", 2, "x86_64", 10000, 8},
        {"other architecture", 2, "aarch64", 1000, 9},
        {"only equal or older builds", 6, "x86_64", 1000, 0},
        {"never a downgrade", 7, "x86_64", 1000, 0},
        {"unknown architecture", 1, "riscv64", 1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<FeedUpdate> update = newestUpdate(*items, c.running, c.arch, c.maxLength);
        EXPECT_EQ(update ? update->build : 0, c.expected);
    }
    EXPECT_EQ(newestUpdate(*items, 2, "x86_64", 1000)->version.toStdString(), "2.0");
    EXPECT_EQ(newestUpdate(*items, 8, "aarch64", 1000)->version.toStdString(), "9");  // no version: the build
}

// Plain http passes for the loopback addresses written as numbers, but not for the name localhost,
// and https still needs a host.
TEST(UpdateFeed, AddressesTheEngineMayFetch) {
    const std::pair<const char*, bool> cases[] = {
        {"https://updates.example.org/feed.xml", true},
        {"http://127.0.0.1:8080/feed.xml", true},
        {"http://[::1]:8080/feed.xml", true},
        {"http://updates.example.org/feed.xml", false},
        {"http://localhost/feed.xml", false},
        {"http://10.0.0.1/feed.xml", false},
        {"ftp://updates.example.org/feed.xml", false},
        {"file:///tmp/feed.xml", false},
        {"https:///feed.xml", false},
        {"", false},
    };
    for (const auto& [url, allowed] : cases) EXPECT_EQ(updateUrlAllowed(QUrl(QString::fromUtf8(url))), allowed) << url;
}

TEST(Ed25519, SignsAndVerifiesExactBytes) {
    auto pair = ed25519::generate();
    auto other = ed25519::generate();
    ASSERT_TRUE(pair && other);
    std::string message = "archive bytes";
    std::string signature = ed25519::sign(message, pair->seed).value();
    EXPECT_TRUE(ed25519::verify(message, signature, pair->publicKey));
    EXPECT_FALSE(ed25519::verify("archive bytez", signature, pair->publicKey));
    EXPECT_FALSE(ed25519::verify(message, signature, other->publicKey));
    // Dropping the first byte leaves 63, and a signature of the wrong length has to give false
    // like any other mismatch.
    EXPECT_FALSE(ed25519::verify(message, signature.substr(1), pair->publicKey));
    EXPECT_EQ(ed25519::publicKeyOf(pair->seed), pair->publicKey);
    EXPECT_EQ(ed25519::fromBase64(ed25519::toBase64(signature)), signature);
    EXPECT_FALSE(ed25519::fromBase64("not*base64"));
}

}  // namespace
}  // namespace vt
