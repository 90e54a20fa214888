// TextPanel: font acquisition and colour combination.
#include "effects/text_panel.h"

#include <iterator>
#include <vector>

#include "fonts/bitmap_font.h"
#include "fonts/font_cache.h"
#include "script/demo_script.h"
#include "script/layer_assets.h"
#include "tokens/tokens.h"

namespace corvale {
namespace {

// Turns a script line into text drawn with a font shared through the owner's font cache. Init
// reads the leading arguments, passes the rest to Panel::Init and takes the font last; DrawPanel
// then combines the stored colours with the colour it is handed. Command handles ALIGN itself and
// forwards other names to Panel. Close gives the font back, and Init runs it first, so a panel can
// be initialised again.
constexpr int kTokenCapacity = 1000;
constexpr int kWordCapacity = 32;

// In TextAlign order.
constexpr const char* kAlignNames[] = {"left", "center", "right"};

std::vector<const char*> TextPanelCommands() {
    const std::span<const char* const> panel = Panel::Commands();
    std::vector<const char*> commands(panel.begin(), panel.end());
    commands.push_back("ALIGN");
    return commands;
}

}  // namespace

std::span<const char* const> TextPanel::Commands() {
    // Built once on the first call and never changed, so the returned span stays valid.
    static const std::vector<const char*> commands = TextPanelCommands();
    return commands;
}

std::span<const char* const> TextPanel::AlignNames() {
    return kAlignNames;
}

bool TextPanel::FindAlign(const char* word, TextAlign& align) {
    for (size_t i = 0; i < std::size(kAlignNames); ++i) {
        if (NamesEqual(word, kAlignNames[i])) {
            // The index is the enum value: "right" at index 2 becomes TextAlign 2.
            align = static_cast<TextAlign>(i);
            return true;
        }
    }
    if (!NamesEqual(word, "centre")) return false;
    align = TextAlign::Center;
    return true;
}

int32_t TextPanel::Command(const char* command, const char* arguments) {
    if (!NamesEqual(command, "ALIGN")) return Panel::Command(command, arguments);
    const char* cursor = arguments != nullptr ? arguments : "";
    char word[kWordCapacity];
    TextAlign align;
    // FindAlign leaves `align` unset when it fails, so align_ is assigned only after both calls
    // succeed.
    if (ReadToken(word, sizeof word, cursor) && FindAlign(word, align)) align_ = align;
    return 0;
}

TextPanel::~TextPanel() {
    TextPanel::Close();
}

void TextPanel::Close() {
    if (Owner() != nullptr) {
        text_.clear();
        if (font_ != nullptr) {
            if (FontCache* fonts = Owner()->Fonts()) fonts->Release(font_);
        }
        // Nulling the pointer keeps a second Close, such as the destructor's, from releasing the
        // font twice.
        font_ = nullptr;
    }
    Panel::Close();
}

int TextPanel::Init(DemoScript* owner, const char* name, const char* arguments) {
    Close();
    const char* cursor = arguments != nullptr ? arguments : "";
    char fontName[kTokenCapacity];
    char text[kTokenCapacity];
    if (!ReadToken(fontName, sizeof fontName, cursor) || !ReadToken(text, sizeof text, cursor)) {
        NoteInitFailure(owner, "a font and a text are needed");
        Close();
        return 1;
    }
    // The cast keeps the bits: -16777216 becomes 0xFF000000, opaque black.
    colour_ = static_cast<uint32_t>(ReadInt(cursor, 0));
    shadowColour_ = static_cast<uint32_t>(ReadInt(cursor, 0));
    align_ = TextAlign::Left;
    // Close skips these two fields when there is no owner, so they are reset here as well.
    font_ = nullptr;
    text_.clear();
    if (const int result = Panel::Init(owner, name, cursor); result != 0) {
        Close();
        return result;
    }
    FontCache* fonts = owner != nullptr ? owner->Fonts() : nullptr;
    font_ = fonts != nullptr ? fonts->Acquire(fontName) : nullptr;
    if (font_ == nullptr) {
        // `told` also implies that `fonts` is not null, which the message below relies on.
        const bool told = fonts != nullptr && !fonts->LastLoadProblem().empty();
        NoteInitFailure(owner, told ? "font cannot be used: " + std::string(fontName) + " (" +
                                          fonts->LastLoadProblem() + ")"
                                    : FileFailure("font", fontName));
        Close();
        return 1;
    }
    text_ = text;
    return 0;
}

void TextPanel::DrawPanel(RenderContext& context, float x, float y, float scaleX, float scaleY,
                          uint32_t colour) {
    // The top byte is alpha: 0x00FFFFFF shifts down to 0 and draws nothing.
    if ((colour >> 24) == 0 || font_ == nullptr) return;
    font_->DrawText(context, x, y, scaleX, scaleY, ModulateColour(colour_, colour),
                    ModulateColour(shadowColour_, colour), text_.c_str(), align_);
}

void TextPanel::ListAssets(const char* arguments, LayerAssets& assets) {
    const char* cursor = arguments != nullptr ? arguments : "";
    char fontName[kTokenCapacity];
    // Uses Init's buffer size, so an overlong font name is cut the same way in both.
    if (ReadToken(fontName, sizeof fontName, cursor)) assets.fonts.emplace_back(fontName);
}

}  // namespace corvale
