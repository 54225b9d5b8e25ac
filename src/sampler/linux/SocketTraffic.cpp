#include "sampler/linux/SocketTraffic.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/Files.h"
#include "base/SockDiag.h"
#include "sampler/linux/PeerRoutes.h"
#include "sampler/linux/ProcFds.h"

namespace vt {

namespace {

// Sockets that carry no bytes of their own: listening ones, and those without a socket inode (the
// kernel's connection states TIME_WAIT 6, LISTEN 10 and NEW_SYN_RECV 12).
constexpr uint32_t kStates = ~((1u << 6) | (1u << 10) | (1u << 12));

// Each exchange with the kernel.
constexpr std::chrono::seconds kDeadline{1};

constexpr size_t kReceivedEnd = offsetof(tcp_info, tcpi_bytes_received) + sizeof(uint64_t);
constexpr size_t kAckedEnd = offsetof(tcp_info, tcpi_bytes_acked) + sizeof(uint64_t);

// One socket of an answer; absent for a socket without an inode (one its process has closed).
std::optional<SocketTraffic::Socket> parseSocket(const nlmsghdr* h) {
    if (h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) return std::nullopt;
    auto* m = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
    SocketTraffic::Socket s;
    s.inode = m->idiag_inode;
    s.uid = m->idiag_uid;
    s.family = m->idiag_family;
    s.id = m->id;
    s.cookie = static_cast<uint64_t>(m->id.idiag_cookie[0]) | (static_cast<uint64_t>(m->id.idiag_cookie[1]) << 32);
    int alen = static_cast<int>(h->nlmsg_len - NLMSG_LENGTH(sizeof(inet_diag_msg)));
    for (auto* a = reinterpret_cast<const rtattr*>(m + 1); RTA_OK(a, alen); a = RTA_NEXT(a, alen)) {
        if (a->rta_type != INET_DIAG_INFO) continue;
        size_t have = RTA_PAYLOAD(a);
        const char* info = static_cast<const char*>(RTA_DATA(a));
        if (have >= kReceivedEnd) std::memcpy(&s.received, info + offsetof(tcp_info, tcpi_bytes_received), sizeof(uint64_t));
        if (have >= kAckedEnd) std::memcpy(&s.sent, info + offsetof(tcp_info, tcpi_bytes_acked), sizeof(uint64_t));
    }
    if (s.inode == 0) return std::nullopt;
    return s;
}

// One dump request, with the sockets it answers with added to `out`; false when the exchange fails.
template <class Request>
bool dump(int sock, uint16_t type, const Request& request, std::vector<SocketTraffic::Socket>& out,
          std::vector<char>& buf) {
    return sockDiag::dump(sock, type, request, buf, [&out](const nlmsghdr* h) {
        if (auto s = parseSocket(h)) out.push_back(*s);
    });
}

// Both address families in one walk of the kernel's connection table: the older request form asks
// for every family at once, where the newer one walks the whole table once per family.
bool dumpBoth(int sock, std::vector<SocketTraffic::Socket>& out, std::vector<char>& buf) {
    inet_diag_req req{};
    req.idiag_family = AF_INET;
    req.idiag_states = kStates;
    req.idiag_ext = 1u << (INET_DIAG_INFO - 1);
    return dump(sock, TCPDIAG_GETSOCK, req, out, buf);
}

// A request about the TCP sockets of `family` that carry bytes, answered with their counters.
inet_diag_req_v2 tcpRequest(uint8_t family) {
    inet_diag_req_v2 req{};
    req.sdiag_family = family;
    req.sdiag_protocol = IPPROTO_TCP;
    req.idiag_states = kStates;
    req.idiag_ext = 1u << (INET_DIAG_INFO - 1);
    return req;
}

bool dumpFamily(int sock, uint8_t family, std::vector<SocketTraffic::Socket>& out, std::vector<char>& buf) {
    return dump(sock, SOCK_DIAG_BY_FAMILY, tcpRequest(family), out, buf);
}

// Asks again for each of `known` by its addresses and cookie, a batch at a time: the kernel finds each
// in its hash instead of walking every bucket of its connection table. A socket that has closed since
// answers "no such socket" (so does one now in TIME_WAIT, which holds another cookie) and is left out.
bool lookup(int sock, const std::vector<SocketTraffic::Socket>& known, std::vector<SocketTraffic::Socket>& out) {
    struct Request {
        nlmsghdr nlh;
        inet_diag_req_v2 req;
    };
    std::vector<Request> requests(known.size());
    for (size_t i = 0; i < known.size(); ++i) {
        Request& r = requests[i];
        r.nlh.nlmsg_len = sizeof r;
        r.nlh.nlmsg_type = SOCK_DIAG_BY_FAMILY;
        r.nlh.nlmsg_flags = NLM_F_REQUEST;
        r.nlh.nlmsg_seq = static_cast<uint32_t>(i + 1);
        r.req = tcpRequest(known[i].family);
        r.req.id = known[i].id;
    }
    return sockDiag::ask(sock, reinterpret_cast<const char*>(requests.data()), requests.size(), sizeof(Request), 2048,
                         [&out](const nlmsghdr* h) {
                             if (h->nlmsg_type == NLMSG_ERROR)
                                 return static_cast<const nlmsgerr*>(NLMSG_DATA(h))->error == -ENOENT;
                             if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY) return false;
                             if (auto s = parseSocket(h)) out.push_back(*s);
                             return true;
                         });
}

}  // namespace

