#pragma once
// Agent access of the running application: the control socket, answered from the application state (the
// main-thread requests) and from the live sampler, history and agents monitor (the slow ones). The shell
// makes one once the Model exists and turns it on and off with the agent-access setting; the headless
// harness keeps it on. It must go before the Model and the services it was made on. Main thread only.
#include <optional>
#include <string>

#include "control/ControlServer.h"
#include "state/ModelControlPort.h"

namespace vt {

class LiveServices;
class Model;

class AgentAccess {
public:
    // The socket is control.sock in the support folder; main-thread requests are posted to the Qt event loop.
    AgentAccess(LiveServices& services, Model& model);
    AgentAccess(const AgentAccess&) = delete;
    AgentAccess& operator=(const AgentAccess&) = delete;

    // Listens on the socket (on) or stops listening and removes it (off); a value already in force does
    // nothing. Turning it off leaves connections already made to finish; they end when this goes.
    void setOn(bool on);
    bool listening() const { return server_.listening(); }
    // Listens again where the path no longer leads to the socket it listens on (its folder moved away,
    // deleted, or moved to another disk and linked back, which copies a socket no one answers on), so that
    // agents find the running copy again; a socket another copy answers on stays. Turned on but not
    // listening (a folder on a disk not mounted yet), tries again. True when trouble() may have changed.
    bool keep();
    std::string socketPath() const { return server_.socketPath(); }
    // Why it is not listening although turned on; absent otherwise.
    std::optional<std::string> trouble() const { return server_.trouble(); }

private:
    ModelControlPort port_;
    ControlServer server_;
    bool on_ = false;
};

}  // namespace vt
