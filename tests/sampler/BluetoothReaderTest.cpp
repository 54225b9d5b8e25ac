/*
 * Checks the two sources of peripheral battery levels: BlueZ over D-Bus, and power supplies of
 * Device scope in sysfs. The D-Bus tests point DBUS_SYSTEM_BUS_ADDRESS at a private bus, a missing
 * socket or a silent one before calling readBlueZ, so the machine's real devices never enter the
 * result. The mock service is set up beforehand through callMock, which takes the bus address
 * directly and does not depend on that variable.
 */
#include "sampler/linux/BluetoothReader.h"

#include <gtest/gtest.h>
#include <systemd/sd-bus.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "support/Services.h"

using namespace std::chrono_literals;

namespace vt {
namespace {

// Calls a method of the mock on the private bus; true when it answered without an error.
template <class... Args>
bool callMock(const std::string& address, const char* path, const char* interface, const char* method,
              const char* types, Args... args) {
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0) return false;
    sd_bus_set_address(bus, address.c_str());
    // Marks the connection as one to a bus daemon, so that starting it sends the Hello call the
    // daemon requires before other messages.
    sd_bus_set_bus_client(bus, 1);
    bool ok = false;
    if (sd_bus_start(bus) >= 0) {
        // Both start out empty, so the two clean-up calls below are harmless when the call fails
        // and leaves no reply.
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        // The arguments go through C varargs, so each must have the type its signature letter asks
        // for. A variant takes two or more: first the signature of its content, then the value.
        ok = sd_bus_call_method(bus, "org.bluez", path, interface, method, &error, &reply, types, args...) >= 0;
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
    }
    sd_bus_flush_close_unref(bus);
    return ok;
}

}  // namespace

TEST(BluetoothReader, ListsConnectedDevicesWithABatteryFromBlueZ) {
    test::PrivateBus bus;
    ASSERT_TRUE(bus.ok());
    auto mock = bus.startMock("bluez5");
    const std::string& a = bus.address();
    // The mock needs time to claim its name on the bus, so the first call is repeated until it
    // succeeds. After that, one try is enough for each later call.
    ASSERT_TRUE(test::waitFor(test::patience, [&] {
        return callMock(a, "/", "org.bluez.Mock", "AddAdapter", "ss", "hci0", "laptop");
    })) << "the mock BlueZ did not come up";
    ASSERT_TRUE(callMock(a, "/", "org.bluez.Mock", "AddDevice", "sss", "hci0", "AA:BB:CC:DD:EE:01", "Headphones"));
    ASSERT_TRUE(callMock(a, "/", "org.bluez.Mock", "AddDevice", "sss", "hci0", "AA:BB:CC:DD:EE:02", "Old Mouse"));
    ASSERT_TRUE(callMock(a, "/", "org.bluez.Mock", "ConnectDevice", "ss", "hci0", "AA:BB:CC:DD:EE:01"));
    // Both devices get a battery level but only the first was connected, so the single result
    // below turns on the connection. The level is cast because type y is a byte.
    for (auto [path, level] : {std::pair{"/org/bluez/hci0/dev_AA_BB_CC_DD_EE_01", 80},
                               std::pair{"/org/bluez/hci0/dev_AA_BB_CC_DD_EE_02", 50}})
        ASSERT_TRUE(callMock(a, path, "org.freedesktop.DBus.Mock", "AddProperty", "ssv", "org.bluez.Battery1",
                             "Percentage", "y", static_cast<uint8_t>(level)));

    test::ScopedEnv system("DBUS_SYSTEM_BUS_ADDRESS", a.c_str());
    auto devices = BluetoothReader::readBlueZ(test::patienceSpan);
    ASSERT_EQ(devices.size(), 1u) << "only the connected device counts";
    EXPECT_EQ(devices[0].name, "Headphones");
    EXPECT_EQ(devices[0].percent, 80);
}

TEST(BluetoothReader, NoBlueZGivesAnEmptyListWithinTheDeadline) {
    // This bus works but nobody on it owns the BlueZ name, so the connection succeeds and the
    // request is what fails.
    test::PrivateBus bus;
    ASSERT_TRUE(bus.ok());
    test::ScopedEnv system("DBUS_SYSTEM_BUS_ADDRESS", bus.address().c_str());
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(BluetoothReader::readBlueZ(2s).empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    // Here the socket itself does not exist, so connecting already fails.
    test::ScopedEnv nowhere("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    EXPECT_TRUE(BluetoothReader::readBlueZ(2s).empty());
}

TEST(BluetoothReader, ABusThatNeverAnswersGivesNothingWithinTheDeadline) {
    // A bus daemon that hangs: the kernel takes the connection, nobody ever answers it.
    test::TempDir dir;
    std::string path = dir / "bus";
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Strictly less leaves room for the terminating zero, which copy does not write; it comes from
    // the zeroed addr.
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    path.copy(addr.sun_path, path.size());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    test::ScopedEnv system("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + path).c_str());
    auto start = std::chrono::steady_clock::now();
    // The connection is accepted by the backlog, so only the deadline passed in can end the wait
    // for an answer.
    EXPECT_TRUE(BluetoothReader::readBlueZ(500ms).empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    ::close(listener);
}

TEST(BluetoothReader, DeviceScopeSuppliesArePeripherals) {
    test::TempDir root;
    auto supply = [&](const std::string& name, const std::string& scope, const std::string& model, const std::string& capacity) {
        std::string dir = "sys/class/power_supply/" + name + "/";
        // An empty argument leaves the file out altogether, which is how BAT0 comes to have no
        // scope.
        if (!scope.empty()) root.write(dir + "scope", scope + "\n");
        if (!model.empty()) root.write(dir + "model_name", model + "\n");
        root.write(dir + "capacity", capacity + "\n");
    };
    supply("BAT0", "", "", "77");                                          // the machine's own battery
    supply("hidpp_battery_0", "Device", "MX Master 3", "65");
    supply("hid-aa:bb-battery", "Device", "", "130");                      // clamped, named by its folder
    supply("wacom-battery", "Device", "MX Master 3", "20");                // same name as a listed one
    auto devices = BluetoothReader::readDeviceSupplies(SysRoot::at(root.path()));
    // Four supplies give two devices: BAT0 has no Device scope, and the second MX Master 3 must
    // not replace the 65 of the first with its 20.
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0], (BluetoothDevice{"hid-aa:bb-battery", 100}));
    EXPECT_EQ(devices[1], (BluetoothDevice{"MX Master 3", 65}));
}

}  // namespace vt
