#pragma once
// Bytes each process has received and sent over TCP. The kernel counts bytes per socket, not per
// process: every read takes the TCP sockets (IPv4 and IPv6) from NETLINK_SOCK_DIAG and gives each
// socket's growth since the previous read to the process that holds it, found through the socket
// inodes in /proc/<pid>/fd: once, listing the likeliest holders' tables first, and checked again at the
// descriptor where it was found whenever its bytes count. The totals are synthetic but monotonic: the
// first read only primes, a socket new since the previous read counts from 0, one that closed in
// between drops out with what it carried since the last read. Only traffic that leaves the computer
// counts (PeerRoutes.h): a socket whose far end is this computer itself, or a container behind an
// interface of its own, is followed but adds nothing, and needs no holder. UDP (QUIC) is not counted,
// and neither are sockets of processes we may not inspect.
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
    // Those of the given sockets that are still open; absent when that could not be told.
    using StillOpen = std::function<std::optional<std::vector<Socket>>(const std::vector<Socket>&)>;

    // `procFd`: an open descriptor of the proc root; `uid`: whose sockets count (0 counts everyone's);
    // `leaving` judges sockets (by default `leaving` below, on this machine's interfaces); `stillOpen`
    // asks again about sockets of the last dump (by default `lookup` below).
    SocketTraffic(int procFd, uint32_t uid, Leaving leaving = nullptr, StillOpen stillOpen = nullptr);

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

    // The bookkeeping of one read, given a dump and the owners of socket inodes (instead of the
    // descriptor tables). The sockets that moved bytes and have not been judged are, once in their life.
    void fold(const std::vector<Socket>& sockets, const std::unordered_map<uint64_t, int32_t>& owners);
    const Totals& totals() const { return totals_; }

private:
    struct Tracked {
        uint64_t start = 0;
        uint64_t first = 0;  // the read that first followed it
        uint64_t seen = 0;   // the last read that did
        bool held = false;   // a listing found it holding a socket
    };
    struct Key {
        uint64_t inode, cookie;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const { return std::hash<uint64_t>()(k.inode * 31 + k.cookie); }
    };
    // The process found holding a socket, and where.
    struct Holder {
        int32_t pid = 0;  // 0: none found
        int32_t fd = -1;
        uint64_t start = 0;
    };
    struct Counted {
        uint64_t received = 0, sent = 0;  // as of the last read
        std::optional<bool> leaves;        // judged once, when it first moves bytes
        Holder holder;
        uint64_t missed = 0;  // the read that found no followed process holding it, 0 none
    };
    // A read's sockets, each with its entry for the next read.
    using Entries = std::vector<Counted*>;

    // Counts what each socket moved since the last read for its holder. `place` is given the sockets
    // whose bytes count, to find their holders.
    void account(const std::vector<Socket>& sockets,
                 const std::function<void(const std::vector<Socket>&, const Entries&, const std::vector<size_t>&)>& place);
    // Finds the holders of the sockets at `counting` that need one, by the descriptor tables.
    void place(const std::vector<Socket>& sockets, const Entries& entries, const std::vector<size_t>& counting);
    // Lists tables in the order most likely to place the sockets at `wanted` soonest, until each is
    // placed; every socket found on the way is placed too.
    void search(const std::vector<Socket>& sockets, const Entries& entries, const std::vector<size_t>& wanted,
                bool everyone);

    int procFd_;
    uint32_t uid_;
    Leaving leaving_;
    StillOpen stillOpen_;
    bool primed_ = false;
    uint64_t reads_ = 0;
    std::unordered_map<int32_t, Tracked> pids_;
    std::unordered_map<Key, Counted, KeyHash> last_;
    std::optional<std::vector<Socket>> lastSockets_;
    std::optional<TcpCounters> lastCounters_;  // read just before the last full dump, received
                                               // segments as of the last read
    int lookups_ = 0;                          // reads answered by lookups since that dump
    static constexpr int kLookupsPerDump = 10;
    Totals totals_;
};

}  // namespace vt
