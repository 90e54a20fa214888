// The Display's device manager: creation, modes and formats, reset, frames.
#include "display/display.h"

#include <SDL.h>

#include "display/gl/gl_backend.h"

namespace corvale {
namespace {

struct ColorFormatRow {
    Format format;
    int32_t bits;
};

struct DepthFormatRow {
    Format format;
    int32_t bits;
    bool stencil;
};

// Searched in this order: the 16-bit formats first, the one with an unused
// bit before the full 5-6-5, the one without alpha before the one with.
const ColorFormatRow kColorFormats[] = {
    {D3DFMT_X1R5G5B5, 16},
    {D3DFMT_R5G6B5, 16},
    {D3DFMT_X8R8G8B8, 32},
    {D3DFMT_A8R8G8B8, 32},
};

// Both tables are in order of preference. ChooseDepthFormat takes the first usable row of a size,
// so moving a row changes which format a mode gets.
const DepthFormatRow kDepthFormats[] = {
    {D3DFMT_D15S1, 16, true},  {D3DFMT_D16, 16, false},    {D3DFMT_D16_LOCKABLE, 16, false},
    {D3DFMT_D24S8, 32, true},  {D3DFMT_D24X4S4, 32, true}, {D3DFMT_D32, 32, false},
    {D3DFMT_D24X8, 32, false},
};

// Any one of these flags gives the device a depth buffer. ClearTargets tests only MODE_DEPTH and
// MODE_STENCIL, so a mode with MODE_DEPTH_KEEP alone gets the buffer but never a depth clear.
constexpr uint32_t kDepthModes = MODE_DEPTH | MODE_STENCIL | MODE_DEPTH_KEEP;

uint32_t NonNegative(int32_t value) {
    return value > 0 ? static_cast<uint32_t>(value) : 0;
}

}  // namespace

Format ChooseBackBufferFormat(Adapter& adapter, int32_t bits) {
    for (const ColorFormatRow& row : kColorFormats) {
        if (row.bits != bits) continue;
        // The format is tested as display and back-buffer format alike, for a full-screen device.
        // Bits other than 16 or 32 match no row, and the result is D3DFMT_UNKNOWN.
        if (adapter.CheckDeviceType(row.format, row.format, false) == D3D_OK) return row.format;
    }
    return D3DFMT_UNKNOWN;
}

int32_t FormatBits(Format format) {
    for (const DepthFormatRow& row : kDepthFormats) {
        if (row.format == format) return row.bits;
    }
    for (const ColorFormatRow& row : kColorFormats) {
        if (row.format == format) return row.bits;
    }
    return 0;
}

// With a 32-bit back buffer and every row usable, D3DFMT_D15S1 is taken first (16 bits),
// D3DFMT_D16 is skipped as the same size, and D3DFMT_D24S8 then replaces it and stays. Without
// MODE_STENCIL a format with stencil bits may still be returned.
Format ChooseDepthFormat(Adapter& adapter, Format backBufferFormat, uint32_t flags) {
    // A back-buffer format outside the tables gives 0 here, which equals the starting chosenBits.
    // Every row is then skipped and the result is D3DFMT_UNKNOWN.
    const int32_t targetBits = FormatBits(backBufferFormat);
    Format chosen = D3DFMT_UNKNOWN;
    int32_t chosenBits = 0;
    for (const DepthFormatRow& row : kDepthFormats) {
        if ((flags & MODE_STENCIL) && !row.stencil) continue;
        if (adapter.CheckDeviceFormat(backBufferFormat, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                      row.format) != D3D_OK ||
            adapter.CheckDepthStencilMatch(backBufferFormat, backBufferFormat, row.format) !=
                D3D_OK) {
            continue;
        }
        // Once a format of the back buffer's size is found it stays; until
        // then the first usable format of each size replaces the last.
        if (chosenBits == targetBits || row.bits == chosenBits) continue;
        chosen = row.format;
        chosenBits = row.bits;
    }
    return chosen;
}

Display::Display() {
    // The state tables have no initialisers of their own, so they must be filled before anything
    // reads or compares them.
    ForgetStates();
}

Display::~Display() {
    ReleaseDisplay();
}

int Display::Create(SDL_Window* window) {
    return Create(window, GlDeviceOptions{});
}

int Display::Create(SDL_Window* window, const GlDeviceOptions& options) {
    // The old device and adapter go before a new adapter is made, as both may use the same window.
    // The release in the overload called below then finds no window and does nothing.
    ReleaseDisplay();
    if (!window) return 1;
    return Create(window, CreateGlAdapter(window, options));
}

// Only the adapter is set up here; the device is first made by SetDisplayMode or ApplyMode.
// Listeners must be added after this call, because the list starts empty.
int Display::Create(SDL_Window* window, std::unique_ptr<Adapter> adapter) {
    ReleaseDisplay();
    if (!window || !adapter) return 1;
    adapter_ = std::move(adapter);
    device_.reset();
    status_ = 0;
    appliedMode_ = {};
    requestedMode_ = {};
    DisplayMode mode{};
    desktopFormat_ = adapter_->GetAdapterDisplayMode(mode) == D3D_OK ? mode.format : D3DFMT_UNKNOWN;
    window_ = window;
    listeners_.clear();
    return 0;
}

void Display::ReleaseDisplay() {
    if (!window_) return;
    ReleaseDevice();
    // When a listener calls this from its callback, a walk still stands on a list node. The nodes
    // are only emptied, and the walk erases them when it ends.
    if (notifying_ > 0) {
        for (DeviceListener*& listener : listeners_) listener = nullptr;
    } else {
        listeners_.clear();
    }
    // A device that ReleaseDevice refused to release, because it was busy, keeps its adapter.
    if (!device_) adapter_.reset();
    window_ = nullptr;
}

void Display::ReleaseDevice() {
    if (!CanUseDevice()) return;
    // Listeners are told while the device still exists, so they can release their resources
    // through it.
    NotifyDeviceLost();
    device_.reset();
}

int Display::SetDisplayMode(int32_t width, int32_t height, int32_t bits, bool fullScreen,
                            uint32_t flags) {
    if (!window_ || IsBusy()) return 1;
    // The request is stored before it is tried and stays after a failure, so a later ApplyMode
    // tries the same mode again.
    requestedMode_.width = width;
    requestedMode_.height = height;
    requestedMode_.bits = bits;
    requestedMode_.flags = fullScreen ? (flags | MODE_FULLSCREEN) : (flags & ~MODE_FULLSCREEN);
    return ApplyMode();
}

int Display::ApplyMode() {
    if (!window_ || IsBusy() || !adapter_) return 1;
    // A device that is still lost cannot be reset yet. Leaving here keeps the applied mode, the
    // device and the listeners' resources as they are.
    if (device_ && device_->TestCooperativeLevel() == D3DERR_DEVICELOST) return 1;
    // While a full-screen mode is applied, the adapter's current mode may be that mode and not the
    // desktop's, so the remembered desktop format is kept.
    if (!device_ || !(appliedMode_.flags & MODE_FULLSCREEN)) {
        DisplayMode mode{};
        if (adapter_->GetAdapterDisplayMode(mode) == D3D_OK) desktopFormat_ = mode.format;
    }
    // This copy must come before FillPresentParameters, which may take MODE_MULTISAMPLE out of the
    // applied mode.
    appliedMode_ = requestedMode_;
    PresentParameters params;
    FillPresentParameters(params);

    // Listeners are told before the busy bit is set, since calls such as SetDeviceTexture refuse
    // while it is on. With no device there is nothing to lose and nobody is told.
    if (device_) NotifyDeviceLost();
    status_ |= DISPLAY_BUSY;
    const bool created = CreateOrResetDevice(params);
    status_ &= ~DISPLAY_BUSY;
    if (!created) {
        // The listeners already let go of their resources; they stay released
        // until a later mode change succeeds.
        device_.reset();
        return 1;
    }
    // The busy bit must be off by now, or ResetStateCache would do nothing. It runs before the
    // listeners are told, so they start from the known states and their own changes are not
    // overwritten.
    ResetStateCache();
    NotifyDeviceRestored();
    return 0;
}

void Display::FillPresentParameters(PresentParameters& params) {
    const uint32_t flags = requestedMode_.flags;
    const bool fullScreen = (flags & MODE_FULLSCREEN) != 0;
    params.backBufferWidth = NonNegative(requestedMode_.width);
    params.backBufferHeight = NonNegative(requestedMode_.height);
    params.backBufferFormat =
        fullScreen ? ChooseBackBufferFormat(*adapter_, requestedMode_.bits) : desktopFormat_;
    params.backBufferCount = 1;
    params.swapEffect = (flags & MODE_COPY_SWAP) ? D3DSWAPEFFECT_COPY : D3DSWAPEFFECT_DISCARD;
    params.windowed = !fullScreen;
    params.enableAutoDepthStencil = (flags & kDepthModes) != 0;
    params.autoDepthStencilFormat =
        params.enableAutoDepthStencil ? ChooseDepthFormat(*adapter_, params.backBufferFormat, flags)
                                      : D3DFMT_UNKNOWN;
    params.flags = 0;
    params.fullScreenRefreshRate = 0;
    params.presentationInterval =
        fullScreen ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_DEFAULT;
    params.multiSampleQuality = 0;

    // The count that is tested is the count that is asked for, so a device
    // that passes the test can also be made.
    constexpr MultiSampleType kSamples = D3DMULTISAMPLE_4_SAMPLES;
    bool multiSample = (flags & MODE_MULTISAMPLE) != 0;
    if (multiSample) {
        multiSample = adapter_->CheckDeviceMultiSampleType(params.backBufferFormat, params.windowed,
                                                           kSamples, nullptr) == D3D_OK;
        // Colour and depth buffers are used together and need the same sample count, so one
        // refusal turns multisampling off for both.
        if (multiSample && params.enableAutoDepthStencil) {
            multiSample =
                adapter_->CheckDeviceMultiSampleType(params.autoDepthStencilFormat, params.windowed,
                                                     kSamples, nullptr) == D3D_OK;
        }
    }
    params.multiSampleType = multiSample ? kSamples : D3DMULTISAMPLE_NONE;
    // The request keeps the flag, so each later ApplyMode tests for multisampling again.
    if (!multiSample) appliedMode_.flags &= ~MODE_MULTISAMPLE;
}

bool Display::CreateOrResetDevice(PresentParameters& params) {
    // A full-screen mode without an accepted colour format, or a depth buffer
    // without an accepted depth format, cannot be made.
    if (!params.windowed && params.backBufferFormat == D3DFMT_UNKNOWN) return false;
    if (params.enableAutoDepthStencil && params.autoDepthStencilFormat == D3DFMT_UNKNOWN) {
        return false;
    }
    // An existing device is reset in place and its pointer stays the same. A failure at any step
    // here makes ApplyMode release the device.
    if (device_) {
        if (device_->Reset(params) != D3D_OK) return false;
    } else if (adapter_->CreateDevice(params, device_) != D3D_OK || !device_) {
        return false;
    }
    DeviceCaps caps;
    if (device_->GetDeviceCaps(caps) != D3D_OK) return false;
    // The busy bit must survive, as ApplyMode clears it later. For example 0x90000001 becomes
    // 0x90000000 when the new caps lack dynamic textures.
    status_ = (status_ & (DISPLAY_KEPT_STATUS | DISPLAY_BUSY)) |
              ((caps.caps2 & D3DCAPS2_DYNAMICTEXTURES) ? DISPLAY_DYNAMIC_TEXTURES : 0);
    if (params.windowed && requestedMode_.width > 0 && requestedMode_.height > 0) {
        // The window has no frame of ours to account for: the client area is the window.
        SDL_SetWindowSize(window_, requestedMode_.width, requestedMode_.height);
    }
    return true;
}

bool Display::IsUsable() {
    return CanUseDevice() && device_->TestCooperativeLevel() == D3D_OK;
}

int Display::BeginFrame() {
    if (!CanUseDevice()) return 1;
    // The result is not needed: IsUsable decides next, and it is false both after a failed reset
    // and for a device that is still lost. A reset here runs all the listener callbacks before the
    // scene begins.
    if (device_->TestCooperativeLevel() == D3DERR_DEVICENOTRESET) ApplyMode();
    if (!IsUsable()) return 1;
    return device_->BeginScene() == D3D_OK ? 0 : 1;
}

void Display::EndFrame() {
    // If the device was lost during the scene, both the hook and EndScene are skipped.
    if (!IsUsable()) return;
    EndFrameHook();
    device_->EndScene();
}

void Display::PresentFrame() {
    if (IsUsable()) device_->Present();
}

void Display::ClearTargets(uint32_t color, float depth, int32_t stencil) {
    if (!CanUseDevice()) return;
    uint32_t clearFlags = 0;
    // The comparison tests the alpha byte: 0xFF000000 clears to black, while 0x00FFFFFF leaves the
    // colour alone.
    if (color > 0x00FFFFFFu) clearFlags |= D3DCLEAR_TARGET;
    if (depth >= 0.0f && (appliedMode_.flags & MODE_DEPTH)) clearFlags |= D3DCLEAR_ZBUFFER;
    if (stencil >= 0 && (appliedMode_.flags & MODE_STENCIL)) clearFlags |= D3DCLEAR_STENCIL;
    // A negative stencil value becomes a huge number in this cast, but its clear flag is then off.
    if (clearFlags) device_->Clear(clearFlags, color, depth, static_cast<uint32_t>(stencil));
}

}  // namespace corvale
