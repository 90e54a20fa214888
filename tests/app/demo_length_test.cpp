// The demo's expected length, told from the script and the music without
// playing: the time the music takes to reach the last event, following the
// script's SetMusicPos jumps, from the beginning or a --start position.
#include "app/demo_length.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/layer_registry.h"
#include "files/file_system.h"
#include "files/scratch_dir.h"
#include "music/music_fixtures.h"

namespace corvale {
namespace {

constexpr double kRow = test::kModRowFrames / 44100.0;  // 20 ms

class DemoLengthTest : public ::testing::Test {
protected:
    DemoLengthTest() {
        Write("song.wav", test::MakeWav(8000, 1, 8000 * 3 + 4000));  // 3.5 s
        Write("jumping.mod", test::MakeJumpingMod());
        FileSystem::ResetFileSystem(dir.Path().c_str());
    }
    ~DemoLengthTest() override {
        script.UnloadScript();
        FileSystem::ShutdownFileSystem();
    }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        WriteTestFile(dir / name, bytes);
    }
    double Length(const std::string& text, MusicPosition start = {}) {
        script.UnloadScript();
        Write("script.txt", std::vector<uint8_t>(text.begin(), text.end()));
        EXPECT_EQ(
            script.LoadScript(nullptr, nullptr, "script.txt", kLayerRegistry, kLayerRegistryCount),
            0);
        return ExpectedDemoSeconds(script, start);
    }

    ScratchDir dir;
    DemoScript script;
};

TEST_F(DemoLengthTest, StreamsCountTenths) {
    const std::string music = "0 0 - NEW LoadMusic song.wav\n0 0 - NEW PlayMusic\n";
    const struct {
        const char* what;
        std::string script;
        MusicPosition start;
        double seconds;
    } cases[] = {
        {"a DemoEnd", music + "2 5 - NEW DemoEnd\n3 0 a PLAY\n", {}, 2.5},
        {"the latest time before it", music + "3 1 a PLAY\n2 5 - NEW DemoEnd\n", {}, 3.1},
        {"the last event, without DemoEnd", music + "1 2 a PLAY\n", {}, 1.2},
        {"from --start", music + "2 5 - NEW DemoEnd\n", {1, 5}, 1.0},
        {"the stream's last tenth comes at its end", music + "3 5 - NEW DemoEnd\n", {}, 3.5},
        {"past the end: never", music + "3 6 - NEW DemoEnd\n", {}, -1},
        {"a jump forward", music + "1 0 - NEW SetMusicPos 3\n3 2 - NEW DemoEnd\n", {}, 1.2},
        {"a jump back", music + "2 0 - NEW SetMusicPos 1\n2 4 - NEW DemoEnd\n", {}, 3.4},
        {"no music: the position stays 0 0", "0 0 a PLAY\n1 0 - NEW DemoEnd\n", {}, -1},
        {"everything at the start", "0 0 a PLAY\n", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(Length(c.script, c.start), c.seconds, 1e-9);
    }
}

// Module times follow the song's own breaks and jumps (MakeJumpingMod, one
// row each 20 ms, plays orders 0, 1, 2, 4, 3 and then stays at 4 0); an
// event is due once the position is not before it.
TEST_F(DemoLengthTest, ModulesFollowTheSong) {
    const std::string music = "0 0 - NEW LoadMusic jumping.mod\n0 0 - NEW PlayMusic\n";
    const struct {
        const char* what;
        std::string script;
        MusicPosition start;
        double rows;  // -1: never
    } cases[] = {
        {"a row of order 2", music + "2 1 - NEW DemoEnd\n", {}, 15},
        {"due at order 4, before order 3 plays", music + "3 5 - NEW DemoEnd\n", {}, 17},
        {"order 4 comes before order 3 ends", music + "4 0 - NEW DemoEnd\n", {}, 17},
        {"past the end: never", music + "4 5 - NEW DemoEnd\n", {}, -1},
        {"from --start", music + "2 1 - NEW DemoEnd\n", {1, 5}, 6},
        {"a SetMusicPos on the way", music + "0 2 - NEW SetMusicPos 3\n3 4 - NEW DemoEnd\n", {}, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const double seconds = Length(c.script, c.start);
        if (c.rows < 0) {
            EXPECT_LT(seconds, 0);
        } else {
            // The song is read in 5 ms steps, before and after a jump.
            EXPECT_NEAR(seconds, c.rows * kRow, 0.0101);
        }
    }
}

// A song that runs out stays one order past its last: an event there comes
// with the song's end.
TEST_F(DemoLengthTest, TheEndOfTheSong) {
    const std::vector<uint8_t> song = test::MakeTrackerMod();
    Write("tracker.mod", song);
    MusicInfo info;
    ASSERT_TRUE(ReadMusicInfo(song.data(), song.size(), info));
    const std::string music = "0 0 - NEW LoadMusic tracker.mod\n0 0 - NEW PlayMusic\n";
    EXPECT_NEAR(Length(music + "3 0 - NEW DemoEnd\n"), info.seconds, 0.0051);
    EXPECT_LT(Length(music + "3 1 - NEW DemoEnd\n"), 0);
}

}  // namespace
}  // namespace corvale
