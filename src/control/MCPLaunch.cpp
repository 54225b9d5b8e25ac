#include "control/MCPLaunch.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

#include "control/HiddenLaunch.h"

extern char** environ;

namespace vt::MCP {
namespace {

// The application's hooks for tests and screenshots: each one shows the window, resizes or re-themes it,
// writes pictures to a path, or quits an app without confirmation.
constexpr std::array<std::string_view, 8> kHookVariables = {
    "VANTORY_SHOW",      "VANTORY_SIZE",      "VANTORY_THEME",        "VANTORY_SHOT",
    "VANTORY_SHOT_DELAY", "VANTORY_SHOT_QUIT", "VANTORY_MENUBAR_SHOT", "VANTORY_TEST_QUIT",
};

bool isHookOrMark(std::string_view entry) {
    std::string_view name = entry.substr(0, entry.find('='));
    for (auto hook : kHookVariables)
        if (name == hook) return true;
    return name == hiddenLaunch::variable;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// In the grandchild, between fork and exec: only async-signal-safe calls (the tests fork from a
// threaded process).
[[noreturn]] void becomeApplication(char* const* argv, char* const* envp) {
    int null = ::open("/dev/null", O_RDWR);
    if (null < 0) ::_exit(127);
    for (int fd = 0; fd <= 2; ++fd) ::dup2(null, fd);
    if (null > 2) ::close(null);
    ::close_range(3, ~0U, 0);
    // The mode ignores SIGPIPE and an agent may have blocked signals; none of that is the app's to keep.
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &dfl, nullptr);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Not pinning the agent's working folder (it may be on a disk the person wants to unmount).
    if (::chdir("/") != 0) ::_exit(127);
    ::execve(argv[0], argv, envp);
    ::_exit(127);
}

}  // namespace

std::vector<std::string> launchEnvironment(const std::vector<std::string>& environment) {
    std::vector<std::string> out;
    for (const auto& entry : environment)
        if (!isHookOrMark(entry)) out.push_back(entry);
    out.push_back(std::string(hiddenLaunch::variable) + "=" + std::string(hiddenLaunch::value));
    return out;
}

std::vector<std::string> launchEnvironment() {
    std::vector<std::string> ours;
    for (char** e = environ; e && *e; ++e) ours.emplace_back(*e);
    return launchEnvironment(ours);
}

bool launchApplication(const std::string& executable, const std::vector<std::string>& environment) {
    if (executable.empty() || executable[0] != '/') return false;
    std::vector<std::string> args = {executable};
    std::vector<std::string> env = environment;
    auto argv = pointers(args);
    auto envp = pointers(env);

    pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        // A session of its own: the agent's terminal or process group ending does not take it along.
        ::setsid();
        pid_t grandchild = ::fork();
        if (grandchild == 0) becomeApplication(argv.data(), envp.data());
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace vt::MCP
