// Command-line parsing.
#include "app/options.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "files/disk.h"

namespace corvale {

namespace {

// Reads a whole decimal number and writes `value` only when the entire text converts and lies in
// low..high, so a caller's variable keeps its old content on failure. strtoll's own leniency
// remains: leading blanks and a plus sign pass, while "12x" does not.
bool ParseInteger(const char* text, int64_t low, int64_t high, int64_t& value) {
    // Empty text needs its own test: strtoll would return 0 with `end` on the terminator, which
    // would pass for a real 0.
    if (text == nullptr || *text == '\0') return false;
    // strtoll sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would make a good number fail.
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text, &end, 10);
    // Text without digits is caught here too: strtoll then leaves `end` at the start, so "abc"
    // stops at 'a' rather than at the terminator.
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

// Splits at the first 'x' and needs a number from 1 to 16384 on each side. "1024x768" gives 1024
// and 768; "x768" fails on its empty half and "1024x768x2" on the "768x2" left after the split.
bool ParseSize(const char* text, int32_t& width, int32_t& height) {
    const char* x = text ? std::strchr(text, 'x') : nullptr;
    if (x == nullptr) return false;
    const std::string w(text, x);
    int64_t pw = 0, ph = 0;
    if (!ParseInteger(w.c_str(), 1, 16384, pw) || !ParseInteger(x + 1, 1, 16384, ph)) return false;
    // Both halves have parsed by now, so a bad height cannot leave a new width behind.
    width = static_cast<int32_t>(pw);
    height = static_cast<int32_t>(ph);
    return true;
}

// Sets a --start value; false with `error` set when it is none of the forms.
bool ApplyStart(const char* value, Options& options, std::string& error) {
    if (!ParseStart(value, options.startPosition, options.startMinor, options.startForm)) {
        error = "--start wants ORDER, ORDER:ROW, BAR:ROW or SECONDS.TENTHS (0 to 65535), not " +
                std::string(value);
        return false;
    }
    // Kept only once the value has parsed, so the text and the parsed position belong together.
    options.startText = value;
    return true;
}

// Sets --loop-range's two positions, given as "A B"; false with `error` set
// when either is none of --start's forms or B does not come after A.
bool ApplyLoopRange(const char* value, Options& options, std::string& error) {
    const std::string text = value;
    // ParseOptions joins the two values with one space, so the first space separates A from B.
    // With "3 5:16", A is order 3 and B is order 5, row 16.
    const size_t space = text.find(' ');
    LoopRangeOption& loop = options.loopRange;
    if (space == std::string::npos ||
        !ParseStart(text.substr(0, space).c_str(), loop.startMajor, loop.startMinor,
                    loop.startForm) ||
        !ParseStart(text.substr(space + 1).c_str(), loop.endMajor, loop.endMinor, loop.endForm)) {
        // A may already be stored when B turns out bad. Resetting the whole range puts startMajor
        // back to -1, so Given() is false again.
        loop = {};
        error =
            "--loop-range wants two positions A B, each ORDER, ORDER:ROW or SECONDS.TENTHS "
            "(0 to 65535), not " +
            text;
        return false;
    }
    // Pairs compare the major part first and the minor part only on a tie: "4:32 5" passes because
    // (5,0) is after (4,32), while "4:32 4:16" and two equal positions are refused.
    if (std::make_pair(loop.endMajor, loop.endMinor) <=
        std::make_pair(loop.startMajor, loop.startMinor)) {
        loop = {};
        error = "--loop-range " + text + ": its end B must come after its start A";
        return false;
    }
    loop.text = text;
    return true;
}

// One command-line option: its spellings, its value's name (null for a
// switch; names separated by spaces for an option that takes several
// values), its help lines and what it does to the options. The parser and the
// --help text are both made from the table below.
struct OptionSpec {
    // Matched exactly and case-sensitively by FindOption.
    const char* name;
    const char* alias;     // a second spelling, or null; not in the help
    const char* argument;  // the value's name in the help; null: the option takes none
    // Must not be null, as MakeUsageText reads it unchecked. A '\n' goes between lines, not after
    // the last one.
    const char* help;      // lines separated by '\n'
    // Applies the option (`value` is null for a switch; several values come
    // joined by spaces); false with `error` set for a bad value.
    bool (*apply)(const char* value, Options& options, std::string& error);
};

// A whole number from `low` to `high` into `field`, or `message` as the error.
template <typename Field>
bool SetInteger(const char* value, int64_t low, int64_t high, Field& field, const char* message,
                std::string& error) {
    // Parsed at 64 bits and narrowed afterwards without a further check, so low and high must both
    // fit the type of `field`. On failure the field keeps its value.
    int64_t number = 0;
    if (!ParseInteger(value, low, high, number)) {
        error = message;
        return false;
    }
    field = static_cast<Field>(number);
    return true;
}

// The rows' order is the order of the help text. Each lambda must stay without captures, since
// `apply` is a plain function pointer. The switches return the result of their assignment, which
// is true and so also reports success.
const OptionSpec kOptionTable[] = {
    {"-C", nullptr, "DIR", "run in DIR (the directory holding data/ and the archives)",
     [](const char* v, Options& o, std::string&) {
         o.workDirectory = v;
         return true;
     }},
    {"--script", nullptr, "NAME", "play the script NAME instead of KestiwelSlide.txt",
     [](const char* v, Options& o, std::string&) {
         o.scriptName = v;
         return true;
     }},
    {"--window", nullptr, nullptr, "a resizable window instead of full screen",
     [](const char*, Options& o, std::string&) { return o.windowed = true; }},
    {"--size", nullptr, "WxH", "start-up mode size (default 1024x768)",
     [](const char* v, Options& o, std::string& error) {
         if (ParseSize(v, o.width, o.height)) return true;
         error = "--size wants WIDTHxHEIGHT, e.g. 1024x768";
         return false;
     }},
    {"--mute", nullptr, nullptr, "no sound; the music still keeps time",
     [](const char*, Options& o, std::string&) { return o.mute = true; }},
    {"--audio-offset", nullptr, "MS", "the sound is heard MS milliseconds after it is played",
     [](const char* v, Options& o, std::string& error) {
         // A negative value such as -500 gets here because ParseOptions takes the argument after
         // the option as its value, even when it begins with a dash.
         return SetInteger(v, -10000, 10000, o.audioOffsetMs,
                           "--audio-offset wants milliseconds between -10000 and 10000", error);
     }},
    {"--capture", nullptr, "DIR", "render offline into DIR/frame-NNNNNN.png and DIR/audio.wav",
     [](const char* v, Options& o, std::string&) {
         o.captureDirectory = v;
         return true;
     }},
    {"--video", nullptr, "FILE",
     "render offline into one video (.mp4, .mkv, .mov, .webm) with ffmpeg",
     [](const char* v, Options& o, std::string&) {
         o.videoFile = v;
         return true;
     }},
    {"--video-crf", nullptr, "N", "the video's quality: lower is better (default 18, .webm 31)",
     [](const char* v, Options& o, std::string& error) {
         // The range starts at 0, so the default of -1 still means that no quality was given.
         return SetInteger(v, 0, 63, o.videoCrf, "--video-crf wants a number from 0 to 63", error);
     }},
    {"--video-size", nullptr, "WxH",
     "frames of WxH (--video or --capture): the picture rendered at\n"
     "the largest size of its aspect that fits, with black bars",
     [](const char* v, Options& o, std::string& error) {
         // A parsed size is at least 1x1, so frameWidth stays 0 exactly when no size was accepted;
         // ParseOptions relies on that in its later check.
         if (ParseSize(v, o.frameWidth, o.frameHeight)) return true;
         error = "--video-size wants WIDTHxHEIGHT, e.g. 1920x1080";
         return false;
     }},
    {"--fps", nullptr, "N", "capture frame rate (default 60)",
     [](const char* v, Options& o, std::string& error) {
         return SetInteger(v, 1, 1000, o.fps, "--fps wants a number from 1 to 1000", error);
     }},
    {"--frames", nullptr, "N", "stop after N frames (of the capture, or played)",
     [](const char* v, Options& o, std::string& error) {
         // 0 is a real limit: MainLoop::Step compares the pass count with it before running a
         // pass, so nothing is played. Unlimited is -1, which cannot be typed here.
         return SetInteger(v, 0, INT64_C(1) << 40, o.maxFrames, "--frames wants a number of frames",
                           error);
     }},
    {"--start", nullptr, "POS",
     "start at music position POS: ORDER or ORDER:ROW of a module,\n"
     "seconds (12 or 12.5) of a stream, BAR or BAR:ROW of a stream\n"
     "with a beat grid; the events before it happen at once",
     ApplyStart},
    {"--music-info", nullptr, "FILE",
     "print a module's orders with their rows and start times,\n"
     "or a stream's length (and its bars by the script's beat grid),\n"
     "and exit",
     [](const char* v, Options& o, std::string&) {
         o.musicInfoFile = v;
         return true;
     }},
    {"--timeline", nullptr, "FILE",
     "draw the script over its music into FILE (SVG) and exit:\n"
     "a row per layer, the music's positions and loudness,\n"
     "the problems --check finds in red",
     [](const char* v, Options& o, std::string&) {
         o.timelineFile = v;
         return true;
     }},
    {"--loop-range", nullptr, "A B",
     "play from position A to position B (as --start writes them)\n"
     "over and over, restarting the script at A each time",
     ApplyLoopRange},
    {"--watch", nullptr, nullptr,
     "reload the script when its file changes, at the same position;\n"
     "an ended demo holds its last frame until the next change",
     [](const char*, Options& o, std::string&) { return o.watch = true; }},
    {"--dev", nullptr, nullptr,
     "overlay with position, pass rate and playing layers;\n"
     "Left/Right step the music by an order or a bar (or 5 s);\n"
     "Space pauses the music and the timeline together;\n"
     "I/O set the loop's start/end here, Backspace clears it",
     [](const char*, Options& o, std::string&) { return o.dev = true; }},
    {"--loop", nullptr, nullptr, "start again from the beginning when the demo ends",
     [](const char*, Options& o, std::string&) { return o.loop = true; }},
    {"--stats", nullptr, nullptr,
     "at the end, print the time to the first frame and where\n"
     "each frame's time went",
     [](const char*, Options& o, std::string&) { return o.stats = true; }},
    {"--trace", nullptr, nullptr, "print every dispatched event on stderr",
     [](const char*, Options& o, std::string&) { return o.trace = true; }},
    {"--check", nullptr, nullptr, "check the script and its assets, draw nothing",
     [](const char*, Options& o, std::string&) { return o.check = true; }},
    {"--help", "-h", nullptr, "this text",
     [](const char*, Options& o, std::string&) { return o.help = true; }},
    {"--version", nullptr, nullptr, "the program's version",
     [](const char*, Options& o, std::string&) { return o.version = true; }},
};

// How many values follow the option: one per name in its `argument`.
int ValueCount(const OptionSpec& spec) {
    // Counts the spaces between names, so "FILE" gives 1 and "A B" gives 2. A doubled or trailing
    // space in a table row would make the parser demand an extra value.
    if (spec.argument == nullptr) return 0;
    const std::string names = spec.argument;
    return 1 + static_cast<int>(std::count(names.begin(), names.end(), ' '));
}

// Returns a pointer into the static table, or null for an unknown spelling. The whole argument
// must match, so "--size=640x480" is not found; the value has to be a separate argument.
const OptionSpec* FindOption(const std::string& arg) {
    for (const OptionSpec& spec : kOptionTable) {
        if (arg == spec.name || (spec.alias != nullptr && arg == spec.alias)) return &spec;
    }
    return nullptr;
}

// The help text: the header, then each option's name and value name in a
// column of 17 and its help lines beside it.
std::string MakeUsageText() {
    constexpr size_t kColumn = 17;
    std::string text =
        "usage: corvale [options]\n"
        "Plays data/KestiwelSlide.txt (or the archives *.zip, *.dat, *.pak) full screen.\n"
        "Keys: Esc quits, P pauses.\n"
        "\n";
    for (const OptionSpec& spec : kOptionTable) {
        std::string left = spec.name;
        if (spec.argument != nullptr) left += std::string(" ") + spec.argument;
        // Pads short entries to the column but never cuts a long one. "--music-info FILE" is
        // exactly 17 characters; anything longer would push its first help line to the right.
        left.resize(std::max(left.size(), kColumn), ' ');
        const char* line = spec.help;
        // Only the first line carries the option's name; the following ones get blanks of the same
        // width.
        for (bool first = true; *line != '\0'; first = false) {
            const char* end = std::strchr(line, '\n');
            const size_t length = end != nullptr ? size_t(end - line) : std::strlen(line);
            text += "  " + (first ? left : std::string(kColumn, ' ')) + " ";
            text.append(line, length);
            text += '\n';
            // Steps over the newline when there is one. After the last line it lands on the
            // terminator, which ends the loop.
            line += length + (end != nullptr ? 1 : 0);
        }
    }
    return text;
}

}  // namespace

// The separator picks the form, a colon before a dot: "4:32" is OrderRow, "12.5" is Seconds and
// "12" is Whole. The three outputs are written only once all parts are valid, so a refused text
// changes none of them.
bool ParseStart(const char* text, int32_t& major, int32_t& minor, StartForm& form) {
    if (text == nullptr) return false;
    const std::string value = text;
    const size_t colon = value.find(':');
    const size_t dot = value.find('.');
    int64_t a = 0, b = 0;
    if (colon != std::string::npos) {
        // Both sides must hold a number, so "4:" and ":32" are refused.
        if (!ParseInteger(value.substr(0, colon).c_str(), 0, 65535, a) ||
            !ParseInteger(value.substr(colon + 1).c_str(), 0, 65535, b)) {
            return false;
        }
        form = StartForm::OrderRow;
    } else if (dot != std::string::npos) {
        // Positions of a stream are tenths: further decimals are dropped.
        const std::string fraction = value.substr(dot + 1);
        // The fraction is checked digit by digit instead of with ParseInteger, which would let a
        // sign through and limit its length. "12." and ".5" both fail.
        if (!ParseInteger(value.substr(0, dot).c_str(), 0, 65535, a) || fraction.empty() ||
            fraction.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
        // Cuts rather than rounds: "12.59" becomes 12 seconds and 5 tenths.
        b = fraction[0] - '0';
        form = StartForm::Seconds;
    } else {
        // b stays 0, so "12" yields the same pair as "12:0" or "12.0"; only `form` tells them
        // apart.
        if (!ParseInteger(value.c_str(), 0, 65535, a)) return false;
        form = StartForm::Whole;
    }
    major = static_cast<int32_t>(a);
    minor = static_cast<int32_t>(b);
    return true;
}

void ResolveCallerPaths(Options& options, const std::string& callerDirectory) {
    for (std::string* path :
         {&options.captureDirectory, &options.videoFile, &options.timelineFile}) {
        // An empty path means the option was not given and must stay empty: joining it to the
        // directory would make Capturing() true without any capture being asked for.
        if (!path->empty() && !IsAbsolutePath(*path) && !callerDirectory.empty())
            *path = JoinPath(callerDirectory, *path);
    }
}

const char* UsageText() {
    // Built on the first call and kept until the program ends, so the returned pointer stays valid
    // and callers must not free it.
    static const std::string text = MakeUsageText();
    return text.c_str();
}

// Applies the options from left to right, so a repeated one overrides the earlier. It stops at the
// first error, with the options before it already applied; `options` is then only partly filled.
bool ParseOptions(int argc, const char* const* argv, Options& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const OptionSpec* spec = FindOption(arg);
        if (spec == nullptr) {
            error = "unknown option " + arg;
            return false;
        }
        std::string value;
        if (spec->argument != nullptr) {
            const int count = ValueCount(*spec);
            // The last value would sit at i + count, which must be below argc. "corvale
            // --loop-range 3" has argc 3 and i 1, so 1 + 2 >= 3 reports the missing value.
            if (i + count >= argc) {
                error = arg + (count == 1 ? " needs a value"
                                          : " needs " + std::to_string(count) +
                                                " values: " + spec->argument);
                return false;
            }
            // Advances i past the values, so the outer loop goes on at the next option.
            for (int n = 0; n < count; ++n) value += (n == 0 ? "" : " ") + std::string(argv[++i]);
        }
        // The pointer is good only during this call, so an `apply` that keeps the text has to copy
        // it into a string.
        if (!spec->apply(spec->argument != nullptr ? value.c_str() : nullptr, options, error))
            return false;
    }
    // Combinations are checked after the loop, when every option is known, so their order on the
    // command line does not matter.
    if (!options.captureDirectory.empty() && !options.videoFile.empty()) {
        error = "--capture and --video do not go together: make the video from the frames";
        return false;
    }
    if (options.frameWidth > 0 && !options.Capturing()) {
        error = "--video-size sizes the frames of --video or --capture";
        return false;
    }
    if (options.loopRange.Given() && options.loop) {
        error = "--loop-range and --loop do not go together: the range already goes round";
        return false;
    }
    // A negative maxFrames means --frames was not given; any typed count, even 0, satisfies this.
    if (options.loopRange.Given() && options.Capturing() && options.maxFrames < 0) {
        error = "--loop-range never ends: a capture with it needs --frames N";
        return false;
    }
    return true;
}

}  // namespace corvale
