// The Display: the device of the main window, its modes, formats, loss and
// reset, the listeners told around a reset, and the remembered device states
// that let callers skip state changes that would change nothing.
//
// Every operation that touches the device refuses while there is no window
// (construction failed or the display was released), while a device is being
// created or reset (the busy bit), or while there is no device.
//
// Sections: display.cpp (modes, formats, frames), display_states.cpp
// (listeners, remembered states, transforms, viewport).
#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "display/device.h"
#include "display/device_listener.h"

struct SDL_Window;

namespace corvale {

struct GlDeviceOptions;
struct ScreenCamera;

// Mode flags of SetDisplayMode.
inline constexpr uint32_t MODE_FULLSCREEN = 0x1;     // back buffer from the colour table, vsync
inline constexpr uint32_t MODE_DEPTH = 0x2;          // depth buffer, cleared by ClearTargets
inline constexpr uint32_t MODE_STENCIL = 0x10;       // depth buffer with stencil bits
inline constexpr uint32_t MODE_DEPTH_KEEP = 0x1000;  // depth buffer, not cleared on its account
inline constexpr uint32_t MODE_MULTISAMPLE =
    0x2000;                                         // removed from the applied mode if unsupported
inline constexpr uint32_t MODE_COPY_SWAP = 0x4000;  // back buffer kept after present

// Status bits.
inline constexpr uint32_t DISPLAY_DYNAMIC_TEXTURES = 0x1;
inline constexpr uint32_t DISPLAY_BUSY = 0x80000000;
// Status bits a creation or reset leaves as they were (busy aside).
inline constexpr uint32_t DISPLAY_KEPT_STATUS = 0x70000000;

// A remembered state value that matches nothing a caller wants.
inline constexpr uint32_t kUnknownState = 0xFFFFFFFF;
// Stages and samplers whose states are remembered.
inline constexpr uint32_t kRememberedStages = 4;

struct DisplayModeSettings {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits = 0;
    uint32_t flags = 0;
};

// The first colour format of `bits` bits that the adapter accepts as a full
// screen back buffer, or D3DFMT_UNKNOWN.
Format ChooseBackBufferFormat(Adapter& adapter, int32_t bits);
// Bits of a depth or back-buffer format of the tables; 0 for any other.
int32_t FormatBits(Format format);
// The first usable depth format with the back buffer's bit count, else the
// first usable one of the other size; D3DFMT_UNKNOWN when none is usable.
Format ChooseDepthFormat(Adapter& adapter, Format backBufferFormat, uint32_t flags);

class Display {
public:
    Display();
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    // --- Device manager (display.cpp)

    // Takes `window` (owned by the caller; it must outlive the display or its
    // ReleaseDisplay) and makes its OpenGL adapter. 0, or 1 when there is no
    // window or no adapter: every later operation then refuses.
    int Create(SDL_Window* window);
    int Create(SDL_Window* window, const GlDeviceOptions& options);
    // The same with a given adapter (tests wrap the GL one).
    int Create(SDL_Window* window, std::unique_ptr<Adapter> adapter);
    // Releases the device (telling the listeners), forgets the listeners
    // without telling them and drops the window. Harmless when repeated.
    void ReleaseDisplay();
    // Tells the listeners, then releases the device.
    void ReleaseDevice();
    // Requests a mode and applies it: 0 on success, 1 on failure.
    int SetDisplayMode(int32_t width, int32_t height, int32_t bits, bool fullScreen,
                       uint32_t flags);
    // Creates the device for the requested mode or resets it: 0 or 1.
    int ApplyMode();
    // Whether the device exists and can draw now.
    bool IsUsable();
    // Begins the scene (resetting a device that waits for it): 0, or 1 when
    // nothing may be drawn.
    int BeginFrame();
    // Ends the scene.
    void EndFrame();
    // Shows the back buffer.
    void PresentFrame();
    // Clears the current viewport: colour when its alpha is not 0, depth when
    // depth >= 0 and the mode has MODE_DEPTH, stencil when stencil >= 0 and the
    // mode has MODE_STENCIL.
    void ClearTargets(uint32_t color, float depth, int32_t stencil);

    SDL_Window* Window() const { return window_; }
    Device* GetDevice() const { return device_.get(); }
    Adapter* GetAdapter() const { return adapter_.get(); }
    uint32_t Status() const { return status_; }
    const DisplayModeSettings& AppliedMode() const { return appliedMode_; }
    const DisplayModeSettings& RequestedMode() const { return requestedMode_; }
    Format DesktopFormat() const { return desktopFormat_; }

    // --- Listeners (display_states.cpp)

