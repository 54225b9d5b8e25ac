#include "state/AgentAccess.h"

#include "state/LiveServices.h"
#include "state/QtMainPoster.h"

namespace vt {

AgentAccess::AgentAccess(LiveServices& services, Model& model) : port_(model), server_(port_, qtMainPoster()) {
    server_.attach(services.sampler, services.history, services.agentsMonitor);
}

void AgentAccess::setOn(bool on) {
    on_ = on;
    if (on) server_.start();
    else server_.stop();
}

bool AgentAccess::keep() {
    if (!on_) return false;
    if (!server_.listening()) {
        const std::optional<std::string> before = server_.trouble();
        server_.start();
        return server_.listening() || server_.trouble() != before;
    }
    if (server_.inPlace()) return false;
    server_.stop();
    server_.start();
    return true;
}

}  // namespace vt
