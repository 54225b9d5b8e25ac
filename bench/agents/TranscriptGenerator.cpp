/*
 * Builds synthetic transcripts as JSON Lines text from a seeded random generator, without a JSON
 * library: the punctuation is written by hand and the filler text is already escaped. A Writer
 * gathers lines in one buffer; a turn strings together a prompt, streamed replies and tool
 * results, moving a simulated clock forward as it goes. generateClaude uses a single Writer for a
 * whole folder, emptying the buffer between files but letting the id counter run on, while
 * appendSession starts a new Writer to lengthen an existing file. The buffer's size decides when a
 * file is long enough, so files end on a whole turn, a little over their target.
 */
#include "TranscriptGenerator.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <random>
#include <string_view>

#include "base/Files.h"
#include "base/SupportFolder.h"

namespace vt::bench {
namespace {

// The first model appears again at the end, so pick draws it for half of the messages and each of
// the others for a quarter.
constexpr std::array<std::string_view, 4> kModels = {"claude-sonnet-4-5-20250929", "claude-opus-4-1-20250805",
                                                     "claude-haiku-4-5-20251001", "claude-sonnet-4-5-20250929"};
constexpr std::array<std::string_view, 6> kTools = {"Read", "Bash", "Edit", "Grep", "Write", "Glob"};
constexpr std::array<std::string_view, 12> kWords = {"the",    "cart",  "total", "discount", "test",  "function",
                                                     "return", "value", "items", "price",    "const", "export"};

// The random state, counter and buffer are shared by the methods below, so adding, dropping or
// reordering a draw changes everything written after it for the same seed.
struct Writer {
    std::mt19937 rng;
    std::string out;
    // Raised before each use that needs a new number; the ids stay distinct because it never goes
    // back within a Writer.
    int64_t counter = 0;
    Date limit = Date::max();  // no line is stamped later than this

    explicit Writer(uint32_t seed) : rng(seed) {}

