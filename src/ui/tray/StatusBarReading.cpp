// What a tray item says about one sample, and the texts and keys derived from it.
#include <algorithm>
#include <cmath>

#include "fmt/Fmt.h"
#include "ui/pages/common/MissingReadings.h"
#include "ui/tray/StatusBar.h"

namespace vt::ui {

namespace {
constexpr double diskLowBytes = 10'000'000'000;  // the startup disk is short of room below this
constexpr double hotCelsius = 95;                // the threshold stays in °C whatever unit is shown

// "%.0f%%": a whole percent that never turns into "<1%".
std::string wholePercent(double v) { return Fmt::fixed(v, 0) + "%"; }

// A graph level in steps of 1/40, as an integer; levels outside any sensible range clamp, so the
// conversion is always defined.
long long step(double level) {
    if (!std::isfinite(level)) return 0;
    return static_cast<long long>(std::trunc(std::clamp(level * 40, -1e15, 1e15)));
}
}  // namespace

bool StatusBar::Reading::absent() const { return lines.size() == 1 && lines.front() == "\u2013"; }

StatusBar::Reading StatusBar::reading(Metric metric, const Snapshot& s) {
    switch (metric) {
        case Metric::cpu:
            return {"CPU", {Fmt::percent(s.cpu.total)}, s.cpu.total > 0.9};
        case Metric::memory:
            return {"MEM", {wholePercent(s.memory.fraction() * 100)}, s.memory.pressure == Pressure::critical};
        case Metric::gpu:
            // As for a battery: a computer without a GPU reads a dash, not an idle one's 0 %.
            if (!s.gpu.present) return {"GPU", {"\u2013"}, false};
            return {"GPU", {Fmt::percent(s.gpu.utilization)}, s.gpu.utilization > 0.95};
        case Metric::disk:
            return {"DISK",
                    {"R " + Fmt::shortRate(s.disk.readRate), "W " + Fmt::shortRate(s.disk.writeRate)},
                    s.disk.mainTotal() != 0 && static_cast<double>(s.disk.mainFree()) < diskLowBytes};
        case Metric::network:
            return {"NET",
                    {"\u2191 " + Fmt::shortRate(s.network.outRate), "\u2193 " + Fmt::shortRate(s.network.inRate)},
                    false};
        case Metric::battery: {
            // A computer without a battery has no charge to tell: a dash, as for a missing temperature, not
            // a red 0 % that reads as a battery about to die.
            const BatteryStat& b = s.battery;
            if (!b.present) return {"BAT", {"\u2013"}, false};
            return {b.charging ? "CHG" : "BAT", {wholePercent(b.percent)},
                    !b.charging && b.percent < 10 && !b.pluggedIn};
        }
        case Metric::heat: {
            const std::optional<double> hottest = s.sensors.hottest();
            return {"HEAT", {hottest ? Fmt::temperature(*hottest) : "\u2013"}, hottest && *hottest >= hotCelsius};
        }
    }
    return {};
}

QString StatusBar::tooltip(Metric metric, const Snapshot& s) {
    std::vector<std::string> said;
    switch (metric) {
        case Metric::gpu:
            if (!s.gpu.present) said = {missing::none};
            break;
        case Metric::battery:
            if (!s.battery.present) said = {missing::none};
            break;
        case Metric::heat:
            said = {missing::heat(s.sensors)};
            if (said.front().empty()) said.clear();
            break;
        // The picture's compact rates have no room for their unit; the tooltip gives it.
        case Metric::disk:
            said = {"R " + Fmt::rate(s.disk.readRate), "W " + Fmt::rate(s.disk.writeRate)};
            break;
        case Metric::network:
            said = {"\u2191 " + Fmt::rate(s.network.outRate), "\u2193 " + Fmt::rate(s.network.inRate)};
            break;
        default:
            break;
    }
    if (said.empty()) said = reading(metric, s).lines;
    std::string text(title(metric));
    text += ": ";
    for (size_t i = 0; i < said.size(); ++i) {
        if (i) text += ' ';
        text += said[i];
    }
    return QString::fromStdString(text);
}

std::string StatusBar::redrawKey(MenuMode mode, std::optional<bool> dark, const Reading& reading,
                                 std::span<const double> series) {
    std::string key(toString(mode));
    key += dark ? (*dark ? "|true|" : "|false|") : "|either|";
    key += reading.label;
    // Each line with its length in front keeps the boundaries between lines visible.
    key += "|[";
    for (const std::string& line : reading.lines) key += std::to_string(line.size()) + ":" + line + ";";
    key += reading.strained ? "]|true|[" : "]|false|[";
    if (mode != MenuMode::value) {
        const std::span<const double> shown = series.size() >= 15 ? series.last(14) : series;
        for (double level : shown) key += std::to_string(step(level)) + ",";
    }
    key += "]";
    return key;
}

}  // namespace vt::ui
