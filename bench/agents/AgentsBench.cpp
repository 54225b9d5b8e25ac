// The Claude Code transcript reader against ccusage on the same synthetic ~/.claude: about 200 MB of
// today's transcripts. Prints our cold read (a fresh reader over every file) in MB/s, our incremental
// refresh after 1 MB is appended to a live session, and both token totals. Against the peer, both
// sides are timed the same way: a whole process each (ours is this program with `--read`, a fresh
// reader over the folder), started by the same call and timed from start to exit, in paired rounds
// whose order alternates; the ratio is the median of the rounds' ratios. ccusage's daily report for
// today runs on one thread (and on all, for reference).
//
// ccusage is installed with npm into a temporary folder (pinned, never kept) and its native binary run
// directly, so neither side pays for starting Node. npm leaves that binary without its execute bit, so
// the benchmark sets it on its own copy. Without npm or the network the peer is skipped.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "../Percentile.h"
#include "TranscriptGenerator.h"
#include "agents/ClaudeReader.h"
#include "base/Files.h"
#include "base/Json.h"
#include "base/LocalDay.h"
#include "base/RunTool.h"
#include "base/SupportFolder.h"

extern char** environ;

namespace {

using namespace vt;
using Steady = std::chrono::steady_clock;

constexpr uint64_t kBytes = 200'000'000;
constexpr const char* kPeer = "ccusage@20.0.24";
constexpr const char* kPeerName = "ccusage 20.0.24";
constexpr int kRounds = 5;

double seconds(Steady::time_point a, Steady::time_point b) { return std::chrono::duration<double>(b - a).count(); }

using vt::bench::median;

std::string onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    for (std::string_view dir : split(path ? path : "/usr/bin:/bin", ':')) {
        if (dir.empty()) continue;
        std::string candidate = std::string(dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

std::vector<std::string> environment(const std::string& home) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string_view entry = *e;
        if (startsWith(entry, "HOME=") || startsWith(entry, "CLAUDE_CONFIG_DIR=") || startsWith(entry, "CODEX_HOME="))
            continue;
        env.emplace_back(entry);
    }
    env.push_back("HOME=" + home);
    return env;
}

void printTotals(const char* who, const TokenTotals& t) {
    std::printf("  %-8s input %lld  output %lld  cache write %lld  cache read %lld\n", who,
                static_cast<long long>(t.input), static_cast<long long>(t.output), static_cast<long long>(t.cacheWrite),
                static_cast<long long>(t.cacheRead));
}

struct PeerRun {
    double seconds = 0;
    TokenTotals today;
};

TokenTotals totalsOf(const Json& totals, const char* input, const char* output, const char* cacheWrite,
                     const char* cacheRead) {
    TokenTotals t;
    t.input = json::number(totals, input).value_or(0);
    t.output = json::number(totals, output).value_or(0);
    t.cacheWrite = json::number(totals, cacheWrite).value_or(0);
    t.cacheRead = json::number(totals, cacheRead).value_or(0);
    return t;
}

// One whole process, from its start to its exit, and the totals it printed as JSON.
std::optional<PeerRun> runProcess(const std::string& binary, const std::vector<std::string>& args,
                                  const std::string& home, bool ours) {
    ToolOptions options;
    options.deadline = std::chrono::seconds(600);
    options.environment = environment(home);
    options.outputLimit = 64 << 20;
    auto start = Steady::now();
    auto result = runTool(binary, args, options);
    auto end = Steady::now();
    if (!result || result->exitStatus != 0) {
        std::fprintf(stderr, "%s failed: %s\n", ours ? "vantory" : "ccusage",
                     result ? result->err.c_str() : "could not start");
        return std::nullopt;
    }
    auto json = json::parse(result->out);
    if (!json) return std::nullopt;
    PeerRun run;
    run.seconds = seconds(start, end);
    if (const Json* totals = json::find(*json, "totals"); totals && totals->is_object())
        run.today = ours ? totalsOf(*totals, "input", "output", "cacheWrite", "cacheRead")
                         : totalsOf(*totals, "inputTokens", "outputTokens", "cacheCreationTokens", "cacheReadTokens");
    return run;
}

std::optional<PeerRun> runPeer(const std::string& binary, const std::string& home, const std::string& day,
                               bool singleThread) {
    std::vector<std::string> args = {"claude", "daily", "--offline", "--json", "--since", day, "--until", day};
    if (singleThread) args.push_back("--single-thread");
    return runProcess(binary, args, home, false);
}

// --read FOLDER: our side as a process of its own, a fresh reader over the folder, today's totals out.
int readOnce(const std::string& claude) {
    const ClaudeReader::Result r = ClaudeReader(claude).refresh({}, {}, {}, std::chrono::system_clock::now());
    std::printf("{\"totals\": {\"input\": %lld, \"output\": %lld, \"cacheWrite\": %lld, \"cacheRead\": %lld}}\n",
                static_cast<long long>(r.today.input), static_cast<long long>(r.today.output),
                static_cast<long long>(r.today.cacheWrite), static_cast<long long>(r.today.cacheRead));
    return 0;
}

std::string self() {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--read") return readOnce(argv[2]);
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vantory-bench-agents.XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string root = pattern;
    const std::string home = root + "/home";
    const std::string claude = home + "/.claude";

    const Date now = std::chrono::system_clock::now();
    const Date midnight = startOfLocalDay(now);
    const Date from = std::min(midnight + std::chrono::minutes(1), now);
    auto generated = bench::generateClaude(claude, kBytes, from, now);
    const double mb = double(generated.bytes) / 1e6;
    std::printf("synthetic ~/.claude: %.1f MB in %d transcripts of %d sessions, all of today\n", mb, generated.files,
                generated.sessions);

    // Cold reads: a fresh reader each time (the files are in the page cache for both sides).
    std::vector<double> cold;
    ClaudeReader::Result ours;
    std::optional<ClaudeReader> warm;
    for (int i = 0; i < 3; ++i) {
        warm.emplace(claude);
        auto start = Steady::now();
        ours = warm->refresh({}, {}, {}, now);
        cold.push_back(seconds(start, Steady::now()));
    }
    const double ourCold = *std::min_element(cold.begin(), cold.end());
    int64_t prompts = 0, replies = 0, tools = 0;
    for (const auto& c : ours.cards) {
        prompts += c.prompts;
        replies += c.replies;
        tools += c.toolCalls;
    }
    std::printf("vantory cold read: %.1f ms, %.0f MB/s (best of 3; median %.1f ms), %zu cards, %lld prompts, "
                "%lld replies, %lld tool calls\n",
                ourCold * 1e3, mb / ourCold, median(cold) * 1e3, ours.cards.size(), static_cast<long long>(prompts),
                static_cast<long long>(replies), static_cast<long long>(tools));

    // Incremental: 1 MB more of a live session, then a refresh of everything.
    const std::string live = claude + "/projects/-home-dev-src-proj0/5e551000-aaaa-4bbb-8ccc-100000.jsonl";
    std::vector<double> incremental;
    for (int i = 0; i < 7; ++i) {
        bench::appendSession(live, 1'000'000, now, 100 + static_cast<uint32_t>(i));
        auto start = Steady::now();
        warm->refresh({}, {}, {}, now);
        incremental.push_back(seconds(start, Steady::now()));
    }
    std::vector<double> idle;
    for (int i = 0; i < 7; ++i) {
        auto start = Steady::now();
        warm->refresh({}, {}, {}, now);
        idle.push_back(seconds(start, Steady::now()));
    }
    std::printf("vantory incremental refresh after appending 1 MB: %.2f ms (median of 7; goal < 5 ms); "
                "with nothing new: %.2f ms\n",
                median(incremental) * 1e3, median(idle) * 1e3);

    // The totals are compared over the folder as the peer sees it, appends included.
    const ClaudeReader::Result now2 = ClaudeReader(claude).refresh({}, {}, {}, now);

    const std::string npm = onPath("npm");
    std::optional<PeerRun> peer, peerThreads;
    if (npm.empty()) {
        std::printf("ccusage: npm is not installed; peer skipped\n");
    } else {
        const std::string prefix = root + "/peer";
        makeFolders(prefix);
        ToolOptions options;
        options.deadline = std::chrono::seconds(300);
        options.workingFolder = prefix;
        auto installed = runTool(npm, {"install", "--silent", "--no-audit", "--no-fund", "--prefix", prefix, kPeer}, options);
        std::string binary = prefix + "/node_modules/@ccusage/ccusage-linux-x64/bin/ccusage";
        if (::access(binary.c_str(), F_OK) == 0) ::chmod(binary.c_str(), 0755);
        const bool native = ::access(binary.c_str(), X_OK) == 0;
        if (!native) binary = prefix + "/node_modules/.bin/ccusage";
        if (!installed || installed->exitStatus != 0 || ::access(binary.c_str(), X_OK) != 0) {
            std::printf("ccusage: npm install %s failed; peer skipped\n", kPeer);
        } else {
            if (!native) std::printf("ccusage: no native binary; the peer runs through Node\n");
            const std::string day = [&] {
                std::string k = dayKey(now);
                k.erase(std::remove(k.begin(), k.end(), '-'), k.end());
                return k;
            }();
            const std::string me = self();
            std::vector<double> ourRuns, single, multi, ratios;
            for (int i = 0; i < kRounds; ++i) {
                std::optional<PeerRun> mine, theirs;
                auto runOurs = [&] { mine = runProcess(me, {"--read", claude}, home, true); };
                auto runTheirs = [&] { theirs = runPeer(binary, home, day, true); };
                if (i % 2 == 0) {
                    runOurs();
                    runTheirs();
                } else {
                    runTheirs();
                    runOurs();
                }
                if (mine) ourRuns.push_back(mine->seconds);
                if (theirs) {
                    single.push_back(theirs->seconds);
                    peer = theirs;
                }
                if (mine && theirs && theirs->seconds > 0) ratios.push_back(mine->seconds / theirs->seconds);
                if (mine && mine->today != now2.today) std::printf("vantory --read totals DIFFER from in-process\n");
                if (i < 2)
                    if (auto r = runPeer(binary, home, day, false)) {
                        multi.push_back(r->seconds);
                        peerThreads = r;
                    }
            }
            if (!ourRuns.empty())
                std::printf("vantory --read (whole process): %.1f ms, %.0f MB/s (median of %zu)\n",
                            median(ourRuns) * 1e3, mb / median(ourRuns), ourRuns.size());
            if (!single.empty()) {
                std::printf("%s --single-thread (whole process%s): %.1f ms, %.0f MB/s (median of %zu)\n", kPeerName,
                            native ? ", native binary" : ", through Node", median(single) * 1e3,
                            mb / median(single), single.size());
                if (!multi.empty())
                    std::printf("%s, all cores: %.1f ms (for reference)\n", kPeerName, median(multi) * 1e3);
            }
            if (!ratios.empty())
                std::printf("ratio vantory / ccusage single-thread cold read, whole processes: %.2f (median of %zu "
                            "paired rounds; goal <= 1)\n",
                            median(ratios), ratios.size());
        }
    }
    std::printf("today's tokens over the final folder:\n");
    printTotals("vantory", now2.today);
    if (peer) {
        printTotals("ccusage", peer->today);
        std::printf("totals %s\n", peer->today == now2.today ? "equal" : "DIFFER");
    }
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return 0;
}
