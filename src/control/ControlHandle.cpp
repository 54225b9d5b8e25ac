// The requests answered on the main thread, from one copy of the newest sample and the application state.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>

#include "base/PlainText.h"
#include "base/PlatformWords.h"
#include "control/Control.h"
#include "fmt/Fmt.h"

namespace vt::Control {
namespace {

constexpr std::string_view kNoMatch = "No running app matches that name. Use list_apps.";

// Before the first sample there is nothing to list or find yet, and "no app" would be false.
std::string stillReading() {
    return "Vantory is still reading your " + std::string(platform::computer) + ". Ask again in a few seconds.";
}

// An argument that is a whole number: an integer, or a float with nothing after the point (an agent's
// JSON library may write 5 as 5.0). Beyond the 64-bit range it is held at the range's end.
std::optional<int64_t> wholeNumber(const Json& args, std::string_view key) {
    const Json* v = json::find(args, key);
    if (!v) return std::nullopt;
    if (v->is_number_unsigned()) {
        uint64_t u = v->get<uint64_t>();
        return u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? std::numeric_limits<int64_t>::max()
                                                                               : static_cast<int64_t>(u);
    }
    if (v->is_number_integer()) return v->get<int64_t>();
    if (v->is_number_float()) {
        double d = v->get<double>();
        if (!std::isfinite(d) || std::trunc(d) != d) return std::nullopt;
        if (d >= 9.2e18) return std::numeric_limits<int64_t>::max();
        if (d <= -9.2e18) return std::numeric_limits<int64_t>::min();
        return static_cast<int64_t>(d);
    }
    return std::nullopt;
}

// The whole revolutions of a fan; a reading that is no number or beyond any fan's reach still leaves
// the reply whole.
int64_t wholeRpm(double rpm) {
    if (!std::isfinite(rpm)) return 0;
    if (rpm >= 9.2e18) return std::numeric_limits<int64_t>::max();
    if (rpm <= -9.2e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(rpm);
}

// The id an agent is given for an app, to name it back where two apps share a name: the row's key
// ("proc:postgres", "system:postgres", a desktop entry's path), with every byte that is no printable
// ASCII, and the percent sign, written as %XX. So no id carries a control or a mark that is not drawn,
// and two rows whose names show alike (or look alike in another script) have ids that read apart.
std::string appId(const AppUsage& app) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(app.id.size());
    for (char ch : app.id) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7f && c != '%') {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xf];
        }
    }
    return out;
}

Json appJSON(const AppUsage& app) {
    return Json{
        {"name", shownName(app.name)},
        {"id", appId(app)},
        {"impact", round1(app.impact)},
        {"cpu_percent_of_one_core", round1(app.cpu)},
        {"memory", Fmt::mem(app.memory)},
        {"memory_bytes", app.memory},
        {"energy_watts", round1(app.energy)},
        {"disk_read_per_s", Fmt::rate(app.diskRead)},
        {"disk_write_per_s", Fmt::rate(app.diskWrite)},
        {"network_per_s", Fmt::rate(app.netIn + app.netOut)},
        {"gpu_percent", round1(app.gpu * 100)},
        {"processes", app.pids.size()},
        {"uses_most", toString(app.lean)},
        {"macos_system", app.isSystem},
    };
}

Json processJSON(const ProcessSample& p) {
    return Json{
        {"pid", p.pid},
        {"name", shownName(p.name)},
        {"cpu_percent", round1(p.cpu)},
        {"memory", Fmt::mem(p.memory)},
        {"energy_watts", round1(p.energy)},
    };
}

Json batteryJSON(const BatteryStat& b) {
    if (!b.present) return "none";
    return Json{
        {"percent", round1(b.percent)},
        {"charging", b.charging},
        {"minutes_left", orNull(b.minutesLeft)},
        {"health_percent", round1OrNull(b.health)},
        {"cycles", orNull(b.cycles)},
    };
}

