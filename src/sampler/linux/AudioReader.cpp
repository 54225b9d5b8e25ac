/*
 * Asks the sound server over a short-lived connection which processes have running streams, and
 * turns the answer into one record per name. A read opens a Query, collects playback and then
 * capture streams into one list, asks for the default output device, and hands the list to
 * records(), which does no server work itself. The device name goes into a cache shared between
 * callers under a mutex, so it can be fetched later without a connection. All requests made
 * through one Query draw on a single deadline, so a slow early answer leaves less time for the
 * later ones.
 */
#include "sampler/linux/AudioReader.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/proplist.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <mutex>

#include "base/Files.h"
#include "sampler/linux/ProcStat.h"

namespace vt::AudioReader {
namespace {

// Guards cachedDevice. It is held just for the assignment or the copy, not during a query, so a
// reader of the cache does not wait for the server.
std::mutex deviceMutex;
std::optional<std::string> cachedDevice;

void storeDevice(std::optional<std::string> name) {
    std::lock_guard lock(deviceMutex);
    cachedDevice = std::move(name);
}

std::optional<int32_t> pidOf(const pa_proplist* props) {
    const char* text = props ? pa_proplist_gets(props, PA_PROP_APPLICATION_PROCESS_ID) : nullptr;
    if (!text) return std::nullopt;
    int32_t pid = 0;
    auto [p, ec] = std::from_chars(text, text + std::strlen(text), pid);
    // The whole text must be a positive number: "4242" gives 4242, while "42x", "0", "-5" and a
    // value too large for 32 bits give nothing.
    if (ec != std::errc() || *p != '\0' || pid <= 0) return std::nullopt;
    return pid;
}

// One short conversation with the sound server on a private main loop, so every wait is bounded by the
// deadline: connect, ask, collect, disconnect.
class Query {
public:
    explicit Query(std::chrono::milliseconds deadline)
        : end_(std::chrono::steady_clock::now() + deadline), loop_(pa_mainloop_new()) {
        if (!loop_) return;
        ctx_ = pa_context_new(pa_mainloop_get_api(loop_), "Vantory");
        if (!ctx_) return;
        if (pa_context_connect(ctx_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return;
        // The wait also ends when the connection fails, so the state is checked again: only READY
        // makes the query usable.
        ready_ = runUntil([this] {
            auto s = pa_context_get_state(ctx_);
            return s == PA_CONTEXT_READY || s == PA_CONTEXT_FAILED || s == PA_CONTEXT_TERMINATED;
        }) && pa_context_get_state(ctx_) == PA_CONTEXT_READY;
    }
    ~Query() {
        // The context runs on the loop's API, so it must go before the loop. Either can be null
        // when construction stopped early.
        if (ctx_) {
            pa_context_disconnect(ctx_);
            pa_context_unref(ctx_);
        }
        if (loop_) pa_mainloop_free(loop_);
    }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    bool ready() const { return ready_; }
    pa_context* context() const { return ctx_; }

    // Waits for an operation, within what is left of the deadline.
    bool wait(pa_operation* op) {
        // Takes over the caller's reference to the operation; null means the request could not be
        // sent.
        if (!op) return false;
        bool done = runUntil([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
        // The callbacks write through pointers to the caller's locals, so an operation that ran
        // out of time must be cancelled before those locals go away.
        if (!done) pa_operation_cancel(op);
        pa_operation_unref(op);
        return done;
    }

private:
    template <class Done>
    bool runUntil(Done done) {
        while (!done()) {
            // The time left is worked out afresh on each pass: with a 500 ms deadline, 200 ms
            // spent connecting leaves 300 ms for everything after it.
            auto left = std::chrono::duration_cast<std::chrono::microseconds>(end_ - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            // One loop iteration is prepare, poll, dispatch, in that order. It may handle an
            // unrelated event, so the condition is tested again afterwards.
            if (pa_mainloop_prepare(loop_, static_cast<int>(left.count())) < 0) return false;
            if (pa_mainloop_poll(loop_) < 0) return false;
            if (pa_mainloop_dispatch(loop_) < 0) return false;
        }
        return true;
    }

    std::chrono::steady_clock::time_point end_;
    pa_mainloop* loop_ = nullptr;
    pa_context* ctx_ = nullptr;
    bool ready_ = false;
};

std::optional<std::string> askOutputDevice(Query& q) {
    struct State {
        std::string sinkName;
        std::optional<std::string> description;
        pa_context* ctx;
    } state{{}, {}, q.context()};
    q.wait(pa_context_get_server_info(
        q.context(),
        [](pa_context*, const pa_server_info* info, void* p) {
            if (info && info->default_sink_name) static_cast<State*>(p)->sinkName = info->default_sink_name;
        },
        &state));
    // Covers a failed or late first request as well as a server without a default sink; the second
    // request needs the name.
    if (state.sinkName.empty()) return std::nullopt;
    q.wait(pa_context_get_sink_info_by_name(
        q.context(), state.sinkName.c_str(),
        [](pa_context*, const pa_sink_info* info, int eol, void* p) {
            // The end-of-list call carries no sink. The text is copied into the state because the
            // server's structure is valid only during the callback.
            if (eol || !info) return;
            auto* s = static_cast<State*>(p);
            s->description = (info->description && *info->description) ? info->description : info->name;
        },
        &state));
    return state.description;
}

std::string executableName(int32_t pid) {
    // An unreadable link gives an empty path, which records() turns into "pid <n>".
    auto link = readLink("/proc/" + std::to_string(pid) + "/exe");
    return link ? std::string(exeLinkPath(*link)) : std::string();
}

}  // namespace

std::vector<AudioUse> records(const std::vector<Stream>& streams, const AppLookup& lookup,
                              const std::function<std::string(int32_t pid)>& executable) {
    // The server lists playback and capture streams apart; one process that does both is one user of
    // sound with both flags, as a process is everywhere else.
    std::vector<AudioUse> byProcess;
    // Processes keep the order in which they first appear: playback by 10 and 20, then capture by
    // 10, gives 10 with both flags, then 20 with output alone.
    for (const auto& s : streams) {
        auto same = std::find_if(byProcess.begin(), byProcess.end(), [&](const AudioUse& u) { return u.pid == s.pid; });
        if (same == byProcess.end()) {
            byProcess.push_back(AudioUse{s.pid, {}, std::nullopt, false, false});
            // push_back may move the elements, so the iterator is taken again.
            same = byProcess.end() - 1;
        }
        (s.output ? same->output : same->input) = true;
    }
    std::vector<AudioUse> out;
    for (auto& use : byProcess) {
        // Calling an empty std::function throws, so both callbacks are tested first.
        std::optional<AppName> app = lookup ? lookup(use.pid) : std::nullopt;
        if (app && !app->name.empty()) {
            use.name = app->name;
            use.bundlePath = app->bundlePath;
        } else {
            std::string path = executable ? executable(use.pid) : std::string();
            auto slash = path.rfind('/');
            std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
            use.name = file.empty() ? "pid " + std::to_string(use.pid) : file;
        }
        // One row per name: the first process listed stands for the app, and what the others do is
        // not put on it, so a row never says it plays and records unless one process does both.
        if (std::none_of(out.begin(), out.end(), [&](const AudioUse& e) { return e.name == use.name; }))
            out.push_back(std::move(use));
    }
    return out;
}

std::vector<AudioUse> read(const AppLookup& lookup, std::chrono::milliseconds deadline) {
    Query q(deadline);
    if (!q.ready()) {
        // Clears the name, so that outputDevice() does not go on reporting a device from an
        // earlier read.
        storeDevice(std::nullopt);
        return {};
    }
    std::vector<Stream> streams;
    // The result of the wait is not checked: streams delivered before a failure or timeout still
    // count. The callbacks are plain C function pointers and cannot capture, so the list travels
    // as the user pointer.
    q.wait(pa_context_get_sink_input_info_list(
        q.context(),
        [](pa_context*, const pa_sink_input_info* info, int eol, void* p) {
            if (eol || !info || info->corked) return;
            if (auto pid = pidOf(info->proplist)) static_cast<std::vector<Stream>*>(p)->push_back({*pid, true});
        },
        &streams));
    q.wait(pa_context_get_source_output_info_list(
        q.context(),
        [](pa_context*, const pa_source_output_info* info, int eol, void* p) {
            if (eol || !info || info->corked) return;
            if (auto pid = pidOf(info->proplist)) static_cast<std::vector<Stream>*>(p)->push_back({*pid, false});
        },
        &streams));
    // Asked last, so if the stream lists use up the deadline, the cached name becomes absent while
    // the streams are still returned.
    storeDevice(askOutputDevice(q));
    return records(streams, lookup, executableName);
}

std::optional<std::string> outputDevice() {
    std::lock_guard lock(deviceMutex);
    return cachedDevice;
}

void refreshOutputDevice(std::chrono::milliseconds deadline) {
    Query q(deadline);
    storeDevice(q.ready() ? askOutputDevice(q) : std::nullopt);
}

}  // namespace vt::AudioReader
