/*
 * Turns each device call defined here into a list entry of its name and its arguments as 64-bit
 * numbers, then passes the original arguments to the wrapped device and returns that device's
 * result. Record runs first, so a call the device rejects still leaves an entry, and the list
 * follows the order in which the calls were made. Small helpers turn floats, pointers and colours
 * into numbers, which lets entries of different calls share one type and be compared exactly.
 */
#include "display/recording_device.h"

#include <algorithm>

namespace corvale {
namespace {

// Keeps the bit pattern instead of converting the value, so no fraction is lost: 0.5f is kept as
// 0x3F000000, where a plain conversion to an integer would give 0.
uint64_t Bits(float value) {
    return FloatBits(value);
}
// Identity only: the number tells which object a call named, not what the object contained, and it
// keeps nothing alive. An address that is freed and handed out again looks like the same object.
uint64_t Address(const void* pointer) {
    return reinterpret_cast<uintptr_t>(pointer);
}

void AppendColor(std::vector<uint64_t>& args, const ColorValue& c) {
    args.insert(args.end(), {Bits(c.r), Bits(c.g), Bits(c.b), Bits(c.a)});
}

}  // namespace

// Takes the list by value and moves it in, so the longer lists built by SetTransform, SetLight and
// SetMaterial reach the record without being copied.
void RecordingDevice::Record(const char* name, std::vector<uint64_t> args) {
    calls_.push_back({name, std::move(args)});
}

// Scans the entries left since the last ClearCalls for an exact, case-sensitive match; a misspelt
// name gives 0, not an error.
size_t RecordingDevice::Count(std::string_view name) const {
    return static_cast<size_t>(std::count_if(calls_.begin(), calls_.end(),
                                             [&](const DeviceCall& c) { return c.name == name; }));
}

DeviceResult RecordingDevice::Reset(PresentParameters& params) {
    // The wrapped device gets params by non-const reference and may change it, so the values are
    // taken before forwarding: the entry shows what was asked for.
    Record("Reset", {params.backBufferWidth, params.backBufferHeight, params.backBufferFormat,
                     params.multiSampleType, params.swapEffect, params.windowed,
                     params.enableAutoDepthStencil, params.autoDepthStencilFormat,
                     params.presentationInterval});
    return inner_->Reset(params);
}

DeviceResult RecordingDevice::BeginScene() {
    Record("BeginScene", {});
    return inner_->BeginScene();
}

DeviceResult RecordingDevice::EndScene() {
    Record("EndScene", {});
    return inner_->EndScene();
}

DeviceResult RecordingDevice::Present() {
    Record("Present", {});
    return inner_->Present();
}

DeviceResult RecordingDevice::Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil) {
    Record("Clear", {flags, color, Bits(z), stencil});
    return inner_->Clear(flags, color, z, stencil);
}

DeviceResult RecordingDevice::SetRenderTarget(uint32_t index, Surface* surface) {
    Record("SetRenderTarget", {index, Address(surface)});
    return inner_->SetRenderTarget(index, surface);
}

DeviceResult RecordingDevice::SetDepthStencilSurface(Surface* surface) {
    Record("SetDepthStencilSurface", {Address(surface)});
    return inner_->SetDepthStencilSurface(surface);
}

DeviceResult RecordingDevice::SetViewport(const DeviceViewport& v) {
    Record("SetViewport", {v.x, v.y, v.width, v.height, Bits(v.minZ), Bits(v.maxZ)});
    return inner_->SetViewport(v);
}

DeviceResult RecordingDevice::SetRenderState(RenderStateType state, uint32_t value) {
    Record("SetRenderState", {state, value});
    return inner_->SetRenderState(state, value);
}

DeviceResult RecordingDevice::SetTextureStageState(uint32_t stage, TextureStageStateType type,
                                                   uint32_t value) {
    Record("SetTextureStageState", {stage, type, value});
    return inner_->SetTextureStageState(stage, type, value);
}

DeviceResult RecordingDevice::SetSamplerState(uint32_t sampler, SamplerStateType type,
                                              uint32_t value) {
    Record("SetSamplerState", {sampler, type, value});
    return inner_->SetSamplerState(sampler, type, value);
}

DeviceResult RecordingDevice::SetTransform(TransformStateType type, const DeviceMatrix& matrix) {
    // Braces make a list with the one element `type`; parentheses would make that many zeros. The
    // matrix follows row by row, so m[row][col] is argument 1 + 4 * row + col, for example m[3][0]
    // at 13.
    std::vector<uint64_t> args{type};
    for (const auto& row : matrix.m) {
        for (float value : row) args.push_back(Bits(value));
    }
    Record("SetTransform", std::move(args));
    return inner_->SetTransform(type, matrix);
}

