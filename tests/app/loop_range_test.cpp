// The loop range: its two ends, set in either order, and when the music has
// reached its end.
#include "app/loop_range.h"

#include <gtest/gtest.h>

namespace corvale {
namespace {

TEST(LoopRange, GoesRoundOnlyWithBothEndsInOrder) {
    LoopRange loop;
    EXPECT_FALSE(loop.Active());
    EXPECT_EQ(loop.Text(false), "");
    loop.SetStart({2, 16});
    EXPECT_FALSE(loop.Active());
    EXPECT_FALSE(loop.Reached({9, 0}));
    EXPECT_EQ(loop.Text(false), "loop from 2:16 (o: its end)");
    loop.SetEnd({4, 0});
    ASSERT_TRUE(loop.Active());
    EXPECT_EQ(loop.Text(false), "loop 2:16 to 4:0");
    EXPECT_EQ(loop.Text(true), "loop 2.16 to 4.0 s");
    EXPECT_FALSE(loop.Reached({3, 63}));
    EXPECT_TRUE(loop.Reached({4, 0}));
    EXPECT_TRUE(loop.Reached({7, 1}));

    // An end that no longer follows the start waits for a new one, and the
    // other way round.
    loop.SetStart({4, 0});
    EXPECT_FALSE(loop.Active());
    EXPECT_EQ(loop.Start(), (MusicPosition{4, 0}));
    EXPECT_FALSE(loop.End().has_value());
    loop.SetEnd({1, 0});
    EXPECT_FALSE(loop.Start().has_value());
    EXPECT_EQ(loop.Text(true), "loop to 1.0 s (i: its start)");
    loop.SetStart({0, 5});
    EXPECT_TRUE(loop.Active());
    loop.Clear();
    EXPECT_FALSE(loop.Start() || loop.End());

    const LoopRange given({1, 0}, {1, 5});
    EXPECT_TRUE(given.Active());
    EXPECT_TRUE(given.Reached({1, 5}));
}

}  // namespace
}  // namespace corvale
