#include "sampler/linux/NetInterfaces.h"

#include <cstdint>

#include "base/Files.h"

namespace vt::netInterfaces {

namespace {

// Link types (ARPHRD_*): everything that is neither Ethernet nor the loopback is a point-to-point link
// to somewhere else.
constexpr int64_t kEthernet = 1, kLoopback = 772;

// Stacks of interfaces are shallow; the bound only keeps a strange tree from running on.
constexpr int kStack = 4;

std::string folder(const SysRoot& root, const std::string& name) { return root.sysPath("class/net/" + name); }

bool leadsOut(const SysRoot& root, const std::string& name, int depth) {
    if (hardware(root, name)) return true;
    const std::string dir = folder(root, name);
    if (auto type = readInt(dir + "/type"); type && *type != kEthernet && *type != kLoopback) return true;
    if (depth == 0) return false;
    for (const std::string& entry : listDir(dir))
        if (entry.starts_with("lower_") && leadsOut(root, entry.substr(6), depth - 1)) return true;
    return false;
}

}  // namespace

bool hardware(const SysRoot& root, const std::string& name) {
    const std::string dir = folder(root, name);
    return exists(dir + "/device") || exists(dir + "/wireless") || exists(dir + "/phy80211");
}

bool leadsOut(const SysRoot& root, const std::string& name) { return leadsOut(root, name, kStack); }

}  // namespace vt::netInterfaces
