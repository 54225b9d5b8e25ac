#pragma once
// Bytes each process has received and sent over TCP. The kernel counts bytes per socket, not per
// process: every read takes the TCP sockets (IPv4 and IPv6) from NETLINK_SOCK_DIAG and gives each
// socket's growth since the previous read to the process that holds it, found through the socket
// inodes in /proc/<pid>/fd. The totals are synthetic but monotonic: the first read only primes, a socket
// new since the previous read counts from 0, one that closed in between drops out with what it carried
// since the last read. Only traffic that leaves the computer counts (PeerRoutes.h): a socket whose far end
// is this computer itself, or a container behind an interface of its own, is followed but adds nothing.
// UDP (QUIC) is not counted, and neither are sockets of processes we may not inspect.
#include <cstdint>
#include <functional>
#include <linux/inet_diag.h>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/SysRoot.h"

namespace vt {

class SocketTraffic {
public:
    struct Socket {
        uint64_t inode = 0;
        uint64_t cookie = 0;
        uint32_t uid = 0;
        uint64_t received = 0;  // tcpi_bytes_received
        uint64_t sent = 0;      // tcpi_bytes_acked
        uint8_t family = 0;     // AF_INET or AF_INET6, with `id` what the kernel finds the socket by
        inet_diag_sockid id{};
    };
    struct TcpCounters {
        uint64_t received = 0;  // segments received (InSegs)
        uint64_t opened = 0;    // connections opened, actively or passively
    };
    using Totals = std::unordered_map<int32_t, std::pair<uint64_t, uint64_t>>;  // pid → (in, out)
    // For each socket in order, whether its traffic leaves the computer; absent when that could not be
    // told.
    using Leaving = std::function<std::optional<std::vector<bool>>(const std::vector<Socket>&)>;

    // `procFd`: an open descriptor of the proc root; `uid`: whose sockets count (0 counts everyone's);
    // `leaving` judges sockets (by default `leaving` below, on this machine's interfaces).
    SocketTraffic(int procFd, uint32_t uid, Leaving leaving = nullptr);

    // One read over the given processes (pid, start ticks). Absent when the kernel refused the dump.
    std::optional<Totals> read(const std::vector<std::pair<int32_t, uint64_t>>& pids);
    // The same over sockets already taken, all of them counting: places them, listing descriptor
    // tables as needed.
    const Totals& take(const std::vector<Socket>& sockets, const std::vector<std::pair<int32_t, uint64_t>>& pids);

    // Every TCP socket of this network namespace, absent on failure (each step has a one-second deadline).
    static std::optional<std::vector<Socket>> dump();
    // The same sockets asked for one by one, less those closed since; absent on failure.
    static std::optional<std::vector<Socket>> lookup(const std::vector<Socket>& known);
    // This network namespace's TCP counters, from the text of /proc/net/snmp.
    static std::optional<TcpCounters> parseTcpCounters(std::string_view snmp);

    // Whether the traffic of each socket leaves the computer, by the kernel's routes to their far ends.
    static std::optional<std::vector<bool>> leaving(const SysRoot& root, const std::vector<Socket>& sockets);

    // The bookkeeping of one read, given a dump and the owners of socket inodes. The sockets that moved
    // bytes for an owner and have not been judged are, once in their life.
    void fold(const std::vector<Socket>& sockets, const std::unordered_map<uint64_t, int32_t>& owners);
    const Totals& totals() const { return totals_; }

private:
    struct Tracked {
        uint64_t start = 0;
        bool listed = false;
    };
    struct Key {
        uint64_t inode, cookie;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const { return std::hash<uint64_t>()(k.inode * 31 + k.cookie); }
    };
    struct Counted {
        uint64_t received = 0, sent = 0;  // as of the last read
        std::optional<bool> leaves;        // judged once, when it first moves bytes for an owner
    };

    void list(int32_t pid);

    int procFd_;
    uint32_t uid_;
    Leaving leaving_;
    bool primed_ = false;
    std::unordered_map<int32_t, Tracked> pids_;
    std::unordered_map<uint64_t, int32_t> owners_;     // socket inode → pid
    std::unordered_map<uint64_t, bool> unowned_;       // inodes no listing could place → first left so
                                                       // by the last read
    std::unordered_map<Key, Counted, KeyHash> last_;
    std::optional<std::vector<Socket>> lastSockets_;
    std::optional<TcpCounters> lastCounters_;  // read just before the last full dump, received
                                               // segments as of the last read
    int lookups_ = 0;                          // reads answered by lookups since that dump
    static constexpr int kLookupsPerDump = 10;
    Totals totals_;
};

}  // namespace vt