Json status(const ControlPort& port, const Snapshot& s) {
    ControlPort::Headline headline = port.headline();
    Json fans = Json::array();
    for (const Fan& fan : s.sensors.fans) fans.push_back(wholeRpm(fan.rpm));
    Json busiest = Json::array();
    for (size_t i = 0; i < s.apps.size() && i < 5; ++i) busiest.push_back(appJSON(s.apps[i]));
    return Json{
        // The window's sentences set names apart for the eye; a program reads them without the marks.
        {"summary", Fmt::withoutIsolates(headline.title + ". " + headline.detail)},
        {"cpu_percent", round1(s.cpu.total * 100)},
        {"cores", s.cpu.cores.size()},
        {"load_average", Json::array({round1(s.cpu.load[0]), round1(s.cpu.load[1]), round1(s.cpu.load[2])})},
        {"memory_used", Fmt::mem(s.memory.used())},
        {"memory_total", Fmt::mem(s.memory.total)},
        {"memory_pressure", label(s.memory.pressure)},
        {"swap_used", Fmt::mem(s.memory.swapUsed)},
        {"gpu_percent", round1(s.gpu.utilization * 100)},
        {"disk_read", Fmt::rate(s.disk.readRate)},
        {"disk_write", Fmt::rate(s.disk.writeRate)},
        {"startup_disk_free", Fmt::bytes(s.disk.mainFree())},
        {"network_down", Fmt::rate(s.network.inRate)},
        {"network_up", Fmt::rate(s.network.outRate)},
        {"network_interface", s.network.interface},
        {"battery", batteryJSON(s.battery)},
        {"temperatures_c",
         {{"cpu", round1OrNull(s.sensors.cpu)}, {"gpu", round1OrNull(s.sensors.gpu)}, {"ssd", round1OrNull(s.sensors.ssd)}}},
        {"fans_rpm", std::move(fans)},
        {"power_watts", round1OrNull(s.power.system)},
        {"busiest_apps", std::move(busiest)},
        {"not_recording", orNull(port.notRecording())},
    };
}

Json listApps(ControlPort& port, const Json& args) {
    std::string sort = Fmt::lowercased(json::string(args, "sort").value_or("impact"));
    int64_t limit = std::max<int64_t>(wholeNumber(args, "limit").value_or(15), 1);
    // The person's own order is put back before the reply, so asking never changes what the apps
    // page shows.
    std::string own = port.appSort();
    if (!port.setAppSort(sort)) port.setAppSort("impact");
    std::vector<AppUsage> apps = port.sortedApps();
    port.setAppSort(own);
    size_t count = static_cast<size_t>(std::min<int64_t>({limit, static_cast<int64_t>(apps.size()), 100}));
    Json out = Json::array();
    for (size_t i = 0; i < count; ++i) out.push_back(appJSON(apps[i]));
    return out;
}

// What a name finds: the app meant, or why none (no app has the name, or more than one could be it).
struct Found {
    const AppUsage* app = nullptr;
    std::string error;
};

// How many apps an answer that more than one fits names before it stops.
constexpr size_t kNamedAtMost = 10;

// `items` joined by ", ", at most kNamedAtMost of them, then how many more there are.
std::string listed(const std::vector<std::string>& items) {
    std::string out;
    for (size_t i = 0; i < items.size() && i < kNamedAtMost; ++i) out += (i ? ", " : "") + items[i];
    if (items.size() > kNamedAtMost) out += " and " + std::to_string(items.size() - kNamedAtMost) + " more";
    return out;
}

// Why none of `fits` (more than one) is picked, and how to name the one meant: two rows of one shown name
// (a person's program and the system's of the same name) by their ids, else by the whole name.
std::string moreThanOne(const std::string& asked, const std::vector<std::string>& shown,
                        const std::vector<std::string>& ids) {
    if (std::all_of(shown.begin(), shown.end(), [&](const std::string& n) { return n == shown.front(); }))
        return "More than one running app is named " + shown.front() +
               ", so Vantory can't tell which one is meant. Ask again with the id of the one meant: " + listed(ids) +
               ".";
    std::vector<std::string> names;
    for (const std::string& n : shown)
        if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
    return "More than one running app fits \"" + asked + "\", so Vantory can't tell which one is meant: " +
           listed(names) + ". Ask again with the whole name.";
}

