// Unpacking update archives: plain trees come out as they are; entries that would write or point
// outside the folder stop the unpacking.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "TarBuilder.h"
#include "base/Files.h"
#include "base/SupportFolder.h"
#include "support/TestSupport.h"
#include "updates/ArchiveUnpack.h"

namespace vt {
namespace {

using test::TarEntry;
using Kind = TarEntry::Kind;

// Both rules are given text alone here, with nothing set up on disk; links that mislead only once
// they are followed are covered by the chain case in RefusesEntriesThatLeaveTheFolder.
TEST(ArchiveUnpack, PathAndLinkRules) {
    const std::pair<const char*, bool> paths[] = {
        {"bin/vantory", true}, {"./bin/vantory", true}, {"a/./b", true}, {"a..b/c", true},
        {"/etc/passwd", false}, {"../x", false}, {"bin/../../x", false}, {"bin/..", false}, {"", false},
    };
    // archivePathProblem returns the problem or nothing, so an empty result means the path is
    // fine. "a..b/c" passes because ".." counts only as a whole component, while "bin/.." is
    // refused although it would end at the folder itself.
    for (const auto& [path, fine] : paths) EXPECT_EQ(!archivePathProblem(path), fine) << path;

    struct Link {
        const char* at;
        const char* target;
        bool inside;
    };
    // A target is read from the folder that holds the link, not from the link itself. For a link
    // at "a/b/c" that folder is "a/b": "../../x" climbs two levels to the root and stays inside,
    // "../../../x" climbs one too many. "a/x" may point at the root with "..", but "x" with ".."
    // is already above it.
    const Link links[] = {
        {"lib/libv.so.1", "libv.so", true},       {"bin/v", "../lib/v", true},   {"a/b/c", "../../x", true},
        {"a/b/c", "../../../x", false},           {"x", "..", false},            {"x", "/etc/passwd", false},
        {"a/x", "..", true},                      {"x", "", false},              {"a/x", "b/../../..", false},
    };
    for (const Link& l : links) EXPECT_EQ(linkTargetStaysInside(l.at, l.target), l.inside) << l.at << " -> " << l.target;
}

TEST(ArchiveUnpack, WritesAPlainTreeWithSafePermissions) {
    test::TempDir dir;
    // The stub brings ordinary folders, files and a symlink; the entries added below bring the
    // loose modes, the "./" prefix with a trailing slash, and the hard link.
    std::vector<TarEntry> entries = test::stubBuild(4);
    entries.push_back({"./share/", Kind::folder, "", 0775});
    entries.push_back({"share/setuid", Kind::file, "x", 04777});
    // A hard link names its target from the root of the archive, so it is "share/setuid" and not
    // "setuid", and the target has to come earlier in the list.
    entries.push_back({"share/same", Kind::hardlink, "share/setuid"});
    ASSERT_EQ(unpackArchive(test::makeTarGz(entries), dir.path()), std::nullopt);

    EXPECT_EQ(readFile(dir / "lib/vantory/libvantory-app.so.1"), "library of build 4");
    EXPECT_EQ(readLink(dir / "lib/vantory/libvantory-app.so.1"), "libvantory-app.so");
    struct stat st{};
    ASSERT_EQ(::stat((dir / "bin/vantory").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    ASSERT_EQ(::stat((dir / "share/setuid").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);  // no set-id, nothing others may write
    // Two names for one inode show that the entry became a real hard link and not a copy.
    EXPECT_EQ(st.st_nlink, 2u);
    ASSERT_EQ(::stat((dir / "share").c_str(), &st), 0);
    // Folders lose the group's write bit too: 0775 in the archive becomes 0755 on disk.
    EXPECT_EQ(st.st_mode & 07777, 0755u);
}

TEST(ArchiveUnpack, StopsAtItsBoundOfUnpackedBytes) {
    std::vector<TarEntry> empties;
    // These files hold no content at all, yet a tar header takes 512 bytes, so 2,000 of them come
    // to at least 1,000 KiB. That passes a bound of 512 KiB and fits in 4 MiB, so the bound has to
    // count headers and not just file contents.
    for (int i = 0; i < 2000; ++i) empties.push_back({"e/" + std::to_string(i), Kind::file, ""});
    struct Case {
        const char* what;
        std::vector<TarEntry> entries;
        uint64_t bound;
        bool fits;
    };
    const Case cases[] = {
        {"4 MiB of zeros, bound 1 MiB", {{"zeros", Kind::file, std::string(size_t{4} << 20, '\0')}}, 1 << 20, false},
        {"4 MiB of zeros, bound 8 MiB", {{"zeros", Kind::file, std::string(size_t{4} << 20, '\0')}}, 8 << 20, true},
        {"2,000 empty files, bound 512 KiB", empties, 512 << 10, false},
        {"2,000 empty files, bound 4 MiB", empties, 4 << 20, true},
    };
    for (const Case& c : cases) {
        test::TempDir dir;
        std::string bytes = test::makeTarGz(c.entries);
        // A small input proves that the bound acts on what comes out of the decompression, not on
        // the size of the archive handed in.
        ASSERT_LT(bytes.size(), size_t{64} << 10) << c.what;  // each is small when compressed
        std::optional<std::string> error = unpackArchive(bytes, dir.path(), {}, c.bound);
        EXPECT_EQ(!error, c.fits) << c.what << ": " << error.value_or("");
        if (error) {
            EXPECT_NE(error->find("unpacks to more than"), std::string::npos) << *error;
        }
    }
}

// Each case must stop with a message that names its own reason, so an archive refused for some
// other cause doesn't pass.
TEST(ArchiveUnpack, RefusesEntriesThatLeaveTheFolder) {
    struct Case {
        const char* name;
        std::vector<TarEntry> entries;
        const char* message;
    };
    // The chain case needs the links to be followed. "d/b" points at "..", which is the root, so
    // "e" with "d/b/.." looks like "d" when read as text but leads to the parent of the root on
    // disk.
    const std::vector<Case> cases = {
        {"dot-dot path", {{"../x", Kind::file, "out"}}, "climbs out"},
        {"dot-dot inside a path", {{"bin/../../x", Kind::file, "out"}}, "climbs out"},
        {"absolute path", {{"/tmp/vantory-absolute-entry", Kind::file, "out"}}, "absolute path"},
        {"link out by dot-dot", {{"bin/up", Kind::symlink, "../../outside"}}, "leads outside"},
        {"link to an absolute path", {{"etc", Kind::symlink, "/etc"}}, "leads outside"},
        {"a chain of links that leads out",
         {{"d", Kind::folder, "", 0755}, {"d/b", Kind::symlink, ".."}, {"e", Kind::symlink, "d/b/.."}},
         "leads outside"},
        {"a link that leads nowhere", {{"dangling", Kind::symlink, "missing"}}, "leads nowhere"},
        {"hard link out", {{"h", Kind::hardlink, "../outside"}}, "climbs out"},
        {"device", {{"dev/null", Kind::device, ""}}, "special file"},
        {"not an archive", {}, "not an archive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        // Unpacking goes one level below the temporary folder, so an entry that climbs out by one
        // step, such as "../x", would land in `dir`, where the checks below look for it.
        std::string folder = dir / "in";
        ASSERT_TRUE(makeFolders(folder));
        // An empty list marks the case whose input is no archive at all; makeTarGz would turn it
        // into a valid archive without entries.
        std::string bytes = c.entries.empty() ? std::string("plain text, not a tar") : test::makeTarGz(c.entries);
        std::optional<std::string> error = unpackArchive(bytes, folder);
        ASSERT_TRUE(error);
        EXPECT_NE(error->find(c.message), std::string::npos) << *error;
        EXPECT_FALSE(exists(dir / "outside"));
        EXPECT_FALSE(exists(dir / "x"));
    }
    EXPECT_FALSE(exists("/tmp/vantory-absolute-entry"));
}

}  // namespace
}  // namespace vt
