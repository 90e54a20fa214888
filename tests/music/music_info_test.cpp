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

// Orders the song never plays, after its end or passed by a jump, list no
// start time: the position stays one order past the last one played.
TEST(MusicInfo, OrdersTheSongNeverPlaysShowNoStart) {
    // Order 0 breaks to order 1, which jumps back to order 0: the song has
    // played through; orders 2 and 3 follow its end.
    const std::vector<std::vector<test::ModCell>> patterns = {
        {{0, 0, 428, 1, 0xF, 0x01}, {3, 1, 0, 0, 0xD, 0x00}},
        {{0, 0, 428, 1, 0, 0}, {5, 1, 0, 0, 0xB, 0x00}},
    };
    const std::vector<uint8_t> mod = test::MakeMod(patterns, {0, 1, 0, 1});
    MusicInfo info;
    ASSERT_TRUE(ReadMusicInfo(mod.data(), mod.size(), info));
    ASSERT_EQ(info.orders.size(), 4u);
    EXPECT_EQ(info.endOrder, 2);
    const bool reached[] = {true, true, false, false};
    for (size_t order = 0; order < 4; ++order)
        EXPECT_EQ(info.orders[order].reached, reached[order]);
    const std::string text = MusicInfoText(info);
    EXPECT_NE(text.find("    1        1    64      0.08 s\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    2        0    64         -  (the song never plays it)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("    3        1    64         -  (the song never plays it)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("the position stays at 2 0"), std::string::npos) << text;
    // Every order that is reached starts somewhere: the jumping song too.
    const std::vector<uint8_t> jumping = test::MakeJumpingMod();
    ASSERT_TRUE(ReadMusicInfo(jumping.data(), jumping.size(), info));
    for (const MusicOrder& order : info.orders) EXPECT_TRUE(order.reached);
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
    EXPECT_EQ(info.problem, "neither a module nor a sound file the player reads");
}

// A sound file the player does not play has no length to give: the reason
// instead, as --check says it.
TEST(MusicInfo, AStreamThePlayerRefusesGivesTheReason) {
    const std::vector<uint8_t> wav = test::MakeWav(2147483647, 1, 100);
    MusicInfo info;
    EXPECT_FALSE(ReadMusicInfo(wav.data(), wav.size(), info));
    EXPECT_EQ(info.problem, "a sound file at 2147483647 Hz (the player plays 1 to 768000 Hz)");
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
