// Tileable value noise: a lattice of fixed pseudo-random values, smoothly
// interpolated, that repeats every `period` lattice cells so the pictures
// made from it wrap without seams.
#pragma once

#include <cstdint>

namespace corvale {

// Noise in 0 .. 1 at (x, y) in lattice units, repeating every `period`.
float TileNoise(float x, float y, int period, uint32_t seed);

// Fractal sum of `octaves` layers of TileNoise, each twice as fine and half
// as strong, normalised to 0 .. 1. (u, v) in 0 .. 1 covers one tile; the
// first layer has `period` cells across it.
float TileFbm(float u, float v, int period, int octaves, uint32_t seed);

// A fixed pseudo-random value in 0 .. 1 for an integer point.
float Hash01(int x, int y, uint32_t seed);

}  // namespace corvale
