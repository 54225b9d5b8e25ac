// The Claude Code transcript reader against ccusage on the same synthetic ~/.claude: about 200 MB of
// today's transcripts. Prints our cold read (a fresh reader over every file) in MB/s, our incremental
// refresh after 1 MB is appended to a live session, ccusage's daily report for today on one thread (and
// on all, for reference) over the same folder, the ratio of the two cold reads, and both token totals.
//
// ccusage is installed with npm into a temporary folder (pinned, never kept) and its native binary run
// directly, so neither side pays for starting Node. Without npm or the network the peer is skipped.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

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

double seconds(Steady::time_point a, Steady::time_point b) { return std::chrono::duration<double>(b - a).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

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

std::optional<PeerRun> runPeer(const std::string& binary, const std::string& home, const std::string& day,
                               bool singleThread) {
    std::vector<std::string> args = {"claude", "daily", "--offline", "--json", "--since", day, "--until", day};
    if (singleThread) args.push_back("--single-thread");
    ToolOptions options;
    options.deadline = std::chrono::seconds(600);
    options.environment = environment(home);
    options.outputLimit = 64 << 20;
    auto start = Steady::now();
    auto result = runTool(binary, args, options);
    auto end = Steady::now();
    if (!result || result->exitStatus != 0) {
        std::fprintf(stderr, "ccusage failed: %s\n", result ? result->err.c_str() : "could not start");
        return std::nullopt;
    }
    auto json = json::parse(result->out);
    if (!json) return std::nullopt;
    PeerRun run;
    run.seconds = seconds(start, end);
    if (const Json* totals = json::find(*json, "totals"); totals && totals->is_object()) {
        run.today.input = json::number(*totals, "inputTokens").value_or(0);
        run.today.output = json::number(*totals, "outputTokens").value_or(0);
        run.today.cacheWrite = json::number(*totals, "cacheCreationTokens").value_or(0);
        run.today.cacheRead = json::number(*totals, "cacheReadTokens").value_or(0);
    }
    return run;
}

}  // namespace

int main() {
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
        if (::access(binary.c_str(), X_OK) != 0) binary = prefix + "/node_modules/.bin/ccusage";
        if (!installed || installed->exitStatus != 0 || ::access(binary.c_str(), X_OK) != 0) {
            std::printf("ccusage: npm install %s failed; peer skipped\n", kPeer);
        } else {
            const std::string day = [&] {
                std::string k = dayKey(now);
                k.erase(std::remove(k.begin(), k.end(), '-'), k.end());
                return k;
            }();
            std::vector<double> single, multi;
            for (int i = 0; i < 3; ++i) {
                if (auto r = runPeer(binary, home, day, true)) {
                    single.push_back(r->seconds);
                    peer = r;
                }
                if (auto r = runPeer(binary, home, day, false)) {
                    multi.push_back(r->seconds);
                    peerThreads = r;
                }
            }
            if (!single.empty()) {
                const double best = *std::min_element(single.begin(), single.end());
                std::printf("%s --single-thread: %.1f ms, %.0f MB/s (best of 3)\n", kPeerName, best * 1e3,
                            mb / best);
                if (!multi.empty()) {
                    const double bestMulti = *std::min_element(multi.begin(), multi.end());
                    std::printf("%s, all cores: %.1f ms (for reference)\n", kPeerName, bestMulti * 1e3);
                }
                std::printf("ratio vantory / ccusage single-thread cold read: %.2f (goal <= 1)\n", ourCold / best);
            }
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
