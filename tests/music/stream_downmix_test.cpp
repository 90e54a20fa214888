// Streams of more than two channels: every channel is heard, mixed down to
// stereo, and positions count bytes of that stereo data, as the player's
// bytes-per-second rule assumes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "music/audio_engine.h"
#include "music/music_player.h"
#include "music/offline_audio_output.h"
#include "music_fixtures.h"

namespace corvale {
namespace {

// Renders `wav` from its start for `ms` milliseconds; the interleaved
// stereo output.
std::vector<int16_t> Play(const std::vector<uint8_t>& wav, uint64_t ms) {
    MusicPlayer player;
    player.SetOutputOptions({MusicOutputMode::Offline, 0});
    if (player.LoadAudioLibrary() != 0 || player.LoadMusicData(wav) != 0 ||
        player.StartMusic() != 0) {
        return {};
    }
    player.RenderUntil(ms);
    return player.Capture()->Pending();
}

TEST(StreamDownmix, ByteOffsetsAreOfTheStereoMix) {
    OfflineAudioOutput capture;
    AudioEngine engine({MusicOutputMode::Offline, 0}, &capture);
    ASSERT_TRUE(engine.Init(44100));
    const auto wav = test::MakeWav(48000, 6, 48000 * 3);
    const AudioHandle h = engine.StreamCreate(wav.data(), wav.size());
    ASSERT_NE(h, 0u);
    EXPECT_EQ(engine.ChannelGetFlags(h), 0u);  // stereo, 16-bit
    EXPECT_EQ(engine.ChannelGetFrequency(h), 48000u);
    // One second of 48000 Hz stereo 16-bit, rounded down to a whole frame.
    engine.ChannelSetPosition(h, 192003);
    EXPECT_EQ(engine.ChannelGetPosition(h), 192000u);
    engine.ChannelPlay(h);
    capture.RenderUntil(500);
    EXPECT_EQ(engine.ChannelGetPosition(h), 192000u + 24000u * 4);
    // The end of the file is three seconds of stereo data, not of six channels.
    capture.RenderUntil(3000);
    EXPECT_EQ(engine.ChannelGetPosition(h), 48000u * 3 * 4);
}

// Where each channel of a layout is heard: 'L' left only, 'R' right only,
// 'B' both sides alike.
struct Layout {
    const char* name;
    int channels;
    uint32_t mask;  // 0: plain PCM, the usual speaker order
    std::string sides;
};

TEST(StreamDownmix, EveryChannelIsHeardOnItsSide) {
    const Layout layouts[] = {
        {"plain 3", 3, 0, "LRB"},
        {"plain 4", 4, 0, "LRBB"},
        {"plain 5.1", 6, 0, "LRBBLR"},
        {"plain 7.1", 8, 0, "LRBBLRLR"},
        {"quad mask", 4, 0x33, "LRLR"},         // FL FR BL BR
        {"5.1 side mask", 6, 0x60F, "LRBBLR"},  // FL FR FC LFE SL SR
        {"rear centre mask", 3, 0x103, "LRB"},  // FL FR BC
    };
    const uint32_t frames = 44100 / 4;
    for (const Layout& layout : layouts) {
        for (int only = 0; only < layout.channels; ++only) {
            SCOPED_TRACE(std::string(layout.name) + ", channel " + std::to_string(only));
            const auto wav = test::MakeWavOf(
                44100, layout.channels, frames,
                [only](uint32_t i, int c) { return c == only ? test::WavSample(i, 0) : 0; },
                layout.mask);
            const auto pcm = Play(wav, 200);
            ASSERT_GE(pcm.size(), size_t{2} * frames / 2);
            bool left = false, right = false, alike = true;
            for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
                left = left || pcm[i] != 0;
                right = right || pcm[i + 1] != 0;
                alike = alike && pcm[i] == pcm[i + 1];
            }
            switch (layout.sides[size_t(only)]) {
                case 'L':
                    EXPECT_TRUE(left);
                    EXPECT_FALSE(right);
                    break;
                case 'R':
                    EXPECT_FALSE(left);
                    EXPECT_TRUE(right);
                    break;
                default:
                    EXPECT_TRUE(left);
                    EXPECT_TRUE(alike);
                    break;
            }
        }
    }
}

TEST(StreamDownmix, TheSameSignalInEveryChannelKeepsItsLevel) {
    // All channels at once must neither clip nor fade: each side's weights
    // add up to one.
    for (int channels : {3, 4, 6, 8}) {
        SCOPED_TRACE(channels);
        const uint32_t frames = 44100 / 4;
        const auto wav = test::MakeWavOf(44100, channels, frames,
                                         [](uint32_t i, int) { return test::WavSample(i, 0); });
        const auto pcm = Play(wav, 250);
        ASSERT_EQ(pcm.size(), size_t{2} * frames);
        for (uint32_t i = 0; i < frames; ++i) {
            ASSERT_NEAR(pcm[2 * i], test::WavSample(i, 0), 1) << i;
            ASSERT_NEAR(pcm[2 * i + 1], test::WavSample(i, 0), 1) << i;
        }
    }
}

}  // namespace
}  // namespace corvale
