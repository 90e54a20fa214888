// GridPlasm: the generators' vertices against their formulas (evaluated here
// in double precision), opacity decisions, the index buffer, then the layer
// on the headless display (arguments, commands, blending, pixels).
#include "effects/grid_plasm.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "app/layer_registry.h"
#include "effects/effects_fixture.h"
#include "effects/plasma_generators.h"
#include "script/layer_assets.h"
#include "textures/texture_cache.h"

namespace corvale::test {
namespace {

// A grid of 33 x 33 vertices has 32 cells a side, so 640 / 32 = 20 and 480 / 32 = 15. The expected
// positions below multiply these by the column and the row.
constexpr double kCellWidth = 20.0;  // a 640 x 480 mode
constexpr double kCellHeight = 15.0;

// The order here is not the script's: a layer's argument text gives swing, phase and texScale, in
// that order, after the centre. The two blend values keep the struct's defaults, so a test that
// depends on another opacity must set them itself.
PlasmaParameters Parameters(float centreX, float centreY, float texScale, float phase, float swing,
                            float twist) {
    PlasmaParameters p;
    p.centreX = centreX;
    p.centreY = centreY;
    p.texScale = texScale;
    p.phase = phase;
    p.swing = swing;
    p.twist = twist;
    p.cellWidth = float(kCellWidth);
    p.cellHeight = float(kCellHeight);
    return p;
}

// Alpha is kept apart from the colour because it may need a tolerance, while the other three
// channels are compared exactly.
struct Expected {
    double x, y, u, v;
    int alpha;
    uint32_t rgb;
};

// The warp shared by Sine and Frost, with the per-generator offsets given:
// u = s (20 cos E + (C + a) cos r + (C + b) sin r),
// v = s (22 sin F + (D + b) cos r - (D + a) sin r).
void Warp(const PlasmaParameters& p, int i, int j, double a, double b, double rot, Expected& e) {
    // Both waves run on a quarter of the phase. c varies along a row and d down a column, so
    // neither mixes the two directions; that is left to the rotation at the end.
    const double phaseB = p.phase / 4.0, x = j * kCellWidth, y = i * kCellHeight;
    const double c = 16 * std::cos(0.35714287 * (0.06875 * x + 7 * phaseB));
    const double d = 14 * std::sin(0.3125 * (0.075 * y + 7.2 * phaseB));
    // The cell sizes are crossed: the column is multiplied by the cell height here, and the row by
    // the cell width in the next line. At column 32 the product is 0.03125 * 32 * 15 = 15, where
    // the width would give 20, so this term cannot be rewritten in terms of x.
    const double eTerm = 0.35714287 * (0.03125 * j * kCellHeight + 4.5 * phaseB);
    const double f = 0.3125 * (0.0125 * i * kCellWidth + 2.8 * phaseB);
    e.u = p.texScale * (20 * std::cos(eTerm) + (c + a) * std::cos(rot) + (c + b) * std::sin(rot));
    e.v = p.texScale * (22 * std::sin(f) + (d + b) * std::cos(rot) - (d + a) * std::sin(rot));
}

// The time drives only the alpha and the phase only the texture coordinates; positions depend on
// neither. At time 5000 with the default blend, s is about 0.367, so 255 * 0.1 * s * s is about
// 3.4 and the alpha is 3.
Expected SineVertex(const PlasmaParameters& p, uint32_t time, int i, int j) {
    Expected e{j * kCellWidth, i * kCellHeight, 0, 0, 0, 0xFFFFFF};
    const double s = std::sin(7.526153e-5 * time);
    e.alpha = int(255 * (p.blendBase + p.blendSwing * s * s)) & 0xFF;
    // One cosine moves the centre sideways and also sets the rotation, so the two stay in step.
    // The vertical movement has its own, slightly slower rate.
    const double k = std::cos(0.01 * p.phase);
    const double cx = p.centreX + p.swing * k;
    const double cy = p.centreY + p.swing * std::sin(0.0099502485 * p.phase);
    Warp(p, i, j, e.x - cx, e.y - cy, 0.1 * p.twist * k, e);
    return e;
}

// Alpha is fixed at 255, so the blend settings have no part here. Unlike in Sine, k already
// contains the twist, which therefore bends g and h as well as setting the rotation.
Expected FrostVertex(const PlasmaParameters& p, int i, int j) {
    Expected e{j * kCellWidth, i * kCellHeight, 0, 0, 255, 0xFFFFFF};
    const double k = p.twist * std::cos(0.016666668 * p.phase);
    const double rot = 0.1 * k;
    const double cx = p.centreX + p.swing * std::cos(0.033333335 * p.phase);
    const double cy = p.centreY + p.swing * std::sin(0.024096385 * p.phase);
    // g comes from the vertical distance to the centre and h from the horizontal one. They take
    // the places of b and a in Warp, as the plain distances do for Sine. The i ^ j in h gives
    // neighbouring vertices unrelated offsets.
    const double g = (e.y - cy) * std::cos(0.03 * i * std::cos(rot) + 0.18 * k);
    const double h =
        (e.x - cx) * std::cos(0.13 * k + 0.15 * std::sin(rot) * std::cos(0.5 * (i ^ j)));
    Warp(p, i, j, h, g, rot, e);
    return e;
}

// The grid is wrapped into a disc: the row is the ring and the column the angle. A full turn takes
// 32 steps of pi / 16, so column 32 falls on column 0.
Expected CircleVertex(const PlasmaParameters& p, int i, int j) {
    const double k = p.twist * std::cos(0.016666668 * p.phase);
    // The outermost ring's radius equals the centre's distance from the screen origin. For a
    // centre of (100, -60) that is about 116.6, or 3.64 per ring.
    const double r = std::sqrt(double(p.centreX) * p.centreX + double(p.centreY) * p.centreY) / 32;
    const double angle = -j * 3.14159265358979 / 16;
    // Without the special case, 8 * 32 = 256 would not fit in a channel and would spill into the
    // next one. Multiplying by 0x010101 later copies the grey into red, green and blue.
    const uint32_t grey = i == 32 ? 255u : uint32_t(8 * i);  // the rim is full white
    return {p.centreX + i * r * std::cos(angle),
            p.centreY + i * r * std::sin(angle),
            p.texScale * ((i ^ j) & 31) / 32.0 - 2 * k * p.swing,
            p.texScale * i / 32.0 + k * p.swing,
            int(255 * p.blendBase) & 0xFF,
            grey * 0x010101u};
}

// The centre values act as displacement amounts here, not as a position. The masks allow shifts of
// 0, 1, 4 or 5 times the first and 0 or 2 times the second. At (5, 17), 5 ^ 17 = 20, so u moves by
// 4 * centreX * c and v does not move.
Expected PatDisplaceVertex(const PlasmaParameters& p, int i, int j) {
    const double c = std::cos(double(p.twist) * p.phase);
    return {j * kCellWidth,
            i * kCellHeight,
            j / 32.0 + p.centreX * c * ((i ^ j) & 5),
            i / 32.0 + p.centreY * c * ((i ^ j) & 2),
            int(255 * p.blendBase) & 0xFF,
            0xFFFFFF};
}

Expected FadePlasmVertex(const PlasmaParameters& p, int i, int j) {
    const double x = j * kCellWidth, y = i * kCellHeight;
    // With texScale 0.01 the fade is 0 up to phase 50, 0.5 at phase 100 and 1 from phase 150.
    const double fade = std::fmin(std::fmax(p.texScale * p.phase - 0.5, 0.0), 1.0);
    const double k = p.twist * std::cos(0.016666668 * p.phase);
    double sum = 0;
    // Nine ripple sources wander over the screen: the cosine and sine plus 1 keep bx within 0 to
    // 640 and by within 0 to 480. Each wave is squared, so the sum divided by 9 stays between 0
    // and 1.
    for (int b = 0; b < 9; ++b) {
        const double bx = 320 * (std::cos(p.phase / (0.7 * b + 6) + 37 * b) + 1);
        const double by = 240 * (std::sin(p.phase / (1.2 * b + 6) + 85 * b) + 1);
        const double wave = std::cos(0.02 * std::hypot(x - bx, y - by) + b + k);
        sum += wave * wave;
    }
    // The fade slides the ripple average through the clamp. At fade 0 the value is at most 0, at
    // fade 1 it is at least 1, so both ends are uniform whatever the ripples do. The cubic below
    // then smooths the alpha: h = 0.5 gives 0.25 * 2 = 0.5, hence 127.
    const double h = std::fmin(std::fmax(sum / 9 + 2 * fade - 1, 0.0), 1.0);
    return {x, y, j / 32.0, i / 32.0, int(255 * h * h * (3 - 2 * h)), 0xFFFFFF};
}

// The texture tolerance is left to the caller because the generators differ in how much rounding
// they gather. Alpha must match exactly unless the caller allows otherwise, since truncation can
// turn a tiny difference into a whole step.
void ExpectVertex(const PlasmaVertex& got, const Expected& want, double tolerance, int i, int j,
                  int alphaTolerance = 0) {
    SCOPED_TRACE(::testing::Message() << "vertex (" << i << ", " << j << ")");
    EXPECT_NEAR(got.x, want.x, 1e-3);
    EXPECT_NEAR(got.y, want.y, 1e-3);
    EXPECT_EQ(got.z, 1.0f);
    EXPECT_EQ(got.rhw, 1.0f);
    EXPECT_NEAR(got.u, want.u, tolerance);
    EXPECT_NEAR(got.v, want.v, tolerance);
    EXPECT_NEAR(int(got.colour >> 24), want.alpha, alphaTolerance);
    EXPECT_EQ(got.colour & 0xFFFFFFu, want.rgb);
}

// Pairs of row and column: the four corners and three vertices inside. Row 0 and row 32 matter
// most for Circle, where they are the centre and the specially coloured rim.
const int kProbes[][2] = {{0, 0}, {0, 32}, {5, 17}, {16, 3}, {31, 30}, {32, 0}, {32, 32}};

// The second case sets everything but the scale to zero, leaving the fixed waves alone. The third
// uses a centre off the screen, a fractional phase and a negative twist. Vertices are stored row
// by row, hence i * 33 + j.
TEST(PlasmaGenerators, SineAtChosenPhasesAndTimes) {
    std::vector<PlasmaVertex> vertices(kPlasmaVertexCount);
    struct Case {
        PlasmaParameters p;
        uint32_t time;
    } cases[] = {
        {Parameters(320, 240, 0.01f, 100, 50, 3), 5000},
        {Parameters(0, 0, 0.02f, 0, 0, 0), 0},
        {Parameters(-100, 700, 0.005f, 1234.5f, 80, -7), 123456},
    };
    for (const Case& c : cases) {
        GenerateSine(c.p, c.time, vertices.data());
        for (const auto& [i, j] : kProbes) {
            ExpectVertex(vertices[size_t(i * 33 + j)], SineVertex(c.p, c.time, i, j), 2e-4, i, j);
        }
    }
}

TEST(PlasmaGenerators, FrostAtChosenPhases) {
    std::vector<PlasmaVertex> vertices(kPlasmaVertexCount);
    for (const PlasmaParameters& p :
         {Parameters(320, 240, 0.01f, 100, 50, 3), Parameters(10, -20, 0.03f, 777, 120, 9)}) {
        // The generators return whether the result is translucent, so false fits Frost's constant
        // alpha of 255.
        EXPECT_FALSE(GenerateFrost(p, 0, vertices.data()));
        for (const auto& [i, j] : kProbes) {
            ExpectVertex(vertices[size_t(i * 33 + j)], FrostVertex(p, i, j), 3e-4, i, j);
        }
    }
}

TEST(PlasmaGenerators, CircleRingsAroundTheCentre) {
    std::vector<PlasmaVertex> vertices(kPlasmaVertexCount);
    PlasmaParameters p = Parameters(100, -60, 3, 40, 0.5f, 2);
    // 255 * 0.5 = 127.5 is cut to 127, the 0x7F in the colours expected below.
    p.blendBase = 0.5f;
    EXPECT_TRUE(GenerateCircle(p, 0, vertices.data()));
    for (const auto& [i, j] : kProbes) {
        ExpectVertex(vertices[size_t(i * 33 + j)], CircleVertex(p, i, j), 1e-4, i, j);
    }
    // Column 32 closes the circle on column 0; row 0 is the centre.
    for (int i = 0; i < 33; ++i) {
        EXPECT_NEAR(vertices[size_t(i * 33 + 32)].x, vertices[size_t(i * 33)].x, 1e-3);
        EXPECT_NEAR(vertices[size_t(i * 33 + 32)].y, vertices[size_t(i * 33)].y, 1e-3);
    }
    // Index 7 is row 0, column 7. Its radius is 0, so the angle drops out and the position equals
    // the centre exactly.
    EXPECT_EQ(vertices[7].x, 100.0f);
    EXPECT_EQ(vertices[31 * 33].colour, 0x7FF8F8F8u);  // 8 x 31 = 248
    EXPECT_EQ(vertices[32 * 33].colour, 0x7FFFFFFFu);  // the rim: white

    p.blendBase = 1.0f;
    EXPECT_FALSE(GenerateCircle(p, 0, vertices.data()));
}

TEST(PlasmaGenerators, PatDisplaceShiftsCellsInAFixedPattern) {
    std::vector<PlasmaVertex> vertices(kPlasmaVertexCount);
    // The 99 and the 7 are texScale and swing, which the expected formula does not use. With
    // values this large, a generator that let them in would miss the tight tolerance.
    PlasmaParameters p = Parameters(0.05f, -0.03f, 99, 30, 7, 0.02f);
    p.blendBase = 1.0f;
    EXPECT_FALSE(GeneratePatDisplace(p, 0, vertices.data()));
    for (const auto& [i, j] : kProbes) {
        ExpectVertex(vertices[size_t(i * 33 + j)], PatDisplaceVertex(p, i, j), 1e-6, i, j);
    }
    // With no displacement the picture is spread once over the screen.
    p.centreX = p.centreY = 0.0f;
    // 255 * 0.25 = 63.75 is cut to 63, or 0x3F. Equality can be exact below because 32 is a power
    // of two, so j / 32 has no rounding in a float.
    p.blendBase = 0.25f;
    EXPECT_TRUE(GeneratePatDisplace(p, 0, vertices.data()));
    for (int i = 0; i < 33; ++i) {
        for (int j = 0; j < 33; ++j) {
            ASSERT_EQ(vertices[size_t(i * 33 + j)].u, j / 32.0f);
            ASSERT_EQ(vertices[size_t(i * 33 + j)].v, i / 32.0f);
            ASSERT_EQ(vertices[size_t(i * 33 + j)].colour, 0x3FFFFFFFu);
        }
    }
}

TEST(PlasmaGenerators, FadePlasmFadesInWithThePhase) {
    std::vector<PlasmaVertex> vertices(kPlasmaVertexCount);
    // texScale 0.01: transparent until phase 50, opaque from 150.
    struct Case {
        float phase;
        bool translucent;
        int alpha;  // of every vertex; -1: mixed
    } cases[] = {{0, true, 0},    {25, true, 0},     {49.9f, true, 0},
                 {100, true, -1}, {150, false, 255}, {400, false, 255}};
    // The return value must agree with the alphas: false appears only where all vertices are at
    // 255. At 49.9 the fade is still clamped to 0, and at 400 it is clamped to 1.
    for (const Case& c : cases) {
        const PlasmaParameters p = Parameters(5, 5, 0.01f, c.phase, 9, 1.5f);
        EXPECT_EQ(GenerateFadePlasm(p, 0, vertices.data()), c.translucent) << c.phase;
        for (int i = 0; i < 33; ++i) {
            for (int j = 0; j < 33; ++j) {
                const PlasmaVertex& vertex = vertices[size_t(i * 33 + j)];
                const Expected want = FadePlasmVertex(p, i, j);
                if (c.alpha >= 0) {
                    ASSERT_EQ(int(vertex.colour >> 24), c.alpha) << c.phase;
                }
                // One step of alpha is allowed because float and double results can fall on either
                // side of a whole number before they are truncated.
                ExpectVertex(vertex, want, 1e-6, i, j, 1);
                // Leaving at the first bad vertex keeps one wrong formula from reporting up to
                // 1089 failures per case.
                if (HasFailure()) return;
            }
        }
    }
}

TEST(PlasmaGenerators, SineOpacityFollowsTheBlendSettings) {
    std::vector<PlasmaVertex> vertices(kPlasmaVertexCount);
    PlasmaParameters p = Parameters(0, 0, 1, 0, 0, 0);
    // The default pulse: alpha 0 at time 0, 25 at the peak of s^2 (~20.9 s).
    EXPECT_TRUE(GenerateSine(p, 0, vertices.data()));
    EXPECT_EQ(vertices[0].colour >> 24, 0u);
    // 7.526153e-5 * 20871 is about pi / 2, so s * s is about 1 and 255 * 0.1 = 25.5 is cut to 25.
    EXPECT_TRUE(GenerateSine(p, 20871, vertices.data()));
    EXPECT_EQ(vertices[0].colour >> 24, 25u);
    // BLEND 1 0: opaque.
    p.blendBase = 1.0f;
    p.blendSwing = 0.0f;
    // With no swing the time no longer matters, so an arbitrary time and an arbitrary vertex are
    // enough.
    EXPECT_FALSE(GenerateSine(p, 12345, vertices.data()));
    EXPECT_EQ(vertices[500].colour, 0xFFFFFFFFu);
}

// Truncation goes toward zero and then the low byte is kept: 300.7 gives 300 - 256 = 44, and
// -382.5 gives -382 + 512 = 130. Floats near 1e12 are 65536 apart, so their low byte is 0. NaN
// must give 0 too.
TEST(PlasmaGenerators, AlphaKeepsTheLowBitsOfTheTruncatedValue) {
    const std::pair<float, uint32_t> table[] = {
        {0.0f, 0u},  {25.5f, 25u},  {254.99f, 254u}, {255.0f, 255u}, {256.0f, 0u}, {300.7f, 44u},
        {-0.5f, 0u}, {-1.0f, 255u}, {-382.5f, 130u}, {1e12f, 0u},    {-1e12f, 0u}, {NAN, 0u},
    };
    for (const auto& [value, alpha] : table) EXPECT_EQ(PlasmaAlpha(value), alpha) << value;
}

TEST(PlasmaGenerators, ModesPickTheirGenerators) {
    std::vector<PlasmaVertex> a(kPlasmaVertexCount), b(kPlasmaVertexCount);
    const PlasmaParameters p = Parameters(1, 2, 0.01f, 120, 3, 0.5f);
    using Generator = bool (*)(const PlasmaParameters&, uint32_t, PlasmaVertex*);
    // The position in this table is the mode number. Modes 4 and 5 share a generator, so the fade
    // is listed twice.
    const Generator generators[] = {GenerateSine,        GenerateFrost,     GenerateCircle,
                                    GeneratePatDisplace, GenerateFadePlasm, GenerateFadePlasm};
    for (int mode = 0; mode < 6; ++mode) {
        EXPECT_EQ(GeneratePlasma(mode, p, 777, a.data()), generators[mode](p, 777, b.data()));
        // Comparing bytes demands identical results, not close ones: the dispatcher must pass the
        // parameters and the time on unchanged.
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(PlasmaVertex)), 0) << mode;
    }
}

