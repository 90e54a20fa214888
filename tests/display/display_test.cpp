// The Display's device manager on the headless GL device: modes, the
// multisampling rule, failures that refuse, listeners around resets, device
// loss, and clears.
#include "display/display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/headless_display.h"

namespace corvale {
namespace {

// Writes what it is told into a shared log, with the number of device resets
// seen so far, and answers as configured.
class LoggingListener : public DeviceListener {
public:
    // The log and the display are held by reference, so both must outlive the listener; the tests
    // declare them before it.
    LoggingListener(std::string name, std::vector<std::string>& log, HeadlessDisplay& headless)
        : name_(std::move(name)), log_(log), headless_(headless) {}

    // The entry is written before onLost runs, so a callback that takes this listener off the list
    // still leaves its line. Answering false makes the Display drop the listener before the
    // restoration.
    bool OnDeviceLost(Display&) override {
        log_.push_back(name_ + " lost " + std::to_string(Resets()));
        if (onLost) onLost();
        return stayOnLost;
    }
    // The logged depth comparison proves the order of work: zfunc 4 is D3DCMP_LESSEQUAL, the
    // Direct3D default, and a remembered state not yet reset could print another number.
    bool OnDeviceRestored(Display& display) override {
        // The remembered states are reset before the listeners are told.
        log_.push_back(name_ + " restored " + std::to_string(Resets()) + " zfunc " +
                       std::to_string(display.RenderStateValue(D3DRS_ZFUNC)));
        return true;
    }

    bool stayOnLost = true;
    std::function<void()> onLost;

private:
    // Read at the time of the call, which tells a message sent before a reset from one sent after
    // it.
    size_t Resets() { return headless_.Recorder() ? headless_.Recorder()->Count("Reset") : 0; }

