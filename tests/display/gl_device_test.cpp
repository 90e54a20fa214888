// Render tests of the GL device: what Direct3D 9 would show, pixel for pixel.
#include <cmath>

#include "display/gl/gl_device.h"
#include "gl_test_support.h"

namespace corvale::test {
namespace {

using GlRender = GlDeviceTest;

// Draws small scenes through the Direct3D 9 style device interface, reads the picture back and
// compares chosen pixels with colours worked out by hand. A test makes its device, sets state,
// clears, draws with DrawQuad or its own vertices, then calls ReadBack; Pixel looks at the picture
// fetched by that call, so ReadBack has to follow the last draw and come before the checks. Device
// state carries over between draws, which is why loops that share one device set again whatever
// their cases vary. Expected positions sit on both sides of an edge, so a shift by a single pixel
// fails.
const Rgba kBlack{0, 0, 0, 255};
const Rgba kWhite{255, 255, 255, 255};
const Rgba kRed{255, 0, 0, 255};
const Rgba kGreen{0, 255, 0, 255};
const Rgba kBlue{0, 0, 255, 255};

// Texel of a small test picture whose every texel differs: (x * 40, y * 40, 200).
uint32_t PatternTexel(uint32_t x, uint32_t y) {
    // Packs the texel as ARGB with alpha 255. The products must stay within a byte, so x and y may
    // go up to 6 (240); 7 would give 280 and spill into the next channel. Texel (2, 1) is
    // 0xFF5028C8.
    return 0xFF000000u | (x * 40) << 16 | (y * 40) << 8 | 200;
}
// Lists the texels row by row from the top, so texel (x, y) is at index y * width + x, the order
// in which the tests hand them to MakeTexture.
std::vector<uint32_t> Pattern(uint32_t width, uint32_t height) {
    std::vector<uint32_t> texels;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) texels.push_back(PatternTexel(x, y));
    }
    return texels;
}

// Stage 0 shows its texture unchanged.
void ShowTexture(Device& device, Texture* texture) {
    // SELECTARG1 passes the first argument through and ignores the second, so the vertex colour
    // can't tint the result. The settings stay on the device until something changes them.
    device.SetTexture(0, texture);
    device.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
}

// A left-handed perspective projection (row vectors), near 1, far 1025.
DeviceMatrix Perspective(float xScale, float yScale) {
    // With row vectors the result is z' = (z - 1) * 1025/1024 and w = z. Distance 1 therefore maps
    // to depth 0, and distance 1025 to 1024 * 1025/1024 / 1025 = 1.
    const float depthScale = 1025.0f / 1024.0f;
    DeviceMatrix m{};
    m.m[0][0] = xScale;
    m.m[1][1] = yScale;
    m.m[2][2] = depthScale;
    m.m[2][3] = 1.0f;
    m.m[3][2] = -depthScale;
    return m;
}

// Clears the whole target to black and depth 1, then a viewport to red and depth 0, and uses a
// later full-size quad to reveal where each clear reached.
TEST_F(GlRender, ClearTouchesOnlyTheViewport) {
    Device& device = MakeDevice(64, 48, D3DFMT_D24S8);
    ASSERT_EQ(device.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0), D3D_OK);
    // Covers columns 10 to 29 and rows 5 to 34, which are the limits the checks below probe.
    ASSERT_EQ(device.SetViewport({10, 5, 20, 30, 0.0f, 1.0f}), D3D_OK);
    // Write masks do not limit a clear.
    device.SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    device.SetRenderState(D3DRS_ZWRITEENABLE, 0);
    ASSERT_EQ(device.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFF0000, 0.0f, 0), D3D_OK);
    // Colour writes must be on again or the green quad would leave no trace. Depth writes can stay
    // off, because the quad only needs to be tested against the stored depth.
    device.SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    // The depth cleared to 0 inside the viewport hides a quad at depth 0.5 there only.
    ASSERT_EQ(device.SetViewport({0, 0, 64, 48, 0.0f, 1.0f}), D3D_OK);
    // At depth 0.5 the quad fails against the 0 stored inside the small viewport and passes
    // against the 1 stored elsewhere, so red survives inside and green replaces black outside.
    DrawQuad(0, 0, 64, 48, 0xFF00FF00, 0.5f);
    ReadBack();
    ASSERT_EQ(width_, 64);
    ASSERT_EQ(height_, 48);
    // The two red pixels are the first and last corners of the viewport: 10 + 20 - 1 = 29 and 5 +
    // 30 - 1 = 34. The green ones lie one step beyond its left, right, top and bottom edges.
    EXPECT_EQ(Pixel(10, 5), kRed);
    EXPECT_EQ(Pixel(29, 34), kRed);
    EXPECT_EQ(Pixel(9, 5), kGreen);
    EXPECT_EQ(Pixel(30, 5), kGreen);
    EXPECT_EQ(Pixel(10, 4), kGreen);
    EXPECT_EQ(Pixel(10, 35), kGreen);
}

