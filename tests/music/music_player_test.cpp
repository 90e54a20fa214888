// The player's own logic against a scripted library: call order, the
// position encodings, seeking, volume scaling and its life cycle.
#include "music/music_player.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "scripted_library.h"

namespace corvale {
namespace {

using test::LibraryScript;
using test::ScriptedLibrary;
using Log = std::vector<std::string>;

class MusicPlayerTest : public ::testing::Test {
protected:
    // Declared before the player, whose shutdown still logs into it.
    LibraryScript script;
    // Counts the libraries built, which shows when the player calls its factory: once per
    // LoadAudioLibrary and not at construction.
    int made = 0;
    MusicPlayer player{[this](const MusicOutputOptions&, OfflineAudioOutput*) {
        ++made;
        return std::make_unique<ScriptedLibrary>(script);
    }};

    void LoadLibrary() {
        ASSERT_EQ(player.LoadAudioLibrary(), 0);
        // Drops the Init and Start entries, so a test's log begins with its own calls.
        script.log.clear();
    }
    std::pair<int32_t, int32_t> Position() {
        int32_t major = -1, minor = -1;
        player.GetMusicPosition(major, minor);
        return {major, minor};
    }
};

TEST_F(MusicPlayerTest, WithoutLibraryEverythingFailsQuietly) {
    EXPECT_EQ(player.LoadMusicData({1, 2, 3}), 1);
    EXPECT_EQ(player.StartMusic(), 1);
    player.SetMusicPosition(3);
    player.SetMusicVolume(0.5f);
    player.StopMusic();
    player.FreeMusic();
    player.ShutdownMusic();
    EXPECT_EQ(Position(), std::make_pair(0, 0));
    EXPECT_EQ(made, 0);
    EXPECT_EQ(player.Flags(), 0u);
}

TEST(MusicPlayerMissingLibrary, LoadFailsAndPlayerStaysWithout) {
    // A factory that returns null stands for a library that cannot be had. The load reports 1 and
    // the player acts as if it had never been asked.
    MusicPlayer player([](const MusicOutputOptions&, OfflineAudioOutput*) {
        return std::unique_ptr<AudioLibrary>();
    });
    EXPECT_EQ(player.LoadAudioLibrary(), 1);
    EXPECT_EQ(player.Flags(), 0u);
    EXPECT_EQ(player.LoadMusicData({1, 2, 3}), 1);
}

TEST_F(MusicPlayerTest, LoadAudioLibraryInitialisesAndStarts) {
    ASSERT_EQ(player.LoadAudioLibrary(), 0);
    EXPECT_EQ(script.log, (Log{"Init 44100", "Start"}));
    EXPECT_EQ(player.Flags(), uint32_t{MUSIC_LIBRARY_LOADED});
}

TEST_F(MusicPlayerTest, ModuleIsTriedFirstAndItsBytesAreNotKept) {
    LoadLibrary();
    script.acceptModule = true;
    // Both kinds would be accepted, so the single MusicLoad entry proves that the stream is not
    // even tried once the module loads.
    script.acceptStream = true;
    EXPECT_EQ(player.LoadMusicData(std::vector<uint8_t>(100, 1)), 0);
    EXPECT_EQ(script.log, (Log{"MusicLoad 100"}));
    // Order 2, row 17.
    script.position = 2 | (17u << 16);
    EXPECT_EQ(Position(), std::make_pair(2, 17));
}

TEST_F(MusicPlayerTest, StreamKeepsItsBytesWhileItLives) {
    LoadLibrary();
    script.acceptStream = true;
    const std::vector<uint8_t> bytes = {5, 6, 7, 8};
    EXPECT_EQ(player.LoadMusicData(bytes), 0);
    EXPECT_EQ(script.log, (Log{"MusicLoad 4", "StreamCreate 4"}));
    // The result is not needed. This is a further call through the player after LoadMusicData has
    // returned, made before the bytes the library saw are compared.
    Position();
    EXPECT_EQ(script.streamBytesSeen, bytes);
}

TEST_F(MusicPlayerTest, NeitherModuleNorStreamFails) {
    LoadLibrary();
    EXPECT_EQ(player.LoadMusicData({1, 2, 3}), 1);
    EXPECT_FALSE(player.HasMusic());
    EXPECT_EQ(Position(), std::make_pair(0, 0));
    script.log.clear();
    EXPECT_EQ(player.StartMusic(), 1);
    EXPECT_TRUE(script.log.empty());
}

TEST_F(MusicPlayerTest, StartStopsThenPlays) {
    LoadLibrary();
    script.acceptModule = true;
    ASSERT_EQ(player.LoadMusicData({1}), 0);
    script.log.clear();
    EXPECT_EQ(player.StartMusic(), 0);
    // The stop comes first even though nothing is playing yet. 7 is the scripted module's handle,
    // and 9 in other tests the stream's.
    EXPECT_EQ(script.log, (Log{"ChannelStop 7", "ChannelPlay 7"}));
    EXPECT_EQ(player.Flags(), uint32_t{MUSIC_LIBRARY_LOADED | MUSIC_PLAYING});
    player.StopMusic();
    EXPECT_EQ(player.Flags(), uint32_t{MUSIC_LIBRARY_LOADED});
}

TEST_F(MusicPlayerTest, SecondLoadStopsAndFreesTheFirst) {
    LoadLibrary();
    script.acceptStream = true;
    ASSERT_EQ(player.LoadMusicData({1}), 0);
    ASSERT_EQ(player.StartMusic(), 0);
    script.log.clear();
    // The second piece loads as a module while the first is a stream. The old one must therefore
    // be freed by its own kind, StreamFree, and before the new bytes are offered.
    script.acceptModule = true;
    ASSERT_EQ(player.LoadMusicData({2, 2}), 0);
    EXPECT_EQ(script.log, (Log{"ChannelStop 9", "StreamFree 9", "MusicLoad 2"}));
    EXPECT_EQ(player.Flags(), uint32_t{MUSIC_LIBRARY_LOADED});
}

TEST_F(MusicPlayerTest, ShutdownFreesOnceAndReloadStartsFresh) {
    LoadLibrary();
    script.acceptModule = true;
    ASSERT_EQ(player.LoadMusicData({1}), 0);
    script.log.clear();
    player.ShutdownMusic();
    player.ShutdownMusic();
    // The music goes before the library that holds it, and the second shutdown adds no entry.
    EXPECT_EQ(script.log, (Log{"ChannelStop 7", "MusicFree 7", "Stop", "Free"}));
    EXPECT_EQ(player.Flags(), 0u);
    EXPECT_EQ(Position(), std::make_pair(0, 0));
    EXPECT_EQ(player.LoadAudioLibrary(), 0);
    EXPECT_EQ(made, 2);
    EXPECT_FALSE(player.HasMusic());
}

// What the library reports for a stream, the time the player must make of it, and a seek in
// seconds with the byte offset it must become.
struct StreamCase {
    uint32_t rate;
    uint32_t flags;
    uint64_t position;
    int32_t major, minor;
    int32_t seekSeconds;
    uint64_t seekBytes;
};

TEST_F(MusicPlayerTest, StreamPositionsAndSeeksFollowRateAndFlags) {
    const StreamCase cases[] = {
        // 44100 Hz stereo 16-bit, byte 441000: 2.5 s.
        {44100, 0, 441000, 2, 5, 3, 529200},
        // 22050 Hz mono 8-bit, byte 22050: 1 s; three seconds are 66150 bytes.
        {22050, CHANNEL_MONO | CHANNEL_8BITS, 22050, 1, 0, 3, 66150},
        // The same rate mono as our library decodes it (16-bit): twice the bytes.
        {22050, CHANNEL_MONO, 22050, 0, 5, 3, 132300},
        // Past the 32-bit wrap of position x 10 (429496730 bytes).
        {44100, 0, 500000000, 2834, 4, 0, 0},
        {48000, CHANNEL_MONO, 4000000000ull, 41666, 6, 7, 672000},
    };
    LoadLibrary();
    script.acceptStream = true;
    // The stream is loaded once while the script's rate and flags change from case to case, so the
    // player has to ask for them on every call and cannot keep them from the load.
    ASSERT_EQ(player.LoadMusicData({1}), 0);
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.position);
        script.frequency = c.rate;
        script.flags = c.flags;
        script.position = c.position;
        EXPECT_EQ(Position(), std::make_pair(c.major, c.minor));
        script.log.clear();
        // The offset is seconds times bytes per second: 7 s of 48000 Hz mono 16-bit are 7 * 96000
        // = 672000.
        player.SetMusicPosition(c.seekSeconds);
        EXPECT_EQ(script.log, (Log{"ChannelSetPosition 9 " + std::to_string(c.seekBytes)}));
    }
    // A seek before the start does not reach the library.
    script.log.clear();
    player.SetMusicPosition(-1);
    EXPECT_TRUE(script.log.empty());
}

