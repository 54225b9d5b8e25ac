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
#include <unordered_set>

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

SocketTraffic::SocketTraffic(int procFd, uint32_t uid, Leaving leaving, StillOpen stillOpen)
    : procFd_(procFd), uid_(uid), leaving_(std::move(leaving)), stillOpen_(std::move(stillOpen)) {
    if (!leaving_) leaving_ = [](const std::vector<Socket>& sockets) { return SocketTraffic::leaving(SysRoot::real(), sockets); };
    if (!stillOpen_) stillOpen_ = [](const std::vector<Socket>& sockets) { return SocketTraffic::lookup(sockets); };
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
    ++reads_;
    for (auto [pid, start] : pids) {
        auto [it, fresh] = pids_.try_emplace(pid, Tracked{start, reads_, reads_});
        if (!fresh && it->second.start != start) {
            it->second = Tracked{start, reads_, reads_};
            fresh = true;
        }
        if (fresh) totals_.erase(pid);
        it->second.seen = reads_;
    }
    std::erase_if(pids_, [this](const auto& p) { return p.second.seen != reads_; });
    std::erase_if(totals_, [this](const auto& t) { return !pids_.contains(t.first); });

    account(sockets, [this](const std::vector<Socket>& s, const Entries& e, const std::vector<size_t>& counting) {
        place(s, e, counting);
    });
    // Every followed process has a total, 0 until it moves bytes, so its first movement already shows.
    for (const auto& [pid, t] : pids_) totals_.try_emplace(pid);
    return totals_;
}

void SocketTraffic::place(const std::vector<Socket>& sockets, const Entries& entries, const std::vector<size_t>& counting) {
    // A holder found before still holds its socket where it was found, or has given it up (closed it,
    // ended, or handed it to another process) and the socket is looked for again.
    std::vector<size_t> wanted;
    bool everyone = false;
    for (size_t i : counting) {
        Counted& c = *entries[i];
        if (c.holder.pid) {
            auto it = pids_.find(c.holder.pid);
            if (it != pids_.end() && it->second.start == c.holder.start &&
                socketAt(procFd_, c.holder.pid, c.holder.fd) == sockets[i].inode)
                continue;
            c.holder = {};
            c.missed = 0;
        }
        // A socket no followed process holds (no table held it when every one was listed, or a process
        // started since the processes were listed holds it) is looked for in the tables of new
        // processes at the next read too. After that it belongs to nobody we can see (a process in
        // another namespace, or one we may not inspect), and the many short-lived processes of a busy
        // machine cost no listing for it.
        if (c.missed == 0) everyone = true;
        if (c.missed == 0 || c.missed + 1 == reads_) wanted.push_back(i);
    }
    if (!wanted.empty()) search(sockets, entries, wanted, everyone);
}

void SocketTraffic::search(const std::vector<Socket>& sockets, const Entries& entries, const std::vector<size_t>& wanted,
                           bool everyone) {
    std::unordered_map<uint64_t, size_t> at;  // inode → place in `sockets`
    at.reserve(sockets.size());
    for (size_t i = 0; i < sockets.size(); ++i) at.emplace(sockets[i].inode, i);
    std::vector<bool> want(sockets.size(), false);
    for (size_t i : wanted) want[i] = true;
    size_t left = wanted.size();
    auto drop = [&](size_t i) {
        want[i] = false;
        --left;
    };

    // Lists one followed process's table, placing every socket it holds that has no holder yet; true
    // once every wanted socket is placed.
    auto list = [&](int32_t pid) {
        Tracked& t = pids_.at(pid);
        forEachFdLink(procFd_, pid, [&](int fd, std::string_view link) {
            auto inode = socketInode(link);
            auto it = inode ? at.find(*inode) : at.end();
            if (it == at.end()) return;
            t.held = true;
            Counted& c = *entries[it->second];
            if (c.holder.pid) return;
            c.holder = {pid, fd, t.start};
            if (want[it->second]) drop(it->second);
        });
        return left == 0;
    };
    // Who most likely holds a new socket: a process that held sockets before (a browser opening
    // another), one new since the last read (a command that connects, a child handed its parent's
    // connection), and only then the rest, the newest first.
    std::vector<int32_t> held, fresh;
    std::vector<std::pair<uint64_t, int32_t>> rest;
    for (const auto& [pid, t] : pids_) {
        if (t.first == reads_) fresh.push_back(pid);
        else if (!everyone) continue;
        else if (t.held) held.push_back(pid);
        else rest.emplace_back(t.start, pid);
    }
    for (int32_t pid : held)
        if (list(pid)) return;
    for (int32_t pid : fresh)
        if (list(pid)) return;
    // A socket missed at the last read could only be in those new tables: it keeps no search going on
    // (else one held where we cannot see would have every table listed whenever another socket is new).
    for (size_t i : wanted)
        if (want[i] && entries[i]->missed) drop(i);
    if (left == 0 || !everyone) return;

    // Before every table is listed: on a busy machine the sockets still unplaced are mostly those of
    // short-lived processes, closed since the dump (they need no holder), or held by a process started
    // since the processes were listed, which is new at the next read.
    std::vector<Socket> unplaced;
    for (size_t i : wanted)
        if (want[i]) unplaced.push_back(sockets[i]);
    if (auto open = stillOpen_(unplaced)) {
        std::unordered_set<uint64_t> still;
        for (const Socket& s : *open) still.insert(s.inode);
        for (size_t i : wanted)
            if (want[i] && !still.contains(sockets[i].inode)) drop(i);
        if (left == 0) return;
    }
    std::vector<int32_t> others;
    alignas(8) char buf[16384];
    forEachNumericEntry(procFd_, buf, sizeof buf, [&](int64_t pid, uint64_t) {
        if (pid <= INT32_MAX && !pids_.contains(static_cast<int32_t>(pid))) others.push_back(static_cast<int32_t>(pid));
    });
    for (int32_t pid : others) {
        forEachFdLink(procFd_, pid, [&](int, std::string_view link) {
            auto inode = socketInode(link);
            auto it = inode ? at.find(*inode) : at.end();
            if (it == at.end() || !want[it->second]) return;
            entries[it->second]->missed = reads_;
            drop(it->second);
        });
        if (left == 0) return;
    }

    std::sort(rest.begin(), rest.end(), std::greater<>());
    for (const auto& [start, pid] : rest)
        if (list(pid)) return;
    for (size_t i : wanted)
        if (want[i]) entries[i]->missed = reads_;
}

