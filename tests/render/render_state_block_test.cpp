// The render-state block: what Apply sends (only differences, in its order),
// the sphere-map transform, the stage textures, and the visible results of
// alpha test and additive blending.
#include "render/render_state_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "display/headless_display.h"
#include "render/render_context.h"
#include "textures/managed_texture.h"

namespace corvale {
namespace {

// Builds the device calls a block is expected to make and compares them with what the recording
// device logged, or reads the display's remembered states and the drawn pixels. The fixture clears
// the log after the mode is set, so it holds what a test causes and not the start-up states. Tests
// change fields of set 0, call Apply and look at the result; because the display remembers what it
// sent, each Apply depends on those before it.
DeviceCall Stage(uint32_t stage, TextureStageStateType type, uint32_t value) {
    return {"SetTextureStageState", {stage, type, value}};
}
DeviceCall Render(RenderStateType state, uint32_t value) {
    return {"SetRenderState", {state, value}};
}
// A stage without a texture is logged with a null pointer, 0.
DeviceCall NoTexture(uint32_t stage) {
    return {"SetTexture", {stage, 0}};
}

class BlockTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(headless.Created());
        ASSERT_EQ(headless.SetMode(64, 64), 0);
        // The log is cleared only after SetMode, which sends states of its own.
        recorder = headless.Recorder();
        recorder->ClearCalls();
        block.SetDefaults("");
    }
    // Counts calls by name since the log was last cleared, so the numbers add up over several
    // Apply calls.
    size_t Sent(const char* name) const { return recorder->Count(name); }

    HeadlessDisplay headless;
    Display& display = headless.display;
    RecordingDevice* recorder = nullptr;
    RenderStateBlock block;
};

TEST_F(BlockTest, DefaultsAfterTheStartSetSendOnlyWhatDiffersInOrder) {
    block.Apply(display, 0);
    // Stage 0 goes first, then stage 1, each ending with its texture, then the render states. The
    // comparison covers order and content, so moving a call inside Apply changes this list too.
    // States that already hold the default value do not appear.
    const std::vector<DeviceCall> expected = {
        // Stage 0: the start set has COLORARG1 TEXTURE and COLORARG2 DIFFUSE.
        Stage(0, D3DTSS_COLORARG1, D3DTA_CURRENT),
        Stage(0, D3DTSS_COLORARG2, D3DTA_TEXTURE),
        Stage(0, D3DTSS_ALPHAARG1, D3DTA_CURRENT),
        Stage(0, D3DTSS_ALPHAARG2, D3DTA_TEXTURE),
        Stage(0, D3DTSS_TEXCOORDINDEX, 0),
        Stage(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE),
        NoTexture(0),
        Stage(1, D3DTSS_COLORARG1, D3DTA_CURRENT),
        Stage(1, D3DTSS_COLORARG2, D3DTA_TEXTURE),
        Stage(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT),
        Stage(1, D3DTSS_ALPHAARG2, D3DTA_TEXTURE),
        Stage(1, D3DTSS_TEXCOORDINDEX, 1),
        Stage(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE),
        NoTexture(1),
        Render(D3DRS_FILLMODE, D3DFILL_SOLID),
        Render(D3DRS_SRCBLEND, D3DBLEND_ONE),
        Render(D3DRS_DESTBLEND, D3DBLEND_ZERO),
        Render(D3DRS_ZWRITEENABLE, 1),
        Render(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS),
        Render(D3DRS_CULLMODE, D3DCULL_CCW),
        // The white texture factor matches the unknown mark, as it matches the
        // device's own default after the reset: not sent.
    };
    EXPECT_EQ(recorder->Calls(), expected);

    // A second time only the stage textures go out.
    recorder->ClearCalls();
    block.Apply(display, 0);
    // Textures bypass the comparison with remembered values and are sent by each Apply, even when
    // null.
    EXPECT_EQ(recorder->Calls(), (std::vector<DeviceCall>{NoTexture(0), NoTexture(1)}));

    // With the state cache switched off, everything is sent every time.
    display.SetStateCaching(false);
    recorder->ClearCalls();
    block.Apply(display, 0);
    // Eight states for each of stages 0 and 1, plus the colour and alpha operations that switch
    // stage 2 off.
    EXPECT_EQ(Sent("SetTextureStageState"), 2u * 8 + 2);
    EXPECT_EQ(Sent("SetSamplerState"), 4u);
    EXPECT_EQ(Sent("SetRenderState"), 13u);
    EXPECT_EQ(Sent("SetTexture"), 2u);
}

