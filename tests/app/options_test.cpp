// Command-line options: defaults, every option, and refused values.
#include "app/options.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "files/disk.h"

namespace corvale {
namespace {

// Runs argument lists through ParseOptions and checks the fields or the error text that come out.
// Parse puts a program name in front, because ParseOptions takes the argc and argv of main; it
// works on its own copy of the list, so the callers' tables stay as they are. The later tests go
// past plain parsing: the help text is read back and fed to the parser, start positions are split
// into their parts, and relative paths are joined to the caller's directory.
bool Parse(std::vector<const char*> args, Options& options, std::string& error) {
    args.insert(args.begin(), "corvale");
    return ParseOptions(static_cast<int>(args.size()), args.data(), options, error);
}

TEST(Options, DefaultsAreThePlainPlayer) {
    Options options;
    std::string error;
    ASSERT_TRUE(Parse({}, options, error));
    EXPECT_EQ(options.scriptName, "KestiwelSlide.txt");
    EXPECT_FALSE(options.windowed);
    EXPECT_EQ(options.width, 1024);
    EXPECT_EQ(options.height, 768);
    EXPECT_FALSE(options.Capturing());
    EXPECT_EQ(options.fps, 60);
}

TEST(Options, EveryOption) {
    Options options;
    std::string error;
    // The value -40 begins with a dash and must still be taken as the offset, not as another
    // option. The two sizes differ on purpose, since --size fills width and height while
    // --video-size fills frameWidth and frameHeight.
    ASSERT_TRUE(
        Parse({"-C",           "demo",     "--script",       "x.txt", "--window",  "--size",
               "800x600",      "--mute",   "--audio-offset", "-40",   "--capture", "out",
               "--fps",        "30",       "--frames",       "12",    "--trace",   "--check",
               "--start",      "7",        "--watch",        "--dev", "--stats",   "--loop",
               "--video-size", "1920x1080"},
              options, error))
        << error;
    EXPECT_EQ(options.workDirectory, "demo");
    EXPECT_EQ(options.scriptName, "x.txt");
    EXPECT_TRUE(options.windowed);
    EXPECT_EQ(options.width, 800);
    EXPECT_EQ(options.height, 600);
    EXPECT_TRUE(options.mute);
    EXPECT_EQ(options.audioOffsetMs, -40);
    EXPECT_EQ(options.captureDirectory, "out");
    EXPECT_EQ(options.fps, 30);
    EXPECT_EQ(options.maxFrames, 12);
    EXPECT_EQ(options.frameWidth, 1920);
    EXPECT_EQ(options.frameHeight, 1080);
    EXPECT_TRUE(options.trace);
    EXPECT_TRUE(options.check);
    EXPECT_EQ(options.startPosition, 7);
    EXPECT_TRUE(options.watch);
    EXPECT_TRUE(options.dev);
    EXPECT_TRUE(options.stats);
    EXPECT_TRUE(options.loop);
}

// The help text and the parser come from one table: every option the help
// shows is accepted as it shows it (with a value when it names one), and its
// text starts in the same column.
TEST(Options, UsageListsWhatTheParserTakes) {
    std::istringstream usage(UsageText());
    std::string line;
    int listed = 0;
    while (std::getline(usage, line)) {
        // With a search position of 0, rfind can match just at the start of the line, so this
        // skips headings and continuation lines.
        if (line.rfind("  -", 0) != 0) continue;
        ++listed;
        std::istringstream words(line);
        std::string name, value;
        words >> name >> value;
        // Must stop the test when it fails, since characters 19 and 20 are read next. Together the
        // checks put the description at index 20 with a space before it.
        ASSERT_GT(line.size(), 21u) << line;
        EXPECT_EQ(line[19], ' ') << line;
        EXPECT_NE(line[20], ' ') << line;
        // A value's name is upper case ("DIR", "WxH") and ends before the text.
        const bool takesValue = !value.empty() &&
                                std::isupper(static_cast<unsigned char>(value[0])) &&
                                line.find(value) + value.size() <= 19;
        Options options;
        std::string error;
        const bool size = name == "--size" || name == "--video-size";
        // The help gives a value's name but not its legal range, so the sample is picked here. An
        // option that refuses 7 needs its own case in this line.
        const char* sample = size ? "800x600" : name == "--video-crf" ? "20" : "7";
        std::vector<const char*> args = {name.c_str()};
        if (takesValue) args.push_back(sample);
        // Each further upper-case word before the text names one more value.
        for (std::string more; takesValue && words >> more;) {
            // The index found is that of the space before the word, so adding the word's length
            // gives its last character. In a line starting "  --loop-range A B ", the space before
            // B is at 16 and 16 + 1 = 17 is below 19, so B counts as a value; a word of the
            // description lies further right and ends the loop.
            const size_t at = line.find(" " + more + " ");
            if (!std::isupper(static_cast<unsigned char>(more[0])) || at == std::string::npos ||
                at + more.size() >= 19) {
                break;
            }
            // Higher than the 7 given first, so that a pair which must rise, as in --loop-range,
            // is accepted.
            args.push_back("8");
        }
        // Frames have a size only in a capture.
        if (name == "--video-size") args.insert(args.end(), {"--capture", "out"});
        EXPECT_TRUE(Parse(args, options, error)) << line << ": " << error;
    }
    // Keeps the loop from passing because no line matched; a new option in the help has to raise
    // this number.
    EXPECT_EQ(listed, 24);
}

TEST(Options, RefusedValues) {
    // Some of these are well formed and refused for their size alone, such as 20000 for
    // --audio-offset and 70000 as an order. The last entry has a good size but no capture to go
    // with it.
    const std::vector<std::vector<const char*>> bad = {
        {"--size", "800"},
        {"--size", "0x600"},
        {"--size", "800x"},
        {"--fps", "0"},
        {"--fps", "abc"},
        {"--frames", "-1"},
        {"--script"},
        {"--bogus"},
        {"--audio-offset", "20000"},
        {"--start", "-1"},
        {"--start", "x"},
        {"--start"},
        {"--start", "3:"},
        {"--start", ":4"},
        {"--start", "3.x"},
        {"--start", "3."},
        {"--start", "1:2:3"},
        {"--start", "70000:0"},
        {"--music-info"},
        {"--video-size", "1920", "--capture", "out"},
        {"--video-size", "1920x1080"},
    };
    for (const auto& args : bad) {
        Options options;
        std::string error;
        EXPECT_FALSE(Parse(args, options, error)) << args[0];
        // A refusal must come with a message; its wording is left open here.
        EXPECT_FALSE(error.empty());
    }
}

// --loop-range takes two of --start's positions, B after A; it does not go
// with --loop, and a capture with it (which never ends) needs --frames.
TEST(Options, LoopRangeTakesTwoPositions) {
    Options options;
    std::string error;
    // The two ends need not share a form: the start is ORDER:ROW and the end a bare 6, which reads
    // as 6 with minor 0.
    ASSERT_TRUE(
        Parse({"--loop-range", "4:16", "6", "--video", "a.mp4", "--frames", "9"}, options, error))
        << error;
    const LoopRangeOption& loop = options.loopRange;
    EXPECT_TRUE(loop.Given());
    EXPECT_EQ(loop.startMajor, 4);
    EXPECT_EQ(loop.startMinor, 16);
    EXPECT_EQ(loop.startForm, StartForm::OrderRow);
    EXPECT_EQ(loop.endMajor, 6);
    EXPECT_EQ(loop.endMinor, 0);
    EXPECT_EQ(loop.text, "4:16 6");
    EXPECT_EQ(options.startPosition, -1);  // the run starts at the loop's start

    // Each error here is just the beginning of the expected message. The 12.5 12.5 case shows that
    // an end equal to the start is refused too, not only an earlier one.
    const struct {
        std::vector<const char*> args;
        const char* error;
    } refused[] = {
        {{"--loop-range", "3"}, "--loop-range needs 2 values: A B"},
        {{"--loop-range", "1", "x"}, "--loop-range wants two positions A B, each ORDER"},
        {{"--loop-range", "2", "1"}, "--loop-range 2 1: its end B must come after its start A"},
        {{"--loop-range", "12.5", "12.5"}, "--loop-range 12.5 12.5: its end B must come"},
        {{"--loop-range", "1", "2", "--loop"}, "--loop-range and --loop do not go together"},
        {{"--capture", "out", "--loop-range", "1", "2"},
         "--loop-range never ends: a capture with it needs --frames N"},
    };
    for (const auto& c : refused) {
        Options refusedOptions;
        EXPECT_FALSE(Parse(c.args, refusedOptions, error)) << c.error;
        // A result of 0 means the message starts with the expected text; whatever follows it may
        // change freely.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

TEST(Options, StartForms) {
    const struct {
        const char* text;
        int32_t major, minor;
        StartForm form;
    } cases[] = {
        {"7", 7, 0, StartForm::Whole},
        {"4:16", 4, 16, StartForm::OrderRow},
        {"12.5", 12, 5, StartForm::Seconds},
        {"12.25", 12, 2, StartForm::Seconds},  // tenths: the rest is dropped
        {"0:0", 0, 0, StartForm::OrderRow},
    };
    for (const auto& c : cases) {
        // Neither -1 is a value the table expects, so a part that ParseStart left unset would
        // show.
        int32_t major = -1, minor = -1;
        StartForm form = StartForm::Whole;
        ASSERT_TRUE(ParseStart(c.text, major, minor, form)) << c.text;
        EXPECT_EQ(major, c.major) << c.text;
        EXPECT_EQ(minor, c.minor) << c.text;
        EXPECT_EQ(form, c.form) << c.text;
    }
}

TEST(Options, CallerPathsStayTheCallers) {
#if defined(_WIN32)
    const std::string caller = "C:\\Users\\me";
    // A drive path and a network share must both count as absolute.
    const std::vector<std::string> absolute = {"D:\\frames", "\\\\server\\share\\frames"};
    const std::string joined = caller + "\\out";
#else
    const std::string caller = "/home/me";
    const std::vector<std::string> absolute = {"/tmp/frames"};
    const std::string joined = caller + "/out";
#endif
    Options options;
    options.captureDirectory = "out";
    options.timelineFile = "demo.svg";
    ResolveCallerPaths(options, caller);
    EXPECT_EQ(options.captureDirectory, joined);
    EXPECT_EQ(options.timelineFile, JoinPath(caller, "demo.svg"));
    for (const std::string& path : absolute) {
        options.captureDirectory = path;
        // Resolves the same options again, now with an absolute directory, which must come back
        // unchanged.
        ResolveCallerPaths(options, caller);
        EXPECT_EQ(options.captureDirectory, path);
    }
}

}  // namespace
}  // namespace corvale
