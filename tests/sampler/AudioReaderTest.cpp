/*
 * Checks how audio streams become records of who plays and who records, and how the reader copes
 * with a missing and a live PulseAudio server. The first two tests pass hand-made stream lists
 * straight to records, so no server takes part. The last two go through read and outputDevice,
 * with PULSE_SERVER set before the first call so that the machine's own sound server stays out of
 * the result.
 */
#include "sampler/linux/AudioReader.h"

#include <gtest/gtest.h>

#include "support/Services.h"

using namespace std::chrono_literals;

namespace vt {

TEST(AudioReader, RecordsAreNamedByAppThenExecutableThenPid) {
    AudioReader::AppLookup lookup = [](int32_t pid) -> std::optional<AudioReader::AppName> {
        if (pid == 10 || pid == 11) return AudioReader::AppName{"Firefox", "/usr/share/applications/firefox.desktop"};
        return std::nullopt;
    };
    auto exe = [](int32_t pid) -> std::string { return pid == 20 ? "/usr/bin/mpv" : ""; };
    // Five streams make three records: pid 11 shares the name Firefox with pid 10 and is dropped
    // along with its capture flag, while the two streams of pid 20 fold into one record.
    auto uses = AudioReader::records({{10, true}, {20, true}, {11, false}, {30, false}, {20, false}}, lookup, exe);
    ASSERT_EQ(uses.size(), 3u);
    EXPECT_EQ(uses[0], (AudioUse{10, "Firefox", "/usr/share/applications/firefox.desktop", true, false}));
    EXPECT_EQ(uses[1], (AudioUse{20, "mpv", std::nullopt, true, true}));
    // Neither the lookup nor the executable path knows pid 30, so the pid itself has to serve as
    // the name.
    EXPECT_EQ(uses[2], (AudioUse{30, "pid 30", std::nullopt, false, true}));
}

// One process's playback and capture streams make one record with both flags; of two processes with one
// name the first is kept as it is, and the other's flags never make it say it records too.
TEST(AudioReader, OnlyOneProcessCanMakeARowPlayAndRecord) {
    auto exe = [](int32_t pid) -> std::string { return pid < 50 ? "/usr/bin/pw-cat" : "/usr/bin/obs"; };
    struct Case {
        const char* what;
        std::vector<AudioReader::Stream> streams;
        std::vector<AudioUse> expected;
    };
    // A stream's flag is true for playback and false for capture. In the last case pid 51 stays
    // playback only, although pid 50 of the same name does both.
    const Case cases[] = {
        {"a player and a recorder of one name", {{40, true}, {41, false}}, {{40, "pw-cat", std::nullopt, true, false}}},
        {"the recorder listed first", {{41, false}, {40, true}}, {{41, "pw-cat", std::nullopt, false, true}}},
        {"one process doing both", {{50, false}, {50, true}}, {{50, "obs", std::nullopt, true, true}}},
        {"both, then another of its name", {{50, true}, {51, true}, {50, false}}, {{50, "obs", std::nullopt, true, true}}},
        {"the other first", {{51, true}, {50, true}, {50, false}}, {{51, "obs", std::nullopt, true, false}}},
    };
    for (const Case& c : cases) EXPECT_EQ(AudioReader::records(c.streams, {}, exe), c.expected) << c.what;
}

TEST(AudioReader, NoServerGivesNothingWithinTheDeadline) {
    test::TempDir dir;
    test::ScopedEnv server("PULSE_SERVER", ("unix:" + dir / "none").c_str());
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(AudioReader::read({}, 500ms).empty());
    EXPECT_EQ(AudioReader::outputDevice(), std::nullopt);
    // The bound covers both calls together, including outputDevice, which is given no deadline.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST(AudioReader, SeesPlaybackAndRecordingOnARealServer) {
    test::PrivateSoundServer sound;
    ASSERT_TRUE(sound.ok()) << "pulseaudio did not start";
    test::ScopedEnv server("PULSE_SERVER", sound.server().c_str());
    auto env = sound.clientEnv();
    // /dev/zero never runs out, so the player still has its stream open when the polling below
    // looks for it.
    test::BackgroundProcess player("/usr/bin/pacat", {"--playback", "--raw", "/dev/zero"}, env);
    test::BackgroundProcess recorder("/usr/bin/parecord", {"--raw", "/dev/null"}, env);

    // parecord is pacat under another name: tell them apart by pid, as the app identity would.
    AudioReader::AppLookup lookup = [&](int32_t pid) -> std::optional<AudioReader::AppName> {
        if (pid == recorder.pid()) return AudioReader::AppName{"Recorder", std::nullopt};
        return std::nullopt;
    };
    std::vector<AudioUse> uses;
    // The two clients connect in their own time, so one early read could see none or just one of
    // them.
    ASSERT_TRUE(test::waitFor(test::patience, [&] {
        uses = AudioReader::read(lookup, test::patienceSpan);
        return uses.size() == 2;
    })) << "saw " << uses.size() << " users";
    for (const auto& u : uses) {
        if (u.pid == player.pid()) {
            EXPECT_EQ(u.name, "pacat");
            EXPECT_TRUE(u.output);
        } else {
            EXPECT_EQ(u.pid, recorder.pid());
            EXPECT_EQ(u.name, "Recorder");
            EXPECT_TRUE(u.input);
            EXPECT_FALSE(u.output);
        }
    }
    EXPECT_EQ(AudioReader::outputDevice(), "Null-Output");
    AudioReader::refreshOutputDevice();
    EXPECT_EQ(AudioReader::outputDevice(), "Null-Output");
}

}  // namespace vt
