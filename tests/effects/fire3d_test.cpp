// Fire3D: the heat volume and particles without a device (floor feeding,
// rising heat, respawns, the palette, the order of random draws), then the
// layer on the headless display (camera, point sprites, picture references).
#include "effects/fire3d.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "app/layer_registry.h"
#include "effects/effects_fixture.h"
#include "effects/fire_grid.h"
#include "effects/next_random.h"
#include "script/layer_assets.h"
#include "textures/texture_cache.h"

namespace corvale::test {
namespace {

// The next draws of the shared generator, predicted without advancing it.
class RandomReplay {
public:
    RandomReplay() : state_(RandomState()) {}
    int32_t Next() { return StepRandom(state_); }
    uint32_t State() const { return state_; }

private:
    uint32_t state_;
};

// Where the next ten hot spots land (row, column), predicted.
std::vector<std::pair<int, int>> NextHotSpots(RandomReplay& replay) {
    std::vector<std::pair<int, int>> spots;
    for (int i = 0; i < 10; ++i) {
        const int row = replay.Next() % 64;
        spots.emplace_back(row, replay.Next() % 64);
    }
    return spots;
}

// A respawn as the draws `replay` will give it.
FireParticle ExpectedRespawn(RandomReplay& replay) {
    FireParticle p{};
    p.x = static_cast<float>(replay.Next()) * 0.0039063692f;
    p.z = static_cast<float>(replay.Next()) * 0.0039063692f;
    p.speed = 0.02f + static_cast<float>(replay.Next()) * 3.0518511e-6f;
    return p;
}

void FillLevelsAbove(FireGrid& grid, int32_t heat) {
    for (int level = 1; level < 64; ++level) {
        for (int row = 0; row < 64; ++row) {
            for (int column = 0; column < 64; ++column) grid.SetHeat(level, row, column, heat);
        }
    }
}

void ClearGrid(FireGrid& grid) {
    FillLevelsAbove(grid, 0);
    for (int row = 0; row < 64; ++row) {
        for (int column = 0; column < 64; ++column) grid.SetHeat(0, row, column, 0);
    }
}

TEST(FireGrid, NarrowDivisionsEqualTheFullWidthOnes) {
    for (int32_t sum = -7; sum <= 7 * 1200; ++sum) {
        ASSERT_EQ(SpreadHeatNarrow(static_cast<int16_t>(sum)), 6 * sum / 43) << sum;
    }
    for (int32_t sum = INT16_MIN; sum <= INT16_MAX; ++sum) {
        ASSERT_EQ(SixthNarrow(static_cast<int16_t>(sum)), sum / 6) << sum;
    }
}

TEST(FireGrid, PaletteEntries) {
    const std::pair<int, uint32_t> table[] = {
        {0, 0x00000000u},  {1, 0x0F000000u},  // trunc(128 sin(0.1208)) = 15
        {6, 0x54000000u},                     // trunc(128 sin(0.725)) = 84
        {25, 0x0F000000u}, {26, 0x00FF0000u},  {27, 0x02FF0000u},  {57, 0x3EFF0000u},
        {58, 0x40FF0000u}, {59, 0x40FF0700u},  {89, 0x40FFF700u},  {90, 0x40FFFF00u},
        {91, 0x40FFFF04u}, {149, 0x40FFFFFAu}, {150, 0x40FFFFFFu}, {255, 0x40FFFFFFu},
    };
    FireGrid grid;
    grid.Reset();
    for (const auto& [index, colour] : table) {
        EXPECT_EQ(FirePaletteEntry(index), colour) << index;
        EXPECT_EQ(grid.Palette(index), colour) << index;
    }
    // The fading wave peaks mid-way and stays below full alpha.
    for (int i = 0; i < 26; ++i) EXPECT_LE(FirePaletteEntry(i) >> 24, 128u) << i;
}

TEST(FireGrid, ResetDrawsEveryParticleInOrder) {
    FireGrid grid;
    RandomReplay replay;
    grid.Reset();
    for (const FireParticle& particle : grid.Particles()) {
        const FireParticle want = ExpectedRespawn(replay);
        ASSERT_EQ(particle.x, want.x);
        ASSERT_EQ(particle.z, want.z);
        ASSERT_EQ(particle.speed, want.speed);
        ASSERT_EQ(particle.y, 0.0f);
        ASSERT_EQ(particle.colour, 0u);
    }
    EXPECT_EQ(RandomState(), replay.State());  // exactly three draws each
    for (int row = 0; row < 64; ++row) {
        for (int column = 0; column < 64; ++column) {
            ASSERT_EQ(grid.Heat(0, row, column), -1);
            ASSERT_EQ(grid.Heat(1, row, column), 0);
            ASSERT_EQ(grid.Heat(63, row, column), 0);
        }
    }
}

TEST(FireGrid, FirstUpdateWithNoTimeLeavesParticlesOnTheFloorAndHotSpotsHot) {
    FireGrid grid;
    grid.Reset();
    RandomReplay replay;
    const auto spots = NextHotSpots(replay);
    grid.Update(0);
    std::set<std::pair<int, int>> hot(spots.begin(), spots.end());
    for (const auto& [row, column] : spots) EXPECT_EQ(grid.Heat(0, row, column), 1200);
    int cold = 0;
    for (int row = 0; row < 64; ++row) {
        for (int column = 0; column < 64; ++column) {
            if (hot.count({row, column}) == 0) cold += grid.Heat(0, row, column) == -1;
        }
    }
    EXPECT_EQ(cold, 4096 - static_cast<int>(hot.size()));
    for (const FireParticle& particle : grid.Particles()) {
        ASSERT_EQ(particle.y, 0.0f);
        ASSERT_GE(particle.x, 0.0f);
        ASSERT_LE(particle.x, 128.0f);
        ASSERT_GE(particle.z, 0.0f);
        ASSERT_LE(particle.z, 128.0f);
    }
}

TEST(FireGrid, FloorCoolsByThirteenDownToFourAndColdCellsStay) {
    FireGrid grid;
    grid.Reset();
    // A model of the floor: every cell starts cold; hot spots (predicted)
    // set 1200, then each update takes 13 from cells above 13.
    std::vector<int32_t> floor(4096, -1);
    std::vector<bool> everHit(4096, false);
    std::vector<int32_t> firstHitHistory;
    int firstHit = -1;
    for (int update = 0; update < 120; ++update) {
        RandomReplay replay;
        const auto spots = NextHotSpots(replay);
        for (int32_t& cell : floor) cell -= cell > 13 ? 13 : 0;
        for (const auto& [row, column] : spots) {
            floor[size_t(row * 64 + column)] = 1200;
            everHit[size_t(row * 64 + column)] = true;
            if (firstHit < 0) firstHit = row * 64 + column;
        }
        grid.FeedFloor();
        for (int i = 0; i < 4096; ++i) ASSERT_EQ(grid.Heat(0, i / 64, i % 64), floor[size_t(i)]);
        firstHitHistory.push_back(floor[size_t(firstHit)]);
    }
    // The first cell hit: 1200, 1187, ... until hit again or down to 4.
    for (size_t k = 1; k < firstHitHistory.size(); ++k) {
        const int32_t before = firstHitHistory[k - 1], now = firstHitHistory[k];
        EXPECT_TRUE(now == 1200 || now == (before > 13 ? before - 13 : before)) << k;
    }
    EXPECT_EQ(firstHitHistory[0], 1200);
    int resting = 0, stillCold = 0;
    for (int i = 0; i < 4096; ++i) {
        resting += floor[size_t(i)] == 4;
        stillCold += !everHit[size_t(i)];
        if (!everHit[size_t(i)]) {
            EXPECT_EQ(grid.Heat(0, i / 64, i % 64), -1);
        }
    }
    EXPECT_GT(resting, 0);  // 1200 = 92 x 13 + 4
    EXPECT_GT(stillCold, 0);
}

TEST(FireGrid, HeatSpreadsToSevenCellsCentredOneLevelHigher) {
    FireGrid grid;
    ClearGrid(grid);
    grid.SetHeat(10, 32, 32, 1000);
    grid.RiseAndSpread();
    const int cells[][3] = {{10, 32, 32}, {11, 32, 32}, {11, 31, 32}, {11, 33, 32},
                            {11, 32, 31}, {11, 32, 33}, {12, 32, 32}};
    int64_t total = 0;
    for (const auto& c : cells) EXPECT_EQ(grid.Heat(c[0], c[1], c[2]), 139);  // 6000 / 43
    for (int i = 0; i < kFireCells; ++i) total += grid.Cells()[i];
    EXPECT_EQ(total, 7 * 139);
}

TEST(FireGrid, HeatRisesOneLevelPerUpdateAndLeaves) {
    FireGrid grid;
    ClearGrid(grid);
    grid.SetHeat(20, 30, 40, 1200);
    grid.SetHeat(20, 31, 40, 1200);
    // The stencil is symmetric about the level above its centre, so the
    // heat's weighted mean level climbs by exactly one per update while the
    // heat lasts.
    for (int update = 1; update <= 4; ++update) {
        grid.RiseAndSpread();
        int64_t total = 0, moment = 0;
        for (int i = 0; i < kFireCells; ++i) {
            total += grid.Cells()[i];
            moment += int64_t(grid.Cells()[i]) * (i / kFireLevelCells);
        }
        ASSERT_GT(total, 0);
        EXPECT_EQ(moment, total * (20 + update)) << update;
    }
    // A hot cell on level 1 above a floor at 0 is gone within 62 updates
    // (spread thin, every share truncated).
    ClearGrid(grid);
    grid.SetHeat(1, 32, 32, 1200);
    for (int update = 0; update < 62; ++update) grid.RiseAndSpread();
    for (int i = kFireLevelCells; i < kFireCells; ++i) ASSERT_EQ(grid.Cells()[i], 0) << i;
}

TEST(FireGrid, FloorFeedsLevelOneAndBordersStayEmpty) {
    FireGrid grid;
    ClearGrid(grid);
    grid.SetHeat(0, 10, 10, 1200);
    grid.SetHeat(0, 0, 5, 1200);  // a floor border cell feeds only its inner neighbour
    FillLevelsAbove(grid, 7);     // everything above is recomputed
    grid.RiseAndSpread();
    EXPECT_EQ(grid.Heat(1, 10, 10), 400);  // 2 x 1200 / 6
    EXPECT_EQ(grid.Heat(1, 9, 10), 200);
    EXPECT_EQ(grid.Heat(1, 10, 11), 200);
    EXPECT_EQ(grid.Heat(1, 1, 5), 200);
    EXPECT_EQ(grid.Heat(0, 10, 10), 1200);  // the floor keeps its values
    for (int level = 1; level < 64; ++level) {
        for (int n = 0; n < 64; ++n) {
            ASSERT_EQ(grid.Heat(level, 0, n), 0);
            ASSERT_EQ(grid.Heat(level, 63, n), 0);
            ASSERT_EQ(grid.Heat(level, n, 0), 0);
            ASSERT_EQ(grid.Heat(level, n, 63), 0);
            ASSERT_EQ(grid.Heat(63, n, level), 0);
        }
    }
    // Old heat above rises: level 3 got 6 x 7 x 7 / 43 from a uniform 7.
    EXPECT_EQ(grid.Heat(3, 30, 30), 6 * 49 / 43);
}

struct RespawnCase {
    int32_t heat;
    bool respawned;
    uint32_t colour;
};

TEST(FireGrid, ParticlesRespawnInColdCellsAndTakeTheirColour) {
    const RespawnCase cases[] = {
        {-1, true, 0x00000000u},   {0, true, 0x00000000u},    {20, true, 0x54000000u},
        {25, true, 0x0F000000u},   {26, false, 0x00FF0000u},  {100, false, 0x40FFFF2Au},
        {255, false, 0x40FFFFFFu}, {300, false, 0x40FFFFFFu},
    };
    for (const RespawnCase& c : cases) {
        FireGrid grid;
        grid.Reset();
        FillLevelsAbove(grid, 300);
        grid.SetHeat(5, 20, 30, c.heat);  // x 40..42, y 10..12, z 60..62
        FireParticle& first = grid.Particles()[0];
        first = {41.0f, 10.5f, 61.0f, 0.001f, 0u};
        RandomReplay replay;
        FireParticle want = first;
        want.y += 1.0f * want.speed;
        want.x += static_cast<float>(replay.Next()) * 6.103702e-7f - 0.01f;
        want.z += static_cast<float>(replay.Next()) * 6.103702e-7f - 0.01f;
        if (c.respawned) want = ExpectedRespawn(replay);
        grid.MoveParticles(1);
        EXPECT_EQ(first.colour, c.colour) << c.heat;
        EXPECT_EQ(first.x, want.x) << c.heat;
        EXPECT_EQ(first.y, want.y) << c.heat;
        EXPECT_EQ(first.z, want.z) << c.heat;
        EXPECT_EQ(first.speed, want.speed) << c.heat;
        // Every other particle sits in a warm cell: two draws each.
        for (size_t i = 1; i < grid.Particles().size(); ++i) {
            replay.Next();
            replay.Next();
        }
        EXPECT_EQ(RandomState(), replay.State()) << c.heat;
    }
}

TEST(FireGrid, DrawOrderOfAnUpdate) {
    // Hot spots first (row, column, ten times), then per particle: the x
    // step, the z step, a respawn when it left the top, a respawn when its
    // cell is cold.
    FireGrid grid;
    grid.Reset();
    // A hot floor makes every inner cell of level 1 hot (1200) in the update;
    // border cells stay 0.
    for (int row = 0; row < 64; ++row) {
        for (int column = 0; column < 64; ++column) grid.SetHeat(0, row, column, 1200);
    }
    auto& particles = grid.Particles();
    for (FireParticle& p : particles) p = {64.0f, 2.5f, 64.0f, 0.0f, 0u};  // level 1
    particles[1] = {64.0f, 127.99f, 64.0f, 0.1f, 0u};                      // leaves the top
    particles[2] = {1.0f, 2.5f, 64.0f, 0.0f, 0u};                          // border row 0
    const auto onBorder = [](const FireParticle& p) {
        const int row = std::clamp(int(p.x) / 2, 0, 63), column = std::clamp(int(p.z) / 2, 0, 63);
        return row == 0 || row == 63 || column == 0 || column == 63;
    };

    RandomReplay replay;
    NextHotSpots(replay);
    std::vector<FireParticle> want(particles.begin(), particles.begin() + 3);
    for (FireParticle& p : want) {
        p.y += 1.0f * p.speed;
        p.x += static_cast<float>(replay.Next()) * 6.103702e-7f - 0.01f;
        p.z += static_cast<float>(replay.Next()) * 6.103702e-7f - 0.01f;
        if (p.y > 128.0f) p = ExpectedRespawn(replay);
        if (onBorder(p)) p = ExpectedRespawn(replay);
    }
    grid.Update(1);
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(particles[i].x, want[i].x) << i;
        EXPECT_EQ(particles[i].y, want[i].y) << i;
        EXPECT_EQ(particles[i].z, want[i].z) << i;
        EXPECT_EQ(particles[i].speed, want[i].speed) << i;
    }
    EXPECT_EQ(particles[0].colour, 0x40FFFFFFu);  // level 1 over a hot floor: 1200
    EXPECT_EQ(particles[2].colour, 0u);           // border cells are 0
    for (size_t i = 3; i < particles.size(); ++i) {
        replay.Next();
        replay.Next();
    }
    EXPECT_EQ(RandomState(), replay.State());
}

TEST(FireGrid, ParticleAtSpeedPointOneLeavesTheTopAfter1280Ms) {
    FireGrid grid;
    grid.Reset();
    FillLevelsAbove(grid, 300);
    FireParticle& p = grid.Particles()[0];
    p = {64.0f, 0.0f, 64.0f, 0.1f, 0u};
    for (int step = 1; step <= 128; ++step) {
        grid.MoveParticles(10);
        ASSERT_EQ(p.y, float(step)) << step;  // 1 unit per 10 ms
        ASSERT_EQ(p.colour, 0x40FFFFFFu);
    }
    grid.MoveParticles(10);  // 129 > 128: back to the floor
    EXPECT_EQ(p.y, 0.0f);
}

TEST(FireGrid, ParticlesFarOutsideReadTheBorder) {
    FireGrid grid;
    grid.Reset();
    FillLevelsAbove(grid, 300);
    for (int level = 1; level < 64; ++level) {
        for (int n = 0; n < 64; ++n) grid.SetHeat(level, 0, n, 0);
    }
    FireParticle& p = grid.Particles()[0];
    p = {-5000.0f, 50.0f, 64.0f, 0.0f, 0u};
    grid.MoveParticles(1);
    EXPECT_EQ(p.y, 0.0f);  // row 0 holds no heat: respawned
    p = {1.0e30f, 50.0f, 1.0e30f, 0.0f, 0u};
    grid.MoveParticles(1);
    EXPECT_EQ(p.colour, 0x40FFFFFFu);  // row and column 63 of the filled levels
}

// The whole simulation written the plain way: 32-bit cells, divisions, one
// draw after another, each particle in turn. The grid's fast paths (16-bit
// cells, vector steps, particles eight at a time) must match it to the bit.
class ReferenceFire {
public:
    explicit ReferenceFire(const FireGrid& start, uint32_t random)
        : heat_(start.Cells(), start.Cells() + kFireCells), random_(random) {
        particles_ = start.Particles();
    }
    void Update(uint32_t elapsed) {
        for (int i = 0; i < kFireLevelCells; ++i) {
            if (heat_[size_t(i)] > 13) heat_[size_t(i)] -= 13;
        }
        for (int spot = 0; spot < 10; ++spot) {
            const int row = Draw() % 64;
            heat_[size_t(row * 64 + Draw() % 64)] = 1200;
        }
        std::vector<int32_t> next(heat_.size(), 0);
        std::copy_n(heat_.begin(), kFireLevelCells, next.begin());
        for (int level = 1; level < 63; ++level) {
            for (int row = 1; row < 63; ++row) {
                for (int column = 1; column < 63; ++column) {
                    const int32_t sum =
                        level == 1 ? 2 * At(0, row, column) + Around(0, row, column)
                                   : At(level - 2, row, column) + At(level - 1, row, column) +
                                         At(level, row, column) + Around(level - 1, row, column);
                    next[FireGrid::Index(level, row, column)] = level == 1 ? sum / 6 : 6 * sum / 43;
                }
            }
        }
        heat_ = std::move(next);
        const float dt = float(elapsed);
        for (FireParticle& p : particles_) {
            p.y += dt * p.speed;
            p.x += dt * (float(Draw()) * 6.103702e-7f - 0.01f);
            p.z += dt * (float(Draw()) * 6.103702e-7f - 0.01f);
            if (p.y > 128.0f) Respawn(p);
            const int32_t cell = At(Cell(p.y, 1), Cell(p.x, 0), Cell(p.z, 0));
            if (cell < 26) Respawn(p);
            p.colour = FirePaletteEntry(std::clamp(cell, 0, 255));
        }
    }
    int32_t At(int level, int row, int column) const {
        return heat_[FireGrid::Index(level, row, column)];
    }
    const std::vector<FireParticle>& Particles() const { return particles_; }
    uint32_t State() const { return random_; }

private:
    int32_t Around(int level, int row, int column) const {
        return At(level, row - 1, column) + At(level, row + 1, column) +
               At(level, row, column - 1) + At(level, row, column + 1);
    }
    static int Cell(float position, int low) {
        if (position < 0.0f) return low;
        return std::clamp(int(std::min(position, 1000.0f)) / 2, low, 63);
    }
    int32_t Draw() { return StepRandom(random_); }
    void Respawn(FireParticle& p) {
        p.x = float(Draw()) * 0.0039063692f;
        p.z = float(Draw()) * 0.0039063692f;
        p.speed = 0.02f + float(Draw()) * 3.0518511e-6f;
        p.y = 0.0f;
        p.colour = 0;
    }

