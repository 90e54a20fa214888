/*
 * Puts a RecordingDevice around the fixture's real GL device and checks both of its duties: the
 * list of calls it keeps and the picture the inner device ends up with. State calls are compared
 * by name and arguments first, then the list is cleared and a clear and a quad are issued through
 * the wrapper. The pixels are read through the fixture's device_, so the colours show that the
 * calls were passed on.
 */
#include "display/recording_device.h"

#include "gl_test_support.h"

namespace corvale::test {
namespace {

using RecordingDeviceTest = GlDeviceTest;

// The decorator records state calls with their arguments and still draws.
TEST_F(RecordingDeviceTest, RecordsStateCallsAndForwardsThem) {
    MakeDevice(16, 16);
    RecordingDevice recording(*device_);
    recording.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // The repeated value must be listed again: the recorder does not filter, which gives 2
    // SetRenderState entries and 6 in all.
    recording.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    recording.SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    recording.SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    recording.SetTexture(0, nullptr);
    recording.SetTransform(D3DTS_WORLD, DeviceMatrix::Identity());
    uint32_t value = 0;
    recording.GetRenderState(D3DRS_CULLMODE, value);  // queries are not recorded
    EXPECT_EQ(value, uint32_t(D3DCULL_NONE));
    ASSERT_EQ(recording.Calls().size(), 6u);
    EXPECT_EQ(recording.Count("SetRenderState"), 2u);
    EXPECT_EQ(recording.Calls()[0], (DeviceCall{"SetRenderState", {D3DRS_CULLMODE, D3DCULL_NONE}}));
    EXPECT_EQ(recording.Calls()[2],
              (DeviceCall{"SetTextureStageState", {1, D3DTSS_COLOROP, D3DTOP_ADD}}));
    // The transform kind plus the 16 matrix elements as float bits; args[1] is the top left
    // element.
    EXPECT_EQ(recording.Calls()[5].args.size(), 17u);
    EXPECT_EQ(recording.Calls()[5].args[1], FloatBits(1.0f));

    recording.ClearCalls();
    recording.Clear(D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    const TlVertex quad[4] = {{0, 0, 0, 1, 0xFFFF0000, 0, 0},
                              {8, 0, 0, 1, 0xFFFF0000, 1, 0},
                              {0, 8, 0, 1, 0xFFFF0000, 0, 1},
                              {8, 8, 0, 1, 0xFFFF0000, 1, 1}};
    recording.SetFVF(kTlFvf);
    EXPECT_EQ(recording.DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TlVertex)), D3D_OK);
    EXPECT_EQ(recording.Count("Clear"), 1u);
    EXPECT_EQ(recording.Count("DrawPrimitiveUP"), 1u);
    EXPECT_EQ(recording.Calls().back(),
              (DeviceCall{"DrawPrimitiveUP", {D3DPT_TRIANGLESTRIP, 2, sizeof(TlVertex)}}));
    ReadBack();
    // (4, 4) lies inside the 8 x 8 quad, (12, 12) outside it, where the clear colour stays.
    EXPECT_EQ(Pixel(4, 4), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(12, 12), (Rgba{0, 0, 0, 255}));
}

}  // namespace
}  // namespace corvale::test
