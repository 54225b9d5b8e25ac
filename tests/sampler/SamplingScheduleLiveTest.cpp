// The whole tick on this machine: the probe's snapshots carry a busy process and its app row, and the
// sound users are named by the app the process sampler tied them to.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/Files.h"
#include "base/Json.h"
#include "base/RunTool.h"
#include "sampler/Sampler.h"
#include "sampler/linux/AudioReader.h"
#include "sampler/linux/MachineSources.h"
#include "sampler/ProcessTrees.h"
#include "support/Services.h"
#include "support/TestSupport.h"

namespace vt {
namespace {

// A shell busy loop whose parent has gone, so init adopted it: no process of the test (nor a coding
// agent the tests may run under) counts it as a helper, and the grouper gives it a row of its own. Run
// as root, it runs as the person: a root process that init adopted off any terminal is the system's.
class OrphanBusyLoop {
public:
    OrphanBusyLoop() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        pid_t middle = ::fork();
        if (middle == 0) {
            pid_t loop = ::fork();
            if (loop == 0) {
                ::setpriority(PRIO_PROCESS, 0, -20);  // as root: keeps its core on a busy machine
                if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(test::Trees::person) != 0 ||
                                         ::setuid(test::Trees::person) != 0))
                    ::_exit(126);
                ::execl("/bin/dash", "dash", "-c", "while :; do :; done", static_cast<char*>(nullptr));
                ::_exit(127);
            }
            [[maybe_unused]] auto n = ::write(fds[1], &loop, sizeof loop);
            ::_exit(0);
        }
        ::close(fds[1]);
        if (middle > 0) {
            ::waitpid(middle, nullptr, 0);
            if (::read(fds[0], &pid_, sizeof pid_) != static_cast<ssize_t>(sizeof pid_)) pid_ = -1;
        }
        ::close(fds[0]);
    }
    ~OrphanBusyLoop() {
        if (pid_ > 0) ::kill(pid_, SIGKILL);
    }
    OrphanBusyLoop(const OrphanBusyLoop&) = delete;
    OrphanBusyLoop& operator=(const OrphanBusyLoop&) = delete;
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

const Json* withPid(const Json& list, int32_t pid, const char* pidKey) {
    for (const auto& item : list) {
        const Json& p = item[pidKey];
        if (p.is_number() && p.get<int32_t>() == pid) return &item;
        if (p.is_array())
            for (const auto& member : p)
                if (member.get<int32_t>() == pid) return &item;
    }
    return nullptr;
}

TEST(SamplingScheduleLive, TheProbeShowsABusyProcessAndItsAppRow) {
    OrphanBusyLoop busy;
    ASSERT_GT(busy.pid(), 0);
    ToolOptions options;
    // Its twelve seconds of ticks, and the time a busy machine takes beside them: the sampler works at a
    // lower priority than everything else, and a scan of thousands of processes then takes many seconds
    // (at a load of 60 on 8 cores six scans took over a minute). Still within ctest's own limit.
    options.deadline = std::chrono::seconds(12) + 3 * test::patienceSpan;
    // Six ticks of every process the machine runs: a busy one's thousands of processes passed the usual
    // 4 MiB in the sixth tick, which came cut off.
    options.outputLimit = size_t(256) << 20;
    auto result = runTool(test::built("vantory-probe"), {"--ticks", "6", "--interval", "2", "--json"}, options);
    ASSERT_TRUE(result) << "vantory-probe is built with the tests";
    ASSERT_EQ(result->exitStatus, 0) << result->err;

    std::vector<Json> ticks;
    for (std::string_view line : split(result->out, '\n'))
        if (auto j = json::parse(line)) ticks.push_back(std::move(*j));
    ASSERT_EQ(ticks.size(), 6u) << result->out;
    // The first tick too: the sampler primes the processes' counters before its first sample.
    for (size_t i = 0; i < ticks.size(); ++i) {
        SCOPED_TRACE("tick " + std::to_string(i + 1));
        const Json* process = withPid(ticks[i]["processes"], busy.pid(), "pid");
        ASSERT_TRUE(process) << "the busy loop is not among the processes";
        EXPECT_EQ((*process)["name"], "dash");
        EXPECT_GT((*process)["cpu"].get<double>(), 10) << "a busy loop uses most of a core";
        const Json* row = withPid(ticks[i]["apps"], busy.pid(), "pids");
        ASSERT_TRUE(row) << "the busy loop is in no app row";
        EXPECT_EQ((*row)["id"], "proc:dash");
        EXPECT_GT((*row)["impact"].get<double>(), 0);
        EXPECT_GE(ticks[i]["apps"][0]["impact"].get<double>(), (*row)["impact"].get<double>())
            << "rows come highest impact first";
    }
}

TEST(SamplingScheduleLive, SoundUsersAreNamedByTheAppOfTheirProcess) {
    test::PrivateSoundServer sound;
    ASSERT_TRUE(sound.ok()) << "pulseaudio did not start";
    test::ScopedEnv server("PULSE_SERVER", sound.server().c_str());
    // A desktop entry that claims the player's program, so the process sampler ties the player to it.
    test::TempDir data;
    data.write("applications/vantory-test-player.desktop",
               "[Desktop Entry]\nType=Application\nName=Test Player\nExec=/usr/bin/pacat --playback\n");
    test::ScopedEnv dataHome("XDG_DATA_HOME", data.path().c_str());
    auto env = sound.clientEnv();
    test::BackgroundProcess player("/usr/bin/pacat", {"--playback", "--raw", "/dev/zero"}, env);
    test::BackgroundProcess recorder("/usr/bin/parecord", {"--raw", "/dev/null"}, env);

    // A clock moved by hand, so every read is one on which the sound server is due.
    FakeClock clock;
    PostQueue main;
    Sampler sampler(main.poster(), std::make_unique<MachineSources>(SysRoot::real(), clock), clock);
    std::vector<AudioUse> audio;
    ASSERT_TRUE(test::waitFor(test::patience, [&] {
        clock.advance(10);
        audio = sampler.sampleNow()->audio;
        return !audio.empty() && audio[0].output;
    })) << "saw " << audio.size() << " users";
    // The player and the recorder are one app: its row is the first process listed, the player.
    ASSERT_EQ(audio.size(), 1u);
    EXPECT_EQ(audio[0].pid, player.pid());
    EXPECT_EQ(audio[0].name, "Test Player");
    EXPECT_EQ(audio[0].bundlePath, data / "applications/vantory-test-player.desktop");
    EXPECT_EQ(AudioReader::outputDevice(), "Null-Output") << "the tick's read also names the output device";
}

}  // namespace
}  // namespace vt
