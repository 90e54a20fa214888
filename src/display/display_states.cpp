// The Display's listeners, remembered device states, transforms and viewport.
#include <algorithm>
#include <cstring>

#include "display/display.h"
#include "display/screen_camera.h"

namespace corvale {

// --- Listeners

void Display::AddDeviceListener(DeviceListener* listener) {
    // Null marks a removed entry in the list, so it can never be a listener.
    if (!listener) return;
    if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end()) return;
    // A listener added from a callback lands ahead of the running walk and is not called in that
    // round. This also holds for one that was removed and added again during the walk.
    listeners_.push_front(listener);
}

void Display::RemoveDeviceListener(DeviceListener* listener) {
    auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    // The null test matters during a walk, when a search for null could find an emptied node.
    if (it == listeners_.end() || !listener) return;
    // A walk in progress holds an iterator; it skips the emptied node.
    if (notifying_ > 0) {
        *it = nullptr;
    } else {
        listeners_.erase(it);
    }
}

void Display::NotifyDeviceLost() {
    // This is a counter and not a flag because a callback may start another notification, for
    // instance by calling SetDisplayMode from OnDeviceRestored. The inner walk must not erase
    // nodes the outer one stands on.
    ++notifying_;
    for (DeviceListener*& listener : listeners_) {
        // The entry is a reference into a list node, which stays valid while callbacks add or
        // remove others. A listener may even remove itself and answer true: its entry is already
        // null and stays so.
        if (listener && !listener->OnDeviceLost(*this)) listener = nullptr;
    }
    --notifying_;
    PurgeRemovedListeners();
}

void Display::NotifyDeviceRestored() {
    ++notifying_;
    for (DeviceListener*& listener : listeners_) {
        if (listener && !listener->OnDeviceRestored(*this)) listener = nullptr;
    }
    --notifying_;
    PurgeRemovedListeners();
}

void Display::PurgeRemovedListeners() {
    // Only the outermost walk gets here with a count of 0, and it erases everything emptied by the
    // walks inside it.
    if (notifying_ == 0) listeners_.remove(nullptr);
}

// Emptied entries are not counted, so the number is right even when asked for from a callback.
int32_t Display::ListenerCount() const {
    return static_cast<int32_t>(
        std::count_if(listeners_.begin(), listeners_.end(), [](auto* l) { return l != nullptr; }));
}

// --- Remembered states

void Display::ForgetStates() {
    // After this, comparisons with any value but kUnknownState report a difference, so the next
    // wanted state is sent. The world and view matrices are not touched.
    std::fill(std::begin(renderStates_), std::end(renderStates_), kUnknownState);
    for (auto& stage : stageStates_) std::fill(std::begin(stage), std::end(stage), kUnknownState);
    for (auto& sampler : samplerStates_) {
        std::fill(std::begin(sampler), std::end(sampler), kUnknownState);
    }
    fvf_ = kUnknownState;
}

void Display::SetDeviceRenderState(RenderStateType state, uint32_t value) {
    if (!device_) return;
    device_->SetRenderState(state, value);
    // The device and the table are written together here. A state sent straight to the device
    // would leave the table stale, and a later comparison could skip a needed change.
    if (state < kRenderStateCount) renderStates_[state] = value;
}

void Display::SetDeviceStageState(uint32_t stage, TextureStageStateType type, uint32_t value) {
    if (!device_) return;
    device_->SetTextureStageState(stage, type, value);
    // Both indices need the test. Stage 5, for example, reaches the device but has no row in the
    // four-stage table.
    if (stage < kRememberedStages && type < kStageStateCount) stageStates_[stage][type] = value;
}

void Display::SetDeviceSamplerState(uint32_t sampler, SamplerStateType type, uint32_t value) {
    if (!device_) return;
    device_->SetSamplerState(sampler, type, value);
    if (sampler < kRememberedStages && type < kSamplerStateCount) {
        samplerStates_[sampler][type] = value;
    }
}

uint32_t Display::RenderStateValue(RenderStateType state) const {
    // A state outside the table reads as unknown, so callers that compare first send it each time.
    if (state >= kRenderStateCount) return kUnknownState;
    return renderStates_[state];
}

uint32_t Display::StageStateValue(uint32_t stage, TextureStageStateType type) const {
    if (stage >= kRememberedStages || type >= kStageStateCount) {
        return kUnknownState;
    }
    return stageStates_[stage][type];
}

uint32_t Display::SamplerStateValue(uint32_t sampler, SamplerStateType type) const {
    if (sampler >= kRememberedStages || type >= kSamplerStateCount) {
        return kUnknownState;
    }
    return samplerStates_[sampler][type];
}

void Display::SetDeviceTexture(uint32_t stage, Texture* texture) {
    if (CanUseDevice()) device_->SetTexture(stage, texture);
}

void Display::SetVertexFormat(uint32_t fvf) {
    if (!device_) return;
    if (fvf == fvf_ && stateCaching_) return;
    // Passing kUnknownState sends nothing, but the next real format is then sent even if it is the
    // one the device already has.
    if (fvf != kUnknownState) device_->SetFVF(fvf);
    fvf_ = fvf;
}

// --- Transforms and viewport

