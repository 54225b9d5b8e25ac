#include "state/ModelControlPort.h"

#include "state/Model.h"

namespace vt {

std::shared_ptr<const Snapshot> ModelControlPort::latest() const { return model_.latestShared(); }

ControlPort::Headline ModelControlPort::headline() const {
    vt::Headline h = model_.headline();
    return {std::move(h.title), std::move(h.detail)};
}

std::vector<AlertEvent> ModelControlPort::alerts() const { return model_.alerts(); }

std::string ModelControlPort::appSort() const { return std::string(toString(model_.appSort())); }

bool ModelControlPort::setAppSort(std::string_view raw) {
    std::optional<AppSort> sort = appSortFromString(raw);
    if (!sort) return false;
    model_.setAppSort(*sort);
    return true;
}

std::vector<AppUsage> ModelControlPort::sortedApps() const { return model_.sortedApps(); }

std::vector<ProcessSample> ModelControlPort::processes(const AppUsage& app) const { return model_.processes(app); }

bool ModelControlPort::canQuit(const AppUsage& app) const { return model_.canQuit(app); }

// The request records the start of every process it names, so the person's later confirmation never
// signals a pid that another process has taken meanwhile.
void ModelControlPort::confirmQuit(const AppUsage& app) { model_.confirmQuit(app); }

void ModelControlPort::showAppsPage() { model_.setPage(Page::apps()); }

void ModelControlPort::openWindow() {
    if (model_.hooks.openWindow) model_.hooks.openWindow();
}

}  // namespace vt
