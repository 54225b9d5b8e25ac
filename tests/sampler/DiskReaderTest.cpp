#include "sampler/linux/DiskReader.h"

#include <gtest/gtest.h>

#include <map>
#include <cstdio>
#include <set>

#include "base/RunTool.h"

#include "sampler/MachineFixture.h"
#include "support/TestSupport.h"

namespace vt {

namespace {

constexpr uint64_t GB = 1'000'000'000;

// The space of each mount point, as statvfs would give it; records every point asked.
struct FakeSpace {
    std::map<std::string, VolumeSpace> table;
    std::shared_ptr<std::vector<std::string>> asked = std::make_shared<std::vector<std::string>>();
    VolumeSpaceFn fn() const {
        return [table = table, asked = asked](const std::string& point) -> std::optional<VolumeSpace> {
            asked->push_back(point);
            auto it = table.find(point);
            if (it == table.end()) return std::nullopt;
            return it->second;
        };
    }
};

std::string stat(uint64_t readSectors, uint64_t writeSectors) {
    return "  100 0 " + std::to_string(readSectors) + " 10 200 0 " + std::to_string(writeSectors) + " 20 0 30 30";
}

}  // namespace

TEST(DiskReader, IntelLaptopVolumes) {
    FakeSpace space;
    space.table = {{"/", {500 * GB, 200 * GB}},           {"/boot/efi", {GB / 2, GB / 4}},
                   {"/home", {400 * GB, 100 * GB}},       {"/media/bobby/My Disk", {64 * GB, 10 * GB}},
                   {"/mnt/usb", {64 * GB, 10 * GB}},      {"/srv/projects", {400 * GB, 100 * GB}},
                   {"/mnt/scratch", {2000 * GB, 1000 * GB}}};
    FakeClock clock;
    DiskReader reader(test::machine("intel-laptop"), clock, space.fn());
    std::vector<Volume> expected{
        {"/", "/", 500 * GB, 200 * GB, true},
        {"home", "/home", 400 * GB, 100 * GB, false},                       // the bind of a folder of it is not another volume
        {"My Disk", "/media/bobby/My Disk", 64 * GB, 10 * GB, false},       // \040 in the mount point, \x20 in the label
        {"scratch", "/mnt/scratch", 2000 * GB, 1000 * GB, false},           // the later mount on a point hides the first
    };
    EXPECT_EQ(reader.volumes(), expected);
    std::set<std::string> asked(space.asked->begin(), space.asked->end());
    for (const char* never : {"/mnt/nas", "/home/bobby/remote", "/snap/core22/1122", "/run", "/dev/shm", "/mnt/usb"})
        EXPECT_EQ(asked.count(never), 0u) << never;
}

TEST(DiskReader, BtrfsSubvolumesAreOneVolumeAndRootComesFirst) {
    FakeSpace space;
    space.table = {{"/mnt/games", {1000 * GB + 1, 3 * GB}}, {"/", {1000 * GB, 600 * GB}}, {"/home", {1000 * GB, 600 * GB}}};
    FakeClock clock;
    DiskReader reader(test::machine("amd-desktop"), clock, space.fn());
    std::vector<Volume> expected{{"fedora", "/", 1000 * GB, 600 * GB, true}, {"Games", "/mnt/games", 1000 * GB + 1, 3 * GB, false}};
    EXPECT_EQ(reader.volumes(), expected);
}

TEST(DiskReader, SmallVolumesAreLeftOutAndListIsCached) {
    test::MachineCopy m("two-battery");
    FakeSpace space;
    space.table = {{"/", {GB, GB / 2}}};
    FakeClock clock;
    DiskReader reader(m.root(), clock, space.fn());
    EXPECT_TRUE(reader.volumes().empty()) << "exactly 1,000,000,000 bytes is too small";
    m.write("proc/self/mountinfo", "26 1 8:2 / / rw - ext4 /dev/sda2 rw\n27 26 8:3 / /data rw - xfs /dev/sda3 rw");
    space.table["/data"] = {GB + 1, 5};
    DiskReader again(m.root(), clock, space.fn());
    ASSERT_EQ(again.volumes().size(), 1u);
    EXPECT_EQ(again.volumes()[0].name, "data");
    size_t asked = space.asked->size();
    clock.advance(29);
    again.volumes();
    EXPECT_EQ(space.asked->size(), asked) << "served from the list while it is younger than volumeEvery";
    clock.advance(2);
    again.volumes();
    EXPECT_GT(space.asked->size(), asked);
}

TEST(DiskReader, RatesArePerPhysicalDevice) {
    test::MachineCopy m("intel-laptop");
    FakeClock clock;
    DiskReader reader(m.root(), clock, [](const std::string&) { return std::optional<VolumeSpace>(); });
    m.write("sys/block/nvme0n1/stat", stat(1000, 2000));
    m.write("sys/block/sda/stat", stat(0, 0));
    DiskStat first = reader.read();
    EXPECT_EQ(first.readRate, 0);
    EXPECT_EQ(first.writeRate, 0);

    // 2 s later: nvme read 1000 sectors more, wrote 4000; loop and device-mapper counters do not count.
    clock.advance(2);
    m.write("sys/block/nvme0n1/stat", stat(2000, 6000));
    m.write("sys/block/loop0/stat", stat(999999, 999999));
    m.write("sys/block/dm-0/stat", stat(999999, 999999));
    DiskStat second = reader.read();
    EXPECT_DOUBLE_EQ(second.readRate, 1000.0 * 512 / 2);
    EXPECT_DOUBLE_EQ(second.writeRate, 4000.0 * 512 / 2);

    // A disk that appears adds nothing on its first read; a failed read keeps the previous counters.
    clock.advance(2);
    m.write("sys/block/sdb/stat", stat(1'000'000'000, 1'000'000'000));
    m.write("sys/block/sdb/device/uevent", "DEVTYPE=scsi_device");
    m.write("sys/block/nvme0n1/stat", "garbage");
    DiskStat third = reader.read();
    EXPECT_EQ(third.readRate, 0);
    EXPECT_EQ(third.writeRate, 0);

    clock.advance(2);
    m.write("sys/block/nvme0n1/stat", stat(4000, 6000));
    DiskStat fourth = reader.read();
    EXPECT_DOUBLE_EQ(fourth.readRate, 2000.0 * 512 / 4) << "measured over the 4 s since its last good read";
    EXPECT_EQ(fourth.writeRate, 0);

    // A counter going backwards (the device was reset) gives 0 for that device.
    clock.advance(2);
    m.write("sys/block/nvme0n1/stat", stat(10, 10));
    m.write("sys/block/sdb/stat", stat(1'000'000'100, 1'000'000'000));
    DiskStat fifth = reader.read();
    EXPECT_DOUBLE_EQ(fifth.readRate, 100.0 * 512 / 2) << "only sdb moved";

    // The block devices cannot be listed for one read: nothing is forgotten.
    clock.advance(2);
    m.remove("sys/block");
    EXPECT_EQ(reader.read().readRate, 0);
    m.write("sys/block/sdb/stat", stat(1'000'000'300, 1'000'000'000));
    m.write("sys/block/sdb/device/uevent", "DEVTYPE=scsi_device");
    clock.advance(2);
    EXPECT_DOUBLE_EQ(reader.read().readRate, 200.0 * 512 / 4);

    // No time passed: nothing to divide by.
    m.write("sys/block/nvme0n1/stat", stat(5000, 5000));
    EXPECT_EQ(reader.read().readRate, 0);
}

TEST(DiskReader, VmHasOneDiskAndOneVolume) {
    test::MachineCopy m("vm");
    FakeSpace space;
    space.table = {{"/", {270 * GB, 78 * GB}}, {"/dev/shm", {25 * GB, 25 * GB}}, {"/sys/fs/cgroup", {25 * GB, 25 * GB}}};
    FakeClock clock;
    DiskReader reader(m.root(), clock, space.fn());
    DiskStat first = reader.read();
    EXPECT_EQ(first.volumes, (std::vector<Volume>{{"/", "/", 270 * GB, 78 * GB, true}}));
    EXPECT_EQ(*space.asked, std::vector<std::string>{"/"}) << "memory and kernel file systems are not volumes";

    // The virtio disk counts; the zram swap and the loop devices have no hardware behind them.
    clock.advance(2);
    m.write("sys/block/vda/stat", stat(2843266 + 4000, 1444888 + 8000));
    m.write("sys/block/zram0/stat", stat(500000, 500000));
    m.write("sys/block/loop0/stat", stat(500000, 500000));
    DiskStat second = reader.read();
    EXPECT_DOUBLE_EQ(second.readRate, 4000.0 * 512 / 2);
    EXPECT_DOUBLE_EQ(second.writeRate, 8000.0 * 512 / 2);
}

TEST(DiskReader, ADeviceNameThatLeavesAndComesBackIsJudgedAgain) {
    test::MachineCopy m("vm");
    FakeClock clock;
    DiskReader reader(m.root(), clock, FakeSpace().fn());
    auto readAfter = [&](uint64_t loopSectors) {
        clock.advance(2);
        m.write("sys/block/loop0/stat", stat(loopSectors, 0));
        return reader.read().readRate;
    };
    reader.read();
    EXPECT_EQ(readAfter(1000), 0) << "a loop device has no hardware behind it";

    // loop0 goes away for a read, and a disk with hardware behind it comes back under that name.
    m.remove("sys/block/loop0");
    clock.advance(2);
    reader.read();
    m.write("sys/block/loop0/device/uevent", "DEVTYPE=scsi_device");
    EXPECT_EQ(readAfter(5000), 0) << "a device counts from its second read";
    EXPECT_DOUBLE_EQ(readAfter(7000), 2000.0 * 512 / 2);
}

TEST(DiskReader, ThisMachine) {
    DiskReader reader;
    DiskStat stat = reader.read();
    ASSERT_FALSE(stat.volumes.empty());
    const Volume& main = stat.volumes.front();
    EXPECT_EQ(main.path, "/");
    EXPECT_TRUE(main.isMain);
    auto real = DiskReader::statVolume("/");
    ASSERT_TRUE(real);
    EXPECT_EQ(main.total, real->total);
    EXPECT_GT(main.total, GB);
    EXPECT_EQ(stat.mainTotal(), real->total);
}

// A file system's root-reserved blocks are neither used nor free to its user: the volume keeps its size
// and tells them apart, and its used share is df's used ÷ (used + available).
TEST(DiskReader, ReservedBlocksCountNeitherAsUsedNorAsFree) {
    struct Case {
        const char* what;
        uint64_t frsize, bsize, blocks, bfree, bavail;
        uint64_t total, free, reserved;
        double used;
    } const cases[] = {
        // This VM's root file system: ext4 with most of its free blocks kept back (df: 36 %, not 75 %).
        {"reserved", 4096, 4096, 66053021, 57226706, 16257982, 66053021 * 4096ull, 16257982 * 4096ull,
         (57226706 - 16257982) * 4096ull, 8826315.0 / (8826315 + 16257982)},
        {"none reserved", 4096, 4096, 1000, 400, 400, 1000 * 4096ull, 400 * 4096ull, 0, 0.6},
        {"fragment size 0: blocks", 0, 512, 1000, 300, 250, 1000 * 512ull, 250 * 512ull, 50 * 512ull, 700.0 / 950},
        {"more available than free", 4096, 4096, 1000, 100, 200, 1000 * 4096ull, 100 * 4096ull, 0, 0.9},
    };
    for (const auto& c : cases) {
        struct statvfs st{};
        st.f_frsize = c.frsize;
        st.f_bsize = c.bsize;
        st.f_blocks = c.blocks;
        st.f_bfree = c.bfree;
        st.f_bavail = c.bavail;
        VolumeSpace v = DiskReader::space(st);
        EXPECT_EQ(v.total, c.total) << c.what;
        EXPECT_EQ(v.free, c.free) << c.what;
        EXPECT_EQ(v.reserved, c.reserved) << c.what;
        Volume volume{.name = "root", .path = "/", .total = v.total, .free = v.free, .isMain = true, .reserved = v.reserved};
        EXPECT_NEAR(volume.usedShare(), c.used, 1e-12) << c.what;
    }
}

// df, asked about the root file system at the same moment, reads the same used share.
TEST(DiskReader, TheMainVolumeIsAsFullAsDfSays) {
    DiskReader reader;
    ToolOptions options;
    options.deadline = test::patienceSpan;
    auto df = runTool("/bin/df", {"-B1", "--output=used,avail", "/"}, options);
    DiskStat stat = reader.read();
    ASSERT_TRUE(df && df->exitStatus == 0);
    uint64_t used = 0, avail = 0;
    ASSERT_EQ(std::sscanf(df->out.c_str(), "%*s %*s %lu %lu", &used, &avail), 2) << df->out;
    ASSERT_FALSE(stat.volumes.empty());
    // Other programs write meanwhile: a few megabytes either way.
    EXPECT_NEAR(stat.volumes.front().usedShare(), double(used) / double(used + avail), 0.001);
}

// Integration: a real 200 MB write straight to the disk shows in the write rate.
TEST(DiskReader, RealWriteShowsInTheRate) {
    // The build tree lies on a real disk, where a temporary folder may be memory.
    std::string file = test::built("disk-reader-probe.bin");
    DiskReader reader;
    reader.read();
    ToolOptions options;
    // Two bounds of the patience: a busy machine's disk may be slow to take 200 MB.
    options.deadline = 2 * test::patienceSpan;
    auto result = runTool("/usr/bin/dd", {"if=/dev/zero", "of=" + file, "bs=1M", "count=200", "oflag=direct"}, options);
    DiskStat after = reader.read();
    std::remove(file.c_str());
    ASSERT_TRUE(result && result->exitStatus == 0) << (result ? result->err : "dd did not start");
    EXPECT_GT(after.writeRate, 20e6);
}

}  // namespace vt