void Display::SendMatrix(TransformStateType type, const float* matrix) {
    // Callers must have checked the device. Vectors are rows, so the translation goes to the
    // fourth row: matrix[10] lands in m[3][1]. The fourth column stays 0, 0, 0, 1.
    DeviceMatrix full{};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 3; ++column) full.m[row][column] = matrix[row * 3 + column];
    }
    full.m[3][3] = 1.0f;
    device_->SetTransform(type, full);
}

void Display::SetWorldMatrix(const float* matrix) {
    if (!CanUseDevice() || !matrix) return;
    // The matrix is copied, so the caller's array need not live on. When the call refuses, the
    // remembered matrix stays as it was. ResetStateCache does not send it again.
    std::memcpy(world_, matrix, sizeof(world_));
    SendMatrix(D3DTS_WORLD, world_);
}

void Display::SetViewMatrix(const float* matrix) {
    if (!CanUseDevice() || !matrix) return;
    std::memcpy(view_, matrix, sizeof(view_));
    SendMatrix(D3DTS_VIEW, view_);
}

void Display::SetDeviceViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!CanUseDevice()) return;
    // Each number is clamped by itself: x = -10 with width = 100 gives x = 0 and still width =
    // 100.
    auto clamp = [](int32_t value) { return value > 0 ? static_cast<uint32_t>(value) : 0u; };
    device_->SetViewport({clamp(x), clamp(y), clamp(width), clamp(height), 0.0f, 1.0f});
}

void Display::SetProjection(float xScale, float yScale, float depthScale, float nearPlane) {
    if (!CanUseDevice()) return;
    DeviceMatrix projection{};
    projection.m[0][0] = xScale;
    projection.m[1][1] = yScale;
    projection.m[2][2] = depthScale;
    // This puts the view depth z into w, so the later divide by w gives the perspective. m[3][3]
    // stays 0 for the same reason.
    projection.m[2][3] = 1.0f;
    // Depth after the divide is depthScale * (z - nearPlane) / z. With nearPlane 1 and depthScale
    // 1.25, z = 1 gives 0 and z = 5 gives 1, so the scale sets where the far plane lies.
    projection.m[3][2] = -depthScale * nearPlane;
    device_->SetTransform(D3DTS_PROJECTION, projection);
}

void Display::ApplyCamera(const ScreenCamera& camera) {
    SetDeviceViewport(camera.x, camera.y, camera.width, camera.height);
    SetProjection(camera.xScale, camera.yScale, camera.depthScale, camera.nearPlane);
}

// --- The start set

void Display::ResetStateCache() {
    if (!CanUseDevice()) return;
    // States that are not set below stay unknown, so their first use after a reset is sent.
    // Everything else goes through the setters, which never compare, so device and tables agree at
    // the end.
    ForgetStates();
    // All remembered stages are switched off first; stage 0 alone is switched on again below.
    for (uint32_t s = 0; s < kRememberedStages; ++s) {
        SetDeviceStageState(s, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        SetDeviceStageState(s, D3DTSS_COLOROP, D3DTOP_DISABLE);
        SetDeviceSamplerState(s, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        SetDeviceSamplerState(s, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        SetDeviceSamplerState(s, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        SetDeviceSamplerState(s, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
        SetDeviceSamplerState(s, D3DSAMP_ADDRESSW, D3DTADDRESS_WRAP);
        SetDeviceTexture(s, nullptr);
    }
    // Stage 5 lies outside the remembered tables; switch it off on the device only.
    device_->SetTextureStageState(5, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device_->SetTextureStageState(5, D3DTSS_COLOROP, D3DTOP_DISABLE);

    SetDeviceStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    // The alpha arguments of stage 0 are not set here and stay unknown until a caller sets them.
    SetDeviceStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    SetDeviceSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    SetDeviceSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    SetDeviceSamplerState(0, D3DSAMP_ADDRESSW, D3DTADDRESS_WRAP);

    SetDeviceRenderState(D3DRS_DITHERENABLE, 1);
    // The test itself is off below. Once a caller enables it, alpha 128 passes and 127 is dropped.
    SetDeviceRenderState(D3DRS_ALPHAREF, 128);
    SetDeviceRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
    // Equal depth passes, so a second pass over the same geometry is drawn.
    SetDeviceRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);

    SetDeviceTexture(0, nullptr);

    SetDeviceStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    SetDeviceStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    SetDeviceSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    SetDeviceSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);

    // These factors weigh the source by its alpha and the target by the rest. They take effect
    // only when a caller enables blending, which is off below.
    SetDeviceRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    SetDeviceRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    SetDeviceRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    SetDeviceRenderState(D3DRS_SPECULARENABLE, 1);
    SetDeviceRenderState(D3DRS_ALPHATESTENABLE, 0);
    SetDeviceRenderState(D3DRS_ALPHABLENDENABLE, 0);
    // With lighting off, the ambient colour and material sources below have no effect until a
    // caller turns it on.
    SetDeviceRenderState(D3DRS_LIGHTING, 0);
    SetDeviceRenderState(D3DRS_COLORVERTEX, 0);
    SetDeviceRenderState(D3DRS_AMBIENT, 0xFF303030);
    SetDeviceRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    SetDeviceRenderState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL);
    SetDeviceRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
    SetDeviceRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);

    // Light switches have no remembered table, so they go straight to the device.
    for (uint32_t light = 0; light < 8; ++light) device_->LightEnable(light, false);
    device_->SetSoftwareVertexProcessing(false);
}

}  // namespace corvale