TEST_F(BlockTest, BlendPairsSwitchBlendingAndAlphaFuncsSwitchTheTest) {
    // The enable flag is derived from the pair: only ONE with ZERO, which simply replaces the
    // target, turns blending off. The factors are stored in either case.
    const struct {
        uint8_t src, dest;
        uint32_t blending;
    } blends[] = {
        {D3DBLEND_ONE, D3DBLEND_ZERO, 0},
        {D3DBLEND_SRCALPHA, D3DBLEND_ONE, 1},
        {D3DBLEND_ONE, D3DBLEND_ONE, 1},
        {D3DBLEND_ZERO, D3DBLEND_ONE, 1},
        {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 1},
    };
    for (const auto& b : blends) {
        block.sets[0].srcBlend = b.src;
        block.sets[0].destBlend = b.dest;
        block.Apply(display, 0);
        EXPECT_EQ(display.RenderStateValue(D3DRS_ALPHABLENDENABLE), b.blending);
        EXPECT_EQ(display.RenderStateValue(D3DRS_SRCBLEND), b.src);
        EXPECT_EQ(display.RenderStateValue(D3DRS_DESTBLEND), b.dest);
    }
    // ALWAYS turns the test off even with a reference of 128, while NEVER turns it on even with 0.
    // Function and reference are still passed on, and going from on to off and back shows the flag
    // follows each change.
    const struct {
        uint8_t func, ref;
        uint32_t test;
    } tests[] = {
        {D3DCMP_GREATER, 10, 1},
        {D3DCMP_ALWAYS, 128, 0},
        {D3DCMP_NEVER, 0, 1},
    };
    for (const auto& t : tests) {
        block.sets[0].alphaFunc = t.func;
        block.sets[0].alphaRef = t.ref;
        block.Apply(display, 0);
        EXPECT_EQ(display.RenderStateValue(D3DRS_ALPHATESTENABLE), t.test);
        EXPECT_EQ(display.RenderStateValue(D3DRS_ALPHAFUNC), t.func);
        EXPECT_EQ(display.RenderStateValue(D3DRS_ALPHAREF), t.ref);
    }
}

TEST_F(BlockTest, GeneratedCoordinatesLoadTheSphereMapOnceAndLeaveItBehind) {
    // The high half selects generated coordinates, here camera-space reflection vectors, and the
    // low half is coordinate set 1.
    block.sets[0].stages[1].texCoordIndex = 0x30001;
    block.Apply(display, 0);
    EXPECT_EQ(display.StageStateValue(1, D3DTSS_TEXTURETRANSFORMFLAGS), D3DTTFF_COUNT2);
    // Asserted, not just expected, because the search below dereferences its result without
    // checking for the end.
    ASSERT_EQ(Sent("SetTransform"), 1u);
    const DeviceCall& transform =
        *std::find_if(recorder->Calls().begin(), recorder->Calls().end(),
                      [](const DeviceCall& c) { return c.name == "SetTransform"; });
    EXPECT_EQ(transform.args[0], D3DTS_TEXTURE1);
    for (int i = 0; i < 16; ++i) {
        // After the transform's name come the sixteen elements row by row, so element 6 is row 1,
        // column 2.
        EXPECT_EQ(transform.args[1 + i], FloatBits(kSphereMapMatrix[i / 4][i % 4])) << i;
    }
    // Element 13 is row 3, column 1: the constant added to v.
    const float v = FloatFromBits(static_cast<uint32_t>(transform.args[1 + 13]));
    EXPECT_EQ(v, 0.5f);  // row 4: v = 0.5 - 0.5 y

    // Staying in that mode sends nothing more; leaving it only switches the flags.
    recorder->ClearCalls();
    block.Apply(display, 0);
    EXPECT_EQ(Sent("SetTransform"), 0u);
    block.sets[0].stages[1].texCoordIndex = 1;
    block.Apply(display, 0);
    EXPECT_EQ(Sent("SetTransform"), 0u);
    EXPECT_EQ(display.StageStateValue(1, D3DTSS_TEXTURETRANSFORMFLAGS), D3DTTFF_DISABLE);

    // Camera-space normals on stage 0 count too; other generation modes do not.
    block.sets[0].stages[0].texCoordIndex = 0x10000;
    block.Apply(display, 0);
    EXPECT_EQ(display.StageStateValue(0, D3DTSS_TEXTURETRANSFORMFLAGS), D3DTTFF_COUNT2);
    // The log was last cleared before stage 1 was applied again, so this one transform is stage
    // 0's own; the matrix loaded for stage 1 does not serve stage 0.
    EXPECT_EQ(Sent("SetTransform"), 1u);
    block.sets[0].stages[0].texCoordIndex = 0x20000;
    block.Apply(display, 0);
    EXPECT_EQ(display.StageStateValue(0, D3DTSS_TEXTURETRANSFORMFLAGS), D3DTTFF_DISABLE);
}

