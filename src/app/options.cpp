// Command-line parsing.
#include "app/options.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace corvale {

namespace {

bool ParseInteger(const char* text, int64_t low, int64_t high, int64_t& value) {
    if (text == nullptr || *text == '\0') return false;
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
    value = parsed;
    return true;
}

bool ParseSize(const char* text, int32_t& width, int32_t& height) {
    const char* x = text ? std::strchr(text, 'x') : nullptr;
    if (x == nullptr) return false;
    const std::string w(text, x);
    int64_t pw = 0, ph = 0;
    if (!ParseInteger(w.c_str(), 1, 16384, pw) || !ParseInteger(x + 1, 1, 16384, ph)) return false;
    width = static_cast<int32_t>(pw);
    height = static_cast<int32_t>(ph);
    return true;
}

}  // namespace

bool ParseStart(const char* text, int32_t& major, int32_t& minor, StartForm& form) {
    if (text == nullptr) return false;
    const std::string value = text;
    const size_t colon = value.find(':');
    const size_t dot = value.find('.');
    int64_t a = 0, b = 0;
    if (colon != std::string::npos) {
        if (!ParseInteger(value.substr(0, colon).c_str(), 0, 65535, a) ||
            !ParseInteger(value.substr(colon + 1).c_str(), 0, 65535, b)) {
            return false;
        }
        form = StartForm::OrderRow;
    } else if (dot != std::string::npos) {
        // Positions of a stream are tenths: further decimals are dropped.
        const std::string fraction = value.substr(dot + 1);
        if (!ParseInteger(value.substr(0, dot).c_str(), 0, 65535, a) || fraction.empty() ||
            fraction.find_first_not_of("0123456789") != std::string::npos) {
            return false;
        }
        b = fraction[0] - '0';
        form = StartForm::Seconds;
    } else {
        if (!ParseInteger(value.c_str(), 0, 65535, a)) return false;
        form = StartForm::Whole;
    }
    major = static_cast<int32_t>(a);
    minor = static_cast<int32_t>(b);
    return true;
}

void ResolveCallerPaths(Options& options, const std::string& callerDirectory) {
    for (std::string* path : {&options.captureDirectory, &options.videoFile}) {
        if (!path->empty() && (*path)[0] != '/' && !callerDirectory.empty())
            *path = callerDirectory + "/" + *path;
    }
}

const char* UsageText() {
    return "usage: corvale [options]\n"
           "Plays data/KestiwelSlide.txt (or the archives *.zip, *.dat, *.pak) full screen.\n"
           "Keys: Esc quits, P pauses.\n"
           "\n"
           "  -C DIR            run in DIR (the directory holding data/ and the archives)\n"
           "  --script NAME     play the script NAME instead of KestiwelSlide.txt\n"
           "  --window          a resizable window instead of full screen\n"
           "  --size WxH        start-up mode size (default 1024x768)\n"
           "  --mute            no sound; the music still keeps time\n"
           "  --audio-offset MS the sound is heard MS milliseconds after it is played\n"
           "  --capture DIR     render offline into DIR/frame-NNNNNN.png and DIR/audio.wav\n"
           "  --video FILE      render offline into one video (.mp4, .mkv, .mov, .webm) with "
           "ffmpeg\n"
           "  --video-crf N     the video's quality: lower is better (default 18, .webm 31)\n"
           "  --fps N           capture frame rate (default 60)\n"
           "  --frames N        stop the capture after N frames\n"
           "  --start POS       start at music position POS: ORDER or ORDER:ROW of a module,\n"
           "                    seconds (12 or 12.5) of a stream; the events before it\n"
           "                    happen at once\n"
           "  --music-info FILE print a module's orders with their rows and start times,\n"
           "                    or a stream's length, and exit\n"
           "  --watch           reload the script when its file changes, at the same position;\n"
           "                    an ended demo holds its last frame until the next change\n"
           "  --dev             overlay with position, pass rate and playing layers;\n"
           "                    Left/Right step the music by an order (or 5 s);\n"
           "                    Space pauses the music and the timeline together\n"
           "  --loop            start again from the beginning when the demo ends\n"
           "  --stats           at the end, print the time to the first frame and where\n"
           "                    each frame's time went\n"
           "  --trace           print every dispatched event on stderr\n"
           "  --check           check the script and its assets, draw nothing\n"
           "  --help            this text\n"
           "  --version         the program's version\n";
}

bool ParseOptions(int argc, const char* const* argv, Options& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        auto needValue = [&]() {
            if (value == nullptr) error = arg + " needs a value";
            return value != nullptr;
        };
        int64_t number = 0;
        if (arg == "-C") {
            if (!needValue()) return false;
            options.workDirectory = value;
            ++i;
        } else if (arg == "--script") {
            if (!needValue()) return false;
            options.scriptName = value;
            ++i;
        } else if (arg == "--window") {
            options.windowed = true;
        } else if (arg == "--size") {
            if (!needValue()) return false;
            if (!ParseSize(value, options.width, options.height)) {
                error = "--size wants WIDTHxHEIGHT, e.g. 1024x768";
                return false;
            }
            ++i;
        } else if (arg == "--mute") {
            options.mute = true;
        } else if (arg == "--audio-offset") {
            if (!needValue()) return false;
            if (!ParseInteger(value, -10000, 10000, number)) {
                error = "--audio-offset wants milliseconds between -10000 and 10000";
                return false;
            }
            options.audioOffsetMs = static_cast<int32_t>(number);
            ++i;
        } else if (arg == "--capture") {
            if (!needValue()) return false;
            options.captureDirectory = value;
            ++i;
        } else if (arg == "--video") {
            if (!needValue()) return false;
            options.videoFile = value;
            ++i;
        } else if (arg == "--video-crf") {
            if (!needValue()) return false;
            if (!ParseInteger(value, 0, 63, number)) {
                error = "--video-crf wants a number from 0 to 63";
                return false;
            }
            options.videoCrf = static_cast<int32_t>(number);
            ++i;
        } else if (arg == "--fps") {
            if (!needValue()) return false;
            if (!ParseInteger(value, 1, 1000, number)) {
                error = "--fps wants a number from 1 to 1000";
                return false;
            }
            options.fps = static_cast<int32_t>(number);
            ++i;
        } else if (arg == "--frames") {
            if (!needValue()) return false;
            if (!ParseInteger(value, 0, INT64_C(1) << 40, number)) {
                error = "--frames wants a number of frames";
                return false;
            }
            options.maxFrames = number;
            ++i;
        } else if (arg == "--start") {
            if (!needValue()) return false;
            if (!ParseStart(value, options.startPosition, options.startMinor, options.startForm)) {
                error = "--start wants ORDER, ORDER:ROW or SECONDS.TENTHS (0 to 65535), not " +
                        std::string(value);
                return false;
            }
            options.startText = value;
            ++i;
        } else if (arg == "--music-info") {
            if (!needValue()) return false;
            options.musicInfoFile = value;
            ++i;
        } else if (arg == "--watch") {
            options.watch = true;
        } else if (arg == "--dev") {
            options.dev = true;
        } else if (arg == "--loop") {
            options.loop = true;
        } else if (arg == "--stats") {
            options.stats = true;
        } else if (arg == "--trace") {
            options.trace = true;
        } else if (arg == "--check") {
            options.check = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else {
            error = "unknown option " + arg;
            return false;
        }
    }
    if (!options.captureDirectory.empty() && !options.videoFile.empty()) {
        error = "--capture and --video do not go together: make the video from the frames";
        return false;
    }
    return true;
}

}  // namespace corvale
