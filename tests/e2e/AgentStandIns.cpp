#include "AgentStandIns.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "base/Files.h"

namespace vt::test {
namespace {

// The quit helper copied into the home as `name` and started in `folder`, holding `held` open when it is
// given (as a running Codex holds its rollout); its pid once it said it is ready, else 0.
int startIn(const E2eHome& home, const std::string& name, const std::string& folder,
            std::unique_ptr<BackgroundProcess>& process, const std::string& held = "") {
    std::filesystem::create_directories(home.dir / "bin");
    const std::string path = home.dir / ("bin/" + name);
    std::filesystem::copy_file(kQuitHelper, path, std::filesystem::copy_options::overwrite_existing);
    ::chmod(path.c_str(), 0755);
    const std::string ready = home.dir / ("ready-" + name);
    // exec keeps the shell's pid, so the helper runs under its own name with the folder as its own.
    const std::string script = held.empty() ? "cd \"$1\" && exec \"$0\"" : "cd \"$1\" && exec \"$0\" 3>>\"$2\"";
    process = std::make_unique<BackgroundProcess>(
        "/bin/sh", std::vector<std::string>{"-c", script, path, folder, held}, std::vector<std::string>{}, ready);
    if (!waitFor(vt::test::patience, [&] { return readFile(ready).value_or("").find('\n') != std::string::npos; })) return 0;
    return std::atoi(readFile(ready)->substr(6).c_str());
}

}  // namespace

AgentStandIns::AgentStandIns(const E2eHome& home) {
    // Every running codex counts as a session wherever Codex is set up, so shots with stand-ins take
    // turns: each shows its own two sessions only.
    std::filesystem::create_directories(kShotsDir);
    lock_ = ::open((kShotsDir + "/.agent-stand-ins.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_ < 0 || ::flock(lock_, LOCK_EX) != 0) return;
    AgentDay day{home.dir.path(), Clock::system().now(), std::nullopt};
    std::filesystem::create_directories(day.shop());
    std::filesystem::create_directories(day.api());
    // The day is written once Claude Code runs (its live-session file names it), and Codex starts on it:
    // its session began before this process did, so the rollout it holds open is what makes it its own.
    const int claude = startIn(home, "claude", day.shop(), claude_);
    if (claude <= 1) return;
    day.claudePid = claude;
    if (!day.write()) return;
    ok_ = startIn(home, "codex", day.api(), codex_, day.openCodexRollout()) > 1;
}

AgentStandIns::~AgentStandIns() {
    claude_.reset();
    codex_.reset();
    if (lock_ >= 0) ::close(lock_);
}

}  // namespace vt::test
