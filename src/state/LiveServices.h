#pragma once
// The real services behind the application state, made together and kept for the life of the process:
// the sampler, the agents monitor, the history store, the alert engine, the settings file, the autostart
// entry and the desktop notifier. The shell makes one (after the QApplication), builds the Model on
// forModel(), and makes the AgentAccess on both, which hands sampler, history and agentsMonitor to the
// control server. The Model must go before these do, and these before the QApplication (the history's
// last answers post to it).
#include "agents/AgentsMonitor.h"
#include "alerts/AlertEngine.h"
#include "history/HistoryStore.h"
#include "sampler/Sampler.h"
#include "state/AutostartEntry.h"
#include "state/DesktopNotifier.h"
#include "state/IniSettingsStore.h"
#include "state/Model.h"
#include "state/MonitorFeed.h"
#include "state/SamplerFeed.h"

namespace vt {

class LiveServices {
public:
    LiveServices();
    LiveServices(const LiveServices&) = delete;
    LiveServices& operator=(const LiveServices&) = delete;

    Model::Services forModel();

    Sampler sampler;
    AgentsMonitor agentsMonitor;
    HistoryStore history;
    AlertEngine alertEngine;
    IniSettingsStore settings;
    AutostartEntry autostart;
    DesktopNotifier notifier;

private:
    SamplerFeed samplerFeed_{sampler};
    MonitorFeed monitorFeed_{agentsMonitor};
};

}  // namespace vt