SocketTraffic::SocketTraffic(int procFd, uint32_t uid, Leaving leaving)
    : procFd_(procFd), uid_(uid), leaving_(std::move(leaving)) {
    if (!leaving_) leaving_ = [](const std::vector<Socket>& sockets) { return SocketTraffic::leaving(SysRoot::real(), sockets); };
}

std::optional<std::vector<SocketTraffic::Socket>> SocketTraffic::dump() {
    int sock = sockDiag::open(kDeadline);
    if (sock < 0) return std::nullopt;
    std::vector<Socket> out;
    std::vector<char> buf(32 * 1024);
    bool ok = dumpBoth(sock, out, buf);
    if (!ok) {
        out.clear();
        ok = dumpFamily(sock, AF_INET, out, buf) && dumpFamily(sock, AF_INET6, out, buf);
    }
    ::close(sock);
    if (!ok) return std::nullopt;
    return out;
}

std::optional<std::vector<SocketTraffic::Socket>> SocketTraffic::lookup(const std::vector<Socket>& known) {
    std::vector<Socket> out;
    if (known.empty()) return out;
    int sock = sockDiag::open(kDeadline);
    if (sock < 0) return std::nullopt;
    out.reserve(known.size());
    bool ok = vt::lookup(sock, known, out);
    ::close(sock);
    if (!ok) return std::nullopt;
    return out;
}

void SocketTraffic::list(int32_t pid) {
    forEachFdLink(procFd_, pid, [&](int, std::string_view link) {
        if (auto inode = socketInode(link)) owners_.try_emplace(*inode, pid);
    });
}

std::optional<SocketTraffic::TcpCounters> SocketTraffic::parseTcpCounters(std::string_view snmp) {
    // "Tcp: RtoAlgorithm ... ActiveOpens PassiveOpens ... InSegs ..." then "Tcp: 1 ...": the names, then
    // the figures.
    std::vector<std::string_view> names;
    for (std::string_view line : split(snmp, '\n')) {
        if (!startsWith(line, "Tcp:")) continue;
        auto f = split(trim(line), ' ');  // single spaces between the columns
        if (names.empty()) {
            names = std::move(f);
            continue;
        }
        std::optional<uint64_t> active, passive, received;
        for (size_t i = 0; i < names.size() && i < f.size(); ++i) {
            if (names[i] == "ActiveOpens") active = parseUint(f[i]);
            else if (names[i] == "PassiveOpens") passive = parseUint(f[i]);
            else if (names[i] == "InSegs") received = parseUint(f[i]);
        }
        if (!active || !passive || !received) return std::nullopt;
        return TcpCounters{*received, *active + *passive};
    }
    return std::nullopt;
}

std::optional<SocketTraffic::Totals> SocketTraffic::read(const std::vector<std::pair<int32_t, uint64_t>>& pids) {
    // A socket's byte counters move only when a segment comes in (data, or the acknowledgement of
    // data sent). While the machine has received no TCP segment since the last read, that read still
    // holds every counter. While no connection has been opened either, the sockets are those of the
    // last read less the ones closed since, and each is asked for by itself. A full walk of the
    // kernel's connection table still comes after kLookupsPerDump such reads, for a socket that
    // arrived without an open (one restored in TCP repair mode).
    std::optional<TcpCounters> now;
    char buf[4096];
    if (ssize_t n = readInto("net/snmp", buf, sizeof buf, procFd_); n > 0)
        now = parseTcpCounters(std::string_view(buf, static_cast<size_t>(n)));
    const bool known = now && lastSockets_ && lastCounters_;
    if (!known || now->received != lastCounters_->received) {
        std::optional<std::vector<Socket>> sockets;
        if (known && now->opened == lastCounters_->opened && lookups_ < kLookupsPerDump) sockets = lookup(*lastSockets_);
        if (sockets) {
            ++lookups_;
            lastCounters_->received = now->received;
        } else {
            sockets = dump();
            lookups_ = 0;
            lastCounters_ = sockets ? now : std::nullopt;
            // Only the sockets that count are kept, so only they are asked for again.
            if (sockets && uid_ != 0) std::erase_if(*sockets, [this](const Socket& s) { return s.uid != uid_; });
        }
        lastSockets_ = std::move(sockets);
    }
    if (!lastSockets_) return std::nullopt;
    return take(*lastSockets_, pids);
}

