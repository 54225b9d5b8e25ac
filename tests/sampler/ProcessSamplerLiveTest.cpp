// The process sampler on this machine's real /proc, with children whose CPU, disk and network use the
// test controls. Timing allows for a loaded two-core machine.
#include "sampler/linux/ProcessSampler.h"
#include "sampler/linux/SocketTraffic.h"
#include "sampler/linux/UnixPeers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/sched.h>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <set>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "base/Files.h"
#include "base/RunTool.h"
#include "sampler/linux/ProcStat.h"
#include "support/OtherComputer.h"
#include "support/Services.h"
#include "support/TestSupport.h"

namespace vt {
namespace {

namespace fs = std::filesystem;

// A child process that is killed and reaped when the test ends.
struct Child {
    pid_t pid = -1;
    ~Child() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// Forks a child that runs `body` and never returns into the test.
template <typename F>
pid_t forkChild(F body) {
    pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        body();
        ::_exit(0);
    }
    return pid;
}

std::optional<ProcessSample> find(const std::vector<ProcessSample>& all, pid_t pid) {
    for (const auto& p : all)
        if (p.pid == pid) return p;
    return std::nullopt;
}

[[noreturn]] void spin() {
    volatile uint64_t i = 0;
    for (;;) i = static_cast<uint64_t>(i) + 1;
}

bool waitReadable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) == 1;
}

TEST(ProcessSamplerLive, SamplesItselfAndSkipsKernelThreads) {
    ProcessSampler s;
    auto all = s.sample(false, false);
    auto self = find(all, ::getpid());
    ASSERT_TRUE(self);
    EXPECT_EQ(self->path, readLink("/proc/self/exe"));
    EXPECT_GT(self->memory, 0u);
    EXPECT_TRUE(self->started);
    EXPECT_EQ(self->uid, ::geteuid());
    EXPECT_FALSE(find(all, 0));
    auto kernelThread = [](int32_t pid) {
        auto text = readFile("/proc/" + std::to_string(pid) + "/stat");
        auto stat = text ? parseProcStat(*text) : std::nullopt;
        return stat && stat->kernelThread();
    };
    // kthreadd is pid 2 only where the kernel's threads are seen at all: in a container pid 2 is a program.
    if (kernelThread(2)) {
        EXPECT_FALSE(find(all, 2));
    }
    // No kernel thread, asked of each sampled process itself: a helper the kernel starts for a program
    // (modprobe, a core dump's handler) hangs from kthreadd too, and is a process like any other.
    for (const auto& p : all) EXPECT_FALSE(kernelThread(p.pid)) << p.pid << " " << p.name;
    EXPECT_EQ(s.hidden(), 0);
    ASSERT_NE(s.identity(::getpid()), nullptr);
    EXPECT_FALSE(s.argumentsOf(::getpid()).empty());
}

