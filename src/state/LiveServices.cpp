#include "state/LiveServices.h"

#include "state/QtMainPoster.h"

namespace vt {

LiveServices::LiveServices() : sampler(qtMainPoster()), agentsMonitor(qtMainPoster()) {}

Model::Services LiveServices::forModel() {
    return Model::Services{.sampler = samplerFeed_,
                           .agents = monitorFeed_,
                           .history = history,
                           .alertEngine = alertEngine,
                           .settings = settings,
                           .autostart = autostart,
                           .notifier = &notifier,
                           .clock = nullptr,
                           .post = qtMainPoster(),
                           .after = {}};
}

}  // namespace vt
