// The Display's remembered states, counted on a recording device: the start
// set after every creation or reset, the setters that compare, the
// send-everything switch, and the transforms.
#include <gtest/gtest.h>

#include <cstring>

#include "display/display.h"
#include "display/headless_display.h"

namespace corvale {
namespace {

// These four helpers build calls in the shape the recorder stores, so expected and recorded lists
// can be compared with ==.
DeviceCall Stage(uint32_t stage, TextureStageStateType type, uint32_t value) {
    return {"SetTextureStageState", {stage, type, value}};
}
DeviceCall Sampler(uint32_t sampler, SamplerStateType type, uint32_t value) {
    return {"SetSamplerState", {sampler, type, value}};
}
DeviceCall Render(RenderStateType state, uint32_t value) {
    return {"SetRenderState", {state, value}};
}
// A null texture is recorded as the number 0.
DeviceCall NoTexture(uint32_t stage) {
    return {"SetTexture", {stage, 0}};
}

// The calls expected after a creation or reset, 70 in all: 8 for each of stages 0 to 3, 29 single
// ones, 8 lights and the vertex processing call. The tests compare whole vectors, so order and
// repeats count: a call moved or dropped in Display as redundant fails them.
std::vector<DeviceCall> StartSet() {
    std::vector<DeviceCall> calls;
    for (uint32_t s = 0; s < 4; ++s) {
        calls.insert(calls.end(),
                     {Stage(s, D3DTSS_ALPHAOP, 1), Stage(s, D3DTSS_COLOROP, 1),
                      Sampler(s, D3DSAMP_MINFILTER, 2), Sampler(s, D3DSAMP_MAGFILTER, 2),
                      Sampler(s, D3DSAMP_ADDRESSU, 1), Sampler(s, D3DSAMP_ADDRESSV, 1),
                      Sampler(s, D3DSAMP_ADDRESSW, 1), NoTexture(s)});
    }
    // Stage 0 is written a second time here and the later value is the one remembered: its COLOROP
    // goes from 1 to 4, while stage 1 keeps 1.
    calls.insert(calls.end(), {Stage(5, D3DTSS_ALPHAOP, 1),
                               Stage(5, D3DTSS_COLOROP, 1),
                               Stage(0, D3DTSS_COLORARG2, 0),
                               Stage(0, D3DTSS_ALPHAOP, 4),
                               Sampler(0, D3DSAMP_ADDRESSU, 1),
                               Sampler(0, D3DSAMP_ADDRESSV, 1),
                               Sampler(0, D3DSAMP_ADDRESSW, 1),
                               Render(D3DRS_DITHERENABLE, 1),
                               Render(D3DRS_ALPHAREF, 128),
                               Render(D3DRS_ALPHAFUNC, 7),
                               Render(D3DRS_ZFUNC, 4),
                               NoTexture(0),
                               Stage(0, D3DTSS_COLORARG1, 2),
                               Stage(0, D3DTSS_COLOROP, 4),
                               Sampler(0, D3DSAMP_MINFILTER, 2),
                               Sampler(0, D3DSAMP_MAGFILTER, 2),
                               Render(D3DRS_SRCBLEND, 5),
                               Render(D3DRS_DESTBLEND, 6),
                               Render(D3DRS_SHADEMODE, 2),
                               Render(D3DRS_SPECULARENABLE, 1),
                               Render(D3DRS_ALPHATESTENABLE, 0),
                               Render(D3DRS_ALPHABLENDENABLE, 0),
                               Render(D3DRS_LIGHTING, 0),
                               Render(D3DRS_COLORVERTEX, 0),
                               Render(D3DRS_AMBIENT, 0xFF303030),
                               Render(D3DRS_DIFFUSEMATERIALSOURCE, 0),
                               Render(D3DRS_SPECULARMATERIALSOURCE, 0),
                               Render(D3DRS_EMISSIVEMATERIALSOURCE, 0),
                               Render(D3DRS_AMBIENTMATERIALSOURCE, 0)});
    for (uint32_t light = 0; light < 8; ++light) calls.push_back({"LightEnable", {light, 0}});
    calls.push_back({"SetSoftwareVertexProcessing", {0}});
    return calls;
}

// Gives each test a fresh Display in a 32 x 32 mode, so the start set has already been sent and
// recorded when the test body begins. Tests that count calls clear the list first.
class StateCache : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(headless.Created());
        ASSERT_EQ(headless.SetMode(32, 32), 0);
        // Fetched after SetMode because there is no recorder until the first mode has made a
        // device.
        recorder = headless.Recorder();
        ASSERT_NE(recorder, nullptr);
    }

