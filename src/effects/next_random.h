// The one pseudo-random generator of the program.
//
// Panel jitter and the fire share a single sequence: its state is 1 when the
// program starts and is never reseeded, so a demo trembles the same way on
// every run and every caller's draws interleave in call order. Inline: the
// fire draws about 18,000 numbers per update.
#pragma once

#include <cstdint>

namespace corvale {

namespace detail {
inline uint32_t randomState = 1;
}  // namespace detail

// The draw a state gives: bits 16..30, a value from 0 to 32767.
inline int32_t RandomValue(uint32_t state) {
    return static_cast<int32_t>((state >> 16) & 0x7FFFu);
}

// One step of the generator on a caller's own state: the value NextRandom would
// return from that state. Lets tests replay the sequence without touching it.
inline int32_t StepRandom(uint32_t& state) {
    state = state * 214013u + 2531011u;
    return RandomValue(state);
}

// `steps` steps of the generator folded into one multiply and add (modulo
// 2^32). A hot loop computes several consecutive states from one, in parallel,
// instead of waiting on each step in turn.
struct RandomLeap {
    uint32_t multiplier = 1;
    uint32_t increment = 0;
    constexpr uint32_t From(uint32_t state) const { return state * multiplier + increment; }
};

constexpr RandomLeap LeapRandom(int steps) {
    RandomLeap leap;
    for (int i = 0; i < steps; ++i) {
        leap = {leap.multiplier * 214013u, leap.increment * 214013u + 2531011u};
    }
    return leap;
}

// Advances the shared state (state * 214013 + 2531011, modulo 2^32) and returns
// bits 16..30 of the new state: a value from 0 to 32767.
inline int32_t NextRandom() {
    return StepRandom(detail::randomState);
}

// The shared state as it is now, for tests that predict the next draws; reading
// it does not advance the sequence.
inline uint32_t RandomState() {
    return detail::randomState;
}

// Hands back a state taken with RandomState and stepped with StepRandom: a hot
// loop draws from a local copy and stores it once.
inline void SetRandomState(uint32_t state) {
    detail::randomState = state;
}

}  // namespace corvale
