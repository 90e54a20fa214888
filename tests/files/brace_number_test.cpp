// Brace-format numbers read from tokens that know their length: the "%i" and
// atof rules of the script's number readers, no reading past the token, and
// floats that stay finite.
#include "files/brace_number.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <string_view>

#include "tokens/tokens.h"

namespace corvale {
namespace {

// ScanInt serves as the reference: BraceInt must give the same result and leave the same value, so
// "-010" is octal (-8) and "0x19" is 25.
TEST(BraceNumber, IntegersFollowTheScriptRules) {
    const char* const tokens[] = {"25", "-010",       "0x19",  "0XfF", "+7",   " 12",
                                  "0x", "0xFF000000", "abc",   "-",    "12ab", "4294967297",
                                  "09", "0x1g",       "-0x10", "",     "+",    "007"};
    for (const char* token : tokens) {
        // Both outputs start at the same odd value, so a token that yields no number also shows
        // whether the two treat the output alike.
        int32_t expected = -12345, value = -12345;
        const bool scanned = ScanInt(token, expected);
        EXPECT_EQ(BraceInt(token, value), scanned) << token;
        EXPECT_EQ(value, expected) << token;
    }
}

TEST(BraceNumber, FloatsFollowAtofWithinFloatRange) {
    const char* const tokens[] = {"2.5",   "+2.5",  "-.5",          "1e-2", "1.e3", "1e",  "1e+",
                                  "0x10",  "inf",   "nan",          "-",    ".",    "+-1", "1.5abc",
                                  "1e-50", "7e-46", "3.4028235e38", " 4",   "0.1",  "-0"};
    for (const char* token : tokens) {
        // EXPECT_EQ fails on NaN, so the "nan" token passes only if both sides return an ordinary
        // number.
        const float expected = static_cast<float>(ScanFloat(token));
        const float value = BraceFloat(token);
        EXPECT_EQ(value, expected) << token;
        // -0 and 0 compare equal, so the sign needs its own check.
        EXPECT_EQ(std::signbit(value), std::signbit(expected)) << token;
    }
}

// Expected values are written out because a plain conversion to float would not stay finite:
// 3.40282357e38 lies just past the midpoint above FLT_MAX and would round to infinity.
TEST(BraceNumber, FloatsBeyondFloatRangeAreClamped) {
    const struct {
        const char* token;
        float expected;
    } cases[] = {
        {"1e39", FLT_MAX},          {"-1e39", -FLT_MAX}, {"1e400", FLT_MAX},   {"-1e400", -FLT_MAX},
        {"3.40282357e38", FLT_MAX}, {"1e-400", 0.0f},    {"1e99999", FLT_MAX},
    };
    for (const auto& c : cases) EXPECT_EQ(BraceFloat(c.token), c.expected) << c.token;
}

TEST(BraceNumber, ReadingStopsAtTheTokensEnd) {
    const std::string text = "1234.5e3";
    int32_t value = 0;
    // The view holds "12" but digits follow it in the buffer, so a read past the end would give
    // 1234.
    EXPECT_TRUE(BraceInt(std::string_view(text).substr(0, 2), value));
    EXPECT_EQ(value, 12);
    EXPECT_EQ(BraceFloat(std::string_view(text).substr(0, 6)), 1234.5f);
    EXPECT_EQ(BraceFloat(std::string_view(text).substr(0, 7)), 1234.5f);  // "e" without digits
    EXPECT_FALSE(BraceInt(std::string_view(text).substr(0, 0), value));
    EXPECT_EQ(BraceFloat(std::string_view()), 0.0f);
}

}  // namespace
}  // namespace corvale
