// The --stats figures of frame times: nearest-rank percentiles and the
// refreshes that got no new frame.
#include "app/frame_stats.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvale {
namespace {

TEST(FrameStats, NearestRankPercentiles) {
    struct Case {
        std::vector<double> values;
        double percent;
        double expected;
    };
    std::vector<double> hundred;
    for (int i = 100; i >= 1; --i) hundred.push_back(i);  // unsorted on purpose
    std::vector<double> twoHundred = hundred;
    twoHundred.insert(twoHundred.end(), hundred.begin(), hundred.end());
    twoHundred.back() = 500;  // one spike among 200
    const Case cases[] = {
        {{}, 50, 0},
        {{7}, 50, 7},
        {{7}, 99, 7},
        {{3, 1, 2}, 50, 2},
        {{4, 1, 3, 2}, 50, 2},  // nearest rank: the lower middle, not 2.5
        {{4, 1, 3, 2}, 100, 4},
        {hundred, 50, 50},
        {hundred, 99, 99},
        {hundred, 100, 100},
        {hundred, 1, 1},
        {twoHundred, 99, 100},  // rank 198 of 200: the spike stays out
        {twoHundred, 100, 500},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(NearestRankPercentile(c.values, c.percent), c.expected)
            << c.values.size() << " values, " << c.percent << "%";
    }
}

TEST(FrameStats, RefreshesWithoutANewFrame) {
    const double refresh = 1000.0 / 60;
    struct Case {
        std::vector<double> intervals;
        uint64_t expected;
    };
    const Case cases[] = {
        {{}, 0},        {{16.0, 17.2, 16.6}, 0},        // jitter around one refresh
        {{5, 3, 8}, 0},                                 // faster than the display
        {{33.4}, 1},    {{16.7, 50.0, 16.7, 24.0}, 2},  // 3 refreshes, then 1.44 of one
        {{26.0}, 1},                                    // past one and a half
        {{1000.0}, 59},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RefreshesWithoutFrame(c.intervals, refresh), c.expected)
            << ::testing::PrintToString(c.intervals);
    }
}

}  // namespace
}  // namespace corvale
