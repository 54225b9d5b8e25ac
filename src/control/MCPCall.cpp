// A tool call from the --mcp mode to the running application: one request line, one reply line, one
// connection per call.
#include <cerrno>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "agents/StatusLineBridge.h"
#include "control/ControlSocket.h"
#include "control/MCP.h"
#include "control/MCPLaunch.h"

namespace vt::MCP {
namespace {

constexpr size_t kReadSize = 1 << 16;

// The connection's descriptor, closed on every way out of the call.
struct Connection {
    int fd = -1;
    ~Connection() {
        if (fd >= 0) ::close(fd);
    }
};

// Up to the reply's line feed, the server closing, or a failed read (the receive time-out included).
std::string readReply(int fd) {
    std::string reply;
    std::string buffer(kReadSize, '\0');
    for (;;) {
        ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        reply.append(buffer.data(), static_cast<size_t>(n));
        if (reply.back() == '\n') break;
    }
    return reply;
}

// Connects to the application, starting it first when nothing answers.
int reach(const CallOptions& options) {
    std::string path = options.socketPath.empty() ? ControlSocket::path() : options.socketPath;
    int fd = ControlSocket::connect(options.timeout, path);
    if (fd >= 0) return fd;
    if (options.launch) options.launch();
    else launchApplication(binaryPath());
    for (int attempt = 0; attempt < options.attempts; ++attempt) {
        std::this_thread::sleep_for(options.attemptDelay);
        fd = ControlSocket::connect(options.timeout, path);
        if (fd >= 0) return fd;
    }
    return -1;
}

CallResult fromReply(std::string_view bytes) {
    auto reply = json::parse(bytes);
    if (!reply || !reply->is_object()) return {false, std::string(kNoAnswer)};
    if (json::boolean(*reply, "ok").value_or(false)) {
        const Json* result = json::find(*reply, "result");
        return {true, json::dump(result ? *result : Json(), 2)};
    }
    return {false, json::string(*reply, "error").value_or(std::string(kSomethingWrong))};
}

}  // namespace

CallResult call(const std::string& name, const Json& arguments, const CallOptions& options) {
    // Refused before anything is started: the server would refuse it too, and writing it out recurses.
    if (json::nestsDeeperThan(arguments, json::kMaxDepth)) return {false, std::string(kBadRequest)};
    // Nothing could answer there, and starting the app would not change that.
    const std::string path = options.socketPath.empty() ? ControlSocket::path() : options.socketPath;
    if (ControlSocket::occupied(path)) return {false, occupiedText(path)};
    Connection connection{reach(options)};
    if (connection.fd < 0) return {false, std::string(kNotRunning)};
    std::string request = json::dump(Json{{"tool", name}, {"args", arguments}}) + "\n";
    if (!ControlSocket::sendAll(connection.fd, request)) return {false, std::string(kNoAnswer)};
    return fromReply(readReply(connection.fd));
}

std::string occupiedText(const std::string& socketPath) {
    return "Vantory can't take AI agent calls: " + socketPath +
           " isn't its socket, and Vantory leaves it alone. Move it away, then turn AI agent access off and on in "
           "Vantory › Settings › AI agents.";
}

std::optional<int> connect() {
    int fd = ControlSocket::connect(std::chrono::seconds(15));
    if (fd < 0) return std::nullopt;
    return fd;
}

std::string binaryPath() { return StatusLineBridge::runningExecutable(); }

std::string claudeCommand(const std::string& executable) {
    // Inside double quotes the shell still expands $ and ` and gives \ and " their meaning.
    std::string quoted;
    for (char c : executable) {
        if (c == '"' || c == '$' || c == '`' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return "claude mcp add vantory -- \"" + quoted + "\" --mcp";
}

}  // namespace vt::MCP
