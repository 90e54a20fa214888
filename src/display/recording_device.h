// A device decorator that forwards every call and records the state-changing
// ones, so tests can count and compare what reached the device.
//
// Recorded: every Set*, LightEnable, Clear, the draw calls, BeginScene,
// EndScene, Present and Reset, each as its name and its arguments widened to
// 64 bits (floats as their bits, pointers as addresses, matrices as 16 floats).
// Queries, creation and read-back are forwarded without a record.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "display/device.h"

namespace corvale {

// One entry of the record. The arguments carry no type, so a reader must know from the name which
// positions hold float bits, addresses or plain integers.
struct DeviceCall {
    std::string name;
    std::vector<uint64_t> args;
    // Equal means the same name and the same arguments in the same order. Since floats are
    // compared as bits, 0.0f and -0.0f differ while identical NaNs match. With this operator two
    // whole call lists can be compared with a single ==, though entries holding addresses match
    // only when the calls named the same objects.
    bool operator==(const DeviceCall&) const = default;
};

// Stands in wherever a Device is expected. Recorded methods go through Record and then inner_; the
// others go straight to inner_, so results and output parameters are the wrapped device's own.
class RecordingDevice final : public Device {
public:
    // Wraps `inner` without owning it.
    explicit RecordingDevice(Device& inner) : inner_(&inner) {}
    // Wraps and owns `inner`.
    explicit RecordingDevice(std::unique_ptr<Device> inner)
        : inner_(inner.get()), owned_(std::move(inner)) {}

    // A reference to the live list, not a snapshot: later calls append to it, which can move the
    // entries and invalidate references or iterators into it. Copy the list to compare before and
    // after.
    const std::vector<DeviceCall>& Calls() const { return calls_; }
    // Forgets the entries only; the wrapped device keeps its state. Calling it after setup limits
    // Count and Calls to what follows.
    void ClearCalls() { calls_.clear(); }
    // Number of recorded calls named `name`.
    size_t Count(std::string_view name) const;
    // Calls made through this reference reach the device without leaving an entry.
    Device& Inner() { return *inner_; }

    // Leaves no entry, so polling for a lost device in a loop does not disturb counts.
    DeviceResult TestCooperativeLevel() override { return inner_->TestCooperativeLevel(); }
    DeviceResult Reset(PresentParameters& params) override;
    DeviceResult GetDeviceCaps(DeviceCaps& caps) override { return inner_->GetDeviceCaps(caps); }
    DeviceResult CheckDeviceFormat(uint32_t usage, ResourceType type, Format format) override {
        return inner_->CheckDeviceFormat(usage, type, format);
    }
    DeviceResult BeginScene() override;
    DeviceResult EndScene() override;
    DeviceResult Present() override;
    DeviceResult Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil) override;

