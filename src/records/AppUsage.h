#pragma once
// One app row of a snapshot.
//
// An app is a desktop application, known by its desktop entry. The records keep the field names they
// have always had for it: `ProcessSample::appPath`, `AppUsage::bundlePath` and `AudioUse::bundlePath`
// each hold the absolute path of the app's .desktop file, its identity (such as
// /usr/share/applications/firefox-esr.desktop), and `AppUsage::bundleID` holds the desktop-file ID
// ("firefox-esr", "org.mozilla.firefox").
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/Metric.h"

namespace vt {

// One app row: the processes of one app (or agent, or tool, or the system) added up.
struct AppUsage {
    // A desktop-entry path, "agent:<tool>", "proc:<label>" (a person's program), "system:<label>" (a
    // program of the system's own, such as a service) or "system" (what no row accounts for).
    std::string id;
    std::string name;
    std::optional<std::string> bundlePath;  // the app's desktop entry (see the top of this file)
    std::optional<std::string> bundleID;    // its desktop-file ID
    std::vector<int32_t> pids;
    double cpu = 0;       // percent of one core
    uint64_t memory = 0;  // bytes
    double energy = 0;    // watts
    double diskRead = 0, diskWrite = 0, netIn = 0, netOut = 0;
    double gpu = 0;       // share 0–1
    double impact = 0;    // 0–100
    Lean lean = Lean::cpu;
    bool isSystem = false;  // part of the operating system
    std::optional<std::string> path;  // executable of the row's first process
    // The user its processes run as, when they all run as one: a row of another user's processes (a
    // `sudo` command's) is not the person's to quit.
    std::optional<uint32_t> uid;
    // For a row of the system's: the service (systemd unit) all its processes run in, such as
    // "ssh.service"; absent when they run in none, or in several.
    std::optional<std::string> serviceUnit;
    // For a row of the system's: it is only taken for the system's, for want of a sign of whose it is.
    // Its processes kept running when the session they were started in ended (a `nohup` job of a login
    // that has closed), and nothing shows whether the person started them.
    bool leftBehind = false;

    int helperCount() const { return pids.empty() ? 0 : static_cast<int>(pids.size()) - 1; }
    bool operator==(const AppUsage&) const = default;
};

}  // namespace vt
