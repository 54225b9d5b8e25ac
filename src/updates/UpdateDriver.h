#pragma once
// What an update engine tells the application at each step of an update cycle, and the answers it
// waits for. The engine finds, fetches and installs; the driver (`Updates`) turns these calls into the
// one phase the settings page shows. Every call arrives on the main thread.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace vt {

// An update the feed offers.
struct FoundUpdate {
    QString displayVersion;  // "2.3", shown to people
    int64_t build = 0;       // the build number it moves to
};

// How far the engine already is with a found update.
enum class UpdateStage { notDownloaded, downloaded, installing };

// The answer to a found update or to the question whether to install now.
enum class UpdateChoice { install, skip, dismiss };

using UpdateReply = std::function<void(UpdateChoice)>;
using UpdateAck = std::function<void()>;
using AutomaticCheckReply = std::function<void(bool automaticChecks, bool sendSystemProfile)>;

class UpdateDriver {
public:
    virtual ~UpdateDriver() = default;

    // A feed address that replaces the build's, or absent to keep the build's.
    virtual std::optional<QString> feedURLOverride() = 0;
    virtual void automaticCheckPermission(AutomaticCheckReply reply) = 0;
    virtual void userInitiatedCheckStarted() = 0;
    // `reply` may be kept and answered later, or dropped unanswered.
    virtual void updateFound(const FoundUpdate& update, UpdateStage stage, UpdateReply reply) = 0;
    virtual void releaseNotesDownloaded(const QByteArray& notes) = 0;
    virtual void releaseNotesFailed(const QString& error) = 0;
    virtual void updateNotFound(UpdateAck ack) = 0;
    virtual void updaterError(const QString& message, UpdateAck ack) = 0;
    virtual void downloadStarted() = 0;
    virtual void downloadExpectedLength(uint64_t bytes) = 0;
    virtual void downloadReceivedData(uint64_t bytes) = 0;
    virtual void extractionStarted() = 0;
    virtual void extractionProgress(double fraction) = 0;
    virtual void readyToInstallAndRelaunch(UpdateReply reply) = 0;
    virtual void installing(bool applicationTerminated) = 0;
    virtual void installedAndRelaunched(bool relaunched, UpdateAck ack) = 0;
    virtual void updateBroughtIntoFocus() = 0;
    virtual void cycleDismissed() = 0;
};

}  // namespace vt
