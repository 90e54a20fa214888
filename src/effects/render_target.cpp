// RenderTarget: surfaces, commands, frame rotation and drawing the children.
#include "effects/render_target.h"

#include <algorithm>
#include <string>
#include <vector>

#include "display/display.h"
#include "render/render_context.h"
#include "script/layer_assets.h"
#include "textures/image_decoder.h"
#include "textures/texture_cache.h"
#include "tokens/tokens.h"

namespace corvale {

namespace {

// Draws a layer's children into a texture published by name, optionally keeping earlier frames in
// further textures. Init makes the surfaces and registers for device resets; script commands then
// change the fill colour, viewport, clearing and transparency. PreRender rotates the frames, lets
// the children prepare, and draws them into record 0 between BeginDrawing and EndDrawing. The
// records share the first one's depth surface, which is dropped when the device is lost and made
// again afterwards. Close undoes Init and relies on the owner and surface count still being the
// old ones.
enum RenderTargetCommand {
    CMD_SET_FILL_COLOR,
    CMD_FORCE_NO_CLEAR,
    CMD_SET_VIEWPORT,
    CMD_SET_TRANSPARENT
};
// In RenderTargetCommand order.
constexpr const char* kRenderTargetCommands[] = {"SetFillColor", "ForceNoClear", "SetViewport",
                                                 "SetTransparent"};

}  // namespace

RenderTarget::~RenderTarget() {
    RenderTarget::Close();
}

// Init calls this before it touches count_, so that the previous surfaces are the ones released.
// Layer::Close comes last because Owner() is read above it. listening_ remembers the display
// registered with, so removal does not depend on the owner.
void RenderTarget::Close() {
    if (Owner() != nullptr) {
        for (int k = 0; k < count_; ++k) surfaces_[size_t(k)].ReleaseSurface();
    }
    if (listening_ != nullptr) {
        listening_->RemoveDeviceListener(this);
        listening_ = nullptr;
    }
    Layer::Close();
}

// Record 0 keeps the bare name: with three records, glow gives glow, glow_1 and glow_2.
std::string RenderTarget::SurfaceName(const std::string& name, int index) {
    return index == 0 ? name : name + "_" + std::to_string(index);
}

int64_t RenderTargetArguments::Pixels() const {
    // The first factor is 64 bits wide and carries the whole product with it: 65536 x 65536 would
    // not fit 32 bits. Negative sides count as 0, otherwise two of them would make a positive
    // area.
    return int64_t{std::max(width, 0)} * std::max(height, 0) * count;
}

bool RenderTarget::ReadArguments(const char* arguments, RenderTargetArguments& out) {
    const char* cursor = arguments != nullptr ? arguments : "";
    char textureName[kNameCapacity];
    if (!ReadToken(textureName, sizeof textureName, cursor)) return false;
    out.textureName = textureName;
    // Each read moves the cursor on, so this order is the order of the script's arguments. The
    // second argument stands in for a missing number; a missing count gives 0, which the clamp
    // raises to 1.
    out.width = ReadInt(cursor, 512);
    out.height = ReadInt(cursor, 256);
    out.bits = ReadInt(cursor, 16);
    out.count = std::clamp(ReadInt(cursor, 0), 1, kMaxSurfaces);
    return true;
}

// The device would clamp a huge size only to its own limit (gigabytes of
// surfaces); all of a target's surfaces together get the pixel budget of the
// largest picture we load.
bool RenderTarget::FitsPixelBudget(const RenderTargetArguments& arguments) {
    return arguments.Pixels() <= kMaxImagePixels;
}

int RenderTarget::Init(DemoScript* owner, const char* name, const char* arguments) {
    Close();
    RenderTargetArguments args;
    if (!ReadArguments(arguments, args)) {
        NoteInitFailure(owner, "no texture name");
        return 1;
    }
    const int32_t width = args.width, height = args.height, bits = args.bits;
    count_ = args.count;
    if (!FitsPixelBudget(args)) {
        NoteInitFailure(owner, "render target too large");
        return 1;
    }
    forceNoClear_ = false;
    transparent_ = false;
    viewport_ = Viewport{0, 0, width, height};
    fillColour_ = 0xFF000000u;
    if (Layer::Init(owner, name) != 0) return 1;

    TextureCache* cache = owner != nullptr ? owner->Textures() : nullptr;
    if (cache == nullptr) return 1;
    for (int k = 0; k < count_; ++k) {
        std::shared_ptr<Surface> shared;
        // Record 0 passes null and makes its own depth surface; each later record takes its
        // predecessor's, so they all hold the same one. One is enough because only record 0 is
        // drawn into.
        if (k > 0) shared = surfaces_[size_t(k - 1)].Depth();
        if (surfaces_[size_t(k)].CreateSurface(*cache, width, height, bits,
                                               SurfaceName(args.textureName, k), shared) != 0) {
            NoteInitFailure(owner, "its surfaces cannot be made (" + std::to_string(width) + " x " +
                                       std::to_string(height) + " x " + std::to_string(bits) +
                                       " bits)");
            return 1;
        }
    }
    // Registered only once every surface exists, so a failed Init leaves no listener behind. The
    // owner cannot be null here, as the cache came from it.
    if (Display* display = owner->GetDisplay()) {
        listening_ = display;
        display->AddDeviceListener(this);
    }
    return 0;
}

std::span<const char* const> RenderTarget::Commands() {
    return kRenderTargetCommands;
}

int32_t RenderTarget::Command(const char* command, const char* arguments) {
    const char* cursor = arguments != nullptr ? arguments : "";
    if (NamesEqual(command, kRenderTargetCommands[CMD_SET_FILL_COLOR])) {
        // Read in separate statements because each call advances the cursor. The mask wraps (256
        // becomes 0), and alpha is stored in the top byte: 255 128 0 64 gives 0x40FF8000.
        const uint32_t red = static_cast<uint32_t>(ReadInt(cursor, 0)) & 0xFFu;
        const uint32_t green = static_cast<uint32_t>(ReadInt(cursor, 0)) & 0xFFu;
        const uint32_t blue = static_cast<uint32_t>(ReadInt(cursor, 0)) & 0xFFu;
        const uint32_t alpha = static_cast<uint32_t>(ReadInt(cursor, 0)) & 0xFFu;
        fillColour_ = alpha << 24 | red << 16 | green << 8 | blue;
        return 0;
    }
    if (NamesEqual(command, kRenderTargetCommands[CMD_FORCE_NO_CLEAR])) {
        forceNoClear_ = ReadInt(cursor, 0) != 0;
        return 0;
    }
    if (NamesEqual(command, kRenderTargetCommands[CMD_SET_VIEWPORT])) {
        SetViewportCommand(cursor);
        return 0;
    }
    if (NamesEqual(command, kRenderTargetCommands[CMD_SET_TRANSPARENT])) {
        SetTransparent(ReadInt(cursor, 0) != 0);
        return 0;
    }
    return 1;
}

// Right and bottom edges are clipped before the left and top ones.
void RenderTarget::SetViewportCommand(const char* cursor) {
    const ManagedTexture* texture = count_ > 0 ? surfaces_[0].Texture() : nullptr;
    const int64_t w = texture != nullptr ? texture->Width() : 0;
    const int64_t h = texture != nullptr ? texture->Height() : 0;
    // 64 bits keep the sums below from overflowing. On a texture 512 wide, x 500 with width 100 is
    // cut to 12, while x -10 with width 0 becomes 512 and then 502.
    int64_t x = ReadInt(cursor, 0), y = ReadInt(cursor, 0);
    int64_t width = ReadInt(cursor, 0), height = ReadInt(cursor, 0);
    if (width == 0) width = w;
    if (height == 0) height = h;
    if (x + width > w) width = w - x;
    if (y + height > h) height = h - y;
    if (x < 0) {
        width += x;
        x = 0;
    }
    if (y < 0) {
        height += y;
        y = 0;
    }
    // An empty result, as when x lies beyond the texture or there is no texture, leaves the
    // previous viewport in force.
    if (width > 0 && height > 0) {
        viewport_ = Viewport{static_cast<int32_t>(x), static_cast<int32_t>(y),
                             static_cast<int32_t>(width), static_cast<int32_t>(height)};
    }
}

// Every surface is made again in the other format; what they showed is lost.
void RenderTarget::SetTransparent(bool transparent) {
    // Without this check, repeating the command would wipe the pictures.
    if (transparent == transparent_) return;
    transparent_ = transparent;
    Display* display = Owner() != nullptr ? Owner()->GetDisplay() : nullptr;
    if (display == nullptr) return;
    for (int k = 0; k < count_; ++k) surfaces_[size_t(k)].SetTransparent(*display, transparent);
}

// Record k takes the texture of record k + 1 and the last one record 0's, so
// record 0 is drawn into the oldest frame and the others age by one.
void RenderTarget::RotateFrames() {
    // Only device textures move; the names stay with their records. From A, B, C the swaps give B,
    // A, C and then B, C, A: B is drawn into next and A, the newest, sits last.
    for (int k = 0; k + 1 < count_; ++k) {
        ManagedTexture* a = surfaces_[size_t(k)].Texture();
        ManagedTexture* b = surfaces_[size_t(k + 1)].Texture();
        if (a != nullptr && b != nullptr) a->SwapDeviceTexture(*b);
    }
}

bool RenderTarget::ChildDrawn(const Layer* child) const {
    return child->Owner() != nullptr && child->IsPlaying() && child->Parent() == this;
}

void RenderTarget::PreRender() {
    if (Owner() == nullptr || count_ == 0) return;
    RotateFrames();
    bool cover = false;
    for (auto it = Children().rbegin(); it != Children().rend(); ++it) {
        const Layer* child = *it;
        if (child->Owner() != nullptr && child->IsPlaying() && (child->Flags() & LAYER_OPAQUE)) {
            cover = true;
            break;
        }
    }
    // Nested render targets draw their own textures first.
    const std::vector<Layer*> children(Children().begin(), Children().end());
    // Walking a copy keeps the loop valid if the child list changes meanwhile. It must finish
    // before BeginDrawing, because a nested target switches the device's render target and begins
    // a scene of its own.
    for (Layer* child : children) {
        if (ChildDrawn(child)) child->PreRender();
    }

    Display* display = Owner()->GetDisplay();
    RenderSurface& surface = surfaces_[0];
    if (display == nullptr || surface.BeginDrawing(*display) != 0) return;
    ScreenCamera camera;
    camera.SetScreenCamera(viewport_.x, viewport_.y, viewport_.width, viewport_.height, 1.5f, 2.0f,
                           1.0f, 1025.0f);
    camera.SetFieldOfView(0.7853982f);
    RenderContext context;
    context.BeginContext(*display, camera);
    if (transparent_) {
        DrawTransparent(*display, context, cover, children);
    } else {
        // A fill alpha of 0 leaves the colour as it was, which after RotateFrames is the picture
        // drawn count_ frames ago.
        const uint32_t alpha = fillColour_ >> 24;
        if (cover || forceNoClear_) {
            context.ClearContext(0, 1.0f, -1);  // depth only
        } else if (alpha == 255) {
            context.ClearContext(fillColour_, 1.0f, -1);
        } else if (alpha != 0) {
            // Fades the previous picture towards the fill colour: trails.
            context.FillQuad(static_cast<float>(viewport_.x), static_cast<float>(viewport_.y),
                             static_cast<float>(viewport_.width),
                             static_cast<float>(viewport_.height), fillColour_, nullptr, 0.001f);
        }
        for (Layer* child : children) {
            if (ChildDrawn(child)) child->Render(context);
        }
    }
    surface.EndDrawing(*display);
}

// The texture holds colours multiplied by their coverage, and coverage in its
// alpha: each child adds its own over what is there (alpha = a + dest alpha x
// (1 - a)), so a panel showing the texture lays the children over whatever
// lies below exactly as if they were drawn there themselves.
void RenderTarget::DrawTransparent(Display& display, RenderContext& context, bool cover,
                                   const std::vector<Layer*>& children) {
    // Only the fill's alpha matters here; its red, green and blue are not used.
    const uint32_t alpha = fillColour_ >> 24;
    context.ClearContext(0, 1.0f, -1);  // depth
    display.SetDeviceRenderState(D3DRS_SEPARATEALPHABLENDENABLE, 1);
    display.SetDeviceRenderState(D3DRS_BLENDOPALPHA, D3DBLENDOP_ADD);
    if (!cover && !forceNoClear_) {
        if (alpha == 255) {
            RenderSurface::ClearToTransparent(display);
        } else if (alpha != 0) {
            // Fades colour and coverage alike towards transparent: trails
            // that vanish rather than darken.
            display.SetDeviceRenderState(D3DRS_SRCBLENDALPHA, D3DBLEND_ZERO);
            // Coverage is multiplied by 1 - a: with alpha 64, a value of 255 falls to about 191
            // and then 143 on successive fades.
            display.SetDeviceRenderState(D3DRS_DESTBLENDALPHA, D3DBLEND_INVSRCALPHA);
            context.FillQuad(static_cast<float>(viewport_.x), static_cast<float>(viewport_.y),
                             static_cast<float>(viewport_.width),
                             static_cast<float>(viewport_.height), alpha << 24, nullptr, 0.001f);
        }
    }
    // Set after the fade, which needs a source factor of zero. A half-covering child over half
    // coverage gives 0.5 + 0.5 x 0.5 = 0.75.
    display.SetDeviceRenderState(D3DRS_SRCBLENDALPHA, D3DBLEND_ONE);
    display.SetDeviceRenderState(D3DRS_DESTBLENDALPHA, D3DBLEND_INVSRCALPHA);
    for (Layer* child : children) {
        if (ChildDrawn(child)) child->Render(context);
    }
    // Device state outlasts this target; left on, these alpha factors would also apply to whatever
    // is drawn afterwards.
    display.SetDeviceRenderState(D3DRS_SEPARATEALPHABLENDENABLE, 0);
}

// Every record has to let go: one remaining reference keeps the shared surface alive, and Direct3D
// refuses a reset while it exists.
bool RenderTarget::OnDeviceLost(Display&) {
    for (int k = 0; k < count_; ++k) surfaces_[size_t(k)].DropDepth();
    return true;
}

bool RenderTarget::OnDeviceRestored(Display& display) {
    std::shared_ptr<Surface> shared;
    // Index order matters: record 0 remakes the surface and each later record takes it from the
    // one before. If that fails, null is handed on and drawing goes ahead without depth.
    for (int k = 0; k < count_; ++k) {
        surfaces_[size_t(k)].RestoreDepth(display, shared);
        shared = surfaces_[size_t(k)].Depth();
    }
    return true;
}

// Goes through the same parsing and naming functions as Init without making anything, so the
// listed names match those Init publishes.
void RenderTarget::ListAssets(const char* arguments, LayerAssets& assets) {
    RenderTargetArguments args;
    if (!ReadArguments(arguments, args)) return;
    for (int k = 0; k < args.count; ++k) {
        assets.publishedTextures.push_back(SurfaceName(args.textureName, k));
    }
}

}  // namespace corvale
