// Music facts for authors: a module's orders with their rows and start times
// as the song plays them (jumps included), a stream's length, and which
// positions lie inside the music.
#include "music/music_info.h"

#include <gtest/gtest.h>

#include <string>

#include "music/music_fixtures.h"

namespace corvale {
namespace {

constexpr double kRowSeconds = test::kModRowFrames / 44100.0;

TEST(MusicInfo, ModuleOrdersStartWhereTheSongReachesThem) {
    const std::vector<uint8_t> mod = test::MakeJumpingMod();
    MusicInfo info;
    ASSERT_TRUE(ReadMusicInfo(mod.data(), mod.size(), info));
    EXPECT_TRUE(info.module);
    ASSERT_EQ(info.orders.size(), 5u);
    // Rows played before each order is first reached (see MakeJumpingMod).
    const int rowsBefore[] = {0, 4, 14, 22, 17};
    const int patterns[] = {0, 1, 2, 1, 3};
    for (size_t order = 0; order < 5; ++order) {
        SCOPED_TRACE(order);
        EXPECT_EQ(info.orders[order].pattern, patterns[order]);
        EXPECT_EQ(info.orders[order].rows, 64);
        EXPECT_NEAR(info.orders[order].startSeconds, rowsBefore[order] * kRowSeconds, 1e-3);
    }
    EXPECT_NEAR(info.seconds, 32 * kRowSeconds, 1e-3);
    const std::string text = MusicInfoText(info);
    EXPECT_NE(text.find("5 orders"), std::string::npos) << text;
    EXPECT_NE(text.find("    2        2    64      0.28 s"), std::string::npos) << text;
}

TEST(MusicInfo, StreamLengthInSecondsAndTenths) {
    const std::vector<uint8_t> wav = test::MakeWav(8000, 1, 8000 * 3 + 4000);  // 3.5 s
    MusicInfo info;
    ASSERT_TRUE(ReadMusicInfo(wav.data(), wav.size(), info));
    EXPECT_FALSE(info.module);
    EXPECT_NEAR(info.seconds, 3.5, 1e-9);
    EXPECT_EQ(MusicInfoText(info), "stream, 3.50 s: positions 0 0 to 3 5 (seconds, tenths)\n");
    const std::vector<uint8_t> noise(500, 0x5A);
    EXPECT_FALSE(ReadMusicInfo(noise.data(), noise.size(), info));
}

TEST(MusicInfo, PositionsInsideAndPastTheEnd) {
    const std::vector<uint8_t> mod = test::MakeJumpingMod();
    const std::vector<uint8_t> wav = test::MakeWav(8000, 1, 8000 * 3 + 4000);
    MusicInfo module, stream;
    ASSERT_TRUE(ReadMusicInfo(mod.data(), mod.size(), module));
    ASSERT_TRUE(ReadMusicInfo(wav.data(), wav.size(), stream));
    const struct {
        const MusicInfo* info;
        int32_t major, minor;
        bool inside;
        const char* why;
    } cases[] = {
        {&module, 0, 0, true, ""},
        {&module, 4, 63, true, ""},
        {&module, 4, 64, false, "order 4 has 64 rows (0 to 63)"},
        {&module, 5, 0, false, "the module has 5 orders (0 to 4)"},
        {&module, -1, 0, false, "positions start at 0"},
        {&stream, 3, 4, true, ""},
        {&stream, 3, 5, false, "the stream ends at 3.5 s"},
        {&stream, 60, 0, false, "the stream ends at 3.5 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + ":" + std::to_string(c.minor));
        std::string why;
        EXPECT_EQ(PositionInMusic(*c.info, c.major, c.minor, why), c.inside);
        EXPECT_EQ(why, c.why);
    }
}

}  // namespace
}  // namespace corvale