// The device is made without naming a depth format, and clearing depth or stencil on it has to
// report an error instead of quietly succeeding.
TEST_F(GlRender, ClearRefusesBuffersThatAreNotThere) {
    Device& device = MakeDevice(16, 16);
    EXPECT_EQ(device.Clear(D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device.Clear(D3DCLEAR_STENCIL, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    // Columns 10 + 7 = 17 exceed the 16-pixel target by one, while rows 10 + 6 = 16 just fit, so
    // the width alone makes this viewport invalid.
    EXPECT_EQ(device.SetViewport({10, 10, 7, 6, 0.0f, 1.0f}), D3DERR_INVALIDCALL);
}

// A pre-transformed quad at (10, 20) of 100 x 50 covers columns 10..109 and
// rows 20..69, drawn as a strip or as a list of two triangles.
TEST_F(GlRender, PretransformedQuadCoversExactlyItsPixels) {
    for (PrimitiveType type : {D3DPT_TRIANGLESTRIP, D3DPT_TRIANGLELIST}) {
        SCOPED_TRACE(type);
        Device& device = MakeDevice(128, 96);
        device.Clear(D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        const float x = 10, y = 20, w = 100, h = 50;
        const TlVertex a{x, y, 0, 1, 0xFFFFFFFF, 0, 0}, b{x + w, y, 0, 1, 0xFFFFFFFF, 1, 0},
            c{x, y + h, 0, 1, 0xFFFFFFFF, 0, 1}, d{x + w, y + h, 0, 1, 0xFFFFFFFF, 1, 1};
        const TlVertex strip[4] = {a, b, c, d};
        // The second triangle is c, b, d so that it runs clockwise like the first. A strip flips
        // the order of every other triangle by itself, but a list does not, and the default
        // culling would remove a counter-clockwise half.
        const TlVertex list[6] = {a, b, c, c, b, d};
        device.SetFVF(kTlFvf);
        if (type == D3DPT_TRIANGLESTRIP) {
            ASSERT_EQ(device.DrawPrimitiveUP(type, 2, strip, sizeof(TlVertex)), D3D_OK);
        } else {
            ASSERT_EQ(device.DrawPrimitiveUP(type, 2, list, sizeof(TlVertex)), D3D_OK);
        }
        ReadBack();
        // Rows and columns are taken just outside, on the first, in the middle, on the last and
        // just outside again. Column 110 is the quad's right edge, x + w, and must stay black.
        for (int row : {19, 20, 44, 69, 70}) {
            for (int column : {9, 10, 60, 109, 110}) {
                const bool inside = row >= 20 && row <= 69 && column >= 10 && column <= 109;
                EXPECT_EQ(Pixel(column, row), inside ? kWhite : kBlack)
                    << "column " << column << " row " << row;
            }
        }
    }
}

// Pixel centres lie at integer coordinates, so at 1:1 pixel i meets texel i at
// its left edge: point sampling shows texel i, and linear sampling does too once
// the coordinates move half a texel in, as the bitmap fonts do.
TEST_F(GlRender, TexelsMapToPixelsOneToOne) {
    struct Case {
        uint32_t filter;
        float halfTexel;
    };
    for (Case c : {Case{D3DTEXF_POINT, 0.0f}, Case{D3DTEXF_LINEAR, 0.5f}}) {
        Device& device = MakeDevice(64, 64);
        const uint32_t w = 6, h = 5;
        const std::vector<uint32_t> texels = Pattern(w, h);
        auto texture = MakeTexture(w, h, D3DFMT_A8R8G8B8, texels.data());
        ShowTexture(device, texture.get());
        device.SetSamplerState(0, D3DSAMP_MINFILTER, c.filter);
        device.SetSamplerState(0, D3DSAMP_MAGFILTER, c.filter);
        // The shift of 63/128 pixel lets the right-most texel take 1/128 of its
        // neighbour; clamping keeps that neighbour itself.
        device.SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device.SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        // Half a texel becomes 0.5 / 6 in u and 0.5 / 5 in v. With the linear filter, column i
        // then samples u = (i + 0.5) / 6, the centre of texel i, where its neighbours carry almost
        // no weight.
        const float x = 7, y = 9, u0 = c.halfTexel / w, v0 = c.halfTexel / h;
        const TlVertex quad[4] = {{x, y, 0, 1, 0xFFFFFFFF, u0, v0},
                                  {x + w, y, 0, 1, 0xFFFFFFFF, 1 + u0, v0},
                                  {x, y + h, 0, 1, 0xFFFFFFFF, u0, 1 + v0},
                                  {x + w, y + h, 0, 1, 0xFFFFFFFF, 1 + u0, 1 + v0}};
        device.SetFVF(kTlFvf);
        ASSERT_EQ(device.DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TlVertex)), D3D_OK);
        ReadBack();
        for (uint32_t ty = 0; ty < h; ++ty) {
            for (uint32_t tx = 0; tx < w; ++tx) {
                // Blue is 200 in all texels and would prove nothing, so red and green are
                // compared. A neighbour's share of 1/128 changes them by 40 / 128, about 0.3,
                // which the tolerance of 1 absorbs. Without clamping, the last column would blend
                // 200 with the 0 of the first and miss by about 1.6.
                const Rgba got = Pixel(x + tx, y + ty), want = FromArgb(PatternTexel(tx, ty));
                EXPECT_NEAR(got.r, want.r, 1)
                    << "filter " << c.filter << " texel " << tx << "," << ty;
                EXPECT_NEAR(got.g, want.g, 1)
                    << "filter " << c.filter << " texel " << tx << "," << ty;
            }
        }
    }
}

// Draws a white quad with a chosen alpha over black, so green reads 255 if the alpha test let it
// through and 0 if not.
TEST_F(GlRender, AlphaTestComparesAlphaWithTheReference) {
    struct Case {
        uint32_t func, ref, alpha;
        bool drawn;
    };
    // The values sit on the boundary: with reference 128, alpha 0x80 is equal and 0x7F is one
    // below. That separates GREATEREQUAL from GREATER, while NEVER and ALWAYS are given alphas
    // that the opposite rule would treat the other way.
    const Case cases[] = {
        {D3DCMP_GREATEREQUAL, 128, 0x80, true}, {D3DCMP_GREATEREQUAL, 128, 0x7F, false},
        {D3DCMP_GREATER, 128, 0x80, false},     {D3DCMP_LESS, 128, 0x7F, true},
        {D3DCMP_EQUAL, 0x42, 0x42, true},       {D3DCMP_NEVER, 0, 0xFF, false},
        {D3DCMP_ALWAYS, 255, 0x00, true},
    };
    Device& device = MakeDevice(16, 16);
    device.SetRenderState(D3DRS_ALPHATESTENABLE, 1);
    for (const Case& c : cases) {
        device.Clear(D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        device.SetRenderState(D3DRS_ALPHAFUNC, c.func);
        device.SetRenderState(D3DRS_ALPHAREF, c.ref);
        DrawQuad(0, 0, 16, 16, c.alpha << 24 | 0x00FFFFFF);
        ReadBack();
        EXPECT_EQ(Pixel(8, 8).g, c.drawn ? 255 : 0)
            << "func " << c.func << " ref " << c.ref << " alpha " << c.alpha;
    }
}

// Quads at different depths, in both drawing orders: the nearer one shows with
// LESSEQUAL, and both ways of mapping depth to 0..1 agree.
TEST_F(GlRender, DepthOrderIsTheSameWithAndWithoutClipControl) {
    // Holds one picture for each depth mapping, indexed by the fallback flag: 0 for glClipControl,
    // 1 for the fallback.
    std::vector<uint8_t> images[2];
    for (bool fallback : {false, true}) {
        SCOPED_TRACE(fallback ? "fallback" : "glClipControl");
        GlDeviceOptions options;
        options.forceClipZFallback = fallback;
        Device& device = MakeDevice(64, 48, D3DFMT_D24S8, options);
        // Confirms that the option really selected the path under test. Otherwise both passes
        // could run the same mapping and agree without showing anything.
        EXPECT_EQ(static_cast<GlDevice&>(device).UsesClipControl(), !fallback);
        device.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        device.SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        // Pre-transformed: near red first, far green second; then far first, near second.
        device.SetViewport({0, 0, 64, 32, 0.0f, 1.0f});
        // In columns 0 to 15 the red quad at 0.25 is already there, so green at 0.75 fails the
        // test. In columns 16 to 31 green at 0.999 comes first and red at 0.998 replaces it, which
        // also checks that small differences near the far end count.
        DrawQuad(0, 0, 16, 32, 0xFFFF0000, 0.25f, 0.5f);
        DrawQuad(0, 0, 16, 32, 0xFF00FF00, 0.75f, 0.25f);
        DrawQuad(16, 0, 16, 32, 0xFF00FF00, 0.999f, 0.001f);
        DrawQuad(16, 0, 16, 32, 0xFFFF0000, 0.998f, 0.002f);
        // Transformed through a perspective: distances 10 and 10.5 in both orders.
        struct Vertex {
            float x, y, z;
            uint32_t color;
        };
        device.SetTransform(D3DTS_PROJECTION, Perspective(1.0f, 2.0f));
        device.SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
        device.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        // Multiplying left and right by z cancels the perspective divide, so walls at different
        // distances cover the same columns. In height, 10 * 2 / 10 = 2 lies beyond the visible
        // range of -1 to 1, so a wall fills the viewport from top to bottom.
        auto wall = [&](float left, float right, float z, uint32_t color) {
            const Vertex v[4] = {{left * z, 10, z, color},
                                 {right * z, 10, z, color},
                                 {left * z, -10, z, color},
                                 {right * z, -10, z, color}};
            device.DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(Vertex));
        };
        // Distance 10 gives depth 0.9 * 1025/1024, about 0.901, and 10.5 gives about 0.906, so
        // blue is nearer in both pairs whichever wall is drawn first.
        wall(0.0f, 0.5f, 10.0f, 0xFF0000FF);  // screen x 32..48: blue near
        wall(0.0f, 0.5f, 10.5f, 0xFFFFFFFF);
        wall(0.5f, 1.0f, 10.5f, 0xFFFFFFFF);  // screen x 48..64: white far, then blue near
        wall(0.5f, 1.0f, 10.0f, 0xFF0000FF);
        // Absolute depth: against depth 0.5, z 0.4 shows and 0.6 does not; z
        // below 0 or above 1 is clipped away.
        device.SetViewport({0, 32, 64, 16, 0.0f, 1.0f});
        // Only depth is cleared, and only within the lower 16 rows, so the picture above stays as
        // it was drawn.
        device.Clear(D3DCLEAR_ZBUFFER, 0, 0.5f, 0);
        DrawQuad(0, 32, 16, 16, 0xFFFF0000, 0.4f);
        DrawQuad(16, 32, 16, 16, 0xFFFF0000, 0.6f);
        // With ALWAYS the depth test can't reject anything, so if the next two quads are missing,
        // clipping must have removed them.
        device.SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
        DrawQuad(32, 32, 16, 16, 0xFFFF0000, -0.1f);
        DrawQuad(48, 32, 16, 16, 0xFFFF0000, 1.1f);
        ReadBack();
        EXPECT_EQ(Pixel(8, 40), kRed);
        EXPECT_EQ(Pixel(24, 40), kBlack);
        EXPECT_EQ(Pixel(40, 40), kBlack);
        EXPECT_EQ(Pixel(56, 40), kBlack);
        EXPECT_EQ(Pixel(8, 16), kRed);
        EXPECT_EQ(Pixel(24, 16), kRed);
        EXPECT_EQ(Pixel(40, 16), kBlue);
        EXPECT_EQ(Pixel(56, 16), kBlue);
        // The picture has to be copied here, because the next pass makes a new device and reads
        // back again.
        images[fallback] = pixels_;
    }
    // Compares whole pictures, so a difference anywhere between the two mappings fails, not only
    // at the pixels sampled above.
    EXPECT_EQ(images[0], images[1]);
}

// Direct3D's front faces are clockwise on screen; CCW culling (the default)
// removes counter-clockwise triangles.
TEST_F(GlRender, CullingFollowsScreenWinding) {
    struct Case {
        uint32_t cull;
        bool clockwiseDrawn, counterClockwiseDrawn;
    };
    const Case cases[] = {
        {D3DCULL_CCW, true, false}, {D3DCULL_CW, false, true}, {D3DCULL_NONE, true, true}};
    Device& device = MakeDevice(32, 16);
    device.SetFVF(kTlFvf);
    for (const Case& c : cases) {
        device.Clear(D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        device.SetRenderState(D3DRS_CULLMODE, c.cull);
        // Left: top-left, top-right, bottom-left (clockwise with y down).
        const TlVertex clockwise[3] = {{0, 0, 0, 1, 0xFFFFFFFF, 0, 0},
                                       {16, 0, 0, 1, 0xFFFFFFFF, 0, 0},
                                       {0, 16, 0, 1, 0xFFFFFFFF, 0, 0}};
        // Top-left, bottom-left, top-right: the opposite turn to the left triangle, in columns 16
        // to 31 so the two don't overlap.
        const TlVertex counterClockwise[3] = {{16, 0, 0, 1, 0xFFFFFFFF, 0, 0},
                                              {16, 16, 0, 1, 0xFFFFFFFF, 0, 0},
                                              {32, 0, 0, 1, 0xFFFFFFFF, 0, 0}};
        device.DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, clockwise, sizeof(TlVertex));
        device.DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, counterClockwise, sizeof(TlVertex));
        ReadBack();
        // Both sample points are 3 pixels in from the right-angled corner of their triangle, well
        // inside its slanted edge. Comparing two booleans checks that the triangle shows when it
        // should and also that it vanishes when it should.
        EXPECT_EQ(Pixel(3, 3) == kWhite, c.clockwiseDrawn) << "cull " << c.cull;
        EXPECT_EQ(Pixel(19, 3) == kWhite, c.counterClockwiseDrawn) << "cull " << c.cull;
    }
}

// Texture-stage cascades on a 1 x 1 texture, a diffuse colour and the factor.
TEST_F(GlRender, TextureStagesCombineTheirArguments) {
    // The constants are ARGB, while the expected colours below are listed as red, green, blue,
    // alpha. The texel 0x80402010 thus has red 0x40, green 0x20, blue 0x10 and alpha 0x80.
    const uint32_t kTexel = 0x80402010, kDiffuse = 0xC0808080, kFactor = 0x40204060;
    struct Stage {
        uint32_t colorOp, colorArg1, colorArg2, alphaOp, alphaArg1, alphaArg2;
        bool texture;
    };
    struct Case {
        const char* name;
        Stage stages[2];
        Rgba expected;
    };
    // Ends the cascade after stage 0. Its arguments are not used, since both operations are
    // disabled.
    const Stage off{D3DTOP_DISABLE, D3DTA_CURRENT, D3DTA_TEXTURE, D3DTOP_DISABLE, 1, 2, false};
    // Modulate multiplies as fractions of 255: red is 0x40 * 0x80 / 255 = 0x20. Add saturates:
    // alpha 0x80 + 0xC0 passes 255 and becomes 0xFF. In stage 0 CURRENT means the diffuse colour,
    // so red times the factor is 0x80 * 0x20 / 255 = 0x10. In the two-stage sum, red is 0x40 +
    // 0x20 = 0x60, and alpha stays 0x80 because the second alpha operation is disabled.
    const Case cases[] = {
        {"modulate",
         {{D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_MODULATE, D3DTA_TEXTURE,
           D3DTA_DIFFUSE, true},
          off},
         {0x20, 0x10, 0x08, 0x60}},
        {"add",
         {{D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_ADD, D3DTA_TEXTURE, D3DTA_DIFFUSE,
           true},
          off},
         {0xC0, 0xA0, 0x90, 0xFF}},
        {"select texture",
         {{D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
           D3DTA_DIFFUSE, true},
          off},
         {0x40, 0x20, 0x10, 0x80}},
        {"select factor",
         {{D3DTOP_SELECTARG2, D3DTA_TEXTURE, D3DTA_TFACTOR, D3DTOP_SELECTARG2, D3DTA_TEXTURE,
           D3DTA_TFACTOR, true},
          off},
         {0x20, 0x40, 0x60, 0x40}},
        {"current times factor",
         {{D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TFACTOR, D3DTOP_MODULATE, D3DTA_CURRENT,
           D3DTA_TFACTOR, false},
          off},
         {0x10, 0x20, 0x30, 0x30}},
        // A stage whose colour reads a missing texture ends the cascade: the
        // diffuse colour shows, and the next stage's ADD adds nothing.
        {"missing texture",
         {{D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TEXTURE, D3DTOP_MODULATE, D3DTA_CURRENT,
           D3DTA_TEXTURE, false},
          {D3DTOP_ADD, D3DTA_CURRENT, D3DTA_TFACTOR, D3DTOP_SELECTARG1, D3DTA_CURRENT,
           D3DTA_TEXTURE, false}},
         {0x80, 0x80, 0x80, 0xC0}},
        {"second stage adds to the first",
         {{D3DTOP_SELECTARG1, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
           D3DTA_DIFFUSE, true},
          {D3DTOP_ADD, D3DTA_CURRENT, D3DTA_TFACTOR, D3DTOP_DISABLE, D3DTA_CURRENT, D3DTA_TEXTURE,
           false}},
         {0x60, 0x60, 0x70, 0x80}},
        // The last stage's result is saturated below as well as above.
        {"subtract below zero",
         {{D3DTOP_SUBTRACT, D3DTA_TEXTURE, D3DTA_DIFFUSE, D3DTOP_SUBTRACT, D3DTA_TEXTURE,
           D3DTA_DIFFUSE, true},
          off},
         {0x00, 0x00, 0x00, 0x00}},
        // Alpha read from a missing texture is 0.
        {"alpha from a missing texture",
         {{D3DTOP_SELECTARG1, D3DTA_DIFFUSE, D3DTA_TEXTURE, D3DTOP_SELECTARG1, D3DTA_TEXTURE,
           D3DTA_DIFFUSE, false},
          off},
         {0x80, 0x80, 0x80, 0x00}},
    };
    Device& device = MakeDevice(8, 8);
    // With a single texel, any texture coordinate reads kTexel, so filtering and addressing play
    // no part in the results.
    auto texture = MakeTexture(1, 1, D3DFMT_A8R8G8B8, &kTexel);
    device.SetRenderState(D3DRS_TEXTUREFACTOR, kFactor);
    for (const Case& c : cases) {
        // Both stages are written in full for each case, including a null texture where none is
        // wanted, so nothing from the previous case remains.
        for (uint32_t s = 0; s < 2; ++s) {
            const Stage& stage = c.stages[s];
            device.SetTexture(s, stage.texture ? texture.get() : nullptr);
            device.SetTextureStageState(s, D3DTSS_COLOROP, stage.colorOp);
            device.SetTextureStageState(s, D3DTSS_COLORARG1, stage.colorArg1);
            device.SetTextureStageState(s, D3DTSS_COLORARG2, stage.colorArg2);
            device.SetTextureStageState(s, D3DTSS_ALPHAOP, stage.alphaOp);
            device.SetTextureStageState(s, D3DTSS_ALPHAARG1, stage.alphaArg1);
            device.SetTextureStageState(s, D3DTSS_ALPHAARG2, stage.alphaArg2);
            // Stage 1 would by default read the second coordinate set, but the vertices used here
            // carry one set, so both stages are pointed at set 0.
            device.SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, 0);
        }
        device.Clear(D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
        DrawQuad(0, 0, 8, 8, kDiffuse);
        ReadBack();
        const Rgba got = Pixel(4, 4);
        for (int k = 0; k < 4; ++k) {
            // Walks the channels from r as an array, which relies on Rgba holding r, g, b and a
            // next to each other in that order and with the same type. The tolerance of 1 allows
            // for rounding in the multiplications.
            const int want = (&c.expected.r)[k], have = (&got.r)[k];
            EXPECT_LE(std::abs(want - have), 1) << c.name << " channel " << k << " " << got;
        }
    }
}

// The specular sum adds the vertex's specular colour, saturated, only when it
// is on; a vertex without one adds nothing, whether or not it is on.
TEST_F(GlRender, SpecularSumAddsTheVertexSpecularColour) {
    // The members follow the order that the vertex format fixes: position with rhw, then diffuse,
    // then specular. The struct is sent as raw memory, so reordering it would swap the colours.
    struct SpecularVertex {
        float x, y, z, rhw;
        uint32_t diffuse, specular;
    };
    struct Case {
        bool enabled, vertexHasSpecular;
        Rgba expected;
    };
    const uint32_t kDiffuse = 0xFF806040, kSpecular = 0x00A04020;
    // Red is 0x80 + 0xA0 and saturates at 0xFF, green is 0x60 + 0x40 = 0xA0 and blue 0x40 + 0x20 =
    // 0x60. The case without a vertex specular colour comes last, after draws that had one, so a
    // value left over from them would show.
    const Case cases[] = {
        {true, true, {0xFF, 0xA0, 0x60, 0xFF}},
        {false, true, {0x80, 0x60, 0x40, 0xFF}},
        {true, false, {0x80, 0x60, 0x40, 0xFF}},
    };
    Device& device = MakeDevice(8, 8);
    // Stage 0 passes the diffuse colour through, so whatever is added on top comes from the
    // specular sum.
    device.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device.SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device.SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device.SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    for (const Case& c : cases) {
        device.SetRenderState(D3DRS_SPECULARENABLE, c.enabled);
        device.Clear(D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
        if (c.vertexHasSpecular) {
            const SpecularVertex quad[4] = {{0, 0, 0, 1, kDiffuse, kSpecular},
                                            {8, 0, 0, 1, kDiffuse, kSpecular},
                                            {0, 8, 0, 1, kDiffuse, kSpecular},
                                            {8, 8, 0, 1, kDiffuse, kSpecular}};
            device.SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR);
            ASSERT_EQ(device.DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(SpecularVertex)),
                      D3D_OK);
        } else {
            DrawQuad(0, 0, 8, 8, kDiffuse);
        }
        ReadBack();
        const Rgba got = Pixel(4, 4);
        for (int k = 0; k < 4; ++k) {
            const int want = (&c.expected.r)[k], have = (&got.r)[k];
            EXPECT_LE(std::abs(want - have), 1)
                << "enabled " << c.enabled << " vertex specular " << c.vertexHasSpecular
                << " channel " << k << " " << got;
        }
    }
}

