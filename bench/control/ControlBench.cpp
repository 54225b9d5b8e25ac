// The control server under load: requests per second and latency percentiles of "status" and
// "list_apps" over one connection and over 32 at once, each client sending its next request when the
// last reply has come. The main thread is a thread running posted tasks, as the application's event
// loop does; the state holds a busy desktop's sample (60 apps, 400 processes). Given a socket, it measures
// the server listening there instead, such as the control harness on the live state.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "base/MainPoster.h"
#include "control/ControlServer.h"
#include "control/ControlSocket.h"

using namespace vt;
using Steady = std::chrono::steady_clock;

namespace {

// Answers a control server's questions from a fixed made-up state and times that server from
// client threads over its Unix socket. With no socket given, main builds the port, a thread that
// runs posted tasks, and a server that is given both, then hands the server's socket path to
// report. report calls run once for each pairing of tool and connection count. run starts the
// clients, holds them behind a shared flag until the time window is set, and merges their
// latencies after joining them.
class BenchPort final : public ControlPort {
public:
    BenchPort() {
        auto s = std::make_shared<Snapshot>();
        s->cpu.cores.assign(16, 0.25);
        s->cpu.total = 0.25;
        s->memory.total = 32ull << 30;
        s->memory.app = 12ull << 30;
        s->disk.volumes = {{"root", "/", 1ull << 40, 1ull << 39, true}};
        s->network.interface = "Ethernet";
        for (int i = 0; i < 400; ++i) {
            ProcessSample p;
            p.pid = 1000 + i;
            p.name = "process-" + std::to_string(i);
            p.cpu = i % 7;
            p.memory = static_cast<uint64_t>(i) << 20;
            s->processes.push_back(p);
        }
        for (int i = 0; i < 60; ++i) {
            AppUsage a;
            a.id = "/usr/share/applications/org.example.App" + std::to_string(i) + ".desktop";
            a.name = "Example App " + std::to_string(i);
            // Impact falls from 60 to 1 as the index rises while cpu climbs from 0 to 88.5, so the
            // list is built in impact order and the cpu sort has to reverse it.
            a.impact = 60 - i;
            a.cpu = i * 1.5;
            a.memory = static_cast<uint64_t>(i) << 24;
            // App i owns six consecutive pids from 1000 + i * 6. The last app, 59, gets 1354 to
            // 1359, so each pid belongs to one of the 400 processes above.
            for (int k = 0; k < 6; ++k) a.pids.push_back(1000 + i * 6 + k);
            s->apps.push_back(a);
        }
        snapshot_ = s;
    }
    std::shared_ptr<const Snapshot> latest() const override { return snapshot_; }
    Headline headline() const override { return {"Your computer is calm", "Memory pressure normal."}; }
    std::vector<AlertEvent> alerts() const override { return {}; }
    std::string appSort() const override { return sort_; }
    bool setAppSort(std::string_view raw) override {
        if (raw != "impact" && raw != "cpu") return false;
        sort_ = raw;
        return true;
    }
    // Works on a copy, because the snapshot is shared as const. For "impact" the stored order is
    // returned as it stands.
    std::vector<AppUsage> sortedApps() const override {
        std::vector<AppUsage> apps = snapshot_->apps;
        if (sort_ == "cpu")
            std::stable_sort(apps.begin(), apps.end(), [](const AppUsage& a, const AppUsage& b) { return a.cpu > b.cpu; });
        return apps;
    }
    std::vector<ProcessSample> processes(const AppUsage&) const override { return {}; }
    bool canQuit(const AppUsage&) const override { return false; }
    void confirmQuit(const AppUsage&) override {}
    void showAppsPage() override {}
    void openWindow() override {}

private:
    std::shared_ptr<const Snapshot> snapshot_;
    std::string sort_ = "impact";
};

// The application's event loop, reduced to running what is posted.
class MainLoop {
public:
    MainLoop() : thread_([this] {
        while (!stop_) queue_.waitAndDrain(0.05);
    }) {}
    ~MainLoop() {
        // Must come before the join: the thread leaves its loop only on seeing this flag, which it
        // checks between drains.
        stop_ = true;
        thread_.join();
    }
    MainPoster poster() { return queue_.poster(); }

private:
    PostQueue queue_;
    std::atomic<bool> stop_{false};
    // Declared last so that the queue and the flag exist before the thread starts using them.
    std::thread thread_;
};

// Returns a descriptor the caller must close. On failure it ends the whole program, even when
// called from a client thread.
int connectTo(const std::string& path) {
    auto address = ControlSocket::address(path);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (!address || fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
        std::cerr << "cannot connect to " << path << "\n";
        std::exit(1);
    }
    return fd;
}

// Sends one request line and reads up to its reply's line feed.
bool roundTrip(int fd, const std::string& request, std::string& buffer) {
    // MSG_NOSIGNAL turns a connection closed by the server into a failed send instead of a SIGPIPE
    // that would end the program. A partial send also counts as failure.
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return false;
    buffer.clear();
    char chunk[65536];
    for (;;) {
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<size_t>(n));
        // Looking at the last byte is enough because a client has one request outstanding, so no
        // second reply can follow the line feed in the same chunk.
        if (chunk[n - 1] == '\n') return true;
    }
}