TEST(PlasmaGenerators, IndicesAlternateDiagonalsAndKeepOneWinding) {
    std::vector<uint16_t> indices(3 * kPlasmaFaceCount);
    WritePlasmaIndices(indices.data());
    // A cell whose row and column add up to an even number is split from its top left to its
    // bottom right corner, here 0 to 34. An odd one is split the other way, here 2 to 34.
    const uint16_t first[12] = {0, 1, 34, 34, 33, 0, 1, 2, 34, 34, 2, 35};  // cells (0,0), (0,1)
    for (int n = 0; n < 12; ++n) EXPECT_EQ(indices[size_t(n)], first[n]) << n;
    const size_t last = indices.size() - 6;  // cell (31, 31): even
    const uint16_t b = 33 * 31 + 31;
    const uint16_t lastCell[6] = {
        b, uint16_t(b + 1), uint16_t(b + 34), uint16_t(b + 34), uint16_t(b + 33), b};
    for (int n = 0; n < 6; ++n) EXPECT_EQ(indices[last + size_t(n)], lastCell[n]);
    // Every triangle turns clockwise on the screen (y down), so none is culled,
    // and each cell's pair covers its four corners.
    for (size_t t = 0; t < indices.size(); t += 3) {
        double px[3], py[3];
        for (int k = 0; k < 3; ++k) {
            ASSERT_LT(indices[t + size_t(k)], kPlasmaVertexCount);
            px[k] = indices[t + size_t(k)] % 33;
            py[k] = indices[t + size_t(k)] / 33;
        }
        // This cross product is twice the signed area. Triangle 0, 1, 34 has the corners (0, 0),
        // (1, 0) and (1, 1) and gives 1 * 1 - 0 * 1 = 1. Reversed winding would give -1, and a
        // repeated corner 0.
        const double area = (px[1] - px[0]) * (py[2] - py[0]) - (py[1] - py[0]) * (px[2] - px[0]);
        ASSERT_EQ(area, 1.0) << t / 3;
    }
}

