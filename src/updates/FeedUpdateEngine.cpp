/*
 * Takes an update from feed to installed build as a chain of steps kept in `step_`: fetch the
 * feed, ask, download, check and unpack, ask again, swap in, quit. Fetches and questions to the
 * driver run on this object's thread; unpacking and swapping run on the worker and report back
 * through queued calls. Each cycle has a number that its late answers and results carry, so those
 * of an earlier cycle are dropped. A failed or refused cycle goes through cleanUp, which removes
 * the download and the unpacked folder, and returns to idle.
 */
#include "updates/FeedUpdateEngine.h"

#include <QCoreApplication>
#include <QDebug>
#include <sys/stat.h>
#include <unistd.h>

#include "base/BuildInfo.h"
#include "base/Clock.h"
#include "base/Files.h"
#include "base/SupportFolder.h"
#include "updates/ArchiveUnpack.h"
#include "updates/Ed25519.h"
#include "updates/Relaunch.h"

namespace vt {

namespace {

QString text(const std::string& s) { return QString::fromStdString(s); }

// Holds the time of the last check in Unix seconds: recordCheck writes it and
// scheduleAutomaticCheck reads it.
std::string lastCheckFile(const std::string& workFolder) { return workFolder + "/last-check"; }

// Reads the archive, checks its length and that the build's signed statement fits it, and only then
// unpacks it into a new folder of the install root. Runs on the worker. `verified` is told before
// unpacking starts.
struct Unpacked {
    // When this is set, `incoming` is empty: there was no folder yet, or it has been removed
    // again.
    std::optional<std::string> error;
    std::string incoming;
};

Unpacked checkAndUnpack(const std::string& downloadPath, const FeedUpdate& update, const std::string& publicKey,
                        const std::string& root, uint64_t maxUnpackedBytes, const std::function<void()>& verified,
                        const std::function<void(double)>& progress) {
    Unpacked result;
    const FeedArchive& archive = update.archive;
    // The bytes stay in memory from here on. The same bytes are measured, hashed and unpacked, so
    // a change to the file after this read has no effect.
    std::optional<std::string> bytes = readRegularFile(downloadPath, size_t(archive.length) + 1);
    if (!bytes) {
        result.error = "The downloaded update could not be read.";
        return result;
    }
    if (bytes->size() != archive.length) {
        result.error = "The downloaded update is " + std::to_string(bytes->size()) + " bytes, not the " +
                       std::to_string(archive.length) + " its feed names.";
        return result;
    }
    // The statement is built again from what the feed claims and the digest of the real bytes. The
    // signature therefore also covers build, architecture and version: a signed archive offered
    // under a higher build number fails.
    const std::string statement = updateStatement(update.build, archive.architecture.toStdString(), archive.length,
                                                  ed25519::sha256(*bytes), update.version.toStdString());
    if (!ed25519::verify(statement, std::string_view(archive.signature.constData(), size_t(archive.signature.size())),
                         publicKey)) {
        result.error = "The downloaded update is not signed by Vantory's key as build " + std::to_string(update.build) +
                       " (" + update.version.toStdString() + ").";
        return result;
    }
    // Comes after the signature check, so the driver hears of unpacking only for an archive that
    // passed it.
    verified();
    std::string error;
    std::optional<std::string> incoming = install::makeIncomingFolder(root, &error);
    if (!incoming) {
        result.error = error;
        return result;
    }
    result.error = unpackArchive(*bytes, *incoming, progress, maxUnpackedBytes);
    if (!result.error) {
        struct stat st{};
        std::string program = *incoming + "/" + std::string(install::program);
        // lstat does not follow links, so a link in the program's place is refused like a missing
        // file. The owner must also be allowed to run it.
        if (::lstat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & S_IXUSR) == 0)
            result.error = "The update holds no " + std::string(install::program) + " to run.";
    }
    // On success the folder passes to the caller, who must install or remove it.
    if (result.error) install::removeTree(*incoming);
    else result.incoming = *incoming;
    return result;
}

}  // namespace

FeedUpdateEngine::Config FeedUpdateEngine::configForThisBuild() {
    Config config;
    config.feed = QUrl(QString::fromUtf8(build::updateFeed.data(), qsizetype(build::updateFeed.size())),
                       QUrl::StrictMode);
    // A key that does not decode becomes an empty one, which start() refuses by its length.
    config.publicKey = ed25519::fromBase64(build::updateKey).value_or("");
    // A build number that cannot be parsed counts as 1.
    config.currentBuild = int64_t(parseUint(build::number).value_or(1));
    config.architecture = QString::fromUtf8(build::architecture.data(), qsizetype(build::architecture.size()));
    install::FindResult copy = install::runningCopy();
    config.installed = copy.copy;
    // Kept as text, so that start() can say why this copy cannot be updated.
    config.notInstalled = copy.problem;
    config.workFolder = supportFolderPath() + "/updates";
    return config;
}

