#pragma once
// A laptop's sample for the sensors page: every temperature (the hottest core at exactly 90 °C), two fans
// of which one rests, a battery on its own power, two Bluetooth devices (one low) and two apps using
// sound (one also the microphone). Shared by the page's tests and the window pictures.
#include "records/Snapshot.h"

namespace vt::test {

inline Snapshot laptop() {
    Snapshot s;
    s.sensors.cpu = 61.2;
    s.sensors.cpuMax = 90;
    s.sensors.gpu = 55;
    s.sensors.ssd = 41;
    s.sensors.battery = 31.6;  // the battery's own reading, as the sampler shows it in the list too
    s.sensors.fans = {{1240, 1200, 6000}, {0, 1200, 6000}};
    s.battery = {true, 83, false, false, 130, 7.4, 91.6, 312, 31.6};
    s.bluetooth = {{"Ada's Keyboard", 19}, {"Headphones", 100}};
    s.audio = {{101, "Firefox", std::nullopt, true, false}, {202, "Zoom", std::nullopt, true, true}};
    return s;
}

}  // namespace vt::test
