// The screen camera's numbers and the two screen quads, in pixels on the
// headless device.
#include "render/render_context.h"

#include <gtest/gtest.h>

#include <cmath>

#include "display/headless_display.h"
#include "textures/managed_texture.h"

namespace corvale {
namespace {

// Works out camera figures by hand, then draws quads and reads single pixels back to see that
// positions, depths and colours agree with them. The shared fixture opens a 160 by 96 frame,
// begins a context with a 45 degree camera and clears to opaque black at depth 1, so a test only
// has to draw and then end the frame before it reads. Depth comes from the rhw value passed with
// each quad and the camera given to BeginContext. The last test builds its own displays, since
// device options and state caching change with each pass.
constexpr float kQuarterPi = 0.7853982f;

TEST(ScreenCamera, FrameCameraNumbers) {
    ScreenCamera camera;
    // The last two numbers are the near and far distances, 1 and 1025, so the depth scale is 1025
    // / (1025 - 1).
    camera.SetScreenCamera(0, 0, 1024, 768, 1.5f, 2.0f, 1.0f, 1025.0f);
    camera.SetFieldOfView(kQuarterPi);
    // The x scale is the cotangent of half the field of view, cot(pi / 8) = 2.41421. The y scale
    // is that times 1024 / 768, which gives 3.21895.
    EXPECT_NEAR(camera.xScale, 2.4142134f, 1e-5);
    EXPECT_NEAR(camera.yScale, 3.2189512f, 1e-5);
    EXPECT_NEAR(camera.depthScale, 1025.0f / 1024.0f, 1e-6);
    EXPECT_FLOAT_EQ(camera.centreX, 512.0f);
    EXPECT_FLOAT_EQ(camera.centreY, 384.0f);
    EXPECT_NEAR(camera.scaleX, 1024 * 2.4142134f, 1e-2);
    // Negative because screen y grows downwards while camera y grows upwards.
    EXPECT_NEAR(camera.scaleY, -768 * 3.2189512f, 1e-2);
    EXPECT_FLOAT_EQ(camera.depthOffset, camera.depthScale);
    EXPECT_FLOAT_EQ(camera.QuadDepth(1.0f), 0.0f);
    // Depth is the offset times (1 - rhw) here, as scale and offset are equal: rhw 1 gives 0 at
    // the near plane, and rhw 0.001 gives 1.0009766 * 0.999 = 0.9999756.
    EXPECT_NEAR(camera.QuadDepth(0.001f), 0.9999756f, 1e-7);

    // The rectangle moves the centre; an empty viewport keeps the scales finite.
    camera.SetScreenCamera(100, 50, 200, 0, 1.0f, 1.0f, 1.0f, 1025.0f);
    camera.SetFieldOfView(kQuarterPi);
    // 100 + 200 / 2. With a height of 0 the vertical centre stays at the top edge, 50, and a plain
    // width / height would divide by zero.
    EXPECT_FLOAT_EQ(camera.centreX, 200.0f);
    EXPECT_FLOAT_EQ(camera.centreY, 50.0f);
    EXPECT_TRUE(std::isfinite(camera.yScale));
}

// Members are built in this order and destroyed in reverse: the display reference is bound to the
// headless display above it, and the context goes before the display it was begun on.
class Quads : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(headless.Created());
        ASSERT_EQ(headless.SetMode(160, 96), 0);
        // The frame must be open before the context sets its viewport and clears; Finish closes
        // it.
        ASSERT_EQ(display.BeginFrame(), 0);
        ScreenCamera camera;
        camera.SetScreenCamera(0, 0, 160, 96, 1.0f, 1.0f, 1.0f, 1025.0f);
        camera.SetFieldOfView(kQuarterPi);
        context.BeginContext(display, camera);
        context.ClearContext(0xFF000000, 1.0f, -1);
    }
    // Ends the frame before the pixels are read, so a test calls it once, after its last draw.
    Pixels Finish() {
        display.EndFrame();
        return Pixels(headless);
    }

    HeadlessDisplay headless;
    Display& display = headless.display;
    RenderContext context;
};

