// The feed engine under the driver, end to end: a feed and archives served on 127.0.0.1 by the test,
// archives signed with the release tool, and a stub build in a real install folder. A good update is
// swapped in and the relaunched build reports its number; every bad one ends in "failed" with the old
// install exactly as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "LoopbackServer.h"
#include "TarBuilder.h"
#include "base/BuildInfo.h"
#include "base/Files.h"
#include "base/RunTool.h"
#include "support/Services.h"
#include "support/TestSupport.h"
#include "updates/Ed25519.h"
#include "updates/FeedUpdateEngine.h"
#include "updates/Relaunch.h"
#include "updates/Updates.h"

namespace vt {
namespace {

using test::TarEntry;
using Kind = TarEntry::Kind;
using Case = Updates::Phase::Case;

// The release tool, run with the time a busy machine takes.
std::optional<ToolResult> signTool(const std::vector<std::string>& args) {
    ToolOptions options;
    options.deadline = test::patienceSpan;
    return runTool(test::built("vantory-sign"), args, options);
}

// Key pairs made once with the release tool.
struct Keys {
    // The folder is declared before the paths because members are initialised in order and both
    // paths are built from it.
    test::TempDir dir;
    std::string right = dir / "right.key";
    std::string wrong = dir / "wrong.key";
    std::string rightPublic;

    Keys() {
        // Only the right pair's public key is kept. The wrong pair serves to make signatures that
        // are well formed but don't match the key in the config.
        for (const std::string& file : {right, wrong}) {
            auto made = signTool({"keygen", file});
            EXPECT_TRUE(made && made->exitStatus == 0);
            if (file == right && made) rightPublic = ed25519FromText(made->out);
        }
        // The public key can be printed again from the secret alone.
        auto again = signTool({"public", right});
        EXPECT_TRUE(again && ed25519FromText(again->out) == rightPublic);
    }
    static std::string ed25519FromText(const std::string& text);
};

// Text that doesn't decode gives an empty key, which SetUp turns into a failure before any test
// relies on it.
std::string Keys::ed25519FromText(const std::string& text) { return ed25519::fromBase64(text).value_or(""); }

Keys& keys() {
    // Made on first use and shared by all tests in the process, so the release tool makes the keys
    // once and their folder stays until the end.
    static Keys k;
    return k;
}

// The release tool's signature of `bytes` as build `build`, version `version` (as feedOf names it).
std::string signature(const std::string& secretFile, const std::string& bytes, int build = 6,
                      const std::string& version = "6.0") {
    test::TempDir dir;
    // The tool signs a file, so the bytes go through a temporary one that is gone when this
    // returns.
    std::string file = dir.write("archive", bytes);
    // The build and the version are signed together with the bytes; a feed that names other values
    // for the same archive no longer matches the signature.
    auto signedOut = signTool({"sign", secretFile, file, std::to_string(build), version});
    EXPECT_TRUE(signedOut && signedOut->exitStatus == 0);
    return signedOut ? std::string(trim(signedOut->out)) : "";
}

struct FeedEntry {
    int build;
    std::string path;  // where the archive is served
    uint64_t length;
    std::string signature;
    // By default an entry is meant for the machine the tests run on; another value makes one that
    // the engine has to pass over.
    std::string arch = std::string(build::architecture);
};

QByteArray feedOf(const std::vector<FeedEntry>& entries) {
    // Values are put in without XML escaping, so paths, signatures and architectures must not hold
    // quotes, "&" or "<". The version is always the build number with ".0" added, so build 6 is
    // "6.0", the default that signature() signs.
    std::string xml = "<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:vantory=\"urn:x-vantory:update-feed:1\">"
                      "<channel><title>Vantory</title>";
    for (const FeedEntry& e : entries)
        xml += "<item><title>Vantory</title><vantory:build>" + std::to_string(e.build) +
               "</vantory:build><vantory:version>" + std::to_string(e.build) + ".0</vantory:version>"
               "<vantory:archive arch=\"" + e.arch + "\" url=\"" + e.path + "\" length=\"" +
               std::to_string(e.length) + "\" signature=\"" + e.signature + "\"/></item>";
    return QByteArray::fromStdString(xml + "</channel></rss>");
}

// Every path under `root` with what it is: a file's bytes, a link's target, or a folder.
std::map<std::string, std::string> snapshot(const std::string& root) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> out;
    // The iterator doesn't descend into links to folders, so `current` shows up as one entry and
    // its build isn't listed twice.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        std::string rel = it->path().string().substr(root.size());
        // Links are asked for first because is_directory follows them: `current` would be recorded
        // as a plain folder, and a changed target would go unnoticed.
        if (it->is_symlink()) out[rel] = "link " + fs::read_symlink(it->path()).string();
        else if (it->is_directory()) out[rel] = "folder";
        else out[rel] = "file " + readFile(it->path().string()).value_or("?");
    }
    return out;
}