    std::vector<int32_t> heat_;
    std::vector<FireParticle> particles_;
    uint32_t random_;
};

TEST(FireGrid, BurnsExactlyAsThePlainSimulation) {
    FireGrid grid;
    grid.Reset();
    ReferenceFire reference(grid, RandomState());
    // Varying steps, including none and one that throws particles out of the top.
    const uint32_t steps[] = {16, 0, 33, 16, 1500, 16, 7};
    for (int update = 0; update < 150; ++update) {
        const uint32_t elapsed = steps[update % 7];
        grid.Update(elapsed);
        reference.Update(elapsed);
        ASSERT_EQ(RandomState(), reference.State()) << update;
    }
    for (int level = 0; level < 64; ++level) {
        for (int row = 0; row < 64; ++row) {
            for (int column = 0; column < 64; ++column) {
                ASSERT_EQ(grid.Heat(level, row, column), reference.At(level, row, column))
                    << level << " " << row << " " << column;
            }
        }
    }
    for (size_t i = 0; i < grid.Particles().size(); ++i) {
        const FireParticle& got = grid.Particles()[i];
        const FireParticle& want = reference.Particles()[i];
        ASSERT_TRUE(got.x == want.x && got.y == want.y && got.z == want.z &&
                    got.speed == want.speed && got.colour == want.colour)
            << i;
    }
}

TEST(Fire3DCamera, OrbitsTheCentreAtFixedHeight) {
    const float radius = 350.0f * std::cos(0.5f);
    for (float theta : {0.0f, 0.01f, 1.0f, 3.0f}) {
        const Vector3 eye = FireCameraEye(theta);
        EXPECT_NEAR(eye.x, 64.0f + radius * std::cos(theta), 1e-3f);
        EXPECT_NEAR(eye.y, 167.80f, 1e-2f);
        EXPECT_NEAR(eye.z, 64.0f + radius * std::sin(theta), 1e-3f);
    }
    EXPECT_NEAR(radius, 307.16f, 1e-2f);
}

class Fire3DTest : public EffectsFixture {
protected:
    std::unique_ptr<Fire3D> Make() {
        const LayerRegistryEntry* entry =
            LookupEntry("fire3d", kLayerRegistry, kLayerRegistryCount);
        EXPECT_NE(entry, nullptr);
        if (entry == nullptr || entry->factory == nullptr) return nullptr;
        auto layer = entry->factory(script, "FIRE", "ignored arguments");
        auto* fire = static_cast<Fire3D*>(layer.release());
        if (fire != nullptr) fire->SetFlags(LAYER_PLAYING);
        return std::unique_ptr<Fire3D>(fire);
    }

