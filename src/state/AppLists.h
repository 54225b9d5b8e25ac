#pragma once
// What the pages, the tray panel and the control server show about apps, worked out from one sample when
// asked (nothing is cached, so every answer follows the newest sample): the apps in the chosen order,
// one app's processes, a coding-agent session's process tree and the one-line summary of the machine.
#include <optional>
#include <string>
#include <vector>

#include "records/AgentSession.h"
#include "records/AppUsage.h"
#include "records/ProcessSample.h"
#include "records/Snapshot.h"
#include "state/AppSort.h"

namespace vt {

// The summary of the machine: a title by its mood and a sentence or two.
struct Headline {
    std::string title;
    std::string detail;
    bool operator==(const Headline&) const = default;
};

namespace apps {

// The sample's apps by `sort`, highest first; ties keep the sample's (impact) order.
std::vector<AppUsage> sortedApps(const Snapshot& s, AppSort sort);
// One row of a list of apps: an app, or the gap an app left.
struct ListRow {
    std::string id;
    std::optional<AppUsage> app;  // none: the app ended while the list was held
    bool operator==(const ListRow&) const = default;
};
// The rows of a list the person is aiming into: the ids `held` lists first, in the order it gives, each
// with its app of `apps`, and then the other apps in their own order. The rows shown keep their places
// while their figures change; an app of `held` that is no longer in `apps` leaves a gap where its row
// was, so that no row slides under the pointer, and an app that is new comes last.
std::vector<ListRow> heldRows(std::vector<AppUsage> apps, const std::vector<std::string>& held);
// The sample's processes of `app`, busiest first (busier).
std::vector<ProcessSample> processes(const Snapshot& s, const AppUsage& app);
// Whether `a` is the busier of two processes: by percent of a core plus gigabytes of memory.
bool busier(const ProcessSample& a, const ProcessSample& b);
// The session's topmost process and its descendants but those it keeps apart, then the processes outside
// its tree that are its work, each with its descendants, breadth first; it stops growing at the first
// visit that takes it past 500 processes.
std::vector<ProcessSample> agentTree(const Snapshot& s, const AgentSession& session);
// `hasData` false: the words shown before the first sample.
Headline headline(const Snapshot& s, bool hasData);
// `path` with `home` shown as "~" when it is the home folder or lies inside it.
std::string shortPath(const std::string& path, const std::string& home);

}  // namespace apps
}  // namespace vt
