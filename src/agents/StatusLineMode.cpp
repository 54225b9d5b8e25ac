#include "agents/StatusLineMode.h"

#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <unistd.h>

#include "agents/StatusLineBridge.h"
#include "agents/StatusRecords.h"
#include "base/Files.h"
#include "base/Json.h"
#include "base/PlainText.h"
#include "base/RunTool.h"

extern char** environ;

namespace vt::StatusLineBridge {
namespace {

constexpr size_t kInputLimit = 16 << 20;
// Set for a chained command, so that a wrapper that calls us again does not chain a second time.
constexpr const char* kChainedVariable = "VANTORY_STATUSLINE_CHAINED";
constexpr auto kChainDeadline = std::chrono::seconds(10);

std::string readAll(int fd, size_t limit) {
    std::string out;
    char buf[65536];
    while (out.size() < limit) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (n == 0) break;
        out.append(buf, std::min(static_cast<size_t>(n), limit - out.size()));
    }
    return out;
}

void writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
}

// The command Claude Code ran before we took its place, when there is one we may run.
std::optional<std::string> chainedCommand() {
    if (const char* chained = std::getenv(kChainedVariable); chained && *chained) return std::nullopt;
    auto bytes = readRegularFile(previousPath(), 1 << 20);
    if (!bytes) return std::nullopt;
    auto saved = json::parse(*bytes);
    if (!saved || !saved->is_object()) return std::nullopt;
    auto cmd = json::string(*saved, "command");
    // Our own entry would run us again from inside ourselves.
    if (!cmd || isOurs(*cmd)) return std::nullopt;
    return cmd;
}

std::optional<std::string> runChained(const std::string& cmd, std::string_view input) {
    ToolOptions options;
    options.input = std::string(input);
    options.deadline = kChainDeadline;
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e)
        if (!startsWith(*e, std::string(kChainedVariable) + "=")) env.emplace_back(*e);
    env.push_back(std::string(kChainedVariable) + "=1");
    options.environment = std::move(env);
    auto result = runTool("/bin/sh", {"-c", cmd}, options);
    if (!result) return std::nullopt;
    writeAll(2, result->err);
    return std::move(result->out);
}

void appendPercent(std::string& out, std::string_view label, std::optional<double> value) {
    if (!value || !std::isfinite(*value)) return;
    double rounded = std::round(*value);  // halves away from zero
    if (!(rounded > -9.2e18 && rounded < 9.2e18)) return;
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, static_cast<int64_t>(rounded));
    if (ec != std::errc()) return;
    out += label;
    out.append(digits, end);
    out += '%';
}

const Json* at(const Json& object, std::string_view a, std::string_view b) {
    const Json* first = json::find(object, a);
    return first ? json::find(*first, b) : nullptr;
}

}  // namespace

std::string summary(const Json& input) {
    std::vector<std::string> parts;
    if (const Json* name = at(input, "model", "display_name"); name && name->is_string())
        parts.push_back(shownName(name->get_ref<const std::string&>()));
    auto percent = [&](std::string_view label, const Json* value) {
        std::string part;
        appendPercent(part, label, jsonDbl(value));
        if (!part.empty()) parts.push_back(std::move(part));
    };
    percent("context ", at(input, "context_window", "used_percentage"));
    const Json* limits = json::find(input, "rate_limits");
    percent("session ", limits ? at(*limits, "five_hour", "used_percentage") : nullptr);
    percent("week ", limits ? at(*limits, "seven_day", "used_percentage") : nullptr);
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += " \u00b7 ";
        out += parts[i];
    }
    return out;
}

std::string respond(std::string_view input, Date now) {
    // An input larger than a record may be is answered but not stored, and read only when the summary
    // needs it.
    std::optional<Json> object;
    auto parsed = [&]() -> const Json& {
        if (!object) {
            auto value = json::parse(input);
            object = value && value->is_object() ? std::move(*value) : Json::object();
        }
        return *object;
    };
    if (input.size() <= kRecordLimit) storeRecord(parsed(), now);
    if (auto cmd = chainedCommand()) {
        if (auto out = runChained(*cmd, input)) return std::move(*out);
    }
    return summary(parsed());
}

int run() {
    // A chained command that exits without reading its input, or a reader of ours that went away,
    // must not end us with a signal.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        std::string input = readAll(0, kInputLimit);
        writeAll(1, respond(input));
    } catch (...) {
        // Nothing is worth a failed status line; Claude Code shows what was printed.
    }
    return 0;
}

}  // namespace vt::StatusLineBridge
