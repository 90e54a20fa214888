// TextPanel: a panel that shows a fixed text in a bitmap font with a drop
// shadow. Its position is the pen origin of the first line, its scale scales
// the glyphs, and the panel colour (fades, jitter) multiplies the text and
// shadow colours given at creation. The additive switch has no effect: fonts
// always blend with source alpha.
//
// Arguments: font file, text (quoted when it holds spaces; \n starts a new
// line), colour and shadow colour (ARGB, default 0: invisible), then those of
// SETALL.
#pragma once

#include <cstdint>
#include <string>

#include "effects/panel.h"

namespace corvale {

class BitmapFont;
struct LayerAssets;

class TextPanel : public Panel {
public:
    ~TextPanel() override;

    // Frees the text and returns the font to the font cache, then closes.
    void Close() override;
    // 1 when the font name or text is missing, or the font cannot be loaded.
    int Init(DemoScript* owner, const char* name, const char* arguments) override;
    // The text (shadow first) unless the panel colour's alpha is 0.
    void DrawPanel(RenderContext& context, float x, float y, float scaleX, float scaleY,
                   uint32_t colour) override;

    // The font a NEW line's arguments name.
    static void ListAssets(const char* arguments, LayerAssets& assets);

    BitmapFont* Font() const { return font_; }
    const std::string& Text() const { return text_; }
    uint32_t Colour() const { return colour_; }
    uint32_t ShadowColour() const { return shadowColour_; }

private:
    BitmapFont* font_ = nullptr;
    std::string text_;
    uint32_t colour_ = 0;
    uint32_t shadowColour_ = 0;
};

}  // namespace corvale