class GridPlasmTest : public EffectsFixture {
protected:
    // The layer is made through the registry's factory, so its registration is tested as well. It
    // is null when the arguments are refused. The playing flag is set here because the phase
    // advances and the layer draws only while it is playing.
    std::unique_ptr<GridPlasm> Make(const char* arguments) {
        const LayerRegistryEntry* entry =
            LookupEntry("gridplasm", kLayerRegistry, kLayerRegistryCount);
        EXPECT_NE(entry, nullptr);
        if (entry == nullptr || entry->factory == nullptr) return nullptr;
        auto layer = entry->factory(script, "PLASMA", arguments);
        // The factory hands back a base pointer. Ownership is released for the downcast and taken
        // up again by the returned pointer, with nothing in between that could leave early.
        auto* plasma = static_cast<GridPlasm*>(layer.release());
        if (plasma != nullptr) plasma->SetFlags(LAYER_PLAYING);
        return std::unique_ptr<GridPlasm>(plasma);
    }

    // A 128 x 64 picture of 4 x 4 blocks: red 40 + 60 bx, green 40 + 60 by.
    static uint32_t BlockColour(int bx, int by) {
        // Four steps of 60 from 40 give 40, 100, 160 and 220, far enough apart to tell blocks from
        // each other within the tolerances. Block (1, 1) is 0xFF646480.
        return 0xFF000080u | uint32_t(40 + 60 * bx) << 16 | uint32_t(40 + 60 * by) << 8;
    }
    void WriteBlocks(const char* name) {
        std::vector<uint32_t> argb(128 * 64);
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 128; ++x) argb[size_t(y * 128 + x)] = BlockColour(x / 32, y / 16);
        }
        WriteFile(name, MakeTga(128, 64, argb));
    }

    // This reads the grid's own vertex memory, so it shows the last generated state. Call
    // PreRender after a command before relying on it.
    const PlasmaVertex& VertexAt(const GridPlasm& plasma, int i, int j) const {
        return reinterpret_cast<const PlasmaVertex*>(plasma.Grid().Vertices())[i * 33 + j];
    }
};