// Each format's texel as the stages read it; formats without alpha read 255.
TEST_F(GlRender, TextureFormatsReadAsDirect3DDoes) {
    struct Case {
        Format format;
        uint32_t texel;  // the texel's bytes, little-endian
        Rgba expected;
    };
    // Narrow channels are widened so that their largest value becomes 255: the five red bits of
    // 0xF800 give 0xFF, and a four-bit 0xA gives 0xAA. In 0x8421 the digits are alpha, red, green
    // and blue, which read as 0x88, 0x44, 0x22 and 0x11.
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, 0x40302010, {0x30, 0x20, 0x10, 0x40}},
        {D3DFMT_X8R8G8B8, 0x00302010, {0x30, 0x20, 0x10, 0xFF}},
        {D3DFMT_R5G6B5, 0xF800, {0xFF, 0x00, 0x00, 0xFF}},
        {D3DFMT_R5G6B5, 0x07E0, {0x00, 0xFF, 0x00, 0xFF}},
        // Font pages: (byte << 8) | 0x0FFF is white with the byte's top four bits as alpha.
        {D3DFMT_A4R4G4B4, (0xA7u << 8) | 0x0FFF, {0xFF, 0xFF, 0xFF, 0xAA}},
        {D3DFMT_A4R4G4B4, 0x8421, {0x44, 0x22, 0x11, 0x88}},
        {D3DFMT_L8, 0x80, {0x80, 0x80, 0x80, 0xFF}},
    };
    Device& device = MakeDevice(8, 8);
    for (const Case& c : cases) {
        // Passes the address of a 32-bit value even for one-byte and two-byte formats. This works
        // because the lowest bytes come first in memory on a little-endian machine.
        auto texture = MakeTexture(1, 1, c.format, &c.texel);
        ShowTexture(device, texture.get());
        device.Clear(D3DCLEAR_TARGET, 0x00000000, 1.0f, 0);
        DrawQuad(0, 0, 8, 8, 0xFFFFFFFF);
        ReadBack();
        EXPECT_EQ(Pixel(4, 4), c.expected) << "format " << c.format;
    }
}

