#pragma once
// The application state as the control requests see it: the port the main-thread requests of the control
// socket are answered through, read from (and, for a quit, asked of) the one Model. Main thread only.
#include "control/ControlPort.h"

namespace vt {

class Model;

class ModelControlPort final : public ControlPort {
public:
    explicit ModelControlPort(Model& model) : model_(model) {}

    std::shared_ptr<const Snapshot> latest() const override;
    Headline headline() const override;
    std::vector<AlertEvent> alerts() const override;
    std::string appSort() const override;
    bool setAppSort(std::string_view raw) override;
    std::vector<AppUsage> sortedApps() const override;
    std::vector<ProcessSample> processes(const AppUsage& app) const override;
    bool canQuit(const AppUsage& app) const override;
    void confirmQuit(const AppUsage& app) override;
    void showAppsPage() override;
    void openWindow() override;

private:
    Model& model_;
};

}  // namespace vt
