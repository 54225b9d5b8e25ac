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

Json appJSON(const AppUsage& app) {
    return Json{
        {"name", shownName(app.name)},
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
        {"summary", headline.title + ". " + headline.detail},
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

// The app a person means by `name`, in any case: the app whose name it is as it came, else as the window
// shows it (base/PlainText: every answer gives the shown one), else the first (by impact) whose name
// contains it. So two apps that show alike but run under different names are each found by their own.
// Where the name leaves two apps that show alike, none is picked: the answer could not say which one
// it was. An empty name means no app, though every name contains it.
Found find(const Snapshot& s, const Json& args) {
    std::optional<std::string> name = json::string(args, "name");
    if (!name || name->empty()) return {nullptr, std::string(kNoMatch)};
    const std::string wanted = Fmt::lowercased(*name), wantedShown = Fmt::lowercased(shownName(*name));
    // A name of nothing but marks that are not drawn shows as nothing, which is in every name.
    const bool byShown = !wantedShown.empty();
    struct Forms {
        std::string raw, shown, shownLower;
    };
    std::vector<Forms> names;
    names.reserve(s.apps.size());
    for (const AppUsage& app : s.apps) {
        std::string shown = shownName(app.name);
        names.push_back({Fmt::lowercased(app.name), shown, Fmt::lowercased(shown)});
    }
    const std::function<bool(const Forms&)> tiers[] = {
        [&](const Forms& f) { return f.raw == wanted; },
        [&](const Forms& f) { return byShown && f.shownLower == wantedShown; },
        [&](const Forms& f) {
            return f.raw.find(wanted) != std::string::npos ||
                   (byShown && f.shownLower.find(wantedShown) != std::string::npos);
        },
    };
    for (const auto& matches : tiers) {
        std::optional<size_t> first;
        for (size_t i = 0; i < s.apps.size(); ++i) {
            if (!matches(names[i])) continue;
            if (!first) first = i;
            else if (names[i].shown == names[*first].shown)
                return {nullptr, "More than one running app is named " + names[*first].shown +
                                     ", so Vantory can't tell which one is meant."};
        }
        if (first) return {&s.apps[*first], {}};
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
        out.push_back(Json{{"at", isoTime(e.date)}, {"kind", toString(e.kind)}, {"title", e.title}, {"detail", e.detail}});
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