TEST_F(GridPlasmTest, ArgumentsAreStoredInTheirOwnOrder) {
    WriteBlocks("pic.tga");
    // Six different numbers make any swapped pair of parameters visible.
    auto plasma = Make("1 2 3 4 5 6 pic.tga");
    ASSERT_TRUE(plasma);
    const PlasmaParameters& p = plasma->Parameters();
    EXPECT_EQ(p.centreX, 1.0f);
    EXPECT_EQ(p.centreY, 2.0f);
    EXPECT_EQ(p.swing, 3.0f);
    EXPECT_EQ(p.phase, 4.0f);
    EXPECT_EQ(p.texScale, 5.0f);
    EXPECT_EQ(p.twist, 6.0f);
    EXPECT_EQ(p.blendBase, 0.0f);
    EXPECT_EQ(p.blendSwing, 0.1f);
    EXPECT_EQ(p.cellWidth, 20.0f);
    EXPECT_EQ(p.cellHeight, 15.0f);
    EXPECT_EQ(plasma->Mode(), PLASMA_SINE);
    EXPECT_EQ(plasma->Grid().VertexCount(), 1089);
    EXPECT_EQ(plasma->Grid().FaceCount(), 2048);
    // 0x144 combines the Direct3D flags for transformed positions (0x004), diffuse colour (0x040)
    // and one set of texture coordinates (0x100), which are the fields of PlasmaVertex.
    EXPECT_EQ(plasma->Grid().Fvf(), 0x144u);
    const StateSet& set = plasma->Block().sets[0];
    EXPECT_EQ(set.zWrite, 0);
    EXPECT_EQ(set.zFunc, D3DCMP_ALWAYS);
    EXPECT_EQ(set.stages[0].clamp, 0);  // the picture wraps
    EXPECT_EQ(set.stages[0].texture, plasma->Picture());

    // The picture name is required and must load. Alone, it is read as a
    // number (centreX) and no name is left.
    EXPECT_EQ(Make("pic.tga"), nullptr);
    EXPECT_EQ(Make("1 2 3 4 5 6"), nullptr);
    EXPECT_EQ(Make(""), nullptr);
    EXPECT_EQ(Make("0 0 0 0 0 0 nothere.tga"), nullptr);
    EXPECT_EQ(script.Textures()->Find("nothere.tga"), nullptr);  // its reference returned
    // The refused layers above must leave the count alone: the one reference belongs to the layer
    // still alive.
    EXPECT_EQ(script.Textures()->ReferenceCount(plasma->Picture()), 1);
}