// A process's start is known to the clock tick, not merely to the second the kernel gives the boot time
// in: what another program stamps a moment later (a file it makes, an id it gives) orders after it. So is
// the environment it was started with.
TEST(ProcessSamplerLive, AStartToTheTickAndTheEnvironmentItWasGiven) {
    ProcessSampler s;
    const Date before = std::chrono::system_clock::now();
    Child child;
    child.pid = forkChild([] {
        char* env[] = {const_cast<char*>("VT_SAMPLED_CHILD=yes=1"), nullptr};
        ::execle("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr), env);
    });
    const Date after = std::chrono::system_clock::now();
    ASSERT_TRUE(test::waitFor([&] { return readFile("/proc/" + std::to_string(child.pid) + "/comm") == "sleep\n"; }));
    auto p = find(s.sample(false, false), child.pid);
    ASSERT_TRUE(p && p->started);
    const auto tick = std::chrono::milliseconds(1000 / std::max(1L, ::sysconf(_SC_CLK_TCK)) + 1);
    EXPECT_GE(*p->started, before - tick);
    EXPECT_LE(*p->started, after);
    EXPECT_EQ(ProcessSampler::environment(child.pid, "VT_SAMPLED_CHILD"), "yes=1");
    EXPECT_EQ(ProcessSampler::environment(child.pid, "VT_SAMPLED"), std::nullopt);
    EXPECT_EQ(ProcessSampler::environment(child.pid, "VT_NO_SUCH_NAME"), std::nullopt);
    EXPECT_EQ(ProcessSampler::environment(0, "PATH"), std::nullopt);

    // Read as the sampler reads the other files, the same: before the end of its buffer, and past it in
    // a long environment, where an entry the buffer cuts off is read whole.
    Child longer;
    longer.pid = forkChild([] {
        static std::string filler = "VT_FILLER=" + std::string(40000, 'x'), cut = "VT_CUT=" + std::string(200, 'y');
        char* env[] = {const_cast<char*>("VT_FIRST=1"), filler.data(), cut.data(), const_cast<char*>("VT_LAST=2"), nullptr};
        ::execle("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr), env);
    });
    ASSERT_TRUE(test::waitFor([&] { return readFile("/proc/" + std::to_string(longer.pid) + "/comm") == "sleep\n"; }));
    for (pid_t pid : {child.pid, longer.pid}) EXPECT_EQ(s.environmentOf(pid, "VT_SAMPLED_CHILD"), ProcessSampler::environment(pid, "VT_SAMPLED_CHILD"));
    EXPECT_EQ(s.environmentOf(longer.pid, "VT_FIRST"), "1");
    EXPECT_EQ(s.environmentOf(longer.pid, "VT_CUT"), std::string(200, 'y'));
    EXPECT_EQ(s.environmentOf(longer.pid, "VT_LAST"), "2");
    EXPECT_EQ(s.environmentOf(longer.pid, "VT_NONE"), std::nullopt);
    EXPECT_EQ(s.environmentOf(0, "PATH"), std::nullopt);
    EXPECT_EQ(s.workingFolderOf(::getpid()), ProcessSampler::workingFolder(::getpid()));
}

TEST(ProcessSamplerLive, BusyChildReadsAboutOneCore) {
    Child child;
    child.pid = forkChild([] {
        ::setpriority(PRIO_PROCESS, 0, -20);  // as root: keeps its core on a busy machine
        spin();
    });
    ASSERT_GT(child.pid, 0);
    ProcessSampler s;
    double cpu = -1;
    // A loaded machine can starve the child for a while; one of three windows must show it.
    for (int attempt = 0; attempt < 3 && !(cpu >= 80 && cpu <= 120); ++attempt) {
        s.sample(false, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        auto p = find(s.sample(false, false), child.pid);
        ASSERT_TRUE(p);
        cpu = p->cpu;
    }
    EXPECT_GE(cpu, 80);
    EXPECT_LE(cpu, 120);
}

TEST(ProcessSamplerLive, ChildWritingToDiskShowsWrites) {
    // Written below the build tree: a disk-backed file system, where the kernel counts the bytes.
    const std::string file = test::built("process-sampler-disk-test.bin");
    constexpr size_t total = 64 << 20;
    std::vector<char> block(1 << 20, 'x');
    int go[2], done[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(done), 0);
    Child child;
    child.pid = forkChild([&] {
        char c;
        if (::read(go[0], &c, 1) != 1) return;
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        for (size_t n = 0; fd >= 0 && n < total; n += block.size())
            if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) break;
        ::fsync(fd);
        ::close(fd);
        if (::write(done[1], "d", 1) != 1) return;
        ::pause();
    });
    ASSERT_GT(child.pid, 0);
    ProcessSampler s;
    const double t0 = uptime();
    ASSERT_TRUE(find(s.sample(false, false), child.pid));
    const double scanned = uptime();  // the child's first reading lies before this, anywhere in the scan
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    ASSERT_TRUE(waitReadable(done[0], 120'000));
    // A rate needs a span of 0.75 s at least between the child's two readings; a fast disk is done sooner.
    const double span = uptime() - scanned;
    if (span < 1) std::this_thread::sleep_for(std::chrono::duration<double>(1 - span));
    auto p = find(s.sample(false, false), child.pid);
    const double t1 = uptime();
    ::unlink(file.c_str());
    for (int fd : {go[0], go[1], done[0], done[1]}) ::close(fd);
    ASSERT_TRUE(p);
    // The sampler's interval lies inside [t0, t1], so rate × (t1 − t0) bounds the bytes from above.
    EXPECT_GE(p->diskWrite * (t1 - t0), 0.95 * total);
}

// Runs `body` over a connected loopback pair (client, accepted) of each family, IPv6 only where this
// machine has it; `body` closes the pair.
template <class Body>
void overLoopbackPairs(Body body) {
    for (int family : {AF_INET, AF_INET6}) {
        SCOPED_TRACE(family == AF_INET ? "IPv4" : "IPv6");
        auto pair = test::loopbackPair(family);
        if (!pair) {
            ASSERT_NE(family, AF_INET) << "no IPv4 loopback";
            continue;
        }
        body(pair->first, pair->second);
    }
}

// A transfer each way with another computer (through a tunnel: what never leaves this one is no network
// use) raises the process's own figures by as much.
TEST(ProcessSamplerLive, ATransferRaisesOwnNetworkFigures) {
    test::OtherComputer far(test::OtherComputer::Link::tunnel);
    ASSERT_TRUE(far.ready()) << far.problem();
    auto pair = test::pairThrough(far.listen());
    ASSERT_TRUE(pair);
    const auto [client, conn] = *pair;
    ProcessSampler s;
    const double t0 = uptime();
    ASSERT_TRUE(find(s.sample(true, false), ::getpid()));  // primes the socket counters

    constexpr size_t total = 8 << 20;
    auto send = [](int fd) {
        std::vector<char> block(1 << 16, 'n');
        for (size_t sent = 0; sent < total;) {
            ssize_t n = ::write(fd, block.data(), std::min(block.size(), total - sent));
            if (n <= 0) return;
            sent += static_cast<size_t>(n);
        }
    };
    auto take = [](int fd) {
        std::vector<char> buf(1 << 16);
        for (size_t got = 0; got < total;) {
            ssize_t n = ::read(fd, buf.data(), buf.size());
            if (n <= 0) return;
            got += static_cast<size_t>(n);
        }
    };
    // The far end takes all that comes, then answers with as much.
    std::thread answer([&] {
        take(conn);
        send(conn);
    });
    send(client);
    take(client);
    answer.join();
    test::waitFor(test::patience, [&] {
        auto own = s.netBytes()[::getpid()];
        return own.first >= total && own.second >= total;
    });
    auto p = find(s.sample(true, false), ::getpid());
    const double t1 = uptime();
    ASSERT_TRUE(p);
    EXPECT_GE(p->netIn * (t1 - t0), static_cast<double>(total));
    EXPECT_GE(p->netOut * (t1 - t0), static_cast<double>(total));
    // Between network reads a process keeps the rates of the last one.
    auto q = find(s.sample(false, false), ::getpid());
    ASSERT_TRUE(q);
    EXPECT_EQ(q->netIn, p->netIn);
    EXPECT_EQ(q->netOut, p->netOut);
    ::close(client);
    ::close(conn);
}

uint64_t inodeOf(int fd) {
    struct stat st{};
    return ::fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_ino) : 0;
}

// Asking for known sockets one by one gives the counters a walk of the whole table gives, and leaves
// out a socket once it has closed.
TEST(SocketTrafficLive, LookupAnswersAsTheDumpDoesAndDropsClosedSockets) {
    overLoopbackPairs([](int client, int conn) {
        const uint64_t inodes[] = {inodeOf(client), inodeOf(conn)};
        auto ours = [&](const std::vector<SocketTraffic::Socket>& all) {
            std::vector<SocketTraffic::Socket> out;
            for (const auto& s : all)
                if (s.inode == inodes[0] || s.inode == inodes[1]) out.push_back(s);
            std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.inode < b.inode; });
            return out;
        };
        auto before = SocketTraffic::dump();
        ASSERT_TRUE(before);
        const auto known = ours(*before);
        ASSERT_EQ(known.size(), 2u);

        char block[3000] = {};
        ASSERT_EQ(::write(client, block, sizeof block), static_cast<ssize_t>(sizeof block));
        size_t got = 0;
        while (got < sizeof block) {
            ssize_t n = ::read(conn, block, sizeof block);
            ASSERT_GT(n, 0);
            got += static_cast<size_t>(n);
        }
        // Loopback acknowledges at once; a loaded machine may take a moment.
        std::optional<std::vector<SocketTraffic::Socket>> looked;
        test::waitFor(test::patience, [&] {
            looked = SocketTraffic::lookup(known);
            if (!looked) return true;
            auto l = ours(*looked);
            return l.size() == 2 && l[0].sent + l[1].sent >= sizeof block;
        });
        ASSERT_TRUE(looked);
        auto fresh = SocketTraffic::dump();
        ASSERT_TRUE(fresh);
        auto l = ours(*looked), f = ours(*fresh);
        ASSERT_EQ(l.size(), 2u);
        ASSERT_EQ(f.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(l[i].cookie, f[i].cookie);
            EXPECT_EQ(l[i].received, f[i].received);
            EXPECT_EQ(l[i].sent, f[i].sent);
        }
        EXPECT_EQ(l[0].received + l[1].received, known[0].received + known[1].received + sizeof block);

        // The client's socket, closed first, is an orphan without an inode, then in TIME_WAIT; the
        // accepted one closes for good.
        ::close(client);
        ::close(conn);
        std::vector<SocketTraffic::Socket> left{known};
        bool read = true;
        test::waitFor(test::patience, [&] {
            auto again = SocketTraffic::lookup(known);
            read = again.has_value();
            if (read) left = ours(*again);
            return !read || left.empty();
        });
        ASSERT_TRUE(read);
        EXPECT_TRUE(left.empty());
    });
}

// Another computer through a tunnel (traffic over the loopback never leaves this one, and counts for
// nobody), and the per-process read of this machine's sockets.
struct Tunnelled {
    test::OtherComputer far{test::OtherComputer::Link::tunnel};
    int procFd = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    SocketTraffic traffic{procFd, 0};
    ~Tunnelled() {
        if (procFd >= 0) ::close(procFd);
    }
};

// A connection opened after a read is found at the next one and its bytes go to its process; the
// reads after that follow the same connection.
TEST(SocketTrafficLive, ConnectionOpenedSinceTheLastReadIsCounted) {
    Tunnelled net;
    ASSERT_TRUE(net.far.ready()) << net.far.problem();
    ASSERT_GE(net.procFd, 0);
    SocketTraffic& t = net.traffic;
    const std::vector<std::pair<int32_t, uint64_t>> self{{::getpid(), 1}};
    ASSERT_TRUE(t.read(self));  // primes

    auto pair = test::pairThrough(net.far.listen());
    ASSERT_TRUE(pair);
    auto [client, conn] = *pair;
    size_t moved = 0;
    for (size_t bytes : {5000u, 7000u}) {
        // Each way: the far end is not ours to count, so the client's socket receives as much as it sends.
        std::vector<char> block(bytes, 'c');
        for (auto [from, to] : {std::pair{client, conn}, std::pair{conn, client}}) {
            ASSERT_EQ(::write(from, block.data(), bytes), static_cast<ssize_t>(bytes));
            for (size_t got = 0; got < bytes;) {
                ssize_t n = ::read(to, block.data(), bytes - got);
                ASSERT_GT(n, 0);
                got += static_cast<size_t>(n);
            }
        }
        moved += bytes;
        std::pair<uint64_t, uint64_t> own{};
        bool read = true;
        test::waitFor(test::patience, [&] {
            auto totals = t.read(self);
            read = totals.has_value();
            if (read) own = (*totals)[::getpid()];
            return !read || (own.first >= moved && own.second >= moved);
        });
        ASSERT_TRUE(read);
        EXPECT_EQ(own.first, moved);
        // What the kernel counts as acknowledged includes a byte for each end's handshake.
        EXPECT_GE(own.second, moved);
        EXPECT_LE(own.second, moved + 2);
    }
    ::close(client);
    ::close(conn);
}

// One byte over a Unix socket with room for a descriptor beside it (SCM_RIGHTS).
struct WithDescriptor {
    char byte = 'h';
    iovec io{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr m{};
    WithDescriptor() {
        m.msg_iov = &io;
        m.msg_iovlen = 1;
        m.msg_control = control;
        m.msg_controllen = sizeof control;
    }
    explicit WithDescriptor(int fd) : WithDescriptor() {
        cmsghdr* c = CMSG_FIRSTHDR(&m);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
    }
    WithDescriptor(const WithDescriptor&) = delete;  // points into itself
    WithDescriptor& operator=(const WithDescriptor&) = delete;
};

using Pids = std::vector<std::pair<int32_t, uint64_t>>;

// The far end of `conn` sends `bytes`; reads until `pid` has received `expected` in all, and gives the
// totals then (the kernel counts what a connection receives whether or not its holder reads it).
SocketTraffic::Totals receivedBy(SocketTraffic& t, const Pids& pids, int conn, size_t bytes, int32_t pid,
                                 uint64_t expected) {
    std::vector<char> block(bytes, 'r');
    EXPECT_EQ(::write(conn, block.data(), bytes), static_cast<ssize_t>(bytes));
    SocketTraffic::Totals totals;
    EXPECT_TRUE(test::waitFor(test::patience, [&] {
        auto read = t.read(pids);
        if (read) totals = *read;
        return read && totals[pid].first >= expected;
    })) << "pid " << pid << " received " << totals[pid].first << " of " << expected;
    return totals;
}

// A connection handed to another process over a Unix socket, the sender's own descriptor closed, counts
// for the process that now holds it, though no new socket shows.
TEST(SocketTrafficLive, ConnectionHandedToAnotherProcessCountsForItsHolder) {
    Tunnelled net;
    ASSERT_TRUE(net.far.ready()) << net.far.problem();
    int line[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, line), 0);
    Child taker;
    taker.pid = forkChild([&] {
        ::close(line[0]);
        WithDescriptor received;
        if (::recvmsg(line[1], &received.m, 0) == 1) (void)!::write(line[1], "k", 1);
        for (;;) ::pause();  // holds the connection without reading it
    });
    ::close(line[1]);
    ASSERT_GT(taker.pid, 0);
    ASSERT_GE(net.procFd, 0);
    SocketTraffic& t = net.traffic;
    const Pids pids{{::getpid(), 1}, {taker.pid, 1}};
    ASSERT_TRUE(t.read(pids));  // primes
    auto pair = test::pairThrough(net.far.listen());
    ASSERT_TRUE(pair);
    auto [client, conn] = *pair;
    EXPECT_EQ(receivedBy(t, pids, conn, 5000, ::getpid(), 5000)[::getpid()].first, 5000u);

    WithDescriptor handed(client);
    ASSERT_EQ(::sendmsg(line[0], &handed.m, 0), 1);
    char answer;
    ASSERT_EQ(::read(line[0], &answer, 1), 1);
    ::close(client);

    auto totals = receivedBy(t, pids, conn, 7000, taker.pid, 7000);
    EXPECT_EQ(totals[taker.pid].first, 7000u);
    EXPECT_EQ(totals[::getpid()].first, 5000u);
    ::close(conn);
    ::close(line[0]);
}

uint64_t startOf(pid_t pid) {
    auto text = readFile("/proc/" + std::to_string(pid) + "/stat");
    auto st = text ? parseProcStat(*text) : std::nullopt;
    return st ? st->startTicks : 0;
}

// A child under the pid `pid` (free again), holding what this process holds, that waits; -1 when the
// kernel refuses (the pid taken, or no right to choose it).
pid_t childAt(pid_t pid) {
    clone_args args{};
    args.exit_signal = SIGCHLD;
    args.set_tid = reinterpret_cast<uint64_t>(&pid);
    args.set_tid_size = 1;
    long r = ::syscall(SYS_clone3, &args, sizeof args);
    if (r == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        for (;;) ::pause();
    }
    return r > 0 ? static_cast<pid_t>(r) : -1;
}

// A connection goes to a child forked with it once the parent closes its own descriptor. When that child
// ends and its pid goes to another process, holding another connection at the same descriptor number,
// the newcomer counts from 0, with only what its own connection moves.
TEST(SocketTrafficLive, ConnectionForkedToAChildAndAPidReused) {
    Tunnelled net;
    ASSERT_TRUE(net.far.ready()) << net.far.problem();
    ASSERT_GE(net.procFd, 0);
    SocketTraffic& t = net.traffic;
    Pids pids{{::getpid(), startOf(::getpid())}};
    ASSERT_TRUE(t.read(pids));  // primes
    auto pair = test::pairThrough(net.far.listen());
    ASSERT_TRUE(pair);
    auto [client, conn] = *pair;
    EXPECT_EQ(receivedBy(t, pids, conn, 3000, ::getpid(), 3000)[::getpid()].first, 3000u);

    Child forked;
    forked.pid = forkChild([] {
        for (;;) ::pause();
    });
    ASSERT_GT(forked.pid, 0);
    ::close(client);
    const pid_t reused = forked.pid;
    const uint64_t firstStart = startOf(reused);
    pids.emplace_back(reused, firstStart);
    auto totals = receivedBy(t, pids, conn, 5000, reused, 5000);
    EXPECT_EQ(totals[reused].first, 5000u);
    EXPECT_EQ(totals[::getpid()].first, 3000u);
    ::close(conn);

    if (::geteuid() != 0) GTEST_SKIP() << "choosing a pid needs root";
    auto again = test::pairThrough(net.far.listen());
    ASSERT_TRUE(again);
    auto [client2, conn2] = *again;
    if (client2 != client) {  // at the descriptor number the first child held its connection at
        ASSERT_EQ(::dup2(client2, client), client);
        ::close(client2);
    }
    ::kill(forked.pid, SIGKILL);
    ::waitpid(forked.pid, nullptr, 0);
    forked.pid = -1;
    // Under the same pid, in a later clock tick: a process the sampler can tell from the first.
    Child newcomer;
    ASSERT_TRUE(test::waitFor(test::patience, [&] {
        if (newcomer.pid > 0 && startOf(newcomer.pid) != firstStart) return true;
        if (newcomer.pid > 0) {
            ::kill(newcomer.pid, SIGKILL);
            ::waitpid(newcomer.pid, nullptr, 0);
        }
        newcomer.pid = childAt(reused);
        return false;
    })) << "pid " << reused << " could not be given again";
    ::close(client);
    pids.back() = {reused, startOf(reused)};
    totals = receivedBy(t, pids, conn2, 2000, reused, 2000);
    EXPECT_EQ(totals[reused].first, 2000u);
    EXPECT_EQ(totals[::getpid()].first, 3000u);
    ::close(conn2);
}

// More sockets than one batch of questions holds: every one is answered.
TEST(SocketTrafficLive, LookupAnswersEverySocketOfManyBatches) {
    std::vector<int> fds;
    std::set<uint64_t> inodes;
    for (int i = 0; i < 50; ++i) {
        auto pair = test::loopbackPair(AF_INET);
        ASSERT_TRUE(pair);
        for (int fd : {pair->first, pair->second}) {
            fds.push_back(fd);
            inodes.insert(inodeOf(fd));
        }
    }
    auto all = SocketTraffic::dump();
    ASSERT_TRUE(all);
    std::vector<SocketTraffic::Socket> known;
    for (const auto& s : *all)
        if (inodes.contains(s.inode)) known.push_back(s);
    ASSERT_EQ(known.size(), inodes.size());
    auto looked = SocketTraffic::lookup(known);
    ASSERT_TRUE(looked);
    std::set<uint64_t> found;
    for (const auto& s : *looked) found.insert(s.inode);
    EXPECT_EQ(found, inodes);
    for (int fd : fds) ::close(fd);
}

// Run by UnprivilegedUserStillSamplesRootsProcesses as another user: samples twice and prints the
// figures of the pid in VT_PROCESS_HELPER. Does nothing in a normal test run.
// Who is connected to whom over Unix sockets: each end of a connection names the other, a listening
// socket nobody.
TEST(UnixPeersLive, EachEndOfAConnectionNamesTheOther) {
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const int alone = ::socket(AF_UNIX, SOCK_STREAM, 0);
    auto inode = [](int fd) {
        struct stat st{};
        return ::fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_ino) : 0;
    };
    auto peers = unixPeers();
    ASSERT_TRUE(peers);
    EXPECT_EQ(peers->at(inode(pair[0])), inode(pair[1]));
    EXPECT_EQ(peers->at(inode(pair[1])), inode(pair[0]));
    EXPECT_FALSE(peers->contains(inode(alone)));
    for (int fd : {pair[0], pair[1], alone}) ::close(fd);
}

