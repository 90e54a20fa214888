// The fire simulation: floor feeding, the rising heat stencil, particles and
// the palette.
//
// The stencil is the hot loop (about 235,000 seven-point sums per update), so
// it runs over whole levels as flat runs of contiguous cells, without
// branches, in a form the compiler vectorises: the border columns it computes
// along the way are zeroed afterwards. Results go into a scratch grid shared
// by every fire (they update one after another), which then trades places
// with the fire's own grid, so no cell is copied back.
#include "effects/fire_grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/fire_particle_pass.h"
#include "effects/next_random.h"

namespace corvale {
namespace {

constexpr int kTopLevel = kFireSide - 1;

std::vector<int16_t>& SharedScratch() {
    static std::vector<int16_t> scratch;
    return scratch;
}

// 0 for the border columns of a row, all ones inside: the stencil runs over
// whole rows and masks its results, so no border is fixed up afterwards.
alignas(64) constexpr int16_t kInnerColumns[kFireSide] = {
    0,  -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0};

// Processors with AVX2, and those with AVX-512, get builds of their own (16 or
// 32 cells per step) of the stencils, chosen at load time.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define CORVALE_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define CORVALE_VECTOR_CLONES
#endif

// One level from the levels below, at and above it. The sideways neighbours
// of a border column lie in the next or previous row (never outside the
// level), and its result is masked to 0.
CORVALE_VECTOR_CLONES
void SpreadLevel(const int16_t* __restrict below, const int16_t* __restrict here,
                 const int16_t* __restrict above, int16_t* __restrict out) {
    std::fill(out, out + kFireSide, 0);
    for (int row = 1; row < kFireSide - 1; ++row) {
        const int start = row * kFireSide;
        for (int column = 0; column < kFireSide; ++column) {
            const int i = start + column;
            const int sum = here[i] + here[i - kFireSide] + here[i + kFireSide] + here[i - 1] +
                            here[i + 1] + below[i] + above[i];
            out[i] = static_cast<int16_t>(SpreadHeatNarrow(static_cast<int16_t>(sum)) &
                                          kInnerColumns[column]);
        }
    }
    std::fill(out + kFireLevelCells - kFireSide, out + kFireLevelCells, 0);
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
    std::vector<int16_t>& scratch = SharedScratch();
    if (scratch.size() != heat_.size()) scratch.assign(heat_.size(), 0);
    const int16_t* in = heat_.data();
    int16_t* out = scratch.data();

    std::memcpy(out, in, kFireLevelCells * sizeof(int16_t));  // the floor keeps its values
    SpreadFloor(in, out + kFireLevelCells);
    for (int level = 1; level < kTopLevel - 1; ++level) {
        const int16_t* here = in + level * kFireLevelCells;
        int16_t* result = out + (level + 1) * kFireLevelCells;
        SpreadLevel(here - kFireLevelCells, here, here + kFireLevelCells, result);
    }
    std::fill(out + kTopLevel * kFireLevelCells, out + kFireCells, 0);
    heat_.swap(scratch);
}

void FireGrid::MoveParticles(uint32_t elapsed) {
    SetRandomState(MoveParticleRun(particles_.data(), particles_.size(), heat_.data(), palette_,
                                   static_cast<float>(elapsed), RandomState()));
}

}  // namespace corvale