// Drawn into a render-target texture, then sampled: the top of what was drawn
// is the top of the texture (v = 0).
TEST_F(GlRender, RenderTargetTextureKeepsItsOrientation) {
    for (Format format : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5}) {
        SCOPED_TRACE(format);
        Device& device = MakeDevice(64, 64, D3DFMT_D24S8);
        std::shared_ptr<Texture> target;
        ASSERT_EQ(
            device.CreateTexture(32, 16, 1, D3DUSAGE_RENDERTARGET, format, D3DPOOL_DEFAULT, target),
            D3D_OK);
        std::shared_ptr<Surface> depth, surface, saved, savedDepth;
        // The target gets a depth surface of its own size, 32 x 16, to go with it while it is
        // being drawn to.
        ASSERT_EQ(device.CreateDepthStencilSurface(32, 16, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, true,
                                                   depth),
                  D3D_OK);
        ASSERT_EQ(target->GetSurfaceLevel(0, surface), D3D_OK);
        // The original surfaces are kept so that drawing can return to the back buffer after the
        // texture has been filled.
        ASSERT_EQ(device.GetRenderTarget(0, saved), D3D_OK);
        ASSERT_EQ(device.GetDepthStencilSurface(savedDepth), D3D_OK);
        ASSERT_EQ(device.SetRenderTarget(0, surface.get()), D3D_OK);
        ASSERT_EQ(device.SetDepthStencilSurface(depth.get()), D3D_OK);
        DeviceViewport viewport{};
        // Setting a render target resets the viewport to cover it completely. The test relies on
        // this, as it sets no viewport itself before clearing and drawing.
        device.GetViewport(viewport);
        EXPECT_EQ(viewport.width, 32u);
        EXPECT_EQ(viewport.height, 16u);
        device.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
        DrawQuad(0, 0, 32, 4, 0xFFFF0000);  // red over the top four rows
        // The texture must stop being the render target before it is sampled, since reading a
        // surface while drawing to it has no defined result.
        device.SetRenderTarget(0, saved.get());
        device.SetDepthStencilSurface(savedDepth.get());
        device.Clear(D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        ShowTexture(device, target.get());
        DrawQuad(0, 0, 32, 16, 0xFFFFFFFF);
        ReadBack();
        // The quad shows the texture at its own size, so texture rows 0 to 3 must be red and row 4
        // blue. A picture stored upside down would put red in rows 12 to 15 and fail at once.
        // Column 32 is just past the quad.
        EXPECT_EQ(Pixel(5, 0), kRed);
        EXPECT_EQ(Pixel(5, 3), kRed);
        EXPECT_EQ(Pixel(5, 4), kBlue);
        EXPECT_EQ(Pixel(31, 15), kBlue);
        EXPECT_EQ(Pixel(32, 0), kBlack);
    }
}

