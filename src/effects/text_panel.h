// TextPanel: a panel that shows a fixed text in a bitmap font with a drop
// shadow. Its position is the pen origin of the first line, its scale scales
// the glyphs, and the panel colour (fades, jitter) multiplies the text and
// shadow colours given at creation. The additive switch has no effect: fonts
// always blend with source alpha. ALIGN left, center or right lines the text
// up on its position, each line by its own width.
//
// Arguments: font file, text (quoted when it holds spaces; \n starts a new
// line), colour and shadow colour (ARGB, default 0: invisible), then those of
// SETALL.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "effects/panel.h"
#include "fonts/bitmap_font.h"

namespace corvale {

struct LayerAssets;

class TextPanel : public Panel {
public:
    ~TextPanel() override;

    // Frees the text and returns the font to the font cache, then closes.
    void Close() override;
    // 1 when the font name or text is missing, or the font cannot be loaded.
    int Init(DemoScript* owner, const char* name, const char* arguments) override;
    // ALIGN left|center|right (a word that is none of them changes nothing),
    // then the panel commands.
    int32_t Command(const char* command, const char* arguments) override;
    // The panel commands and ALIGN, as scripts spell them.
    static std::span<const char* const> Commands();
    // The alignment ALIGN `word` names (ASCII case ignored; "centre" is
    // "center"); false for any other word.
    static bool FindAlign(const char* word, TextAlign& align);
    static std::span<const char* const> AlignNames();
    // The text (shadow first) unless the panel colour's alpha is 0.
    void DrawPanel(RenderContext& context, float x, float y, float scaleX, float scaleY,
                   uint32_t colour) override;

    // The font a NEW line's arguments name.
    static void ListAssets(const char* arguments, LayerAssets& assets);

    BitmapFont* Font() const { return font_; }
    const std::string& Text() const { return text_; }
    uint32_t Colour() const { return colour_; }
    uint32_t ShadowColour() const { return shadowColour_; }
    TextAlign Align() const { return align_; }

private:
    BitmapFont* font_ = nullptr;
    std::string text_;
    uint32_t colour_ = 0;
    uint32_t shadowColour_ = 0;
    TextAlign align_ = TextAlign::Left;
};

}  // namespace corvale
