#include "sampler/linux/BluetoothReader.h"

#include <systemd/sd-bus.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "base/Files.h"

namespace vt::BluetoothReader {
namespace {

// Closed without flushing: a flush waits for a bus that never finished its handshake without a limit of
// its own, and nothing is left to send once the answer is in (or given up on).
struct BusDeleter {
    void operator()(sd_bus* b) const { sd_bus_close_unref(b); }
};
struct MessageDeleter {
    void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
struct SlotDeleter {
    void operator()(sd_bus_slot* s) const { sd_bus_slot_unref(s); }
};
using Bus = std::unique_ptr<sd_bus, BusDeleter>;
using Message = std::unique_ptr<sd_bus_message, MessageDeleter>;
using Slot = std::unique_ptr<sd_bus_slot, SlotDeleter>;

// The answer of one method call, or nothing when the bus refused it, answered with an error or did not
// answer in time. The call is made asynchronously and the bus driven by hand, so the deadline covers
// the connection's handshake too: sd-bus's own blocking call waits for a hung bus daemon far longer.
Message callWithDeadline(sd_bus* bus, std::chrono::milliseconds deadline, const char* destination, const char* path,
                         const char* interface, const char* method) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    struct Pending {
        Message reply;
        bool done = false;
    } pending;
    sd_bus_slot* rawSlot = nullptr;
    int r = sd_bus_call_method_async(
        bus, &rawSlot, destination, path, interface, method,
        [](sd_bus_message* m, void* userdata, sd_bus_error*) -> int {
            auto* p = static_cast<Pending*>(userdata);
            p->done = true;
            if (!sd_bus_message_is_method_error(m, nullptr)) p->reply.reset(sd_bus_message_ref(m));
            return 0;
        },
        &pending, "");
    if (r < 0) return nullptr;
    Slot slot(rawSlot);
    while (!pending.done) {
        auto left = std::chrono::duration_cast<std::chrono::microseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return nullptr;
        r = sd_bus_process(bus, nullptr);
        if (r < 0) return nullptr;
        if (r == 0 && sd_bus_wait(bus, static_cast<uint64_t>(left.count())) < 0) return nullptr;
    }
    return std::move(pending.reply);
}

struct DeviceFacts {
    std::string name;
    bool connected = false;
    std::optional<int> percent;
};

// Reads one a{sv} property map, keeping the few properties of Device1 and Battery1 we use.
int readProperties(sd_bus_message* m, const char* interface, DeviceFacts& facts) {
    int r = sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{sv}");
    if (r < 0) return r;
    const bool device = std::strcmp(interface, "org.bluez.Device1") == 0;
    const bool battery = std::strcmp(interface, "org.bluez.Battery1") == 0;
    while ((r = sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, "sv")) > 0) {
        const char* key = nullptr;
        if ((r = sd_bus_message_read(m, "s", &key)) < 0) return r;
        bool handled = false;
        if (device && (std::strcmp(key, "Alias") == 0 || std::strcmp(key, "Name") == 0)) {
            const char* value = nullptr;
            if (sd_bus_message_read(m, "v", "s", &value) >= 0) {
                handled = true;
                // The user's alias wins over the advertised name.
                if (value && (std::strcmp(key, "Alias") == 0 || facts.name.empty())) facts.name = value;
            }
        } else if (device && std::strcmp(key, "Connected") == 0) {
            int value = 0;
            if (sd_bus_message_read(m, "v", "b", &value) >= 0) {
                handled = true;
                facts.connected = value != 0;
            }
        } else if (battery && std::strcmp(key, "Percentage") == 0) {
            uint8_t value = 0;
            if (sd_bus_message_read(m, "v", "y", &value) >= 0) {
                handled = true;
                facts.percent = std::min<int>(value, 100);
            }
        }
        if (!handled && (r = sd_bus_message_skip(m, "v")) < 0) return r;
        if ((r = sd_bus_message_exit_container(m)) < 0) return r;
    }
    if (r < 0) return r;
    return sd_bus_message_exit_container(m);
}

void appendUnique(std::vector<BluetoothDevice>& out, BluetoothDevice d) {
    if (d.name.empty()) return;
    for (const auto& e : out)
        if (e.name == d.name) return;
    out.push_back(std::move(d));
}

}  // namespace

std::vector<BluetoothDevice> readBlueZ(std::chrono::milliseconds deadline) {
    std::vector<BluetoothDevice> out;
    sd_bus* raw = nullptr;
    if (sd_bus_open_system(&raw) < 0) return out;
    Bus bus(raw);
    sd_bus_set_method_call_timeout(bus.get(), static_cast<uint64_t>(deadline.count()) * 1000);
    Message msg = callWithDeadline(bus.get(), deadline, "org.bluez", "/", "org.freedesktop.DBus.ObjectManager",
                                   "GetManagedObjects");
    if (!msg) return out;
    sd_bus_message* m = msg.get();
    if (sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{oa{sa{sv}}}") < 0) return out;
    while (sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, "oa{sa{sv}}") > 0) {
        const char* path = nullptr;
        if (sd_bus_message_read(m, "o", &path) < 0) return out;
        if (sd_bus_message_enter_container(m, SD_BUS_TYPE_ARRAY, "{sa{sv}}") < 0) return out;
        DeviceFacts facts;
        bool isDevice = false;
        while (sd_bus_message_enter_container(m, SD_BUS_TYPE_DICT_ENTRY, "sa{sv}") > 0) {
            const char* interface = nullptr;
            if (sd_bus_message_read(m, "s", &interface) < 0) return out;
            if (std::strcmp(interface, "org.bluez.Device1") == 0) isDevice = true;
            if (readProperties(m, interface, facts) < 0) return out;
            if (sd_bus_message_exit_container(m) < 0) return out;
        }
        if (sd_bus_message_exit_container(m) < 0 || sd_bus_message_exit_container(m) < 0) return out;
        if (isDevice && facts.connected && facts.percent) appendUnique(out, {facts.name, *facts.percent});
    }
    return out;
}

std::vector<BluetoothDevice> readDeviceSupplies(const SysRoot& root) {
    std::vector<BluetoothDevice> out;
    const std::string base = root.sysPath("class/power_supply");
    auto names = listDir(base);
    std::sort(names.begin(), names.end());
    for (const auto& n : names) {
        const std::string dir = base + "/" + n;
        // Device scope marks a peripheral's own battery (a mouse, a keyboard), never the machine's.
        if (readLine(dir + "/scope") != "Device") continue;
        auto capacity = readInt(dir + "/capacity");
        if (!capacity) continue;
        std::string name = readLine(dir + "/model_name").value_or("");
        if (name.empty()) name = n;
        appendUnique(out, {name, static_cast<int>(std::clamp<int64_t>(*capacity, 0, 100))});
    }
    return out;
}

std::vector<BluetoothDevice> read(const SysRoot& root, std::chrono::milliseconds deadline) {
    auto out = readBlueZ(deadline);
    // A HID device that BlueZ reports is often also a kernel power supply under the same name.
    for (auto& d : readDeviceSupplies(root)) appendUnique(out, std::move(d));
    return out;
}

}  // namespace vt::BluetoothReader