TEST_F(MusicPlayerTest, ModuleSeekPassesTheOrderAsPosition) {
    LoadLibrary();
    script.acceptModule = true;
    ASSERT_EQ(player.LoadMusicData({1}), 0);
    script.log.clear();
    player.SetMusicPosition(3);
    player.SetMusicPosition(-1);
    // A module's order is passed on unchecked, so -1 arrives as the largest unsigned 32-bit value.
    // For a stream the player drops it.
    EXPECT_EQ(script.log, (Log{"ChannelSetPosition 7 3", "ChannelSetPosition 7 4294967295"}));
}

// A restart puts the music at the position the timeline read: the order and
// row of a module, and for a stream the first sample frame that reads back
// as that second and tenth, whatever the rate and sample size.
TEST_F(MusicPlayerTest, SeeksToAReportedPositionExactly) {
    LoadLibrary();
    script.acceptModule = true;
    ASSERT_EQ(player.LoadMusicData({1}), 0);
    script.log.clear();
    player.SetMusicPositionAt(6, 47);
    // Unlike SetMusicPosition, this call drops a negative order for a module too, so the log holds
    // only the first seek.
    player.SetMusicPositionAt(-1, 0);
    EXPECT_EQ(script.log, (Log{"ChannelSetPosition 7 " + std::to_string(6 + (47u << 16))}));

    script.acceptModule = false;
    script.acceptStream = true;
    ASSERT_EQ(player.LoadMusicData({1}), 0);
    const struct {
        uint32_t rate, flags;
    } formats[] = {
        {44100, 0}, {11025, CHANNEL_MONO}, {22050, CHANNEL_MONO | CHANNEL_8BITS}, {48000, 0}};
    const std::pair<int32_t, int32_t> positions[] = {{0, 0}, {0, 1}, {2, 5}, {3, 9}, {41666, 7}};
    for (const auto& format : formats) {
        script.frequency = format.rate;
        script.flags = format.flags;
        // Bytes in one sample frame: 4 for 16-bit stereo, 2 for 16-bit mono, 1 for 8-bit mono.
        const uint64_t frameBytes = StreamBytesPerSecond(format.rate, format.flags) / format.rate;
        for (const auto& position : positions) {
            SCOPED_TRACE(std::to_string(format.rate) + " Hz, " + std::to_string(position.first) +
                         "." + std::to_string(position.second));
            script.log.clear();
            player.SetMusicPositionAt(position.first, position.second);
            ASSERT_EQ(script.log.size(), 1u);
            // Takes the offset from the end of the log entry, after its last space. The size check
            // above must pass before the entry is read.
            const uint64_t bytes = std::stoull(script.log[0].substr(script.log[0].rfind(' ')));
            EXPECT_EQ(bytes % frameBytes, 0u);
            script.position = bytes;
            EXPECT_EQ(Position(), position);
            if (bytes == 0) continue;
            // One frame earlier must read as an earlier time, which proves the seek chose the
            // first fitting frame. At 11025 Hz mono, 0.1 s is 1102.5 frames, so the seek goes to
            // frame 1103, byte 2206, while byte 2204 still reads 0.0.
            script.position = bytes - frameBytes;
            EXPECT_LT(Position(), position);
        }
    }
}

