#pragma once
// Another computer, as far as this one's routes can tell: a network namespace of the test's own, reached
// over a veth pair (as a container is, and as a network card is where a test's sys root says the pair's
// near end has hardware behind it), over a bridge with a veth pair as its port (as a container runtime
// joins its containers), or over a tunnel (two tun devices whose packets tests/support/tun_wire.py
// carries, as a VPN reaches a distant network). Its addresses are IPv4 link-local, a /30 no other test
// holds; everything goes with the object.
#include <memory>
#include <string>
#include <vector>

namespace vt::test {

class BackgroundProcess;
class TempDir;

class OtherComputer {
public:
    enum class Link { veth, bridge, tunnel };

    explicit OtherComputer(Link link);
    ~OtherComputer();
    OtherComputer(const OtherComputer&) = delete;
    OtherComputer& operator=(const OtherComputer&) = delete;

    // Everything is in place; otherwise what the machine would not do.
    bool ready() const { return problem_.empty(); }
    const std::string& problem() const { return problem_; }

    // This side's interface that the routes to the far end name (the bridge, where there is one), and
    // the bridge's port (empty without a bridge).
    const std::string& near() const { return near_; }
    const std::string& port() const { return port_; }
    const std::string& nearAddress() const { return nearAddress_; }
    const std::string& farAddress() const { return farAddress_; }

    // A TCP socket listening on the far end's address (at a port of the kernel's choice), made inside the
    // namespace; the caller's to close. -1 on failure.
    int listen() const;
    // `argv` (a full path first), run inside the namespace.
    std::vector<std::string> inside(const std::vector<std::string>& argv) const;

private:
    bool ip(const std::vector<std::string>& args);

    std::string problem_;
    std::string ns_, near_, port_, far_, nearAddress_, farAddress_;
    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<BackgroundProcess> wire_;
};

}  // namespace vt::test
