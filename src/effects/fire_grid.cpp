// The fire simulation: floor feeding, the rising heat stencil, particles and
// the palette.
//
// The stencil is the hot loop (about 235,000 seven-point sums per update), so
// it runs over whole rows of contiguous cells, without branches, in a form
// the compiler vectorises; border columns are masked rather than fixed up.
// It works in place, from the top level down: a level's new heat needs only
// its own old cells and those of the two levels below it, which are still
// old when it is computed. One grid of 512 KiB stays in the processor's
// cache beside the particles, where a second grid to write into would not.
#include "effects/fire_grid.h"

#include <algorithm>
#include <cmath>

#include "effects/fire_particle_pass.h"
#include "effects/next_random.h"

namespace corvale {
namespace {

// 0 for the border columns of a row, all ones inside: the stencil runs over
// whole rows and masks its results, so no border is fixed up afterwards.
alignas(64) constexpr int16_t kInnerColumns[kFireSide] = {
    0,  -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0};

// Processors with AVX2, and those with AVX-512, get builds of their own (16 or
// 32 cells per step) of the stencils, chosen at load time. Windows programs
// have no load-time choice (no ifunc): there the stencils take 8 cells a step.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(_WIN32)
#define CORVALE_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define CORVALE_VECTOR_CLONES
#endif

// A level's new heat, computed over its old heat from the two levels below
// it (the one beneath spreads up into this one). The sideways neighbours of a
// border column lie in the next or previous row (never outside the level),
// and its result is masked to 0. Each cell is read before it is written.
CORVALE_VECTOR_CLONES
void SpreadLevel(const int16_t* __restrict below, const int16_t* __restrict here,
                 int16_t* __restrict level) {
    for (int row = 1; row < kFireSide - 1; ++row) {
        const int start = row * kFireSide;
        for (int column = 0; column < kFireSide; ++column) {
            const int i = start + column;
            const int sum = here[i] + here[i - kFireSide] + here[i + kFireSide] + here[i - 1] +
                            here[i + 1] + below[i] + level[i];
            level[i] = static_cast<int16_t>(SpreadHeatNarrow(static_cast<int16_t>(sum)) &
                                            kInnerColumns[column]);
        }
    }
    std::fill(level, level + kFireSide, 0);
    std::fill(level + kFireLevelCells - kFireSide, level + kFireLevelCells, 0);
}

// Level 1 from the floor: its centre counts twice, nothing comes from above.
CORVALE_VECTOR_CLONES
void SpreadFloor(const int16_t* __restrict floor, int16_t* __restrict out) {
    std::fill(out, out + kFireSide, 0);
    for (int row = 1; row < kFireSide - 1; ++row) {
        const int start = row * kFireSide;
        for (int column = 0; column < kFireSide; ++column) {
            const int i = start + column;
            const int sum = 2 * floor[i] + floor[i - kFireSide] + floor[i + kFireSide] +
                            floor[i - 1] + floor[i + 1];
            out[i] = static_cast<int16_t>(SixthNarrow(static_cast<int16_t>(sum)) &
                                          kInnerColumns[column]);
        }
    }
    std::fill(out + kFireLevelCells - kFireSide, out + kFireLevelCells, 0);
}

}  // namespace

void RespawnParticle(FireParticle& particle) {
    SetRandomState(RespawnFrom(particle, RandomState()));
}

uint32_t FirePaletteEntry(int index) {
    const uint32_t i = static_cast<uint32_t>(std::clamp(index, 0, 255));
    if (i < 26) {
        // A half sine wave of alpha over black: the coolest particles fade
        // in and out again before the red starts.
        const float wave = 128.0f * std::sin(static_cast<float>(i) * 0.12083049f);
        return static_cast<uint32_t>(static_cast<int32_t>(wave)) << 24;
    }
    if (i < 58) return (2 * (i - 26)) << 24 | 0xFF0000u;
    if (i < 90) return 0x40FF0000u | (255 * (i - 58) / 32) << 8;
    if (i < 150) return 0x40FFFF00u | 255 * (i - 90) / 60;
    return 0x40FFFFFFu;
}

FireGrid::FireGrid() : heat_(kFireCells + 1, 0), particles_(kFireParticleCount) {
    for (FireParticle& particle : particles_) particle = {0.0f, 0.0f, 0.0f, 0.0f, 0u};
}

void FireGrid::Reset() {
    std::fill(heat_.begin(), heat_.begin() + kFireLevelCells, kFireColdFloor);
    // The levels above start empty: the first updates read them, and zero
    // keeps every sum small.
    std::fill(heat_.begin() + kFireLevelCells, heat_.end(), 0);
    for (FireParticle& particle : particles_) RespawnParticle(particle);
    for (int i = 0; i < 256; ++i) palette_[i] = FirePaletteEntry(i);
}

void FireGrid::Update(uint32_t elapsed) {
    FeedFloor();
    RiseAndSpread();
    MoveParticles(elapsed);
}

void FireGrid::FeedFloor() {
    int16_t* floor = heat_.data();
    for (int i = 0; i < kFireLevelCells; ++i) {
        floor[i] = static_cast<int16_t>(floor[i] - (floor[i] > kFireCooling ? kFireCooling : 0));
    }
    for (int spot = 0; spot < 10; ++spot) {
        const int row = NextRandom() % kFireSide;
        const int column = NextRandom() % kFireSide;
        heat_[Index(0, row, column)] = static_cast<int16_t>(kFireHotSpot);
    }
}

void FireGrid::RiseAndSpread() {
    int16_t* cells = heat_.data();
    std::fill(cells + kFireTopLevel * kFireLevelCells, cells + kFireCells, 0);
    for (int level = kFireTopLevel - 1; level >= 2; --level) {
        int16_t* result = cells + level * kFireLevelCells;
        SpreadLevel(result - 2 * kFireLevelCells, result - kFireLevelCells, result);
    }
    // Level 1 last: level 2 needed its old cells. The floor keeps its values.
    SpreadFloor(cells, cells + kFireLevelCells);
}

void FireGrid::MoveParticles(uint32_t elapsed) {
    SetRandomState(MoveParticleRun(particles_.data(), particles_.size(), heat_.data(), palette_,
                                   static_cast<float>(elapsed), RandomState()));
}

}  // namespace corvale
