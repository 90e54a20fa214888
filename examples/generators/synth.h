// The instruments of the demo's music, synthesized: drums from swept sines
// and filtered noise, pitched sounds from band-limited harmonic sums.
//
// Every sound is a float signal in -1 .. 1 at the sample rate it is asked
// for, and the same on every run (the noise generator has a fixed seed), so
// the built module and stream do not change between builds.
#pragma once

#include <vector>

namespace corvale {

using Signal = std::vector<float>;

// A bass drum: a sine falling from about 155 Hz to 45 Hz, with a click.
Signal Kick(double rate);
// A snare: two short tones under a burst of bright noise.
Signal Snare(double rate);
// A closed (short) or open (ringing) hi-hat from high-passed noise.
Signal HiHat(double rate, bool open);
// A crash cymbal with a bass drum under its attack.
Signal KickCrash(double rate);

// A plucked bass: `attackCycles` cycles of `cycle` samples each, whose
// brightness falls from a buzzing saw to a round tone, then one cycle of that
// tone, meant to be looped. Volume falls to about half over the attack.
Signal BassPluck(int cycle, int attackCycles);

// A lead voice: a bright pulse whose edge softens over `attackCycles` cycles
// of `cycle` samples, then one sustain cycle meant to be looped.
Signal LeadVoice(int cycle, int attackCycles);

// A pad chord in just intonation: a root of `rootCycles` cycles per `loop`
// samples, doubled slightly sharp and flat for a slow chorus, with its third
// (minor 6/5 or major 5/4), fifth and octave. The signal is an attack of
// `attack` samples followed by `loop` samples that repeat seamlessly.
// `rootCycles` must be a multiple of 20 so every voice closes the loop.
Signal PadChord(int rootCycles, int loop, int attack, bool minor);

// Scales a signal so its largest magnitude is `peak`.
void Normalize(Signal& signal, float peak);

}  // namespace corvale