    HeadlessDisplay headless;
    // Bound to a member of headless, so it must stay declared after it.
    Display& display = headless.display;
    RecordingDevice* recorder = nullptr;
};

// The first comparison needs the list just as SetUp left it; clearing it there would lose the
// calls made at creation.
TEST_F(StateCache, EveryCreationAndResetSendsTheStartSetAndForgetsTheRest) {
    // Creation: nothing but the start set reached the new device.
    EXPECT_EQ(recorder->Calls(), StartSet());
    EXPECT_EQ(display.RenderStateValue(D3DRS_ZFUNC), 4u);
    // CULLMODE is not in the start set, so the Display holds no value for it, unlike ZFUNC above.
    EXPECT_EQ(display.RenderStateValue(D3DRS_CULLMODE), kUnknownState);
    EXPECT_EQ(display.StageStateValue(0, D3DTSS_COLOROP), 4u);
    EXPECT_EQ(display.StageStateValue(1, D3DTSS_COLOROP), 1u);
    EXPECT_EQ(display.StageStateValue(1, D3DTSS_COLORARG1), kUnknownState);
    EXPECT_EQ(display.SamplerStateValue(3, D3DSAMP_MINFILTER), 2u);
    EXPECT_EQ(display.SamplerStateValue(0, D3DSAMP_MIPFILTER), kUnknownState);
    EXPECT_EQ(display.VertexFormat(), kUnknownState);

    // Whatever was set in between is forgotten by a reset.
    display.SetDeviceRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    display.SetDeviceRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    display.SetVertexFormat(0x144);
    recorder->ClearCalls();
    // A second mode on a live device resets it instead of making a new one, so the same recorder
    // goes on listing calls, with Reset first.
    ASSERT_EQ(headless.SetMode(32, 16), 0);
    std::vector<DeviceCall> calls = recorder->Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().name, "Reset");
    // With the Reset entry gone, the rest must match the creation list exactly.
    calls.erase(calls.begin());
    EXPECT_EQ(calls, StartSet());
    EXPECT_EQ(display.RenderStateValue(D3DRS_CULLMODE), kUnknownState);
    // ZFUNC was changed to D3DCMP_ALWAYS before the reset; 4 shows that the start set was both
    // sent and remembered again.
    EXPECT_EQ(display.RenderStateValue(D3DRS_ZFUNC), 4u);
    EXPECT_EQ(display.VertexFormat(), kUnknownState);
}

