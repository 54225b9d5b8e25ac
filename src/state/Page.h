#pragma once
// The page the main window shows. Never stored: every launch starts on the overview.
#include <cstddef>
#include <functional>

#include "records/Metric.h"

namespace vt {

struct Page {
    enum class Kind { overview, apps, agents, metric, sensors, alerts, settings };

    Kind kind = Kind::overview;
    Metric metric = Metric::cpu;  // which metric a metric page shows; ignored by every other page

    static Page overview() { return {}; }
    static Page apps() { return {Kind::apps}; }
    static Page agents() { return {Kind::agents}; }
    static Page metricPage(Metric m) { return {Kind::metric, m}; }
    static Page sensors() { return {Kind::sensors}; }
    static Page alerts() { return {Kind::alerts}; }
    static Page settings() { return {Kind::settings}; }

    bool isMetric() const { return kind == Kind::metric; }
    // Two metric pages are the same page only when they show the same metric.
    bool operator==(const Page& o) const { return kind == o.kind && (kind != Kind::metric || metric == o.metric); }
};

}  // namespace vt

template <>
struct std::hash<vt::Page> {
    size_t operator()(const vt::Page& p) const noexcept {
        size_t h = static_cast<size_t>(p.kind) * 16;
        return p.isMetric() ? h + static_cast<size_t>(p.metric) + 1 : h;
    }
};