// One point light, lit per vertex as Direct3D 9 does: an equilateral triangle
// centred on the view axis with the light on that axis gets the same colour at
// every vertex, so its centre pixel shows the lighting equation's result.
TEST_F(GlRender, PointLightMatchesTheLightingEquation) {
    struct Vec {
        double x, y, z;
    };
    auto dot = [](Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    auto normalize = [&](Vec a) {
        const double l = std::sqrt(dot(a, a));
        return Vec{a.x / l, a.y / l, a.z / l};
    };
    // These repeat the first vertex, its normal and the light position set on the device below. No
    // world or view matrix is set, so the eye is at the origin looking along +z.
    const Vec light{0, 0, 1}, vertex{1, 0, 5}, normal{0, 0, -1};
    const double att0 = 0.5, att1 = 0.1, att2 = 0.01, power = 8;
    const double lightDiffuse[3] = {1.0, 0.6, 0.3}, lightSpecular[3] = {0.5, 0.4, 0.3};
    const double matDiffuse[3] = {0.8, 0.7, 0.6}, matAmbient[3] = {0.25, 0.5, 0.75},
                 matSpecular[3] = {0.9, 0.8, 0.7}, ambient = 0x20 / 255.0;
    // The equation, evaluated here independently of the device.
    Vec toLight{light.x - vertex.x, light.y - vertex.y, light.z - vertex.z};
    // The distance is sqrt(17), about 4.12, so the attenuation is 1 / (0.5 + 0.412 + 0.17), about
    // 0.924, and NdotL is 4 / 4.12, about 0.970.
    const double d = std::sqrt(dot(toLight, toLight));
    const Vec L = normalize(toLight);
    const double attenuation = 1.0 / (att0 + att1 * d + att2 * d * d);
    const double NdotL = dot(normal, L);
    // V points from the vertex to the eye at the origin, and H halves the angle between it and the
    // light direction. The highlight depends on the vertex position, not on a fixed viewing
    // direction.
    const Vec V = normalize({-vertex.x, -vertex.y, -vertex.z});
    const Vec H = normalize({L.x + V.x, L.y + V.y, L.z + V.z});
    const double specularTerm = std::pow(std::max(dot(normal, H), 0.0), power) * attenuation;

    struct Case {
        bool specular;
    };
    for (Case c : {Case{false}, Case{true}}) {
        Device& device = MakeDevice(64, 64);
        device.Clear(D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        device.SetTransform(D3DTS_PROJECTION, Perspective(1.0f, 1.0f));
        device.SetRenderState(D3DRS_LIGHTING, 1);
        // The triangle runs counter-clockwise on screen, so the default culling would remove it.
        device.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device.SetRenderState(D3DRS_AMBIENT, 0xFF202020);
        device.SetRenderState(D3DRS_SPECULARENABLE, c.specular);
        // Makes the material supply the colours, rather than colours taken from the vertices,
        // which have none here.
        device.SetRenderState(D3DRS_COLORVERTEX, 0);
        DeviceLight point{};
        point.type = D3DLIGHT_POINT;
        point.diffuse = {1.0f, 0.6f, 0.3f, 1.0f};
        point.specular = {0.5f, 0.4f, 0.3f, 1.0f};
        point.position = {0, 0, 1};
        point.range = 100;
        point.attenuation0 = 0.5f;
        point.attenuation1 = 0.1f;
        point.attenuation2 = 0.01f;
        ASSERT_EQ(device.SetLight(0, point), D3D_OK);
        ASSERT_EQ(device.LightEnable(0, true), D3D_OK);
        DeviceMaterial material{};
        material.diffuse = {0.8f, 0.7f, 0.6f, 1.0f};
        material.ambient = {0.25f, 0.5f, 0.75f, 1.0f};
        material.specular = {0.9f, 0.8f, 0.7f, 1.0f};
        material.power = 8;
        device.SetMaterial(material);
        struct Vertex {
            float x, y, z, nx, ny, nz;
        };
        // The corners (1, 0), (-0.5, s) and (-0.5, -s) are all 1 away from the axis, so distance
        // and angles to the light and the eye match at the three of them, and interpolation across
        // the triangle changes nothing.
        const float s = std::sqrt(3.0f) / 2;
        const Vertex triangle[3] = {
            {1, 0, 5, 0, 0, -1}, {-0.5f, s, 5, 0, 0, -1}, {-0.5f, -s, 5, 0, 0, -1}};
        device.SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
        ASSERT_EQ(device.DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(Vertex)), D3D_OK);
        ReadBack();
        const Rgba got = Pixel(32, 32);
        for (int k = 0; k < 3; ++k) {
            // For red, 0.25 * 32/255 + 0.8 * 1.0 * 0.970 * 0.924 is about 0.748, which becomes 191
            // without the highlight.
            double value =
                matAmbient[k] * ambient + matDiffuse[k] * lightDiffuse[k] * NdotL * attenuation;
            value = std::min(value, 1.0);
            if (c.specular) value += matSpecular[k] * lightSpecular[k] * specularTerm;
            const int want = static_cast<int>(std::lround(std::min(value, 1.0) * 255));
            EXPECT_NEAR((&got.r)[k], want, 2) << "channel " << k << " specular " << c.specular;
        }
    }
}

// Generated camera-space vectors through the sphere-map matrix pick the texel
// (u, v) = (0.5 x, 0.5 - 0.5 y) of a 4 x 4 picture.
TEST_F(GlRender, GeneratedCoordinatesThroughTheSphereMapMatrix) {
    struct Case {
        uint32_t generation;
        float nx, ny, nz;
        uint32_t texelX, texelY;
    };
    const float n = 1.0f / std::sqrt(3.0f);
    // The texel is the coordinate times 4, rounded down: u = 0.3 gives 1.2 and so column 1, and v
    // = 0.9 gives 3.6 and so row 3.
    const Case cases[] = {
        // u = 0.3, v = 0.9
        {D3DTSS_TCI_CAMERASPACENORMAL, 0.6f, -0.8f, 0.0f, 1, 3},
        // u = -0.3 wraps to 0.7, v = 0.1
        {D3DTSS_TCI_CAMERASPACENORMAL, -0.6f, 0.8f, 0.0f, 2, 0},
        // Eye on the axis: R = 2 (E.N) N - E = (2/3, 2/3, 1/3): u = 0.33, v = 0.17
        {D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR, n, n, -n, 1, 0},
    };
    // With row vectors the fourth row is added as an offset. v gets 0.5 from it, while u gets
    // none, so a negative x gives a negative u and depends on the texture wrapping.
    DeviceMatrix sphere{};
    sphere.m[0][0] = 0.5f;
    sphere.m[1][1] = -0.5f;
    sphere.m[3][1] = 0.5f;
    for (const Case& c : cases) {
        Device& device = MakeDevice(64, 64);
        const std::vector<uint32_t> texels = Pattern(4, 4);
        auto texture = MakeTexture(4, 4, D3DFMT_A8R8G8B8, texels.data());
        device.Clear(D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        device.SetTransform(D3DTS_PROJECTION, Perspective(1.0f, 1.0f));
        ShowTexture(device, texture.get());
        device.SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, c.generation);
        // Makes the stage apply the texture matrix and use two resulting coordinates, without
        // dividing by a further one.
        device.SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
        device.SetTransform(D3DTS_TEXTURE0, sphere);
        struct Vertex {
            float x, y, z, nx, ny, nz;
        };
        // A single point on the view axis lands on pixel (32, 32) and has one normal, so no
        // interpolation between vertices blurs the generated vector.
        const Vertex point{0, 0, 5, c.nx, c.ny, c.nz};
        device.SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL);
        ASSERT_EQ(device.DrawPrimitiveUP(D3DPT_POINTLIST, 1, &point, sizeof(Vertex)), D3D_OK);
        ReadBack();
        EXPECT_EQ(Pixel(32, 32), FromArgb(PatternTexel(c.texelX, c.texelY)))
            << "generation " << c.generation;
    }
}

