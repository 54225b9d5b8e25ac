#include "control/MCPLaunch.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/Files.h"
#include "base/RunTool.h"
#include "base/SupportFolder.h"
#include "control/HiddenLaunch.h"
#include "control/LaunchReport.h"

namespace vt::MCP {
namespace {

// The application's hooks for tests and screenshots: each one shows the window, resizes or re-themes it,
// writes pictures to a path, or quits an app without confirmation.
constexpr std::array<std::string_view, 8> kHookVariables = {
    "VANTORY_SHOW",      "VANTORY_SIZE",      "VANTORY_THEME",        "VANTORY_SHOT",
    "VANTORY_SHOT_DELAY", "VANTORY_SHOT_QUIT", "VANTORY_MENUBAR_SHOT", "VANTORY_TEST_QUIT",
};

// The descriptor the started copy finds its report channel on.
constexpr int kReportFd = 3;

std::string_view nameOf(std::string_view entry) { return entry.substr(0, entry.find('=')); }

bool isHookOrMark(std::string_view entry) {
    std::string_view name = nameOf(entry);
    for (auto hook : kHookVariables)
        if (name == hook) return true;
    return name == hiddenLaunch::variable || name == launchReport::variable;
}

bool isName(std::string_view name) {
    if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
    for (char c : name)
        if (!(c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

// A value that systemctl wrote as $'…', with its backslash escapes undone.
std::string unquoted(std::string_view quoted) {
    std::string out;
    for (size_t i = 0; i < quoted.size(); ++i) {
        char c = quoted[i];
        if (c != '\\' || i + 1 == quoted.size()) {
            out += c;
            continue;
        }
        c = quoted[++i];
        auto digits = [&](int base, size_t most) {
            int value = 0;
            size_t n = 0;
            for (; n < most && i + 1 < quoted.size(); ++n) {
                char d = quoted[i + 1];
                int v = d >= '0' && d <= '9' ? d - '0' : d >= 'a' && d <= 'f' ? d - 'a' + 10 : d >= 'A' && d <= 'F' ? d - 'A' + 10 : 99;
                if (v >= base) break;
                value = value * base + v;
                ++i;
            }
            return n ? static_cast<char>(value) : '\0';
        };
        switch (c) {
            case 'a': out += '\a'; break;
            case 'b': out += '\b'; break;
            case 'e': out += '\x1b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'v': out += '\v'; break;
            case 'x': out += digits(16, 2); break;
            default:
                if (c >= '0' && c <= '7') {
                    --i;
                    out += digits(8, 3);
                } else {
                    out += c;  // \\ \' \" \$ and the like stand for themselves
                }
        }
    }
    return out;
}

// `entries` followed by those of `more` whose names `entries` lacks.
std::vector<std::string> completed(const std::vector<std::string>& entries, const std::vector<std::string>& more) {
    std::vector<std::string> out = entries;
    for (const auto& entry : more) {
        if (entry.find('=') == std::string::npos) continue;
        const std::string_view name = nameOf(entry);
        bool have = false;
        for (size_t i = 0; i < entries.size() && !have; ++i) have = nameOf(entries[i]) == name;
        if (!have) out.push_back(entry);
    }
    return out;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// In the grandchild, between fork and exec: only async-signal-safe calls (the tests fork from a
// threaded process). `report` becomes descriptor 3; `failed` is what it says when the exec fails.
[[noreturn]] void becomeApplication(char* const* argv, char* const* envp, int report, const std::string& failed) {
    int null = ::open("/dev/null", O_RDWR);
    if (null < 0) ::_exit(127);
    for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
    if (null > 2 && null != report) ::close(null);
    // The report channel is the one descriptor that goes along (dup2 leaves close-on-exec off its copy).
    if (report == kReportFd ? ::fcntl(report, F_SETFD, 0) < 0 : ::dup2(report, kReportFd) < 0) ::_exit(127);
    ::close_range(kReportFd + 1, ~0U, 0);
    // The mode ignores SIGPIPE and an agent may have blocked signals; none of that is the app's to keep.
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Not pinning the agent's working folder (it may be on a disk the person wants to unmount).
    if (::chdir("/") == 0) ::execve(argv[0], argv, envp);
    (void)!::send(kReportFd, failed.data(), failed.size(), MSG_NOSIGNAL);
    ::_exit(127);
}

}  // namespace

std::vector<std::string> launchEnvironment(const std::vector<std::string>& environment,
                                           const std::vector<std::string>& session) {
    std::vector<std::string> out;
    for (const auto& entry : completed(environment, session))
        if (!isHookOrMark(entry)) out.push_back(entry);
    out.push_back(std::string(hiddenLaunch::variable) + "=" + std::string(hiddenLaunch::value));
    return out;
}

std::vector<std::string> shownEnvironment(std::string_view text) {
    std::vector<std::string> out;
    for (std::string_view line : split(text, '\n')) {
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos || !isName(line.substr(0, eq))) continue;
        std::string_view value = line.substr(eq + 1);
        if (value.size() >= 3 && value.substr(0, 2) == "$'" && value.back() == '\'')
            out.push_back(std::string(line.substr(0, eq + 1)) + unquoted(value.substr(2, value.size() - 3)));
        else out.emplace_back(line);
    }
    return out;
}

SessionEnvironment sessionEnvironment(std::chrono::milliseconds deadline) {
    std::vector<std::string> runtime = runtimeFolders();
    if (runtime.empty()) return {};
    // The runtime folder is the user's own and no one else may enter it, so the bus and the service
    // manager found there are the user's.
    std::vector<std::string> base = {"XDG_RUNTIME_DIR=" + runtime.front()};
    const std::string bus = runtime.front() + "/bus";
    struct stat st{};
    if (::lstat(bus.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) base.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + bus);
    std::vector<std::string> shown;
    bool late = false;
    for (const char* systemctl : {"/usr/bin/systemctl", "/bin/systemctl"}) {
        if (::access(systemctl, X_OK) != 0) continue;
        ToolOptions options;
        options.deadline = deadline;
        options.environment = base;
        options.environment->push_back("LC_ALL=C");
        std::optional<ToolResult> r = runTool(systemctl, {"--user", "show-environment"}, options);
        late = r && r->timedOut;
        if (r && r->exitStatus == 0 && !r->timedOut) shown = shownEnvironment(r->out);
        break;
    }
    // The manager's values first; the runtime folder and the bus we found for what it lacks.
    return {completed(shown, base), late};
}

std::string lateSessionText(std::chrono::milliseconds deadline) {
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(deadline).count();
    return launchReport::failed("the desktop session's service manager did not answer within " +
                                std::to_string(seconds) + (seconds == 1 ? " second" : " seconds") +
                                ", so the display to show it on is not known") +
           " Ask again in a few seconds.";
}

int launchApplication(const std::string& executable, const std::vector<std::string>& environment) {
    if (executable.empty() || executable[0] != '/') return -1;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
    std::vector<std::string> args = {executable};
    std::vector<std::string> env;
    for (const auto& entry : environment)
        if (nameOf(entry) != launchReport::variable) env.push_back(entry);
    env.push_back(std::string(launchReport::variable) + "=" + std::to_string(kReportFd));
    const std::string failed = launchReport::failed(executable + " could not be run") + "\n";
    auto argv = pointers(args);
    auto envp = pointers(env);

    pid_t child = ::fork();
    if (child < 0) {
        ::close(pair[0]);
        ::close(pair[1]);
        return -1;
    }
    if (child == 0) {
        // A session of its own: the agent's terminal or process group ending does not take it along.
        ::setsid();
        pid_t grandchild = ::fork();
        if (grandchild == 0) becomeApplication(argv.data(), envp.data(), pair[1], failed);
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    ::close(pair[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) break;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ::close(pair[0]);
        return -1;
    }
    return pair[0];
}

}  // namespace vt::MCP