    // A number from 0 to n - 1; `n` must be above zero, as it is the divisor.
    int pick(int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); }
    void num(int64_t v) {
        // The longest int64_t takes 20 characters with its sign, so the conversion can't run out
        // of room and its error code can be dropped.
        char buf[24];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
        (void)ec;
        out.append(buf, end);
    }
    // Prose or code of about `n` bytes, with the escapes real text carries (quotes, backslashes, line
    // feeds, tabs, an accented letter).
    void text(size_t n) {
        // The buffer already holds earlier lines, so the length is measured from here. The last
        // piece may overshoot `n` by up to 10 bytes, the longest piece being 11.
        const size_t start = out.size();
        while (out.size() - start < n) {
            switch (pick(14)) {
                case 0: out += "\\n"; break;
                case 1: out += "\\\"quoted\\\" "; break;
                case 2: out += "\\t"; break;
                case 3: out += "C:\\\\path "; break;
                case 4: out += "caf\u00e9 "; break;
                default:
                    out += kWords[static_cast<size_t>(pick(kWords.size()))];
                    out += ' ';
            }
        }
    }
    void id(std::string_view prefix) {
        out += prefix;
        // The step of 7919 is wider than the random part, so two counts can't give the same
        // number: count 1 gives 7919 to 8918, count 2 starts at 15838.
        num(++counter * 7919 + pick(1000));
    }
    void timestamp(Date at) {
        // Only this copy is capped. The caller's clock runs on, so once it has passed the limit,
        // later lines share the limit as their stamp.
        at = std::min(at, limit);
        time_t t = std::chrono::system_clock::to_time_t(at);
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count() % 1000;
        tm utc{};
        gmtime_r(&t, &utc);
        char buf[96];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                      utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(ms));
        out += buf;
    }
    // Opens a line's object and leaves it open: the caller adds the message, then tail closes it.
    // The parent id is freshly drawn and doesn't point at the line before.
    void head(std::string_view type, const std::string& cwd, const std::string& session, bool sidechain) {
        out += R"({"parentUuid":")";
        id("u-");
        out += R"(","isSidechain":)";
        out += sidechain ? "true" : "false";
        out += R"(,"userType":"external","cwd":")";
        out += cwd;
        out += R"(","sessionId":")";
        out += session;
        out += R"(","version":"2.0.14","gitBranch":"main","type":")";
        out += type;
        out += '"';
    }
    void tail(Date at) {
        out += R"(,"uuid":")";
        id("u-");
        out += R"(","timestamp":")";
        timestamp(at);
        out += "\"}\n";
    }

    void prompt(const std::string& cwd, const std::string& session, bool sub, Date at) {
        head("user", cwd, session, sub);
        out += R"(,"message":{"role":"user","content":")";
        text(40 + static_cast<size_t>(pick(400)));
        out += "\"}";
        tail(at);
    }
    // One assistant message written as Claude Code streams it: a line per content block, the same id and
    // request, the output count growing to its final value on the last line.
    void reply(const std::string& cwd, const std::string& session, bool sub, Date& at, std::string& toolId) {
        const std::string_view model = kModels[static_cast<size_t>(pick(kModels.size()))];
        // Drawn once for the message and repeated on each of its lines, so a reader that adds up
        // lines instead of messages counts them up to three times. One message in three or so
        // writes nothing to the cache.
        const int64_t in = 1 + pick(20), write = pick(3) ? pick(4000) : 0, read = 1000 + pick(90000);
        const int64_t finalOut = 20 + pick(1500);
        const int blocks = 1 + pick(3);
        // Both ids are fixed before the loop, since they tie the lines of one message together.
        // The request id reuses the count just raised here.
        const std::string msg = "msg_" + std::to_string(++counter * 104729 + pick(100000));
        const std::string req = "req_" + std::to_string(counter * 15485863);
        // An empty id on return is how turn learns that the model called no tool.
        toolId.clear();
        for (int b = 0; b < blocks; ++b) {
            at += std::chrono::milliseconds(300 + pick(4000));
            head("assistant", cwd, session, sub);
            out += R"(,"message":{"id":")";
            out += msg;
            out += R"(","type":"message","role":"assistant","model":")";
            out += model;
            out += R"(","content":[)";
            const bool last = b == blocks - 1;
            // Only the last block can be a tool call, in about two messages of three.
            if (last && pick(3)) {
                toolId = "toolu_" + std::to_string(++counter * 31);
                out += R"({"type":"tool_use","id":")";
                out += toolId;
                out += R"(","name":")";
                out += kTools[static_cast<size_t>(pick(kTools.size()))];
                out += R"(","input":{"file_path":")";
                out += cwd;
                out += R"(/src/cart.js","description":")";
                text(30 + static_cast<size_t>(pick(600)));
                out += "\"}}";
            } else if (b == 0 && blocks > 1) {
                out += R"({"type":"thinking","thinking":")";
                text(100 + static_cast<size_t>(pick(1500)));
                out += R"(","signature":"EqQBCkgIBxABGAIqQ")";
                out += '}';
            } else {
                out += R"({"type":"text","text":")";
                text(50 + static_cast<size_t>(pick(1200)));
                out += "\"}";
            }
            out += R"(],"stop_reason":)";
            out += last ? (toolId.empty() ? "\"end_turn\"" : "\"tool_use\"") : "null";
            out += R"(,"stop_sequence":null,"usage":{"input_tokens":)";
            num(in);
            out += R"(,"cache_creation_input_tokens":)";
            num(write);
            out += R"(,"cache_read_input_tokens":)";
            num(read);
            out += R"(,"cache_creation":{"ephemeral_5m_input_tokens":)";
            num(write);
            out += R"(,"ephemeral_1h_input_tokens":0},"output_tokens":)";
            // With three blocks the counts run 1, 4, then the final figure, which is at least 20
            // and so the largest.
            num(last ? finalOut : 1 + b * 3);
            out += R"(,"service_tier":"standard"}},"requestId":")";
            out += req;
            out += '"';
            tail(at);
        }
    }
    void toolResult(const std::string& cwd, const std::string& session, bool sub, Date at, const std::string& toolId) {
        head("user", cwd, session, sub);
        out += R"(,"message":{"role":"user","content":[{"tool_use_id":")";
        out += toolId;
        out += R"(","type":"tool_result","content":")";
        // Seven results in eight take 200 to 4199 bytes, the eighth 8000 to 47999, to mix in some
        // very long lines.
        const size_t size = pick(8) ? 200 + static_cast<size_t>(pick(4000)) : 8000 + static_cast<size_t>(pick(40000));
        text(size);
        out += R"("}]},"toolUseResult":{"stdout":"","stderr":"","interrupted":false})";
        tail(at);
    }

    // A turn: a prompt, then replies and tool results until the model answers without a tool.
    void turn(const std::string& cwd, const std::string& session, bool sub, Date& at) {
        prompt(cwd, session, sub, at);
        std::string toolId;
        // The cap keeps a run of tool calls from going on without end; a turn that reaches it
        // closes on a tool result.
        for (int step = 0; step < 12; ++step) {
            reply(cwd, session, sub, at, toolId);
            if (toolId.empty()) break;
            at += std::chrono::milliseconds(200 + pick(3000));
            toolResult(cwd, session, sub, at, toolId);
        }
        at += std::chrono::seconds(5 + pick(120));
    }
};

