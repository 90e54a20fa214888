// Fonts shared by file name with reference counts, and the one vertex ring
// all text is streamed through. The cache listens to the Display: before a
// reset it drops the ring and every font's pages, afterwards it makes the ring
// again and reads every font's pages again from its file.
//
// The script loader creates one per script, after the texture cache, and
// attaches it to the Display (so it is told about a reset before the texture
// cache). Names are compared ignoring ASCII case.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "display/device_listener.h"
#include "fonts/bitmap_font.h"
#include "render/vertex_ring.h"

namespace corvale {

class Display;

// The ring: 600 text vertices of 28 bytes.
inline constexpr uint32_t kFontRingVertices = 600;

class FontCache : public DeviceListener {
public:
    FontCache() = default;
    ~FontCache() override;
    FontCache(const FontCache&) = delete;
    FontCache& operator=(const FontCache&) = delete;

    // Detaches from any earlier display, forgets every font, and listens to
    // `display` (which must outlive the attachment). When the display already
    // has a device the ring is made at once; otherwise the device's creation
    // makes it.
    void Attach(Display& display);
    // Drops the ring and every font's pages and glyphs, and stops listening.
    // The font objects stay until the cache is destroyed or attached again, so
    // pointers held by text panels stay valid (they draw nothing).
    void Detach();

    // A reference to the font loaded from `fileName`: the listed one, or a newly
    // loaded one at the head. Null for an empty name or a file that cannot be
    // loaded (nothing is kept then).
    BitmapFont* Acquire(const char* fileName);
    // Why the last Acquire that loaded a font failed, as BitmapFont::LoadProblem.
    const std::string& LastLoadProblem() const { return lastLoadProblem_; }
    // Drops one reference; the last one destroys the font. Returns true (not
    // found) when the cache does not hold `font`.
    bool Release(BitmapFont* font);
    // References held on `font` (listed or dropped after a failed reload); 0
    // when the cache does not hold it.
    int32_t ReferenceCount(const BitmapFont* font) const;
    // Listed fonts (those dropped after a failed reload are not counted).
    int32_t Count() const { return static_cast<int32_t>(fonts_.size()); }
    Display* GetDisplay() const { return display_; }
    VertexRing& Ring() { return ring_; }

    // Drops the ring and every font's pages. Stays registered.
    bool OnDeviceLost(Display& display) override;
    // Makes the ring (false, unregistering, when that fails) and reads every
    // font's pages again; a font whose file fails is dropped from the list but
    // kept alive for its holders.
    bool OnDeviceRestored(Display& display) override;

private:
    struct Entry {
        int32_t references = 1;
        std::unique_ptr<BitmapFont> font;
    };
    using EntryList = std::list<Entry>;

    EntryList::iterator FindEntry(EntryList& list, const BitmapFont* font);

    VertexRing ring_;
    Display* display_ = nullptr;
    EntryList fonts_;    // newest at the head
    EntryList dropped_;  // failed to reload: no longer found by name
    std::string lastLoadProblem_;
};

}  // namespace corvale
