// The global commands.
#include "script/global_commands.h"

#include <cstdio>

#include "display/display.h"
#include "music/music_player.h"
#include "tokens/tokens.h"

namespace corvale {

namespace {

constexpr int kNameToken = 300;

// Only loads the music; PlayMusic starts it. A missing file name or a failed load is noted for the
// dispatch report, while running without a music player is not counted as a failure.
void LoadMusic(DemoScript& script, const char*, const char* arguments) {
    char fileName[kNameToken];
    if (!ReadToken(fileName, sizeof fileName, arguments)) {
        script.NoteInitFailure("no file named");
        return;
    }
    MusicPlayer* music = script.Music();
    if (music == nullptr) return;
    // The library is loaded on demand, and later LoadMusic lines skip this once the flag is set.
    if ((music->Flags() & MUSIC_LIBRARY_LOADED) == 0) music->LoadAudioLibrary();
    if (music->LoadMusicFile(fileName) != 0)
        script.NoteInitFailure("music not loaded: " + music->LoadProblem());
}

void PlayMusic(DemoScript& script, const char*, const char*) {
    if (script.Music() != nullptr) script.Music()->StartMusic();
}

// A grid with values out of range is not taken (--check says why).
void SetBeatGrid(DemoScript& script, const char*, const char* arguments) {
    BeatGrid grid;
    std::string why;
    if (script.Music() != nullptr && ReadBeatGrid(arguments, grid, why))
        script.Music()->SetBeatGrid(grid);
}

void SetMusicPos(DemoScript& script, const char*, const char* arguments) {
    const int32_t position = ReadInt(arguments, 0);
    if (script.Music() != nullptr) script.Music()->SetMusicPosition(position);
}

void SetMusicVol(DemoScript& script, const char*, const char* arguments) {
    const float volume = ReadFloat(arguments, 0.0f);
    if (script.Music() != nullptr) script.Music()->SetMusicVolume(volume);
}

// Moves the cursor past the last event, so later lines are not dispatched; layers already created
// stay in the list.
void DemoEnd(DemoScript& script, const char*, const char*) {
    script.EndDemo();
}

// Leaves script.viewport as it is: a later SetViewport line with zero sizes takes up the new
// mode's full size.
void SetMode(DemoScript& script, const char*, const char* arguments) {
    // Each read moves `arguments` on, so these lines must keep the order of the words in the
    // script.
    const int32_t width = ReadInt(arguments, 0);
    const int32_t height = ReadInt(arguments, 0);
    int32_t bits = ReadInt(arguments, 0);
    if (bits == 0) bits = 32;
    Display* display = script.GetDisplay();
    if (display == nullptr || width <= 0 || height <= 0) return;
    // A copy taken before the switch, as it supplies both the full-screen choice and the mode to
    // go back to.
    const DisplayModeSettings previous = display->AppliedMode();
    const bool fullScreen = (previous.flags & MODE_FULLSCREEN) != 0;
    // The switch is tried first and 0 means success. After a failure, a previous width of 0 or
    // less means there is no earlier mode to restore.
    if (display->SetDisplayMode(width, height, bits, fullScreen,
                                MODE_MULTISAMPLE | MODE_DEPTH_KEEP | MODE_DEPTH) == 0 ||
        previous.width <= 0) {
        return;
    }
    // A mode the device cannot make would leave the demo without a picture
    // to the end: the one it had is made again instead.
    std::fprintf(stderr, "corvale: SetMode %d x %d x %d failed; staying at %d x %d\n", width,
                 height, bits, previous.width, previous.height);
    display->SetDisplayMode(previous.width, previous.height, previous.bits, fullScreen,
                            previous.flags);
}

// The alpha word steers RenderFrame unless an opaque layer or ForceNoClear overrides it: 0 keeps
// the previous frame, 255 clears, and values between fade. "0 0 0 32" packs to 0x20000000, a slow
// fade to black.
void SetFillColor(DemoScript& script, const char*, const char* arguments) {
    const int32_t red = ReadInt(arguments, 0);
    const int32_t green = ReadInt(arguments, 0);
    const int32_t blue = ReadInt(arguments, 0);
    const int32_t alpha = ReadInt(arguments, 0);
    script.fillColor = PackColor(red, green, blue, alpha);
}

void SetViewport(DemoScript& script, const char*, const char* arguments) {
    const int32_t x = ReadInt(arguments, 0);
    const int32_t y = ReadInt(arguments, 0);
    const int32_t width = ReadInt(arguments, 0);
    const int32_t height = ReadInt(arguments, 0);
    Display* display = script.GetDisplay();
    if (display == nullptr) return;
    // Clips against the mode applied at this moment; an empty result keeps the former viewport.
    ClipViewport(x, y, width, height, display->AppliedMode().width, display->AppliedMode().height,
                 script.viewport);
}

void SetBlitMode(DemoScript& script, const char*, const char* arguments) {
    script.blitMode = ReadInt(arguments, 0) != 0;
}

// While on, RenderFrame takes the same clear call as under an opaque layer, so the fill colour and
// its fade go unused.
void ForceNoClear(DemoScript& script, const char*, const char* arguments) {
    script.forceNoClear = ReadInt(arguments, 0) != 0;
}

void RetraceWait(DemoScript& script, const char*, const char* arguments) {
    script.retraceWait = ReadInt(arguments, 0) != 0;
}

}  // namespace

// Raise kGlobalCommandCount with each added entry: too small a count does not compile, and too
// large a one leaves entries with null names for the lookup to compare.
const GlobalCommandEntry kGlobalCommandTable[kGlobalCommandCount] = {
    {"LoadMusic", LoadMusic},       {"PlayMusic", PlayMusic},     {"SetMusicPos", SetMusicPos},
    {"SetMusicVol", SetMusicVol},   {"DemoEnd", DemoEnd},         {"SetMode", SetMode},
    {"SetFillColor", SetFillColor}, {"SetViewport", SetViewport}, {"SetBlitMode", SetBlitMode},
    {"ForceNoClear", ForceNoClear}, {"RetraceWait", RetraceWait}, {"SetBeatGrid", SetBeatGrid},
};

uint32_t PackColor(int32_t red, int32_t green, int32_t blue, int32_t alpha) {
    // Going through unsigned makes negative values wrap too: -1 becomes 255, 256 becomes 0 and 300
    // becomes 44. The mask keeps a channel out of its neighbours' bits.
    auto byte = [](int32_t v) { return static_cast<uint32_t>(v) & 0xFFu; };
    return byte(alpha) << 24 | byte(red) << 16 | byte(green) << 8 | byte(blue);
}

bool ClipViewport(int32_t x, int32_t y, int32_t width, int32_t height, int32_t modeWidth,
                  int32_t modeHeight, Viewport& viewport) {
    // 64-bit sums: script values are arbitrary 32-bit integers.
    int64_t w = width == 0 ? modeWidth : width;
    int64_t h = height == 0 ? modeHeight : height;
    int64_t left = x, top = y;
    // With a 640-wide mode, x = 100 and width 0 start as w = 640 and end as 540. An x of 700 makes
    // w negative, which the emptiness test below rejects.
    if (left + w > modeWidth) w = modeWidth - left;
    if (top + h > modeHeight) h = modeHeight - top;
    // The part left of the screen is cut from the width, not shifted into view: x = -100 with
    // width 300 gives left 0, width 200.
    if (left < 0) {
        w += left;
        left = 0;
    }
    if (top < 0) {
        h += top;
        top = 0;
    }
    // Also rejects negative requested sizes. Past this point the rectangle lies inside the mode,
    // so the casts back to 32 bits lose nothing.
    if (w <= 0 || h <= 0) return false;
    viewport = Viewport{static_cast<int32_t>(left), static_cast<int32_t>(top),
                        static_cast<int32_t>(w), static_cast<int32_t>(h)};
    return true;
}

}  // namespace corvale