    // The texture comes from the wrapped device as it is, with no recording wrapper around it, so
    // locking or filling it leaves no entry. Its address is what a later SetTexture call records.
    DeviceResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                               Format format, Pool pool,
                               std::shared_ptr<Texture>& texture) override {
        return inner_->CreateTexture(width, height, levels, usage, format, pool, texture);
    }
    // As with textures, locks on the buffer go past the recorder; the buffer shows up only once
    // SetStreamSource names it.
    DeviceResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool pool,
                                    std::shared_ptr<VertexBuffer>& buffer) override {
        return inner_->CreateVertexBuffer(length, usage, fvf, pool, buffer);
    }
    DeviceResult CreateIndexBuffer(uint32_t length, uint32_t usage, Format format, Pool pool,
                                   std::shared_ptr<IndexBuffer>& buffer) override {
        return inner_->CreateIndexBuffer(length, usage, format, pool, buffer);
    }
    DeviceResult CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format,
                                           MultiSampleType multiSample, uint32_t quality,
                                           bool discard,
                                           std::shared_ptr<Surface>& surface) override {
        return inner_->CreateDepthStencilSurface(width, height, format, multiSample, quality,
                                                 discard, surface);
    }

    DeviceResult SetRenderTarget(uint32_t index, Surface* surface) override;
    // Answered by the device, never from the record. The two can disagree: a SetRenderTarget call
    // that failed is still in the list.
    DeviceResult GetRenderTarget(uint32_t index, std::shared_ptr<Surface>& surface) override {
        return inner_->GetRenderTarget(index, surface);
    }
    DeviceResult SetDepthStencilSurface(Surface* surface) override;
    DeviceResult GetDepthStencilSurface(std::shared_ptr<Surface>& surface) override {
        return inner_->GetDepthStencilSurface(surface);
    }
    DeviceResult SetViewport(const DeviceViewport& viewport) override;
    DeviceResult GetViewport(DeviceViewport& viewport) override {
        return inner_->GetViewport(viewport);
    }

    DeviceResult SetRenderState(RenderStateType state, uint32_t value) override;
    // Reads the device's current value, which also covers defaults and changes made through
    // Inner() that the record knows nothing about.
    DeviceResult GetRenderState(RenderStateType state, uint32_t& value) override {
        return inner_->GetRenderState(state, value);
    }
    DeviceResult SetTextureStageState(uint32_t stage, TextureStageStateType type,
                                      uint32_t value) override;
    DeviceResult GetTextureStageState(uint32_t stage, TextureStageStateType type,
                                      uint32_t& value) override {
        return inner_->GetTextureStageState(stage, type, value);
    }
    DeviceResult SetSamplerState(uint32_t sampler, SamplerStateType type, uint32_t value) override;
    DeviceResult GetSamplerState(uint32_t sampler, SamplerStateType type,
                                 uint32_t& value) override {
        return inner_->GetSamplerState(sampler, type, value);
    }
    DeviceResult SetTransform(TransformStateType type, const DeviceMatrix& matrix) override;
    DeviceResult GetTransform(TransformStateType type, DeviceMatrix& matrix) override {
        return inner_->GetTransform(type, matrix);
    }
    // Only the pointer's number is stored, so an entry may outlive the texture; never turn it back
    // into a pointer to use.
    DeviceResult SetTexture(uint32_t stage, Texture* texture) override;
    DeviceResult SetFVF(uint32_t fvf) override;
    DeviceResult GetFVF(uint32_t& fvf) override { return inner_->GetFVF(fvf); }
    DeviceResult SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offsetBytes,
                                 uint32_t stride) override;
    DeviceResult SetIndices(IndexBuffer* buffer) override;
    DeviceResult SetLight(uint32_t index, const DeviceLight& light) override;
    DeviceResult GetLight(uint32_t index, DeviceLight& light) override {
        return inner_->GetLight(index, light);
    }
    DeviceResult LightEnable(uint32_t index, bool enable) override;
    DeviceResult GetLightEnable(uint32_t index, bool& enable) override {
        return inner_->GetLightEnable(index, enable);
    }
    DeviceResult SetMaterial(const DeviceMaterial& material) override;
    DeviceResult GetMaterial(DeviceMaterial& material) override {
        return inner_->GetMaterial(material);
    }
    DeviceResult SetSoftwareVertexProcessing(bool software) override;

    DeviceResult DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices,
                                 uint32_t stride) override;
    DeviceResult DrawPrimitive(PrimitiveType type, uint32_t startVertex,
                               uint32_t primitiveCount) override;
    DeviceResult DrawIndexedPrimitive(PrimitiveType type, int32_t baseVertexIndex,
                                      uint32_t minVertexIndex, uint32_t numVertices,
                                      uint32_t startIndex, uint32_t primitiveCount) override;

    // Reading the picture leaves no entry, so a test can check pixels in the middle of a recorded
    // sequence.
    bool ReadBackBuffer(std::vector<uint8_t>& rgba, int& width, int& height) override {
        return inner_->ReadBackBuffer(rgba, width, height);
    }
    // Leaves no entry itself; of the recovery that follows, Reset is recorded while
    // TestCooperativeLevel is not.
    void SimulateDeviceLoss(bool lost) override { inner_->SimulateDeviceLoss(lost); }

private:
    // Appends one entry and does not forward anything; each recorded override makes its own call
    // on inner_ afterwards.
    void Record(const char* name, std::vector<uint64_t> args);

    // Must stay declared before owned_. Members are initialised in declaration order, and the
    // owning constructor reads inner.get() here before moving the pointer into owned_; the other
    // way round this would be null.
    Device* inner_;
    // Null when the recorder was built from a reference; the caller must then keep the device
    // alive for as long as the recorder forwards to it. Being a unique_ptr, it also rules out
    // copying the recorder.
    std::unique_ptr<Device> owned_;
    // Oldest call first; grows with each recorded call until ClearCalls.
    std::vector<DeviceCall> calls_;
};

}  // namespace corvale