void SocketTraffic::fold(const std::vector<Socket>& sockets, const std::unordered_map<uint64_t, int32_t>& owners) {
    const bool primed = primed_;
    account(sockets, [&owners](const std::vector<Socket>& s, const Entries& e, const std::vector<size_t>&) {
        for (size_t i = 0; i < s.size(); ++i) {
            auto o = owners.find(s[i].inode);
            e[i]->holder = o == owners.end() ? Holder{} : Holder{o->second, -1, 0};
        }
    });
    // After the first read, an owner has a total, 0 until its sockets move bytes.
    if (!primed) return;
    for (const Socket& s : sockets)
        if (auto o = owners.find(s.inode); o != owners.end()) totals_.try_emplace(o->second);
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

void SocketTraffic::account(
    const std::vector<Socket>& sockets,
    const std::function<void(const std::vector<Socket>&, const Entries&, const std::vector<size_t>&)>& place) {
    decltype(last_) next;
    next.reserve(sockets.size());
    // Each socket's entry (stable while the map grows), and what it moved since the last read: a new
    // socket counts from 0, and the first read only primes.
    Entries entries(sockets.size());
    std::vector<std::pair<uint64_t, uint64_t>> moved(sockets.size());
    std::vector<Socket> unjudged;
    std::vector<size_t> unjudgedAt;
    for (size_t i = 0; i < sockets.size(); ++i) {
        const Socket& s = sockets[i];
        const Key key{s.inode, s.cookie};
        Counted& c = *(entries[i] = &next[key]);
        auto it = last_.find(key);
        if (it != last_.end()) c = it->second;
        uint64_t in = s.received, out = s.sent;
        if (it != last_.end()) {
            in = s.received >= c.received ? s.received - c.received : 0;
            out = s.sent >= c.sent ? s.sent - c.sent : 0;
        }
        c.received = s.received;
        c.sent = s.sent;
        if (!primed_) continue;
        moved[i] = {in, out};
        if (!c.leaves && (in || out)) {
            unjudged.push_back(s);
            unjudgedAt.push_back(i);
        }
    }
    // A socket that could not be judged counts nothing this time and is asked about again next time.
    // One whose traffic stays inside counts nothing ever, and needs no holder.
    if (!unjudged.empty())
        if (auto verdicts = leaving_(unjudged); verdicts && verdicts->size() == unjudged.size())
            for (size_t j = 0; j < unjudged.size(); ++j) entries[unjudgedAt[j]]->leaves = (*verdicts)[j];
    std::vector<size_t> counting;
    for (size_t i = 0; primed_ && i < sockets.size(); ++i)
        if (entries[i]->leaves == true && (moved[i].first || moved[i].second)) counting.push_back(i);
    place(sockets, entries, counting);
    for (size_t i : counting) {
        if (!entries[i]->holder.pid) continue;
        auto& t = totals_[entries[i]->holder.pid];
        t.first += moved[i].first;
        t.second += moved[i].second;
    }
    last_ = std::move(next);
    primed_ = true;
}

}  // namespace vt
