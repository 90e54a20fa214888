// The GL backend's objects: textures, surfaces and buffers.
//
// Every object holds the device's GlShared record. When the device goes away it
// marks the record dead, and objects released after that free no GL names (the
// context they lived in is gone).
#pragma once

#include <SDL.h>
#include "display/gl/gl_api.h"

#include <memory>
#include <vector>

#include "display/device.h"
#include "display/gl/gl_formats.h"

namespace corvale {

struct GlShared {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool alive = true;
    // Default-pool objects alive now; Reset refuses while this is not 0.
    int defaultPoolObjects = 0;
    // Counts buffer deletions: a deleted buffer's name may come back for a new
    // one, so vertex arrays set up before then must be set up again.
    uint32_t buffersDeleted = 0;

    // Makes the device's context current; false once the device is gone.
    bool MakeCurrent();
};

// Texture unit used for uploads, so that the stages' bindings stay untouched.
inline constexpr GLenum kUploadTextureUnit = GL_TEXTURE0 + 15;

class GlTexture final : public Texture {
public:
    // Checks the arguments and makes the texture.
    static DeviceResult Create(const std::shared_ptr<GlShared>& shared, uint32_t width,
                               uint32_t height, uint32_t levels, uint32_t usage, Format format,
                               Pool pool, std::shared_ptr<Texture>& texture);
    GlTexture(const std::shared_ptr<GlShared>& shared, uint32_t width, uint32_t height,
              uint32_t levels, uint32_t usage, const GlFormat& format, Pool pool);
    ~GlTexture() override;

    uint32_t GetLevelCount() const override { return levels_; }
    DeviceResult GetLevelDesc(uint32_t level, SurfaceDesc& desc) const override;
    DeviceResult LockRect(uint32_t level, LockedRect& locked, uint32_t flags) override;
    DeviceResult UnlockRect(uint32_t level) override;
    DeviceResult GetSurfaceLevel(uint32_t level, std::shared_ptr<Surface>& surface) override;

    GLuint Name() const { return name_; }
    bool BelongsTo(const GlShared* shared) const { return shared_.get() == shared; }
    const std::shared_ptr<GlShared>& Shared() const { return shared_; }
    bool IsRenderTarget() const { return (usage_ & D3DUSAGE_RENDERTARGET) != 0; }
    const GlFormat& FormatInfo() const { return format_; }
    uint32_t LevelWidth(uint32_t level) const;
    uint32_t LevelHeight(uint32_t level) const;

private:
    bool Lockable() const;

    std::shared_ptr<GlShared> shared_;
    GLuint name_ = 0;
    uint32_t width_;
    uint32_t height_;
    uint32_t levels_;
    uint32_t usage_;
    const GlFormat& format_;
    Pool pool_;
    // Memory behind each level's lock, kept between locks like a managed copy.
    std::vector<std::vector<uint8_t>> levelMemory_;
    std::vector<uint32_t> lockFlags_;
    std::vector<bool> locked_;
    std::vector<std::weak_ptr<Surface>> surfaces_;
};

class GlSurface final : public Surface {
public:
    // Level `level` of a texture; keeps the texture alive.
    GlSurface(std::shared_ptr<GlTexture> texture, uint32_t level);
    // A renderbuffer of `format` (colour back buffer or depth-stencil). Objects
    // that count as default-pool resources pass countsAsDefaultPool. Its
    // pixels are stored at storageWidth x storageHeight when those are given
    // (a back buffer drawn at a larger resolution), else at its size.
    static DeviceResult CreateRenderbuffer(const std::shared_ptr<GlShared>& shared, uint32_t width,
                                           uint32_t height, Format format, uint32_t samples,
                                           uint32_t usage, bool countsAsDefaultPool,
                                           std::shared_ptr<GlSurface>& surface,
                                           uint32_t storageWidth = 0, uint32_t storageHeight = 0);
    GlSurface(const std::shared_ptr<GlShared>& shared, GLuint renderbuffer, uint32_t width,
              uint32_t height, uint32_t storageWidth, uint32_t storageHeight,
              const GlFormat& format, uint32_t samples, uint32_t usage, bool countsAsDefaultPool);
    ~GlSurface() override;

    DeviceResult GetDesc(SurfaceDesc& desc) const override;

