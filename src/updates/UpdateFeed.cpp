/*
 * Turns a feed document into the one archive worth downloading, and builds the text that an
 * archive's signature covers. parseUpdateFeed walks the XML and leaves each item to readItem,
 * which leaves archive attributes to readArchive; newestUpdate then picks from the resulting list.
 * An unusable field costs only its archive or item, while malformed XML or a document type
 * declaration fails the whole feed. Signatures are only decoded and measured here, so a picked
 * update is still unverified.
 */
#include "updates/UpdateFeed.h"

#include <QXmlStreamReader>

#include "updates/Ed25519.h"

namespace vt {

std::optional<uint64_t> feedNumber(QStringView text) {
    text = text.trimmed();
    // Eighteen digits stay below the int64_t maximum of about 9.2e18, so the sum below cannot
    // overflow and readItem can cast the result.
    if (text.isEmpty() || text.size() > 18) return std::nullopt;
    uint64_t value = 0;
    for (QChar c : text) {
        // Compared with ASCII digits, so signs, inner blanks and digits of other scripts are
        // refused.
        if (c < u'0' || c > u'9') return std::nullopt;
        value = value * 10 + uint64_t(c.unicode() - u'0');
    }
    return value > 0 ? std::optional(value) : std::nullopt;
}

namespace {

std::optional<FeedArchive> readArchive(const QXmlStreamAttributes& attributes) {
    FeedArchive archive;
    archive.architecture = attributes.value(QLatin1String("arch")).trimmed().toString();
    // Strict mode makes a malformed address invalid instead of repairing it. A relative address
    // still passes.
    archive.url = QUrl(attributes.value(QLatin1String("url")).trimmed().toString(), QUrl::StrictMode);
    std::optional<uint64_t> length = feedNumber(attributes.value(QLatin1String("length")));
    std::optional<std::string> signature = ed25519::fromBase64(attributes.value(QLatin1String("signature")).toString().toStdString());
    if (archive.architecture.isEmpty() || !archive.url.isValid() || archive.url.isEmpty() || !length ||
        !signature || signature->size() != ed25519::signatureBytes)
        return std::nullopt;
    archive.length = *length;
    archive.signature = QByteArray(signature->data(), qsizetype(signature->size()));
    return archive;
}

// Reads one <item> up to its end tag.
std::optional<FeedItem> readItem(QXmlStreamReader& xml) {
    // Starts on the item's start tag and returns past its end tag. Each branch must consume its
    // whole child element, or the loop would step into that child's children.
    FeedItem item;
    bool hasBuild = false;
    const QString ns = QString::fromLatin1(kFeedNamespace);
    while (xml.readNextStartElement()) {
        if (xml.namespaceUri() != ns) {
            xml.skipCurrentElement();
        } else if (xml.name() == u"build") {
            std::optional<uint64_t> build = feedNumber(xml.readElementText());
            // The last build element decides: a valid 41 followed by an unreadable one drops the
            // item.
            hasBuild = build.has_value();
            if (build) item.build = int64_t(*build);
        } else if (xml.name() == u"version") {
            item.version = xml.readElementText().trimmed();
        } else if (xml.name() == u"archive") {
            // The attributes must be read before skipCurrentElement moves the reader on. A refused
            // archive leaves the item's others in place.
            if (std::optional<FeedArchive> archive = readArchive(xml.attributes()))
                item.archives.push_back(std::move(*archive));
            xml.skipCurrentElement();
        } else {
            xml.skipCurrentElement();
        }
    }
    if (!hasBuild) return std::nullopt;
    if (item.version.isEmpty()) item.version = QString::number(item.build);
    return item;
}

}  // namespace

std::string updateStatement(int64_t build, std::string_view architecture, uint64_t length, std::string_view sha256,
                            std::string_view version) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    // Unsigned, so that bytes from 0x80 up give valid indexes: 0xaf becomes index 10, then 15,
    // written "af".
    for (unsigned char c : sha256) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    // Signatures cover these exact bytes, and no newline follows the version. Changing a label, a
    // space or the order makes existing signatures fail.
    return "vantory-update 1\nbuild " + std::to_string(build) + "\narchitecture " + std::string(architecture) +
           "\nlength " + std::to_string(length) + "\nsha256 " + hex + "\nversion " + std::string(version);
}

std::optional<std::vector<FeedItem>> parseUpdateFeed(const QByteArray& document, QString* error) {
    QXmlStreamReader xml(document);
    std::vector<FeedItem> items;
    bool sawRss = false;
    auto fail = [&](const QString& message) -> std::optional<std::vector<FeedItem>> {
        if (error) *error = message;
        return std::nullopt;
    };
    // Walk the whole document token by token, so a declaration anywhere is seen and refused.
    int depth = 0;
    while (!xml.atEnd()) {
        QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference)
            return fail(QStringLiteral("The update feed declares a document type, which it must not."));
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            // Depth 1 is rss, 2 is channel and 3 holds the items. Branches that consume an element
            // whole take back the increment, since this loop never sees its end tag.
            if (depth == 1) {
                if (xml.name() != u"rss") return fail(QStringLiteral("The update feed is not an RSS feed."));
                sawRss = true;
            } else if (depth == 3 && xml.name() == u"item" && xml.namespaceUri().isEmpty()) {
                if (std::optional<FeedItem> item = readItem(xml)) items.push_back(std::move(*item));
                --depth;  // readItem consumed the end tag
            } else if (depth == 2 && xml.name() != u"channel") {
                xml.skipCurrentElement();
                --depth;
            } else if (depth > 2) {
                xml.skipCurrentElement();
                --depth;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    // An XML error also ends the loops in readItem, so this one check covers them; items already
    // collected are discarded.
    if (xml.hasError())
        return fail(QStringLiteral("The update feed could not be read: ") + xml.errorString());
    if (!sawRss) return fail(QStringLiteral("The update feed is not an RSS feed."));
    // An RSS feed without usable items gives an empty list, not an error.
    return items;
}

std::optional<FeedUpdate> newestUpdate(const std::vector<FeedItem>& items, int64_t currentBuild,
                                       const QString& architecture, uint64_t maxLength) {
    std::optional<FeedUpdate> best;
    for (const FeedItem& item : items) {
        // `best` changes only when a fitting archive is found. From build 40 on x86_64, with items
        // 41, 43 (aarch64 only) and 42, it goes to 41, stays there at 43, and ends at 42. Of equal
        // builds, the first that fits wins.
        if (item.build <= currentBuild || (best && item.build <= best->build)) continue;
        for (const FeedArchive& archive : item.archives) {
            if (archive.architecture != architecture || archive.length > maxLength) continue;
            best = FeedUpdate{item.build, item.version, archive};
            break;
        }
    }
    return best;
}

}  // namespace vt