bool writeAll(const std::string& path, const std::string& data, bool append) {
    FILE* f = std::fopen(path.c_str(), append ? "ab" : "wb");
    if (!f) return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // The close comes first in the test so that it happens even after a short write; it also
    // reports buffered data that could not be flushed.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

GeneratedHome generateClaude(const std::string& claude, uint64_t bytes, Date from, Date to, uint32_t seed) {
    GeneratedHome home;
    Writer w(seed);
    w.limit = to;
    constexpr int kProjects = 8;
    const uint64_t perSession = 3'000'000;
    // 200 MB gives 66 sessions, and anything under 3 MB still gives one.
    const int sessions = static_cast<int>(std::max<uint64_t>(1, bytes / perSession));
    const auto span = to - from;
    for (int s = 0; s < sessions; ++s) {
        const std::string project = "proj" + std::to_string(s % kProjects);
        const std::string cwd = "/home/dev/src/" + project;
        const std::string folder = claude + "/projects/-home-dev-src-" + project;
        // Session 0 becomes 5e551000-aaaa-4bbb-8ccc-100000 in proj0, a path AgentsBench spells out
        // to append to; change the two together.
        const std::string session = "5e55" + std::to_string(1000 + s) + "-aaaa-4bbb-8ccc-" + std::to_string(100000 + s);
        makeFolders(folder);
        // Sessions start through the day; each covers a slice of it.
        Date at = from + span * s / (sessions + 1);
        w.out.clear();
        while (w.out.size() < perSession * 9 / 10) w.turn(cwd, session, false, at);
        if (at > to) at = to;
        writeAll(folder + "/" + session + ".jsonl", w.out, false);
        home.bytes += w.out.size();
        ++home.files;
        // A tenth of it in a subagent.
        w.out.clear();
        // The subagent starts at the same moment as its parent session and carries its session id.
        Date subAt = from + span * s / (sessions + 1);
        while (w.out.size() < perSession / 10) w.turn(cwd, session, true, subAt);
        makeFolders(folder + "/" + session + "/subagents");
        writeAll(folder + "/" + session + "/subagents/agent-" + std::to_string(s) + ".jsonl", w.out, false);
        home.bytes += w.out.size();
        ++home.files;
        ++home.sessions;
    }
    return home;
}

uint64_t appendSession(const std::string& path, uint64_t bytes, Date at, uint32_t seed) {
    Writer w(seed);
    // Starts far above the counts generateClaude reaches from zero in a folder of the benchmark's
    // size, so the new messages don't repeat ids already there and pass for duplicates.
    w.counter = 1'000'000'000LL + seed;
    while (w.out.size() < bytes) w.turn("/home/dev/src/proj0", "append", false, at);
    writeAll(path, w.out, true);
    // The size built, which exceeds `bytes` by whatever the last turn ran over.
    return w.out.size();
}

}  // namespace vt::bench
