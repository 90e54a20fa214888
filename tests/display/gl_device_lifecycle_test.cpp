// The GL device's life cycle: reset rules, device loss, parameters, adapter
// answers and the rules of its objects.
#include <functional>

#include "gl_test_support.h"

namespace corvale::test {
namespace {

using GlLifecycle = GlDeviceTest;

// Reset is refused while anything of the default pool (or an outside reference
// to the back buffer) is alive, and succeeds once it is released.
TEST_F(GlLifecycle, ResetWaitsForDefaultPoolObjects) {
    using Holder = std::function<std::shared_ptr<void>(Device&)>;
    struct Case {
        const char* name;
        // Creates one kind of object and returns what keeps it alive, as shared_ptr<void> so that
        // textures, surfaces and buffers fit one table. An empty result means that the device
        // alone holds the object.
        Holder hold;
    };
    const Case cases[] = {
        {"render-target texture",
         [](Device& d) {
             std::shared_ptr<Texture> t;
             d.CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, t);
             return std::shared_ptr<void>(t);
         }},
        {"its surface only",
         [](Device& d) {
             std::shared_ptr<Texture> t;
             d.CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_R5G6B5, D3DPOOL_DEFAULT, t);
             std::shared_ptr<Surface> s;
             t->GetSurfaceLevel(0, s);
             return std::shared_ptr<void>(s);
         }},
        {"texture still set as render target",
         [](Device& d) {
             std::shared_ptr<Texture> t;
             d.CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, t);
             std::shared_ptr<Surface> s;
             t->GetSurfaceLevel(0, s);
             // The surface goes in as a raw pointer while t and s both end with the lambda, so the
             // device has to take a reference of its own.
             d.SetRenderTarget(0, s.get());
             return std::shared_ptr<void>();  // only the device holds it
         }},
        {"depth-stencil surface",
         [](Device& d) {
             std::shared_ptr<Surface> s;
             d.CreateDepthStencilSurface(16, 16, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, true, s);
             return std::shared_ptr<void>(s);
         }},
        {"dynamic vertex buffer",
         [](Device& d) {
             std::shared_ptr<VertexBuffer> b;
             d.CreateVertexBuffer(600 * 28, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0x144,
                                  D3DPOOL_DEFAULT, b);
             return std::shared_ptr<void>(b);
         }},
        {"reference to the back buffer",
         [](Device& d) {
             std::shared_ptr<Surface> s;
             d.GetRenderTarget(0, s);
             return std::shared_ptr<void>(s);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Device& device = MakeDevice(32, 32, D3DFMT_D24S8);
        std::shared_ptr<Surface> backBuffer;
        // Fetched before hold runs, because one of the cases replaces render target 0 and the
        // original is needed to put it back.
        device.GetRenderTarget(0, backBuffer);
        std::shared_ptr<void> held = c.hold(device);
        PresentParameters params = Params(48, 40, D3DFMT_D24S8);
        EXPECT_EQ(device.Reset(params), D3DERR_INVALIDCALL);
        // A refused reset changes the state: the device worked before and now reports that it
        // needs one, until a Reset succeeds.
        EXPECT_EQ(device.TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
        held.reset();
        // Whatever the device itself still draws into is released by setting the
        // back buffer again, as a render target's owner does before a reset.
        device.SetRenderTarget(0, backBuffer.get());
        // Dropped only after SetRenderTarget has used it, and before the Reset, which counts it as
        // an outside reference to the back buffer.
        backBuffer.reset();
        EXPECT_EQ(device.Reset(params), D3D_OK);
        EXPECT_EQ(device.TestCooperativeLevel(), D3D_OK);
        // The read-back takes its size from the new back buffer, so 48 by 40 shows that the new
        // parameters replaced the 32 by 32 of the creation.
        ReadBack();
        EXPECT_EQ(width_, 48);
        EXPECT_EQ(height_, 40);
    }
}

TEST_F(GlLifecycle, ResetKeepsManagedObjectsAndRestoresDefaultStates) {
    Device& device = MakeDevice(16, 16);
    const uint32_t texel = 0xFF123456;
    auto texture = MakeTexture(1, 1, D3DFMT_X8R8G8B8, &texel);
    device.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device.SetRenderState(D3DRS_TEXTUREFACTOR, 0x12345678);
    PresentParameters params = Params(24, 24);
    ASSERT_EQ(device.Reset(params), D3D_OK);
    uint32_t value = 0;
    device.GetRenderState(D3DRS_CULLMODE, value);
    EXPECT_EQ(value, uint32_t(D3DCULL_CCW));
    device.GetRenderState(D3DRS_LIGHTING, value);
    EXPECT_EQ(value, 1u);
    device.GetRenderState(D3DRS_ZENABLE, value);
    EXPECT_EQ(value, 0u);  // no depth buffer
    // The default coordinate index is the number of the stage itself, hence 1 for stage 1. Stage 0
    // would give 0 and could not be told from a cleared value.
    device.GetTextureStageState(1, D3DTSS_TEXCOORDINDEX, value);
    EXPECT_EQ(value, 1u);
    device.GetSamplerState(0, D3DSAMP_MINFILTER, value);
    EXPECT_EQ(value, uint32_t(D3DTEXF_POINT));
    DeviceViewport viewport{};
    device.GetViewport(viewport);
    EXPECT_EQ(viewport.width, 24u);
    // The managed texture still draws.
    device.SetRenderState(D3DRS_LIGHTING, 0);
    device.SetTexture(0, texture.get());
    device.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    DrawQuad(0, 0, 24, 24, 0xFFFFFFFF);
    ReadBack();
    EXPECT_EQ(Pixel(10, 10), (Rgba{0x12, 0x34, 0x56, 0xFF}));
}

TEST_F(GlLifecycle, SimulatedLossGoesThroughLostAndNotReset) {
    Device& device = MakeDevice(16, 16);
    // Blue is the mark to look for later. The red clear and the green quad issued during the loss
    // must leave it standing, so the pixel reads 0, 0, 255.
    device.Clear(D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    device.SimulateDeviceLoss(true);
    EXPECT_EQ(device.TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(device.Present(), D3DERR_DEVICELOST);
    PresentParameters params = Params(16, 16);
    EXPECT_EQ(device.Reset(params), D3DERR_DEVICELOST);
    // Drawing while lost does nothing and reports nothing.
    EXPECT_EQ(device.Clear(D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), D3D_OK);
    DrawQuad(0, 0, 16, 16, 0xFF00FF00);
    ReadBack();
    EXPECT_EQ(Pixel(8, 8), (Rgba{0, 0, 255, 255}));
    // Ending the loss does not make the device work again. It moves on to the not-reset state, and
    // only a successful Reset leads back to D3D_OK.
    device.SimulateDeviceLoss(false);
    EXPECT_EQ(device.TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    EXPECT_EQ(device.Reset(params), D3D_OK);
    EXPECT_EQ(device.TestCooperativeLevel(), D3D_OK);
    EXPECT_EQ(device.Present(), D3D_OK);
}

TEST_F(GlLifecycle, ParametersAreCompletedOrRefused) {
    struct Case {
        const char* name;
        std::function<void(PresentParameters&)> change;
        DeviceResult expected;
    };
    const Case cases[] = {
        {"windowed size and format from the window",
         [](PresentParameters& p) {
             // Zero sizes and an unknown format are requests to fill the values in. CreateGlDevice
             // writes them back into the caller's parameters, which the last checks of the loop
             // read.
             p.backBufferWidth = p.backBufferHeight = 0;
             p.backBufferFormat = D3DFMT_UNKNOWN;
         },
         D3D_OK},
        {"full screen needs a size",
         [](PresentParameters& p) {
             // One zero side is enough to refuse: the size is completed from the window in
             // windowed mode only.
             p.windowed = false;
             p.backBufferWidth = 0;
         },
         D3DERR_INVALIDCALL},
        {"unsupported back buffer",
         [](PresentParameters& p) { p.backBufferFormat = D3DFMT_X1R5G5B5; }, D3DERR_INVALIDCALL},
        {"colour format as depth",
         [](PresentParameters& p) {
             p.enableAutoDepthStencil = true;
             p.autoDepthStencilFormat = D3DFMT_A8R8G8B8;
         },
         D3DERR_INVALIDCALL},
        {"16-bit back buffer with 16-bit depth",
         [](PresentParameters& p) {
             p.backBufferFormat = D3DFMT_R5G6B5;
             p.enableAutoDepthStencil = true;
             p.autoDepthStencilFormat = D3DFMT_D16;
         },
         D3D_OK},
    };
    for (const Case& c : cases) {
        PresentParameters params = Params(32, 32);
        c.change(params);
        DeviceResult result = D3D_OK;
        // The call runs while device_ may still hold the device of the case before, which goes
        // away on the assignment. A refused case leaves device_ null, so the result and the
        // pointer must agree.
        device_ = CreateGlDevice(window_.get(), params, {}, &result);
        EXPECT_EQ(result, c.expected) << c.name;
        EXPECT_EQ(device_ != nullptr, c.expected == D3D_OK) << c.name;
        if (device_) {
            EXPECT_GT(params.backBufferWidth, 0u) << c.name;
            EXPECT_NE(params.backBufferFormat, D3DFMT_UNKNOWN) << c.name;
        }
    }
}

TEST_F(GlLifecycle, AdapterAnswersFormatQuestions) {
    auto adapter = CreateGlAdapter(window_.get());
    DisplayMode mode{};
    ASSERT_EQ(adapter->GetAdapterDisplayMode(mode), D3D_OK);
    EXPECT_NE(mode.format, D3DFMT_UNKNOWN);
    EXPECT_EQ(adapter->CheckDeviceType(D3DFMT_R5G6B5, D3DFMT_R5G6B5, false), D3D_OK);
    EXPECT_EQ(adapter->CheckDeviceType(D3DFMT_X1R5G5B5, D3DFMT_X1R5G5B5, false),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(adapter->CheckDeviceType(D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, false), D3D_OK);
    for (Format depth : {D3DFMT_D16, D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D32}) {
        EXPECT_EQ(adapter->CheckDeviceFormat(D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL,
                                             D3DRTYPE_SURFACE, depth),
                  D3D_OK)
            << depth;
        EXPECT_EQ(adapter->CheckDepthStencilMatch(D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, depth), D3D_OK);
    }
    for (Format depth : {D3DFMT_D15S1, D3DFMT_D16_LOCKABLE, D3DFMT_D24X4S4}) {
        EXPECT_EQ(adapter->CheckDeviceFormat(D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL,
                                             D3DRTYPE_SURFACE, depth),
                  D3DERR_NOTAVAILABLE)
            << depth;
    }
    // The same format gets two answers, and the usage alone makes the difference: A4R4G4B4 serves
    // as a plain texture but cannot be rendered to.
    EXPECT_EQ(adapter->CheckDeviceFormat(D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET, D3DRTYPE_TEXTURE,
                                         D3DFMT_A4R4G4B4),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(adapter->CheckDeviceFormat(D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4),
              D3D_OK);
    // The last argument would receive the number of quality levels; null means the caller does not
    // want it.
    EXPECT_EQ(adapter->CheckDeviceMultiSampleType(D3DFMT_X8R8G8B8, true, D3DMULTISAMPLE_2_SAMPLES,
                                                  nullptr),
              D3D_OK);
    EXPECT_EQ(
        adapter->CheckDeviceMultiSampleType(D3DFMT_D24S8, true, D3DMULTISAMPLE_4_SAMPLES, nullptr),
        D3D_OK);

    PresentParameters params = Params(20, 10, D3DFMT_D16);
    std::unique_ptr<Device> device;
    ASSERT_EQ(adapter->CreateDevice(params, device), D3D_OK);
    DeviceCaps caps;
    ASSERT_EQ(device->GetDeviceCaps(caps), D3D_OK);
    EXPECT_TRUE(caps.caps2 & D3DCAPS2_DYNAMICTEXTURES);
    EXPECT_GE(caps.maxTextureWidth, 1024u);
}

TEST_F(GlLifecycle, TextureAndBufferRules) {
    Device& device = MakeDevice(16, 16);
    std::shared_ptr<Texture> texture;
    // Render targets live in the default pool and cannot be locked.
    EXPECT_EQ(device.CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED,
                                   texture),
              D3DERR_INVALIDCALL);
    EXPECT_EQ(texture, nullptr);
    ASSERT_EQ(device.CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                   texture),
              D3D_OK);
    LockedRect locked{};
    EXPECT_EQ(texture->LockRect(0, locked, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device.CreateTexture(0, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, texture),
              D3DERR_INVALIDCALL);

    // Levels 0 makes the whole chain, each level half the one before.
    ASSERT_EQ(device.CreateTexture(40, 10, 0, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, texture),
              D3D_OK);
    // Halving rounds down and stops at 1: 40x10, 20x5, 10x2, 5x1, 2x1, 1x1 makes six levels, and
    // level 2 is 10 by 2.
    EXPECT_EQ(texture->GetLevelCount(), 6u);
    SurfaceDesc desc{};
    ASSERT_EQ(texture->GetLevelDesc(2, desc), D3D_OK);
    EXPECT_EQ(desc.width, 10u);
    EXPECT_EQ(desc.height, 2u);
    EXPECT_EQ(desc.format, D3DFMT_A4R4G4B4);
    EXPECT_EQ(desc.pool, D3DPOOL_MANAGED);
    ASSERT_EQ(texture->LockRect(1, locked, 0), D3D_OK);
    // Level 1 is 20 texels wide and A4R4G4B4 takes 2 bytes a texel, so a row is 40 bytes.
    EXPECT_EQ(locked.pitch, 40);
    // Locks on one level do not nest, and an unlock needs a lock to end: the second of either is
    // refused.
    EXPECT_EQ(texture->LockRect(1, locked, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->UnlockRect(1), D3D_OK);
    EXPECT_EQ(texture->UnlockRect(1), D3DERR_INVALIDCALL);

    std::shared_ptr<VertexBuffer> buffer;
    ASSERT_EQ(device.CreateVertexBuffer(100, 0, 0, D3DPOOL_MANAGED, buffer), D3D_OK);
    void* whole = nullptr;
    void* part = nullptr;
    // A size of 0 locks everything from the offset to the end, here all 100 bytes.
    ASSERT_EQ(buffer->Lock(0, 0, whole, 0), D3D_OK);
    EXPECT_EQ(buffer->Lock(0, 0, part, 0), D3DERR_INVALIDCALL);
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
    ASSERT_EQ(buffer->Lock(40, 0, part, D3DLOCK_NOOVERWRITE), D3D_OK);
    // The first pointer is no longer valid for access after its Unlock and is used for its address
    // only. The difference of 40 shows that both locks look into the same memory.
    EXPECT_EQ(static_cast<uint8_t*>(part) - static_cast<uint8_t*>(whole), 40);
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
    // 90 + 20 = 110 runs past the 100 bytes. The failed call also clears the output, which still
    // held the address from the lock before.
    EXPECT_EQ(buffer->Lock(90, 20, part, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(part, nullptr);
    std::shared_ptr<IndexBuffer> indices;
    // An index buffer takes index formats only, 16 or 32 bits an index; a colour format is
    // refused.
    EXPECT_EQ(device.CreateIndexBuffer(12, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, indices),
              D3DERR_INVALIDCALL);
}

// Objects may outlive their device; releasing them afterwards is harmless.
TEST_F(GlLifecycle, ObjectsOutliveTheirDevice) {
    Device& device = MakeDevice(16, 16);
    std::shared_ptr<Texture> texture;
    std::shared_ptr<Surface> depth;
    std::shared_ptr<VertexBuffer> buffer;
    ASSERT_EQ(device.CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                   texture),
              D3D_OK);
    ASSERT_EQ(
        device.CreateDepthStencilSurface(8, 8, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, true, depth),
        D3D_OK);
    ASSERT_EQ(device.CreateVertexBuffer(64, 0, 0, D3DPOOL_MANAGED, buffer), D3D_OK);
    // The reference named device dangles from here on, so the rest of the test goes through the
    // objects alone.
    device_.reset();
    void* data = nullptr;
    // Locking still works without the device, so the buffer's bytes cannot depend on it being
    // alive.
    ASSERT_EQ(buffer->Lock(0, 0, data, 0), D3D_OK);
    EXPECT_EQ(buffer->Unlock(), D3D_OK);
    texture.reset();
    depth.reset();
    buffer.reset();
}

}  // namespace
}  // namespace corvale::test
