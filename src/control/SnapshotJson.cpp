/*
 * Turns one Snapshot into a single JSON object by copying its fields under fixed keys.
 * `snapshotJson` is the only entry point: it hands the larger records to the helpers above it,
 * builds the small ones in place, and runs each list through `array` with a function that converts
 * one element. Values that may be absent pass through `optional`. Nothing is kept between calls
 * and the snapshot is only read, so the result depends on the argument alone. The keys are written
 * by hand, so a field added to a record stays out of the JSON until it gets a line here.
 */
#include "control/SnapshotJson.h"

#include "control/JsonFields.h"

namespace vt {

namespace {

using wire::array;
using wire::date;
using wire::optional;

// `cores` is empty on the first read, when the counters have only been primed, so a reader can
// tell that the other load figures mean nothing yet. `load` is written as a list, not as three
// named keys.
Json cpuJson(const CPUStat& c) {
    return {{"total", c.total},
            {"user", c.user},
            {"system", c.system},
            {"cores", c.cores},
            {"performanceCores", c.performanceCores},
            {"efficiencyCores", c.efficiencyCores},
            {"load", c.load}};
}

// Only the stored parts are written. The figure `used()` gives is not among them, so a reader of
// the JSON has to work it out from the parts. `pressure` goes out as its raw value, not as the
// `label` text people see.
Json memoryJson(const MemoryStat& m) {
    return {{"total", m.total},       {"app", m.app},
            {"wired", m.wired},       {"compressed", m.compressed},
            {"cached", m.cached},     {"free", m.free},
            {"swapUsed", m.swapUsed}, {"swapTotal", m.swapTotal},
            {"pressure", rawValue(m.pressure)}};
}

Json diskJson(const DiskStat& d) {
    return {{"readRate", d.readRate},
            {"writeRate", d.writeRate},
            {"volumes", array(d.volumes, [](const Volume& v) {
                 // The lambda names `Json` because a return type cannot be deduced from a bare
                 // braced list.
                 return Json{{"name", v.name},     {"path", v.path},     {"total", v.total},
                             {"free", v.free},     {"isMain", v.isMain}, {"reserved", v.reserved}};
             })}};
}

// The keys are the same with or without a battery, so `present` has to be read before `percent` or
// `charging` is believed. Each optional reading can be missing by itself.
Json batteryJson(const BatteryStat& b) {
    return {{"present", b.present},     {"percent", b.percent},
            {"charging", b.charging},   {"pluggedIn", b.pluggedIn},
            {"minutesLeft", optional(b.minutesLeft)}, {"watts", optional(b.watts)},
            {"health", optional(b.health)},           {"cycles", optional(b.cycles)},
            {"temperature", optional(b.temperature)}};
}

// A sensor without a reading must stay distinct from one that reads 0, which is a possible
// temperature; that is why each goes through `optional`.
Json sensorsJson(const SensorStat& s) {
    return {{"cpu", optional(s.cpu)},
            {"cpuMax", optional(s.cpuMax)},
            {"gpu", optional(s.gpu)},
            {"ssd", optional(s.ssd)},
            {"battery", optional(s.battery)},
            {"fans", array(s.fans, [](const Fan& f) { return Json{{"rpm", f.rpm}, {"min", f.min}, {"max", f.max}}; })}};
}

// Converts one list element; `snapshotJson` passes it to `array` by name. `pid` is the value that
// the `pids` of an app refer to.
Json processJson(const ProcessSample& p) {
    return {{"pid", p.pid},           {"ppid", p.ppid},           {"name", p.name},
            {"path", p.path},         {"appPath", optional(p.appPath)},
            {"cpu", p.cpu},           {"memory", p.memory},       {"energy", p.energy},
            {"diskRead", p.diskRead}, {"diskWrite", p.diskWrite}, {"netIn", p.netIn},
            {"netOut", p.netOut},     {"gpu", p.gpu},             {"uid", p.uid},
            {"started", date(p.started)}};
}

// An app's processes are given only as `pids`; their details are in the snapshot's "processes"
// list. Reads and writes, and traffic in and out, stay separate, so a total has to be added up by
// the reader. `lean` is written through `toString`, unlike the memory pressure, which uses
// `rawValue`.
Json appJson(const AppUsage& a) {
    return {{"id", a.id},
            {"name", a.name},
            {"bundlePath", optional(a.bundlePath)},
            {"bundleID", optional(a.bundleID)},
            {"pids", a.pids},
            {"cpu", a.cpu},
            {"memory", a.memory},
            {"energy", a.energy},
            {"diskRead", a.diskRead},
            {"diskWrite", a.diskWrite},
            {"netIn", a.netIn},
            {"netOut", a.netOut},
            {"gpu", a.gpu},
            {"impact", a.impact},
            {"lean", toString(a.lean)},
            {"isSystem", a.isSystem},
            {"path", optional(a.path)},
            {"uid", optional(a.uid)},
            {"serviceUnit", optional(a.serviceUnit)},
            {"leftBehind", a.leftBehind}};
}

// The `cpu` and `memory` here are the session's own fields, copied as they stand and not added up
// from the process list.
Json agentJson(const AgentSession& a) {
    return {{"pid", a.pid},
            {"tool", a.tool},
            {"folder", optional(a.folder)},
            {"started", date(a.started)},
            {"processCount", a.processCount},
            {"cpu", a.cpu},
            {"memory", a.memory},
            {"working", a.working},
            {"idleSince", date(a.idleSince)}};
}

}  // namespace

// Processes and apps are both written in full, so the same activity appears in both lists and
// their figures must not be added together.
Json snapshotJson(const Snapshot& s) {
    return {
        {"time", unixSeconds(s.time)},
        {"cpu", cpuJson(s.cpu)},
        {"memory", memoryJson(s.memory)},
        {"gpu", {{"utilization", s.gpu.utilization}, {"memoryInUse", s.gpu.memoryInUse}, {"name", s.gpu.name}}},
        {"power", {{"system", optional(s.power.system)}, {"gpu", optional(s.power.gpu)}, {"apps", s.power.apps}}},
        {"disk", diskJson(s.disk)},
        {"network", {{"inRate", s.network.inRate}, {"outRate", s.network.outRate}, {"interface", s.network.interface}}},
        {"battery", batteryJson(s.battery)},
        {"sensors", sensorsJson(s.sensors)},
        {"processes", array(s.processes, processJson)},
        {"apps", array(s.apps, appJson)},
        {"hiddenProcesses", s.hiddenProcesses},
        {"bluetooth", array(s.bluetooth, [](const BluetoothDevice& b) { return Json{{"name", b.name}, {"percent", b.percent}}; })},
        {"audio", array(s.audio, [](const AudioUse& a) {
             return Json{{"pid", a.pid}, {"name", a.name}, {"bundlePath", optional(a.bundlePath)}, {"output", a.output}, {"input", a.input}};
         })},
        {"agents", array(s.agents, agentJson)},
    };
}

}  // namespace vt