TEST_F(GridPlasmTest, CommandsChangeModeBlendAndPhase) {
    WriteBlocks("pic.tga");
    auto plasma = Make("0 0 0 0 0 0 pic.tga");
    ASSERT_TRUE(plasma);
    // Case and single quotes do not matter, and a word that names no generator selects 5. Circle
    // comes last so that the blank argument below has a mode other than 0 to preserve.
    const std::pair<const char*, int32_t> words[] = {
        {"Frost", 1},     {"FROST", 1}, {"circle", 2}, {"PatDisplace", 3},
        {"fadeplasm", 4}, {"Sine", 0},  {"Tunnel", 5}, {"'Circle'", 2},
    };
    for (const auto& [word, mode] : words) {
        EXPECT_EQ(plasma->Command("MODE", word), 0) << word;
        EXPECT_EQ(plasma->Mode(), mode) << word;
    }
    EXPECT_EQ(plasma->Command("MODE", "   "), 1);  // no word: unchanged
    EXPECT_EQ(plasma->Mode(), 2);
    // The mode goes from 2 to 0, so this command leads back to Sine. Its argument is not looked up
    // as a mode word, since an unknown word would have given 5.
    EXPECT_EQ(plasma->Command("OTHER", "ignored"), 0);
    EXPECT_EQ(plasma->Mode(), 0);

    EXPECT_EQ(plasma->Command("BLEND", "0.5 0.25"), 0);
    EXPECT_EQ(plasma->Parameters().blendBase, 0.5f);
    EXPECT_EQ(plasma->Parameters().blendSwing, 0.25f);
    // Missing numbers count as 0. An empty BLEND therefore does not bring back the starting swing
    // of 0.1.
    EXPECT_EQ(plasma->Command("BLEND", ""), 0);
    EXPECT_EQ(plasma->Parameters().blendBase, 0.0f);
    EXPECT_EQ(plasma->Parameters().blendSwing, 0.0f);
    EXPECT_EQ(plasma->Command("ANG", "42"), 0);
    EXPECT_EQ(plasma->Parameters().phase, 42.0f);
    EXPECT_EQ(plasma->Command("UNKNOWN", "1"), 0);

    // The phase grows 7 per second, only while playing.
    plasma->Command("ANG", "0");
    plasma->Update(1000);
    EXPECT_FLOAT_EQ(plasma->Parameters().phase, 7.0f);
    EXPECT_EQ(plasma->LocalTime(), 1000u);
    plasma->SetFlags(0);
    plasma->Update(1000);
    EXPECT_FLOAT_EQ(plasma->Parameters().phase, 7.0f);
    EXPECT_EQ(plasma->LocalTime(), 1000u);
}

