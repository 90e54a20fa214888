/*
 * Turns a remembered description, either a file name or a blank size and format, into a device
 * texture on demand. The Init methods only record the description; CreateDeviceTexture later
 * chooses usage and pool, takes the file or the blank path, and reads size and format back from
 * the result. The file path decodes the picture and fills the mip levels in turn through
 * UploadLevel. ReleaseDeviceTexture keeps enough of the description for a rebuild, while Clear
 * forgets it all.
 */
#include "textures/managed_texture.h"

#include <algorithm>
#include <cstring>

#include "display/display.h"
#include "files/file_system.h"
#include "textures/image_decoder.h"

namespace corvale {
namespace {

// Copies a decoded level into a locked texture level (rows may be padded).
bool UploadLevel(Texture& texture, uint32_t level, const DecodedImage& image) {
    SurfaceDesc desc{};
    // The copy below is sized by the image, so a level of another size is refused before it is
    // locked.
    if (texture.GetLevelDesc(level, desc) != D3D_OK ||
        desc.width != static_cast<uint32_t>(image.width) ||
        desc.height != static_cast<uint32_t>(image.height)) {
        return false;
    }
    LockedRect locked{};
    if (texture.LockRect(level, locked, 0) != D3D_OK || !locked.bits) return false;
    const size_t rowBytes = static_cast<size_t>(image.width) * FormatBytesPerPixel(image.format);
    if (locked.pitch < 0 || static_cast<size_t>(locked.pitch) < rowBytes) {
        texture.UnlockRect(level);
        return false;
    }
    auto* out = static_cast<uint8_t*>(locked.bits);
    for (int32_t row = 0; row < image.height; ++row) {
        // Source rows are packed, locked rows start a pitch apart: a 3-pixel row at 4 bytes is 12
        // bytes, so with a pitch of 16 row 2 goes from offset 24 to offset 32.
        std::memcpy(out + static_cast<size_t>(row) * locked.pitch,
                    image.pixels.data() + static_cast<size_t>(row) * rowBytes, rowBytes);
    }
    texture.UnlockRect(level);
    return true;
}

}  // namespace

bool ManagedTexture::InitFromFile(const char* name, uint32_t flags) {
    Clear();
    if (!name || name[0] == '\0') return true;
    named_ = true;
    name_ = name;
    width_ = height_ = 0;
    format_ = D3DFMT_UNKNOWN;
    flags_ = flags | TEXTURE_FROM_FILE;
    return false;
}

bool ManagedTexture::InitBlank(const char* name, int32_t width, int32_t height, Format format,
                               uint32_t flags) {
    Clear();
    if (width <= 0 || height <= 0) return true;
    named_ = true;
    name_ = name ? name : "";
    width_ = width;
    height_ = height;
    format_ = format;
    flags_ = flags;
    return false;
}

bool ManagedTexture::CreateDeviceTexture(Display& display) {
    if (!named_) return true;
    if (texture_) return false;
    Device* device = display.GetDevice();
    if (!device) return true;
    // The flag leaves the record itself, so later rebuilds do not ask for dynamic usage either
    // until an Init method sets the flags again.
    if (!(display.Status() & DISPLAY_DYNAMIC_TEXTURES)) flags_ &= ~TEXTURE_DYNAMIC;
    uint32_t usage = 0;
    Pool pool = D3DPOOL_MANAGED;
    if (flags_ & TEXTURE_RENDER_TARGET) {
        usage = D3DUSAGE_RENDERTARGET;
        pool = D3DPOOL_DEFAULT;
    } else if (flags_ & TEXTURE_DYNAMIC) {
        usage = D3DUSAGE_DYNAMIC;
    }
    const bool made = (flags_ & TEXTURE_FROM_FILE) ? CreateFromFile(*device, usage, pool)
                                                   : CreateBlank(*device, usage, pool);
    // A level may have failed after the texture was made; dropping it keeps a half-filled texture
    // from counting as live.
    if (!made) texture_.reset();
    if (!texture_) return true;
    SurfaceDesc desc{};
    if (texture_->GetLevelDesc(0, desc) == D3D_OK) {
        width_ = static_cast<int32_t>(desc.width);
        height_ = static_cast<int32_t>(desc.height);
        format_ = desc.format;
    }
    return false;
}

bool ManagedTexture::CreateFromFile(Device& device, uint32_t usage, Pool pool) {
    DecodedImage image;
    {
        // The inner block frees the file's bytes before the texture is created and the mip levels
        // are computed.
        std::optional<FileData> file =
            FileSystem::LoadFile(name_.c_str(), "rb", kMaxPictureFileSize);
        if (!file || !DecodeImage(file->data(), file->size(), image)) return false;
    }
    // The picture keeps its own size and format, with a full mip chain.
    if (device.CreateTexture(static_cast<uint32_t>(image.width),
                             static_cast<uint32_t>(image.height), 0, usage, image.format, pool,
                             texture_) != D3D_OK ||
        !texture_) {
        return false;
    }
    const uint32_t levels = texture_->GetLevelCount();
    for (uint32_t level = 0; level < levels; ++level) {
        // Each level is made from the one before, so the order matters: 256 x 64 goes to 128 x 32
        // and on to 4 x 1, 2 x 1 and 1 x 1, nine levels in all.
        if (level > 0) image = NextMipLevel(image);
        if (!UploadLevel(*texture_, level, image)) return false;
    }
    return true;
}

bool ManagedTexture::CreateBlank(Device& device, uint32_t usage, Pool pool) {
    // The device check: the size limited to what the device makes, the format
    // replaced by a common one when the device refuses it.
    DeviceCaps caps;
    if (device.GetDeviceCaps(caps) == D3D_OK) {
        if (caps.maxTextureWidth > 0) {
            // The smaller size replaces the requested one in the record: 8192 on a device limited
            // to 4096 stays 4096 for later rebuilds.
            width_ = std::min<int32_t>(width_, static_cast<int32_t>(caps.maxTextureWidth));
        }
        if (caps.maxTextureHeight > 0) {
            height_ = std::min<int32_t>(height_, static_cast<int32_t>(caps.maxTextureHeight));
        }
    }
    if (width_ <= 0 || height_ <= 0) return false;
    // Tried in order, the record's own format first; an unknown format starts at A8R8G8B8.
    const Format candidates[] = {format_ == D3DFMT_UNKNOWN ? D3DFMT_A8R8G8B8 : format_,
                                 D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8};
    const Format* accepted =
        std::find_if(std::begin(candidates), std::end(candidates), [&](Format candidate) {
            return device.CheckDeviceFormat(usage, D3DRTYPE_TEXTURE, candidate) == D3D_OK;
        });
    if (accepted == std::end(candidates)) return false;
    format_ = *accepted;
    return device.CreateTexture(static_cast<uint32_t>(width_), static_cast<uint32_t>(height_), 1,
                                usage, format_, pool, texture_) == D3D_OK &&
           texture_;
}

void ManagedTexture::ReleaseDeviceTexture() {
    if (!named_ || !texture_) return;
    texture_.reset();
    // A blank record keeps its size and format, since CreateBlank has nothing else to rebuild
    // from.
    if (flags_ & TEXTURE_FROM_FILE) {
        width_ = height_ = 0;
        format_ = D3DFMT_UNKNOWN;
    }
}

void ManagedTexture::Clear() {
    if (!named_) return;
    // Has to come before named_ is cleared, because ReleaseDeviceTexture returns early for a
    // record without a name.
    ReleaseDeviceTexture();
    named_ = false;
    name_.clear();
    width_ = height_ = 0;
    format_ = D3DFMT_UNKNOWN;
    flags_ = 0;
}

}  // namespace corvale
