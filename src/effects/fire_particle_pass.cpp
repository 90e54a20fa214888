#include "effects/fire_particle_pass.h"

#include <algorithm>

#include "effects/next_random.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define CORVALE_FIRE_AVX2 1
#endif

namespace corvale {
namespace {

constexpr RandomLeap kStep1 = LeapRandom(1), kStep2 = LeapRandom(2), kStep3 = LeapRandom(3);

// The cell index of a coordinate: truncated towards zero, halved, limited to
// [low, high] (low >= 0). Limiting the coordinate first gives the same cell
// (everything below 2 x low truncates and halves to low or less), keeps the
// conversion defined for any value, NaN included, and costs no branch.
int CellOf(float position, int low, int high) {
    const float limited =
        std::min(std::max(static_cast<float>(2 * low), position), static_cast<float>(2 * high + 1));
    return static_cast<int>(limited) >> 1;
}

// A sideways step of the random walk: up to 0.01 units per millisecond.
float Wander(uint32_t state) {
    return static_cast<float>(RandomValue(state)) * 6.103702e-7f - 0.01f;
}

// One particle at a time. The generator's state stays in a register (through
// memory, every draw would wait on the store of the one before), and a
// particle's two draws come from one state, so the chain from particle to
// particle is a single multiply and add.
uint32_t MoveOneByOne(FireParticle* particles, size_t count, const int16_t* heat,
                      const uint32_t* palette, float dt, uint32_t random) {
    for (size_t i = 0; i < count; ++i) {
        FireParticle& particle = particles[i];
        const uint32_t first = kStep1.From(random), second = kStep2.From(random);
        random = second;
        particle.y += dt * particle.speed;
        particle.x += dt * Wander(first);
        particle.z += dt * Wander(second);
        if (particle.y > 128.0f) random = RespawnFrom(particle, random);

        const int row = CellOf(particle.x, 0, kFireTopLevel);
        const int level = CellOf(particle.y, 1, kFireTopLevel);
        const int column = CellOf(particle.z, 0, kFireTopLevel);
        const int32_t cell = heat[FireGrid::Index(level, row, column)];
        // Below 26 (cold, empty or never reached) the particle goes back to
        // the floor, keeping the colour of the cell it just left.
        if (cell < kFireRespawnHeat) random = RespawnFrom(particle, random);
        particle.colour = palette[std::clamp(cell, 0, 255)];
    }
    return random;
}

#ifdef CORVALE_FIRE_AVX2

// Lane k of a group of eight draws states 2k + 1 (x) and 2k + 2 (z) of the
// group's first state: all sixteen come from it side by side.
struct GroupLeaps {
    alignas(32) uint32_t xMultiplier[8], xIncrement[8], zMultiplier[8], zIncrement[8];
};

constexpr GroupLeaps MakeGroupLeaps() {
    GroupLeaps leaps{};
    for (int k = 0; k < 8; ++k) {
        leaps.xMultiplier[k] = LeapRandom(2 * k + 1).multiplier;
        leaps.xIncrement[k] = LeapRandom(2 * k + 1).increment;
        leaps.zMultiplier[k] = LeapRandom(2 * k + 2).multiplier;
        leaps.zIncrement[k] = LeapRandom(2 * k + 2).increment;
    }
    return leaps;
}

constexpr GroupLeaps kGroupLeaps = MakeGroupLeaps();

// The generator after the first k particles of a group: 2k steps.
struct PairLeaps {
    RandomLeap leaps[9];
};

constexpr PairLeaps MakePairLeaps() {
    PairLeaps pairs{};
    for (int k = 0; k <= 8; ++k) pairs.leaps[k] = LeapRandom(2 * k);
    return pairs;
}

constexpr PairLeaps kPairLeaps = MakePairLeaps();

// CellOf for eight coordinates. max(value, limit) keeps the limit for NaN, as
// CellOf does.
__attribute__((target("avx2"))) inline __m256i CellsOf(__m256 position, __m256 low, __m256 high) {
    const __m256 limited = _mm256_min_ps(_mm256_max_ps(position, low), high);
    return _mm256_srai_epi32(_mm256_cvttps_epi32(limited), 1);
}

// Wander for eight generator states, with Wander's operations.
__attribute__((target("avx2"))) inline __m256 WandersOf(__m256i states) {
    const __m256i values =
        _mm256_and_si256(_mm256_srli_epi32(states, 16), _mm256_set1_epi32(0x7FFF));
    return _mm256_sub_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(values), _mm256_set1_ps(6.103702e-7f)),
                         _mm256_set1_ps(0.01f));
}

