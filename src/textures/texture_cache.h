// Textures shared by name with reference counts, so a picture used by several
// layers, scenes or materials is read and uploaded once. The cache listens to
// the Display: its textures are released before every device reset and made
// again afterwards (pictures read again, blank ones empty at their size).
//
// Names are compared ignoring ASCII case; the spelling of the first Acquire is
// kept. Pointers handed out stay valid until their last reference is released.
#pragma once

#include <cstdint>
#include <list>

#include "display/device_listener.h"
#include "textures/managed_texture.h"

namespace corvale {

class Display;

class TextureCache : public DeviceListener {
public:
    TextureCache() = default;
    ~TextureCache() override;
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // Detaches from any earlier display, then listens to `display` (the
    // display must outlive the attachment) and makes every missing texture if
    // its device exists.
    void Attach(Display& display);
    // Releases every device texture and stops listening. The entries stay:
    // their holders' pointers remain valid.
    void Detach();

    // A reference to the texture named `name`: the listed one (flags ignored)
    // or a new from-file entry at the head. Makes no device texture. An empty
    // name always gets a new entry that never gets a texture and never matches.
    ManagedTexture* Acquire(const char* name, uint32_t flags);
    // Drops one reference; the last one frees the entry. Returns true (not
    // found) when the cache does not hold `texture`.
    bool Release(ManagedTexture* texture);
    // The listed texture of that name without taking a reference, or null.
    ManagedTexture* Find(const char* name) const;
    // References held on `texture`; 0 when the cache does not hold it.
    int32_t ReferenceCount(const ManagedTexture* texture) const;
    int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
    Display* GetDisplay() const { return display_; }

    // Releases every device texture, newest first. Stays registered.
    bool OnDeviceLost(Display& display) override;
    // Makes every missing device texture, newest first; failures are left for
    // the next time. Stays registered.
    bool OnDeviceRestored(Display& display) override;

private:
    struct Entry {
        int32_t references = 1;
        ManagedTexture texture;
    };

    Entry* FindEntry(const char* name) const;

    std::list<Entry> entries_;  // newest at the head
    Display* display_ = nullptr;
};

}  // namespace corvale
