#include "state/ShownNames.h"


#include "base/PlainText.h"

namespace vt {

namespace {

// Calls `f` with every name of the sample the window draws.
template <typename S, typename F>
void eachName(S& s, F&& f) {
    for (auto& a : s.apps) f(a.name);
    for (auto& p : s.processes) f(p.name);
    for (auto& a : s.audio) f(a.name);
    for (auto& d : s.bluetooth) f(d.name);
    for (auto& v : s.disk.volumes) f(v.name);
}

}  // namespace

std::shared_ptr<const Snapshot> withShownNames(std::shared_ptr<const Snapshot> s) {
    if (!s) return s;
    bool asIs = true;
    eachName(*s, [&](const std::string& name) { asIs = asIs && shownAsIs(name); });
    if (asIs) return s;
    auto shown = std::make_shared<Snapshot>(*s);
    eachName(*shown, [](std::string& name) { name = shownName(name); });
    return shown;
}

void showNames(std::vector<AppHistory>& apps) {
    for (AppHistory& a : apps) a.name = shownName(a.name);
}

void showNames(HistoryTotals& totals) {
    for (auto& [name, bytes] : totals.appDiskToday) name = shownName(name);
}

}  // namespace vt
