// ImagePanel: picture acquisition, tint and blending choices.
#include "effects/image_panel.h"

#include "display/display.h"
#include "render/render_context.h"
#include "script/demo_script.h"
#include "script/layer_assets.h"
#include "textures/texture_cache.h"
#include "tokens/tokens.h"

namespace corvale {
namespace {

constexpr int kPictureNameCapacity = 1000;

}  // namespace

ImagePanel::~ImagePanel() {
    ImagePanel::Close();
}

void ImagePanel::Close() {
    if (Owner() != nullptr && texture_ != nullptr) {
        if (TextureCache* cache = Owner()->Textures()) cache->Release(texture_);
    }
    texture_ = nullptr;
    Panel::Close();
}

int ImagePanel::Init(DemoScript* owner, const char* name, const char* arguments) {
    Close();
    const char* cursor = arguments != nullptr ? arguments : "";
    char picture[kPictureNameCapacity];
    if (!ReadToken(picture, sizeof picture, cursor)) {
        NoteInitFailure(owner, "no picture named");
        Close();
        return 1;
    }
    tint_ = static_cast<uint32_t>(ReadInt(cursor, 0));
    texture_ = nullptr;
    if (const int result = Panel::Init(owner, name, cursor); result != 0) {
        Close();
        return result;
    }
    if (picture[0] != '\0') {
        TextureCache* cache = owner != nullptr ? owner->Textures() : nullptr;
        texture_ = cache != nullptr ? cache->Acquire(picture, 0) : nullptr;
        if (texture_ == nullptr) {
            Close();
            return 1;
        }
        // An unreadable picture is not a failure: the panel exists and shows
        // the texture once it can be made (after a reset, or by a render
        // target taking over the name).
        if (Display* display = owner->GetDisplay()) texture_->CreateDeviceTexture(*display);
    }
    block_.SetDefaults("");
    StateSet& set = block_.sets[0];
    set.stages[0].texture = texture_;
    set.stages[0].clamp = 1;
    set.zWrite = 0;
    set.zFunc = D3DCMP_ALWAYS;
    return 0;
}

void ImagePanel::DrawPanel(RenderContext& context, float x, float y, float scaleX, float scaleY,
                           uint32_t colour) {
    uint32_t c = ModulateColour(tint_, colour);
    if ((c >> 24) == 0) return;
    StateSet& set = block_.sets[0];
    if (texture_ != nullptr && (texture_->Flags() & TEXTURE_PREMULTIPLIED)) {
        // The picture's colours carry its alpha already; the panel's alpha
        // is put into the colour so that fading still fades it.
        c = ModulateColour(c, (c >> 24) * 0x00010101u | 0xFF000000u);
        set.srcBlend = D3DBLEND_ONE;
        set.destBlend = additive_ ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA;
    } else if (additive_) {
        set.srcBlend = D3DBLEND_SRCALPHA;
        set.destBlend = D3DBLEND_ONE;
    } else if (texture_ == nullptr && (c >> 24) == 255) {
        set.srcBlend = D3DBLEND_ONE;
        set.destBlend = D3DBLEND_ZERO;
    } else {
        // A picture always blends, so its own alpha channel counts.
        set.srcBlend = D3DBLEND_SRCALPHA;
        set.destBlend = D3DBLEND_INVSRCALPHA;
    }
    float width = scaleX, height = scaleY;
    if (texture_ != nullptr) {
        width = scaleX * static_cast<float>(texture_->Width());
        height = scaleY * static_cast<float>(texture_->Height());
    }
    context.DrawQuad(x, y, width, height, c, block_, 1.0f);
}

void ImagePanel::ListAssets(const char* arguments, LayerAssets& assets) {
    const char* cursor = arguments != nullptr ? arguments : "";
    char picture[kPictureNameCapacity];
    if (ReadToken(picture, sizeof picture, cursor) && picture[0] != '\0') {
        assets.pictures.emplace_back(picture);
    }
}

}  // namespace corvale
