// The JSON-RPC loop of the --mcp mode. One thread, one message at a time; a tool call blocks the loop
// until the application has answered, and later lines wait in the pipe.
#include <array>
#include <cerrno>
#include <csignal>
#include <unistd.h>

#include "base/BuildInfo.h"
#include "control/LineFramer.h"
#include "control/MCP.h"

namespace vt::MCP {
namespace {

// The versions of the protocol this server speaks; a client asking for another one is answered with
// the default, so that it can decide whether it speaks that.
constexpr std::array<std::string_view, 4> kVersions = {"2024-11-05", "2025-03-26", "2025-06-18", "2025-11-25"};
constexpr std::string_view kDefaultVersion = "2025-06-18";
// A message line may nest deeper than what is ever written back out (the parser does not recurse); an id
// or tool arguments deeper than json::kMaxDepth are refused where they are used.
constexpr int kLineDepth = 4096;
constexpr size_t kReadSize = 1 << 16;

Json initializeResult(const Json& params) {
    std::string version(kDefaultVersion);
    if (auto asked = json::string(params, "protocolVersion")) {
        for (auto v : kVersions)
            if (*asked == v) version = *asked;
    }
    return {{"protocolVersion", version},
            {"capabilities", {{"tools", {{"listChanged", false}}}}},
            {"serverInfo", {{"name", "vantory"}, {"title", "Vantory"}, {"version", build::version}}},
            {"instructions", instructions()}};
}

Json toolCallResult(const Json& params, const Caller& call) {
    std::string name = json::string(params, "name").value_or("");
    const Json* args = json::find(params, "arguments");
    static const Json none = Json::object();
    CallResult result = call(name, args && args->is_object() ? *args : none);
    return {{"content", Json::array({{{"type", "text"}, {"text", result.text}}})}, {"isError", !result.ok}};
}

std::string line(const Json& message) {
    std::string text = json::dump(message);
    // dump() answers "null" for what it cannot encode; a message is always an object.
    if (text.empty() || text.front() != '{') return "";
    return text + "\n";
}

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

bool send(int out, const Json& message) { return writeAll(out, line(message)); }

bool reply(int out, const Json& id, const Json& result) {
    return send(out, {{"jsonrpc", "2.0"}, {"id", id}, {"result", result}});
}

std::string respond(std::string_view text, const Caller& call) {
    auto message = json::parse(text, kLineDepth);
    if (!message || !message->is_object()) return "";
    auto method = json::string(*message, "method");
    const Json* id = json::find(*message, "id");
    // A notification, or an id that could not be written back safely.
    if (!method || !id || json::nestsDeeperThan(*id, json::kMaxDepth)) return "";
    const Json* given = json::find(*message, "params");
    static const Json none = Json::object();
    const Json& params = given && given->is_object() ? *given : none;

    Json result;
    if (*method == "initialize") result = initializeResult(params);
    else if (*method == "ping") result = Json::object();
    else if (*method == "tools/list") result = {{"tools", tools()}};
    else if (*method == "tools/call") result = toolCallResult(params, call);
    else
        return line({{"jsonrpc", "2.0"},
                     {"id", *id},
                     {"error", {{"code", -32601}, {"message", "Method not found: " + *method}}}});
    return line({{"jsonrpc", "2.0"}, {"id", *id}, {"result", std::move(result)}});
}

void serve(int in, int out, const Caller& call) {
    // A line is held only up to the socket side's limit: a longer one is dropped as it comes, up to its
    // line feed, and gets no answer, like any other line that is no message.
    LineFramer framer(kMaxRequestLine);
    std::string buffer(kReadSize, '\0');
    for (bool ended = false; !ended;) {
        ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // The last line may come without its line feed.
            ended = true;
            framer.append("\n");
        } else {
            framer.append(std::string_view(buffer.data(), static_cast<size_t>(n)));
        }
        while (std::optional<LineFramer::Frame> frame = framer.next()) {
            if (frame->tooLong) continue;
            std::string_view text = frame->line;
            if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
            if (text.empty()) continue;
            std::string response = respond(text, call);
            if (!response.empty() && !writeAll(out, response)) return;
        }
    }
}

int run() {
    // Output that is gone must end the mode with status 0, not kill it.
    std::signal(SIGPIPE, SIG_IGN);
    serve(STDIN_FILENO, STDOUT_FILENO, [](const std::string& name, const Json& arguments) {
        return call(name, arguments);
    });
    return 0;
}

}  // namespace vt::MCP
