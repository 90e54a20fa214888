// The end of a module: once the song has played its last row the position
// stays one order past the last order played, row 0, whatever the module
// player itself reports by then (the first or the restart order).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "music/module_source.h"
#include "music/music_fixtures.h"
#include "music/music_info.h"
#include "music/music_player.h"
#include "music/offline_audio_output.h"

namespace corvale {
namespace {

using Pos = std::pair<int32_t, int32_t>;

Pos Decode(uint64_t position) {
    return {static_cast<int32_t>(position & 0xFFFF), static_cast<int32_t>(position >> 16)};
}

struct Song {
    const char* name;
    std::vector<uint8_t> data;
    Pos end;
};

std::vector<Song> Songs() {
    return {
        {"tracker-shaped, runs out", test::MakeTrackerMod(), {test::kTrackerModLastOrder + 1, 0}},
        // Ends by jumping back to order 3, then breaking to order 4 which has
        // played: the last order played is 3.
        {"ends by a backward jump", test::MakeJumpingMod(), {4, 0}},
    };
}

TEST(ModuleEnd, PositionStaysOneOrderPastTheLastPlayed) {
    for (const Song& song : Songs()) {
        SCOPED_TRACE(song.name);
        auto source = ModuleSource::Create(song.data.data(), song.data.size());
        ASSERT_TRUE(source);
        float buffer[kMaxChunkFrames * 2];
        size_t chunks = 0;
        Pos last(0, 0);
        while (source->Render(buffer, kMaxChunkFrames) == kMaxChunkFrames && chunks < 100000) {
            last = Decode(source->Position());
            ++chunks;
        }
        EXPECT_EQ(last.first, song.end.first - 1) << "the song ran out in another order";
        EXPECT_EQ(Decode(source->Position()), song.end);
        // It stays there: silence, same position.
        EXPECT_EQ(source->Render(buffer, kMaxChunkFrames), 0u);
        EXPECT_EQ(Decode(source->Position()), song.end);
        // The music info tells authors the same order without playing.
        MusicInfo info;
        ASSERT_TRUE(ReadMusicInfo(song.data.data(), song.data.size(), info));
        EXPECT_EQ(info.endOrder, song.end.first);
        // A seek plays again from there.
        ASSERT_TRUE(source->SetPosition(ModuleSource::EncodePosition(1, 0)));
        EXPECT_EQ(Decode(source->Position()), Pos(1, 0));
        EXPECT_EQ(source->Render(buffer, kMaxChunkFrames), kMaxChunkFrames);
    }
}

// Through the player and the capture output: the position the timeline reads
// after the song is the order past its end.
TEST(ModuleEnd, ThePlayerReportsTheOrderPastTheEnd) {
    for (const Song& song : Songs()) {
        SCOPED_TRACE(song.name);
        MusicPlayer player;
        player.SetOutputOptions({MusicOutputMode::Offline, 0});
        ASSERT_EQ(player.LoadAudioLibrary(), 0);
        ASSERT_EQ(player.LoadMusicData(FileData(song.data.begin(), song.data.end())), 0);
        ASSERT_EQ(player.StartMusic(), 0);
        int32_t major = 0, minor = 0;
        for (uint64_t ms = 0; ms <= 10000; ms += 20) {
            player.RenderUntil(ms);
            player.GetMusicPosition(major, minor);
            if (Pos(major, minor) == song.end) break;
        }
        EXPECT_EQ(Pos(major, minor), song.end);
        player.RenderUntil(12000);
        player.GetMusicPosition(major, minor);
        EXPECT_EQ(Pos(major, minor), song.end);
    }
}

}  // namespace
}  // namespace corvale