// Each test gets a fresh install of build 5, its own server and its own work folder. The usual
// order is offer(), then config(), then runCycle(), with a snapshot of the install taken before
// the cycle when it must stay unchanged.
class UpdateEndToEnd : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.ok());
        ASSERT_FALSE(keys().rightPublic.empty());
        // Build 5 is installed and running.
        std::string stub = test::stubBuild(5)[1].content;
        home.write("install/build-5/bin/vantory", stub);
        ::chmod((home / "install/build-5/bin/vantory").c_str(), 0755);
        // Relative, as in a real install, so that it can be compared with the "build-6" a swap
        // leaves.
        ASSERT_EQ(::symlink("build-5", (home / "install/current").c_str()), 0);
    }

    FeedUpdateEngine::Config config() {
        FeedUpdateEngine::Config c;
        c.feed = server.url("/feed.xml");
        c.publicKey = keys().rightPublic;
        c.currentBuild = 5;
        c.architecture = QString::fromUtf8(build::architecture.data(), qsizetype(build::architecture.size()));
        c.installed = install::InstalledCopy{home / "install", "build-5"};
        c.workFolder = home / "support/updates";
        // Without automatic checks the only request for the feed is the one runCycle asks for.
        c.automaticChecks = false;
        // Quitting is only noted, so the test process lives on and can look at the result. The
        // callback holds the fixture, so the engine must not outlive the test.
        c.quit = [this] { quitAsked = true; };
        return c;
    }

    // Serves `archive` for build 6 under /b6.tar.gz with a feed naming `length` and `sig`.
    void offer(const std::string& archive, uint64_t length, const std::string& sig) {
        server.serve("/b6.tar.gz", QByteArray::fromStdString(archive));
        // Only build 6 should be chosen: 4 is older than the running 5, and 9 is the highest
        // number but for another architecture. Neither of those two archives is served.
        server.serve("/feed.xml", feedOf({{4, "/b4.tar.gz", 10, sig},
                                          {6, "/b6.tar.gz", length, sig},
                                          {9, "/b9.tar.gz", 10, sig, "no-such-arch"}}));
    }

    // Checks, says yes to a found update, and waits until the cycle ends one way or the other.
    std::unique_ptr<Updates> runCycle(FeedUpdateEngine::Config c) {
        auto updates = std::make_unique<Updates>(Updates::Build{true, "5.0", "5", "127.0.0.1"},
                                                 [&] { return std::make_unique<FeedUpdateEngine>(c); });
        EXPECT_TRUE(updates->hasUpdater()) << updates->statusNote().toStdString();
        updates->check();
        // These three phases end the check. Any other one means it is still under way, so the wait
        // goes on.
        auto settled = [&] {
            Case k = updates->phase().kind;
            return k == Case::available || k == Case::upToDate || k == Case::failed;
        };
        EXPECT_TRUE(test::spinUntil(settled));
        // The install is asked for only when an update was found; it then ends either in a request
        // to quit or in a failure, and a test that expects one of them checks which.
        if (updates->available()) {
            updates->install();
            EXPECT_TRUE(test::spinUntil([&] { return quitAsked || updates->phase().kind == Case::failed; }));
        }
        return updates;
    }

    test::TempDir home;
    test::LoopbackServer server;
    bool quitAsked = false;
};

