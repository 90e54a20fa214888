// "Kestiwel Slide", the bundled demo's tune: a four-channel module in A minor
// at 125 BPM, speed 6 (a row is 0.12 s, a 64-row pattern 7.68 s).
//
// Channels: 0 drums (kick, snare and hats take turns), 1 pad chords, 2 bass,
// 3 lead. Orders and what the demo script ties to them:
//   0 intro (pads fade in)        1 intro 2 (bass, light drums)
//   2 build (four-on-the-floor, arpeggio, snare roll)
//   3 main A   4 main B   5 main A again
//   6 breakdown (no drums)        7 build 2 (kick returns, roll)
//   8 finale A
//   9 finale B: its last half bar is a snare roll alone, then a jump back
//     to order 3, so the tune loops its main part
//  10 ending: reached only by seeking to it (the demo does at order 9, row
//     56); rows 0 to 7 play the roll again, the last chord falls on row 8
//     and fades out by row 52.
#pragma once

#include "mod_file.h"
#include "synth.h"

namespace corvale {

// The whole tune, samples synthesized.
ModSong ComposeSong();

// Converts a float signal to 8-bit sample data (padded to an even length).
std::vector<int8_t> ToSampleData(const Signal& signal);

}  // namespace corvale