FeedUpdateEngine::FeedUpdateEngine(Config config) : config_(std::move(config)), worker_("updates") {
    if (!config_.quit)
        config_.quit = [] {
            // Queued, so the application quits from its event loop and not in the middle of the
            // driver's call.
            if (QCoreApplication* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
        };
    automaticTimer_.setSingleShot(true);
    connect(&automaticTimer_, &QTimer::timeout, this, [this] {
        // A found update that waits for the person is not announced again.
        if (step_ == Step::idle) begin(false);
        // The timer fires once, so it is set again here even when the check was skipped.
        scheduleAutomaticCheck();
    });
}

FeedUpdateEngine::~FeedUpdateEngine() {
    // The fetch goes first because its data callback writes to `download_`.
    fetch_.reset();
    download_.close();
}

// Returns why updates cannot work, or absent when they can. The driver is stored only after every
// test has passed, so until then canCheckForUpdates says no.
std::optional<QString> FeedUpdateEngine::start(UpdateDriver& driver) {
    if (!ed25519::ready()) return QStringLiteral("the signature library could not start.");
    if (config_.publicKey.size() != ed25519::publicKeyBytes)
        return QStringLiteral("this build has no valid key to check updates with.");
    if (!config_.installed) return text(config_.notInstalled) + QStringLiteral(".");
    // The downloads live in the private support folder, which must not come out of makeFolders as 0755.
    if (startsWith(config_.workFolder, supportFolderPath() + "/") && !ensureSupportFolder())
        return QStringLiteral("the support folder cannot be made.");
    if (!makeFolders(config_.workFolder, 0700))
        return QStringLiteral("the folder for downloads cannot be made: ") + text(config_.workFolder);
    driver_ = &driver;
    driver.automaticCheckPermission([this](bool automaticChecks, bool) {
        // Both the driver's answer and the configuration must allow automatic checks.
        if (automaticChecks && config_.automaticChecks) scheduleAutomaticCheck();
        else automaticTimer_.stop();
    });
    return std::nullopt;
}

bool FeedUpdateEngine::canCheckForUpdates() const {
    // A check may also start while a found update waits for its answer; the new cycle number makes
    // the old question void. From the download to the finished swap, and after it, no check can
    // start.
    return driver_ && (step_ == Step::idle || step_ == Step::waitingForGoAhead);
}

void FeedUpdateEngine::checkForUpdates() {
    if (canCheckForUpdates()) begin(true);
}

bool FeedUpdateEngine::relaunchAfterStop() {
    // False unless a swap has finished in this run, so an ordinary quit starts nothing.
    if (step_ != Step::installed || !config_.installed) return false;
    return startAfterExit(install::stableProgram(config_.installed->root), ::getpid());
}

void FeedUpdateEngine::begin(bool userInitiated) {
    // Leftovers go before the number changes, so the new cycle starts with no fetch, download or
    // unpacked folder.
    cleanUp();
    ++cycle_;
    update_.reset();
    step_ = Step::fetchingFeed;
    // Decides whether a failure is shown: a check by the person is visible from the start, an
    // automatic one only once it finds something.
    presented_ = userInitiated;
    if (userInitiated) driver_->userInitiatedCheckStarted();
    // Written before the fetch, so a feed that fails also counts as checked and is not asked again
    // until the interval has passed.
    recordCheck();
    std::optional<QString> override = driver_->feedURLOverride();
    feedUrl_ = override ? QUrl(*override, QUrl::StrictMode) : config_.feed;
    feedBody_.clear();
    fetch_ = std::make_unique<UpdateFetch>(
        network_, feedUrl_, config_.feedLimits,
        [this](const QByteArray& data) -> std::optional<QString> {
            // Pieces are only collected here; parsing waits for the whole body.
            feedBody_ += data;
            return std::nullopt;
        },
        [this](std::optional<QString> error) { feedFetched(std::move(error)); });
}

void FeedUpdateEngine::feedFetched(std::optional<QString> error) {
    dropFetch();
    if (error) return fail(*error);
    QString parseError;
    std::optional<std::vector<FeedItem>> items = parseUpdateFeed(feedBody_, &parseError);
    feedBody_.clear();
    if (!items) return fail(parseError);
    update_ = newestUpdate(*items, config_.currentBuild, config_.architecture, config_.maxArchiveBytes);
    if (!update_) {
        // The engine is idle again before the driver is told, and an automatic check that finds
        // nothing stays silent.
        step_ = Step::idle;
        if (presented_) driver_->updateNotFound([this] { endCycle(); });
        return;
    }
    // A relative address in the feed is read from the feed's own place, so "app.tar.gz" is looked
    // for beside it; an absolute one stays as it is.
    update_->archive.url = feedUrl_.resolved(update_->archive.url);
    step_ = Step::waitingForGoAhead;
    // The person now sees the update, so later errors of an automatic check are shown too.
    presented_ = true;
    // Copied into the callback, since the answer may come when `cycle_` has already moved on.
    uint64_t cycle = cycle_;
    driver_->updateFound({update_->version, update_->build}, UpdateStage::notDownloaded,
                         [this, cycle](UpdateChoice choice) { goAheadAnswered(cycle, choice); });
}

void FeedUpdateEngine::goAheadAnswered(uint64_t cycle, UpdateChoice choice) {
    // An answer to a question of an earlier cycle, or given twice, changes nothing.
    if (cycle != cycle_ || step_ != Step::waitingForGoAhead) return;
    // Any answer other than install ends the cycle and leaves the update for a later check.
    if (choice == UpdateChoice::install) startDownload();
    else endCycle();
}

void FeedUpdateEngine::startDownload() {
    step_ = Step::downloading;
    download_.setFileName(text(config_.workFolder + "/vantory-" + std::to_string(update_->build) + ".download"));
    // Truncating drops what an earlier try left under the same name, and only the owner may read
    // or write the file.
    if (!download_.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        !download_.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return fail(QStringLiteral("The update could not be saved: ") + download_.errorString());
    driver_->downloadStarted();
    driver_->downloadExpectedLength(update_->archive.length);
    UpdateFetch::Limits limits{update_->archive.length, config_.archiveIdle, config_.archiveTotal};
    fetch_ = std::make_unique<UpdateFetch>(
        network_, update_->archive.url, limits,
        [this](const QByteArray& data) -> std::optional<QString> {
            // A short write, as on a full disk, returns an error to the fetch instead of leaving a
            // gap in the file.
            if (download_.write(data) != data.size())
                return QStringLiteral("The update could not be saved: ") + download_.errorString();
            driver_->downloadReceivedData(uint64_t(data.size()));
            return std::nullopt;
        },
        [this](std::optional<QString> error) { downloaded(std::move(error)); });
}

void FeedUpdateEngine::downloaded(std::optional<QString> error) {
    dropFetch();
    // Written bytes may still sit in Qt's buffer, so a full disk can show only at this flush. The
    // file must be complete and closed before the worker reads it.
    if (!error && !download_.flush()) error = QStringLiteral("The update could not be saved: ") + download_.errorString();
    download_.close();
    if (error) return fail(*error);
    step_ = Step::unpacking;
    uint64_t cycle = cycle_;
    std::string path = download_.fileName().toStdString();
    // The worker gets copies of all it needs, so it does not read members that belong to this
    // object's thread.
    FeedUpdate update = *update_;
    std::string key = config_.publicKey;
    std::string root = config_.installed->root;
    uint64_t maxUnpacked = config_.maxUnpackedBytes;
    worker_.async([this, cycle, path, update, key, root, maxUnpacked] {
        Unpacked result = checkAndUnpack(
            path, update, key, root, maxUnpacked,
            [this, cycle] {
                // Queued calls from one thread arrive in order, so the driver hears the start,
                // then the progress, then the result. The cycle is compared on this object's
                // thread, where it is changed.
                QMetaObject::invokeMethod(
                    this, [this, cycle] { if (cycle == cycle_) driver_->extractionStarted(); },
                    Qt::QueuedConnection);
            },
            [this, cycle](double fraction) {
                QMetaObject::invokeMethod(
                    this, [this, cycle, fraction] { if (cycle == cycle_) driver_->extractionProgress(fraction); },
                    Qt::QueuedConnection);
            });
        QMetaObject::invokeMethod(
            this, [this, cycle, result] { unpacked(cycle, result.error, result.incoming); }, Qt::QueuedConnection);
    });
}

void FeedUpdateEngine::unpacked(uint64_t cycle, std::optional<std::string> error, std::string incoming) {
    if (cycle != cycle_) {
        // A result from an earlier cycle has no other owner, so its folder is removed here.
        if (!incoming.empty()) install::removeTree(incoming);
        return;
    }
    ::unlink(download_.fileName().toStdString().c_str());
    if (error) return fail(text(*error));
    // From here cleanUp owns the folder and removes it if the person declines.
    incoming_ = incoming;
    step_ = Step::waitingToInstall;
    driver_->readyToInstallAndRelaunch([this, cycle](UpdateChoice choice) { installAnswered(cycle, choice); });
}

void FeedUpdateEngine::installAnswered(uint64_t cycle, UpdateChoice choice) {
    if (cycle != cycle_ || step_ != Step::waitingToInstall) return;
    if (choice != UpdateChoice::install) return endCycle();
    step_ = Step::installing;
    driver_->installing(false);
    install::InstalledCopy copy = *config_.installed;
    // Emptying `incoming_` takes the folder away from cleanUp, which could otherwise delete it
    // while the worker swaps it in.
    std::string incoming = std::exchange(incoming_, std::string());
    int64_t build = update_->build;
    worker_.async([this, cycle, copy, incoming, build] {
        // The swap works on files, so it runs on the worker and does not hold up the event loop.
        std::optional<std::string> error = install::swapIn(copy, incoming, build);
        QMetaObject::invokeMethod(this, [this, cycle, error] { swapped(cycle, error); }, Qt::QueuedConnection);
    });
}

void FeedUpdateEngine::swapped(uint64_t cycle, std::optional<std::string> error) {
    if (cycle != cycle_) return;
    if (error) return fail(text(*error));
    step_ = Step::installed;
    // The step stays at installed, so neither the timer nor the person can start another check in
    // this run.
    automaticTimer_.stop();
    // The new build is in place; it starts once the application has gone through its stop sequence.
    driver_->installedAndRelaunched(true, [this] { config_.quit(); });
}

void FeedUpdateEngine::fail(const QString& message) {
    // Files and state are put in order before the driver is told, so the engine is already idle
    // when the message shows.
    cleanUp();
    step_ = Step::idle;
    update_.reset();
    if (!presented_) {
        // A check nobody asked for fails quietly; the next one may work.
        qWarning().noquote() << "vantory: automatic update check:" << message;
        return;
    }
    // The cycle is dismissed only when the driver calls back, so the error can stay up until then.
    driver_->updaterError(message, [this] { driver_->cycleDismissed(); });
}

void FeedUpdateEngine::endCycle() {
    cleanUp();
    step_ = Step::idle;
    update_.reset();
    // A cycle the driver never showed has nothing to dismiss.
    if (presented_) driver_->cycleDismissed();
}

// Runs at the start of a cycle, on failure and at its end. Each part is tested first, so it also
// works when there is nothing to remove.
void FeedUpdateEngine::cleanUp() {
    dropFetch();
    if (download_.isOpen()) download_.close();
    // The name outlasts the closed file, so the download is removed even after `download_` was
    // closed; if it is already gone, unlink just fails.
    if (!download_.fileName().isEmpty()) ::unlink(download_.fileName().toStdString().c_str());
    if (!incoming_.empty()) install::removeTree(std::exchange(incoming_, std::string()));
}

void FeedUpdateEngine::dropFetch() {
    // Called from the fetch's own callback, so it is deleted from the event loop.
    if (fetch_) fetch_.release()->deleteLater();
}

void FeedUpdateEngine::scheduleAutomaticCheck() {
    using namespace std::chrono;
    // A missing or unreadable time counts as 0, which makes the check long overdue.
    double last = double(parseDouble(readFile(lastCheckFile(config_.workFolder)).value_or("")).value_or(0));
    double due = last + double(config_.checkInterval.count()) - unixSeconds(std::chrono::system_clock::now());
    // With an interval of 86400 s and a last check 80000 s ago, the wait is 6400 s. An overdue
    // check still waits `firstAutomaticCheck`. If the clock was set back and the last check lies
    // 5000 s ahead, 91400 s is cut to 86400 s.
    double wait = std::max(double(config_.firstAutomaticCheck.count()),
                           std::min(due, double(config_.checkInterval.count())));
    automaticTimer_.start(milliseconds(int64_t(wait * 1000)));
}

void FeedUpdateEngine::recordCheck() {
    // Whole seconds are enough, and scheduleAutomaticCheck reads them back as a number.
    std::string now = std::to_string(int64_t(unixSeconds(std::chrono::system_clock::now())));
    writeFileAtomic(lastCheckFile(config_.workFolder), now + "\n", 0600, false);
}

}  // namespace vt
