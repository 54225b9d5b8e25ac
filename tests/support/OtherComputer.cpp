/*
 * Builds a second network stack on this machine by running the ip tool, and gives tests ways to
 * act from within it. The constructor picks names and a free address pair, creates the namespace,
 * joins it by the chosen link and then configures the far end; the first step that fails ends it
 * early, leaving its message for ready() and problem() to report. Listening sockets and commands
 * are placed inside afterwards, so they need a constructor that got through. The destructor takes
 * down whatever was made, also after a partial setup.
 */
#include "support/OtherComputer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "base/RunTool.h"
#include "support/Services.h"

namespace vt::test {

namespace {

constexpr const char* kIp = "/sbin/ip";
std::atomic<int> made{0};

std::string dotted(uint32_t address) {
    in_addr a{htonl(address)};
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

}  // namespace

OtherComputer::OtherComputer(Link link) : dir_(std::make_unique<TempDir>()) {
    // The process id keeps names apart between test processes running at once, the counter between
    // objects in one process.
    const std::string id = std::to_string(::getpid()) + "n" + std::to_string(made++);
    ns_ = "vantory-test-" + id;
    near_ = "vt" + id;
    far_ = "vt" + id + "f";
    // A /30 of the link-local block that no interface here holds yet; never the one of 169.254.169.254,
    // which clouds serve their machines' settings from.
    const auto held = runTool(kIp, {"-4", "-o", "addr", "show"});
    // If the listing could not be run, the text is empty, nothing matches, and the first permitted
    // block is taken.
    const std::string addresses = held ? held->out : "";
    for (uint32_t i = 0; i < 16384; ++i) {
        const uint32_t block = (static_cast<uint32_t>(::getpid()) * 8 + static_cast<uint32_t>(made) + i) % 16384;
        const uint32_t base = (169u << 24 | 254u << 16) + block * 4;
        if (block == 0 || (base >> 8 & 0xff) == 169) continue;
        nearAddress_ = dotted(base + 1);
        farAddress_ = dotted(base + 2);
        if (addresses.find(" " + nearAddress_ + "/") == std::string::npos &&
            addresses.find(" " + farAddress_ + "/") == std::string::npos)
            break;
    }
    if (!ip({"netns", "add", ns_})) return;
    const std::string nearSpan = nearAddress_ + "/30", farSpan = farAddress_ + "/30";
    switch (link) {
    case Link::veth:
        if (!ip({"link", "add", near_, "type", "veth", "peer", "name", far_, "netns", ns_}) ||
            !ip({"addr", "add", nearSpan, "dev", near_}) || !ip({"link", "set", near_, "up"}))
            return;
        break;
    case Link::bridge:
        port_ = near_ + "p";
        if (!ip({"link", "add", near_, "type", "bridge"}) || !ip({"addr", "add", nearSpan, "dev", near_}) ||
            !ip({"link", "set", near_, "up"}) || !ip({"link", "add", port_, "type", "veth", "peer", "name", far_, "netns", ns_}) ||
            !ip({"link", "set", port_, "master", near_}) || !ip({"link", "set", port_, "up"}))
            return;
        break;
    case Link::tunnel: {
        const std::string ready = *dir_ / "ready";
        wire_ = std::make_unique<BackgroundProcess>("/usr/bin/python3", std::vector<std::string>{VT_TUN_WIRE, near_, far_, ready});
        // Waiting also ends when the script exits, so a failed start need not use up the whole
        // wait.
        if (!waitFor([&] { return std::filesystem::exists(ready) || !wire_->running(); }) || !wire_->running()) {
            problem_ = "the tun wire did not start";
            return;
        }
        // Large packets: the wire is a script, and carries fewer of them.
        if (!ip({"link", "set", far_, "netns", ns_}) ||
            !ip({"addr", "add", nearAddress_, "peer", farSpan, "dev", near_}) ||
            !ip({"link", "set", near_, "mtu", "16000", "up"}))
            return;
        break;
    }
    }
    // Configured only now because a device moved into another namespace loses its addresses. On
    // the tunnel each end names the other as its peer.
    const std::vector<std::string> farAddress =
        link == Link::tunnel ? std::vector<std::string>{"-n", ns_, "addr", "add", farAddress_, "peer", nearSpan, "dev", far_}
                             : std::vector<std::string>{"-n", ns_, "addr", "add", farSpan, "dev", far_};
    if (!ip(farAddress) || (link == Link::tunnel && !ip({"-n", ns_, "link", "set", far_, "mtu", "16000"})) ||
        !ip({"-n", ns_, "link", "set", far_, "up"}) || !ip({"-n", ns_, "link", "set", "lo", "up"}))
        return;
}

OtherComputer::~OtherComputer() {
    wire_.reset();
    // A veth pair goes when either end does, so deleting the namespace is enough for it; the
    // bridge stays on this side and must be deleted by name.
    if (!port_.empty()) runTool(kIp, {"link", "del", near_});
    runTool(kIp, {"netns", "del", ns_});
}

bool OtherComputer::ip(const std::vector<std::string>& args) {
    ToolOptions options;
    options.deadline = patienceSpan;
    auto r = runTool(kIp, args, options);
    if (r && r->exitStatus == 0) return true;
    std::string line = "ip";
    for (const std::string& a : args) line += " " + a;
    problem_ = line + ": " + (r ? r->err : "could not be run");
    return false;
}

int OtherComputer::listen() const {
    int fd = -1;
    // setns changes only the calling thread, so the caller keeps its own network; join() makes fd
    // safe to read afterwards.
    std::thread([&] {
        // Only this thread enters the namespace; the socket stays in it.
        const int ns = ::open(("/run/netns/" + ns_).c_str(), O_RDONLY | O_CLOEXEC);
        if (ns < 0) return;
        const bool entered = ::setns(ns, CLONE_NEWNET) == 0;
        ::close(ns);
        if (!entered) return;
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, farAddress_.c_str(), &a.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0) {
            ::close(fd);
            fd = -1;
        }
    }).join();
    return fd;
}

std::vector<std::string> OtherComputer::inside(const std::vector<std::string>& argv) const {
    std::vector<std::string> out{kIp, "netns", "exec", ns_};
    out.insert(out.end(), argv.begin(), argv.end());
    return out;
}

}  // namespace vt::test
