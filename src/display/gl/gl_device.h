// The OpenGL 3.3 core device.
//
// States are only recorded when set; each draw sends what changed since the
// last one (GL state, uniforms of the fixed-function program, vertex arrays,
// sampler objects). The back buffer is an off-screen framebuffer; Present blits
// it into the window.
//
// Sections: gl_device.cpp (creation, presentation, reset, objects, states),
// gl_device_draw.cpp (sending state, vertex arrays, draw calls).
#pragma once

#include <SDL.h>
#include "display/gl/gl_api.h"

#include <map>
#include <memory>

#include "display/device.h"
#include "display/gl/gl_backend.h"
#include "display/gl/gl_fixed_function.h"
#include "display/gl/gl_resources.h"

namespace corvale {

// Draws Direct3D 9 style fixed-function geometry through OpenGL. A draw checks its arguments, then
// goes through PrepareDraw, which binds the framebuffer, sends GL state and samplers and picks a
// program from a key built out of the states, and then through SetupVertexArrays before GL draws.
// The dirty bits, sampler bits and uniform versions tell these steps what to skip, so code that
// changes a recorded value must also mark it, or draws go on using the old one. Textures, vertex
// buffers and index buffers are held weakly, surfaces strongly.
class GlDevice final : public Device {
public:
    // Makes the context, the program and the back buffer; null on failure with `result` set.
    static std::unique_ptr<GlDevice> Create(SDL_Window* window, PresentParameters& params,
                                            const GlDeviceOptions& options, DeviceResult& result);
    ~GlDevice() override;

    // Whether depth is mapped by glClipControl (else in the vertex stage).
    bool UsesClipControl() const { return clipControl_; }

    DeviceResult TestCooperativeLevel() override;
    DeviceResult Reset(PresentParameters& params) override;
    DeviceResult GetDeviceCaps(DeviceCaps& caps) override;
    DeviceResult CheckDeviceFormat(uint32_t usage, ResourceType type, Format format) override;
    DeviceResult BeginScene() override;
    DeviceResult EndScene() override;
    DeviceResult Present() override;
    DeviceResult Clear(uint32_t flags, uint32_t color, float z, uint32_t stencil) override;

    DeviceResult CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                               Format format, Pool pool,
                               std::shared_ptr<Texture>& texture) override;
    DeviceResult CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool pool,
                                    std::shared_ptr<VertexBuffer>& buffer) override;
    DeviceResult CreateIndexBuffer(uint32_t length, uint32_t usage, Format format, Pool pool,
                                   std::shared_ptr<IndexBuffer>& buffer) override;
    DeviceResult CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format,
                                           MultiSampleType multiSample, uint32_t multiSampleQuality,
                                           bool discard,
                                           std::shared_ptr<Surface>& surface) override;

    DeviceResult SetRenderTarget(uint32_t index, Surface* surface) override;
    DeviceResult GetRenderTarget(uint32_t index, std::shared_ptr<Surface>& surface) override;
    DeviceResult SetDepthStencilSurface(Surface* surface) override;
    DeviceResult GetDepthStencilSurface(std::shared_ptr<Surface>& surface) override;
    DeviceResult SetViewport(const DeviceViewport& viewport) override;
    DeviceResult GetViewport(DeviceViewport& viewport) override;

    DeviceResult SetRenderState(RenderStateType state, uint32_t value) override;
    DeviceResult GetRenderState(RenderStateType state, uint32_t& value) override;
    DeviceResult SetTextureStageState(uint32_t stage, TextureStageStateType type,
                                      uint32_t value) override;
    DeviceResult GetTextureStageState(uint32_t stage, TextureStageStateType type,
                                      uint32_t& value) override;
    DeviceResult SetSamplerState(uint32_t sampler, SamplerStateType type, uint32_t value) override;
    DeviceResult GetSamplerState(uint32_t sampler, SamplerStateType type, uint32_t& value) override;
    DeviceResult SetTransform(TransformStateType type, const DeviceMatrix& matrix) override;
    DeviceResult GetTransform(TransformStateType type, DeviceMatrix& matrix) override;
    DeviceResult SetTexture(uint32_t stage, Texture* texture) override;
    DeviceResult SetFVF(uint32_t fvf) override;
    DeviceResult GetFVF(uint32_t& fvf) override;
    DeviceResult SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offsetBytes,
                                 uint32_t stride) override;
    DeviceResult SetIndices(IndexBuffer* buffer) override;
    DeviceResult SetLight(uint32_t index, const DeviceLight& light) override;
    DeviceResult GetLight(uint32_t index, DeviceLight& light) override;
    DeviceResult LightEnable(uint32_t index, bool enable) override;
    DeviceResult GetLightEnable(uint32_t index, bool& enable) override;
    DeviceResult SetMaterial(const DeviceMaterial& material) override;
    DeviceResult GetMaterial(DeviceMaterial& material) override;
    DeviceResult SetSoftwareVertexProcessing(bool software) override;

    DeviceResult DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices,
                                 uint32_t stride) override;
    DeviceResult DrawPrimitive(PrimitiveType type, uint32_t startVertex,
                               uint32_t primitiveCount) override;
    DeviceResult DrawIndexedPrimitive(PrimitiveType type, int32_t baseVertexIndex,
                                      uint32_t minVertexIndex, uint32_t numVertices,
                                      uint32_t startIndex, uint32_t primitiveCount) override;

    bool ReadBackBuffer(std::vector<uint8_t>& rgba, int& width, int& height) override;
    void Finish() override;
    void SimulateDeviceLoss(bool lost) override;