TEST_F(Quads, BeginContextSetsTheViewportAndProjection) {
    RecordingDevice& recorder = *headless.Recorder();
    // SetUp has already begun one context; clearing the log leaves just the calls of the second.
    recorder.ClearCalls();
    ScreenCamera camera;
    camera.SetScreenCamera(8, 4, 64, 32, 1.0f, 1.0f, 1.0f, 1025.0f);
    camera.SetFieldOfView(kQuarterPi);
    context.BeginContext(display, camera);
    ASSERT_EQ(recorder.Calls().size(), 2u);
    EXPECT_EQ(recorder.Calls()[0],
              (DeviceCall{"SetViewport", {8, 4, 64, 32, FloatBits(0.0f), FloatBits(1.0f)}}));
    // Argument 0 names the transform and the sixteen matrix elements follow row by row, so row r,
    // column c is at 1 + 4 * r + c. Floats are logged as their bits, which makes these comparisons
    // exact.
    const std::vector<uint64_t>& m = recorder.Calls()[1].args;
    EXPECT_EQ(m[0], D3DTS_PROJECTION);
    EXPECT_EQ(m[1 + 0], FloatBits(camera.xScale));
    EXPECT_EQ(m[1 + 5], FloatBits(camera.yScale));
    EXPECT_EQ(m[1 + 10], FloatBits(camera.depthScale));
    // Row 2, column 3 copies the camera distance into w, which the perspective divide needs.
    EXPECT_EQ(m[1 + 11], FloatBits(1.0f));
    // Row 3, column 2 is minus the depth scale times the near distance 1, so a point at distance 1
    // gets depth 0.
    EXPECT_EQ(m[1 + 14], FloatBits(-camera.depthScale * 1.0f));
    // The context's block: defaults with the depth test off and writes on.
    EXPECT_EQ(context.Block().IsValid(), 1u);
    EXPECT_EQ(context.Block().sets[0].zFunc, D3DCMP_ALWAYS);
    EXPECT_EQ(context.Block().sets[0].zWrite, 1);
}

TEST_F(Quads, DrawQuadCoversExactlyItsPixels) {
    RenderStateBlock block;
    block.SetDefaults("");
    context.DrawQuad(10.0f, 20.0f, 100.0f, 50.0f, 0xFFFFFFFF, block, 1.0f);
    // The quad covers columns 10 to 109 and rows 20 to 69. The loops below check the lines just
    // outside, 9 and 110, 19 and 70, and run two pixels past the corners, so a shift or growth by
    // one pixel shows.
    const Pixels pixels = Finish();
    // Untextured: the stage shows the diffuse colour.
    EXPECT_TRUE(pixels.Uniform(10, 20, 100, 50, 0xFFFFFFFF));
    for (int y = 18; y < 72; ++y) {
        EXPECT_EQ(pixels.At(9, y), 0xFF000000u) << y;
        EXPECT_EQ(pixels.At(110, y), 0xFF000000u) << y;
    }
    for (int x = 8; x < 112; ++x) {
        EXPECT_EQ(pixels.At(x, 19), 0xFF000000u) << x;
        EXPECT_EQ(pixels.At(x, 70), 0xFF000000u) << x;
    }
}

// Red encodes the column and green the row, so all sixteen texels differ and a swapped axis or a
// shift by one texel cannot pass. Texel (1, 2) has red 80, green 140 and, as 1 + 2 is odd, full
// blue: 0xFF508CFF.
uint32_t CheckerTexel(int x, int y) {
    return 0xFF000000u | uint32_t(x * 60 + 20) << 16 | uint32_t(y * 60 + 20) << 8 |
           ((x + y) % 2 ? 0xFF : 0x00);
}

TEST_F(Quads, APictureDrawnOneToOneOrMagnifiedShowsItsTexelsCrisply) {
    ManagedTexture texture;
    // These texture calls return false on success, hence ASSERT_FALSE.
    ASSERT_FALSE(texture.InitBlank("checker", 4, 4, D3DFMT_A8R8G8B8, 0));
    ASSERT_FALSE(texture.CreateDeviceTexture(display));
    LockedRect locked{};
    ASSERT_EQ(texture.DeviceTexture()->LockRect(0, locked, 0), D3D_OK);
    for (int y = 0; y < 4; ++y) {
        // Rows are stepped by the pitch in bytes, which may be larger than the 16 bytes of four
        // texels.
        auto* row =
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + y * locked.pitch);
        for (int x = 0; x < 4; ++x) row[x] = CheckerTexel(x, y);
    }
    texture.DeviceTexture()->UnlockRect(0);

    RenderStateBlock block;
    block.SetDefaults("");
    block.sets[0].stages[0].texture = &texture;
    block.sets[0].stages[0].clamp = 1;
    // Point sampling is set on the display before drawing; a linear filter would mix neighbouring
    // texels in the magnified quad.
    display.SetDeviceSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    display.SetDeviceSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    context.DrawQuad(8.0f, 8.0f, 4.0f, 4.0f, 0xFFFFFFFF, block, 1.0f);
    context.DrawQuad(20.0f, 8.0f, 8.0f, 8.0f, 0xFFFFFFFF, block, 1.0f);
    const Pixels pixels = Finish();
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(pixels.At(8 + x, 8 + y), CheckerTexel(x, y)) << x << "," << y;
        }
    }
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Each texel fills two by two pixels: column 25 is x = 5 and shows texel column 2.
            EXPECT_EQ(pixels.At(20 + x, 8 + y), CheckerTexel(x / 2, y / 2)) << x << "," << y;
        }
    }
}