    std::string name_;
    std::vector<std::string>& log_;
    HeadlessDisplay& headless_;
};

TEST(Display, WithoutWindowOrAdapterEveryOperationRefuses) {
    Display display;
    EXPECT_EQ(display.Create(nullptr), 1);
    Display noAdapter;
    ASSERT_TRUE(InitTestVideo());
    DisplayWindowPtr window(CreateDisplayWindow("t", 16, 16, WindowMode::HIDDEN));
    EXPECT_EQ(noAdapter.Create(window.get(), std::unique_ptr<Adapter>()), 1);

    for (Display* d : {&display, &noAdapter}) {
        EXPECT_EQ(d->SetDisplayMode(64, 64, 32, false, MODE_DEPTH), 1);
        EXPECT_EQ(d->ApplyMode(), 1);
        EXPECT_FALSE(d->IsUsable());
        EXPECT_EQ(d->BeginFrame(), 1);
        // The calls that return nothing have no result to compare; they pass by returning without
        // touching the absent device.
        d->EndFrame();
        d->PresentFrame();
        d->ClearTargets(0xFFFFFFFF, 1.0f, 0);
        d->ResetStateCache();
        EXPECT_EQ(d->GetDevice(), nullptr);
        EXPECT_EQ(d->AppliedMode().width, 0);
    }
}

TEST(Display, WindowedModeUsesTheDesktopFormatAndSizesTheWindow) {
    HeadlessDisplay headless;
    ASSERT_TRUE(headless.Created());
    ASSERT_EQ(headless.SetMode(96, 40, MODE_DEPTH | MODE_COPY_SWAP), 0);
    const DisplayModeSettings& applied = headless.display.AppliedMode();
    EXPECT_EQ(applied.width, 96);
    EXPECT_EQ(applied.height, 40);
    EXPECT_EQ(applied.bits, 32);
    EXPECT_EQ(applied.flags, MODE_DEPTH | MODE_COPY_SWAP);

    const PresentParameters& params = headless.Adapter().lastParams;
    EXPECT_TRUE(params.windowed);
    // In a window the back buffer takes the format of the desktop, not the first accepted entry of
    // the colour table as in full screen.
    EXPECT_EQ(params.backBufferFormat, headless.display.DesktopFormat());
    EXPECT_EQ(params.swapEffect, D3DSWAPEFFECT_COPY);
    EXPECT_EQ(params.presentationInterval, D3DPRESENT_INTERVAL_DEFAULT);
    EXPECT_TRUE(params.enableAutoDepthStencil);
    EXPECT_NE(params.autoDepthStencilFormat, D3DFMT_UNKNOWN);
    EXPECT_EQ(params.multiSampleType, D3DMULTISAMPLE_NONE);

    int w = 0, h = 0;
    SDL_GetWindowSize(headless.display.Window(), &w, &h);
    EXPECT_EQ(w, 96);
    EXPECT_EQ(h, 40);
    Pixels pixels(headless);
    EXPECT_EQ(pixels.Width(), 96);
    EXPECT_EQ(pixels.Height(), 40);

    DeviceCaps caps;
    ASSERT_EQ(headless.display.GetDevice()->GetDeviceCaps(caps), D3D_OK);
    // The flags belong to two separate sets of bits, so both sides are reduced to true or false
    // before they are compared.
    EXPECT_EQ((headless.display.Status() & DISPLAY_DYNAMIC_TEXTURES) != 0,
              (caps.caps2 & D3DCAPS2_DYNAMICTEXTURES) != 0);
}

TEST(Display, FullScreenModesTakeTheColourTableAndWaitForTheRetrace) {
    const struct {
        int32_t bits;
        Format backBuffer;
        Format depth;
    } cases[] = {
        {16, D3DFMT_R5G6B5, D3DFMT_D16},
        {32, D3DFMT_X8R8G8B8, D3DFMT_D24S8},
    };
    for (const auto& c : cases) {
        HeadlessDisplay headless;
        ASSERT_TRUE(headless.Created());
        // The GL adapter offers no X1R5G5B5 back buffer: 16 bits is R5G6B5.
        headless.Adapter().depthFormats = {{D3DFMT_D16, D3DFMT_D24S8}};
        // The depth format follows the back buffer: 16 bits gives R5G6B5, which picks D16, and 32
        // bits gives X8R8G8B8, which picks D24S8. Both depth formats are on offer in both rows.
        ASSERT_EQ(headless.display.SetDisplayMode(64, 48, c.bits, true, MODE_DEPTH), 0) << c.bits;
        const PresentParameters& params = headless.Adapter().lastParams;
        EXPECT_FALSE(params.windowed);
        EXPECT_EQ(params.backBufferFormat, c.backBuffer);
        EXPECT_EQ(params.autoDepthStencilFormat, c.depth);
        EXPECT_EQ(params.presentationInterval, D3DPRESENT_INTERVAL_ONE);
        EXPECT_EQ(params.swapEffect, D3DSWAPEFFECT_DISCARD);
        EXPECT_EQ(headless.display.AppliedMode().flags, MODE_DEPTH | MODE_FULLSCREEN);
    }
}

TEST(Display, MultisamplingIsDroppedFromTheAppliedModeWhenRefused) {
    for (bool supported : {false, true}) {
        HeadlessDisplay headless;
        ASSERT_TRUE(headless.Created());
        headless.Adapter().multiSample = supported;
        const uint32_t flags = MODE_MULTISAMPLE | MODE_DEPTH_KEEP | MODE_DEPTH;
        ASSERT_EQ(headless.SetMode(64, 64, flags), 0) << supported;
        // The request keeps the multisample bit even when the adapter refuses it; what is really
        // in force stands in AppliedMode.
        EXPECT_EQ(headless.display.RequestedMode().flags, flags);
        EXPECT_EQ(headless.display.AppliedMode().flags,
                  supported ? flags : (flags & ~MODE_MULTISAMPLE));
        EXPECT_EQ(headless.Adapter().lastParams.multiSampleType,
                  supported ? D3DMULTISAMPLE_4_SAMPLES : D3DMULTISAMPLE_NONE);
        // Both the colour and the depth format are asked about the count requested.
        const auto& queries = headless.Adapter().multiSampleQueries;
        // The first refusal settles the matter: without support the colour format is asked about
        // and the depth format is not, which leaves one query. With support there are two.
        ASSERT_EQ(queries.size(), supported ? 2u : 1u);
        EXPECT_EQ(queries[0].second, D3DMULTISAMPLE_4_SAMPLES);
        if (supported) {
            EXPECT_EQ(queries[1].first, headless.Adapter().lastParams.autoDepthStencilFormat);
        }
    }
}

TEST(Display, AModeWithoutAnAcceptedFormatFailsAndLeavesNoDevice) {
    HeadlessDisplay headless;
    ASSERT_TRUE(headless.Created());
    std::vector<std::string> log;
    LoggingListener listener("L", log, headless);
    headless.display.AddDeviceListener(&listener);
    ASSERT_EQ(headless.SetMode(64, 64), 0);

    // Stencil asked for on a device offering only D16 and D32.
    headless.Adapter().depthFormats = {{D3DFMT_D16, D3DFMT_D32}};
    // D16 and D32 carry no stencil bits, so no depth format can be chosen. The working device from
    // before is given up as well, not kept in its old mode.
    EXPECT_EQ(headless.SetMode(64, 64, MODE_STENCIL), 1);
    EXPECT_EQ(headless.display.GetDevice(), nullptr);
    EXPECT_FALSE(headless.display.IsUsable());
    // Full screen without an accepted colour format of the depth asked for.
    headless.Adapter().depthFormats.reset();
    headless.Adapter().backBufferFormats = {{D3DFMT_X8R8G8B8}};
    EXPECT_EQ(headless.display.SetDisplayMode(64, 64, 16, true, MODE_DEPTH), 1);
    // Still 1: both failures happen while formats are chosen, before the adapter is asked for a
    // device. In the second, X8R8G8B8 has 32 bits and the request wants 16.
    EXPECT_EQ(headless.Adapter().createCalls, 1);

    // The listener let go before the failed reset and is told again only when
    // a later mode succeeds.
    EXPECT_EQ(log, (std::vector<std::string>{"L restored 0 zfunc 4", "L lost 0"}));
    EXPECT_EQ(headless.display.SetDisplayMode(64, 64, 32, true, MODE_DEPTH), 0);
    EXPECT_EQ(log.back(), "L restored 0 zfunc 4");
    EXPECT_EQ(headless.Adapter().createCalls, 2);
    // The listener was declared after the display and is destroyed before it, so it leaves the
    // list first; otherwise the display would keep a pointer to a dead object.
    headless.display.RemoveDeviceListener(&listener);
}

TEST(Display, ListenersAreToldNewestFirstAroundEveryReset) {
    HeadlessDisplay headless;
    ASSERT_TRUE(headless.Created());
    std::vector<std::string> log;
    LoggingListener a("A", log, headless), b("B", log, headless), c("C", log, headless);
    headless.display.AddDeviceListener(&a);
    headless.display.AddDeviceListener(&b);
    headless.display.AddDeviceListener(&a);  // already listed: no second node
    headless.display.AddDeviceListener(&c);
    // Adding puts a listener at the head of the list, hence the order C, B, A below. Adding A
    // again does not move it.
    EXPECT_EQ(headless.display.ListenerCount(), 3);

    // Creation: only restored, after the remembered states were reset.
    ASSERT_EQ(headless.SetMode(64, 64), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"C restored 0 zfunc 4", "B restored 0 zfunc 4",
                                             "A restored 0 zfunc 4"}));
    log.clear();