private:
    // With any value but NONE, a draw that has passed its argument checks returns D3D_OK and draws
    // nothing, so callers need not handle the loss at each draw.
    enum class Loss { NONE, LOST, NOT_RESET };

    // What changed since the last draw.
    enum Dirty : uint32_t {
        // BindDrawFramebuffer clears this bit once it has attached the surfaces and checked the
        // result.
        DIRTY_FRAMEBUFFER = 1 << 0,  // attachments of the drawing framebuffer
        // The viewport, depth and stencil parts also depend on the current surfaces, so a change
        // of render target or depth surface has to mark this bit as well.
        DIRTY_GL_STATE = 1 << 1,     // blend, depth, cull, viewport, masks
        // Shares one uniform version with DIRTY_LIGHTS, because light positions and directions are
        // sent already multiplied by the view matrix.
        DIRTY_TRANSFORMS = 1 << 2,
        DIRTY_LIGHTS = 1 << 3,
        DIRTY_MATERIAL = 1 << 4,
        DIRTY_SHADER_STATES = 1 << 5,  // uniforms that follow render states and the FVF
        // Covers the texture matrices sent by SendStages. Stage operations and arguments need no
        // bit, as the shader key is rebuilt from them at each draw.
        DIRTY_STAGES = 1 << 6,
        // Bits 0 to 6 together: 1 + 2 + 4 + 8 + 16 + 32 + 64 = 0x7F. A new flag needs this mask
        // widened too.
        DIRTY_ALL = 0x7F,
    };

    // A light keeps its values while disabled; SendTransformsAndLights just passes over it.
    struct LightSlot {
        DeviceLight light;
        bool enabled;
    };

    // Where the vertex arrays point now, so unchanged draws skip re-specifying them.
    struct VertexArrayKey {
        GLuint buffer = 0;
        uintptr_t offset = 0;
        uint32_t stride = 0;
        uint32_t fvf = 0;
        // The texture coordinate set each stage reads, from the low 16 bits of its index state. It
        // belongs to the key because it decides which part of the vertex a stage's attribute
        // points at.
        uint32_t sets[kMaxTextureStages] = {};
        // Count taken from the shared object. GL may give a deleted buffer's name to a new one, so
        // the name alone could match while the arrays still refer to the old buffer.
        uint32_t buffersDeleted = 0;
        bool operator==(const VertexArrayKey&) const = default;
    };

    GlDevice(SDL_Window* window, const GlDeviceOptions& options);
    DeviceResult Initialise(PresentParameters& params);
    DeviceResult CompleteParameters(PresentParameters& params) const;
    DeviceResult BuildBackBuffer(const PresentParameters& params);
    bool HasExternalBackBufferReferences() const;
    void ResetStates();

    // gl_device_draw.cpp
    bool PrepareDraw(PrimitiveType type);
    bool BindDrawFramebuffer();
    // A rectangle of the render target in its storage's pixels: the back
    // buffer of framed captures is stored larger than its size.
    struct StorageRect {
        GLint x, y;
        GLsizei width, height;
    };
    // Divides by the render target's size, so the target must be set and neither side may be zero.
    StorageRect ToStorage(const DeviceViewport& viewport) const;
    void SendGlState();
    void SendSamplers();
    // False when no program could be had for the current states; the draw is then refused.
    bool SendUniforms(PrimitiveType type);
    ShaderKey MakeShaderKey(PrimitiveType type, int stageCount,
                            const bool hasTexture[kMaxTextureStages]) const;
    void SendViewport(const FixedFunctionProgram::Locations& u);
    void SendTransformsAndLights(const FixedFunctionProgram::Locations& u);
    void SendMaterial(const FixedFunctionProgram::Locations& u);
    void SendShaderStates(const FixedFunctionProgram::Locations& u);
    void SendStages(const FixedFunctionProgram::Locations& u);
    int BindStageTextures(bool hasTexture[kMaxTextureStages]);
    // False when the FVF's position is neither XYZ nor XYZRHW. The remembered key is left as it
    // was in that case.
    bool SetupVertexArrays(GLuint buffer, uintptr_t offset, uint32_t stride);
    DeviceResult DrawArrays(PrimitiveType type, GLint first, uint32_t count);

    std::shared_ptr<GlShared> shared_;
    GlDeviceOptions options_;
    // When false, the clipZFix uniform is set so that the vertex stage maps depth.
    bool clipControl_ = false;
    FixedFunctionProgram program_;
    GLuint vao_ = 0;
    GLuint streamBuffer_ = 0;  // vertices of DrawPrimitiveUP
    GLuint drawFramebuffer_ = 0;
    GLuint backFramebuffer_ = 0;
    GLuint resolveFramebuffer_ = 0;
    GLuint resolveRenderbuffer_ = 0;
    GLuint samplers_[kMaxTextureStages] = {};
    GLint maxSamples_ = 0;
    // Caps both ends of the point size range sent to the program.
    float pointSizeLimit_ = 1;

    PresentParameters params_;
    Loss loss_ = Loss::NONE;
    bool inScene_ = false;
    // Result of the last completeness check. Draws reuse it, so an incomplete framebuffer keeps
    // refusing them until its attachments are marked dirty again.
    bool framebufferComplete_ = false;
    std::shared_ptr<GlSurface> backBuffer_;
    std::shared_ptr<GlSurface> autoDepth_;
    // Must not be null when drawing: the framebuffer, viewport and pixel scale code dereference it
    // unchecked.
    std::shared_ptr<GlSurface> renderTarget_;
    // May be null; depth and stencil tests are then switched off whatever the render states say.
    std::shared_ptr<GlSurface> depthStencil_;

    // Indexed by render state. Float states such as the point sizes are kept as their bit patterns
    // and read back with FloatFromBits.
    uint32_t renderStates_[kRenderStateCount] = {};
    uint32_t stageStates_[kMaxTextureStages][kStageStateCount] = {};
    uint32_t samplerStates_[kMaxTextureStages][kSamplerStateCount] = {};
    DeviceMatrix world_{};
    DeviceMatrix view_{};
    DeviceMatrix projection_{};
    DeviceMatrix textureMatrices_[kMaxTextureStages] = {};
    // A texture released by its owner locks to null here, and its stage is then treated as having
    // none.
    std::weak_ptr<Texture> textures_[kMaxTextureStages];
    uint32_t fvf_ = 0;
    // Does not keep the buffer alive: drawing after its release fails with D3DERR_INVALIDCALL.
    std::weak_ptr<VertexBuffer> stream_;
    uint32_t streamOffset_ = 0;
    uint32_t streamStride_ = 0;
    std::weak_ptr<IndexBuffer> indices_;
    // Ordered by light index, so when more than kMaxActiveLights are enabled the lowest indices
    // are the ones sent.
    std::map<uint32_t, LightSlot> lights_;
    DeviceMaterial material_{};
    // In the render target's nominal pixels; ToStorage converts it for GL.
    DeviceViewport viewport_{};
    bool softwareVertexProcessing_ = false;

    // Starts full so that the first draw sends everything.
    uint32_t dirty_ = DIRTY_ALL;
    // Bit s stands for sampler s; SendSamplers clears the whole mask after sending.
    uint32_t dirtySamplers_ = 0xFF;
    VertexArrayKey vertexArrays_;
    // False until the arrays have been specified once, as a default key says nothing about what GL
    // holds.
    bool vertexArraysValid_ = false;
    // Version of each uniform group's values; a program holding an older one gets them resent.
    uint64_t uniformVersions_[UNIFORM_GROUP_COUNT] = {1, 1, 1, 1, 1};
};

}  // namespace corvale
