/*
 * Keeps one reference-counted entry per non-empty name and ties the entries' device textures to
 * the attached display. Acquire and Release manage entries only; textures are made and dropped in
 * the device callbacks, which Attach and Detach also call directly to catch up with the display's
 * current state.
 */
#include "textures/texture_cache.h"

#include "display/display.h"
#include "tokens/tokens.h"

namespace corvale {

TextureCache::~TextureCache() {
    Detach();
    entries_.clear();
}

void TextureCache::Attach(Display& display) {
    // Dropping the old textures first matters, as CreateDeviceTexture leaves an existing one in
    // place.
    Detach();
    display_ = &display;
    display.AddDeviceListener(this);
    if (display.GetDevice()) OnDeviceRestored(display);
}

void TextureCache::Detach() {
    if (!display_) return;
    OnDeviceLost(*display_);
    display_->RemoveDeviceListener(this);
    display_ = nullptr;
}

ManagedTexture* TextureCache::Acquire(const char* name, uint32_t flags) {
    if (Entry* listed = FindEntry(name)) {
        ++listed->references;
        return &listed->texture;
    }
    Entry& entry = entries_.emplace_front();
    // The result is ignored: an empty name still yields an entry with one reference, which its
    // holder must release.
    entry.texture.InitFromFile(name, flags);
    return &entry.texture;
}

bool TextureCache::Release(ManagedTexture* texture) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        // Matches by address without reading through the pointer, so null is simply not found.
        if (&it->texture != texture) continue;
        if (--it->references <= 0) entries_.erase(it);
        return false;
    }
    return true;
}

TextureCache::Entry* TextureCache::FindEntry(const char* name) const {
    if (!name || name[0] == '\0') return nullptr;
    for (const Entry& entry : entries_) {
        if (entry.texture.HasName() && NamesEqual(entry.texture.Name(), name)) {
            return const_cast<Entry*>(&entry);
        }
    }
    return nullptr;
}

ManagedTexture* TextureCache::Find(const char* name) const {
    Entry* entry = FindEntry(name);
    return entry ? &entry->texture : nullptr;
}

int32_t TextureCache::ReferenceCount(const ManagedTexture* texture) const {
    for (const Entry& entry : entries_) {
        if (&entry.texture == texture) return entry.references;
    }
    return 0;
}

bool TextureCache::OnDeviceLost(Display&) {
    for (Entry& entry : entries_) entry.texture.ReleaseDeviceTexture();
    return true;
}

bool TextureCache::OnDeviceRestored(Display& display) {
    for (Entry& entry : entries_) entry.texture.CreateDeviceTexture(display);
    return true;
}

}  // namespace corvale
