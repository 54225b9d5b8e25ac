#pragma once
// Battery levels of connected wireless peripherals: BlueZ devices that report a Battery1 level over the
// system bus, and the kernel's own device-scope power supplies (HID mice and keyboards).
#include <chrono>
#include <vector>

#include "base/SysRoot.h"
#include "records/Stats.h"

namespace vt::BluetoothReader {

// Never fails: no bus, no BlueZ or a bus that does not answer within `deadline` gives the
// power-supply devices alone (or nothing).
std::vector<BluetoothDevice> read(const SysRoot& root = SysRoot::real(),
                                  std::chrono::milliseconds deadline = std::chrono::seconds(2));

// The two sources on their own (the read joins them, one record per name).
std::vector<BluetoothDevice> readBlueZ(std::chrono::milliseconds deadline);
std::vector<BluetoothDevice> readDeviceSupplies(const SysRoot& root);

}  // namespace vt::BluetoothReader
