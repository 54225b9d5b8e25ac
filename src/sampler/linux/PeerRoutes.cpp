#include "sampler/linux/PeerRoutes.h"

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <tuple>
#include <unordered_map>

#include "base/SockDiag.h"
#include "sampler/linux/NetInterfaces.h"

namespace vt::peerRoutes {

namespace {

constexpr std::chrono::seconds kDeadline{1};

// One route question about an address of `N` bytes: the way to it, leaving by `oif` (0: any).
template <size_t N>
struct Request {
    nlmsghdr nlh;
    rtmsg rtm;
    rtattr dstAttr;
    std::array<uint8_t, N> dst;
    rtattr oifAttr;
    uint32_t oif;
};
// Laid back to back, each must end where the kernel looks for the next.
static_assert(sizeof(Request<4>) == NLMSG_ALIGN(sizeof(Request<4>)));
static_assert(sizeof(Request<16>) == NLMSG_ALIGN(sizeof(Request<16>)));

// An IPv4 peer of an IPv6 socket (::ffff:a.b.c.d) is reached as IPv4.
Peer plain(Peer p) {
    if (p.family == AF_INET6 && p.address[0] == 0 && p.address[1] == 0 && p.address[2] == htonl(0xffff)) {
        p.family = AF_INET;
        p.address = {p.address[3], 0, 0, 0};
    }
    return p;
}

// What needs no question: the loopback, and no address at all (a socket never connected) is reached
// inside; so is anything but IPv4 and IPv6.
bool inside(const Peer& p) {
    if (p.family == AF_INET) {
        const uint32_t a = ntohl(p.address[0]);
        return a == 0 || a >> 24 == 127;
    }
    if (p.family != AF_INET6) return true;
    return p.address[0] == 0 && p.address[1] == 0 && p.address[2] == 0 && (p.address[3] == 0 || p.address[3] == htonl(1));
}

// The interface the route to each of `peers` (all of one family) leaves by; absent for a route to this
// computer itself, or none at all. False when the exchange fails.
template <size_t N>
bool ask(int sock, uint8_t family, const std::vector<Peer>& peers, std::vector<std::optional<uint32_t>>& out) {
    std::vector<Request<N>> requests(peers.size());
    for (size_t i = 0; i < peers.size(); ++i) {
        Request<N>& r = requests[i];
        r.nlh.nlmsg_len = sizeof r;
        r.nlh.nlmsg_type = RTM_GETROUTE;
        r.nlh.nlmsg_flags = NLM_F_REQUEST;
        r.nlh.nlmsg_seq = static_cast<uint32_t>(i + 1);
        r.rtm.rtm_family = family;
        r.rtm.rtm_dst_len = N * 8;
        r.dstAttr.rta_len = RTA_LENGTH(N);
        r.dstAttr.rta_type = RTA_DST;
        std::memcpy(r.dst.data(), peers[i].address.data(), N);
        r.oifAttr.rta_len = RTA_LENGTH(sizeof(uint32_t));
        r.oifAttr.rta_type = RTA_OIF;
        r.oif = peers[i].interface;
    }
    return sockDiag::ask(sock, reinterpret_cast<const char*>(requests.data()), requests.size(), sizeof(Request<N>), 1024,
                         [&out](const nlmsghdr* h) {
                             // An error answers a peer with no route (unreachable, or prohibited).
                             if (h->nlmsg_type == NLMSG_ERROR) {
                                 out.emplace_back();
                                 return true;
                             }
                             if (h->nlmsg_type != RTM_NEWROUTE || h->nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) return false;
                             auto* m = static_cast<const rtmsg*>(NLMSG_DATA(h));
                             std::optional<uint32_t> oif;
                             // A local route is to this computer; a blackhole, unreachable or prohibited
                             // one goes nowhere.
                             if (m->rtm_type == RTN_UNICAST) {
                                 int len = static_cast<int>(RTM_PAYLOAD(h));
                                 for (auto* a = RTM_RTA(m); RTA_OK(a, len); a = RTA_NEXT(a, len)) {
                                     if (a->rta_type != RTA_OIF || RTA_PAYLOAD(a) < sizeof(uint32_t)) continue;
                                     uint32_t v = 0;
                                     std::memcpy(&v, RTA_DATA(a), sizeof v);
                                     oif = v;
                                 }
                             }
                             out.push_back(oif);
                             return true;
                         });
}

}  // namespace

std::optional<std::vector<bool>> leave(const SysRoot& root, const std::vector<Peer>& peers) {
    // Many sockets share a peer: each distinct one is asked once.
    using Key = std::tuple<uint8_t, std::array<uint32_t, 4>, uint32_t>;
    std::map<Key, std::pair<uint8_t, size_t>> distinct;  // → (family, place among that family's questions)
    std::vector<Peer> v4, v6;
    std::vector<Key> keys(peers.size());
    std::vector<bool> out(peers.size(), false);
    std::vector<bool> asked(peers.size(), false);
    for (size_t i = 0; i < peers.size(); ++i) {
        const Peer p = plain(peers[i]);
        if (inside(p)) continue;
        asked[i] = true;
        keys[i] = {p.family, p.address, p.interface};
        std::vector<Peer>& list = p.family == AF_INET ? v4 : v6;
        if (distinct.try_emplace(keys[i], p.family, list.size()).second) list.push_back(p);
    }
    if (v4.empty() && v6.empty()) return out;

    const int sock = sockDiag::open(kDeadline, NETLINK_ROUTE);
    if (sock < 0) return std::nullopt;
    std::vector<std::optional<uint32_t>> via4, via6;
    const bool ok = (v4.empty() || ask<4>(sock, AF_INET, v4, via4)) && (v6.empty() || ask<16>(sock, AF_INET6, v6, via6));
    ::close(sock);
    if (!ok || via4.size() != v4.size() || via6.size() != v6.size()) return std::nullopt;

    std::unordered_map<uint32_t, bool> interfaces;  // by index, for this call
    auto leadsOut = [&](uint32_t index) {
        auto [it, fresh] = interfaces.try_emplace(index, false);
        if (fresh) {
            char name[IF_NAMESIZE] = {};
            it->second = ::if_indextoname(index, name) && netInterfaces::leadsOut(root, name);
        }
        return it->second;
    };
    for (size_t i = 0; i < peers.size(); ++i) {
        if (!asked[i]) continue;
        const auto [family, at] = distinct.at(keys[i]);
        const std::optional<uint32_t>& via = family == AF_INET ? via4[at] : via6[at];
        out[i] = via && leadsOut(*via);
    }
    return out;
}

}  // namespace vt::peerRoutes
