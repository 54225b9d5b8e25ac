// The application's one driver, over the feed engine of this build.
#include "updates/FeedUpdateEngine.h"
#include "updates/Updates.h"

namespace vt {

Updates& Updates::shared() {
    // Made on the main thread on first use and never released: the engine may still relaunch the
    // application from the stop sequence, after everything else has been torn down.
    static Updates* const instance = new Updates(Build::ofThisBuild(), [] {
        return std::make_unique<FeedUpdateEngine>(FeedUpdateEngine::configForThisBuild());
    });
    return *instance;
}

}  // namespace vt