    void WriteSprite() {
        // A soft white dot.
        std::vector<uint32_t> argb(16 * 16);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const float dx = x - 7.5f, dy = y - 7.5f;
                argb[size_t(y * 16 + x)] = dx * dx + dy * dy < 49.0f ? 0xFFFFFFFFu : 0x00FFFFFFu;
            }
        }
        WriteFile("FirePart.tga", MakeTga(16, 16, argb));
    }

    // Whether any pixel of the rectangle is not black.
    bool AnyLit(int x, int y, int w, int h) const { return !Uniform(x, y, w, h, 0); }
};

TEST_F(Fire3DTest, BurnsAdditivelyWithAnOrbitingCamera) {
    WriteSprite();
    auto fire = Make();
    ASSERT_TRUE(fire);
    ASSERT_NE(fire->Picture(), nullptr);
    EXPECT_NE(fire->Picture()->DeviceTexture(), nullptr);
    const StateSet& set = fire->Block().sets[0];
    EXPECT_EQ(set.srcBlend, D3DBLEND_SRCALPHA);
    EXPECT_EQ(set.destBlend, D3DBLEND_ONE);
    EXPECT_EQ(set.zWrite, 0);
    EXPECT_EQ(set.zFunc, D3DCMP_LESSEQUAL);

    for (int i = 0; i < 60; ++i) fire->Update(16);
    EXPECT_EQ(fire->LocalTime(), 60u * 16u);

    Fire3D::SetCameraAngle(0.0f);
    DrawFrame({fire.get()});
    EXPECT_FLOAT_EQ(Fire3D::CameraAngle(), 0.01f);
    // The fire stands in the middle of the screen; the corners stay dark.
    EXPECT_TRUE(AnyLit(160, 120, 320, 300));
    EXPECT_FALSE(AnyLit(0, 0, 40, 40));
    EXPECT_FALSE(AnyLit(600, 440, 40, 40));
    // Nothing redder than the palette: green never exceeds red.
    for (int y = 0; y < kHeight; y += 3) {
        for (int x = 0; x < kWidth; x += 3) ASSERT_LE(Channel(x, y, 8), Channel(x, y, 16));
    }
    // The point states are switched off again; the world is the identity.
    EXPECT_EQ(display.RenderStateValue(D3DRS_POINTSPRITEENABLE), 0u);
    EXPECT_EQ(FloatFromBits(display.RenderStateValue(D3DRS_POINTSIZE)), 16.0f);
    const Matrix4x3 identity = Matrix4x3::Identity();
    for (int i = 0; i < 12; ++i) EXPECT_EQ(display.WorldMatrix()[i], (&identity.m[0][0])[i]);

    // The view is the look-at matrix from the eye at the new angle.
    Matrix4x3 view;
    LookAt(FireCameraEye(0.01f), {64, 64, 64}, {0, 1, 0}, view);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(display.ViewMatrix()[i], (&view.m[0][0])[i]);
}