// Covers the whole path: check, download, signature, unpacking, swap, quit request and start of
// the new build.
TEST_F(UpdateEndToEnd, SignedArchiveInstallsAndTheRelaunchedBuildReportsItsNumber) {
    std::string archive = test::makeTarGz(test::stubBuild(6));
    offer(archive, archive.size(), signature(keys().right, archive));
    std::unique_ptr<Updates> updates = runCycle(config());

    EXPECT_TRUE(quitAsked);
    EXPECT_EQ(updates->statusTitle().toStdString(), "Installing…");
    EXPECT_EQ(readLink(home / "install/current"), "build-6");
    // The running build keeps its files after the swap, since the old process is still using them.
    EXPECT_EQ(readFile(home / "install/build-5/bin/vantory"), test::stubBuild(5)[1].content);
    EXPECT_EQ(listDir(home / "support/updates"), std::vector<std::string>{"last-check"});  // download removed
    EXPECT_FALSE(server.requests().contains("/b9.tar.gz"));  // another architecture's newer build

    // The stop sequence's last step, in a process of its own that then ends like the application would.
    test::ScopedEnv report("VANTORY_TEST_REPORT", (home / "report").c_str());
    // The report variable is set before the fork so that the child and the program it starts
    // inherit it. The child leaves by _exit, which skips the destructors that would remove the
    // temporary folders it shares with the parent, and its exit status carries the result back.
    pid_t child = ::fork();
    if (child == 0) ::_exit(updates->relaunchAfterStop() ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The new build starts on its own after the child has ended, so its report may come a little
    // later and has to be waited for.
    EXPECT_TRUE(test::waitFor(test::patience, [&] { return readFile(home / "report") == "6"; }))
        << readFile(home / "report").value_or("(no report)");
}

TEST_F(UpdateEndToEnd, BadUpdatesFailAndLeaveTheInstallAlone) {
    // `change` says what is done to an otherwise good offer. Rows that leave it at none have a
    // valid signature and a true length, so their failure has to come from what the archive holds.
    struct Row {
        const char* name;
        std::vector<TarEntry> entries;
        const char* message;
        enum { none, flipByte, longer, shorter, wrongKey, otherBuild, otherVersion, redirectOut, missing, huge } change =
            none;
    };
    auto build6With = [](std::vector<TarEntry> extra) {
        std::vector<TarEntry> entries = test::stubBuild(6);
        entries.insert(entries.end(), extra.begin(), extra.end());
        return entries;
    };
    // The messages are parts of the status note, chosen to tell the stages apart: length,
    // signature, unpacking, contents and transfer.
    const std::vector<Row> rows = {
        {"one flipped byte", test::stubBuild(6), "not signed by Vantory's key", Row::flipByte},
        {"the feed names a longer length", test::stubBuild(6), "not the", Row::longer},
        {"the feed names a shorter length", test::stubBuild(6), "sent more than expected", Row::shorter},
        {"signed with another key", test::stubBuild(6), "not signed by Vantory's key", Row::wrongKey},
        {"signed as build 7", test::stubBuild(6), "not signed by Vantory's key as build 6", Row::otherBuild},
        {"signed as version 6.1", test::stubBuild(6), "not signed by Vantory's key as build 6 (6.0)", Row::otherVersion},
        {"unpacks past the bound", build6With({{"share/zeros", Kind::file, std::string(size_t{4} << 20, '\0')}}),
         "unpacks to more than 1 MB", Row::huge},
        {"an entry ../x", build6With({{"../x", Kind::file, "out"}}), "climbs out"},
        {"an absolute path", build6With({{"/tmp/vantory-update-absolute", Kind::file, "out"}}), "absolute path"},
        {"a link that leads out", build6With({{"lib/escape", Kind::symlink, "../../../outside"}}), "leads outside"},
        {"no program in it", {{"lib/vantory/libvantory-app.so", Kind::file, "x"}}, "holds no bin/vantory"},
        {"redirected to plain http elsewhere", test::stubBuild(6), "redirected", Row::redirectOut},
        {"missing on the server", test::stubBuild(6), "status 404", Row::missing},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // All rows share one fixture, so what an earlier row left has to be reset.
        quitAsked = false;
        std::string archive = test::makeTarGz(row.entries);
        // Signed before the byte is flipped below, so in that row the signature belongs to the
        // unharmed archive.
        std::string sig = signature(row.change == Row::wrongKey ? keys().wrong : keys().right, archive,
                                    row.change == Row::otherBuild ? 7 : 6, row.change == Row::otherVersion ? "6.1" : "6.0");
        // With an archive of 1,000 bytes the feed would say 1,001 for `longer`, so the download
        // ends one byte early, and 999 for `shorter`, so the server sends one byte more than
        // allowed.
        uint64_t length = archive.size() + (row.change == Row::longer ? 1 : 0) - (row.change == Row::shorter ? 1 : 0);
        // Flipping a bit keeps the size the same, so the length check passes and the signature has
        // to catch the change.
        if (row.change == Row::flipByte) archive[archive.size() / 2] ^= 0x01;
        offer(archive, length, sig);
        // The archive is still served under this path, but the server looks at redirects first.
        if (row.change == Row::redirectOut) server.redirect("/b6.tar.gz", QUrl("http://10.0.0.1/b6.tar.gz"));
        if (row.change == Row::missing) server.remove("/b6.tar.gz");
        const auto before = snapshot(home / "install");

        FeedUpdateEngine::Config c = config();
        // The 4 MiB of zeros shrink to a small download with a valid signature and only exceed
        // this 1 MiB bound while being unpacked.
        if (row.change == Row::huge) c.maxUnpackedBytes = size_t{1} << 20;
        std::unique_ptr<Updates> updates = runCycle(c);
        EXPECT_EQ(updates->statusTitle().toStdString(), "The update didn't work");
        EXPECT_NE(updates->statusNote().indexOf(QString::fromUtf8(row.message)), -1)
            << updates->statusNote().toStdString();
        EXPECT_FALSE(quitAsked);
        // A failed update must not block the next try.
        EXPECT_TRUE(updates->canCheck());
        EXPECT_EQ(snapshot(home / "install"), before);
        // Neither the download nor any half-unpacked tree may stay behind in the work folder; only
        // the record of the check does.
        EXPECT_EQ(listDir(home / "support/updates"), std::vector<std::string>{"last-check"});
        EXPECT_FALSE(exists(home / "outside"));
        // Nothing was swapped in, so there must be nothing to start when the application stops.
        EXPECT_FALSE(updates->relaunchAfterStop());
        // Clears the redirect as well as the body; a redirect left behind would hide the archive
        // of a later row.
        server.remove("/b6.tar.gz");
    }
    EXPECT_FALSE(exists("/tmp/vantory-update-absolute"));
}

// The release tool reads the build number as the feed does, and signs a missing version as the feed reader
// fills it in (the number as it writes it): a typo never signs some other build, and "06" without a
// version signs what an item of build 06 without a version is read as. Signatures are deterministic, so
// equal ones mean equal statements.
TEST(UpdateSigning, TheBuildArgumentIsReadAsTheFeedReadsIt) {
    test::TempDir dir;
    const std::string archive = dir.write("archive", "bytes");
    // Takes the build and, if given, the version as the tool's last arguments. A refusal by the
    // tool comes back as nullopt, so it can be compared like a signature.
    auto sign = [&](std::vector<std::string> buildAndVersion) -> std::optional<std::string> {
        std::vector<std::string> args{"sign", keys().right, archive};
        args.insert(args.end(), buildAndVersion.begin(), buildAndVersion.end());
        auto out = signTool(args);
        if (!out || out->exitStatus != 0) return std::nullopt;
        return std::string(trim(out->out));
    };
    // Each is refused whole, not read up to the first odd character: "4l" must not sign build 4.
    // The last has 19 digits and would still fit a signed 64-bit number, so the limit on build
    // numbers lies lower.
    for (const char* typo : {"4l", "6.0", "-6", "0", "1234567890123456789"}) EXPECT_EQ(sign({typo}), std::nullopt) << typo;
    // The version is given here as "6", the value that the calls below, which leave it out, have
    // to arrive at.
    const std::optional<std::string> six = sign({"6", "6"});
    ASSERT_TRUE(six);
    EXPECT_EQ(sign({"06"}), six);
    EXPECT_EQ(sign({" 6 "}), six);
}

TEST_F(UpdateEndToEnd, AnOlderSignedReleaseServedAsANewerBuildIsRefused) {
    // Build 4, genuinely signed when it came out, offered again by a feed that calls it build 6.
    std::string old = test::makeTarGz(test::stubBuild(4));
    // The bytes and the length are right and the signature is genuine, but it was made for build 4
    // and "4.0" while the feed says 6 and "6.0". Only the build and version within the signed
    // statement tell them apart.
    offer(old, old.size(), signature(keys().right, old, 4, "4.0"));
    const auto before = snapshot(home / "install");
    std::unique_ptr<Updates> updates = runCycle(config());
    EXPECT_EQ(updates->statusTitle().toStdString(), "The update didn't work");
    EXPECT_NE(updates->statusNote().indexOf(QStringLiteral("not signed by Vantory's key as build 6")), -1)
        << updates->statusNote().toStdString();
    EXPECT_FALSE(quitAsked);
    EXPECT_EQ(snapshot(home / "install"), before);
    EXPECT_EQ(readLink(home / "install/current"), "build-5");  // the running build stays the current one
    EXPECT_FALSE(updates->relaunchAfterStop());
}

TEST_F(UpdateEndToEnd, FeedOutcomes) {
    std::string archive = test::makeTarGz(test::stubBuild(6));
    std::string sig = signature(keys().right, archive);
    // Build 5 is the running one, so an equal number must not count as an update either.
    const QByteArray olderOrEqual = feedOf({{4, "/b4.tar.gz", 10, sig}, {5, "/b5.tar.gz", 10, sig}});
    struct Row {
        const char* name;
        const char* feedPath;            // where the build's feed points
        std::optional<std::string> env;  // VANTORY_FEED_URL, a path on the server ("" for empty)
        Case expected;
        const char* message = "";
        std::function<void(FeedUpdateEngine::Config&, test::LoopbackServer&)> tweak = {};
    };
    // In the second row the build's own feed is missing, so "up to date" can only come from the
    // feed the environment names. An empty address there is an error of its own and doesn't fall
    // back to the build's feed, which would have answered.
    const std::vector<Row> rows = {
        {"only older or equal builds", "/feed.xml", std::nullopt, Case::upToDate},
        {"the environment names another feed", "/missing.xml", "/feed.xml", Case::upToDate},
        {"the build's feed is missing", "/missing.xml", std::nullopt, Case::failed, "status 404"},
        {"an empty feed address in the environment", "/feed.xml", "", Case::failed, "not a secure"},
        {"a feed larger than the limit", "/feed.xml", std::nullopt, Case::failed, "more than expected",
         [](FeedUpdateEngine::Config& c, test::LoopbackServer&) { c.feedLimits.maxBytes = 64; }},
        {"a feed that never comes", "/stalled.xml", std::nullopt, Case::failed, "took too long",
         [](FeedUpdateEngine::Config& c, test::LoopbackServer& s) {
             // Well below the ten seconds that spinUntil waits, so the engine's own deadline ends
             // the check and not the test's.
             c.feedLimits.total = std::chrono::milliseconds(300);
             s.stall("/stalled.xml");
         }},
        {"a feed with a document type", "/dtd.xml", std::nullopt, Case::failed, "document type",
         [](FeedUpdateEngine::Config&, test::LoopbackServer& s) {
             s.serve("/dtd.xml", "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY a \"b\">]><rss>&a;</rss>");
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server.serve("/feed.xml", olderOrEqual);
        FeedUpdateEngine::Config c = config();
        c.feed = server.url(QString::fromUtf8(row.feedPath));
        // Runs after the common settings, so a row can override them, and before the engine gets
        // its copy.
        if (row.tweak) row.tweak(c, server);
        // Three cases: no value leaves the variable unset, an empty one sets it to nothing, and a
        // path becomes a full address on this server, whose port is known only at run time.
        std::string envValue = row.env ? (row.env->empty() ? "" : server.url(QString::fromStdString(*row.env)).toString().toStdString()) : "";
        test::ScopedEnv env("VANTORY_FEED_URL", row.env ? envValue.c_str() : nullptr);
        // Checking a feed alone, whatever comes of it, must not touch the install.
        const auto before = snapshot(home / "install");
        std::unique_ptr<Updates> updates = runCycle(c);
        EXPECT_EQ(int(updates->phase().kind), int(row.expected)) << updates->statusTitle().toStdString();
        EXPECT_NE(updates->statusNote().indexOf(QString::fromUtf8(row.message)), -1)
            << updates->statusNote().toStdString();
        EXPECT_EQ(snapshot(home / "install"), before);
    }
}

TEST_F(UpdateEndToEnd, AutomaticChecksAnnounceUpdatesAndFailQuietly) {
    std::string archive = test::makeTarGz(test::stubBuild(6));
    struct Row {
        const char* name;
        bool offered;  // else the feed is missing
        Case expected;
    };
    // A failed automatic check goes back to idle instead of showing a failure, unlike the same
    // failure in a check the user asked for.
    const Row rows[] = {{"an update is found", true, Case::available}, {"the feed is missing", false, Case::idle}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Takes away the feed of the row before, so the second row meets a missing one.
        server.remove("/feed.xml");
        ::unlink((home / "support/updates/last-check").c_str());  // else the next check is a day away
        if (row.offered) offer(archive, archive.size(), signature(keys().right, archive));
        FeedUpdateEngine::Config c = config();
        c.automaticChecks = true;
        c.firstAutomaticCheck = std::chrono::seconds(0);
        // The server's list of requests grows over all rows, so the count is taken before the
        // engine starts. If the first row has left one request, the second has to wait for two.
        int asked = int(server.requests().count("/feed.xml"));
        Updates updates(Updates::Build{true, "5.0", "5", "127.0.0.1"},
                        [&] { return std::make_unique<FeedUpdateEngine>(c); });
        ASSERT_TRUE(test::spinUntil([&] { return server.requests().count("/feed.xml") > asked; }));
        // Idle is also the phase before a check, so reaching it proves nothing. For that row the
        // condition never holds and the loop runs its full second, which gives a wrongly shown
        // failure time to appear; the result is judged on the next line.
        test::spinUntil([&] { return updates.phase().kind == row.expected && row.expected != Case::idle; }, 1);
        EXPECT_EQ(int(updates.phase().kind), int(row.expected)) << updates.statusTitle().toStdString();
        // The time of the check is recorded after a failure too.
        EXPECT_TRUE(exists(home / "support/updates/last-check"));
    }
}

TEST(UpdateEngineStart, ReasonsItCannotStart) {
    test::TempDir dir;
    struct Row {
        const char* name;
        std::function<void(FeedUpdateEngine::Config&)> change;
        const char* note;
    };
    const std::vector<Row> rows = {
        {"no key in the build", [](FeedUpdateEngine::Config& c) { c.publicKey.clear(); },
         "Updates are off: this build has no valid key to check updates with."},
        {"not an installed copy",
         [](FeedUpdateEngine::Config& c) {
             c.installed.reset();
             // Takes the real reason from the layout check. The expected note names /usr/bin/dash,
             // so this row holds on systems where sh is a link to dash, as on Debian.
             c.notInstalled = install::findInstalledCopy("/usr/bin/sh").problem;
         },
         "Updates are off: this copy (/usr/bin/dash) was not installed with `make install`, so it cannot replace "
         "itself; a copy from a system package is updated by its package manager."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FeedUpdateEngine::Config c;
        // An Ed25519 public key is 32 bytes long, so this one has a valid form and the engine
        // would have all it needs; what the row changes is then the only reason not to start.
        c.publicKey = std::string(32, 'k');
        c.installed = install::InstalledCopy{dir.path(), "build-1"};
        c.workFolder = dir / "work";
        row.change(c);
        Updates updates(Updates::Build{true, "1.0", "1", "x"}, [&] { return std::make_unique<FeedUpdateEngine>(c); });
        // An engine that can't start leaves no updater, yet the reason must still reach the user
        // through the status.
        EXPECT_FALSE(updates.hasUpdater());
        EXPECT_FALSE(updates.canCheck());
        EXPECT_EQ(updates.statusTitle().toStdString(), "The update didn't work");
        // The whole sentence is compared, not a part of it, as this is the text the user reads.
        EXPECT_EQ(updates.statusNote().toStdString(), row.note);
    }
}

TEST(Relaunch, StartsTheProgramOnlyAfterTheOldProcessEnded) {
    test::TempDir dir;
    std::string program = dir.write("vantory", test::stubBuild(8)[1].content);
    ::chmod(program.c_str(), 0755);
    test::ScopedEnv report("VANTORY_TEST_REPORT", (dir / "report").c_str());
    // The old process would run for 30 seconds by itself, far longer than the pause below, so its
    // end comes from stop().
    test::BackgroundProcess old("/bin/sleep", {"30"});
    ASSERT_TRUE(old.running());
    // Returns while the old process is still running; the wait for its end goes on elsewhere.
    ASSERT_TRUE(startAfterExit(program, old.pid()));
    ::usleep(300'000);
    // No report after 0.3 seconds shows that the new program is being held back. Without this
    // check, one that started at once would pass as well.
    EXPECT_FALSE(exists(dir / "report"));
    old.stop();
    // The stub writes its build number without a newline, so the report is exactly "8". It is
    // polled for because the start follows the old process's end with some delay.
    EXPECT_TRUE(test::waitFor(test::patience, [&] { return readFile(dir / "report") == "8"; }));
}

}  // namespace
}  // namespace vt
