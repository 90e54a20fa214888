// An adapter for tests: format questions are answered from tables the test
// gives (or by the inner adapter when a table is not given), devices are made
// by the inner adapter and, on request, wrapped in a RecordingDevice.
#pragma once

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "display/device.h"
#include "display/recording_device.h"

namespace corvale {

// Each format question is decided on its own: a table that is set answers it, otherwise the inner
// adapter does, and with neither the answer is D3DERR_NOTAVAILABLE. Setting one table leaves the
// other questions with the inner adapter.
class TableAdapter : public Adapter {
public:
    explicit TableAdapter(std::unique_ptr<Adapter> inner = nullptr) : inner_(std::move(inner)) {}

    // Unset and empty differ: an unset table defers to the inner adapter, an empty one refuses
    // every format.
    std::optional<std::vector<Format>> backBufferFormats;  // accepted by CheckDeviceType
    std::optional<std::vector<Format>> depthFormats;       // accepted as depth-stencil and matching
    std::optional<bool> multiSample;                       // CheckDeviceMultiSampleType's answer
    bool record = false;                                   // wrap new devices in a RecordingDevice

    // What was asked and made.
    std::vector<std::pair<Format, MultiSampleType>> multiSampleQueries;
    // Counts attempts, failed ones included.
    int createCalls = 0;
    PresentParameters lastParams;
    // Not owned: the device handed to the caller is this object, so the pointer is good only while
    // the caller keeps it.
    RecordingDevice* recorder = nullptr;  // the last recording device made

    DeviceResult GetAdapterDisplayMode(DisplayMode& mode) override {
        if (inner_) return inner_->GetAdapterDisplayMode(mode);
        // A fixed desktop mode, so this query succeeds even without an inner adapter.
        mode = {1024, 768, 60, D3DFMT_X8R8G8B8};
        return D3D_OK;
    }
    DeviceResult CheckDeviceType(Format displayFormat, Format backBufferFormat,
                                 bool windowed) override {
        if (!backBufferFormats) {
            return inner_ ? inner_->CheckDeviceType(displayFormat, backBufferFormat, windowed)
                          : D3DERR_NOTAVAILABLE;
        }
        // The table path also wants both formats equal: a listed A8R8G8B8 back buffer is still
        // refused on an X8R8G8B8 display. The windowed flag plays no part.
        return displayFormat == backBufferFormat && Has(*backBufferFormats, backBufferFormat)
                   ? D3D_OK
                   : D3DERR_NOTAVAILABLE;
    }
    DeviceResult CheckDeviceFormat(Format adapterFormat, uint32_t usage, ResourceType type,
                                   Format checkFormat) override {
        // The table covers depth-stencil surfaces only; texture and other usage questions go on to
        // the inner adapter even when it is set.
        if (depthFormats && usage == D3DUSAGE_DEPTHSTENCIL && type == D3DRTYPE_SURFACE) {
            return Has(*depthFormats, checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
        }
        return inner_ ? inner_->CheckDeviceFormat(adapterFormat, usage, type, checkFormat)
                      : D3DERR_NOTAVAILABLE;
    }
    DeviceResult CheckDepthStencilMatch(Format adapterFormat, Format renderTargetFormat,
                                        Format depthFormat) override {
        if (!depthFormats) {
            return inner_ ? inner_->CheckDepthStencilMatch(adapterFormat, renderTargetFormat,
                                                           depthFormat)
                          : D3DERR_NOTAVAILABLE;
        }
        // A listed depth format matches whatever render target is asked about.
        return Has(*depthFormats, depthFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    DeviceResult CheckDeviceMultiSampleType(Format surfaceFormat, bool windowed,
                                            MultiSampleType type,
                                            uint32_t* qualityLevels) override {
        // Noted before any answer is chosen, so refused queries are listed too.
        multiSampleQueries.emplace_back(surfaceFormat, type);
        if (!multiSample) {
            return inner_ ? inner_->CheckDeviceMultiSampleType(surfaceFormat, windowed, type,
                                                               qualityLevels)
                          : D3DERR_NOTAVAILABLE;
        }
        // The quality level pointer is optional; a refusal writes 0 through it.
        if (qualityLevels) *qualityLevels = *multiSample ? 1 : 0;
        return *multiSample ? D3D_OK : D3DERR_NOTAVAILABLE;
    }
    DeviceResult CreateDevice(PresentParameters& params, std::unique_ptr<Device>& device) override {
        ++createCalls;
        // Copied before the inner adapter gets params by reference, so this holds what the caller
        // asked for.
        lastParams = params;
        if (!inner_) return D3DERR_NOTAVAILABLE;
        const DeviceResult result = inner_->CreateDevice(params, device);
        // A failed creation leaves recorder as it was.
        if (result == D3D_OK && device && record) {
            auto wrapped = std::make_unique<RecordingDevice>(std::move(device));
            // Taken before the move below, which empties wrapped.
            recorder = wrapped.get();
            device = std::move(wrapped);
        }
        return result;
    }

private:
    static bool Has(const std::vector<Format>& list, Format format) {
        return std::find(list.begin(), list.end(), format) != list.end();
    }

    std::unique_ptr<Adapter> inner_;
};

}  // namespace corvale