    // A reset: lost before it, restored after it. B answers false to the loss
    // and is dropped without being told of the restoration.
    b.stayOnLost = false;
    ASSERT_EQ(headless.SetMode(80, 64), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"C lost 0", "B lost 0", "A lost 0",
                                             "C restored 1 zfunc 4", "A restored 1 zfunc 4"}));
    EXPECT_EQ(headless.display.ListenerCount(), 2);
    log.clear();

    // A listener may remove itself and others while being told.
    c.onLost = [&] {
        headless.display.RemoveDeviceListener(&c);
        headless.display.RemoveDeviceListener(&a);
    };
    // B is already gone, so only C and A are listed. C is told first and removes both, itself
    // while its own callback runs. The walk over the list must survive that: A gets no loss
    // message, and nobody is left to hear of the restoration.
    ASSERT_EQ(headless.SetMode(64, 64), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"C lost 1"}));
    EXPECT_EQ(headless.display.ListenerCount(), 0);

    // Releasing the device tells the listeners; releasing the display forgets
    // them without a word.
    log.clear();
    headless.display.AddDeviceListener(&a);
    // The 2 in the log counts the two mode changes above, both resets of the same device. The
    // message goes out while the recorder can still be read.
    headless.display.ReleaseDevice();
    EXPECT_EQ(log, (std::vector<std::string>{"A lost 2"}));
    EXPECT_EQ(headless.display.GetDevice(), nullptr);
    headless.display.ReleaseDisplay();
    EXPECT_EQ(headless.display.ListenerCount(), 0);
    EXPECT_EQ(log.size(), 1u);
}