// The plain setters do no comparing: five calls go out for five requests, the repeated CULLMODE
// included. Stage 5 and sampler 4 lie outside the remembered tables, so their values reach the
// device but read back as kUnknownState.
TEST_F(StateCache, SettersSendAlwaysAndRememberInsideTheTablesOnly) {
    recorder->ClearCalls();
    display.SetDeviceRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    display.SetDeviceRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    display.SetDeviceStageState(3, D3DTSS_TEXCOORDINDEX, 7);
    display.SetDeviceStageState(5, D3DTSS_TEXCOORDINDEX, 9);
    display.SetDeviceSamplerState(4, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    EXPECT_EQ(recorder->Calls().size(), 5u);
    EXPECT_EQ(display.RenderStateValue(D3DRS_CULLMODE), 3u);
    EXPECT_EQ(display.StageStateValue(3, D3DTSS_TEXCOORDINDEX), 7u);
    EXPECT_EQ(display.StageStateValue(5, D3DTSS_TEXCOORDINDEX), kUnknownState);
    EXPECT_EQ(display.SamplerStateValue(4, D3DSAMP_ADDRESSU), kUnknownState);
    // A state number past the end of the table also reads as kUnknownState.
    EXPECT_EQ(display.RenderStateValue(static_cast<RenderStateType>(210)), kUnknownState);
}

TEST_F(StateCache, VertexFormatIsSentOnlyWhenItChanges) {
    recorder->ClearCalls();
    display.SetVertexFormat(0x144);
    display.SetVertexFormat(0x144);
    EXPECT_EQ(recorder->Count("SetFVF"), 1u);
    // Forgetting makes the next 0x144 go out although the device already has it. The count
    // therefore runs 1, 1, 2 and, with 0x44, 3.
    display.SetVertexFormat(kUnknownState);  // forgets without a call
    EXPECT_EQ(recorder->Count("SetFVF"), 1u);
    display.SetVertexFormat(0x144);
    display.SetVertexFormat(0x44);
    EXPECT_EQ(recorder->Count("SetFVF"), 3u);
    EXPECT_EQ(display.VertexFormat(), 0x44u);
}

TEST_F(StateCache, TheSwitchMakesEveryComparisonADifference) {
    display.SetVertexFormat(0x144);
    // Switched off after 0x144 was remembered, so the two sends counted below are ones that
    // caching would have dropped.
    display.SetStateCaching(false);
    recorder->ClearCalls();
    display.SetVertexFormat(0x144);
    display.SetVertexFormat(0x144);
    EXPECT_EQ(recorder->Count("SetFVF"), 2u);
    EXPECT_TRUE(display.RenderStateDiffers(D3DRS_ZFUNC, 4));
    EXPECT_TRUE(display.StageStateDiffers(0, D3DTSS_COLOROP, 4));
    EXPECT_TRUE(display.SamplerStateDiffers(0, D3DSAMP_MINFILTER, 2));
    // Even an unset slot asked about the all-ones value differs while caching is off; the last
    // line of this test asks the same with caching on and gets false.
    EXPECT_TRUE(display.RenderStateDiffers(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF));
    display.SetStateCaching(true);
    // The values remembered before the switch was turned off are still there, so 4 matches again
    // without being resent.
    EXPECT_FALSE(display.RenderStateDiffers(D3DRS_ZFUNC, 4));
    EXPECT_TRUE(display.RenderStateDiffers(D3DRS_ZFUNC, 8));
    EXPECT_FALSE(display.StageStateDiffers(0, D3DTSS_COLOROP, 4));
    EXPECT_FALSE(display.SamplerStateDiffers(0, D3DSAMP_MINFILTER, 2));
    // Unknown slots differ from everything but the all-ones value the device
    // already holds after a reset.
    EXPECT_TRUE(display.RenderStateDiffers(D3DRS_CULLMODE, D3DCULL_CCW));
    EXPECT_FALSE(display.RenderStateDiffers(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF));
}

// Rebuilds the matrix from a recorded SetTransform. args[0] is the transform kind, so element i
// sits at args[1 + i], row by row: i = 6 reads args[7] into m[1][2]. The call must have all 17
// arguments.
DeviceMatrix SentMatrix(const DeviceCall& call) {
    DeviceMatrix m{};
    for (int i = 0; i < 16; ++i)
        m.m[i / 4][i % 4] = FloatFromBits(static_cast<uint32_t>(call.args[1 + i]));
    return m;
}

// World and view matrices come in as 12 floats, four rows of three, and go out with a fourth
// column of 0, 0, 0, 1. The view numbers 1 to 12 all differ, so a transposed or shifted copy would
// show.
TEST_F(StateCache, TransformsAreExpandedToFourByFour) {
    recorder->ClearCalls();
    const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    display.SetWorldMatrix(identity);
    const float view[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    display.SetViewMatrix(view);
    display.SetProjection(2.0f, 3.0f, 1.5f, 4.0f);
    ASSERT_EQ(recorder->Calls().size(), 3u);

    EXPECT_EQ(recorder->Calls()[0].args[0], D3DTS_WORLD);
    const DeviceMatrix world = SentMatrix(recorder->Calls()[0]);
    const DeviceMatrix identity4 = DeviceMatrix::Identity();
    // A bytewise comparison, so even a negative zero in place of zero would fail.
    EXPECT_EQ(std::memcmp(&world, &identity4, sizeof world), 0);

    EXPECT_EQ(recorder->Calls()[1].args[0], D3DTS_VIEW);
    const DeviceMatrix v = SentMatrix(recorder->Calls()[1]);
    const float expectedView[4][4] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}, {10, 11, 12, 1}};
    EXPECT_EQ(std::memcmp(v.m, expectedView, sizeof expectedView), 0);
    // The Display hands back the 12 floats it was given, not the expanded matrix.
    EXPECT_EQ(std::memcmp(display.ViewMatrix(), view, sizeof view), 0);

    EXPECT_EQ(recorder->Calls()[2].args[0], D3DTS_PROJECTION);
    const DeviceMatrix p = SentMatrix(recorder->Calls()[2]);
    // The first three arguments land on the diagonal, and the element below the third is minus the
    // product of the last two: -(1.5 * 4) = -6. A point at z = 4 thus gets depth 1.5 * 4 - 6 = 0,
    // with w = 4 from the 1 in the third row.
    const float expectedProjection[4][4] = {
        {2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 1.5f, 1}, {0, 0, -6, 0}};
    EXPECT_EQ(std::memcmp(p.m, expectedProjection, sizeof expectedProjection), 0);
}

}  // namespace
}  // namespace corvale
