/*
 * Makes and destroys the GL objects behind Direct3D textures, surfaces and buffers, and carries
 * their data to GL. A lock hands out a copy kept in ordinary memory and the unlock uploads it, so
 * GL storage is never mapped or read back. Textures, surfaces and buffer storage share one state
 * object, which makes the context current for creation, upload and deletion and counts the
 * default-pool objects alive. A surface is either one level of a texture, which it keeps alive, or
 * a renderbuffer of its own. Creation drains GL's error flags before allocating, so an older error
 * is not taken for its own.
 */
#include "display/gl/gl_resources.h"

#include <algorithm>

namespace corvale {
namespace {

// Drains GL's error flags; true when one of them was an allocation failure.
bool TakeOutOfMemoryError() {
    bool outOfMemory = false;
    // GL may hold several error flags and glGetError clears one per call, so the loop runs until
    // none is left.
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) {
        if (error == GL_OUT_OF_MEMORY) outOfMemory = true;
    }
    return outOfMemory;
}

// Counts the levels down to 1x1 by halving the longer side: 256x64 gives 9, and 5x3 gives 3 (5, 2,
// 1).
uint32_t FullChainLevels(uint32_t width, uint32_t height) {
    uint32_t levels = 1;
    for (uint32_t size = std::max(width, height); size > 1; size >>= 1) ++levels;
    return levels;
}

}  // namespace

// Once `alive` is false, neither the window nor the context is touched. The switch is skipped when
// the context is already current; SDL returns 0 when a switch succeeds.
bool GlShared::MakeCurrent() {
    if (!alive) return false;
    return SDL_GL_GetCurrentContext() == context || SDL_GL_MakeCurrent(window, context) == 0;
}

// ---------------------------------------------------------------------------
// GlTexture