TEST_F(BlockTest, StageTwoIsSwitchedOffAndTexturesFollowTheirRecords) {
    // Both operations start as something other than DISABLE, so the values checked below must come
    // from Apply.
    display.SetDeviceStageState(2, D3DTSS_COLOROP, D3DTOP_MODULATE);
    display.SetDeviceStageState(2, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    ManagedTexture texture;
    ASSERT_FALSE(texture.InitBlank("t", 8, 8, D3DFMT_A8R8G8B8, 0));
    ASSERT_FALSE(texture.CreateDeviceTexture(display));
    block.sets[0].stages[0].texture = &texture;
    block.Apply(display, 0);
    EXPECT_EQ(display.StageStateValue(2, D3DTSS_COLOROP), D3DTOP_DISABLE);
    EXPECT_EQ(display.StageStateValue(2, D3DTSS_ALPHAOP), D3DTOP_DISABLE);

    // Searches from the newest call back for the last texture sent to stage 0. The odd fallback
    // keeps "never sent" apart from 0, which means a null texture was sent.
    auto textureSent = [&] {
        for (auto it = recorder->Calls().rbegin(); it != recorder->Calls().rend(); ++it) {
            if (it->name == "SetTexture" && it->args[0] == 0) return it->args[1];
        }
        return uint64_t{0xBAD};
    };
    EXPECT_EQ(textureSent(), reinterpret_cast<uintptr_t>(texture.DeviceTexture()));
    // The block points to the record and not to the device texture, so Apply picks up a release or
    // a new device texture without the block being touched. After the release it must send 0, or
    // the stage would keep a texture that is gone.
    texture.ReleaseDeviceTexture();
    block.Apply(display, 0);
    EXPECT_EQ(textureSent(), 0u);
    ASSERT_FALSE(texture.CreateDeviceTexture(display));
    block.Apply(display, 0);
    EXPECT_EQ(textureSent(), reinterpret_cast<uintptr_t>(texture.DeviceTexture()));

    // Sets other than 0..3 are not there: nothing is sent.
    recorder->ClearCalls();
    block.Apply(display, 4);
    block.Apply(display, -1);
    EXPECT_TRUE(recorder->Calls().empty());
    // The rejected indexes leave the block itself valid.
    EXPECT_EQ(block.IsValid(), 1u);
}

TEST_F(BlockTest, AlphaTestAndAdditiveBlendingShowInPixels) {
    ASSERT_EQ(display.BeginFrame(), 0);
    RenderContext context;
    ScreenCamera camera;
    camera.SetScreenCamera(0, 0, 64, 64, 1, 1, 1, 1025);
    camera.SetFieldOfView(0.7853982f);
    context.BeginContext(display, camera);
    context.ClearContext(0xFF404040, 1.0f, -1);

    // Four texels of rising alpha; the test lets through those >= 150.
    ManagedTexture ramp;
    ASSERT_FALSE(ramp.InitBlank("ramp", 4, 1, D3DFMT_A8R8G8B8, 0));
    ASSERT_FALSE(ramp.CreateDeviceTexture(display));
    LockedRect locked{};
    ASSERT_EQ(ramp.DeviceTexture()->LockRect(0, locked, 0), D3D_OK);
    const uint32_t texels[4] = {0x00FF0000, 0x64FF0000, 0xC8FF0000, 0xFFFF0000};
    // A single row of 16 bytes, so the pitch plays no part in the copy.
    std::memcpy(locked.bits, texels, sizeof texels);
    ramp.DeviceTexture()->UnlockRect(0);

    RenderStateBlock tested;
    tested.SetDefaults("");
    tested.sets[0].stages[0].texture = &ramp;
    tested.sets[0].alphaFunc = D3DCMP_GREATEREQUAL;
    tested.sets[0].alphaRef = 150;
    // ALWAYS takes depth out of the result, leaving the alpha test alone to decide.
    tested.sets[0].zFunc = D3DCMP_ALWAYS;
    display.SetDeviceSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    // Four texels over 32 columns give each 8 columns. Their alphas are 0, 100, 200 and 255, so
    // with a reference of 150 columns 0 to 15 are dropped and 16 to 31 drawn. The default ONE and
    // ZERO pair does not blend, so alpha 200 still gives full red.
    context.DrawQuad(0, 0, 32, 8, 0xFFFFFFFF, tested, 1.0f);

    RenderStateBlock additive;
    additive.SetDefaults("");
    additive.sets[0].srcBlend = D3DBLEND_ONE;
    additive.sets[0].destBlend = D3DBLEND_ONE;
    additive.sets[0].zFunc = D3DCMP_ALWAYS;
    context.FillQuad(0, 20, 16, 16, 0xFF203040, &additive, 1.0f);
    display.EndFrame();

    const Pixels pixels(headless);
    EXPECT_TRUE(pixels.Uniform(0, 0, 16, 8, 0xFF404040));  // alpha 0 and 100: tested away
    EXPECT_TRUE(pixels.Uniform(16, 0, 16, 8, 0xFFFF0000));
    // Each channel is a plain sum with the background: 0x40 + 0x20 = 0x60, 0x40 + 0x30 = 0x70 and
    // 0x40 + 0x40 = 0x80.
    EXPECT_TRUE(pixels.Uniform(0, 20, 16, 16, 0xFF607080));
    // The first column right of the additive quad keeps the cleared colour.
    EXPECT_EQ(pixels.At(16, 20), 0xFF404040u);
}

}  // namespace
}  // namespace corvale
