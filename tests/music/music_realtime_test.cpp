// The real-time outputs: the silent clock (driven here by a test clock, so
// it is exact) and the SDL device on SDL's dummy driver, where only the
// direction of time is checked, never its pace.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "music/module_source.h"
#include "music/music_player.h"
#include "music/sdl_audio_output.h"
#include "music/silent_audio_output.h"
#include "music/stream_source.h"
#include "music_fixtures.h"

namespace corvale {
namespace {

using Pos = std::pair<int32_t, int32_t>;

Pos Decode(uint64_t position) {
    return {static_cast<int32_t>(position & 0xFFFF), static_cast<int32_t>(position >> 16)};
}

// Reads a position every `step` until `reached` holds for it or `limit` has
// passed; returns the last position read. Only the direction of time is
// waited for, never its pace.
template <typename Read, typename Reached>
Pos WaitForPosition(Read read, Reached reached, std::chrono::milliseconds limit,
                    std::chrono::milliseconds step = std::chrono::milliseconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    Pos position = read();
    while (!reached(position) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(step);
        position = read();
    }
    return position;
}

// The player's (major, minor) position.
auto PlayerPosition(MusicPlayer& player) {
    return [&player] {
        Pos position;
        player.GetMusicPosition(position.first, position.second);
        return position;
    };
}

// Past the first two tenths of a stream.
bool PastStart(Pos position) {
    return position.first > 0 || position.second >= 2;
}

TEST(SilentOutput, DecodesInStepWithTheClock) {
    uint64_t nowNs = 5'000'000'000;  // any starting reading
    SilentAudioOutput output([&] { return nowNs; });
    ASSERT_TRUE(output.Open());
    const auto mod = test::MakeJumpingMod();
    auto source = ModuleSource::Create(mod.data(), mod.size());
    ASSERT_TRUE(source);
    output.Play(source.get());
    const auto rows = test::JumpingModRows();
    const uint64_t startNs = nowNs;
    for (size_t k = 0; k < 20; ++k) {
        nowNs = startNs + (20 * k + 10) * 1'000'000;
        EXPECT_EQ(Decode(output.HeardPosition()), rows[k]) << k;
    }
    // Paused, the music holds; resumed, it goes on from there.
    output.SetRunning(false);
    nowNs += 1'000'000'000;
    EXPECT_EQ(Decode(output.HeardPosition()), rows[19]);
    output.SetRunning(true);
    nowNs += 20'000'000;
    EXPECT_EQ(Decode(output.HeardPosition()), rows[20]);
    // A seek restarts the clock at the new place.
    ASSERT_TRUE(output.Seek(1));
    nowNs += 50'000'000;
    EXPECT_EQ(Decode(output.HeardPosition()), Pos(1, 2));
    // Stopped, the source keeps the position it reached.
    output.Play(nullptr);
    nowNs += 1'000'000'000;
    EXPECT_EQ(output.HeardPosition(), 0u);
    EXPECT_EQ(Decode(source->Position()), Pos(1, 2));
}

TEST(SilentOutput, StreamByteOffsetFollowsTheClockExactly) {
    uint64_t nowNs = 0;
    SilentAudioOutput output([&] { return nowNs; });
    const auto wav = test::MakeWav(22050, 1, 22050 * 3);
    auto source = StreamSource::Create(wav.data(), wav.size());
    ASSERT_TRUE(source);
    output.Play(source.get());
    nowNs = 1'500'000'000;
    EXPECT_EQ(output.HeardPosition(), 22050u * 3);  // 1.5 s of 16-bit mono
    nowNs = 60'000'000'000;
    EXPECT_EQ(output.HeardPosition(), 22050u * 6);  // the end, not beyond
}

TEST(MutedPlayer, PositionsAdvanceInRealTime) {
    MusicPlayer player;
    player.SetOutputOptions({MusicOutputMode::Silent, 0});
    ASSERT_EQ(player.LoadAudioLibrary(), 0);
    ASSERT_EQ(player.LoadMusicData(test::MakeWav(44100, 2, 44100 * 5)), 0);
    ASSERT_EQ(player.StartMusic(), 0);
    EXPECT_TRUE(
        PastStart(WaitForPosition(PlayerPosition(player), PastStart, std::chrono::seconds(3))));
}

class DeviceOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Never a real sound card in tests.
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
};

TEST_F(DeviceOutputTest, PlaysAndReportsAdvancingPositions) {
    SdlAudioOutput device(0);
    if (!device.Open()) GTEST_SKIP() << "SDL's dummy audio driver is not available";
    const auto mod = test::MakeJumpingMod();
    auto source = ModuleSource::Create(mod.data(), mod.size());
    ASSERT_TRUE(source);
    device.Play(source.get());
    EXPECT_EQ(Decode(device.HeardPosition()), Pos(0, 0));
    // Wait until the heard position leaves the start; jumps are looked up,
    // so whatever is reported is a row the module really plays.
    const auto rows = test::JumpingModRows();
    const auto heardPosition = [&device] { return Decode(device.HeardPosition()); };
    const Pos heard = WaitForPosition(
        heardPosition, [](Pos p) { return p != Pos(0, 0); }, std::chrono::seconds(5),
        std::chrono::milliseconds(10));
    EXPECT_NE(heard, Pos(0, 0));
    EXPECT_NE(std::find(rows.begin(), rows.end(), heard), rows.end());
    // A seek counts only once its sound is heard: until the sound queued
    // before it has played, the position is still a row played before.
    ASSERT_TRUE(device.Seek(3));
    const Pos before = Decode(device.HeardPosition());
    EXPECT_TRUE(before == Pos(3, 0) || std::find(rows.begin(), rows.end(), before) != rows.end());
    const auto atOrder3 = [](Pos p) { return p.first == 3; };
    EXPECT_EQ(WaitForPosition(heardPosition, atOrder3, std::chrono::seconds(5),
                              std::chrono::milliseconds(2))
                  .first,
              3);
    device.Play(nullptr);
    EXPECT_EQ(device.HeardPosition(), 0u);
    device.Close();
    device.Close();
}

TEST_F(DeviceOutputTest, PlayerInDeviceModeAdvances) {
    MusicPlayer player;  // default options: the device, silent clock without one
    ASSERT_EQ(player.LoadAudioLibrary(), 0);
    ASSERT_EQ(player.LoadMusicData(test::MakeWav(22050, 1, 22050 * 6)), 0);
    ASSERT_EQ(player.StartMusic(), 0);
    player.SetMusicVolume(0.5f);
    EXPECT_TRUE(
        PastStart(WaitForPosition(PlayerPosition(player), PastStart, std::chrono::seconds(5))));
    player.SetMusicPosition(4);
    const auto atSecond4 = [](Pos p) { return p.first == 4; };
    EXPECT_EQ(WaitForPosition(PlayerPosition(player), atSecond4, std::chrono::seconds(5),
                              std::chrono::milliseconds(2))
                  .first,
              4);
    player.ShutdownMusic();
    player.ShutdownMusic();
    EXPECT_EQ(PlayerPosition(player)(), Pos(0, 0));
}

TEST(DeviceFallback, NoDeviceMeansTheSilentClockAndOneLine) {
    const char* old = std::getenv("SDL_AUDIODRIVER");
    const std::string saved = old != nullptr ? old : "";
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    MusicPlayer player;
    testing::internal::CaptureStderr();
    const int loaded = player.LoadAudioLibrary();
    const std::string said = testing::internal::GetCapturedStderr();
    if (old != nullptr) {
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    } else {
        unsetenv("SDL_AUDIODRIVER");
    }
    ASSERT_EQ(loaded, 0);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("no audio device"), std::string::npos) << said;
    ASSERT_EQ(player.LoadMusicData(test::MakeWav(44100, 2, 44100 * 5)), 0);
    ASSERT_EQ(player.StartMusic(), 0);
    EXPECT_TRUE(
        PastStart(WaitForPosition(PlayerPosition(player), PastStart, std::chrono::seconds(3))));
}

}  // namespace
}  // namespace corvale
