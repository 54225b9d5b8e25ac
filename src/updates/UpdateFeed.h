#pragma once
// The update feed: an RSS document whose items carry our own namespace. One item per build:
//
//   <rss version="2.0" xmlns:vantory="urn:x-vantory:update-feed:1">
//     <channel>
//       <item>
//         <title>Vantory 2.3</title>
//         <vantory:build>41</vantory:build>
//         <vantory:version>2.3</vantory:version>
//         <vantory:archive arch="x86_64" url="https://…/vantory-41-x86_64.tar.gz" length="12345678"
//                          signature="base64 Ed25519 signature of the archive's statement"/>
//       </item>
//     </channel>
//   </rss>
//
// The signature covers everything that decides an install, not the archive's bytes alone: the statement
// (updateStatement below) names the build number, the architecture, the length, the SHA-256 of the exact
// bytes and the version. An older release, genuinely signed, served again under a higher number does not
// match its signature, so no one who can only change the feed can roll a machine back. `vantory-sign
// sign` makes the signature.
//
// An item may hold one archive per architecture. The reader takes no document type declaration (so no
// entity can be declared, and none is expanded); anything else it does not know is skipped.
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vt {

inline constexpr const char* kFeedNamespace = "urn:x-vantory:update-feed:1";

struct FeedArchive {
    QString architecture;
    QUrl url;             // as written; relative addresses are resolved against the feed's
    uint64_t length = 0;  // bytes
    QByteArray signature; // 64 bytes
};

struct FeedItem {
    int64_t build = 0;
    QString version;  // the build number when the item names no version
    std::vector<FeedArchive> archives;
};

struct FeedUpdate {
    int64_t build = 0;
    QString version;
    FeedArchive archive;
};

// A build number or a length as the feed writes it: digits only (at most 18, blanks around them ignored)
// and above 0; absent for anything else. The release tool reads its build argument with it too.
std::optional<uint64_t> feedNumber(QStringView text);

// The text signed for one archive of one build: a line each for the build number, the architecture, the
// length, the SHA-256 of the archive's bytes (`sha256`, 32 bytes, written in hex) and, last, so that
// nothing in it can stand for another field, the version.
std::string updateStatement(int64_t build, std::string_view architecture, uint64_t length, std::string_view sha256,
                            std::string_view version);

// The items of a feed; absent with `error` set when the document is not a well-formed RSS feed or
// declares a document type. Items or archives with a missing or unusable field are left out.
std::optional<std::vector<FeedItem>> parseUpdateFeed(const QByteArray& document, QString* error);

// The item with the highest build above `currentBuild` that has an archive for `architecture` no
// longer than `maxLength`; absent when there is none (never an older or equal build).
std::optional<FeedUpdate> newestUpdate(const std::vector<FeedItem>& items, int64_t currentBuild,
                                       const QString& architecture, uint64_t maxLength);

}  // namespace vt
