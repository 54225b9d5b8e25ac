// What an agent is told of the apps' network use, by the running application (the headless harness) on
// real connections: a web server on this computer and the client fetching from it, over the loopback
// and over an address of the computer's own, use no network; a download from another computer (a
// network namespace of the test's own, through a tunnel) does.
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <vector>

#include "Harness.h"
#include "Peer.h"
#include "base/Files.h"
#include "sampler/LiveProcess.h"
#include "sampler/linux/SocketTraffic.h"
#include "support/OtherComputer.h"

namespace vt {
namespace {

// A port nobody listens on now.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// What the connections to `port` here have received so far, as the kernel counts it.
uint64_t receivedFrom(int port) {
    uint64_t sum = 0;
    if (auto sockets = SocketTraffic::dump())
        for (const SocketTraffic::Socket& s : *sockets)
            if (ntohs(s.id.idiag_dport) == port) sum += s.received;
    return sum;
}

struct Program {
    std::string name;
    std::unique_ptr<test::LiveProcess> process;
    int port = 0;  // a client's server
};

TEST(NetworkUse, ALocalServerAndItsClientUseNoNetwork) {
    test::OtherComputer far(test::OtherComputer::Link::tunnel);
    ASSERT_TRUE(far.ready()) << far.problem();
    test::TempDir dir;
    // Sparse: served for minutes at the clients' pace, without the disk's room.
    {
        std::ofstream big(dir / "big");
        big.seekp((8ll << 30) - 1);
        big.put('\0');
    }
    const std::string tag = "vt" + std::to_string(::getpid()) + "-";
    // Each a copy of its program under a name of this run's own, below a shell (so it is an app of its
    // own, not part of this test's row); `inside` runs it in the far computer.
    auto run = [&](const std::string& name, const char* program, const std::string& words, bool inside = false) {
        const std::string path = dir / (tag + name);
        std::filesystem::copy_file(program, path);
        ::chmod(path.c_str(), 0755);
        std::vector<std::string> argv{"/bin/sh", "-c", "\"$0\" " + words + " 2>/dev/null; :", path};
        return Program{tag + name, std::make_unique<test::LiveProcess>(inside ? far.inside(argv) : argv, dir.path())};
    };
    const int local = freePort(), own = freePort(), remote = freePort();
    auto serve = [&](const std::string& name, const std::string& address, int port, bool inside = false) {
        return run(name, "/usr/bin/python3", "-m http.server --bind " + address + " " + std::to_string(port), inside);
    };
    auto fetch = [&](const std::string& name, const std::string& address, int port) {
        Program p = run(name, "/usr/bin/curl",
                        "-s --retry 30 --retry-connrefused --retry-delay 1 --limit-rate 20M -o /dev/null http://" +
                            address + ":" + std::to_string(port) + "/big");
        p.port = port;
        return p;
    };
    std::vector<Program> servers;
    servers.push_back(serve("local-server", "127.0.0.1", local));
    servers.push_back(serve("own-server", far.nearAddress(), own));  // an address of this computer's
    servers.push_back(serve("far-server", far.farAddress(), remote, true));
    const std::vector<Program> nearClients = [&] {
        std::vector<Program> v;
        v.push_back(fetch("local-client", "127.0.0.1", local));
        v.push_back(fetch("own-client", far.nearAddress(), own));
        return v;
    }();
    const Program farClient = fetch("far-client", far.farAddress(), remote);

    test::Harness app;
    ASSERT_TRUE(app.ready) << readFile(app.output).value_or("");
    test::Peer peer(app.socket());
    ASSERT_TRUE(peer.connected());
    auto networkOf = [&](const std::string& name) {
        const Json reply = peer.ask({{"tool", "get_app"}, {"args", {{"name", name}}}});
        return reply.value("ok", false) ? reply.at("result").value("network_per_s", "") : "";
    };
    // Resting with nothing on screen, the application reads the apps' traffic every 30 s, and the first
    // read of a program only primes it.
    std::string farUse;
    ASSERT_TRUE(test::waitFor(2 * test::patience, [&] {
        farUse = networkOf(farClient.name);
        return !farUse.empty() && farUse != "0 B/s";
    })) << "the download from the far computer never counted: " << farUse;
    // By then the same reads have followed the local connections through as much.
    for (const Program& client : nearClients) {
        SCOPED_TRACE(client.name);
        EXPECT_GT(receivedFrom(client.port), 40u << 20) << "the local download did not run";
        EXPECT_EQ(networkOf(client.name), "0 B/s");
    }
    for (const Program& server : servers) EXPECT_EQ(networkOf(server.name), "0 B/s") << server.name;
}

}  // namespace
}  // namespace vt
