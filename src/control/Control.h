#pragma once
// The answers to the control socket's requests. Every reply is one JSON object: {"ok": true, "result": …}
// or {"ok": false, "error": "…"}, with numbers of one decimal (costs in cents), sizes and rates as the
// pages write them, times in ISO 8601 UTC and null for what is not known. No state is kept between calls.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/AgentsSnapshot.h"
#include "base/Clock.h"
#include "base/Json.h"
#include "control/ControlPort.h"
#include "history/AppHistory.h"
#include "history/HistoryPoint.h"
#include "history/TimeSpan.h"
#include "records/Metric.h"

namespace vt {

class AgentsMonitor;
class HistoryStore;
class Sampler;

namespace Control {

// What a request gets when it cannot be read or its answer cannot be had.
inline constexpr std::string_view kBadRequest = "Bad request";
Json failure(std::string_view error);
// What a request gets that was not run because the application is quitting: a failure that says so
// (ControlSocket::quittingMember).
inline constexpr std::string_view kQuitting = "Vantory is quitting.";
Json quitting();
Json success(Json result);
// One line of compact JSON ("/" unescaped, invalid UTF-8 replaced); empty when it cannot be encoded.
std::string encode(const Json& reply);

// "status", "list_apps", "get_app", "alerts" and "quit_app", read from (and, for a quit, asked of) the
// application state; any other name gets "Unknown tool <name>.". Main thread only. The reply as compact
// JSON text; empty only when it cannot be encoded.
std::string handle(ControlPort& port, std::string_view tool, const Json& args);

// "history" and "agents", which wait for the history queries or take a fresh sample and read the
// agents' files, so they run on the connection's thread; absent for every other name, without touching
// the arguments or the services.
std::optional<std::string> slow(std::string_view tool, const Json& args, Sampler& sampler, HistoryStore& history,
                                AgentsMonitor& agents);

// The results of the two slow requests from what the services answered. The history's span and
// metric come already read from the arguments; `now` is when plan windows are judged.
Json historyResult(Metric metric, TimeSpan span, const std::vector<HistoryPoint>& points,
                   const std::vector<AppHistory>& apps);
Json agentsResult(const AgentsSnapshot& snapshot, Date now);
// A span argument: lower-cased, spaces removed, "1h" "24h" "7d" "30d" "1y"; anything else is a day.
TimeSpan spanArgument(const Json& args);

// `v` written with `decimals` decimals and carried as that figure ("%.1f" for one), so 0.1234 × 100 goes
// out as 12.3 with one; 0 when `v` is not finite.
Json rounded(double v, int decimals);
Json round1(double v);  // with one decimal
Json round1OrNull(const std::optional<double>& v);  // null when absent
// An optional value, or null when it is absent.
template <class T>
Json orNull(const std::optional<T>& v) {
    return v ? Json(*v) : Json(nullptr);
}
// "2024-03-05T14:07:09Z".
std::string isoTime(Date d);

}  // namespace Control
}  // namespace vt