// Numbers past the float range are limited where they enter, so every mode
// draws finite vertices and no infinity or NaN is ever converted to an
// integer (the sanitizer build checks every such conversion).
TEST_F(GridPlasmTest, NumbersPastTheFloatRangeAreLimitedWhereTheyEnter) {
    WriteBlocks("pic.tga");
    // 1e39 is past the float range but fits a double, while 1e999 is past both, so the two reach
    // the limit by different routes. The minus sign must survive the limiting.
    auto plasma = Make("1e39 -1e39 1e39 1e999 1e39 1e39 pic.tga");
    ASSERT_TRUE(plasma);
    const PlasmaParameters& p = plasma->Parameters();
    for (float value : {p.centreX, p.centreY, p.swing, p.phase, p.texScale, p.twist})
        EXPECT_EQ(std::fabs(value), kPlasmaParameterLimit);
    EXPECT_EQ(p.centreY, -kPlasmaParameterLimit);
    plasma->Command("BLEND", "1e39 -1e999");
    EXPECT_EQ(p.blendBase, kPlasmaParameterLimit);
    EXPECT_EQ(p.blendSwing, -kPlasmaParameterLimit);

    // 3.4e38 still fits a float, which shows that the limit applies to finite values as well. The
    // phase carries over from mode to mode, and each Update tries to push it 7 further.
    for (const char* angle : {"1e39", "-1e39", "1e999", "3.4e38"}) {
        plasma->Command("ANG", angle);
        EXPECT_EQ(std::fabs(p.phase), kPlasmaParameterLimit) << angle;
        for (const char* mode : {"Sine", "Frost", "Circle", "PatDisplace", "FadePlasm"}) {
            SCOPED_TRACE(::testing::Message() << "ANG " << angle << ", " << mode);
            plasma->Command("MODE", mode);
            plasma->Update(1000);
            EXPECT_LE(std::fabs(p.phase), kPlasmaParameterLimit);
            plasma->PreRender();
            BeginFrame(0xFF000000u);
            plasma->Render(context);
            EndFrame();
            // Bad vertices are counted and checked once, so a failure gives one message per mode.
            int infinite = 0;
            for (int i = 0; i < 33; ++i) {
                for (int j = 0; j < 33; ++j) {
                    const PlasmaVertex& v = VertexAt(*plasma, i, j);
                    infinite += std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.u) &&
                                        std::isfinite(v.v)
                                    ? 0
                                    : 1;
                }
            }
            EXPECT_EQ(infinite, 0);
        }
    }
}

