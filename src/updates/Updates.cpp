#include "updates/Updates.h"

#include <cmath>
#include <cstdlib>

#include "base/BuildInfo.h"

namespace vt {

namespace {

QString fromView(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

}  // namespace

bool Updates::Phase::operator==(const Phase& o) const {
    if (kind != o.kind) return false;
    switch (kind) {
    case Case::available:
    case Case::failed: return text == o.text;
    case Case::downloading: return fraction == o.fraction;
    default: return true;
    }
}

Updates::Build Updates::Build::ofThisBuild() {
    return {!build::updateFeed.empty(), fromView(build::version), fromView(build::number),
            fromView(build::updateHost)};
}

QString Updates::version() { return version(Build::ofThisBuild()); }

QString Updates::version(const Build& build) {
    QString shown = build.version.isEmpty() ? QStringLiteral("1.0") : build.version;
    QString number = build.number.isEmpty() ? QStringLiteral("1") : build.number;
    return shown + QStringLiteral(" (") + number + QStringLiteral(")");
}

Updates::Updates(Build build, const EngineMaker& makeEngine, QObject* parent)
    : QObject(parent), build_(std::move(build)) {
    if (!build_.hasFeed) return;  // no feed: updates are off in this build
    // Stored before it starts: a starting engine may already ask its first question.
    engine_ = makeEngine ? makeEngine() : nullptr;
    if (!engine_) return;
    if (std::optional<QString> problem = engine_->start(*this)) {
        engine_.reset();
        phase_ = Phase::failed(QStringLiteral("Updates are off: ") + *problem);
    }
}

Updates::~Updates() = default;

bool Updates::canCheck() const {
    if (!engine_) return false;
    using C = Phase::Case;
    return phase_.kind != C::downloading && phase_.kind != C::checking && phase_.kind != C::installing;
}

QString Updates::statusTitle() const {
    using C = Phase::Case;
    switch (phase_.kind) {
    case C::available: return QStringLiteral("Vantory ") + phase_.text + QStringLiteral(" is ready");
    case C::downloading: {
        // Whole percent, truncated; the small allowance keeps 29 of 100 bytes from reading 28 %.
        double percent = std::floor(phase_.fraction * 100.0 + 1e-9);
        return QStringLiteral("Downloading… %1%").arg(qint64(percent));
    }
    case C::failed: return QStringLiteral("The update didn't work");
    case C::idle:
        return engine_ ? QStringLiteral("Updates install automatically")
                       : QStringLiteral("Updates are off in this build");
    case C::checking: return QStringLiteral("Checking…");
    case C::upToDate: return QStringLiteral("Vantory is up to date");
    case C::installing: return QStringLiteral("Installing…");
    }
    return {};
}

QString Updates::statusNote() const {
    switch (phase_.kind) {
    case Phase::Case::available: return QStringLiteral("Vantory restarts to finish. Your history is kept.");
    case Phase::Case::failed: return phase_.text;
    // A build without updates checks nothing.
    default: return engine_ ? QStringLiteral("Checked once a day from ") + build_.host + QStringLiteral(".") : QString();
    }
}

void Updates::check() {
    if (answerInstall()) return;
    if (engine_ && engine_->canCheckForUpdates()) engine_->checkForUpdates();
}

void Updates::install() { answerInstall(); }

bool Updates::relaunchAfterStop() { return engine_ && engine_->relaunchAfterStop(); }

bool Updates::answerInstall() {
    if (!answer_) return false;
    installAsked_ = true;
    UpdateReply reply = std::exchange(answer_, nullptr);
    setPhase(Phase::downloading(0));
    reply(UpdateChoice::install);
    return true;
}

void Updates::setPhase(Phase phase) {
    if (phase == phase_) return;
    phase_ = std::move(phase);
    emit phaseChanged();
}

std::optional<QString> Updates::feedURLOverride() {
    // Set, even to nothing, it replaces the build's feed; the engine reports an unusable address.
    if (const char* value = std::getenv("VANTORY_FEED_URL")) return QString::fromUtf8(value);
    return std::nullopt;
}

void Updates::automaticCheckPermission(AutomaticCheckReply reply) {
    // Nobody is asked: automatic checks are on and no system profile is sent.
    reply(true, false);
}

void Updates::userInitiatedCheckStarted() { setPhase(Phase::checking()); }

void Updates::updateFound(const FoundUpdate& update, UpdateStage stage, UpdateReply reply) {
    answer_ = std::move(reply);  // an earlier question is dropped unanswered
    if (!installAsked_ && stage != UpdateStage::installing) {
        setPhase(Phase::available(update.displayVersion));
        return;
    }
    installAsked_ = true;
    UpdateReply now = std::exchange(answer_, nullptr);
    setPhase(Phase::downloading(0));
    now(UpdateChoice::install);
}

void Updates::releaseNotesDownloaded(const QByteArray&) {}

void Updates::releaseNotesFailed(const QString&) {}

void Updates::updateNotFound(UpdateAck ack) {
    setPhase(Phase::upToDate());
    ack();
}

void Updates::updaterError(const QString& message, UpdateAck ack) {
    installAsked_ = false;
    // A question left from before the error belongs to a cycle that is over: answering it later would
    // start a download the engine no longer expects.
    answer_ = nullptr;
    setPhase(Phase::failed(message.isEmpty() ? QStringLiteral("Try again in a moment.") : message));
    ack();
}

void Updates::downloadStarted() {
    // A new download: the length of an earlier one must not scale this one's progress.
    received_ = 0;
    expected_ = 0;
    setPhase(Phase::downloading(0));
}

void Updates::downloadExpectedLength(uint64_t bytes) { expected_ = bytes; }

void Updates::downloadReceivedData(uint64_t bytes) {
    received_ += bytes;
    double fraction = expected_ == 0 ? 0.0 : std::min(1.0, double(received_) / double(expected_));
    setPhase(Phase::downloading(fraction));
}

void Updates::extractionStarted() { setPhase(Phase::installing()); }

void Updates::extractionProgress(double) {}

void Updates::readyToInstallAndRelaunch(UpdateReply reply) {
    setPhase(Phase::installing());
    reply(UpdateChoice::install);
}

void Updates::installing(bool) { setPhase(Phase::installing()); }

void Updates::installedAndRelaunched(bool, UpdateAck ack) { ack(); }

void Updates::updateBroughtIntoFocus() {}

void Updates::cycleDismissed() {
    using C = Phase::Case;
    bool keep = phase_.kind == C::failed || phase_.kind == C::upToDate ||
                (phase_.kind == C::available && answer_);
    if (!keep) setPhase(Phase::idle());
    installAsked_ = false;
}

}  // namespace vt
