#pragma once
// The graphics cards the kernel's DRM layer knows (/sys/class/drm/cardN), with what their device says
// about itself.
#include <string>
#include <vector>

#include "base/SysRoot.h"

namespace vt {

struct DrmCard {
    int index = 0;           // N of cardN
    std::string path;        // /sys/class/drm/cardN
    std::string device;      // its device folder
    std::string driver;      // "i915", "xe", "amdgpu", "nvidia", "nouveau", …
    std::string vendorId;    // PCI ids in lower-case hex ("8086"), empty off PCI
    std::string deviceId;
    std::string pciAddress;  // "0000:01:00.0"

    bool asleep() const;  // runtime-suspended: none of its files may be read
    // False for the framebuffer the firmware left behind, which a machine without a graphics
    // processor shows its screen through; such a card draws nothing itself.
    bool isGraphicsProcessor() const;

    // Every card, in cardN order (connectors such as card0-eDP-1 and render nodes are not cards).
    static std::vector<DrmCard> list(const SysRoot& root);
    // The card the firmware showed its screen on (boot_vga), else the first; `cards` must not be empty.
    static const DrmCard& primary(const std::vector<DrmCard>& cards);
    // A display name: "Intel Iris Xe Graphics" from the PCI id database, else "Intel GPU" for a known
    // maker, else the driver's name. `pciIds` are the database files to try.
    std::string displayName(const std::vector<std::string>& pciIds) const;
};

}  // namespace vt
