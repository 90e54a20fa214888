// Command-line options. With none, the player does exactly what it always
// does: data/KestiwelSlide.txt, full screen 1024 x 768, music on the sound
// device.
#pragma once

#include <cstdint>
#include <string>

namespace corvale {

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
    int32_t startPosition = -1;    // --start POS (-1: from the beginning)
    bool watch = false;            // --watch
    bool dev = false;              // --dev
    bool stats = false;            // --stats
    bool loop = false;             // --loop
    bool trace = false;            // --trace
    bool check = false;            // --check
    bool help = false;             // --help
    bool version = false;          // --version

    bool Capturing() const { return !captureDirectory.empty(); }
};

// Parses argv. Returns false with `error` set for an unknown option or a bad
// value.
bool ParseOptions(int argc, const char* const* argv, Options& options, std::string& error);

// The --help text.
const char* UsageText();

}  // namespace corvale
