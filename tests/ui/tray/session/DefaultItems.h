#pragma once
// The default tray items (CPU with its graph, memory, network) over a state on fakes, with a quiet sample
// delivered: what a person sees after the first launch. Made once a tray host runs, as Qt picks its tray
// protocol when the first item is made.
#include <memory>

#include "state/ModelFixture.h"
#include "ui/tray/StatusBar.h"

namespace vt::ui {

struct DefaultItems {
    vt::test::ModelFixture f;
    Model& model = f.make();
    StatusBar bar{model};
    Snapshot quiet;  // the sample delivered at the start

    DefaultItems() {
        model.setMenuItems(defaultMenuItems());
        model.hooks.onSample = [this] { bar.update(); };
        model.start();
        bar.sync();
        quiet.cpu.total = 0.07;
        quiet.memory.total = 16ull << 30;
        quiet.memory.app = 10ull << 30;
        quiet.network.outRate = 12'300;
        quiet.network.inRate = 1'480'000;
        deliver(quiet);
    }
    void deliver(Snapshot s) {
        s.time = f.clock.now();
        f.sampler.deliver(std::make_shared<Snapshot>(std::move(s)));
    }
};

}  // namespace vt::ui
