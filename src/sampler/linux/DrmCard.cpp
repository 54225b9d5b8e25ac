/*
 * Cards are found in sysfs under class/drm, and each one becomes a plain record filled from its
 * device's uevent text. The records keep no link back to the listing, so later calls work from the
 * stored strings and go back to sysfs only for the sleep state and the boot_vga flag. Display
 * names come from the stored PCI ids, looked up in pci.ids files, with shorter fallbacks when a
 * file or an entry is absent.
 */
#include "sampler/linux/DrmCard.h"

#include <algorithm>

#include "base/Files.h"
#include "sampler/linux/Hwmon.h"

namespace vt {

namespace {

// The part in the last brackets, where the database keeps the marketing name: "Navi 21 [Radeon RX
// 6800/6800 XT / 6900 XT]" → "Radeon RX 6800/6800 XT / 6900 XT".
std::string bracketed(std::string_view s) {
    // The opening bracket is searched backwards from the last closing one, so earlier pairs are
    // ignored. Text without a pair, or ending in an empty "[]", comes back whole.
    auto close = s.rfind(']');
    auto open = close == std::string_view::npos ? std::string_view::npos : s.rfind('[', close);
    if (open == std::string_view::npos || close <= open + 1) return std::string(s);
    return std::string(s.substr(open + 1, close - open - 1));
}

std::string knownMaker(const std::string& vendorId) {
    if (vendorId == "8086") return "Intel";
    if (vendorId == "1002" || vendorId == "1022") return "AMD";
    if (vendorId == "10de") return "NVIDIA";
    return "";
}

struct IdNames {
    std::string vendor, device;
};

// The vendor's and the device's lines of a pci.ids database.
IdNames lookUp(const std::string& file, const std::string& vendorId, const std::string& deviceId) {
    IdNames out;
    auto text = readFile(file, 8 << 20);
    if (!text) return out;
    // Two spaces end an id in the database. Subsystem lines start with two tabs, so the one-tab
    // device key cannot match them.
    std::string vendorKey = vendorId + "  ", deviceKey = "\t" + deviceId + "  ";
    bool inVendor = false;
    for (auto line : split(*text, '\n')) {
        if (line.empty() || line[0] == '#') continue;
        if (line[0] != '\t') {
            // The next unindented line ends the vendor's block. The device then stays empty while
            // the vendor's name is kept, which displayName tells apart from an unknown vendor.
            if (inVendor) break;
            if (startsWith(line, vendorKey)) {
                inVendor = true;
                out.vendor = std::string(trim(line.substr(vendorKey.size())));
            } else if (startsWith(line, "C ")) {
                break;  // the device classes follow the vendors
            }
        } else if (inVendor && startsWith(line, deviceKey)) {
            out.device = std::string(trim(line.substr(deviceKey.size())));
            break;
        }
    }
    return out;
}

}  // namespace

bool DrmCard::asleep() const { return deviceAsleep(device); }

std::vector<DrmCard> DrmCard::list(const SysRoot& root) {
    std::vector<DrmCard> out;
    const std::string base = root.sysPath("class/drm");
    for (const auto& entry : listDir(base)) {
        if (!startsWith(entry, "card") || entry.size() == 4) continue;
        std::string_view digits = std::string_view(entry).substr(4);
        // "card0-eDP-1" fails the digit test, and at most six digits keep the number well inside
        // an int.
        if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) || digits.size() > 6) continue;
        DrmCard card;
        card.index = static_cast<int>(parseInt(digits).value_or(0));
        card.path = base + "/" + entry;
        card.device = card.path + "/device";
        // The device's uevent is kept by the kernel and can be read without waking the device.
        auto uevent = readFile(card.device + "/uevent", 8192);
        if (!uevent) continue;
        for (auto line : split(*uevent, '\n')) {
            if (startsWith(line, "DRIVER=")) card.driver = std::string(line.substr(7));
            else if (startsWith(line, "PCI_SLOT_NAME=")) card.pciAddress = std::string(line.substr(14));
            else if (startsWith(line, "PCI_ID=")) {
                auto ids = split(line.substr(7), ':');
                // Lower case is needed because knownMaker and the database keys are compared byte
                // by byte.
                if (ids.size() == 2) card.vendorId = lowered(ids[0]), card.deviceId = lowered(ids[1]);
            }
        }
        out.push_back(std::move(card));
    }
    // Sorting by number puts card2 before card10, which an order by name would not.
    std::sort(out.begin(), out.end(), [](const DrmCard& a, const DrmCard& b) { return a.index < b.index; });
    return out;
}

bool DrmCard::isGraphicsProcessor() const {
    static const std::string_view firmware[] = {"simpledrm", "efidrm", "vesadrm", "ofdrm"};
    return std::find(std::begin(firmware), std::end(firmware), driver) == std::end(firmware);
}

const DrmCard& DrmCard::primary(const std::vector<DrmCard>& cards) {
    // The result refers into `cards`, so the vector must outlive it. A card without a boot_vga
    // file counts as 0.
    for (const auto& card : cards)
        if (readInt(card.device + "/boot_vga").value_or(0) == 1) return card;
    return cards.front();
}

std::string DrmCard::displayName(const std::vector<std::string>& pciIds) const {
    std::string maker = knownMaker(vendorId);
    if (!vendorId.empty() && !deviceId.empty()) {
        for (const auto& file : pciIds) {
            IdNames names = lookUp(file, vendorId, deviceId);
            // A missing file and an unknown vendor look the same here, and both move on to the
            // next file. A known vendor without the device ends the search, leaving for example
            // "Intel GPU".
            if (names.vendor.empty()) continue;
            if (maker.empty()) maker = bracketed(names.vendor);
            if (names.device.empty()) break;
            return maker + " " + bracketed(names.device);
        }
    }
    if (!maker.empty()) return maker + " GPU";
    return driver.empty() ? "GPU" : driver;
}

}  // namespace vt
