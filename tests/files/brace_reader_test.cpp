// Brace format: block walking, item skipping, key and vector readers, and the
// ways malformed text changes what readers see.
#include "files/brace_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/file_system.h"
#include "files/scratch_dir.h"

namespace corvale {
namespace {

std::vector<std::string> TopLevelTokens(const std::string& text) {
    BraceReader reader;
    EXPECT_EQ(reader.LoadBraceText(text), 0);
    std::vector<std::string> tokens;
    while (reader.NextToken()) tokens.emplace_back(reader.Token());
    reader.CloseBlock();
    return tokens;
}

using Tokens = std::vector<std::string>;

TEST(BraceReader, TopLevelSeesOnlyItsOwnLevel) {
    const struct {
        const char* text;
        Tokens tokens;
    } cases[] = {
        {"A { B = 1 } C = 2", {"A", "C", "=", "2"}},
        {"X=1", {"X=1"}},
        {"Name = \"two words\"", {"Name", "=", "two words"}},
        {"A \"{\" x } y", {"A", "y"}},  // a quoted brace is a brace
        {"// Nodes { }\nA = 1", {"A", "=", "1"}},
        {"A /* spans\nlines { */ = 1", {"A", "=", "1"}},
        {"A = 1 } B = 2", {"A", "=", "1"}},  // an extra } ends the top level
        {"A { B { C", {"A"}},                // missing } : ends with the text
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(TopLevelTokens(c.text), c.tokens) << c.text;
}

// Comments and control characters separate tokens wherever they stand, inside
// quoted strings too; a quoted string the text ends inside loses the text's
// trailing blanks and comments.
TEST(BraceReader, CommentsAndControlCharactersSeparateTokens) {
    const struct {
        const char* text;
        Tokens tokens;
    } cases[] = {
        {"12//c\n34", {"12", "34"}},
        {"ab/*x*/cd", {"ab", "cd"}},
        {"a/b /*/ x */ c", {"a/b", "c"}},  // "/*/" opens but does not close
        {"a\x01"
         "b\x7f\tc",
         {"a", "b", "c"}},
        {"\"a//x\nb\"", {"a b"}},  // the comment reads as one blank
        {"\"a\tb/*x*/c\"", {"a b c"}},
        {"'it''s'", {"it", "s"}},
        {"\"x\\\"y\\n\" z", {"x\"y\n", "z"}},  // escapes
        {"\"\\101\\0x\"", {"101"}},            // an escaped zero ends what is kept
        {"\"ab  \r\n", {"ab"}},                // unterminated: trailing blanks dropped
        {"\"ab \\\r", {"ab "}},                // a backslash before them is dropped
        {"\"ab \\ // c", {"ab "}},
        {"\"ab\" \"", {"ab"}},  // a lone quote at the end is nothing
        {"\"\" x", {"", "x"}},
        {"a /* never closed", {"a"}},
    };
    for (const auto& c : cases) EXPECT_EQ(TopLevelTokens(c.text), c.tokens) << c.text;
}

// The text is read where it lies: a view into a larger buffer ends where the
// view ends, not at the buffer's next zero byte.
TEST(BraceReader, ReadsTextThatIsNotZeroTerminated) {
    const std::string buffer = "A = 12345 B = 6";
    BraceReader reader;
    reader.LoadBraceText(std::string_view(buffer).substr(0, 6));
    reader.NextToken();
    int32_t a = 0;
    EXPECT_TRUE(reader.ReadIntKey("A", &a));
    EXPECT_EQ(a, 12);
    EXPECT_TRUE(reader.IsFinished());
}

TEST(BraceReader, TextEndsAtZeroByte) {
    const std::string text("A = 1\0B = 2", 11);
    EXPECT_EQ(TopLevelTokens(text), (Tokens{"A", "=", "1"}));
}

TEST(BraceReader, LongTokenIsCut) {
    const std::string text = std::string(600, 'k') + " next";
    const Tokens tokens = TopLevelTokens(text);
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0], std::string(499, 'k'));
    EXPECT_EQ(tokens[1], "next");
}

TEST(BraceReader, ScalarKeyReaders) {
    BraceReader reader;
    reader.LoadBraceText(
        "Opacity = 0.5 FrameRate = 0x19 Bad = abc Color = 0xFF000000 On = 2 Off = 0 "
        "Title = \"a b\" Neg = -010 Last");
    reader.NextToken();

    float opacity = 0;
    int32_t frameRate = 0, bad = 7, color = 0, neg = 0;
    uint8_t on = 0, off = 1;
    char title[3];
    EXPECT_FALSE(reader.ReadIntKey("FrameRate", &frameRate));  // not the current key
    EXPECT_TRUE(reader.ReadFloatKey("Opacity", &opacity));
    EXPECT_TRUE(reader.ReadIntKey("FrameRate", &frameRate));
    EXPECT_TRUE(reader.ReadIntKey("Bad", &bad));
    EXPECT_TRUE(reader.ReadIntKey("Color", &color));
    EXPECT_TRUE(reader.ReadBoolKey("On", &on));
    EXPECT_TRUE(reader.ReadBoolKey("Off", &off));
    EXPECT_TRUE(reader.ReadStringKey("Title", title, sizeof title));
    EXPECT_TRUE(reader.ReadIntKey("Neg", &neg));
    EXPECT_FALSE(reader.ReadIntKey("Last", &neg));  // no "=" before the end

    EXPECT_FLOAT_EQ(opacity, 0.5f);
    EXPECT_EQ(frameRate, 25);
    EXPECT_EQ(bad, 7);  // no digits: the default stays
    EXPECT_EQ(static_cast<uint32_t>(color), 0xFF000000u);
    EXPECT_EQ(on, 1);
    EXPECT_EQ(off, 0);
    EXPECT_STREQ(title, "a ");  // cut to the capacity
    EXPECT_EQ(neg, -8);
    EXPECT_TRUE(reader.IsFinished());
}

TEST(BraceReader, KeysAreCaseSensitive) {
    BraceReader reader;
    reader.LoadBraceText("opacity = 0.5");
    reader.NextToken();
    float value = 1;
    EXPECT_FALSE(reader.ReadFloatKey("Opacity", &value));
    EXPECT_EQ(reader.Token(), "opacity");  // nothing consumed
}

TEST(BraceReader, VectorReaders) {
    BraceReader reader;
    reader.LoadBraceText(
        "Position { 1 2 } Rotation { } Scale = { 1 2 3 4 } Quat { 0.5 } Colour { 9 8 7 6 5 } "
        "After = 3");
    reader.NextToken();
    float position[3] = {9, 9, 9}, rotation[4] = {9, 9, 9, 9}, scale[3] = {}, quat[4] = {},
          colour[4] = {};
    EXPECT_TRUE(reader.ReadVector3Key("Position", position));
    EXPECT_TRUE(reader.ReadVector4Key("Rotation", rotation));
    EXPECT_TRUE(reader.ReadVector3Key("Scale", scale));
    EXPECT_TRUE(reader.ReadVector4Key("Quat", quat));
    EXPECT_TRUE(reader.ReadVector4Key("Colour", colour));
    int32_t after = 0;
    EXPECT_TRUE(reader.ReadIntKey("After", &after));

    EXPECT_EQ(std::vector<float>(position, position + 3), (std::vector<float>{1, 2, 0}));
    EXPECT_EQ(std::vector<float>(rotation, rotation + 4), (std::vector<float>{1, 0, 0, 0}));
    EXPECT_EQ(std::vector<float>(scale, scale + 3), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(std::vector<float>(quat, quat + 4), (std::vector<float>{0.5f, 0, 0, 0}));
    EXPECT_EQ(std::vector<float>(colour, colour + 4), (std::vector<float>{9, 8, 7, 6}));
    EXPECT_EQ(after, 3);
}

// The item loop record parsers use: keys in any order, unknown keys skipped,
// a repeated key read twice.
struct Record {
    int32_t a = -1, b = -1;
    float v[3] = {};
};

Record ParseRecord(BraceReader& parent) {
    Record record;
    BraceReader block;
    block.OpenBlock(parent);
    while (!block.IsFinished()) {
        if (block.ReadIntKey("A", &record.a)) continue;
        if (block.ReadIntKey("B", &record.b)) continue;
        if (block.ReadVector3Key("V", record.v)) continue;
        block.SkipItem();
    }
    block.CloseBlock();
    return record;
}

TEST(BraceReader, ItemLoopSkipsUnknownItems) {
    const struct {
        const char* text;
        int32_t a, b;
        float v0;
    } cases[] = {
        {"R { B = 2 A = 1 }", 1, 2, 0},
        {"R { A = 1 A = 5 }", 5, -1, 0},                     // later value wins
        {"R { X = 9 A = 1 Y { 1 { 2 } } B = 2 }", 1, 2, 0},  // skipped value and block
        {"R { X = { 1 2 } A = 1 B = 2 }", -1, 2, 0},         // "= {" loses the next item
        {"R = { V { 4 5 6 } A = 1 }", 1, -1, 4},             // "=" before the block
        {"R { A = 1 Nested { A = 7 } }", 1, -1, 0},          // nested A is not ours
        {"R { A = 1 B", 1, -1, 0},                           // text ends inside
    };
    for (const auto& c : cases) {
        BraceReader top;
        top.LoadBraceText(c.text);
        top.NextToken();
        const Record r = ParseRecord(top);
        EXPECT_EQ(r.a, c.a) << c.text;
        EXPECT_EQ(r.b, c.b) << c.text;
        EXPECT_FLOAT_EQ(r.v[0], c.v0) << c.text;
    }
}

TEST(BraceReader, ParentContinuesAfterClosedChild) {
    BraceReader top;
    top.LoadBraceText("First { A = 1 B { C = 2 } } Second = 5");
    ASSERT_TRUE(top.NextToken());
    EXPECT_EQ(top.Token(), "First");
    {
        BraceReader child;
        child.OpenBlock(top);
        EXPECT_EQ(child.Token(), "{");
        ASSERT_TRUE(child.NextToken());
        EXPECT_EQ(child.Token(), "A");
        child.CloseBlock();  // the rest of the block, "}" included
    }
    ASSERT_TRUE(top.NextToken());
    EXPECT_EQ(top.Token(), "Second");
    int32_t second = 0;
    EXPECT_TRUE(top.ReadIntKey("Second", &second));
    EXPECT_EQ(second, 5);
}

TEST(BraceReader, BlockKeyWithoutBracesScansToNextBlock) {
    // "Position = 1 2 3" has no block: OpenBlock runs ahead to the next "{".
    BraceReader top;
    top.LoadBraceText("Position = 1 2 3 Next { 7 8 9 } Tail = 1");
    top.NextToken();
    float v[3] = {};
    EXPECT_TRUE(top.ReadVector3Key("Position", v));
    EXPECT_EQ(std::vector<float>(v, v + 3), (std::vector<float>{7, 8, 9}));
    EXPECT_EQ(top.Token(), "Tail");
}

TEST(BraceReader, LoadsThroughFileSystemInTextMode) {
    ScratchDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string path = dir / "scene.txt";
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("// scene\r\nFrameRate = 30\r\nName = \"x\"\r\n", file);
    std::fclose(file);

    FileSystem::ResetFileSystem(dir.Path().c_str());
    BraceReader reader;
    EXPECT_EQ(reader.LoadBraceFile("missing.txt"), 1);
    ASSERT_EQ(reader.LoadBraceFile("scene.txt"), 0);
    reader.NextToken();
    int32_t rate = 0;
    EXPECT_TRUE(reader.ReadIntKey("FrameRate", &rate));
    EXPECT_EQ(rate, 30);
    EXPECT_EQ(reader.Token(), "Name");
    reader.CloseBlock();
    FileSystem::ShutdownFileSystem();
}

}  // namespace
}  // namespace corvale