// A point sprite is a square of POINTSIZE pixels textured from (0, 0) at its top-left.
TEST_F(GlRender, PointSpriteShowsTheWholeTextureUpright) {
    Device& device = MakeDevice(32, 32);
    const std::vector<uint32_t> texels = Pattern(4, 4);
    auto texture = MakeTexture(4, 4, D3DFMT_A8R8G8B8, texels.data());
    device.Clear(D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    ShowTexture(device, texture.get());
    device.SetRenderState(D3DRS_POINTSPRITEENABLE, 1);
    // Render states are 32-bit integers, so the float size is handed over as its bit pattern, not
    // converted to the number 4.
    device.SetRenderState(D3DRS_POINTSIZE, FloatBits(4.0f));
    // The position is the sprite's centre: 4 pixels around (20, 12) cover columns 18 to 21 and
    // rows 10 to 13, one texel of the 4 x 4 picture to a pixel.
    const TlVertex point{20, 12, 0, 1, 0xFFFFFFFF, 0, 0};
    device.SetFVF(kTlFvf);
    ASSERT_EQ(device.DrawPrimitiveUP(D3DPT_POINTLIST, 1, &point, sizeof(TlVertex)), D3D_OK);
    ReadBack();
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
            EXPECT_EQ(Pixel(18 + x, 10 + y), FromArgb(PatternTexel(x, y))) << x << "," << y;
        }
    }
    EXPECT_EQ(Pixel(17, 10), kBlack);
    EXPECT_EQ(Pixel(22, 13), kBlack);
}