// The app a person means by `name`: the app of that id (list_apps gives each one), else the app whose
// name it is exactly as it came, else exactly as the window shows it (base/PlainText: every answer gives
// the shown one), else in another letter case, else the app whose name it is part of. A tier that more
// than one app fits picks none and says so, rather than answer for, or ask to quit, an app that was not
// meant; two apps that show alike are each found by their own raw name or id. An empty name means no
// app, though every name contains it.
Found find(const Snapshot& s, const Json& args) {
    std::optional<std::string> name = json::string(args, "name");
    if (!name || name->empty()) return {nullptr, std::string(kNoMatch)};
    const std::string& wanted = *name;
    const std::string wantedShown = shownName(wanted);
    const std::string wantedLower = Fmt::lowercased(wanted), wantedShownLower = Fmt::lowercased(wantedShown);
    // A name of nothing but marks that are not drawn shows as nothing, which is in every name.
    const bool byShown = !wantedShown.empty();
    struct Forms {
        std::string id, shown, rawLower, shownLower;
    };
    std::vector<Forms> names;
    names.reserve(s.apps.size());
    for (const AppUsage& app : s.apps) {
        std::string shown = shownName(app.name);
        names.push_back({appId(app), shown, Fmt::lowercased(app.name), Fmt::lowercased(shown)});
    }
    const std::function<bool(size_t)> tiers[] = {
        [&](size_t i) { return names[i].id == wanted; },
        [&](size_t i) { return s.apps[i].name == wanted; },
        [&](size_t i) { return byShown && names[i].shown == wantedShown; },
        [&](size_t i) {
            return names[i].rawLower == wantedLower || (byShown && names[i].shownLower == wantedShownLower);
        },
        [&](size_t i) {
            return names[i].rawLower.find(wantedLower) != std::string::npos ||
                   (byShown && names[i].shownLower.find(wantedShownLower) != std::string::npos);
        },
    };
    for (const auto& fits : tiers) {
        std::vector<size_t> found;
        for (size_t i = 0; i < s.apps.size(); ++i)
            if (fits(i)) found.push_back(i);
        if (found.size() == 1) return {&s.apps[found.front()], {}};
        if (found.empty()) continue;
        std::vector<std::string> shown, ids;
        for (size_t i : found) {
            shown.push_back(names[i].shown);
            ids.push_back(names[i].id);
        }
        return {nullptr, moreThanOne(wantedShown, shown, ids)};
    }
    return {nullptr, std::string(kNoMatch)};
}

Json getApp(const ControlPort& port, const Snapshot& s, const Json& args) {
    Found found = find(s, args);
    if (!found.app) return failure(found.error);
    const AppUsage* app = found.app;
    Json out = appJSON(*app);
    Json list = Json::array();
    std::vector<ProcessSample> processes = port.processes(*app);
    for (size_t i = 0; i < processes.size() && i < 40; ++i) list.push_back(processJSON(processes[i]));
    out["process_list"] = std::move(list);
    return success(std::move(out));
}

Json alerts(const ControlPort& port, const Json& args) {
    int64_t limit = std::clamp<int64_t>(wholeNumber(args, "limit").value_or(10), 0, 200);
    std::vector<AlertEvent> kept = port.alerts();
    Json out = Json::array();
    for (size_t i = 0; i < kept.size() && static_cast<int64_t>(i) < limit; ++i) {
        const AlertEvent& e = kept[i];
        out.push_back(Json{{"at", isoTime(e.date)},
                           {"kind", toString(e.kind)},
                           {"title", Fmt::withoutIsolates(e.title)},
                           {"detail", Fmt::withoutIsolates(e.detail)}});
    }
    return out;
}

Json quitApp(ControlPort& port, const Snapshot& s, const Json& args) {
    Found found = find(s, args);
    if (!found.app) return failure(found.error);
    const AppUsage* app = found.app;
    const std::string name = shownName(app->name);
    if (!port.canQuit(*app))
        return failure(name + " can't be quit from Vantory (it belongs to " + std::string(platform::system) +
                       " or another user).");
    port.showAppsPage();
    port.confirmQuit(*app);
    port.openWindow();
    return success("Asked the person in Vantory's window whether to quit " + name +
                   ". Nothing has quit yet; it quits only if they confirm.");
}

}  // namespace

std::string handle(ControlPort& port, std::string_view tool, const Json& args) {
    std::shared_ptr<const Snapshot> latest = port.latest();
    static const Snapshot empty;
    const Snapshot& s = latest ? *latest : empty;
    const bool sampled = latest != nullptr;
    Json reply;
    if (tool == "status") reply = success(status(port, s));
    else if (tool == "list_apps") reply = sampled ? success(listApps(port, args)) : failure(stillReading());
    else if (tool == "get_app") reply = sampled ? getApp(port, s, args) : failure(stillReading());
    else if (tool == "alerts") reply = success(alerts(port, args));
    else if (tool == "quit_app") reply = sampled ? quitApp(port, s, args) : failure(stillReading());
    else reply = failure("Unknown tool " + std::string(tool) + ".");
    return encode(reply);
}

}  // namespace vt::Control
