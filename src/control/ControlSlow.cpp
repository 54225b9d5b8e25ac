// The requests that wait on other queues (the history database, a fresh sample, the agents' files), so
// they are answered on the connection's thread and never hold up the main thread.
#include <future>
#include <memory>

#include "agents/AgentsMonitor.h"
#include "base/PlainText.h"
#include "control/Control.h"
#include "history/HistoryStore.h"
#include "fmt/Fmt.h"
#include "sampler/Sampler.h"

namespace vt::Control {
namespace {

constexpr std::string_view kNotConnected = "not connected (Vantory › Coding agents › Connect Claude Code)";

Json timeOrNull(const std::optional<Date>& d) { return d ? Json(isoTime(*d)) : Json(nullptr); }

Json window(const std::optional<UsageWindow>& w, Date now) {
    if (!w) return nullptr;
    UsageWindow c = w->current(now);
    return Json{
        {"used_percent", round1(c.usedPercent)},
        {"resets_at", timeOrNull(c.resetsAt)},
        {"runs_out_at_current_pace", timeOrNull(c.runsOut(now))},
    };
}

Json plan(const std::optional<PlanUsage>& p, Date now) {
    if (!p) return "not reported yet";
    return Json{
        {"current_session_5h", window(p->session, now)},
        {"weekly", window(p->weekly, now)},
        {"as_of", isoTime(p->updated)},
    };
}

// A text of an agent's files (a session's name, its folder, its model), as the window shows it: the agent
// prints it or repeats it to the person.
Json shownOrNull(const std::optional<std::string>& text) { return text ? Json(shownName(*text)) : Json(nullptr); }

Json card(const AgentCard& c) {
    return Json{
        {"tool", c.tool},
        {"name", shownOrNull(c.name)},
        {"folder", shownOrNull(c.folder)},
        {"live", c.live},
        {"working", c.working},
        {"model", shownOrNull(c.model)},
        {"tokens",
         {{"input", c.tokens.input},
          {"output", c.tokens.output},
          {"cache_write", c.tokens.cacheWrite},
          {"cache_read", c.tokens.cacheRead}}},
        {"context_used_percent", round1OrNull(c.contextPercent)},
        // In cents, as the session's card shows it: a session's cost is often below a dime.
        {"cost_usd_estimate", c.cost ? rounded(*c.cost, 2) : Json(nullptr)},
        {"prompts", c.prompts},
        {"tool_calls", c.toolCalls},
        {"last_activity", timeOrNull(c.lastActivity)},
    };
}

Json agent(Json planValue, const TokenTotals& today, const std::vector<AgentCard>& cards) {
    Json sessions = Json::array();
    for (const AgentCard& c : cards) sessions.push_back(card(c));
    return Json{{"plan", std::move(planValue)}, {"today_fresh_tokens", today.fresh()}, {"sessions", std::move(sessions)}};
}

// Runs one history query and waits for its completion on the history queue. The store calls every
// completion exactly once, so the wait needs no limit.
template <class T, class Ask>
T await(Ask ask) {
    auto done = std::make_shared<std::promise<T>>();
    std::future<T> answer = done->get_future();
    ask(OnServiceQueue([done](T value) { done->set_value(std::move(value)); }));
    return answer.get();
}

std::optional<std::string> history(const Json& args, HistoryStore& store) {
    std::optional<Metric> metric = metricFromString(Fmt::lowercased(json::string(args, "metric").value_or("")));
    if (!metric) return encode(failure("metric must be cpu, memory, gpu, disk, network, battery or heat."));
    TimeSpan span = spanArgument(args);
    auto points = await<std::vector<HistoryPoint>>([&](auto done) { store.series(*metric, span, std::move(done)); });
    auto apps = await<std::vector<AppHistory>>([&](auto done) { store.topApps(*metric, span, 6, std::move(done)); });
    return encode(success(historyResult(*metric, span, points, apps)));
}

std::optional<std::string> agents(Sampler& sampler, AgentsMonitor& monitor) {
    std::shared_ptr<const Snapshot> sample = sampler.sampleNow();
    AgentsSnapshot snapshot = monitor.readNow(sample ? agentProcesses(*sample) : std::vector<AgentSession>{});
    return encode(success(agentsResult(snapshot, std::chrono::system_clock::now())));
}

}  // namespace

TimeSpan spanArgument(const Json& args) {
    std::string raw = Fmt::lowercased(json::string(args, "span").value_or("24h"));
    std::erase(raw, ' ');
    if (raw == "1h") return TimeSpan::hour;
    if (raw == "7d") return TimeSpan::week;
    if (raw == "30d") return TimeSpan::month;
    if (raw == "1y") return TimeSpan::year;
    return TimeSpan::day;
}

Json historyResult(Metric metric, TimeSpan span, const std::vector<HistoryPoint>& points,
                   const std::vector<AppHistory>& apps) {
    double sum = 0;
    const HistoryPoint* peak = nullptr;
    for (const HistoryPoint& p : points) {
        sum += p.value;
        // A later bucket as high as the peak does not replace it: the peak is when the high was reached.
        if (!peak || p.value > peak->value) peak = &p;
    }
    double average = points.empty() ? 0 : sum / static_cast<double>(points.size());
    Json top = Json::array();
    for (size_t i = 0; i < apps.size() && i < 6; ++i)
        top.push_back(Json{{"name", shownName(apps[i].name)},
                           {"average", Fmt::appMetricValue(metric, apps[i].average)},
                           {"peak", Fmt::appMetricValue(metric, apps[i].peak)}});
    Json series = Json::array();
    for (size_t i = points.size() > 48 ? points.size() - 48 : 0; i < points.size(); ++i)
        series.push_back(Json{{"at", isoTime(points[i].time)}, {"value", Fmt::metricValue(metric, points[i].value)}});
    return Json{
        {"metric", toString(metric)},
        {"span", toString(span)},
        {"points", points.size()},
        {"average", Fmt::metricValue(metric, average)},
        {"peak", peak ? Json{{"value", Fmt::metricValue(metric, peak->value)}, {"at", isoTime(peak->time)}}
                      : Json(nullptr)},
        {"top_apps", std::move(top)},
        {"series", std::move(series)},
    };
}

Json agentsResult(const AgentsSnapshot& s, Date now) {
    bool connected = s.statusLine.kind == StatusLineBridge::State::Kind::connected;
    return Json{
        {"claude_code", agent(connected ? plan(s.claudePlan, now) : Json(kNotConnected), s.claudeToday, s.claude)},
        {"codex", agent(plan(s.codexPlan, now), s.codexToday, s.codex)},
    };
}

std::optional<std::string> slow(std::string_view tool, const Json& args, Sampler& sampler, HistoryStore& store,
                                AgentsMonitor& monitor) {
    if (tool == "history") return history(args, store);
    if (tool == "agents") return agents(sampler, monitor);
    return std::nullopt;
}

}  // namespace vt::Control
