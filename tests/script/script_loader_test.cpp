// Script grammar: times, targets, commands, braces, and what fails a load.
#include <tuple>

#include "script_fixture.h"

namespace corvale::test {
namespace {

// What one event should hold, without its line number, which the test checks separately for the
// first and last event.
struct EventRow {
    int32_t major, minor;
    std::string target, command, arguments;
};

using LoaderTest = ScriptFixture;

TEST_F(LoaderTest, LinesBecomeEvents) {
    ASSERT_EQ(Load("// a comment\n"
                   "100 200 x NEW Recorder  a \"b c\"\r\n"
                   "x play\n"
                   "010 0 - new SetFillColor 1 2 3 // trailing\n"
                   "{\n"
                   "1 1 hidden PLAY\n"
                   "{\n"
                   "}\n"
                   "still hidden\n"
                   "}\n"
                   "- \n"
                   "- NEW\n"
                   "'quoted name' Tofront\n"),
              0);
    // A line without a time takes the previous one, and the skipped "1 1" does not disturb it. A
    // leading zero means octal, so 010 gives 8. Targets and commands are upper-cased, while
    // arguments keep their case, quotes and inner spaces. A bare "-" yields no event, but "- NEW"
    // yields one with an empty target.
    const std::vector<EventRow> expected = {
        {100, 200, "X", "NEW", "Recorder  a \"b c\""}, {100, 200, "X", "PLAY", ""},
        {8, 0, "", "NEW", "SetFillColor 1 2 3"},       {8, 0, "", "NEW", ""},
        {8, 0, "QUOTED NAME", "TOFRONT", ""},
    };
    ASSERT_EQ(script.Events().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const ScriptEvent& e = script.Events()[i];
        EXPECT_EQ(e.timeMajor, expected[i].major) << i;
        EXPECT_EQ(e.timeMinor, expected[i].minor) << i;
        EXPECT_EQ(e.target, expected[i].target) << i;
        EXPECT_EQ(e.command, expected[i].command) << i;
        EXPECT_EQ(e.arguments, expected[i].arguments) << i;
    }
    EXPECT_EQ(script.Events()[0].line, 2);
    EXPECT_EQ(script.Events()[4].line, 13);
    ASSERT_NE(script.Cursor(), nullptr);
    EXPECT_EQ(script.Cursor(), &script.Events()[0]);
    EXPECT_EQ(script.viewport.width, 640);
    // Loading only records SetFillColor as an event; the colour is still opaque black because no
    // update has run it.
    EXPECT_EQ(script.fillColor, 0xFF000000u);
}

TEST_F(LoaderTest, MalformedLinesFailTheLoad) {
    // In "5 x PLAY" the time takes 5 and x, PLAY becomes the target and no command is left. "12
    // 34" is used up as a time, so the target is missing. The two overlong names have 32
    // characters, one more than fits.
    const struct {
        const char* text;
        ScriptLoadError error;
        int line;
        bool oneNumberTime;  // the message says the time has one number
    } cases[] = {
        {"5 x PLAY\n", ScriptLoadError::MissingCommand, 1, true},  // x is eaten as the minor time
        {"0 0 x PLAY\n12 34\n", ScriptLoadError::MissingTarget, 2, false},
        {"background\n", ScriptLoadError::MissingCommand, 1, false},
        {"0 0 background\n", ScriptLoadError::MissingCommand, 1, false},
        {"0 0 ABCDEFGHIJKLMNOPQRSTUVWXYZ012345 PLAY\n", ScriptLoadError::TargetTooLong, 1, false},
        {"0 0 x ABCDEFGHIJKLMNOPQRSTUVWXYZ012345\n", ScriptLoadError::CommandTooLong, 1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Load(c.text), 1) << c.text;
        EXPECT_EQ(script.LoadError(), c.error) << c.text;
        EXPECT_EQ(script.LoadErrorText().find("its time has one number") != std::string::npos,
                  c.oneNumberTime)
            << c.text;
        EXPECT_EQ(script.LoadErrorLine(), c.line) << c.text;
        // A failure leaves no partial script: the second case has a valid first line, and its
        // event is gone too.
        EXPECT_EQ(script.EventCount(), 0) << c.text;
    }
    EXPECT_EQ(script.LoadScript(&music, nullptr, "missing.txt", kTestRegistry, 2), 1);
    EXPECT_EQ(script.LoadError(), ScriptLoadError::FileNotFound);
}

TEST_F(LoaderTest, BoundaryLengthsAndEmptyScripts) {
    // 31 characters is the longest target or command accepted; the malformed cases above fail at
    // 32.
    const std::string name31(31, 'N');
    EXPECT_EQ(Load("0 0 " + name31 + " " + name31 + "\n"), 0);
    EXPECT_EQ(script.Events()[0].target, name31);

    EXPECT_EQ(Load("{\n0 0 x PLAY\n}\n"), 0);  // everything inside a block
    EXPECT_EQ(script.EventCount(), 0);
    EXPECT_EQ(script.Cursor(), nullptr);

    EXPECT_EQ(Load("}\n0 0 x PLAY\n"), 0);  // depth -1 counts as outside
    EXPECT_EQ(script.EventCount(), 1);

    // The length limit is not fatal here: a 40-character command on a "-" line without arguments
    // loses the line, not the load.
    EXPECT_EQ(Load("- " + std::string(40, 'C') + "\n"), 0);  // global line: dropped
    EXPECT_EQ(script.EventCount(), 0);
}

// Loading a file is parsing its text as text mode reads it: CR LF is one LF,
// a lone CR stays.
TEST_F(LoaderTest, AFileLoadsAsItsTextParses) {
    // Longer than one 999-character piece, so the rest of the line is parsed as a line of its own:
    // a single long word without a command. This text therefore compares a failing load.
    const std::string longLine = "x PLAY " + std::string(1500, 'a') + "\r\n";
    std::string manyLines;  // more than one read of the file
    // Rows alternate between 7 and 8 bytes, 37,500 in all, so CR LF pairs fall at both odd and
    // even offsets.
    for (int i = 0; i < 5000; ++i) manyLines += i % 2 ? "x PLAY\r\n" : "- NEW\r\n";
    // The 991-letter text makes 998 characters plus LF, exactly one piece of 999. Were the CR
    // kept, the line would reach 1,000 and split. Other texts end in a lone CR or hold one inside
    // a line.
    const std::string texts[] = {
        manyLines,
        "1 0 x PLAY\r\n2 0 - new SetFillColor 1 2 3\r\ny STOP\r",
        "x PLAY\rarg\r\n\r\n{\r\nz STOP\r\n}\r\nz PLAY",
        "x PLAY " + std::string(991, 'a') + "\r\ny STOP\r\n",
        longLine + "y STOP\n",
    };
    for (const std::string& text : texts) {
        std::string folded;
        for (size_t i = 0; i < text.size(); ++i) {
            // Drops a CR only when an LF follows; the bounds check comes first, so a CR ending the
            // text is kept.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
            folded += text[i];
        }
        const ParsedScript parsed = ParseScriptText(folded);
        // Load writes the unfolded bytes in binary mode, so any folding has to happen while the
        // file is read.
        const int loaded = Load(text);
        EXPECT_EQ(loaded, parsed.error == ScriptLoadError::None ? 0 : 1) << text.substr(0, 30);
        EXPECT_EQ(script.LoadError(), parsed.error) << text.substr(0, 30);
        EXPECT_EQ(script.LoadErrorLine(), parsed.errorLine) << text.substr(0, 30);
        // Must stop the test on a mismatch, since the loop below indexes both lists by the parsed
        // count.
        ASSERT_EQ(script.Events().size(), parsed.events.size()) << text.substr(0, 30);
        for (size_t i = 0; i < parsed.events.size(); ++i) {
            const ScriptEvent& a = script.Events()[i];
            const ScriptEvent& b = parsed.events[i];
            EXPECT_EQ(std::tie(a.line, a.timeMajor, a.timeMinor, a.target, a.command, a.arguments),
                      std::tie(b.line, b.timeMajor, b.timeMinor, b.target, b.command, b.arguments))
                << text.substr(0, 30) << " event " << i;
        }
    }
}

}  // namespace
}  // namespace corvale::test
