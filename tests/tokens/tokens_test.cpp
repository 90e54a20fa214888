// Argument-token rules: comment stripping, tokens with quotes and escapes,
// numbers with defaults, bounded copies.
#include "tokens/tokens.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <vector>

namespace corvale {
namespace {

std::string Clean(const std::string& text) {
    std::vector<char> buffer(text.size() + 1);
    CleanLine(buffer.data(), text.c_str());
    return buffer.data();
}

TEST(CleanLine, Table) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"  LoadMusic x.mod   // music", "LoadMusic x.mod"},
        {"a /* b */ c", "a   c"},
        {"/* note */ x", "x"},
        {"a*/b", "a*/b"},
        {"a\tb", "a b"},
        {"a  b", "a  b"},                     // runs of spaces are kept
        {"\t\r\n  x\r\n", "x"},               // leading controls and trailing CR LF go
        {"a /* open", "a"},                   // unclosed block ends with the text
        {"a /* /* */ b */ c", "a   b */ c"},  // block comments do not nest
        {"a // x\nb", "a  b"},                // line comment ends at its line feed
        {"a /* x\ny */ b", "a   b"},          // block comments span lines
        {"// all comment", ""},
        {"   ", ""},
        {"", ""},
        {"x\x7fy", "x y"},       // DEL is a control character
        {"caf\xe9", "caf\xe9"},  // high bytes are text
    };
    for (const auto& c : cases) EXPECT_EQ(Clean(c.in), c.out) << "input: " << c.in;
}

TEST(CleanLine, InPlaceAndNull) {
    char text[] = "  a /* b */ c // d";
    EXPECT_EQ(CleanLine(text, text), text);
    EXPECT_STREQ(text, "a   c");

    char dest[8] = "junk";
    EXPECT_EQ(CleanLine(dest, nullptr), nullptr);
    EXPECT_STREQ(dest, "");
}

struct TokenRead {
    bool found;
    std::string token;
    std::string rest;
};

TokenRead Read(const char* text, int capacity = 1000) {
    std::vector<char> buffer(capacity > 0 ? capacity : 1, 'X');
    const char* cursor = text;
    const bool found = ReadToken(capacity > 0 ? buffer.data() : nullptr, capacity, cursor);
    return {found, capacity > 0 ? std::string(buffer.data()) : std::string(), cursor};
}

TEST(ReadToken, Table) {
    const struct {
        const char* in;
        int capacity;
        bool found;
        std::string token;
        const char* rest;
    } cases[] = {
        {"  \"Hello world\" next", 1000, true, "Hello world", "next"},
        {"\"a\\tb\"", 1000, true, "a\tb", ""},
        {"\"\\0101\"", 1000, true, "A", ""},
        {"\"\\01012\"", 1000, true, "A2", ""},  // at most three octal digits
        {"\"\\08\"", 1000, true, "", ""},       // no digits: a zero byte ends the text
        {"\"\\n\\v\\b\\r\\q\\\\\\\"\\'\"", 1000, true, "\n\v\b\rq\\\"'", ""},
        {"\"abc\"def", 1000, true, "abc", "def"},  // closing quote ends the token
        {"abcdefg rest", 4, true, "abc", "rest"},  // cut, but cursor passes it all
        {"'single quoted' x", 1000, true, "single quoted", "x"},
        {"'it\"s' x", 1000, true, "it\"s", "x"},    // the other quote is text
        {"a\\tb c", 1000, true, "a\\tb", "c"},      // no escapes outside quotes
        {"ab\"cd ef", 1000, true, "ab\"cd", "ef"},  // mid-token quote is text
        {"\"\" next", 1000, true, "", "next"},      // empty quoted token is found
        {"   \"", 1000, false, "", ""},             // lone opening quote: nothing
        {"   ", 1000, false, "", ""},
        {"", 1000, false, "", ""},
        {"\"abc\\", 1000, true, "abc", ""},  // trailing lone backslash dropped
        {"\"unterminated text", 1000, true, "unterminated text", ""},
        {"word", 1, true, "", ""},           // capacity 1 stores nothing
        {"word next", 0, true, "", "next"},  // null destination still reads
    };
    for (const auto& c : cases) {
        const TokenRead r = Read(c.in, c.capacity);
        EXPECT_EQ(r.found, c.found) << c.in;
        EXPECT_EQ(r.token, c.token) << c.in;
        EXPECT_EQ(r.rest, c.rest) << c.in;
    }
}