TEST_F(GridPlasmTest, OpacityFollowsTheGenerator) {
    WriteBlocks("pic.tga");
    // The scale of 0.01 puts FadePlasm's thresholds at phases 50 and 150, which the ANG steps
    // below rely on.
    auto plasma = Make("0 0 0 0 0.01 0 pic.tga");
    ASSERT_TRUE(plasma);
    const StateSet& set = plasma->Block().sets[0];
    struct Step {
        const char* command;
        const char* arguments;
        bool opaque;
    } steps[] = {
        {"MODE", "Sine", false},                                // alpha 0 .. 25
        {"BLEND", "1 0", true},                                 // alpha 255
        {"MODE", "FadePlasm", false},                           // phase 0: transparent
        {"ANG", "150", true},                                   // fully faded in
        {"ANG", "100", false},        {"MODE", "Frost", true},  // always
        {"BLEND", "0 0.1", true},     {"MODE", "PatDisplace", false},
        {"MODE", "Circle", false},    {"BLEND", "1 0", true},
    };
    // The steps build on each other and must stay in order: a setting lasts until a later step
    // changes it. Circle is translucent, for example, because the base of 0 set two steps earlier
    // still holds. PreRender comes before the checks so that they see the outcome of the new
    // settings.
    for (const Step& step : steps) {
        plasma->Command(step.command, step.arguments);
        plasma->PreRender();
        SCOPED_TRACE(::testing::Message() << step.command << " " << step.arguments);
        EXPECT_EQ((plasma->Flags() & LAYER_OPAQUE) != 0, step.opaque);
        EXPECT_EQ(set.srcBlend, step.opaque ? D3DBLEND_ONE : D3DBLEND_SRCALPHA);
        EXPECT_EQ(set.destBlend, step.opaque ? D3DBLEND_ZERO : D3DBLEND_INVSRCALPHA);
        EXPECT_EQ(set.alphaFunc, D3DCMP_ALWAYS);
        EXPECT_TRUE(plasma->IsPlaying());
    }
}

