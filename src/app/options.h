// Command-line options. With none, the player does exactly what it always
// does: data/KestiwelSlide.txt, full screen 1024 x 768, music on the sound
// device.
#pragma once

#include <cstdint>
#include <string>

namespace corvale {

// How --start was written: a bare number (an order, a bar or whole seconds),
// ORDER:ROW or BAR:ROW (modules and streams with a beat grid) or seconds with
// decimals (plain streams only).
enum class StartForm { Whole, OrderRow, Seconds };

// --loop-range A B: two positions written as --start's.
struct LoopRangeOption {
    int32_t startMajor = -1;  // -1: no loop
    int32_t startMinor = 0;
    StartForm startForm = StartForm::Whole;
    int32_t endMajor = -1;
    int32_t endMinor = 0;
    StartForm endForm = StartForm::Whole;
    std::string text;  // "A B" as written, for messages

    bool Given() const { return startMajor >= 0; }
};

struct Options {
    std::string workDirectory;  // -C DIR: chdir there first
    std::string scriptName = "KestiwelSlide.txt";
    bool windowed = false;  // --window
    int32_t width = 1024;   // --size WxH
    int32_t height = 768;
    bool mute = false;             // --mute
    int32_t audioOffsetMs = 0;     // --audio-offset MS
    std::string captureDirectory;  // --capture DIR
    int32_t fps = 60;              // --fps N
    int64_t maxFrames = -1;        // --frames N (-1: until the demo ends)
    int32_t startPosition = -1;    // --start POS: order or seconds (-1: from the beginning)
    int32_t startMinor = 0;        // --start's row (ORDER:ROW) or tenths (SECONDS.T)
    StartForm startForm = StartForm::Whole;
    std::string startText;      // --start as written, for messages
    LoopRangeOption loopRange;  // --loop-range A B
    std::string musicInfoFile;  // --music-info FILE
    std::string timelineFile;   // --timeline FILE.svg
    bool watch = false;         // --watch
    bool dev = false;           // --dev
    bool stats = false;         // --stats
    bool loop = false;          // --loop
    bool trace = false;         // --trace
    bool check = false;         // --check
    bool help = false;          // --help
    bool version = false;       // --version

    // --video FILE [--video-crf N]: the capture as one video file
    std::string videoFile;
    int32_t videoCrf = -1;  // -1: the codec's default
    // --video-size WxH: captured frames of that size, the picture rendered at
    // the largest size of its mode's aspect that fits, centred (0: the mode's size)
    int32_t frameWidth = 0;
    int32_t frameHeight = 0;

    bool Capturing() const { return !captureDirectory.empty() || !videoFile.empty(); }
};

// Parses a --start value into (major, minor) and its form. False when it is
// none of the forms.
bool ParseStart(const char* text, int32_t& major, int32_t& minor, StartForm& form);

// Parses argv. Returns false with `error` set for an unknown option or a bad
// value.
bool ParseOptions(int argc, const char* const* argv, Options& options, std::string& error);

// Makes the paths the caller wrote relative to its own directory absolute
// (`callerDirectory`), so that -C does not move them.
void ResolveCallerPaths(Options& options, const std::string& callerDirectory);

// The --help text.
const char* UsageText();

}  // namespace corvale