const SocketTraffic::Totals& SocketTraffic::take(const std::vector<Socket>& sockets,
                                                 const std::vector<std::pair<int32_t, uint64_t>>& pids) {
    // Follow the processes: a new one (or a pid now held by another process) starts at zero.
    std::unordered_map<int32_t, Tracked> next;
    next.reserve(pids.size());
    for (auto [pid, start] : pids) {
        auto it = pids_.find(pid);
        if (it != pids_.end() && it->second.start == start) {
            next.emplace(pid, it->second);
        } else {
            next.emplace(pid, Tracked{start, false});
            totals_.erase(pid);
        }
    }
    pids_ = std::move(next);
    std::erase_if(totals_, [this](const auto& t) { return !pids_.contains(t.first); });
    std::erase_if(owners_, [this](const auto& o) { return !pids_.contains(o.second); });

    // Every table is listed again when a socket shows up that no listing has placed yet. A socket that
    // listing left unplaced may belong to a process started between that listing and the dump, so the
    // tables of new processes are listed at the next read too. After that a socket still unplaced
    // belongs to nobody we can see (a process in another namespace, or one we may not inspect), and
    // the many short-lived processes of a busy machine cost no listing for it.
    bool unknown = false, young = false;
    for (const Socket& s : sockets) {
        if (owners_.contains(s.inode)) continue;
        auto it = unowned_.find(s.inode);
        if (it == unowned_.end()) {
            unknown = true;
            break;
        }
        young = young || it->second;
    }
    if (unknown) owners_.clear();
    for (auto& [pid, t] : pids_) {
        if (unknown || (!t.listed && young)) {
            list(pid);
            t.listed = true;
        }
    }
    std::unordered_map<uint64_t, bool> unowned;
    for (const Socket& s : sockets)
        if (!owners_.contains(s.inode)) unowned.emplace(s.inode, !unowned_.contains(s.inode));
    unowned_ = std::move(unowned);

    fold(sockets, owners_);
    // Every followed process has a total, 0 until it moves bytes, so its first movement already shows.
    for (const auto& [pid, t] : pids_) totals_.try_emplace(pid);
    return totals_;
}

std::optional<std::vector<bool>> SocketTraffic::leaving(const SysRoot& root, const std::vector<Socket>& sockets) {
    std::vector<peerRoutes::Peer> peers;
    peers.reserve(sockets.size());
    for (const Socket& s : sockets) {
        peerRoutes::Peer& p = peers.emplace_back();
        p.family = s.family;
        std::memcpy(p.address.data(), s.id.idiag_dst, sizeof s.id.idiag_dst);
        p.interface = s.id.idiag_if;
    }
    return peerRoutes::leave(root, peers);
}

void SocketTraffic::fold(const std::vector<Socket>& sockets, const std::unordered_map<uint64_t, int32_t>& owners) {
    decltype(last_) next;
    next.reserve(sockets.size());
    // Each socket's entry (stable while the map grows), and what it moved since the last read: a new
    // socket counts from 0, and the first read only primes.
    std::vector<Counted*> entries(sockets.size());
    std::vector<std::pair<uint64_t, uint64_t>> moved(sockets.size());
    std::vector<Socket> unjudged;
    std::vector<size_t> unjudgedAt;
    for (size_t i = 0; i < sockets.size(); ++i) {
        const Socket& s = sockets[i];
        const Key key{s.inode, s.cookie};
        Counted& c = *(entries[i] = &next[key]);
        c.received = s.received;
        c.sent = s.sent;
        if (!primed_) continue;
        uint64_t in = s.received, out = s.sent;
        if (auto it = last_.find(key); it != last_.end()) {
            in = s.received >= it->second.received ? s.received - it->second.received : 0;
            out = s.sent >= it->second.sent ? s.sent - it->second.sent : 0;
            c.leaves = it->second.leaves;
        }
        moved[i] = {in, out};
        if (!c.leaves && (in || out) && owners.contains(s.inode)) {
            unjudged.push_back(s);
            unjudgedAt.push_back(i);
        }
    }
    // A socket that could not be judged counts nothing this time and is asked about again next time.
    if (!unjudged.empty())
        if (auto verdicts = leaving_(unjudged); verdicts && verdicts->size() == unjudged.size())
            for (size_t j = 0; j < unjudged.size(); ++j) entries[unjudgedAt[j]]->leaves = (*verdicts)[j];
    for (size_t i = 0; primed_ && i < sockets.size(); ++i) {
        auto o = owners.find(sockets[i].inode);
        if (o == owners.end()) continue;
        auto& t = totals_[o->second];
        if (entries[i]->leaves != true) continue;
        t.first += moved[i].first;
        t.second += moved[i].second;
    }
    last_ = std::move(next);
    primed_ = true;
}

}  // namespace vt
