// The pure parse of script text: line numbers, long lines in pieces, what is
// dropped and what stops the parse; no file system.
#include "script/script_parser.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace corvale {
namespace {

using namespace std::string_literals;

struct Row {
    int line;
    int32_t major, minor;
    std::string target, command;
};

std::vector<Row> Rows(const ParsedScript& parsed) {
    std::vector<Row> rows;
    for (const ScriptEvent& e : parsed.events) {
        rows.push_back({e.line, e.timeMajor, e.timeMinor, e.target, e.command});
    }
    return rows;
}

bool operator==(const Row& a, const Row& b) {
    return a.line == b.line && a.major == b.major && a.minor == b.minor && a.target == b.target &&
           a.command == b.command;
}

void PrintTo(const Row& r, std::ostream* out) {
    *out << r.line << ":" << r.major << "," << r.minor << " " << r.target << " " << r.command;
}

TEST(ScriptParser, LineNumbersFollowTheTextsLines) {
    // A line of 1,000 characters or more arrives in pieces of 999 that share
    // its number. A NUL ends the line's text; the lines after it keep their
    // numbers.
    const std::string padded = "x PLAY" + std::string(999 - 7, ' ') + "\n";  // exactly one piece
    const std::string split = "x PLAY" + std::string(999 - 6, ' ') + "y STOP\n";
    const struct {
        std::string text;
        std::vector<Row> rows;
    } cases[] = {
        {"// c\n\n3 4 x PLAY\ny STOP\n", {{3, 3, 4, "X", "PLAY"}, {4, 3, 4, "Y", "STOP"}}},
        {padded + "z STOP\n", {{1, 0, 0, "X", "PLAY"}, {2, 0, 0, "Z", "STOP"}}},
        {split + "z STOP\n",
         {{1, 0, 0, "X", "PLAY"}, {1, 0, 0, "Y", "STOP"}, {2, 0, 0, "Z", "STOP"}}},
        {"x PLAY\0junk\ny STOP\nz STOP"s,
         {{1, 0, 0, "X", "PLAY"}, {2, 0, 0, "Y", "STOP"}, {3, 0, 0, "Z", "STOP"}}},
        {"\0\0\n\0x\n1 0 y STOP\n"s, {{3, 1, 0, "Y", "STOP"}}},
        {"{\nx PLAY\n}\n1 0 y STOP\n", {{4, 1, 0, "Y", "STOP"}}},
        {"", {}},
    };
    for (const auto& c : cases) {
        const ParsedScript parsed = ParseScriptText(c.text);
        EXPECT_EQ(parsed.error, ScriptLoadError::None) << c.text.substr(0, 40);
        EXPECT_EQ(Rows(parsed), c.rows) << c.text.substr(0, 40);
    }
}

TEST(ScriptParser, AFailureKeepsTheDroppedLinesBeforeItAndNoEvents) {
    const ParsedScript parsed = ParseScriptText("- \n0 0 x PLAY\n- NEW\n-\n5 y PLAY\nz PLAY\n- \n");
    EXPECT_EQ(parsed.error, ScriptLoadError::MissingCommand);
    EXPECT_EQ(parsed.errorLine, 5);
    EXPECT_TRUE(parsed.errorOneNumberTime);  // "y" was eaten as the minor time
    EXPECT_TRUE(parsed.events.empty());
    ASSERT_EQ(parsed.dropped.size(), 2u);
    EXPECT_EQ(parsed.dropped[0].line, 1);
    EXPECT_EQ(parsed.dropped[1].line, 4);

    // After a NUL the failing line is still named by its own number.
    const ParsedScript afterNul = ParseScriptText("x PLAY\0junk\n\0\n5 y PLAY\n"s);
    EXPECT_EQ(afterNul.error, ScriptLoadError::MissingCommand);
    EXPECT_EQ(afterNul.errorLine, 3);

    const ParsedScript fine = ParseScriptText("- " + std::string(32, 'C') + "\n");
    EXPECT_EQ(fine.error, ScriptLoadError::None);
    EXPECT_EQ(fine.errorLine, 0);
    ASSERT_EQ(fine.dropped.size(), 1u);
    EXPECT_TRUE(fine.dropped[0].commandTooLong);
}

}  // namespace
}  // namespace corvale
