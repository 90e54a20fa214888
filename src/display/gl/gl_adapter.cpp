// The adapter of the GL backend and the backend's entry points.
#include <SDL.h>

#include "display/gl/gl_backend.h"
#include "display/gl/gl_device.h"
#include "display/gl/gl_formats.h"

namespace corvale {
namespace {

// Every GL 3.3 implementation multisamples at least 4 times.
constexpr uint32_t kGuaranteedSamples = 4;

// Answers questions about the display and formats without making a GL context. CreateDevice is the
// only method that hands over to the device, and it passes the same window and stored options each
// time.
class GlAdapter final : public Adapter {
public:
    GlAdapter(SDL_Window* window, const GlDeviceOptions& options)
        : window_(window), options_(options) {}

    DeviceResult GetAdapterDisplayMode(DisplayMode& mode) override {
        SDL_DisplayMode desktop{};
        // Without a window, display 0 stands for the adapter. SDL also returns a negative index on
        // failure, which falls back to display 0 in the same way.
        int index = window_ ? SDL_GetWindowDisplayIndex(window_) : 0;
        if (index < 0) index = 0;
        // Written before the desktop query so that a failed query still leaves a usable mode. The
        // method therefore reports success either way, with 1024x768 and a refresh rate of 0 in
        // the failing case.
        mode = {1024, 768, 0, D3DFMT_X8R8G8B8};
        if (SDL_GetDesktopDisplayMode(index, &desktop) == 0) {
            mode.width = static_cast<uint32_t>(desktop.w);
            mode.height = static_cast<uint32_t>(desktop.h);
            mode.refreshRate = static_cast<uint32_t>(desktop.refresh_rate);
            if (SDL_BITSPERPIXEL(desktop.format) == 16) mode.format = D3DFMT_R5G6B5;
        }
        return D3D_OK;
    }

    DeviceResult CheckDeviceType(Format displayFormat, Format backBufferFormat,
                                 bool /*windowed*/) override {
        // The display mode is never switched, so any back buffer goes with any display.
        if (!IsBackBufferFormat(backBufferFormat)) return D3DERR_NOTAVAILABLE;
        // An unknown display format passes, so a caller can ask about the back buffer format
        // alone.
        if (displayFormat != D3DFMT_UNKNOWN && !IsBackBufferFormat(displayFormat)) {
            return D3DERR_NOTAVAILABLE;
        }
        return D3D_OK;
    }

    DeviceResult CheckDeviceFormat(Format /*adapterFormat*/, uint32_t usage, ResourceType type,
                                   Format checkFormat) override {
        return CheckGlFormat(usage, type, checkFormat);
    }

    DeviceResult CheckDepthStencilMatch(Format /*adapterFormat*/, Format renderTargetFormat,
                                        Format depthStencilFormat) override {
        const GlFormat* color = FindGlFormat(renderTargetFormat);
        const GlFormat* depth = FindGlFormat(depthStencilFormat);
        return color && color->renderTarget && depth && depth->depth ? D3D_OK : D3DERR_NOTAVAILABLE;
    }

    DeviceResult CheckDeviceMultiSampleType(Format surfaceFormat, bool /*windowed*/,
                                            MultiSampleType type,
                                            uint32_t* qualityLevels) override {
        // Cleared before the checks, so a refused format or sample count leaves 0 levels and not
        // the caller's old value.
        if (qualityLevels) *qualityLevels = 0;
        const GlFormat* format = FindGlFormat(surfaceFormat);
        if (!format || !(format->renderTarget || format->depth)) return D3DERR_NOTAVAILABLE;
        // The type's value is its sample count: 4 passes and 8 is refused. The guaranteed count is
        // used because no context exists here to query. Device creation tests the driver's own
        // maximum instead, so it can accept a count refused here.
        if (type == D3DMULTISAMPLE_NONMASKABLE || type > kGuaranteedSamples) {
            return D3DERR_NOTAVAILABLE;
        }
        if (qualityLevels) *qualityLevels = 1;
        return D3D_OK;
    }

    DeviceResult CreateDevice(PresentParameters& params, std::unique_ptr<Device>& device) override {
        DeviceResult result = D3DERR_INVALIDCALL;
        // The device writes the values it applied back into `params`, and `result` is filled
        // whether or not a device comes back.
        device = CreateGlDevice(window_, params, options_, &result);
        return result;
    }

private:
    SDL_Window* window_;
    GlDeviceOptions options_;
};

}  // namespace

std::unique_ptr<Adapter> CreateGlAdapter(SDL_Window* window, const GlDeviceOptions& options) {
    return std::make_unique<GlAdapter>(window, options);
}

std::unique_ptr<Device> CreateGlDevice(SDL_Window* window, PresentParameters& params,
                                       const GlDeviceOptions& options, DeviceResult* result) {
    DeviceResult made = D3DERR_INVALIDCALL;
    std::unique_ptr<Device> device = GlDevice::Create(window, params, options, made);
    // The result pointer is optional. A caller that passes null learns of a failure only from the
    // null device.
    if (result) *result = made;
    return device;
}

}  // namespace corvale
