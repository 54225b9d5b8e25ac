// What counts as network use, with real connections on this machine: an app's traffic counts where it
// leaves the computer, the machine's where it crosses an interface with hardware behind it. This
// machine has no network card to spare, so a veth pair into a network namespace of the test's own
// stands in for one where the test's sys root says the pair's near end has a device behind it; without
// that it is what it is, the way to a container.
#include "sampler/linux/NetworkReader.h"
#include "sampler/linux/SocketTraffic.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Clock.h"
#include "base/Files.h"
#include "support/OtherComputer.h"
#include "support/Services.h"
#include "support/TestSupport.h"

namespace vt {
namespace {

using test::OtherComputer;

uint64_t inodeOf(int fd) {
    struct stat st{};
    return ::fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_ino) : 0;
}

// Both ends of a connection, closed with the object.
struct Connection {
    int client = -1, server = -1;
    ~Connection() {
        if (client >= 0) ::close(client);
        if (server >= 0) ::close(server);
    }
};

// A listening socket on `address` (IPv4 text), in this namespace; -1 on failure.
int listenOn(const std::string& address) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, address.c_str(), &a.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends `bytes` each way and reads them at the other end.
void exchange(const Connection& c, size_t bytes) {
    for (auto [from, to] : {std::pair{c.client, c.server}, std::pair{c.server, c.client}}) {
        std::vector<char> block(bytes, 'n');
        size_t sent = 0, got = 0;
        while (got < bytes) {
            if (sent < bytes) {
                ssize_t n = ::send(from, block.data() + sent, bytes - sent, MSG_DONTWAIT);
                if (n > 0) sent += static_cast<size_t>(n);
            }
            ssize_t n = ::recv(to, block.data(), bytes, MSG_DONTWAIT);
            if (n > 0) got += static_cast<size_t>(n);
            else if (n == 0) return;
        }
    }
}

// This machine's interfaces as its sys root shows them (their link type, and what each is stacked on),
// where only `cards` have hardware behind them; /proc is the machine's own.
struct CardRoot {
    test::TempDir dir;
    SysRoot root;
    explicit CardRoot(const std::vector<std::string>& cards) {
        root.sys = dir / "sys";
        for (const auto& entry : std::filesystem::directory_iterator("/sys/class/net")) {
            const std::string name = entry.path().filename(), here = "sys/class/net/" + name + "/";
            dir.write(here + "type", readFile(entry.path() / "type").value_or(""));
            for (const auto& inner : std::filesystem::directory_iterator(entry.path()))
                if (inner.path().filename().string().starts_with("lower_")) dir.write(here + inner.path().filename().string(), "");
        }
        for (const std::string& card : cards) dir.write("sys/class/net/" + card + "/device", "");
    }
};

// Each way to another end, its traffic counted (or not) by an app's figure and by the machine's.
TEST(NetworkUseLive, OnlyTrafficThatLeavesTheComputerCounts) {
    OtherComputer veth(OtherComputer::Link::veth), bridge(OtherComputer::Link::bridge),
        tunnel(OtherComputer::Link::tunnel), card(OtherComputer::Link::veth), bridgedCard(OtherComputer::Link::bridge);
    for (const OtherComputer* o : {&veth, &bridge, &tunnel, &card, &bridgedCard}) ASSERT_TRUE(o->ready()) << o->problem();

    struct Case {
        const char* what;
        std::function<std::optional<std::pair<int, int>>()> connect;  // (client, server)
        std::vector<std::string> cards;  // interfaces with hardware behind them
        bool app, machine;               // whose figure counts it
    };
    const Case cases[] = {
        {"the loopback", [] { return test::loopbackPair(AF_INET); }, {}, false, false},
        {"an address of this computer's own, on its network card",
         [&] { return test::pairThrough(listenOn(card.nearAddress())); }, {card.near()}, false, false},
        {"a network card", [&] { return test::pairThrough(card.listen()); }, {card.near()}, true, true},
        {"a bridge with a network card among its ports", [&] { return test::pairThrough(bridgedCard.listen()); },
         {bridgedCard.port()}, true, true},
        {"a container behind a veth pair", [&] { return test::pairThrough(veth.listen()); }, {}, false, false},
        {"containers behind a bridge of their own", [&] { return test::pairThrough(bridge.listen()); }, {}, false, false},
        // The tunnel's wrapped packets would cross a network card, and count there for the machine.
        {"a VPN's tunnel", [&] { return test::pairThrough(tunnel.listen()); }, {}, true, false},
        {"the IPv6 loopback", [] { return test::loopbackPair(AF_INET6); }, {}, false, false},
    };
    const int procFd = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(procFd, 0);
    const std::vector<std::pair<int32_t, uint64_t>> self{{::getpid(), 1}};
    constexpr size_t kBytes = 300'000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CardRoot cards(c.cards);
        SocketTraffic traffic(procFd, 0, [root = cards.root](const std::vector<SocketTraffic::Socket>& s) {
            return SocketTraffic::leaving(root, s);
        });
        FakeClock clock;
        NetworkReader machine(cards.root, clock);
        auto pair = c.connect();
        if (!pair && std::string_view(c.what) == "the IPv6 loopback") continue;  // a machine without IPv6
        ASSERT_TRUE(pair);
        Connection conn{pair->first, pair->second};
        ASSERT_TRUE(traffic.read(self));  // primes
        machine.read();

        exchange(conn, kBytes);
        // The kernel's own count of the client's socket shows the exchange before the read is made.
        const uint64_t client = inodeOf(conn.client);
        ASSERT_TRUE(test::waitFor([&] {
            auto all = SocketTraffic::dump();
            if (!all) return false;
            for (const auto& s : *all)
                if (s.inode == client) return s.received >= kBytes && s.sent >= kBytes;
            return false;
        }));
        auto totals = traffic.read(self);
        ASSERT_TRUE(totals);
        const auto own = (*totals)[::getpid()];
        clock.advance(1);
        const NetworkStat seen = machine.read();
        if (c.app) {
            // The client's socket; an end in another namespace is not ours to see.
            EXPECT_EQ(own.first, kBytes);
            EXPECT_GE(own.second, kBytes);
            EXPECT_LE(own.second, kBytes + 2);  // a byte for each end's handshake
        } else {
            EXPECT_EQ(own, (std::pair<uint64_t, uint64_t>{0, 0}));
        }
        if (c.machine) {
            EXPECT_GE(seen.inRate, kBytes);
            EXPECT_GE(seen.outRate, kBytes);
        } else {
            EXPECT_EQ(seen.inRate, 0);
            EXPECT_EQ(seen.outRate, 0);
        }
    }
    ::close(procFd);
}

}  // namespace
}  // namespace vt
