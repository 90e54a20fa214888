// A texture that survives device resets: it remembers where its picture comes
// from (an image file, or a blank size and format) and owns at most one device
// texture, which it drops before a reset and builds again afterwards.
//
// States: empty (no name), described (name, no texture), live (name and
// texture). A blank record may have the empty string as its name; it is still
// described, unlike a record with no name at all.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "display/device.h"

namespace corvale {

class Display;

// Flags of a managed texture.
inline constexpr uint32_t TEXTURE_RENDER_TARGET = 0x1;  // default pool, render-target usage
inline constexpr uint32_t TEXTURE_DYNAMIC = 0x2;        // dynamic usage when the device has it
// Colours already multiplied by alpha (a render target drawn over transparency):
// drawn with ONE, INVSRCALPHA rather than SRCALPHA, INVSRCALPHA.
inline constexpr uint32_t TEXTURE_PREMULTIPLIED = 0x4;
inline constexpr uint32_t TEXTURE_FROM_FILE = 0x8000;  // the picture is read from the named file

class ManagedTexture {
public:
    ManagedTexture() = default;
    ~ManagedTexture() { Clear(); }
    ManagedTexture(const ManagedTexture&) = delete;
    ManagedTexture& operator=(const ManagedTexture&) = delete;

    // Describes a picture read from the file `name`. Returns true (failed) for
    // an empty name, leaving the record empty. Makes no device texture.
    bool InitFromFile(const char* name, uint32_t flags);
    // Describes a blank texture. Returns true (failed) for a non-positive
    // size, leaving the record empty. Makes no device texture.
    bool InitBlank(const char* name, int32_t width, int32_t height, Format format, uint32_t flags);
    // Makes the device texture if there is none: true (failed) when the record
    // has no texture afterwards (no name, no device, unreadable picture,
    // refused format). Width, height and format then describe the texture.
    bool CreateDeviceTexture(Display& display);
    // Drops the device texture; a from-file record forgets its size and format.
    void ReleaseDeviceTexture();
    // Drops everything: the record becomes empty.
    void Clear();
    // Exchanges the device textures only (render targets rotate their frames).
    void SwapDeviceTexture(ManagedTexture& other) { texture_.swap(other.texture_); }

    Texture* DeviceTexture() const { return texture_.get(); }
    bool HasName() const { return named_; }
    const char* Name() const { return name_.c_str(); }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    Format GetFormat() const { return format_; }
    uint32_t Flags() const { return flags_; }

private:
    bool CreateFromFile(Device& device, uint32_t usage, Pool pool);
    bool CreateBlank(Device& device, uint32_t usage, Pool pool);

    bool named_ = false;
    std::string name_;
    std::shared_ptr<Texture> texture_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    Format format_ = D3DFMT_UNKNOWN;
    uint32_t flags_ = 0;
};

}  // namespace corvale
