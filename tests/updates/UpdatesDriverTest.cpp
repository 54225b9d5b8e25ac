// The update driver against a fake engine: each row plays a sequence of engine calls and the person's
// clicks, then reads what the settings row would show and what the engine was answered.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "updates/Updates.h"

namespace vt {
namespace {

// Plays engine callbacks and clicks against Updates and compares the resulting title, note, flags
// and answers. The Harness holds the Updates object and a log; constructing Updates runs a factory
// that makes a FakeEngine, whose start() puts the driver into the log. From then on the steps
// reach the driver through that pointer, and its replies and acknowledgements land in the same
// log. Everything runs synchronously, so the results can be read right after the last step. This
// sentence is the note most phases show, with the host taken from the build data.
const QString kSentence = QStringLiteral("Checked once a day from updates.example.");

// What the fake engine saw; shared with the test because the driver owns the engine.
struct EngineLog {
    // Null until start() has run, and not owned. A build without a feed makes no engine, so its
    // steps must not use the driver.
    UpdateDriver* driver = nullptr;
    bool made = false;
    // Counts the checks that reached the engine; a click that goes on with a waiting update or is
    // held back does not add to it.
    int checks = 0;
    std::vector<std::string> answers;  // "install", "skip", "dismiss", in the order given
    int acks = 0;
};

// Records what it is asked and does nothing by itself except confirm a check, so the test decides
// when each other callback comes.
class FakeEngine final : public UpdateEngine {
public:
    FakeEngine(std::shared_ptr<EngineLog> log, std::optional<QString> startError, bool canCheckNow)
        : log_(std::move(log)), startError_(std::move(startError)), canCheckNow_(canCheckNow) {}
    // The driver is noted even when an error is returned, so the log is filled in either way.
    std::optional<QString> start(UpdateDriver& driver) override {
        log_->driver = &driver;
        return startError_;
    }
    bool canCheckForUpdates() const override { return canCheckNow_; }
    // Calls back before returning, so the title already reads "Checking…" when Updates::check()
    // comes back.
    void checkForUpdates() override {
        ++log_->checks;
        log_->driver->userInitiatedCheckStarted();
    }
    bool relaunchAfterStop() override { return false; }

private:
    std::shared_ptr<EngineLog> log_;
    std::optional<QString> startError_;
    bool canCheckNow_;
};

struct Harness {
    std::shared_ptr<EngineLog> log = std::make_shared<EngineLog>();
    std::unique_ptr<Updates> updates;
    UpdateDriver& driver() { return *log->driver; }
    // The lambda holds its own share of the log, so the driver may keep a reply for later. Replies
    // to different finds write to one list, so a row tells them apart by number and order, not by
    // version.
    UpdateReply reply() {
        return [log = log](UpdateChoice c) {
            log->answers.push_back(c == UpdateChoice::install ? "install"
                                   : c == UpdateChoice::skip  ? "skip"
                                                              : "dismiss");
        };
    }
    UpdateAck ack() {
        return [log = log] { ++log->acks; };
    }
};

using Step = std::function<void(Harness&)>;

Step check() { return [](Harness& h) { h.updates->check(); }; }
Step install() { return [](Harness& h) { h.updates->install(); }; }
// Captures the version as a pointer, so it must outlive the step; the rows pass string literals.
// The stage defaults to the one where the driver waits for the person's go-ahead.
Step found(const char* version, UpdateStage stage = UpdateStage::notDownloaded) {
    return [=](Harness& h) { h.driver().updateFound({QString::fromUtf8(version), 2}, stage, h.reply()); };
}
Step notFound() { return [](Harness& h) { h.driver().updateNotFound(h.ack()); }; }
Step error(const char* message) {
    return [=](Harness& h) { h.driver().updaterError(QString::fromUtf8(message), h.ack()); };
}
Step downloadStarted() { return [](Harness& h) { h.driver().downloadStarted(); }; }
Step expected(uint64_t n) { return [=](Harness& h) { h.driver().downloadExpectedLength(n); }; }
Step received(uint64_t n) { return [=](Harness& h) { h.driver().downloadReceivedData(n); }; }
Step extractionStarted() { return [](Harness& h) { h.driver().extractionStarted(); }; }
Step ready() { return [](Harness& h) { h.driver().readyToInstallAndRelaunch(h.reply()); }; }
Step dismissed() { return [](Harness& h) { h.driver().cycleDismissed(); }; }

// Rows fill this by position, so a new field belongs at the end, and a row that sets a late field
// must write out those before it. The defaults describe an idle driver with a feed and a working
// engine.
struct Row {
    const char* name;
    std::vector<Step> steps;
    QString title;
    QString note;
    bool available = false;
    // What the settings row offers, not what the engine says: with engineCanCheck false an idle
    // driver still reports true here.
    bool canCheck = true;
    std::vector<std::string> answers = {};
    int checks = 0;
    int acks = 0;
    bool hasFeed = true;
    std::optional<QString> startError = std::nullopt;
    bool engineCanCheck = true;
};

const QString kReadyNote = QStringLiteral("Vantory restarts to finish. Your history is kept.");

TEST(UpdatesDriver, CallbackSequences) {
    // The percentage needs care with rounding: 29 of 100 must give 29, though 0.29 * 100 in double
    // is just under 29 and would be cut to 28. 700 + 700 of 1024 would be 136 % and stops at 100.
    // Once install is asked, later finds are answered at once, until an error or a dismissed cycle
    // ends that; then found("2.1") waits for a click again. Dismissal resets a check or a
    // download, but leaves a waiting update, an error or "up to date" on show.
    const std::vector<Row> rows = {
        {"no feed: off, and check does nothing", {check()}, "Updates are off in this build", "",
         false, false, {}, 0, 0, /*hasFeed*/ false},
        {"updater failed to start", {check()}, "The update didn't work",
         "Updates are off: the install folder is read-only", false, false, {}, 0, 0, true,
         QStringLiteral("the install folder is read-only")},
        {"started and idle", {}, "Updates install automatically", kSentence},
        {"check runs when the engine can check", {check()}, "Checking…", kSentence, false, false, {}, 1},
        {"check changes nothing when the engine cannot check", {check()}, "Updates install automatically",
         kSentence, false, true, {}, 0, 0, true, std::nullopt, false},
        {"found: waits for the go-ahead", {check(), found("2.0")}, "Vantory 2.0 is ready", kReadyNote, true,
         true, {}, 1},
        {"found then Install", {found("2.0"), install()}, "Downloading… 0%", kSentence, false, false,
         {"install"}},
        {"found then Check now goes on with it", {found("2.0"), check()}, "Downloading… 0%", kSentence, false,
         false, {"install"}, 0},
        {"answered exactly once", {found("2.0"), install(), install(), check()}, "Downloading… 0%", kSentence,
         false, false, {"install"}, 0, 0, true, std::nullopt, false},
        {"install without a waiting update does nothing", {install()}, "Updates install automatically",
         kSentence, false, true, {}},
        {"found again after install was asked is answered at once", {found("2.0"), install(), found("2.1")},
         "Downloading… 0%", kSentence, false, false, {"install", "install"}},
        {"found while already installing is answered at once", {found("2.0", UpdateStage::installing)},
         "Downloading… 0%", kSentence, false, false, {"install"}},
        {"a later find replaces the waiting question", {found("2.0"), found("2.1"), install()},
         "Downloading… 0%", kSentence, false, false, {"install"}},
        {"progress 512 of 1024", {downloadStarted(), expected(1024), received(512)}, "Downloading… 50%",
         kSentence, false, false},
        {"more than expected stops at 100 %", {downloadStarted(), expected(1024), received(700), received(700)},
         "Downloading… 100%", kSentence, false, false},
        {"no length stays at 0 %", {downloadStarted(), received(512)}, "Downloading… 0%", kSentence, false,
         false},
        {"29 of 100 bytes is 29 %", {downloadStarted(), expected(100), received(29)}, "Downloading… 29%",
         kSentence, false, false},
        {"a new download forgets the last one's length",
         {downloadStarted(), expected(1024), received(1024), downloadStarted(), received(512)},
         "Downloading… 0%", kSentence, false, false},
        {"an error with empty text", {check(), error("")}, "The update didn't work", "Try again in a moment.",
         false, true, {}, 1, 1},
        {"an error shows its text", {error("The server said no.")}, "The update didn't work",
         "The server said no.", false, true, {}, 0, 1},
        {"an error drops the waiting question", {found("2.0"), error("Lost."), install()},
         "The update didn't work", "Lost.", false, true, {}, 0, 1},
        {"after an error a check starts again", {error("Lost."), check()}, "Checking…", kSentence, false,
         false, {}, 1, 1},
        {"an error ends the install answer", {found("2.0"), install(), error("Lost."), found("2.1")},
         "Vantory 2.1 is ready", kReadyNote, true, true, {"install"}, 0, 1},
        {"not found", {check(), notFound()}, "Vantory is up to date", kSentence, false, true, {}, 1, 1},
        {"unpacking", {extractionStarted()}, "Installing…", kSentence, false, false},
        {"ready to install is answered at once", {extractionStarted(), ready()}, "Installing…", kSentence,
         false, false, {"install"}},
        {"dismissed while an update waits", {found("2.0"), dismissed()}, "Vantory 2.0 is ready", kReadyNote,
         true},
        {"dismissed after up to date", {notFound(), dismissed()}, "Vantory is up to date", kSentence, false,
         true, {}, 0, 1},
        {"dismissed after an error", {error("Lost."), dismissed()}, "The update didn't work", "Lost.", false,
         true, {}, 0, 1},
        {"dismissed during a download", {found("2.0"), install(), received(10), dismissed()},
         "Updates install automatically", kSentence, false, true, {"install"}},
        {"dismissed while checking", {check(), dismissed()}, "Updates install automatically", kSentence, false,
         true, {}, 1},
        {"a dismissed cycle ends the install answer", {found("2.0"), install(), dismissed(), found("2.1")},
         "Vantory 2.1 is ready", kReadyNote, true, true, {"install"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Harness h;
        Updates::Build build{row.hasFeed, "2.3", "41", "updates.example"};
        std::shared_ptr<EngineLog> log = h.log;
        // The factory captures locals by reference, which holds because it runs while Updates is
        // being constructed.
        h.updates = std::make_unique<Updates>(build, [&]() -> std::unique_ptr<UpdateEngine> {
            log->made = true;
            return std::make_unique<FakeEngine>(log, row.startError, row.engineCanCheck);
        });
        // Checked before the steps, so it shows that construction alone makes the engine, and that
        // no feed means no engine.
        EXPECT_EQ(log->made, row.hasFeed);
        for (const Step& step : row.steps) step(h);
        EXPECT_EQ(h.updates->statusTitle().toStdString(), row.title.toStdString());
        EXPECT_EQ(h.updates->statusNote().toStdString(), row.note.toStdString());
        EXPECT_EQ(h.updates->available(), row.available);
        EXPECT_EQ(h.updates->canCheck(), row.canCheck);
        // Comparing the whole list also catches an answer given twice or one given without a
        // question.
        EXPECT_EQ(log->answers, row.answers);
        EXPECT_EQ(log->checks, row.checks);
        EXPECT_EQ(log->acks, row.acks);
    }
}

TEST(UpdatesDriver, PhaseChangesAreSignalled) {
    Harness h;
    std::shared_ptr<EngineLog> log = h.log;
    h.updates = std::make_unique<Updates>(Updates::Build{true, "1", "1", "x"},
                                          [&] { return std::make_unique<FakeEngine>(log, std::nullopt, true); });
    int changes = 0;
    // Connected after construction, so changes made while starting up are not counted.
    QObject::connect(h.updates.get(), &Updates::phaseChanged, [&] { ++changes; });
    h.updates->check();
    EXPECT_EQ(changes, 1);
    h.driver().downloadStarted();
    h.driver().downloadExpectedLength(4);
    h.driver().downloadReceivedData(1);
    h.driver().downloadReceivedData(1);
    // Two single bytes of 4 add up to 0.5, so received data is a sum of pieces and not a running
    // total. The value is exact in binary, which makes plain equality fine.
    EXPECT_EQ(h.updates->phase(), Updates::Phase::downloading(0.5));
    // One change from the check and three from the four download calls: the length alone leaves
    // the share at 0, then the bytes move it to 0.25 and 0.5.
    EXPECT_EQ(changes, 4);
}

TEST(UpdatesDriver, FeedOverrideComesFromTheEnvironmentOnly) {
    struct Case {
        const char* value;  // nullptr: unset
        std::optional<std::string> expected;
    };
    // A variable that is set but empty still counts as an override, with empty text; only an unset
    // one gives none.
    const Case cases[] = {{nullptr, std::nullopt}, {"", ""}, {"http://127.0.0.1:8/feed", "http://127.0.0.1:8/feed"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        // Set before Updates is built, so the test holds whether the variable is read at
        // construction or when asked for.
        test::ScopedEnv env("VANTORY_FEED_URL", c.value);
        Harness h;
        std::shared_ptr<EngineLog> log = h.log;
        h.updates = std::make_unique<Updates>(
            Updates::Build{true, "1", "1", "x"}, [&] { return std::make_unique<FakeEngine>(log, std::nullopt, true); });
        std::optional<QString> got = h.driver().feedURLOverride();
        // Has to stop the test on a mismatch, because the comparison below dereferences the
        // expected value.
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_EQ(got->toStdString(), *c.expected);
        }
    }
}

TEST(UpdatesDriver, AutomaticChecksAreOnWithoutAsking) {
    Harness h;
    std::shared_ptr<EngineLog> log = h.log;
    h.updates = std::make_unique<Updates>(Updates::Build{true, "1", "1", "x"},
                                          [&] { return std::make_unique<FakeEngine>(log, std::nullopt, true); });
    // Stays empty if the driver does not answer before the call returns, which the assertion then
    // reports.
    std::optional<std::pair<bool, bool>> answer;
    h.driver().automaticCheckPermission([&](bool on, bool profile) { answer = {on, profile}; });
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->first);
    // The second flag is the profile one: checks are switched on, but sending a profile is
    // declined.
    EXPECT_FALSE(answer->second);
}

TEST(UpdatesDriver, VersionText) {
    EXPECT_EQ(Updates::version({false, "2.3", "41", ""}).toStdString(), "2.3 (41)");
    // Empty fields fall back one by one to "1.0" and "1", so the text is never just a pair of
    // brackets.
    EXPECT_EQ(Updates::version({false, "", "", ""}).toStdString(), "1.0 (1)");
}

}  // namespace
}  // namespace vt