TEST(ReadToken, SequenceOnOneCursor) {
    const char* cursor = "  BACK NEW ImagePanel \"pic one.tga\" 1.5";
    char token[300];
    std::vector<std::string> tokens;
    while (ReadToken(token, sizeof token, cursor)) tokens.push_back(token);
    EXPECT_EQ(tokens,
              (std::vector<std::string>{"BACK", "NEW", "ImagePanel", "pic one.tga", "1.5"}));
    EXPECT_EQ(*cursor, '\0');
}

TEST(ReadInt, Table) {
    const struct {
        const char* in;
        int32_t expected;
        const char* rest;
    } cases[] = {
        {"010", 8, ""},
        {"0x1F", 31, ""},
        {"0X1f", 31, ""},
        {"08", 0, ""},
        {"-7", -7, ""},
        {"+12 x", 12, "x"},
        {"abc next", 99, "next"},  // non-numeric: default, token consumed
        {"", 99, ""},
        {"12abc", 12, ""},
        {"0xFF000000", static_cast<int32_t>(0xFF000000u), ""},
        {"4294967297", 1, ""},  // beyond 32 bits: low 32 bits
        {"-", 99, ""},
        {"0x", 0, ""},
        {"\" 42\"", 42, ""},  // a quoted token may start with blanks
    };
    for (const auto& c : cases) {
        const char* cursor = c.in;
        EXPECT_EQ(ReadInt(cursor, 99), c.expected) << c.in;
        EXPECT_STREQ(cursor, c.rest) << c.in;
    }
}

TEST(ReadInt, LooksAtFirst999Characters) {
    std::string token(999, '0');
    token += "7";  // the 1000th character falls outside the scratch buffer
    const char* cursor = token.c_str();
    EXPECT_EQ(ReadInt(cursor, 5), 0);
    EXPECT_EQ(*cursor, '\0');
}

TEST(ReadFloat, Table) {
    const struct {
        const char* in;
        float expected;
    } cases[] = {
        {"abc", 0.0f},
        {"", -1.0f},
        {"1.5e2x", 150.0f},
        {"-.5", -0.5f},
        {"3.", 3.0f},
        {"1e", 1.0f},
        {"0x10", 0.0f},
        {"inf", 0.0f},
        {"nan", 0.0f},
        {"2.5E-1", 0.25f},
        {".", 0.0f},
        {"+4", 4.0f},
        // Past the float range: the largest float of that sign, never infinite.
        {"1e39", FLT_MAX},
        {"-1e39", -FLT_MAX},
        {"1e999", FLT_MAX},
        {"-1e999x", -FLT_MAX},
        {"3.4028235e38", FLT_MAX},
        {"1e-50", 0.0f},
    };
    for (const auto& c : cases) {
        const char* cursor = c.in;
        EXPECT_FLOAT_EQ(ReadFloat(cursor, -1.0f), c.expected) << c.in;
    }
}

TEST(CopyBounded, Table) {
    char buffer[8];
    auto copy = [&](const char* src, int capacity) {
        std::fill(std::begin(buffer), std::end(buffer), 'Z');
        buffer[7] = '\0';
        CopyBounded(buffer, src, capacity);
        return std::string(buffer);
    };
    EXPECT_EQ(copy("abcdef", 4), "abc");
    EXPECT_EQ(copy("ab", 8), "ab");
    EXPECT_EQ(copy("abcdef", -1), "abcdef");
    EXPECT_EQ(copy("abcdef", 0), "ZZZZZZZ");   // nothing happens
    EXPECT_EQ(copy("abcdef", -2), "ZZZZZZZ");  // other negatives copy nothing
    EXPECT_EQ(copy(nullptr, 4), "");
    EXPECT_EQ(CopyBounded(nullptr, "x", 4), nullptr);
}

}  // namespace
}  // namespace corvale
