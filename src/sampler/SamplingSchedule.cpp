#include "sampler/SamplingSchedule.h"

namespace vt {

SamplingSchedule::SamplingSchedule(std::unique_ptr<Sources> sources, const Clock& clock)
    : sources_(std::move(sources)), clock_(clock) {}

void SamplingSchedule::read(Snapshot& snapshot, const std::function<bool()>& background, const Snapshot* last) {
    Sources& src = *sources_;
    snapshot.gpu = src.gpu();
    snapshot.disk = src.disk();
    src.setVolumeEvery(volumeEvery(background()));
    snapshot.network = src.network();

    const double now = clock_.uptime();
    const bool bg = background();

    // Fans change by the second, so they are read every tick; temperatures drift slowly.
    if (now - sensorsAt_ > (bg ? 29.5 : 9.5)) {
        sensorsAt_ = now;
        sensors_ = src.temperatures(src.fans());
    } else {
        sensors_.fans = src.fans();
    }
    snapshot.sensors = sensors_;

    if (now - batteryAt_ > (bg ? 29.5 : 9.5) || (!battery_.present && batteryAt_ < 0)) {
        batteryAt_ = now;
        battery_ = src.battery(sensors_.battery);
    }
    snapshot.battery = battery_;
    // One battery temperature, shown alike in the sensors' list and on the battery: the battery's own
    // reading, which the sensor stands in for when the battery reports none. The cached sensors keep the
    // sensor's, so that it stands in afresh next time.
    if (battery_.present && battery_.temperature) snapshot.sensors.battery = battery_.temperature;

    // In background mode a GPU power figure once held stays until the window or panel shows again.
    if (!bg || !lastGPUWatts_) lastGPUWatts_ = src.gpuWatts();
    snapshot.power = PowerStat{src.systemPower(), lastGPUWatts_, 0};

    // A per-process network read that falls due on a resting tick is made on the next fresh one: the
    // resting ticks alternate with the fresh ones, and a cadence of an even number of ticks (six at 5 s)
    // would otherwise fall on a resting tick every time.
    const bool network = now - netAt_ > (bg ? 29.5 : 5.5);
    const uint64_t before = tickCount_++;
    bool gpu = true;
    if (bg) {
        if (before % 2 == 0 && last) {
            snapshot.processes = last->processes;
            snapshot.hiddenProcesses = last->hiddenProcesses;
            snapshot.power.apps = last->power.apps;
            snapshot.apps = last->apps;
            snapshot.agents = last->agents;
            snapshot.codexServers = last->codexServers;
            snapshot.audio = audio_;
            snapshot.bluetooth = bluetooth_;
            return;
        }
        gpu = tickCount_ % 6 == 0;
    }

    if (network) netAt_ = now;
    snapshot.processes = src.processes(network, gpu);
    snapshot.hiddenProcesses = src.hidden();
    for (const auto& p : snapshot.processes) snapshot.power.apps += p.energy;

    AgentTracker::Result agents = src.agents(snapshot.processes);
    snapshot.apps = src.apps(snapshot.processes, agents.members, snapshot.cpu, snapshot.memory,
                             snapshot.hiddenProcesses);

    // Never in background mode: asking the sound server wakes it, and the list shown keeps what it was.
    if (!bg && now - audioAt_ > 9.5) {
        audioAt_ = now;
        audio_ = src.audio();
    }
    snapshot.audio = audio_;

    if (now - bluetoothAt_ > (bg ? 300 : 60)) {
        bluetoothAt_ = now;
        bluetooth_ = src.bluetooth();
    }
    snapshot.bluetooth = bluetooth_;
    snapshot.agents = std::move(agents.sessions);
    snapshot.codexServers = std::move(agents.servers);
}

}  // namespace vt