TEST(ProcessSamplerLive, HelperPrintsOneProcess) {
    const char* target = std::getenv("VT_PROCESS_HELPER");
    if (!target) return;
    ProcessSampler s;
    s.sample(false, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    auto all = s.sample(false, false);
    auto p = find(all, std::atoi(target));
    if (!p) return;
    std::printf("sample uid=%u cpu=%d memory=%llu started=%d hidden=%d name=%s\n", p->uid, static_cast<int>(p->cpu),
                static_cast<unsigned long long>(p->memory), p->started ? 1 : 0, s.hidden(), p->name.c_str());
}

TEST(ProcessSamplerLive, UnprivilegedUserStillSamplesRootsProcesses) {
    if (::geteuid() != 0 || !exists("/usr/bin/setpriv")) GTEST_SKIP() << "switching users needs root and setpriv";
    test::TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    // Busy, under a name whose kernel command name is cut inside a character, started by its file name
    // alone (as from its own folder), so only its arguments tell the whole name to another user.
    const std::string name = "AI数据处理服务进程";
    fs::copy_file("/bin/sh", dir / name);
    ::chmod((dir / name).c_str(), 0755);
    Child busy;
    busy.pid = forkChild([&] {
        ::setpriority(PRIO_PROCESS, 0, -20);
        if (::chdir(dir.path().c_str()) == 0)
            ::execl(name.c_str(), name.c_str(), "-c", "while :; do :; done", static_cast<char*>(nullptr));
    });
    ASSERT_GT(busy.pid, 0);
    ASSERT_TRUE(test::waitFor([&] { return readFile("/proc/" + std::to_string(busy.pid) + "/comm") == "AI数据处理\xe6\n"; }));
    // This test program where the other user may run it: a link to it in a folder they may enter, or a
    // copy where the build lies on another disk or is closed to others: copying a program this size
    // beside a busy machine's disk writer is slow.
    const std::string exe = dir / "helper";
    struct stat self{};
    const bool linked = ::stat("/proc/self/exe", &self) == 0 && (self.st_mode & S_IXOTH) &&
                        ::link(fs::read_symlink("/proc/self/exe").c_str(), exe.c_str()) == 0;
    if (!linked) {
        fs::copy_file("/proc/self/exe", exe);
        ::chmod(exe.c_str(), 0755);
    }

    std::vector<std::string> env = {"VT_PROCESS_HELPER=" + std::to_string(busy.pid), "PATH=/usr/bin:/bin"};
    auto r = runTool("/usr/bin/setpriv",
                     {"--reuid=65534", "--regid=65534", "--clear-groups", exe,
                      "--gtest_filter=ProcessSamplerLive.HelperPrintsOneProcess"},
                     // Its start and two scans of every process, unprivileged: at a load of 50 the run took
                     // 9 s, and once more than a minute.
                     ToolOptions{.input = {}, .deadline = 2 * test::patienceSpan, .outputLimit = 1 << 20,
                                 .environment = env, .workingFolder = dir.path()});
    ASSERT_TRUE(r);
    ASSERT_EQ(r->exitStatus, 0) << r->out << r->err;
    auto at = r->out.find("sample ");
    ASSERT_NE(at, std::string::npos) << r->out;
    unsigned uid = 1;
    int cpu = 0, started = 0, hidden = -1;
    unsigned long long memory = 0;
    ASSERT_EQ(std::sscanf(r->out.c_str() + at, "sample uid=%u cpu=%d memory=%llu started=%d hidden=%d", &uid, &cpu,
                          &memory, &started, &hidden),
              5);
    const size_t named = r->out.find(" name=", at);
    ASSERT_NE(named, std::string::npos);
    EXPECT_EQ(r->out.substr(named + 6, r->out.find('\n', named) - named - 6), name);
    EXPECT_EQ(uid, 0u);
    EXPECT_GT(cpu, 20);  // busy, though a loaded machine may share its core
    EXPECT_GT(memory, 0u);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(hidden, 0);
}

}  // namespace
}  // namespace vt
