// Frame composition: the off-screen pass, the clear or fade of the viewport,
// the visible top-level layers back to front from the front-most opaque one,
// and present.
#include "display/display.h"
#include "render/render_context.h"
#include "script/demo_script.h"

namespace corvale {

namespace {

// Visible here: initialised, playing and top-level (children are drawn by
// their parent).
bool IsVisible(const Layer& layer) {
    return layer.Owner() != nullptr && layer.IsPlaying() && layer.Parent() == nullptr;
}

constexpr float kNearPlane = 1.0f;
constexpr float kFarPlane = 1025.0f;
constexpr float kFieldOfView = 0.7853982f;  // pi / 4
// Just in front of the far plane: the fade darkens what the previous frame
// left without hiding anything drawn this frame.
constexpr float kFadeRhw = 0.001f;

}  // namespace

void DemoScript::RenderFrame() {
    if (events_.empty() || display_ == nullptr) return;

    auto start = layers_.begin();
    bool cover = false;
    for (auto node = layers_.end(); node != layers_.begin();) {
        --node;
        if (IsVisible(**node) && ((*node)->Flags() & LAYER_OPAQUE) != 0) {
            start = node;
            cover = true;
            break;
        }
    }

    for (auto node = layers_.begin(); node != layers_.end();) {
        const auto next = std::next(node);
        if (IsVisible(**node)) (*node)->PreRender();
        node = next;
    }

    ScreenCamera camera;
    camera.SetScreenCamera(viewport.x, viewport.y, viewport.width, viewport.height, 1.5f, 2.0f,
                           kNearPlane, kFarPlane);
    camera.SetFieldOfView(kFieldOfView);
    RenderContext context;
    context.BeginContext(*display_, camera);

    const uint32_t alpha = fillColor >> 24;
    bool fade = false;
    if (cover || forceNoClear) {
        context.ClearContext(0, 1.0f, -1);
    } else if (alpha == 0) {
        // The previous frame's pixels and depth stay.
    } else if (alpha == 255) {
        context.ClearContext(fillColor, 1.0f, -1);
    } else {
        fade = true;
    }

    if (display_->BeginFrame() == 0) {
        if (fade) {
            context.FillQuad(static_cast<float>(viewport.x), static_cast<float>(viewport.y),
                             static_cast<float>(viewport.width),
                             static_cast<float>(viewport.height), fillColor, nullptr, kFadeRhw);
        }
        for (auto node = start; node != layers_.end();) {
            const auto next = std::next(node);
            if (IsVisible(**node)) (*node)->Render(context);
            node = next;
        }
        if (onOverlay) onOverlay(context);
        display_->EndFrame();
    }
    display_->PresentFrame();
}

}  // namespace corvale
