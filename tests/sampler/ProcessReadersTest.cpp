// The small readers under the process sampler: /proc file parsers, DRM client statistics and the
// bookkeeping that turns per-socket TCP counters into per-process totals.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "support/TestSupport.h"

#include "sampler/linux/DrmClients.h"
#include "sampler/linux/NvidiaClients.h"
#include "sampler/linux/ProcFds.h"
#include "sampler/linux/ProcStat.h"
#include "sampler/linux/SocketTraffic.h"

namespace vt {
namespace {

// Every socket's traffic leaves the computer: what the bookkeeping tests judge by.
std::optional<std::vector<bool>> everywhere(const std::vector<SocketTraffic::Socket>& sockets) {
    return std::vector<bool>(sockets.size(), true);
}

// Every socket a test gives is still open when asked again.
std::optional<std::vector<SocketTraffic::Socket>> open(const std::vector<SocketTraffic::Socket>& sockets) {
    return sockets;
}

TEST(ProcStatParse, CommandNamesAndFields) {
    struct Case {
        const char* line;
        const char* comm;
        char state;
        int32_t ppid, group, session, tty;
        uint64_t utime, stime, start;
    } cases[] = {
        {"42 (bash) S 7 42 41 34817 -1 4194560 1 0 0 0 15 4 0 0 20 0 1 0 900 100 250 1", "bash", 'S', 7, 42, 41,
         34817, 15, 4, 900},
        {"43 (a) b (c)) R 1 1 1 0 -1 0 0 0 0 0 1 2 0 0 20 0 1 0 5 100 2", "a) b (c)", 'R', 1, 1, 1, 0, 1, 2, 5},
        {"44 () Z 1 1 1 0 -1 0 0 0 0 0 0 0 0 0 20 0 1 0 6 0 0", "", 'Z', 1, 1, 1, 0, 0, 0, 6},
        // entered from outside its pid namespace: its parent, group and session lie there
        {"45 (bash) S 0 0 0 34818 -1 4194560 0 0 0 0 3 1 0 0 20 0 1 0 950 100 250", "bash", 'S', 0, 0, 0, 34818, 3,
         1, 950},
    };
    for (const auto& c : cases) {
        auto s = parseProcStat(c.line);
        ASSERT_TRUE(s) << c.line;
        EXPECT_EQ(s->comm, c.comm);
        EXPECT_EQ(s->state, c.state);
        EXPECT_EQ(s->ppid, c.ppid);
        EXPECT_EQ(s->group, c.group);
        EXPECT_EQ(s->session, c.session);
        EXPECT_EQ(s->tty, c.tty);
        EXPECT_EQ(s->utime, c.utime);
        EXPECT_EQ(s->stime, c.stime);
        EXPECT_EQ(s->startTicks, c.start);
    }
    EXPECT_FALSE(parseProcStat(""));
    EXPECT_FALSE(parseProcStat("45 (cut) S 1 1 1 0 -1 0 0 0 0 0 1 2"));  // ends before the start time
    EXPECT_FALSE(parseProcStat("46 no parentheses S 1"));
    EXPECT_TRUE(parseProcStat("2 (kthreadd) S 0 0 0 0 -1 2129984 0 0 0 0 0 0 0 0 20 0 1 0 5 0 0")->kernelThread());
}

TEST(ProcStatParse, StatmIoStatusAndBootTime) {
    EXPECT_EQ(parseStatmOwnPages("2500 250 50 10 0 120 0\n"), 200u);
    EXPECT_EQ(parseStatmOwnPages("2500 50 250 10 0 120 0\n"), 0u);
    EXPECT_FALSE(parseStatmOwnPages("2500"));
    auto io = parseProcIo("rchar: 1\nwchar: 2\nread_bytes: 4096\nwrite_bytes: 8192\ncancelled_write_bytes: 5\n");
    ASSERT_TRUE(io);
    EXPECT_EQ(io->readBytes, 4096u);
    EXPECT_EQ(io->writeBytes, 8192u);
    EXPECT_FALSE(parseProcIo("rchar: 1\n"));
    EXPECT_EQ(parseStatusUid("Name:\tx\nUid:\t1000\t0\t0\t0\nGid:\t1\n"), 0u);  // the effective id
    EXPECT_FALSE(parseStatusUid("Name:\tx\n"));
    EXPECT_EQ(parseBootTime("cpu 1 2 3\nbtime 1700000000\n"), 1700000000);
}

TEST(ProcFdsParse, SocketInodes) {
    EXPECT_EQ(socketInode("socket:[12345]"), 12345u);
    EXPECT_FALSE(socketInode("socket:[]"));
    EXPECT_FALSE(socketInode("socket:[12a]"));
    EXPECT_FALSE(socketInode("pipe:[12]"));
    EXPECT_FALSE(socketInode("/dev/dri/renderD128"));
}

TEST(DrmClientsParse, EnginesInNanosecondsSummedCapacityIgnored) {
    auto info = DrmClients::parseFdInfo(
        "pos:\t0\ndrm-driver:\tamdgpu\ndrm-client-id:\t12\ndrm-engine-gfx:\t300 ns\ndrm-engine-compute:\t"
        "200 ns\ndrm-engine-capacity-gfx:\t2\ndrm-memory-vram:\t1024 KiB\n");
    EXPECT_EQ(info.clientId, 12u);
    EXPECT_TRUE(info.hasEngines);
    EXPECT_EQ(info.engineNs, 500u);
    // Cycle counters (xe) are not nanoseconds.
    auto cycles = DrmClients::parseFdInfo("drm-client-id:\t3\ndrm-cycles-rcs:\t123\ndrm-engine-rcs:\t9 cycles\n");
    EXPECT_FALSE(cycles.hasEngines);
}

// Another user's program by the name the kernel keeps (cut to 15 bytes) and the one it was started under.
TEST(ProgramName, TheKernelsCutNameCompletedByTheFirstArgument) {
    struct Case {
        std::string comm, first, name;
    };
    const Case cases[] = {
        {"dbus-run-sessio", "dbus-run-session", "dbus-run-session"},
        {"dbus-run-sessio", "/usr/bin/dbus-run-session", "dbus-run-session"},
        {"AI数据处理\xe6", "./AI数据处理服务进程", "AI数据处理服务进程"},
        // A name it was not started under stands.
        {"AI数据处理\xe6", "", "AI数据处理"},                        // no arguments (a zombie)
        {"AI数据处理\xe6", "sshd: worker", "AI数据处理"},            // arguments rewritten
        {"bash", "-bash", "bash"},                                  // a login shell
        {"vi", "vim", "vi"},                                        // not cut: the kernel's own
        {"kworker/u8:2-ev", "", "kworker/u8:2-ev"},
        {"\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98", "", "\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80"},
        {"caf\xc3\xa9-long-name!", "", "caf\xc3\xa9-long-name!"},  // whole characters are kept
    };
    for (const Case& c : cases) EXPECT_EQ(programName(c.comm, c.first), c.name) << c.comm << " / " << c.first;
}

TEST(SocketTrafficFold, PrimesThenCountsGrowthPerOwner) {
    SocketTraffic t(-1, 0, everywhere);
    using S = SocketTraffic::Socket;
    std::unordered_map<uint64_t, int32_t> owners = {{10, 100}, {11, 100}, {20, 200}};

    // The first read only primes: bytes from before it belong to no interval.
    t.fold({S{10, 1, 0, 5000, 7000}, S{20, 2, 0, 100, 100}}, owners);
    EXPECT_TRUE(t.totals().empty());

    // Growth goes to the owner; a new socket counts from 0; a socket no process holds counts for none.
    t.fold({S{10, 1, 0, 6000, 7500}, S{20, 2, 0, 100, 100}, S{11, 3, 0, 40, 60}, S{99, 9, 0, 1 << 20, 1 << 20}},
           owners);
    EXPECT_EQ(t.totals().at(100), (std::pair<uint64_t, uint64_t>{1000 + 40, 500 + 60}));
    EXPECT_EQ(t.totals().at(200), (std::pair<uint64_t, uint64_t>{0, 0}));

    // Socket 10 closed and came back under the same inode with a new cookie: a new socket, from 0.
    // Counters that went backwards (same socket) add nothing.
    t.fold({S{10, 4, 0, 30, 30}, S{11, 3, 0, 10, 10}}, owners);
    EXPECT_EQ(t.totals().at(100), (std::pair<uint64_t, uint64_t>{1040 + 30, 560 + 30}));
}

// Only traffic that leaves the computer counts. Each socket is judged once in its life, when it first
// moves bytes; one that could not be judged counts nothing that time and is asked about
// again; one that stays inside is followed, so its bytes never count later either.
TEST(SocketTrafficFold, OnlyTrafficThatLeavesTheComputerCounts) {
    using S = SocketTraffic::Socket;
    const std::unordered_map<uint64_t, int32_t> owners = {{10, 100}, {11, 100}, {12, 100}};
    std::vector<uint64_t> asked;
    bool answer = true;
    SocketTraffic t(-1, 0, [&](const std::vector<S>& sockets) -> std::optional<std::vector<bool>> {
        for (const S& s : sockets) asked.push_back(s.inode);
        if (!answer) return std::nullopt;
        std::vector<bool> out;
        for (const S& s : sockets) out.push_back(s.inode != 11);  // 11 is a local connection
        return out;
    });
    t.fold({S{10, 1, 0, 0, 0}, S{11, 2, 0, 0, 0}, S{12, 3, 0, 0, 0}}, owners);
    EXPECT_TRUE(asked.empty());  // priming judges nothing

    answer = false;
    t.fold({S{10, 1, 0, 500, 50}, S{11, 2, 0, 900, 90}, S{12, 3, 0, 0, 0}}, owners);
    EXPECT_EQ(asked, (std::vector<uint64_t>{10, 11}));  // 12 moved nothing yet
    EXPECT_EQ(t.totals().at(100), (std::pair<uint64_t, uint64_t>{0, 0}));

    answer = true;
    asked.clear();
    t.fold({S{10, 1, 0, 700, 70}, S{11, 2, 0, 1900, 190}, S{12, 3, 0, 5, 5}}, owners);
    EXPECT_EQ(asked, (std::vector<uint64_t>{10, 11, 12}));
    EXPECT_EQ(t.totals().at(100), (std::pair<uint64_t, uint64_t>{200 + 5, 20 + 5}));

    asked.clear();
    t.fold({S{10, 1, 0, 800, 80}, S{11, 2, 0, 2900, 290}, S{12, 3, 0, 5, 5}}, owners);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(t.totals().at(100), (std::pair<uint64_t, uint64_t>{305, 35}));
}

TEST(SocketTrafficCounters, SegmentsAndOpensFromTheTcpLines) {
    const std::string snmp =
        "Ip: Forwarding DefaultTTL\nIp: 1 64\n"
        "Tcp: RtoAlgorithm RtoMin RtoMax MaxConn ActiveOpens PassiveOpens AttemptFails EstabResets CurrEstab "
        "InSegs OutSegs RetransSegs\nTcp: 1 200 120000 -1 3433 2967 59 0 0 242859 177477 74\n"
        "Udp: InDatagrams\nUdp: 7\n";
    auto c = SocketTraffic::parseTcpCounters(snmp);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->received, 242859u);
    EXPECT_EQ(c->opened, 3433u + 2967u);
    for (const char* broken : {"Ip: Forwarding\nIp: 1\n", "Tcp: ActiveOpens PassiveOpens OutSegs\nTcp: 1 2 5\n",
                               "Tcp: ActiveOpens PassiveOpens InSegs\nTcp: 1 2\n",
                               "Tcp: ActiveOpens PassiveOpens InSegs\nTcp: 1 x 3\n"}) {
        SCOPED_TRACE(broken);
        EXPECT_EQ(SocketTraffic::parseTcpCounters(broken), std::nullopt);
    }
}

// A proc root whose processes hold the sockets a test gives them, at the descriptors it names.
struct FakeProc {
    test::TempDir dir;
    int fd = -1;
    FakeProc() {
        std::filesystem::create_directories(dir / "proc");
        fd = ::open((dir / "proc").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    ~FakeProc() { ::close(fd); }
    std::string at(int pid, int descriptor) const {
        return dir / ("proc/" + std::to_string(pid) + "/fd/" + std::to_string(descriptor));
    }
    void holds(int pid, int descriptor, uint64_t inode) const {
        std::filesystem::create_directories(dir / ("proc/" + std::to_string(pid) + "/fd"));
        std::filesystem::create_symlink("socket:[" + std::to_string(inode) + "]", at(pid, descriptor));
    }
    void closes(int pid, int descriptor) const { std::filesystem::remove(at(pid, descriptor)); }
};

using Pids = std::vector<std::pair<int32_t, uint64_t>>;
using Bytes = std::pair<uint64_t, uint64_t>;

// Which descriptor tables a read lists, seen through where the bytes go: a process is placed only
// once its table has been listed. A socket is looked for once it has bytes that count.
TEST(SocketTrafficPlacing, NewProcessesAreListedOnlyWhileAnUnplacedSocketIsNew) {
    FakeProc proc;
    ASSERT_GE(proc.fd, 0);
    SocketTraffic t(proc.fd, 0, everywhere, open);
    using S = SocketTraffic::Socket;

    proc.holds(10, 3, 1);
    t.take({S{1, 1, 0, 100, 100}}, Pids{{10, 1}});  // primes

    // Socket 2 shows up, held by a process that started after this read listed its processes.
    proc.holds(20, 4, 2);
    t.take({S{1, 1, 0, 100, 100}, S{2, 2, 0, 50, 50}}, Pids{{10, 1}});
    // At the next read that process is new and the socket still unplaced: its table is listed.
    auto totals = t.take({S{1, 1, 0, 100, 100}, S{2, 2, 0, 80, 90}}, Pids{{10, 1}, {20, 1}});
    EXPECT_EQ(totals.at(20), (Bytes{30, 40}));

    // Socket 3 is held by nobody we can see, through two reads: it is old news. A process started
    // after that, holding it, is not listed for it.
    t.take({S{1, 1, 0, 100, 100}, S{2, 2, 0, 80, 90}, S{3, 3, 0, 5, 5}}, Pids{{10, 1}, {20, 1}});
    t.take({S{1, 1, 0, 100, 100}, S{2, 2, 0, 80, 90}, S{3, 3, 0, 10, 10}}, Pids{{10, 1}, {20, 1}});
    proc.holds(30, 5, 3);
    totals = t.take({S{1, 1, 0, 100, 100}, S{2, 2, 0, 80, 90}, S{3, 3, 0, 500, 500}}, Pids{{10, 1}, {20, 1}, {30, 1}});
    EXPECT_EQ(totals.at(30), (Bytes{0, 0}));

    // A socket nobody has seen yet lists the tables again, the new process's among them, which places
    // the old one too.
    proc.holds(30, 6, 4);
    totals = t.take({S{1, 1, 0, 100, 100}, S{2, 2, 0, 80, 90}, S{3, 3, 0, 600, 700}, S{4, 4, 0, 1, 1}},
                    Pids{{10, 1}, {20, 1}, {30, 1}});
    EXPECT_EQ(totals.at(30), (Bytes{100 + 1, 200 + 1}));
}

// The tables are listed only until every new socket is placed, the likeliest holders first; a holder
// found before keeps its socket only while it still holds it.
TEST(SocketTrafficPlacing, EverySocketGoesToTheProcessThatHoldsItNow) {
    FakeProc proc;
    ASSERT_GE(proc.fd, 0);
    SocketTraffic t(proc.fd, 0, everywhere, open);
    using S = SocketTraffic::Socket;
    std::vector<S> sockets{S{1, 1, 0, 0, 0}};
    auto grow = [&](uint64_t bytes) {
        for (S& s : sockets) s.received += bytes, s.sent += bytes;
    };
    proc.holds(10, 3, 1);
    Pids pids{{10, 1}, {20, 1}, {30, 1}};
    t.take(sockets, pids);  // primes
    grow(5);
    EXPECT_EQ(t.take(sockets, pids).at(10), (Bytes{5, 5}));

    // In one read, a new process connects, and so does a long-lived one that never held a socket:
    // finding the first does not end the search for the second.
    proc.holds(40, 3, 2);
    proc.holds(30, 9, 3);
    pids.emplace_back(40, 1);
    sockets.push_back(S{2, 2, 0, 7, 7});
    sockets.push_back(S{3, 3, 0, 11, 11});
    auto totals = t.take(sockets, pids);
    EXPECT_EQ(totals.at(40), (Bytes{7, 7}));
    EXPECT_EQ(totals.at(30), (Bytes{11, 11}));

    // Process 10 hands its connection to process 20 (over a Unix socket, or to a child it forked)
    // and closes its own descriptor: no new socket shows, and the bytes go to 20 from then on.
    proc.closes(10, 3);
    proc.holds(20, 5, 1);
    grow(100);
    totals = t.take(sockets, pids);
    EXPECT_EQ(totals.at(10), (Bytes{5, 5}));
    EXPECT_EQ(totals.at(20), (Bytes{100, 100}));

    // Process 40 ends and its pid goes to another process, which holds the same descriptor number
    // for another socket: the connection, now process 30's, is not the newcomer's.
    proc.closes(40, 3);
    proc.holds(30, 4, 2);
    proc.holds(40, 3, 9);
    pids.back() = {40, 2};
    grow(1000);
    totals = t.take(sockets, pids);
    EXPECT_EQ(totals.at(40), (Bytes{0, 0}));
    EXPECT_EQ(totals.at(30), (Bytes{11 + 100 + 2000, 11 + 100 + 2000}));

    // Process 20 closes its connection and the kernel gives the inode number to a new one (another
    // cookie), which a new process holds at the descriptor number 20 used: it is a new socket, counted
    // from 0 for the new process, and 20 gets nothing more.
    proc.closes(20, 5);
    proc.holds(50, 5, 1);
    pids.emplace_back(50, 1);
    sockets[0] = S{1, 7, 0, 40, 60};
    totals = t.take(sockets, pids);
    EXPECT_EQ(totals.at(50), (Bytes{40, 60}));
    EXPECT_EQ(totals.at(20), (Bytes{1100, 1100}));

    // Tables that cannot be listed (another user's, to a copy that is not root): their sockets count
    // for nobody, whether found before or never, and the reads go on.
    auto unreadable = [&](int pid) {
        std::filesystem::remove_all(proc.dir / ("proc/" + std::to_string(pid) + "/fd"));
        std::ofstream(proc.dir / ("proc/" + std::to_string(pid) + "/fd")) << "";
    };
    unreadable(30);
    unreadable(60);
    pids.emplace_back(60, 1);
    sockets.push_back(S{8, 8, 0, 3, 3});
    grow(10);
    totals = t.take(sockets, pids);
    EXPECT_EQ(totals.at(30), (Bytes{2111, 2111}));
    EXPECT_EQ(totals.at(60), (Bytes{0, 0}));
    EXPECT_EQ(totals.at(50), (Bytes{50, 70}));
    EXPECT_EQ(totals.at(10), (Bytes{5, 5}));
}

TEST(NvidiaClientsFold, NewestSamplePerProcessSinceTheLastRead) {
    using U = Nvml::ProcessUse;
    uint64_t since = 1000;
    auto shares = NvidiaClients::fold({U{10, 900, 80},    // older than the last read
                                       U{10, 1100, 40}, U{10, 1300, 60}, U{10, 1200, 90},  // newest wins
                                       U{20, 1250, 250},  // past 100 % counts as the whole card
                                       U{0, 1400, 50}},   // no process
                                      since);
    EXPECT_EQ(shares, (std::unordered_map<int32_t, double>{{10, 0.6}, {20, 1.0}}));
    EXPECT_EQ(since, 1300u);
    auto none = NvidiaClients::fold({U{10, 1300, 60}}, since);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(since, 1300u);
}

TEST(NvidiaClientsRead, NoLibraryNoShares) {
    // An awake NVIDIA card on a machine without the library, and a sleeping one.
    test::TempDir dir;
    dir.write("sys/class/drm/card0/device/uevent", "DRIVER=nvidia\nPCI_ID=10DE:2504\nPCI_SLOT_NAME=0000:01:00.0\n");
    dir.write("sys/class/drm/card0/device/power/runtime_status", "active\n");
    dir.write("sys/class/drm/card1/device/uevent", "DRIVER=nvidia\nPCI_ID=10DE:2504\nPCI_SLOT_NAME=0000:02:00.0\n");
    dir.write("sys/class/drm/card1/device/power/runtime_status", "suspended\n");
    NvidiaClients clients(SysRoot::at(dir.path()));
    EXPECT_TRUE(clients.read(0).empty());
    EXPECT_TRUE(clients.read(1).empty());
}

}  // namespace
}  // namespace vt
