#pragma once
// The update engine of Linux builds. It reads the build's feed (UpdateFeed.h) over https, picks the
// newest build above the running one for this machine's architecture, downloads its archive into the
// support folder, checks the archive's length and the Ed25519 signature of its statement (build number,
// version, architecture, length and digest; UpdateFeed.h) against the key built into the binary before
// anything is unpacked, unpacks it safely and within a size bound, swaps it in as the current build of the
// install folder (InstallLayout.h) and asks the application to stop; the application's stop sequence
// then calls relaunchAfterStop(). Network work runs on the main thread's event loop; reading, checking,
// unpacking and swapping run on a worker thread of their own.
#include <QByteArray>
#include <QFile>
#include <QNetworkAccessManager>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/SerialQueue.h"
#include "updates/InstallLayout.h"
#include "updates/UpdateEngine.h"
#include "updates/UpdateFeed.h"
#include "updates/UpdateFetch.h"

namespace vt {

class FeedUpdateEngine final : public QObject, public UpdateEngine {
    Q_OBJECT

public:
    struct Config {
        QUrl feed;              // the build's feed; the driver may name another
        std::string publicKey;  // the 32-byte Ed25519 key every archive must be signed with
        int64_t currentBuild = 0;
        QString architecture;   // as feeds name it: x86_64, aarch64…
        std::optional<install::InstalledCopy> installed;
        std::string notInstalled;  // why there is no installed copy, when `installed` is absent
        std::string workFolder;    // downloads and the time of the last check; made 0700
        bool automaticChecks = true;
        std::chrono::seconds firstAutomaticCheck{60};
        std::chrono::seconds checkInterval{24 * 3600};
        // Asks the application to stop; by default a queued QCoreApplication::quit().
        std::function<void()> quit;
        UpdateFetch::Limits feedLimits{1 << 20, std::chrono::seconds(30), std::chrono::seconds(60)};
        uint64_t maxArchiveBytes = uint64_t(256) << 20;
        uint64_t maxUnpackedBytes = uint64_t(1) << 30;  // what the archive may unpack to
        std::chrono::milliseconds archiveIdle{std::chrono::seconds(60)};
        std::chrono::milliseconds archiveTotal{std::chrono::minutes(30)};
    };

    // The feed, key and build number of base/BuildInfo.h, the running installed copy and the support
    // folder.
    static Config configForThisBuild();

    explicit FeedUpdateEngine(Config config);
    ~FeedUpdateEngine() override;

    std::optional<QString> start(UpdateDriver& driver) override;
    bool canCheckForUpdates() const override;
    void checkForUpdates() override;
    bool relaunchAfterStop() override;

private:
    enum class Step { idle, fetchingFeed, waitingForGoAhead, downloading, unpacking, waitingToInstall,
                      installing, installed };

    void begin(bool userInitiated);
    void feedFetched(std::optional<QString> error);
    void goAheadAnswered(uint64_t cycle, UpdateChoice choice);
    void startDownload();
    void downloaded(std::optional<QString> error);
    void unpacked(uint64_t cycle, std::optional<std::string> error, std::string incoming);
    void installAnswered(uint64_t cycle, UpdateChoice choice);
    void swapped(uint64_t cycle, std::optional<std::string> error);
    void fail(const QString& message);
    void endCycle();
    void cleanUp();
    void dropFetch();
    void scheduleAutomaticCheck();
    void recordCheck();

    Config config_;
    UpdateDriver* driver_ = nullptr;
    QNetworkAccessManager network_;
    std::unique_ptr<UpdateFetch> fetch_;
    QTimer automaticTimer_;
    Step step_ = Step::idle;
    uint64_t cycle_ = 0;
    bool presented_ = false;  // the person was told about this cycle, so its end and errors are shown
    QUrl feedUrl_;
    QByteArray feedBody_;
    std::optional<FeedUpdate> update_;
    QFile download_;
    std::string incoming_;
    SerialQueue worker_;  // last: stopped first, while everything it posts to still exists
};

}  // namespace vt
