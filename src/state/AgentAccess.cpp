#include "state/AgentAccess.h"

#include <cerrno>
#include <sys/stat.h>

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

bool AgentAccess::keep() {
    if (!server_.listening()) return false;
    struct stat st{};
    if (::lstat(server_.socketPath().c_str(), &st) == 0 || errno != ENOENT) return false;
    server_.stop();
    server_.start();
    return true;
}

}  // namespace vt