// Eight particles at a time, in the order and with the float operations of
// MoveOneByOne (multiplies and adds apart, as there). Respawns draw more
// numbers and shift the draws of every particle after them, so a group keeps
// only the particles before its first respawn; that particle goes through
// MoveOneByOne, and the next group starts right after it. Particles are read
// and written as (x, y, z, speed) rows: gathers are slow on some processors.
__attribute__((target("avx2"))) uint32_t MoveByEights(FireParticle* particles, size_t count,
                                                      const int16_t* heat, const uint32_t* palette,
                                                      float dt, uint32_t random) {
    static_assert(sizeof(FireParticle) == 20, "five 32-bit fields");
    const __m256i xMul =
        _mm256_load_si256(reinterpret_cast<const __m256i*>(kGroupLeaps.xMultiplier));
    const __m256i xAdd =
        _mm256_load_si256(reinterpret_cast<const __m256i*>(kGroupLeaps.xIncrement));
    const __m256i zMul =
        _mm256_load_si256(reinterpret_cast<const __m256i*>(kGroupLeaps.zMultiplier));
    const __m256i zAdd =
        _mm256_load_si256(reinterpret_cast<const __m256i*>(kGroupLeaps.zIncrement));
    const __m256 time = _mm256_set1_ps(dt);
    const __m256 top = _mm256_set1_ps(128.0f);
    const __m256 lowest = _mm256_set1_ps(0.0f);
    const __m256 lowestLevel = _mm256_set1_ps(2.0f);
    const __m256 highest = _mm256_set1_ps(static_cast<float>(2 * kFireTopLevel + 1));
    const __m256i respawnHeat = _mm256_set1_epi32(kFireRespawnHeat);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lastColour = _mm256_set1_epi32(255);

    size_t i = 0;
    while (i + 8 <= count) {
        FireParticle* group = particles + i;
        // Each particle's (x, y, z, speed) row, particle k beside k + 4,
        // turned into one vector per field.
        __m256 rows4[4];
        for (int k = 0; k < 4; ++k) rows4[k] = _mm256_loadu2_m128(&group[k + 4].x, &group[k].x);
        const __m256 in0 = _mm256_unpacklo_ps(rows4[0], rows4[1]);
        const __m256 in1 = _mm256_unpackhi_ps(rows4[0], rows4[1]);
        const __m256 in2 = _mm256_unpacklo_ps(rows4[2], rows4[3]);
        const __m256 in3 = _mm256_unpackhi_ps(rows4[2], rows4[3]);
        __m256 x = _mm256_shuffle_ps(in0, in2, 0x44);
        __m256 y = _mm256_shuffle_ps(in0, in2, 0xEE);
        __m256 z = _mm256_shuffle_ps(in1, in3, 0x44);
        const __m256 speed = _mm256_shuffle_ps(in1, in3, 0xEE);

        const __m256i state = _mm256_set1_epi32(static_cast<int>(random));
        const __m256i first = _mm256_add_epi32(_mm256_mullo_epi32(state, xMul), xAdd);
        const __m256i second = _mm256_add_epi32(_mm256_mullo_epi32(state, zMul), zAdd);
        const __m256 wanderX = WandersOf(first), wanderZ = WandersOf(second);
        y = _mm256_add_ps(y, _mm256_mul_ps(time, speed));
        x = _mm256_add_ps(x, _mm256_mul_ps(time, wanderX));
        z = _mm256_add_ps(z, _mm256_mul_ps(time, wanderZ));
        const int leaving = _mm256_movemask_ps(_mm256_cmp_ps(y, top, _CMP_GT_OQ));

        const __m256i index = _mm256_add_epi32(
            _mm256_add_epi32(_mm256_slli_epi32(CellsOf(y, lowestLevel, highest), 12),
                             _mm256_slli_epi32(CellsOf(x, lowest, highest), 6)),
            CellsOf(z, lowest, highest));
        // 32 bits at each cell's 16: the low half is the cell (the grid has a
        // cell to spare after its last one).
        const __m256i pairs = _mm256_i32gather_epi32(reinterpret_cast<const int*>(heat), index, 2);
        const __m256i cells = _mm256_srai_epi32(_mm256_slli_epi32(pairs, 16), 16);
        const int cold =
            _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(respawnHeat, cells)));
        alignas(32) uint32_t shades[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(shades),
                           _mm256_min_epi32(_mm256_max_epi32(cells, zero), lastColour));

        const int respawns = leaving | cold;
        if (respawns != 0) {
            // The particles before the first respawn are right as they stand;
            // that one goes one by one, and the next group starts after it.
            const int done = __builtin_ctz(static_cast<unsigned>(respawns));
            alignas(32) float xs[8], ys[8], zs[8];
            _mm256_store_ps(xs, x);
            _mm256_store_ps(ys, y);
            _mm256_store_ps(zs, z);
            for (int k = 0; k < done; ++k) {
                group[k].x = xs[k];
                group[k].y = ys[k];
                group[k].z = zs[k];
                group[k].colour = palette[shades[k]];
            }
            random = MoveOneByOne(group + done, 1, heat, palette, dt,
                                  kPairLeaps.leaps[done].From(random));
            i += static_cast<size_t>(done) + 1;
            continue;
        }

        // Back as (x, y, z, speed) rows, the speed unchanged, then the colours.
        const __m256 xy0 = _mm256_unpacklo_ps(x, y), xy1 = _mm256_unpackhi_ps(x, y);
        const __m256 zs0 = _mm256_unpacklo_ps(z, speed), zs1 = _mm256_unpackhi_ps(z, speed);
        const __m256 rows[4] = {
            _mm256_shuffle_ps(xy0, zs0, 0x44), _mm256_shuffle_ps(xy0, zs0, 0xEE),
            _mm256_shuffle_ps(xy1, zs1, 0x44), _mm256_shuffle_ps(xy1, zs1, 0xEE)};
        for (int k = 0; k < 4; ++k) {
            _mm_storeu_ps(&group[k].x, _mm256_castps256_ps128(rows[k]));
            _mm_storeu_ps(&group[k + 4].x, _mm256_extractf128_ps(rows[k], 1));
        }
        for (int k = 0; k < 8; ++k) group[k].colour = palette[shades[k]];
        random = kPairLeaps.leaps[8].From(random);
        i += 8;
    }
    return MoveOneByOne(particles + i, count - i, heat, palette, dt, random);
}

#endif

}  // namespace

uint32_t RespawnFrom(FireParticle& particle, uint32_t random) {
    const uint32_t first = kStep1.From(random), second = kStep2.From(random),
                   third = kStep3.From(random);
    particle.x = static_cast<float>(RandomValue(first)) * 0.0039063692f;
    particle.z = static_cast<float>(RandomValue(second)) * 0.0039063692f;
    particle.speed = 0.02f + static_cast<float>(RandomValue(third)) * 3.0518511e-6f;
    particle.y = 0.0f;
    particle.colour = 0;
    return third;
}

uint32_t MoveParticleRun(FireParticle* particles, size_t count, const int16_t* heat,
                         const uint32_t* palette, float dt, uint32_t random) {
#ifdef CORVALE_FIRE_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) return MoveByEights(particles, count, heat, palette, dt, random);
#endif
    return MoveOneByOne(particles, count, heat, palette, dt, random);
}

}  // namespace corvale
