#pragma once
// What the application state needs of the sampler: its snapshots on the main thread, and control over
// how often and how thoroughly it samples. The sampler itself serves through SamplerFeed; tests hand in
// a feed of their own and deliver snapshots by hand.
#include <functional>
#include <memory>

#include "base/Completion.h"
#include "records/Snapshot.h"

namespace vt {

class SampleFeed {
public:
    using Handler = OnMainThread<std::function<void(std::shared_ptr<const Snapshot>)>>;
    virtual ~SampleFeed() = default;
    // Called on the main thread with every timer tick's snapshot. Set before start().
    virtual void setOnSnapshot(Handler handler) = 0;
    // Starts the repeating timer, first tick at once.
    virtual void start(double interval) = 0;
    // A new period; the same period changes nothing.
    virtual void setInterval(double interval) = 0;
    // The slower background cadences while nothing is on screen.
    virtual void setBackground(bool on) = 0;
};

}  // namespace vt
