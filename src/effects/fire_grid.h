// The simulation behind the Fire3D layer, free of any device: a 64 x 64 x 64
// volume of integer heat fed at its floor by random hot spots, in which heat
// rises one level per update, spreads to its neighbours and cools; and 9000
// particles that rise through the volume, wander sideways, take their colour
// from the heat of their cell and go back to the floor when they leave the
// top or find too little heat.
//
// Coordinates: the volume spans 0 to 128 units on each axis, y up; one cell
// is 2 x 2 x 2 units. Cell [level][row][column] lies at level * 4096 +
// row * 64 + column, with level from y, row from x and column from z.
//
// Every random number comes from the program's one generator (NextRandom),
// so the draws interleave with those of other users in call order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvale {

inline constexpr int kFireSide = 64;
inline constexpr int kFireLevelCells = kFireSide * kFireSide;
inline constexpr int kFireCells = kFireSide * kFireLevelCells;
inline constexpr int kFireTopLevel = kFireSide - 1;
inline constexpr int kFireParticleCount = 9000;
// Heat a hot spot puts on the floor, and what floor cells lose per update.
inline constexpr int32_t kFireHotSpot = 1200;
inline constexpr int32_t kFireCooling = 13;
// Floor cells no hot spot ever hit.
inline constexpr int32_t kFireColdFloor = -1;

struct FireParticle {
    float x, y, z;
    float speed;      // units per millisecond, upward
    uint32_t colour;  // ARGB from the fire palette
};

// Puts a particle back on the floor: x, z and speed from three fresh draws in
// that order, y and colour 0.
void RespawnParticle(FireParticle& particle);

// Entry `index` (0 to 255) of the fire palette: transparent black fading in,
// then red growing opaque, then yellow, then white.
uint32_t FirePaletteEntry(int index);

// trunc(6 * sum / 43), the share of a seven-cell sum that moves up one level,
// for the sums the grid can hold (-7 .. 8400, seven cells of -1 .. 1200), in
// 16-bit steps: six times such a sum is below 2^16, and the share is 0 for the
// negative ones. The division by 43 is an exact multiply-high and shift for
// every 16-bit dividend, so the stencil runs on 16-bit lanes.
inline int16_t SpreadHeatNarrow(int16_t sum) {
    const uint16_t six = static_cast<uint16_t>((sum > 0 ? sum : 0) * 6);
    const uint16_t high = static_cast<uint16_t>((uint32_t{six} * 48771u) >> 16);  // ceil(2^21 / 43)
    return static_cast<int16_t>(high >> 5);
}

// trunc(sum / 6) for any 16-bit sum, the share of the floor's five-cell sum
// that rises to level 1: a multiply-high and shift on the magnitude (exact
// for every magnitude below 2^17), the sign put back after.
inline int16_t SixthNarrow(int16_t sum) {
    const uint16_t magnitude = static_cast<uint16_t>(sum < 0 ? -sum : sum);
    const uint16_t high =
        static_cast<uint16_t>((uint32_t{magnitude} * 43691u) >> 16);  // ceil(2^18 / 6)
    const int16_t sixth = static_cast<int16_t>(high >> 2);
    return sum < 0 ? static_cast<int16_t>(-sixth) : sixth;
}

class FireGrid {
public:
    FireGrid();
    FireGrid(const FireGrid&) = delete;
    FireGrid& operator=(const FireGrid&) = delete;

    // The state after Init: every floor cell cold (-1), the levels above 0,
    // every particle respawned in order (27000 draws), the palette filled.
    void Reset();
    // One step of `elapsed` milliseconds: FeedFloor, RiseAndSpread, then
    // MoveParticles.
    void Update(uint32_t elapsed);

    // Floor cooling (cells above 13 lose 13), then ten hot spots of 1200, each
    // at row = draw mod 64, then column = draw mod 64.
    void FeedFloor();
    // Levels 1 to 63 recomputed from the floor and the previous levels: each
    // inner cell of level l + 1 gets trunc(6/43) of the seven-cell sum around
    // [l], level 1 a sixth of the floor's five-cell sum (centre counted
    // twice); border rows and columns and level 63 become 0. The floor keeps
    // its values.
    void RiseAndSpread();
    // Moves every particle in order (two draws each, three more per respawn)
    // and colours it from its cell.
    void MoveParticles(uint32_t elapsed);

    int32_t Heat(int level, int row, int column) const { return heat_[Index(level, row, column)]; }
    // For tests: keep values within -1 .. 1200, the range the rules produce.
    void SetHeat(int level, int row, int column, int32_t value) {
        heat_[Index(level, row, column)] = static_cast<int16_t>(value);
    }
    const int16_t* Cells() const { return heat_.data(); }
    std::vector<FireParticle>& Particles() { return particles_; }
    const std::vector<FireParticle>& Particles() const { return particles_; }
    uint32_t Palette(int index) const { return palette_[static_cast<size_t>(index)]; }

    static size_t Index(int level, int row, int column) {
        return static_cast<size_t>(level) * kFireLevelCells + static_cast<size_t>(row) * kFireSide +
               static_cast<size_t>(column);
    }

private:
    // Cells stay within -1 .. 1200, so 16 bits hold them: half the memory to
    // stream per update, and twice the cells per vector step. One spare cell
    // after the last lets the particle pass read cells 32 bits at a time.
    std::vector<int16_t> heat_;
    std::vector<FireParticle> particles_;
    uint32_t palette_[256] = {};
};

}  // namespace corvale