TEST_F(Quads, FillQuadWithoutBlockChoosesBlendingFromTheAlpha) {
    RecordingDevice& recorder = *headless.Recorder();
    recorder.ClearCalls();
    // Alpha 0 with no block draws nothing at all, so not even a draw call is logged.
    context.FillQuad(0, 0, 20, 20, 0x00FFFFFF, nullptr, 1.0f);
    EXPECT_EQ(recorder.Count("DrawPrimitiveUP"), 0u);

    context.FillQuad(0, 0, 20, 20, 0xFFFFFFFF, nullptr, 1.0f);
    EXPECT_EQ(display.RenderStateValue(D3DRS_ALPHABLENDENABLE), 0u);
    // Two triangles as a strip; 20 bytes a vertex are four position floats and a four-byte colour.
    EXPECT_EQ(recorder.Calls().back(),
              (DeviceCall{"DrawPrimitiveUP", {D3DPT_TRIANGLESTRIP, 2, 20}}));
    EXPECT_EQ(display.VertexFormat(), static_cast<uint32_t>(D3DFVF_XYZRHW | D3DFVF_DIFFUSE));

    context.FillQuad(40, 0, 20, 20, 0x80FFFFFF, nullptr, 1.0f);
    EXPECT_EQ(display.RenderStateValue(D3DRS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(display.RenderStateValue(D3DRS_SRCBLEND), static_cast<uint32_t>(D3DBLEND_SRCALPHA));
    EXPECT_EQ(display.RenderStateValue(D3DRS_DESTBLEND),
              static_cast<uint32_t>(D3DBLEND_INVSRCALPHA));

    // With a block of its own the colour's alpha decides nothing.
    RenderStateBlock opaque;
    opaque.SetDefaults("");
    opaque.sets[0].zFunc = D3DCMP_ALWAYS;
    // Alpha is 0 here as in the first call, yet the quad is drawn, because a block is given.
    context.FillQuad(80, 0, 20, 20, 0x0000FF00, &opaque, 1.0f);
    const Pixels pixels = Finish();

    EXPECT_TRUE(pixels.Uniform(0, 0, 20, 20, 0xFFFFFFFF));
    // White at alpha 128 over black gives 255 * 128 / 255 = 128; one step of rounding is allowed.
    const uint32_t half = pixels.At(50, 10);
    EXPECT_NEAR(static_cast<int>((half >> 16) & 0xFF), 128, 1);
    EXPECT_NEAR(static_cast<int>(half & 0xFF), 128, 1);
    EXPECT_TRUE(pixels.Uniform(80, 0, 20, 20, 0x0000FF00, true));
    EXPECT_EQ(pixels.At(30, 10), 0xFF000000u);
}

TEST_F(Quads, QuadDepthsAgreeWithTheProjection) {
    // With the depth test on, a quad at distance 1000 (rhw 0.001) lies in
    // front of the cleared depth and behind one at distance 2.
    RenderStateBlock block;
    block.SetDefaults("");
    block.sets[0].zFunc = D3DCMP_LESS;
    // rhw 0.5 gives depth 0.50049, which this quad writes. The red quad at 0.99998 fails LESS
    // where they overlap, in columns 20 to 39, but passes against the cleared 1.0 beyond, as does
    // the green one.
    context.FillQuad(0, 0, 40, 40, 0xFF0000FF, &block, 0.5f);
    context.FillQuad(20, 0, 40, 40, 0xFFFF0000, &block, 0.001f);
    context.FillQuad(0, 50, 40, 40, 0xFF00FF00, &block, 0.001f);
    const Pixels pixels = Finish();
    EXPECT_EQ(pixels.At(10, 10), 0xFF0000FFu);
    EXPECT_EQ(pixels.At(30, 10), 0xFF0000FFu);  // behind the first
    EXPECT_EQ(pixels.At(50, 10), 0xFFFF0000u);
    EXPECT_EQ(pixels.At(10, 60), 0xFF00FF00u);
}

// GL's depth test stays off while Direct3D's can change nothing (ZFUNC ALWAYS,
// writes off). The same frame drawn with the remembered states, with every
// state sent, and with that test sent to GL as stated agrees pixel for pixel,
// and the depth the other quads wrote still decides.
TEST(InertDepthTest, PixelsAreThoseOfTheStatedTest) {
    std::vector<uint32_t> frames[3];
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        GlDeviceOptions options;
        options.keepInertDepthTest = way == 2;
        // The option goes in when the device is created, so each pass needs a display of its own.
        // Pass 0 uses the defaults, pass 1 turns caching off and pass 2 keeps the inert test.
        HeadlessDisplay headless(options);
        ASSERT_TRUE(headless.Created());
        ASSERT_EQ(headless.SetMode(160, 96), 0);
        Display& display = headless.display;
        display.SetStateCaching(way != 1);
        ASSERT_EQ(display.BeginFrame(), 0);
        ScreenCamera camera;
        camera.SetScreenCamera(0, 0, 160, 96, 1.0f, 1.0f, 1.0f, 1025.0f);
        camera.SetFieldOfView(kQuarterPi);
        RenderContext context;
        context.BeginContext(display, camera);
        context.ClearContext(0xFF000000, 1.0f, -1);

        RenderStateBlock write, inert, test, alwaysWrite;
        // Defaults come first, since the lines below change only single fields of them.
        for (auto* block : {&write, &inert, &test, &alwaysWrite}) block->SetDefaults("");
        write.sets[0].zFunc = D3DCMP_LESS;
        inert.sets[0].zFunc = D3DCMP_ALWAYS;
        inert.sets[0].zWrite = 0;
        inert.sets[0].srcBlend = D3DBLEND_SRCALPHA;
        inert.sets[0].destBlend = D3DBLEND_INVSRCALPHA;
        test.sets[0].zFunc = D3DCMP_LESSEQUAL;
        test.sets[0].zWrite = 0;
        alwaysWrite.sets[0].zFunc = D3DCMP_ALWAYS;
        // Near red writes depth; a nearer half-green quad blends over it and
        // to its right without writing; blue behind both shows only where
        // red's depth is not; near white written with ALWAYS hides blue.
        context.FillQuad(0, 0, 60, 60, 0xFFFF0000, &write, 0.5f);
        context.FillQuad(30, 0, 60, 60, 0x8000FF00, &inert, 0.9f);
        context.FillQuad(120, 0, 40, 60, 0xFFFFFFFF, &alwaysWrite, 0.9f);
        context.FillQuad(0, 40, 160, 40, 0xFF0000FF, &test, 0.01f);
        context.FillQuad(120, 0, 40, 40, 0xFF00FFFF, &inert, 0.001f);
        display.EndFrame();
        const Pixels pixels(headless);
        EXPECT_EQ(pixels.At(10, 10), 0xFFFF0000u);
        EXPECT_EQ(pixels.At(10, 50), 0xFFFF0000u);   // red's depth hides blue
        // Red ends at column 59, so the depth here is still the cleared 1.0 and blue at 0.9910
        // passes. Had green written its 0.1001, blue would be hidden.
        EXPECT_EQ(pixels.At(70, 50), 0xFF0000FFu);   // the green quad wrote no depth
        EXPECT_EQ(pixels.At(130, 50), 0xFFFFFFFFu);  // ALWAYS with writes still writes
        EXPECT_EQ(pixels.At(130, 30), 0xFF00FFFFu);  // ALWAYS passes whatever the depth
        EXPECT_EQ(pixels.At(10, 70), 0xFF0000FFu);
        // Green at alpha 128 over red leaves 255 * 127 / 255 = 127 of the red and adds 128 of
        // green.
        const uint32_t blended = pixels.At(40, 10);
        EXPECT_NEAR(static_cast<int>((blended >> 16) & 0xFF), 127, 1);
        EXPECT_NEAR(static_cast<int>((blended >> 8) & 0xFF), 128, 1);
        int width = 0, height = 0;
        frames[way] = headless.ReadPixels(width, height);
    }
    // Whole frames are compared, which also catches differences away from the sampled points.
    EXPECT_EQ(frames[0], frames[1]);
    EXPECT_EQ(frames[0], frames[2]);
}

}  // namespace
}  // namespace corvale