    // Adds at the head (told first); nothing when already listed.
    void AddDeviceListener(DeviceListener* listener);
    // Removes it; nothing when absent. Safe from inside a notification.
    void RemoveDeviceListener(DeviceListener* listener);
    // Calls OnDeviceLost of every listener from the newest; drops those that answer false.
    void NotifyDeviceLost();
    // The same with OnDeviceRestored.
    void NotifyDeviceRestored();
    int32_t ListenerCount() const;

    // --- Remembered states (display_states.cpp)

    // Send the state to the device and remember it; no comparison. Indices
    // outside the remembered tables are sent but not remembered.
    void SetDeviceRenderState(RenderStateType state, uint32_t value);
    void SetDeviceStageState(uint32_t stage, TextureStageStateType type, uint32_t value);
    void SetDeviceSamplerState(uint32_t sampler, SamplerStateType type, uint32_t value);
    // The remembered values; kUnknownState when unknown.
    uint32_t RenderStateValue(RenderStateType state) const;
    uint32_t StageStateValue(uint32_t stage, TextureStageStateType type) const;
    uint32_t SamplerStateValue(uint32_t sampler, SamplerStateType type) const;
    // Whether `value` must be sent: it differs from the remembered value, or
    // state caching is off. An unknown slot differs from every value but
    // 0xFFFFFFFF, which is where the device's own defaults (white texture
    // factor, full masks) already stand after a creation or reset.
    bool RenderStateDiffers(RenderStateType state, uint32_t value) const {
        return !stateCaching_ || RenderStateValue(state) != value;
    }
    bool StageStateDiffers(uint32_t stage, TextureStageStateType type, uint32_t value) const {
        return !stateCaching_ || StageStateValue(stage, type) != value;
    }
    bool SamplerStateDiffers(uint32_t sampler, SamplerStateType type, uint32_t value) const {
        return !stateCaching_ || SamplerStateValue(sampler, type) != value;
    }
    uint32_t VertexFormat() const { return fvf_; }

    // Binds a texture to a stage; not remembered.
    void SetDeviceTexture(uint32_t stage, Texture* texture);
    // Sends the vertex format when it differs from the remembered one;
    // kUnknownState only forgets it.
    void SetVertexFormat(uint32_t fvf);
    // 4 x 3 affine matrices (12 floats, row by row, the fourth row the
    // translation), remembered and sent as 4 x 4.
    void SetWorldMatrix(const float* matrix);
    void SetViewMatrix(const float* matrix);
    const float* WorldMatrix() const { return world_; }
    const float* ViewMatrix() const { return view_; }
    // Device viewport with depth range 0..1.
    void SetDeviceViewport(int32_t x, int32_t y, int32_t width, int32_t height);
    // The left-handed perspective projection of these scales.
    void SetProjection(float xScale, float yScale, float depthScale, float nearPlane);
    // The camera's viewport, then its projection.
    void ApplyCamera(const ScreenCamera& camera);
    // Puts the remembered states and the device back to the fixed start set.
    void ResetStateCache();

    // Debug switch: false makes every comparison report a difference, so every
    // state is sent each time (proves the cache right).
    void SetStateCaching(bool enabled) { stateCaching_ = enabled; }
    bool StateCaching() const { return stateCaching_; }

private:
    // Window, not busy, a device.
    bool CanUseDevice() const { return window_ && !(status_ & DISPLAY_BUSY) && device_; }
    bool IsBusy() const { return (status_ & DISPLAY_BUSY) != 0; }
    void FillPresentParameters(PresentParameters& params);
    bool CreateOrResetDevice(PresentParameters& params);
    // A place for end-of-frame work; nothing yet.
    void EndFrameHook() {}
    void ForgetStates();
    void SendMatrix(TransformStateType type, const float* matrix);
    void PurgeRemovedListeners();

    SDL_Window* window_ = nullptr;
    std::unique_ptr<Adapter> adapter_;
    std::unique_ptr<Device> device_;
    uint32_t status_ = 0;
    Format desktopFormat_ = D3DFMT_UNKNOWN;
    DisplayModeSettings appliedMode_;
    DisplayModeSettings requestedMode_;

    float world_[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    float view_[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    // Newest first; a listener removed during a notification is nulled and
    // erased when the walk ends.
    std::list<DeviceListener*> listeners_;
    int notifying_ = 0;
    uint32_t renderStates_[kRenderStateCount];
    uint32_t stageStates_[kRememberedStages][kStageStateCount];
    uint32_t samplerStates_[kRememberedStages][kSamplerStateCount];
    uint32_t fvf_ = kUnknownState;
    bool stateCaching_ = true;
};

}  // namespace corvale