TEST_F(GridPlasmTest, PatDisplaceWithoutDisplacementShowsThePictureUndistorted) {
    WriteBlocks("blocks.tga");
    auto plasma = Make("0 0 0 0 1 0 blocks.tga");
    ASSERT_TRUE(plasma);
    plasma->Command("MODE", "PatDisplace");
    plasma->Command("BLEND", "1 0");
    DrawFrame({plasma.get()}, 0xFF000000u);
    // Each block of the picture covers 160 x 120 pixels of the screen.
    for (int by = 0; by < 4; ++by) {
        for (int bx = 0; bx < 4; ++bx) {
            SCOPED_TRACE(::testing::Message() << "block " << bx << ", " << by);
            const int x = 160 * bx, y = 120 * by;
            // The picture is magnified to 5 pixels per texel across and 7.5 down, so mixing
            // between neighbouring texels reaches 2.5 and 3.75 pixels past a block's border. A
            // margin of 4 leaves that out; the screen's left and top edges, where the picture
            // wraps round to its far side, get 8.
            const int left = bx == 0 ? 8 : 4, top = by == 0 ? 8 : 4;
            EXPECT_TRUE(UniformNear(x + left, y + top, 160 - left - 4, 120 - top - 4,
                                    BlockColour(bx, by), 2));
        }
    }
}

TEST_F(GridPlasmTest, TranslucentPlasmaBlendsOverWhatLiesBelow) {
    WriteBlocks("blocks.tga");
    auto plasma = Make("0 0 0 0 1 0 blocks.tga");
    ASSERT_TRUE(plasma);
    // Sine at time 0 with the default blend: alpha 0, nothing shows.
    DrawFrame({plasma.get()}, 0xFF203040u);
    EXPECT_TRUE(Uniform(0, 0, kWidth, kHeight, 0x203040u));
    // PatDisplace at half alpha: half picture, half background.
    plasma->Command("MODE", "PatDisplace");
    plasma->Command("BLEND", "0.5 0");
    DrawFrame({plasma.get()}, 0xFF000000u);
    const uint32_t block = BlockColour(1, 1);
    // (240, 180) is the middle of block (1, 1), away from its borders. Half alpha is 127, so over
    // black the red of 100 becomes 49 and the blue of 128 becomes 63.
    EXPECT_NEAR(Channel(240, 180, 16), int((block >> 16 & 0xFF) * 127 / 255), 2);
    EXPECT_NEAR(Channel(240, 180, 0), int(0x80 * 127 / 255), 2);
    // A paused layer is neither rebuilt nor drawn.
    plasma->SetFlags(0);
    DrawFrame({plasma.get()}, 0xFF203040u);
    EXPECT_TRUE(Uniform(0, 0, kWidth, kHeight, 0x203040u));
}

TEST_F(GridPlasmTest, GridKeepsItsCellsAfterAModeChange) {
    WriteBlocks("pic.tga");
    auto plasma = Make("0 0 0 0 1 0 pic.tga");
    ASSERT_TRUE(plasma);
    // The layer was made at 640 x 480, and the cell size is fixed at that moment. After the switch
    // the far corner is still at 32 * 20 = 640 and 32 * 15 = 480.
    ASSERT_EQ(SetMode(800, 600), 0);
    plasma->Command("MODE", "PatDisplace");
    plasma->PreRender();
    EXPECT_EQ(plasma->Parameters().cellWidth, 20.0f);
    EXPECT_EQ(VertexAt(*plasma, 32, 32).x, 640.0f);
    EXPECT_EQ(VertexAt(*plasma, 32, 32).y, 480.0f);
    EXPECT_EQ(VertexAt(*plasma, 32, 32).u, 1.0f);
    // Closing returns the picture and the grid.
    TextureCache& cache = *script.Textures();
    ManagedTexture* picture = plasma->Picture();
    EXPECT_EQ(cache.ReferenceCount(picture), 1);
    // The layer held the only reference, so closing it drops the picture from the cache. The
    // pointer taken above must not be used after this.
    plasma->Close();
    EXPECT_EQ(cache.Find("pic.tga"), nullptr);
    EXPECT_FALSE(plasma->Grid().HasBuffers());
    plasma->PreRender();  // nothing to rebuild
    // A second Close must be harmless, for example when a layer closed by hand is later destroyed.
    plasma->Close();
}

TEST(GridPlasmAssets, ListsThePictureAfterTheSixNumbers) {
    LayerAssets assets;
    // The result says whether the layer's name is known, not whether a picture was found: the
    // second call has too few arguments, returns true and adds nothing. The names are matched
    // without regard to case.
    EXPECT_TRUE(ListLayerAssets("gridplasm", "1 2 3 4 5 6 pics\\p.tga", assets));
    EXPECT_TRUE(ListLayerAssets("GridPlasm", "1 2 3", assets));
    ASSERT_EQ(assets.pictures.size(), 1u);
    EXPECT_EQ(assets.pictures[0], "pics\\p.tga");
}

}  // namespace
}  // namespace corvale::test
