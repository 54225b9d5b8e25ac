#pragma once
// Where the kernel's file systems are read from. The real machine uses /proc, /sys and /dev; tests point
// the readers at a fixture tree (tests/fixtures/linux/<machine>/proc, sys, dev).
#include <string>
#include <string_view>

namespace vt {

struct SysRoot {
    std::string proc = "/proc";
    std::string sys = "/sys";
    std::string dev = "/dev";

    // The three roots under one folder: <base>/proc, <base>/sys, <base>/dev.
    static SysRoot at(const std::string& base);
    static const SysRoot& real();

    std::string procPath(std::string_view rel) const { return join(proc, rel); }
    std::string sysPath(std::string_view rel) const { return join(sys, rel); }
    std::string devPath(std::string_view rel) const { return join(dev, rel); }

private:
    static std::string join(const std::string& root, std::string_view rel);
};

}  // namespace vt
