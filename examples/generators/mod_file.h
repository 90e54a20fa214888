// ProTracker module files ("M.K.": 4 channels, 31 samples, 64-row patterns).
//
// A module is its samples (8-bit signed), its patterns and the order list
// that plays them. Notes are semitones from C-1 (0) to B-3 (35), the three
// octaves of the Amiga period table; a sample played at C-2 runs at about
// 8287 Hz (PAL), at C-3 at about 16574 Hz.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace corvale {

inline constexpr int kModChannels = 4;
inline constexpr int kModRows = 64;
inline constexpr int kModNotes = 36;
inline constexpr int kModMaxSamples = 31;
inline constexpr double kAmigaClock = 7093789.2;  // PAL

// Playback rate of a sample at `note` (0 = C-1).
double ModNoteRate(int note);

// The note named like "A-2" or "C#3" (octaves 1 to 3), or -1.
int ModNote(const char* name);

struct ModSample {
    std::string name;          // at most 22 characters are kept
    std::vector<int8_t> data;  // an even number of bytes, at most 131070
    int volume = 64;           // 0 .. 64
    int loopStart = 0;         // bytes, even
    int loopLength = 0;        // bytes, even; 0: no loop
};

// Effect numbers used by the demo's music.
enum ModEffect : uint8_t {
    MOD_ARPEGGIO = 0x0,
    MOD_VIBRATO = 0x4,
    MOD_VOLUME_SLIDE = 0xA,
    MOD_POSITION_JUMP = 0xB,
    MOD_SET_VOLUME = 0xC,
    MOD_EXTENDED = 0xE,  // 0xC0 | tick: note cut
    MOD_SET_SPEED = 0xF,
};

struct ModCell {
    int note = -1;   // -1: none
    int sample = 0;  // 1 .. 31, 0: none
    uint8_t effect = 0;
    uint8_t parameter = 0;
};

using ModRow = std::array<ModCell, kModChannels>;
using ModPattern = std::array<ModRow, kModRows>;

struct ModSong {
    std::string title;  // at most 20 characters are kept
    std::vector<ModSample> samples;
    std::vector<ModPattern> patterns;
    std::vector<int> orders;  // pattern numbers, 1 .. 128 entries
};

// The bytes of a module file. Empty (with `error` set) when the song breaks
// a limit of the format.
std::vector<uint8_t> EncodeModFile(const ModSong& song, std::string& error);

}  // namespace corvale