// Frames of a set size: a 64 x 48 back buffer in 160 x 90 frames is stored at
// 120 x 90 (1.875 times), centred between black bars, and everything drawn
// on it (quads, cleared viewports, point sizes) is scaled to that resolution,
// not drawn small and enlarged.
TEST_F(GlRender, FramedBackBufferIsDrawnAtTheFramesResolution) {
    GlDeviceOptions options;
    options.frameWidth = 160;
    options.frameHeight = 90;
    // The scale is the smaller of 160 / 64 = 2.5 and 90 / 48 = 1.875, so the picture fits in both
    // directions. The remaining 160 - 120 = 40 columns are split into bars of 20, and the picture
    // takes columns 20 to 139.
    Device& device = MakeDevice(64, 48, D3DFMT_D24S8, options);
    DeviceViewport viewport{};
    device.GetViewport(viewport);
    // The caller still sees a 64 x 48 target; the larger storage must not leak into the viewport
    // it is told about.
    EXPECT_EQ(viewport.width, 64u);
    EXPECT_EQ(viewport.height, 48u);
    device.Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
    DrawQuad(0, 0, 32, 24, 0xFFFF0000);
    // The lower right quarter starts at frame column 20 + 32 * 1.875 = 80 and row 24 * 1.875 = 45,
    // so the clear has to follow the scaling just as the quads do.
    ASSERT_EQ(device.SetViewport({32, 24, 32, 24, 0.0f, 1.0f}), D3D_OK);
    device.Clear(D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
    ASSERT_EQ(device.SetViewport({0, 0, 64, 48, 0.0f, 1.0f}), D3D_OK);
    device.SetRenderState(D3DRS_POINTSIZE, FloatBits(4.0f));
    const TlVertex point{48, 12, 0, 1, 0xFFFFFFFF, 0, 0};
    device.SetFVF(kTlFvf);
    ASSERT_EQ(device.DrawPrimitiveUP(D3DPT_POINTLIST, 1, &point, sizeof(TlVertex)), D3D_OK);
    ReadBack();
    ASSERT_EQ(width_, 160);
    ASSERT_EQ(height_, 90);
    // Most pairs straddle an edge: columns 19 and 20 at the left bar, 139 and 140 at the right
    // one, 79 and 80 or rows 44 and 45 where the quarters meet. A picture drawn small and then
    // enlarged with smoothing would mix colours there.
    const struct {
        int x, y;
        Rgba colour;
    } expected[] = {
        {0, 0, kBlack},   {19, 89, kBlack},  {140, 0, kBlack}, {159, 89, kBlack},
        {20, 0, kRed},    {79, 44, kRed},    {80, 0, kBlue},   {20, 45, kBlue},
        {80, 45, kGreen}, {139, 89, kGreen}, {79, 45, kBlue},  {80, 44, kBlue},
    };
    for (const auto& e : expected) EXPECT_EQ(Pixel(e.x, e.y), e.colour) << e.x << "," << e.y;
    // The point, 4 pixels of the back buffer, is 7.5 pixels of the frame.
    int pointWidth = 0;
    // The point's centre (48, 12) lands at frame position (110, 22.5), so row 22 crosses its
    // middle. A width of 7.5 covers 7 or 8 pixel centres, depending on how it falls on the grid.
    for (int x = 80; x < 140; ++x) pointWidth += Pixel(x, 22) == kWhite ? 1 : 0;
    EXPECT_GE(pointWidth, 7);
    EXPECT_LE(pointWidth, 8);
}

// Fills a vertex and an index buffer through Lock, draws two triangles with a base vertex, and
// then checks that out-of-range draws are refused without disturbing the picture.
TEST_F(GlRender, IndexedDrawFromManagedBuffers) {
    Device& device = MakeDevice(32, 32);
    std::shared_ptr<VertexBuffer> vertices;
    std::shared_ptr<IndexBuffer> indices;
    ASSERT_EQ(device.CreateVertexBuffer(6 * sizeof(TlVertex), D3DUSAGE_WRITEONLY, kTlFvf,
                                        D3DPOOL_MANAGED, vertices),
              D3D_OK);
    // The size is in bytes: six 16-bit indices take 12.
    ASSERT_EQ(
        device.CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, indices),
        D3D_OK);
    void* data = nullptr;
    // Offset 0 with size 0 locks the whole buffer. The pointer is valid until Unlock, and the same
    // variable is later given the index buffer's memory.
    ASSERT_EQ(vertices->Lock(0, 0, data, 0), D3D_OK);
    // Two unused vertices first: the draw uses base vertex 2.
    const TlVertex quad[6] = {{},
                              {},
                              {4, 4, 0, 1, 0xFF00FF00, 0, 0},
                              {20, 4, 0, 1, 0xFF00FF00, 0, 0},
                              {4, 12, 0, 1, 0xFF00FF00, 0, 0},
                              {20, 12, 0, 1, 0xFF00FF00, 0, 0}};
    std::memcpy(data, quad, sizeof quad);
    ASSERT_EQ(vertices->Unlock(), D3D_OK);
    ASSERT_EQ(indices->Lock(0, 0, data, 0), D3D_OK);
    const uint16_t list[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(data, list, sizeof list);
    ASSERT_EQ(indices->Unlock(), D3D_OK);

    device.Clear(D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    device.SetFVF(kTlFvf);
    device.SetStreamSource(0, vertices.get(), 0, sizeof(TlVertex));
    device.SetIndices(indices.get());
    // The base vertex 2 is added to each index, so indices 0 to 3 fetch vertices 2 to 5 and skip
    // the two empty ones.
    ASSERT_EQ(device.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 2, 0, 4, 0, 2), D3D_OK);
    // Indices that reach past the vertices are refused rather than read.
    EXPECT_EQ(device.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 3, 0, 4, 0, 2), D3DERR_INVALIDCALL);
    // Starting at index 3, two triangles need indices 3 to 8, but the buffer ends at 5. The call
    // before it fails on the vertex side: base 3 plus index 3 is vertex 6, one past the last.
    EXPECT_EQ(device.DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 2, 0, 4, 3, 2), D3DERR_INVALIDCALL);
    ReadBack();
    EXPECT_EQ(Pixel(4, 4), kGreen);
    EXPECT_EQ(Pixel(19, 11), kGreen);
    EXPECT_EQ(Pixel(20, 11), kBlack);
    EXPECT_EQ(Pixel(4, 12), kBlack);
}

