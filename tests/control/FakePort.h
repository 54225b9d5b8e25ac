#pragma once
// An application state for the control requests: a sample and alerts set by the test, the apps list's
// order kept as text, and every call that changes something noted in order.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "control/ControlPort.h"

namespace vt::test {

class FakePort final : public ControlPort {
public:
    std::shared_ptr<const Snapshot> snapshot;
    Headline line{"Your computer is calm", "Memory pressure normal."};
    std::vector<AlertEvent> kept;
    std::string sort = "impact";
    std::vector<std::string> calls;  // "sort <raw>", "page apps", "confirm <name>", "window"
    // How a connection's thread waits for the first sample; empty: there is nothing to wait for.
    std::function<bool(std::chrono::milliseconds)> sampling;
    bool quit = false;  // the application has been asked to quit

    std::shared_ptr<const Snapshot> latest() const override { return snapshot; }
    Headline headline() const override { return line; }
    bool quitting() const override { return quit; }
    std::vector<AlertEvent> alerts() const override { return kept; }
    std::string appSort() const override { return sort; }
    bool setAppSort(std::string_view raw) override {
        if (!keys().contains(std::string(raw))) return false;
        sort = raw;
        calls.push_back("sort " + sort);
        return true;
    }
    std::vector<AppUsage> sortedApps() const override {
        if (!snapshot) return {};
        std::vector<AppUsage> apps = snapshot->apps;
        auto key = keys().at(sort);
        std::stable_sort(apps.begin(), apps.end(), [&](const AppUsage& a, const AppUsage& b) { return key(a) > key(b); });
        return apps;
    }
    std::vector<ProcessSample> processes(const AppUsage& app) const override {
        std::vector<ProcessSample> out;
        if (!snapshot) return out;
        for (const ProcessSample& p : snapshot->processes)
            if (std::find(app.pids.begin(), app.pids.end(), p.pid) != app.pids.end()) out.push_back(p);
        return out;
    }
    bool canQuit(const AppUsage& app) const override { return !app.isSystem && !app.pids.empty(); }
    void confirmQuit(const AppUsage& app) override { calls.push_back("confirm " + app.name); }
    void showAppsPage() override { calls.push_back("page apps"); }
    void openWindow() override { calls.push_back("window"); }
    bool awaitSample(std::chrono::milliseconds limit) override { return sampling ? sampling(limit) : true; }

private:
    using Key = std::function<double(const AppUsage&)>;
    static const std::map<std::string, Key>& keys() {
        static const std::map<std::string, Key> k{
            {"impact", [](const AppUsage&) { return 0.0; }},
            {"cpu", [](const AppUsage& a) { return a.cpu; }},
            {"memory", [](const AppUsage& a) { return static_cast<double>(a.memory); }},
            {"energy", [](const AppUsage& a) { return a.energy; }},
            {"disk", [](const AppUsage& a) { return a.diskRead + a.diskWrite; }},
            {"network", [](const AppUsage& a) { return a.netIn + a.netOut; }},
        };
        return k;
    }
};

// An app row with the figures a test cares about; the rest stay zero.
inline AppUsage app(std::string name, double impact, double cpu = 0, uint64_t memory = 0) {
    AppUsage a;
    a.id = "proc:" + name;
    a.name = std::move(name);
    a.impact = impact;
    a.cpu = cpu;
    a.memory = memory;
    return a;
}

}  // namespace vt::test
