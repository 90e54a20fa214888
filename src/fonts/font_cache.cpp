// The font cache: sharing, reference counts and device resets.
#include "fonts/font_cache.h"

#include "display/display.h"
#include "tokens/tokens.h"

namespace corvale {

// Detach goes first because it still walks the fonts and needs the display to unregister from. The
// fonts then go before the ring, whose address each of them was given when it was loaded.
FontCache::~FontCache() {
    Detach();
    fonts_.clear();
    dropped_.clear();
    ring_.ReleaseRing();
}

// Clearing both lists frees the fonts whatever their reference counts, so pointers from an earlier
// Acquire end here.
void FontCache::Attach(Display& display) {
    Detach();
    fonts_.clear();
    dropped_.clear();
    display_ = &display;
    display.AddDeviceListener(this);
    if (display.GetDevice() != nullptr) {
        ring_.CreateRing(display, kTextVertexFvf, kFontRingVertices, sizeof(TextVertex));
    }
}

void FontCache::Detach() {
    if (display_ == nullptr) return;
    OnDeviceLost(*display_);
    ring_.ReleaseRing();
    display_->RemoveDeviceListener(this);
    display_ = nullptr;
    // DestroyFont also empties the names, and Acquire refuses an empty name, so these entries are
    // never handed out again. Their counts stay, so holders can still call Release.
    for (EntryList* list : {&fonts_, &dropped_}) {
        for (Entry& entry : *list) entry.font->DestroyFont();
    }
}

BitmapFont* FontCache::Acquire(const char* fileName) {
    if (fileName == nullptr || fileName[0] == '\0') return nullptr;
    // Only fonts_ is searched: a name whose font sits in dropped_ is loaded afresh, and both
    // objects can then exist side by side.
    for (Entry& entry : fonts_) {
        if (NamesEqual(entry.font->Name().c_str(), fileName)) {
            ++entry.references;
            return entry.font.get();
        }
    }
    auto font = std::make_unique<BitmapFont>();
    if (font->LoadFont(fileName, &ring_, display_) != 0) {
        // The reason is copied out before the return destroys the unlisted font that owns it.
        lastLoadProblem_ = font->LoadProblem();
        return nullptr;
    }
    lastLoadProblem_.clear();
    fonts_.push_front(Entry{1, std::move(font)});
    return fonts_.front().font.get();
}

FontCache::EntryList::iterator FontCache::FindEntry(EntryList& list, const BitmapFont* font) {
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->font.get() == font) return it;
    }
    return list.end();
}

bool FontCache::Release(BitmapFont* font) {
    for (EntryList* list : {&fonts_, &dropped_}) {
        const auto it = FindEntry(*list, font);
        if (it == list->end()) continue;
        if (--it->references <= 0) list->erase(it);
        return false;
    }
    return true;
}

int32_t FontCache::ReferenceCount(const BitmapFont* font) const {
    for (const EntryList* list : {&fonts_, &dropped_}) {
        for (const Entry& entry : *list) {
            if (entry.font.get() == font) return entry.references;
        }
    }
    return 0;
}

bool FontCache::OnDeviceLost(Display&) {
    ring_.ReleaseRing();
    for (EntryList* list : {&fonts_, &dropped_}) {
        for (Entry& entry : *list) entry.font->ReleasePages();
    }
    return true;
}

bool FontCache::OnDeviceRestored(Display& display) {
    // The ring comes first; when it fails, no font has been touched and all of them stay listed.
    if (ring_.CreateRing(display, kTextVertexFvf, kFontRingVertices, sizeof(TextVertex)) != 0) {
        return false;
    }
    for (auto it = fonts_.begin(); it != fonts_.end();) {
        // The successor is taken before the splice, which moves the node into dropped_, where
        // advancing from it would walk the wrong list. Splicing relinks the node without moving
        // its Entry, so the font's address and count are unchanged.
        const auto next = std::next(it);
        // Holders keep a valid font without pages; it is freed by their Release.
        if (it->font->ReloadPages(display) != 0) dropped_.splice(dropped_.end(), fonts_, it);
        it = next;
    }
    return true;
}

}  // namespace corvale