// Clears to red, presents, and draws a small green quad without clearing again. Red at (20, 20)
// can then only come from before the first Present.
TEST_F(GlRender, BackBufferKeepsItsContentAfterPresent) {
    Device& device = MakeDevice(32, 32);
    device.Clear(D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
    ASSERT_EQ(device.Present(), D3D_OK);
    DrawQuad(0, 0, 8, 8, 0xFF00FF00);
    ASSERT_EQ(device.Present(), D3D_OK);
    ReadBack();
    EXPECT_EQ(Pixel(4, 4), kGreen);
    EXPECT_EQ(Pixel(20, 20), kRed);
}

TEST_F(GlRender, MultisampledBackBufferResolvesForReading) {
    // The parameters are changed before creation, so the device is built directly and stored in
    // device_, the fixture's own member, instead of coming from MakeDevice.
    PresentParameters params = Params(32, 32, D3DFMT_D24S8);
    params.swapEffect = D3DSWAPEFFECT_DISCARD;
    params.multiSampleType = D3DMULTISAMPLE_4_SAMPLES;
    // Starts as an error so that a creation that never reports a result can't pass the check
    // below.
    DeviceResult result = D3DERR_INVALIDCALL;
    device_ = CreateGlDevice(window_.get(), params, {}, &result);
    ASSERT_EQ(result, D3D_OK);
    device_->SetRenderState(D3DRS_LIGHTING, 0);
    device_->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
    DrawQuad(0, 0, 16, 32, 0xFFFF0000);
    ASSERT_EQ(device_->Present(), D3D_OK);
    ReadBack();
    // Both pixels are 8 columns from the edge at 16, so their samples share one colour and
    // averaging them gives it back exactly.
    EXPECT_EQ(Pixel(8, 8), kRed);
    EXPECT_EQ(Pixel(24, 8), kBlue);
    // Multisampling with the copy swap is refused, as Direct3D does.
    params.swapEffect = D3DSWAPEFFECT_COPY;
    EXPECT_EQ(device_->Reset(params), D3DERR_INVALIDCALL);
}

}  // namespace
}  // namespace corvale::test