    // Attaches the surface to the framebuffer bound to `target` at `attachment`.
    void Attach(GLenum target, GLenum attachment) const;
    bool BelongsTo(const GlShared* shared) const { return shared_.get() == shared; }
    bool IsDepth() const { return format_.depth; }
    bool HasStencil() const { return format_.stencil; }
    bool IsRenderTarget() const { return (usage_ & D3DUSAGE_RENDERTARGET) != 0; }
    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    // The GL storage's size in pixels; coordinates on the surface scale to it.
    uint32_t StorageWidth() const { return storageWidth_; }
    uint32_t StorageHeight() const { return storageHeight_; }
    uint32_t Samples() const { return samples_; }
    const GlFormat& FormatInfo() const { return format_; }

private:
    std::shared_ptr<GlShared> shared_;
    std::shared_ptr<GlTexture> texture_;  // texture level surfaces
    uint32_t level_ = 0;
    GLuint renderbuffer_ = 0;  // renderbuffer surfaces
    uint32_t width_;
    uint32_t height_;
    uint32_t storageWidth_;
    uint32_t storageHeight_;
    const GlFormat& format_;
    uint32_t samples_ = 0;
    uint32_t usage_;
    bool countsAsDefaultPool_ = false;
};

// A GL buffer with a system-memory copy that locks hand out; unlocking uploads
// the locked range. The copy also lets draws check indices before GL reads them.
// `target` is what the buffer is drawn from (GL_ARRAY_BUFFER or
// GL_ELEMENT_ARRAY_BUFFER): WebGL fixes a buffer's kind at its first binding,
// so ES uploads through it; desktop GL uploads through GL_COPY_WRITE_BUFFER,
// which disturbs no binding a draw uses.
class GlBufferStorage {
public:
    GlBufferStorage(const std::shared_ptr<GlShared>& shared, GLenum target, uint32_t length,
                    uint32_t usage, Pool pool);
    ~GlBufferStorage();
    GlBufferStorage(const GlBufferStorage&) = delete;
    GlBufferStorage& operator=(const GlBufferStorage&) = delete;

    // False when the GL buffer could not be made.
    bool Valid() const { return name_ != 0; }
    DeviceResult Lock(uint32_t offset, uint32_t size, void*& data, uint32_t flags);
    DeviceResult Unlock();

    GLuint Name() const { return name_; }
    uint32_t Length() const { return length_; }
    uint32_t Usage() const { return usage_; }
    Pool BufferPool() const { return pool_; }
    const uint8_t* Memory() const { return memory_.data(); }
    bool BelongsTo(const GlShared* shared) const { return shared_.get() == shared; }

private:
    std::shared_ptr<GlShared> shared_;
    GLuint name_ = 0;
    GLenum uploadTarget_;
    uint32_t length_;
    uint32_t usage_;
    Pool pool_;
    std::vector<uint8_t> memory_;
    bool locked_ = false;
    uint32_t lockOffset_ = 0;
    uint32_t lockSize_ = 0;
    uint32_t lockFlags_ = 0;
};

class GlVertexBuffer final : public VertexBuffer {
public:
    GlVertexBuffer(const std::shared_ptr<GlShared>& shared, uint32_t length, uint32_t usage,
                   uint32_t fvf, Pool pool)
        : storage_(shared, GL_ARRAY_BUFFER, length, usage, pool), fvf_(fvf) {}

    DeviceResult Lock(uint32_t offset, uint32_t size, void*& data, uint32_t flags) override {
        return storage_.Lock(offset, size, data, flags);
    }
    DeviceResult Unlock() override { return storage_.Unlock(); }
    DeviceResult GetDesc(VertexBufferDesc& desc) const override;

    GlBufferStorage& Storage() { return storage_; }

private:
    GlBufferStorage storage_;
    uint32_t fvf_;
};

class GlIndexBuffer final : public IndexBuffer {
public:
    GlIndexBuffer(const std::shared_ptr<GlShared>& shared, uint32_t length, uint32_t usage,
                  Format format, Pool pool)
        : storage_(shared, GL_ELEMENT_ARRAY_BUFFER, length, usage, pool), format_(format) {}

    DeviceResult Lock(uint32_t offset, uint32_t size, void*& data, uint32_t flags) override {
        return storage_.Lock(offset, size, data, flags);
    }
    DeviceResult Unlock() override { return storage_.Unlock(); }
    DeviceResult GetDesc(IndexBufferDesc& desc) const override;

    GlBufferStorage& Storage() { return storage_; }
    Format IndexFormat() const { return format_; }

private:
    GlBufferStorage storage_;
    Format format_;
};

}  // namespace corvale