// Holds a render-target texture and lets it go on the loss only if told to.
class RenderTargetHolder : public DeviceListener {
public:
    bool OnDeviceLost(Display&) override {
        if (releaseOnLoss) texture.reset();
        return true;
    }
    // Runs after the creation as well as after a reset. A default-pool texture does not survive a
    // reset, so it is made anew here.
    bool OnDeviceRestored(Display& display) override {
        display.GetDevice()->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8,
                                           D3DPOOL_DEFAULT, texture);
        return true;
    }
    bool releaseOnLoss = true;
    std::shared_ptr<Texture> texture;
};

TEST(Display, ResetNeedsEveryDefaultPoolResourceReleased) {
    HeadlessDisplay headless;
    ASSERT_TRUE(headless.Created());
    RenderTargetHolder holder;
    headless.display.AddDeviceListener(&holder);
    ASSERT_EQ(headless.SetMode(64, 64), 0);
    ASSERT_TRUE(holder.texture);

    EXPECT_EQ(headless.SetMode(64, 32), 0);
    EXPECT_TRUE(holder.texture);
    EXPECT_EQ(headless.Recorder()->Count("Reset"), 1u);

    // A listener that keeps its render target makes the reset fail: the device
    // is dropped and the mode change reports the failure.
    holder.releaseOnLoss = false;
    EXPECT_EQ(headless.SetMode(64, 64), 1);
    EXPECT_EQ(headless.display.GetDevice(), nullptr);
    // The texture has outlived its device and is let go by hand. The next mode creates a new
    // device, and the holder, still listed, fills the texture again.
    holder.texture.reset();
    holder.releaseOnLoss = true;
    EXPECT_EQ(headless.SetMode(64, 64), 0);
    EXPECT_TRUE(holder.texture);
    headless.display.ReleaseDisplay();
}

TEST(Display, ALostDeviceIsResetByTheFirstFrameThatMayReset) {
    HeadlessDisplay headless;
    ASSERT_TRUE(headless.Created());
    std::vector<std::string> log;
    LoggingListener listener("L", log, headless);
    headless.display.AddDeviceListener(&listener);
    ASSERT_EQ(headless.SetMode(64, 64), 0);
    // One recorder serves the whole test, because the lost device is reset and not created again.
    RecordingDevice& recorder = *headless.Recorder();
    log.clear();

    // True means lost and not yet ready for a reset. Ending or presenting a frame must not reach
    // the device in this state.
    headless.display.GetDevice()->SimulateDeviceLoss(true);
    EXPECT_FALSE(headless.display.IsUsable());
    EXPECT_EQ(headless.display.BeginFrame(), 1);
    EXPECT_EQ(headless.display.ApplyMode(), 1);  // cannot reset yet
    headless.display.EndFrame();
    headless.display.PresentFrame();
    EXPECT_EQ(recorder.Count("Present"), 0u);
    EXPECT_EQ(recorder.Count("EndScene"), 0u);
    EXPECT_TRUE(log.empty());

    // False means the device may now be reset, not that it works again: IsUsable stays false until
    // BeginFrame has done the reset. That one call tells the listener of the loss, resets, tells
    // it of the restoration and opens the scene.
    headless.display.GetDevice()->SimulateDeviceLoss(false);
    EXPECT_FALSE(headless.display.IsUsable());
    EXPECT_EQ(headless.display.BeginFrame(), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"L lost 0", "L restored 1 zfunc 4"}));
    EXPECT_TRUE(headless.display.IsUsable());
    headless.display.EndFrame();
    headless.display.PresentFrame();
    EXPECT_EQ(recorder.Count("BeginScene"), 1u);
    EXPECT_EQ(recorder.Count("EndScene"), 1u);
    EXPECT_EQ(recorder.Count("Present"), 1u);
    headless.display.RemoveDeviceListener(&listener);
}

