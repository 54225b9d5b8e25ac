#include "state/AgentAccess.h"

#include "state/LiveServices.h"
#include "state/QtMainPoster.h"

namespace vt {

AgentAccess::AgentAccess(LiveServices& services, Model& model) : port_(model), server_(port_, qtMainPoster()) {
    server_.attach(services.sampler, services.history, services.agentsMonitor);
}

void AgentAccess::setOn(bool on) {
    if (on) server_.start();
    else server_.stop();
}

}  // namespace vt