DeviceResult RecordingDevice::SetTexture(uint32_t stage, Texture* texture) {
    Record("SetTexture", {stage, Address(texture)});
    return inner_->SetTexture(stage, texture);
}

DeviceResult RecordingDevice::SetFVF(uint32_t fvf) {
    Record("SetFVF", {fvf});
    return inner_->SetFVF(fvf);
}

DeviceResult RecordingDevice::SetStreamSource(uint32_t stream, VertexBuffer* buffer,
                                              uint32_t offsetBytes, uint32_t stride) {
    Record("SetStreamSource", {stream, Address(buffer), offsetBytes, stride});
    return inner_->SetStreamSource(stream, buffer, offsetBytes, stride);
}

DeviceResult RecordingDevice::SetIndices(IndexBuffer* buffer) {
    Record("SetIndices", {Address(buffer)});
    return inner_->SetIndices(buffer);
}

DeviceResult RecordingDevice::SetLight(uint32_t index, const DeviceLight& light) {
    // Argument layout: 0 index, 1 type, 2-5 diffuse, 6-9 specular, 10-13 ambient, then the 13
    // floats of `rest` from 14 on, which puts range at 20 and phi at 26. Code that reads entries
    // by position depends on this order.
    std::vector<uint64_t> args{index, light.type};
    AppendColor(args, light.diffuse);
    AppendColor(args, light.specular);
    AppendColor(args, light.ambient);
    const float rest[] = {light.position.x,   light.position.y,   light.position.z,
                          light.direction.x,  light.direction.y,  light.direction.z,
                          light.range,        light.falloff,      light.attenuation0,
                          light.attenuation1, light.attenuation2, light.theta,
                          light.phi};
    for (float value : rest) args.push_back(Bits(value));
    Record("SetLight", std::move(args));
    return inner_->SetLight(index, light);
}

DeviceResult RecordingDevice::LightEnable(uint32_t index, bool enable) {
    Record("LightEnable", {index, enable});
    return inner_->LightEnable(index, enable);
}

DeviceResult RecordingDevice::SetMaterial(const DeviceMaterial& m) {
    // Ambient comes before specular here, the reverse of SetLight: diffuse is 0-3, ambient 4-7,
    // specular 8-11, emissive 12-15 and power 16.
    std::vector<uint64_t> args;
    AppendColor(args, m.diffuse);
    AppendColor(args, m.ambient);
    AppendColor(args, m.specular);
    AppendColor(args, m.emissive);
    args.push_back(Bits(m.power));
    Record("SetMaterial", std::move(args));
    return inner_->SetMaterial(m);
}

DeviceResult RecordingDevice::SetSoftwareVertexProcessing(bool software) {
    Record("SetSoftwareVertexProcessing", {software});
    return inner_->SetSoftwareVertexProcessing(software);
}

DeviceResult RecordingDevice::DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount,
                                              const void* vertices, uint32_t stride) {
    // The vertex data is left out, so two draws that differ only in their vertices give equal
    // entries.
    Record("DrawPrimitiveUP", {type, primitiveCount, stride});
    return inner_->DrawPrimitiveUP(type, primitiveCount, vertices, stride);
}

DeviceResult RecordingDevice::DrawPrimitive(PrimitiveType type, uint32_t startVertex,
                                            uint32_t primitiveCount) {
    Record("DrawPrimitive", {type, startVertex, primitiveCount});
    return inner_->DrawPrimitive(type, startVertex, primitiveCount);
}

DeviceResult RecordingDevice::DrawIndexedPrimitive(PrimitiveType type, int32_t baseVertexIndex,
                                                   uint32_t minVertexIndex, uint32_t numVertices,
                                                   uint32_t startIndex, uint32_t primitiveCount) {
    // A list of uint64_t in braces refuses a signed variable without a cast. Going through int64_t
    // spells out the sign extension: -1 is kept as 0xFFFFFFFFFFFFFFFF, and casting the argument
    // back to int64_t gives -1 again.
    Record("DrawIndexedPrimitive",
           {type, static_cast<uint64_t>(static_cast<int64_t>(baseVertexIndex)), minVertexIndex,
            numVertices, startIndex, primitiveCount});
    return inner_->DrawIndexedPrimitive(type, baseVertexIndex, minVertexIndex, numVertices,
                                        startIndex, primitiveCount);
}

}  // namespace corvale
