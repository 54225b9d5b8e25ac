#pragma once
// Where names from outside enter what the window shows: a sample's app, process, audio and device names
// and its agent sessions' folders, the agents' cards (titles, folders, models, branches, versions) and
// today's breakdowns by model and project, the app names the history gives back, and the target of a
// quit confirmation whoever asked for it, each as base/PlainText's shownName draws it. The sample the
// history records keeps the names as they are, and so does the one the control server reads, which
// finds an app by either name and answers with the shown one; the views, the alerts and their
// notifications see the shown ones.
#include <memory>
#include <vector>

#include "history/AppHistory.h"
#include "history/HistoryTotals.h"
#include "records/AgentsSnapshot.h"
#include "records/Snapshot.h"
#include "state/QuitRequest.h"

namespace vt {

// `s` itself when every name in it is shown as it is (the usual case, with no copy), else a copy with
// the names made safe to show.
std::shared_ptr<const Snapshot> withShownNames(std::shared_ptr<const Snapshot> s);
void showNames(std::vector<AppHistory>& apps);
void showNames(HistoryTotals& totals);
void showNames(AgentsSnapshot& agents);
void showNames(QuitRequest& request);

}  // namespace vt
