// A transition's duration as a script writes it: milliseconds ("500"), or a
// number of rows ("16r") or beats ("2b") of the music, which become
// milliseconds with the music's tempo where it is when the line runs. So a
// fade "over 16 rows" keeps its length in the music when the tempo changes.
#pragma once

#include <cstdint>
#include <string>

namespace corvale {

// The tempo a duration in rows or beats is read with.
struct MusicTempo {
    double rowMs = 0;         // one row's length
    int32_t rowsPerBeat = 4;  // rows that make a beat
};

enum class DurationUnit {
    Milliseconds,   // an integer as every integer is read ("500", "0x1F4"), or a word
    Rows,           // "16r"
    Beats,          // "2b", "0.5b"
    UnknownSuffix,  // a number with letters after it the player does not know ("2s", "500ms")
};

struct WrittenDuration {
    DurationUnit unit = DurationUnit::Milliseconds;
    double count = 0;    // rows or beats
    std::string suffix;  // UnknownSuffix: what follows the number
};

// Sorts a duration token. Rows and beats are a decimal number (sign,
// digits, a fraction) followed by r or b in either case and nothing else.
// Everything else keeps the integer reading it always had: milliseconds,
// the number of an unknown suffix included ("2s" reads as 2 ms).
WrittenDuration ReadDurationToken(const char* token);

// Rows or beats of `tempo` in whole milliseconds, rounded to the nearest
// and kept within 32 bits.
int32_t MusicalMilliseconds(const WrittenDuration& duration, const MusicTempo& tempo);

}  // namespace corvale
