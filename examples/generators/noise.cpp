/*
 * Hashes lattice points into fixed values, blends the four around a point, and sums finer layers
 * of that. No state is kept, so equal arguments give equal results.
 */
#include "noise.h"

#include <cmath>

namespace corvale {

float Hash01(int x, int y, uint32_t seed) {
    uint32_t h =
        seed ^ (static_cast<uint32_t>(x) * 0x27D4EB2Du) ^ (static_cast<uint32_t>(y) * 0x165667B1u);
    h ^= h >> 15;
    h *= 0x85EBCA77u;
    h ^= h >> 13;
    h *= 0xC2B2AE3Du;
    h ^= h >> 16;
    // Dividing by 2^24 - 1 lets both 0 and 1 occur.
    return static_cast<float>(h & 0xFFFFFF) / 16777215.0f;
}

float TileNoise(float x, float y, int period, uint32_t seed) {
    const float fx = std::floor(x), fy = std::floor(y);
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    // The second modulo handles negatives: with period 4, -1 becomes 3.
    auto wrap = [period](int v) { return ((v % period) + period) % period; };
    auto smooth = [](float t) { return t * t * (3 - 2 * t); };
    const float tx = smooth(x - fx), ty = smooth(y - fy);
    const float a = Hash01(wrap(ix), wrap(iy), seed), b = Hash01(wrap(ix + 1), wrap(iy), seed);
    const float c = Hash01(wrap(ix), wrap(iy + 1), seed),
                d = Hash01(wrap(ix + 1), wrap(iy + 1), seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

float TileFbm(float u, float v, int period, int octaves, uint32_t seed) {
    float sum = 0, weight = 1, total = 0;
    int cells = period;
    for (int i = 0; i < octaves; ++i) {
        sum +=
            weight * TileNoise(u * cells, v * cells, cells, seed + static_cast<uint32_t>(i) * 101u);
        total += weight;
        weight *= 0.5f;
        // Cells and coordinates double together, so each layer still repeats over the same tile.
        cells *= 2;
    }
    return sum / total;
}

}  // namespace corvale
