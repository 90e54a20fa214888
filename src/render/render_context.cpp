/*
 * Draws axis-aligned screen quads through the display's device, with render states taken from a
 * state block. BeginContext has to come first: it keeps the display's address, so the display must
 * outlive the drawing, and until then clearing and drawing do nothing. Both quad methods apply set
 * 0 of a block, select a vertex format, ask the camera for a depth and send four vertices straight
 * from the stack.
 */
#include "render/render_context.h"

#include "display/display.h"

namespace corvale {
namespace {

struct TexturedVertex {
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};
// DrawPrimitiveUP steps by this size, so the layout must match kTexturedFvf: 16 bytes of position,
// 4 of colour, 8 of UV.
static_assert(sizeof(TexturedVertex) == 28);

struct ColoredVertex {
    float x, y, z, rhw;
    uint32_t color;
};
static_assert(sizeof(ColoredVertex) == 20);

constexpr uint32_t kTexturedFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
constexpr uint32_t kColoredFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

}  // namespace

void RenderContext::BeginContext(Display& display, const ScreenCamera& camera) {
    display_ = &display;
    camera_ = camera;
    display.ApplyCamera(camera_);
    block_.SetDefaults("");
    block_.sets[0].zFunc = D3DCMP_ALWAYS;
    block_.sets[0].zWrite = 1;
}

void RenderContext::ClearContext(uint32_t color, float depth, int32_t stencil) {
    if (display_) display_->ClearTargets(color, depth, stencil);
}

void RenderContext::ApplyCamera() {
    if (display_) display_->ApplyCamera(camera_);
}

void RenderContext::DrawQuad(float x, float y, float width, float height, uint32_t color,
                             RenderStateBlock& block, float rhw) {
    if (!display_ || !display_->GetDevice()) return;
    block.Apply(*display_, 0);
    display_->SetVertexFormat(kTexturedFvf);
    const float z = camera_.QuadDepth(rhw);
    // Strip order. With positive sizes the first triangle runs clockwise on screen, so D3DCULL_CCW
    // keeps it.
    const TexturedVertex vertices[4] = {
        {x, y, z, rhw, color, 0.0f, 0.0f},
        {x + width, y, z, rhw, color, 1.0f, 0.0f},
        {x, y + height, z, rhw, color, 0.0f, 1.0f},
        {x + width, y + height, z, rhw, color, 1.0f, 1.0f},
    };
    display_->GetDevice()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices,
                                           sizeof(TexturedVertex));
}

void RenderContext::FillQuad(float x, float y, float width, float height, uint32_t color,
                             RenderStateBlock* block, float rhw) {
    if (!display_ || !display_->GetDevice()) return;
    if (!block) {
        const uint32_t alpha = color >> 24;
        if (alpha == 0) return;
        // The block lives on between calls, so both factors are written each time; otherwise an
        // opaque quad could inherit the blending of the one before. Colour 0x80FF0000 has alpha
        // 128 and is blended.
        StateSet& set = block_.sets[0];
        if (alpha == 255) {
            set.srcBlend = D3DBLEND_ONE;
            set.destBlend = D3DBLEND_ZERO;
        } else {
            set.srcBlend = D3DBLEND_SRCALPHA;
            set.destBlend = D3DBLEND_INVSRCALPHA;
        }
        block = &block_;
    }
    block->Apply(*display_, 0);
    display_->SetVertexFormat(kColoredFvf);
    const float z = camera_.QuadDepth(rhw);
    const ColoredVertex vertices[4] = {
        {x, y, z, rhw, color},
        {x + width, y, z, rhw, color},
        {x, y + height, z, rhw, color},
        {x + width, y + height, z, rhw, color},
    };
    display_->GetDevice()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices, sizeof(ColoredVertex));
}

}  // namespace corvale
