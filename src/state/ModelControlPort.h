#pragma once
// The application state as the control requests see it: the port the main-thread requests of the control
// socket are answered through, read from (and, for a quit, asked of) the one Model. Main thread only, but
// for awaitSample.
#include <QMetaObject>
#include <condition_variable>
#include <mutex>

#include "control/ControlPort.h"

namespace vt {

class Model;

class ModelControlPort final : public ControlPort {
public:
    explicit ModelControlPort(Model& model);
    ~ModelControlPort() override;
    ModelControlPort(const ModelControlPort&) = delete;
    ModelControlPort& operator=(const ModelControlPort&) = delete;

    std::shared_ptr<const Snapshot> latest() const override;
    Headline headline() const override;
    std::optional<std::string> notRecording() const override;
    bool quitting() const override;
    std::vector<AlertEvent> alerts() const override;
    std::string appSort() const override;
    bool setAppSort(std::string_view raw) override;
    std::vector<AppUsage> sortedApps() const override;
    std::vector<ProcessSample> processes(const AppUsage& app) const override;
    bool canQuit(const AppUsage& app) const override;
    void confirmQuit(const AppUsage& app) override;
    void showAppsPage() override;
    void openWindow() override;
    // Any thread.
    bool awaitSample(std::chrono::milliseconds limit) override;

private:
    Model& model_;
    // Whether the Model has its first sample, as its main thread told it.
    std::mutex sampledLock_;
    std::condition_variable sampledChanged_;
    bool sampled_ = false;
    QMetaObject::Connection watch_;
};

}  // namespace vt