// Three separate choices build the flags. The colour is cleared when its alpha byte is not zero:
// 0x01000000 is enough, 0x00FFFFFF is not. Depth needs a value that is not negative and MODE_DEPTH
// in the mode; MODE_DEPTH_KEEP or MODE_STENCIL alone does not count. Stencil needs MODE_STENCIL
// and a value of 0 or more. When no flag is left, the device is not called.
TEST(Display, ClearTargetsFollowsTheColourAlphaAndTheModesBuffers) {
    const struct {
        uint32_t mode;
        uint32_t color;
        float depth;
        int32_t stencil;
        int64_t expectedFlags;  // -1: no Clear at all
    } cases[] = {
        {MODE_DEPTH, 0x00000000, 1.0f, -1, D3DCLEAR_ZBUFFER},
        {MODE_DEPTH, 0xFF102030, 1.0f, -1, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER},
        {MODE_DEPTH, 0x01000000, -1.0f, -1, D3DCLEAR_TARGET},
        {MODE_DEPTH_KEEP, 0x00FFFFFF, 1.0f, -1, -1},
        {MODE_DEPTH_KEEP | MODE_DEPTH, 0x00000000, 1.0f, 0, D3DCLEAR_ZBUFFER},
        {MODE_STENCIL | MODE_DEPTH, 0x00000000, 1.0f, 0, D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL},
        {MODE_STENCIL, 0x80000000, -0.5f, 3, D3DCLEAR_TARGET | D3DCLEAR_STENCIL},
        {MODE_STENCIL, 0x00000000, 1.0f, -1, -1},
    };
    for (const auto& c : cases) {
        HeadlessDisplay headless;
        ASSERT_TRUE(headless.Created());
        ASSERT_EQ(headless.SetMode(32, 32, c.mode), 0);
        RecordingDevice& recorder = *headless.Recorder();
        // Setting the mode may have recorded calls of its own; dropping them makes the Clear entry
        // number 0 below.
        recorder.ClearCalls();
        headless.display.ClearTargets(c.color, c.depth, c.stencil);
        if (c.expectedFlags < 0) {
            EXPECT_EQ(recorder.Count("Clear"), 0u) << c.mode << " " << c.color;
        } else {
            ASSERT_EQ(recorder.Count("Clear"), 1u) << c.mode << " " << c.color;
            EXPECT_EQ(recorder.Calls()[0].args[0], static_cast<uint64_t>(c.expectedFlags));
            EXPECT_EQ(recorder.Calls()[0].args[1], c.color);
        }
    }
}

TEST(Display, ClearTouchesOnlyTheViewport) {
    HeadlessDisplay headless;
    ASSERT_TRUE(headless.Created());
    ASSERT_EQ(headless.SetMode(64, 48), 0);
    Display& display = headless.display;
    ASSERT_EQ(display.BeginFrame(), 0);
    display.SetDeviceViewport(0, 0, 64, 48);
    display.ClearTargets(0xFF000000, 1.0f, -1);
    display.SetDeviceViewport(10, 20, 30, 8);
    display.ClearTargets(0xFFFF0000, 1.0f, -1);
    display.EndFrame();

    Pixels pixels(headless);
    // The viewport spans columns 10 to 39 and rows 20 to 27. The four single pixels sit one step
    // outside it: 10 + 30 = 40 and 20 + 8 = 28 are the first ones out.
    EXPECT_TRUE(pixels.Uniform(10, 20, 30, 8, 0xFFFF0000));
    EXPECT_EQ(pixels.At(9, 20), 0xFF000000u);
    EXPECT_EQ(pixels.At(40, 20), 0xFF000000u);
    EXPECT_EQ(pixels.At(10, 19), 0xFF000000u);
    EXPECT_EQ(pixels.At(10, 28), 0xFF000000u);
}

}  // namespace
}  // namespace corvale