TEST_F(MusicPlayerTest, VolumeIsScaledTo100AndTruncated) {
    // Truncation is towards zero, so -0.009 becomes 0 and not -1. NaN and values beyond int32 have
    // no defined conversion in C++, so the player must settle them first: 0 for NaN, the nearest
    // limit for the others.
    const std::pair<float, int32_t> cases[] = {
        {1.5f, 150},  {0.5f, 50},    {0.0f, 0}, {-0.5f, -50},       {-0.009f, 0},
        {0.999f, 99}, {-1.7f, -170}, {NAN, 0},  {1e30f, INT32_MAX}, {-1e30f, INT32_MIN},
    };
    LoadLibrary();
    for (const auto& [volume, level] : cases) {
        script.log.clear();
        player.SetMusicVolume(volume);
        EXPECT_EQ(script.log, (Log{"SetMusicVolume " + std::to_string(level)})) << volume;
    }
}

TEST(StreamPositionMath, SecondsAndTenthsWithoutWrap) {
    struct Case {
        uint64_t position, bytesPerSecond;
        int32_t major, minor;
    };
    // 17639 is one byte short of a tenth. 429496730 times 10 is just past 32 bits, and for
    // UINT64_MAX it would pass 64 bits too: there the seconds stop at INT32_MAX while the tenth is
    // still the true one. A rate of zero gives 0.0 and no division.
    const Case cases[] = {
        {0, 176400, 0, 0},
        {17639, 176400, 0, 0},
        {17640, 176400, 0, 1},
        {441000, 176400, 2, 5},
        {429496730, 176400, 2434, 7},
        {500000000, 176400, 2834, 4},
        {UINT64_MAX, 176400, INT32_MAX, 8},
        {12345, 0, 0, 0},
    };
    for (const Case& c : cases) {
        int32_t major = -1, minor = -1;
        StreamPositionToTime(c.position, c.bytesPerSecond, major, minor);
        EXPECT_EQ(std::make_pair(major, minor), std::make_pair(c.major, c.minor)) << c.position;
    }
    // Two channels of two bytes give 44100 * 4. Each flag halves that.
    EXPECT_EQ(StreamBytesPerSecond(44100, 0), 176400u);
    EXPECT_EQ(StreamBytesPerSecond(22050, CHANNEL_MONO | CHANNEL_8BITS), 22050u);
    EXPECT_EQ(StreamBytesPerSecond(22050, CHANNEL_MONO), 44100u);
}

}  // namespace
}  // namespace corvale
