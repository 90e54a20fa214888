// The fire's particle pass: every particle rises and wanders, takes the colour
// of its cell and goes back to the floor when it leaves the top or finds too
// little heat. Two builds give the same results to the bit: one particle at a
// time, and eight at a time with AVX2 where the processor has it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "effects/fire_grid.h"

namespace corvale {

// Particles whose cell holds less heat than this go back to the floor.
inline constexpr int32_t kFireRespawnHeat = 26;

// Puts a particle back on the floor from generator state `random` (three
// draws: x, z, speed); returns the state after them.
uint32_t RespawnFrom(FireParticle& particle, uint32_t random);

// Moves `count` particles in order by `dt` milliseconds through `heat` (the
// grid's cells; one more readable cell after the last one), colouring them
// from `palette`; draws from generator state `random` and returns the state
// after the last draw.
uint32_t MoveParticleRun(FireParticle* particles, size_t count, const int16_t* heat,
                         const uint32_t* palette, float dt, uint32_t random);

}  // namespace corvale
