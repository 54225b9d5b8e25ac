#pragma once
// The update driver: it stands between the update engine and the application, answers the engine's
// questions for the person (there is no update window), and turns the engine's calls into one `phase`
// with a title and a note that the settings page shows beside its one button. The main menu's
// "Check for Updates…" and that button call `check()` and `install()`.
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "updates/UpdateDriver.h"
#include "updates/UpdateEngine.h"

namespace vt {

class Updates final : public QObject, private UpdateDriver {
    Q_OBJECT

public:
    struct Phase {
        enum class Case { available, downloading, failed, idle, checking, upToDate, installing };
        Case kind = Case::idle;
        QString text;         // available: the version; failed: the message
        double fraction = 0;  // downloading: 0-1

        static Phase available(QString version) { return {Case::available, std::move(version), 0}; }
        static Phase downloading(double f) { return {Case::downloading, {}, f}; }
        static Phase failed(QString message) { return {Case::failed, std::move(message), 0}; }
        static Phase idle() { return {Case::idle, {}, 0}; }
        static Phase checking() { return {Case::checking, {}, 0}; }
        static Phase upToDate() { return {Case::upToDate, {}, 0}; }
        static Phase installing() { return {Case::installing, {}, 0}; }
        bool operator==(const Phase& o) const;
    };

    // What the build says about updates (from base/BuildInfo.h in the application).
    struct Build {
        bool hasFeed = false;
        QString version;  // the version people see; "1.0" when empty
        QString number;   // the build number; "1" when empty
        QString host;     // the site that serves the updates, named in the note
        static Build ofThisBuild();
    };

    using EngineMaker = std::function<std::unique_ptr<UpdateEngine>()>;

    // The one driver of the application, made on first use (with the feed engine of this build) and
    // never released. Needs the Qt application object.
    static Updates& shared();
    // "2.3 (41)".
    static QString version();
    static QString version(const Build& build);

    // `makeEngine` is called only when the build has a feed.
    Updates(Build build, const EngineMaker& makeEngine, QObject* parent = nullptr);
    ~Updates() override;

    const Phase& phase() const { return phase_; }
    bool hasUpdater() const { return engine_ != nullptr; }
    bool available() const { return phase_.kind == Phase::Case::available; }
    bool canCheck() const;
    QString statusTitle() const;
    // Empty where there is nothing to say.
    QString statusNote() const;

    // The person asked to check, or to go on with an update that waits.
    void check();
    // The person asked to install the update that waits; nothing without one.
    void install();

    // The shell calls this as the very last step of its stop sequence. When an update was installed in
    // this run, the installed build starts once this process has ended. True when it will.
    bool relaunchAfterStop();

signals:
    void phaseChanged();

private:
    void setPhase(Phase phase);
    bool answerInstall();

    std::optional<QString> feedURLOverride() override;
    void automaticCheckPermission(AutomaticCheckReply reply) override;
    void userInitiatedCheckStarted() override;
    void updateFound(const FoundUpdate& update, UpdateStage stage, UpdateReply reply) override;
    void releaseNotesDownloaded(const QByteArray& notes) override;
    void releaseNotesFailed(const QString& error) override;
    void updateNotFound(UpdateAck ack) override;
    void updaterError(const QString& message, UpdateAck ack) override;
    void downloadStarted() override;
    void downloadExpectedLength(uint64_t bytes) override;
    void downloadReceivedData(uint64_t bytes) override;
    void extractionStarted() override;
    void extractionProgress(double fraction) override;
    void readyToInstallAndRelaunch(UpdateReply reply) override;
    void installing(bool applicationTerminated) override;
    void installedAndRelaunched(bool relaunched, UpdateAck ack) override;
    void updateBroughtIntoFocus() override;
    void cycleDismissed() override;

    Build build_;
    Phase phase_;
    std::unique_ptr<UpdateEngine> engine_;  // the updater; none without a feed or when it failed to start
    UpdateReply answer_;                    // a found update's pending question
    bool installAsked_ = false;
    uint64_t received_ = 0;
    uint64_t expected_ = 0;
};

}  // namespace vt