TEST_F(Fire3DTest, TwoFiresTurnTheCameraTwiceAsFast) {
    auto a = Make();
    auto b = Make();
    ASSERT_TRUE(a && b);
    Fire3D::SetCameraAngle(1.0f);
    DrawFrame({a.get(), b.get()});
    EXPECT_NEAR(Fire3D::CameraAngle(), 1.02f, 1e-6f);
    // A paused fire is not drawn and does not turn it.
    b->SetFlags(0);
    DrawFrame({a.get(), b.get()});
    EXPECT_NEAR(Fire3D::CameraAngle(), 1.03f, 1e-6f);
}

TEST_F(Fire3DTest, MissingPictureStillBurnsAndReferencesAreReturned) {
    auto fire = Make();
    ASSERT_TRUE(fire);  // no FirePart.tga: untextured points
    ASSERT_NE(fire->Picture(), nullptr);
    EXPECT_EQ(fire->Picture()->DeviceTexture(), nullptr);
    for (int i = 0; i < 60; ++i) fire->Update(16);
    DrawFrame({fire.get()});
    EXPECT_TRUE(AnyLit(160, 120, 320, 300));

    TextureCache& cache = *script.Textures();
    auto second = Make();
    EXPECT_EQ(cache.ReferenceCount(fire->Picture()), 2);
    second.reset();
    EXPECT_EQ(cache.ReferenceCount(fire->Picture()), 1);
    fire->Close();
    EXPECT_EQ(cache.Find(kFirePicture), nullptr);
    fire->Close();  // harmless the second time
}

TEST(Fire3DAssets, ListsItsSprite) {
    LayerAssets assets;
    EXPECT_TRUE(ListLayerAssets("FIRE3D", "", assets));
    ASSERT_EQ(assets.pictures.size(), 1u);
    EXPECT_EQ(assets.pictures[0], "FirePart.tga");
}

}  // namespace
}  // namespace corvale::test
