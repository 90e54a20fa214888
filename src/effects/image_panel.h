// ImagePanel: a panel that shows a picture (an image file, or the texture a
// render target publishes) as a screen-aligned rectangle, scaled by the panel's
// scale and coloured by its colour times a fixed tint. With an empty picture
// name it draws a flat rectangle whose size in pixels is the panel's scale.
//
// Arguments: picture name (required; "" for a flat rectangle), tint (ARGB,
// default 0: invisible), then those of SETALL.
#pragma once

#include <cstdint>

#include "effects/panel.h"
#include "render/render_state_block.h"

namespace corvale {

class ManagedTexture;
struct LayerAssets;

class ImagePanel : public Panel {
public:
    ~ImagePanel() override;

    // Returns the picture to the texture cache, then closes the panel.
    void Close() override;
    // Reads the picture name and tint, applies SETALL, acquires the picture.
    // 1 without a picture-name token or without a texture cache; a picture that
    // cannot be read still succeeds (the panel shows nothing until it can).
    int Init(DemoScript* owner, const char* name, const char* arguments) override;
    // The picture (or flat rectangle) at (x, y): blended with the picture's
    // alpha, opaque when flat at alpha 255, added when additive.
    void DrawPanel(RenderContext& context, float x, float y, float scaleX, float scaleY,
                   uint32_t colour) override;

    // The picture a NEW line's arguments name (none for a flat rectangle).
    static void ListAssets(const char* arguments, LayerAssets& assets);

    ManagedTexture* Picture() const { return texture_; }
    uint32_t Tint() const { return tint_; }
    const RenderStateBlock& Block() const { return block_; }

private:
    ManagedTexture* texture_ = nullptr;
    uint32_t tint_ = 0;
    RenderStateBlock block_;
};

}  // namespace corvale