DeviceResult GlTexture::Create(const std::shared_ptr<GlShared>& shared, uint32_t width,
                               uint32_t height, uint32_t levels, uint32_t usage, Format format,
                               Pool pool, std::shared_ptr<Texture>& texture) {
    // The result is cleared first, so a caller is left with null after any failure.
    texture.reset();
    const GlFormat* info = FindGlFormat(format);
    if (!info || width == 0 || height == 0 || !shared->MakeCurrent()) return D3DERR_INVALIDCALL;
    const bool renderTarget = (usage & D3DUSAGE_RENDERTARGET) != 0;
    const bool dynamic = (usage & D3DUSAGE_DYNAMIC) != 0;
    if (usage & D3DUSAGE_DEPTHSTENCIL) return D3DERR_INVALIDCALL;
    // A render target needs a renderable format and the default pool; other textures need a format
    // with the texture flag.
    if (renderTarget ? (!info->renderTarget || pool != D3DPOOL_DEFAULT) : !info->texture) {
        return D3DERR_INVALIDCALL;
    }
    if (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
    // Direct3D 9 does not allow dynamic resources in the managed pool.
    if (pool == D3DPOOL_MANAGED && dynamic) return D3DERR_INVALIDCALL;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (width > static_cast<uint32_t>(maxSize) || height > static_cast<uint32_t>(maxSize)) {
        return D3DERR_INVALIDCALL;
    }
    const uint32_t fullChain = FullChainLevels(width, height);
    // Zero asks for the full chain. A longer chain than that is refused, since there is no level
    // below 1x1.
    if (levels == 0) levels = fullChain;
    if (levels > fullChain) return D3DERR_INVALIDCALL;

    TakeOutOfMemoryError();
    auto made = std::make_shared<GlTexture>(shared, width, height, levels, usage, *info, pool);
    // Returning here destroys `made`, whose destructor deletes the texture name and takes back the
    // default-pool count.
    if (made->name_ == 0 || TakeOutOfMemoryError()) return D3DERR_OUTOFVIDEOMEMORY;
    texture = std::move(made);
    return D3D_OK;
}

GlTexture::GlTexture(const std::shared_ptr<GlShared>& shared, uint32_t width, uint32_t height,
                     uint32_t levels, uint32_t usage, const GlFormat& format, Pool pool)
    : shared_(shared),
      width_(width),
      height_(height),
      levels_(levels),
      usage_(usage),
      format_(format),
      pool_(pool),
      levelMemory_(levels),
      lockFlags_(levels, 0),
      locked_(levels, false),
      surfaces_(levels) {
    // Counted in the constructor and uncounted in the destructor, so the two stay balanced when
    // Create gives up on the object.
    if (pool_ == D3DPOOL_DEFAULT) ++shared_->defaultPoolObjects;
    glGenTextures(1, &name_);
    // Creation and upload both bind on this one unit, which leaves the bindings of the other units
    // as they were.
    glActiveTexture(kUploadTextureUnit);
    glBindTexture(GL_TEXTURE_2D, name_);
    for (uint32_t level = 0; level < levels_; ++level) {
        // A null pointer reserves the level without filling it. The transfer format must still
        // suit the internal format, which ES checks strictly.
        glTexImage2D(GL_TEXTURE_2D, level, format_.internalFormat, LevelWidth(level),
                     LevelHeight(level), 0, format_.uploadFormat, format_.uploadType, nullptr);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // GL expects a chain down to 1x1 unless told otherwise. Without this limit, a 256x256 texture
    // with 3 levels would be incomplete under mipmap filtering.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels_ - 1);
#if !CORVALE_GLES
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, format_.swizzle);
#endif
    glBindTexture(GL_TEXTURE_2D, 0);
}

GlTexture::~GlTexture() {
    if (pool_ == D3DPOOL_DEFAULT) --shared_->defaultPoolObjects;
    // Without a usable context the deletion is skipped, while the count above has already been
    // corrected.
    if (name_ && shared_->MakeCurrent()) glDeleteTextures(1, &name_);
}

uint32_t GlTexture::LevelWidth(uint32_t level) const {
    // The shorter side reaches zero first when shifted, so it is held at 1: a 256x64 texture has a
    // level 7 of 2x1.
    return std::max(1u, width_ >> level);
}
uint32_t GlTexture::LevelHeight(uint32_t level) const {
    return std::max(1u, height_ >> level);
}

// Render targets and static default-pool textures have no memory copy to hand out, so they cannot
// be locked.
bool GlTexture::Lockable() const {
    return !IsRenderTarget() && (pool_ == D3DPOOL_MANAGED || (usage_ & D3DUSAGE_DYNAMIC));
}

DeviceResult GlTexture::GetLevelDesc(uint32_t level, SurfaceDesc& desc) const {
    if (level >= levels_) return D3DERR_INVALIDCALL;
    desc = {format_.format,    D3DRTYPE_SURFACE,  usage_, pool_, D3DMULTISAMPLE_NONE, 0,
            LevelWidth(level), LevelHeight(level)};
    return D3D_OK;
}

// Works on the memory copy alone, without GL. Levels are locked independently, but one level
// cannot be locked twice at once.
DeviceResult GlTexture::LockRect(uint32_t level, LockedRect& locked, uint32_t flags) {
    locked = {0, nullptr};
    if (level >= levels_ || !Lockable() || locked_[level]) return D3DERR_INVALIDCALL;
    // Rows have no padding: level 1 of a 256-wide A8R8G8B8 texture has a pitch of 128 * 4 = 512
    // bytes. UnlockRect relies on this when it converts and uploads.
    const uint32_t pitch = LevelWidth(level) * format_.bytesPerPixel;
    std::vector<uint8_t>& memory = levelMemory_[level];
    // The copy is made at the first lock, filled with zeros, and kept afterwards, so later locks
    // see what was written before.
    if (memory.empty()) {
        try {
            memory.assign(static_cast<size_t>(pitch) * LevelHeight(level), 0);
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }
    // Set only after the allocation, so a failed lock leaves the level unlocked.
    locked_[level] = true;
    lockFlags_[level] = flags;
    locked = {static_cast<int32_t>(pitch), memory.data()};
    return D3D_OK;
}

DeviceResult GlTexture::UnlockRect(uint32_t level) {
    if (level >= levels_ || !locked_[level]) return D3DERR_INVALIDCALL;
    locked_[level] = false;
    // A read-only lock changed nothing worth sending. Without a context the upload is skipped, but
    // the lock has still ended, hence success.
    if ((lockFlags_[level] & D3DLOCK_READONLY) || !shared_->MakeCurrent()) return D3D_OK;
    glActiveTexture(kUploadTextureUnit);
    glBindTexture(GL_TEXTURE_2D, name_);
    // GL assumes rows aligned to 4 bytes by default, which would skew a 3-wide A8 level, whose
    // rows are 3 bytes apart.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, LevelWidth(level));
    const uint8_t* pixels = levelMemory_[level].data();
    std::vector<uint8_t> converted;  // ES only: the texels in a layout it takes
    // `converted` is declared outside this block because `pixels` points into it until the upload
    // below has read it.
    if (format_.conversion != PixelConversion::NONE) {
        const size_t count = static_cast<size_t>(LevelWidth(level)) * LevelHeight(level);
        converted.resize(count * ConvertedPixelBytes(format_.conversion, format_.bytesPerPixel));
        ConvertPixels(format_.conversion, pixels, count, converted.data());
        pixels = converted.data();
    }
    // The whole level is sent, whatever part of it was written.
    glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, LevelWidth(level), LevelHeight(level),
                    format_.uploadFormat, format_.uploadType, pixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    return D3D_OK;
}

// While a surface of this level is alive, repeated calls return that same object. The texture
// keeps only a weak reference and the surface a strong one, so there is no ownership cycle, and a
// held surface keeps its texture alive.
DeviceResult GlTexture::GetSurfaceLevel(uint32_t level, std::shared_ptr<Surface>& surface) {
    surface.reset();
    if (level >= levels_) return D3DERR_INVALIDCALL;
    surface = surfaces_[level].lock();
    if (!surface) {
        surface = std::make_shared<GlSurface>(
            std::static_pointer_cast<GlTexture>(shared_from_this()), level);
        surfaces_[level] = surface;
    }
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// GlSurface

GlSurface::GlSurface(std::shared_ptr<GlTexture> texture, uint32_t level)
    : shared_(texture->Shared()),
      texture_(std::move(texture)),
      level_(level),
      width_(texture_->LevelWidth(level)),
      height_(texture_->LevelHeight(level)),
      storageWidth_(width_),
      storageHeight_(height_),
      format_(texture_->FormatInfo()) {
    SurfaceDesc desc{};
    texture_->GetLevelDesc(level, desc);
    usage_ = desc.usage;
}

DeviceResult GlSurface::CreateRenderbuffer(const std::shared_ptr<GlShared>& shared, uint32_t width,
                                           uint32_t height, Format format, uint32_t samples,
                                           uint32_t usage, bool countsAsDefaultPool,
                                           std::shared_ptr<GlSurface>& surface,
                                           uint32_t storageWidth, uint32_t storageHeight) {
    surface.reset();
    // If either storage dimension is zero, both fall back to the visible size. Storage may thus
    // differ from the size that GetDesc reports.
    if (storageWidth == 0 || storageHeight == 0) {
        storageWidth = width;
        storageHeight = height;
    }
    const GlFormat* info = FindGlFormat(format);
    const bool wantDepth = (usage & D3DUSAGE_DEPTHSTENCIL) != 0;
    if (!info || (wantDepth ? !info->depth : !info->renderTarget)) return D3DERR_INVALIDCALL;
    if (width == 0 || height == 0 || !shared->MakeCurrent()) return D3DERR_INVALIDCALL;
    GLint maxSize = 0, maxSamples = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // The limits apply to the storage size, since that is what GL allocates.
    if (storageWidth > static_cast<uint32_t>(maxSize) ||
        storageHeight > static_cast<uint32_t>(maxSize) ||
        samples > static_cast<uint32_t>(maxSamples)) {
        return D3DERR_INVALIDCALL;
    }
    TakeOutOfMemoryError();
    GLuint renderbuffer = 0;
    glGenRenderbuffers(1, &renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    // A sample count of 0 gives ordinary single-sample storage, so one call serves both cases.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, info->internalFormat, storageWidth,
                                     storageHeight);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    // No object owns the renderbuffer yet, so it has to be deleted by hand here. After this point
    // the surface's destructor does it.
    if (TakeOutOfMemoryError()) {
        glDeleteRenderbuffers(1, &renderbuffer);
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    surface =
        std::make_shared<GlSurface>(shared, renderbuffer, width, height, storageWidth,
                                    storageHeight, *info, samples, usage, countsAsDefaultPool);
    return D3D_OK;
}

GlSurface::GlSurface(const std::shared_ptr<GlShared>& shared, GLuint renderbuffer, uint32_t width,
                     uint32_t height, uint32_t storageWidth, uint32_t storageHeight,
                     const GlFormat& format, uint32_t samples, uint32_t usage,
                     bool countsAsDefaultPool)
    : shared_(shared),
      renderbuffer_(renderbuffer),
      width_(width),
      height_(height),
      storageWidth_(storageWidth),
      storageHeight_(storageHeight),
      format_(format),
      samples_(samples),
      usage_(usage),
      countsAsDefaultPool_(countsAsDefaultPool) {
    // The caller decides whether the surface counts; the destructor tests the same flag, so the
    // counter stays balanced.
    if (countsAsDefaultPool_) ++shared_->defaultPoolObjects;
}

GlSurface::~GlSurface() {
    if (countsAsDefaultPool_) --shared_->defaultPoolObjects;
    // A surface made from a texture level has no renderbuffer of its own, and its storage goes
    // with the texture.
    if (renderbuffer_ && shared_->MakeCurrent()) glDeleteRenderbuffers(1, &renderbuffer_);
}

DeviceResult GlSurface::GetDesc(SurfaceDesc& desc) const {
    if (texture_) return texture_->GetLevelDesc(level_, desc);
    // Reports the visible size. Sample counts of 0 and 1 both read as no multisampling, while 4 is
    // reported as 4.
    desc = {format_.format,
            D3DRTYPE_SURFACE,
            usage_,
            D3DPOOL_DEFAULT,
            static_cast<MultiSampleType>(samples_ > 1 ? samples_ : 0),
            0,
            width_,
            height_};
    return D3D_OK;
}

// Attaches to whichever framebuffer is bound to `target`, so the caller binds it first, with the
// context current.
void GlSurface::Attach(GLenum target, GLenum attachment) const {
    if (texture_) {
        glFramebufferTexture2D(target, attachment, GL_TEXTURE_2D, texture_->Name(), level_);
    } else {
        glFramebufferRenderbuffer(target, attachment, GL_RENDERBUFFER, renderbuffer_);
    }
}

// ---------------------------------------------------------------------------
// Buffers

GlBufferStorage::GlBufferStorage(const std::shared_ptr<GlShared>& shared,
                                 [[maybe_unused]] GLenum target, uint32_t length, uint32_t usage,
                                 Pool pool)
    : shared_(shared),
      uploadTarget_(CORVALE_GLES ? target : GL_COPY_WRITE_BUFFER),
      length_(length),
      usage_(usage),
      pool_(pool),
      memory_(length, 0) {
    if (pool_ == D3DPOOL_DEFAULT) ++shared_->defaultPoolObjects;
    // The memory copy already exists at this point, so locking works even when no GL buffer could
    // be made.
    if (!shared_->MakeCurrent()) return;
    TakeOutOfMemoryError();
    glGenBuffers(1, &name_);
    // Desktop GL uses the copy-write binding point, which leaves the vertex and index bindings
    // alone. ES uses the buffer's own target, as WebGL does not let an index buffer be bound as
    // another kind.
    glBindBuffer(uploadTarget_, name_);
    glBufferData(uploadTarget_, length_, memory_.data(),
                 (usage_ & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    glBindBuffer(uploadTarget_, 0);
    if (TakeOutOfMemoryError()) {
        glDeleteBuffers(1, &name_);
        // Zero keeps the destructor from deleting the name a second time.
        name_ = 0;
    }
}

GlBufferStorage::~GlBufferStorage() {
    if (pool_ == D3DPOOL_DEFAULT) --shared_->defaultPoolObjects;
    // GL may give a freed name to a later buffer, so an equal name does not prove it is the same
    // buffer; this count only rises.
    ++shared_->buffersDeleted;
    if (name_ && shared_->MakeCurrent()) glDeleteBuffers(1, &name_);
}

DeviceResult GlBufferStorage::Lock(uint32_t offset, uint32_t size, void*& data, uint32_t flags) {
    data = nullptr;
    // Checking the offset first keeps `length_ - offset` below from wrapping around.
    if (locked_ || offset > length_) return D3DERR_INVALIDCALL;
    // Size 0 means the rest of the buffer: with length 100 and offset 60 it becomes 40, and an
    // explicit 50 is refused. Comparing with the remainder avoids the overflow that `offset +
    // size` could have.
    if (size == 0) size = length_ - offset;
    if (size > length_ - offset) return D3DERR_INVALIDCALL;
    locked_ = true;
    lockOffset_ = offset;
    lockSize_ = size;
    lockFlags_ = flags;
    data = memory_.data() + offset;
    return D3D_OK;
}

DeviceResult GlBufferStorage::Unlock() {
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    // An empty range arises from a lock at the very end of the buffer, and there is nothing to
    // send for it.
    if ((lockFlags_ & D3DLOCK_READONLY) || lockSize_ == 0 || !shared_->MakeCurrent()) {
        return D3D_OK;
    }
    glBindBuffer(uploadTarget_, name_);
    if (lockFlags_ & D3DLOCK_DISCARD) {
        // Fresh storage, so the driver need not wait for draws still reading the old.
        glBufferData(uploadTarget_, length_, memory_.data(),
                     (usage_ & D3DUSAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    } else {
        // Only the locked range is replaced; bytes outside it stay as GL has them.
        glBufferSubData(uploadTarget_, lockOffset_, lockSize_, memory_.data() + lockOffset_);
    }
    glBindBuffer(uploadTarget_, 0);
    return D3D_OK;
}

// Length, usage and pool come from the shared storage; only the vertex format belongs to this
// class.
DeviceResult GlVertexBuffer::GetDesc(VertexBufferDesc& desc) const {
    desc = {storage_.Length(), storage_.Usage(), fvf_, storage_.BufferPool()};
    return D3D_OK;
}

DeviceResult GlIndexBuffer::GetDesc(IndexBufferDesc& desc) const {
    desc = {storage_.Length(), storage_.Usage(), format_, storage_.BufferPool()};
    return D3D_OK;
}

}  // namespace corvale