// Picks the nearest rank and reorders v. With 200 values, p = 0.99 gives 0.99 * 199 + 0.5 =
// 197.51, so index 197 is returned.
double percentile(std::vector<double>& v, double p) {
    if (v.empty()) return 0;
    size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    std::nth_element(v.begin(), v.begin() + static_cast<long>(i), v.end());
    return v[i];
}

struct Result {
    double perSecond, p50, p99;
    size_t replyBytes;
};

Result run(const std::string& path, const std::string& request, int connections, double seconds) {
    std::vector<std::vector<double>> latencies(static_cast<size_t>(connections));
    // One slot per client here and in latencies, so the threads write without a lock.
    std::vector<size_t> sizes(static_cast<size_t>(connections));
    std::atomic<bool> go{false};
    std::vector<std::thread> clients;
    // Plain variables, written before go is set and read by clients only after they have seen it;
    // that order keeps the access free of a data race.
    Steady::time_point start, end;
    for (int c = 0; c < connections; ++c) {
        clients.emplace_back([&, c] {
            int fd = connectTo(path);
            std::string buffer;
            roundTrip(fd, request, buffer);  // the connection is accepted and warm
            while (!go) std::this_thread::yield();
            auto& mine = latencies[static_cast<size_t>(c)];
            while (Steady::now() < end) {
                auto t = Steady::now();
                if (!roundTrip(fd, request, buffer)) break;
                mine.push_back(std::chrono::duration<double, std::milli>(Steady::now() - t).count());
            }
            sizes[static_cast<size_t>(c)] = buffer.size();
            ::close(fd);
        });
    }
    // Time for the clients to connect and finish their untimed first request before the window
    // opens.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    start = Steady::now();
    end = start + std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(seconds));
    go = true;
    for (std::thread& t : clients) t.join();
    // Taken after the joins, so it includes requests begun just before the end that finished after
    // it, matching the replies counted.
    double wall = std::chrono::duration<double>(Steady::now() - start).count();
    std::vector<double> all;
    for (auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
    Result r{static_cast<double>(all.size()) / wall, 0, 0, sizes[0]};
    r.p50 = percentile(all, 0.50);
    r.p99 = percentile(all, 0.99);
    return r;
}

void report(const std::string& path, double seconds) {
    std::cout << std::left << std::setw(12) << "tool" << std::right << std::setw(13) << "connections"
              << std::setw(14) << "requests/s" << std::setw(10) << "p50 ms" << std::setw(10) << "p99 ms"
              << std::setw(14) << "reply bytes" << "\n";
    for (const char* tool : {"status", "list_apps"}) {
        std::string request = std::string("{\"tool\":\"") + tool + "\"}\n";
        for (int connections : {1, 32}) {
            Result r = run(path, request, connections, seconds);
            std::cout << std::left << std::setw(12) << tool << std::right << std::setw(13) << connections
                      << std::fixed << std::setprecision(0) << std::setw(14) << r.perSecond << std::setprecision(3)
                      << std::setw(10) << r.p50 << std::setw(10) << r.p99 << std::setw(14) << r.replyBytes << "\n";
        }
    }
}

}  // namespace

// [seconds per run] [socket]: with a socket, the server listening there (the control harness or the
// running application) is measured instead of one made here.
int main(int argc, char** argv) {
    // Text that is not a number gives 0: the window closes as it opens, and the rates and
    // percentiles print as 0.
    double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    if (argc > 2) {
        report(argv[2], seconds);
        return 0;
    }
    // The process id keeps runs going on at the same time in separate folders.
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("vantory-bench-control-" + std::to_string(::getpid()));
    BenchPort port;
    MainLoop main;
    {
        // The inner scope destroys the server while the port and the loop it uses are still alive,
        // and before its folder is removed.
        ControlServer server(port, main.poster(), folder.string());
        server.start();
        if (!server.listening()) {
            std::cerr << "the server did not start in " << folder << "\n";
            return 1;
        }
        report(server.socketPath(), seconds);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
