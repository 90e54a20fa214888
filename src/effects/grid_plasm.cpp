// GridPlasm: arguments, picture, grid buffers, commands and blending.
#include "effects/grid_plasm.h"

#include <cstring>

#include "display/display.h"
#include "render/render_context.h"
#include "script/demo_script.h"
#include "script/layer_assets.h"
#include "textures/texture_cache.h"
#include "tokens/tokens.h"

namespace corvale {
namespace {

// Warps one picture over a grid of screen vertices whose positions are regenerated on the CPU.
// Init reads the script arguments, acquires the picture and writes the face indices once; from
// then on only the vertices change. Command and Update alter the parameters, PreRender turns them
// into vertices and picks the blending, and Render draws what PreRender left in the grid and the
// state block.
constexpr int kPictureNameCapacity = 1000;
constexpr int kModeWordCapacity = 500;

// Values index kPlasmCommands, so both lists must change together.
enum PlasmCommand { CMD_BLEND, CMD_ANG, CMD_MODE, CMD_OTHER };
// In PlasmCommand order.
constexpr const char* kPlasmCommands[] = {"BLEND", "ANG", "MODE", "OTHER"};

// Advances the caller's cursor, so the order of calls is the order of the script's numbers.
float ReadParameter(const char*& cursor) {
    return LimitPlasmaParameter(ReadFloat(cursor, 0.0f));
}

}  // namespace

std::span<const char* const> GridPlasm::Commands() {
    return kPlasmCommands;
}

GridPlasm::~GridPlasm() {
    GridPlasm::Close();
}

// The picture goes back through the owner's cache, so this must run before Layer::Close. Clearing
// texture_ keeps a second Close from releasing it twice, and the state block must not keep the old
// pointer either.
void GridPlasm::Close() {
    if (Owner() != nullptr) {
        if (texture_ != nullptr) {
            if (TextureCache* cache = Owner()->Textures()) cache->Release(texture_);
        }
        grid_.Destroy();
    }
    texture_ = nullptr;
    block_.sets[0].stages[0].texture = nullptr;
    Layer::Close();
}

int GridPlasm::Init(DemoScript* owner, const char* name, const char* arguments) {
    // Closing before Layer::Init takes the new owner returns an earlier picture to the cache it
    // came from.
    Close();
    Layer::Init(owner, name);
    const char* cursor = arguments != nullptr ? arguments : "";
    // The arguments come in another order than the parameters are kept.
    parameters_ = PlasmaParameters{};
    parameters_.centreX = ReadParameter(cursor);
    parameters_.centreY = ReadParameter(cursor);
    parameters_.swing = ReadParameter(cursor);
    parameters_.phase = ReadParameter(cursor);
    parameters_.texScale = ReadParameter(cursor);
    parameters_.twist = ReadParameter(cursor);
    parameters_.blendSwing = 0.1f;
    parameters_.blendBase = 0.0f;
    mode_ = PLASMA_SINE;

    char picture[kPictureNameCapacity];
    TextureCache* cache = owner != nullptr ? owner->Textures() : nullptr;
    const bool named = ReadToken(picture, sizeof picture, cursor);
    if (named && cache != nullptr) texture_ = cache->Acquire(picture, 0);
    block_.SetDefaults("");
    StateSet& set = block_.sets[0];
    set.zWrite = 0;
    set.zFunc = D3DCMP_ALWAYS;
    set.stages[0].texture = texture_;

    Display* display = owner != nullptr ? owner->GetDisplay() : nullptr;
    // The tests run left to right, so display is known to be non-null when it is dereferenced. A
    // nonzero result from CreateDeviceTexture counts as failure.
    if (texture_ == nullptr || display == nullptr || texture_->CreateDeviceTexture(*display)) {
        NoteInitFailure(owner, !named               ? "no picture after the six numbers"
                               : display == nullptr ? "no display"
                                                    : FileFailure("picture", picture));
        Close();
        return 1;
    }
    if (const int result = grid_.Create(display, kScreenVertexFvf, kPlasmaVertexCount,
                                        kPlasmaFaceCount, kScreenVertexStride, 1);
        result != 0) {
        Close();
        return result;
    }
    // 33 vertices a side span 32 cells; a 640 pixel wide mode gives cells 20 pixels wide.
    parameters_.cellWidth = static_cast<float>(display->AppliedMode().width) / 32.0f;
    parameters_.cellHeight = static_cast<float>(display->AppliedMode().height) / 32.0f;

    uint16_t* indices = grid_.LockFaces(0, -1);
    if (indices == nullptr) {
        Close();
        return 1;
    }
    WritePlasmaIndices(indices);
    grid_.UnlockFaces();
    vertices_.resize(kPlasmaVertexCount);
    return 0;
}

// BLEND takes the base first, then the swing, and a number left out is read with the default 0
// rather than keeping its old value. MODE without a word leaves the mode as it was.
int32_t GridPlasm::Command(const char* command, const char* arguments) {
    const char* cursor = arguments != nullptr ? arguments : "";
    if (NamesEqual(command, kPlasmCommands[CMD_BLEND])) {
        parameters_.blendBase = ReadParameter(cursor);
        parameters_.blendSwing = ReadParameter(cursor);
    } else if (NamesEqual(command, kPlasmCommands[CMD_ANG])) {
        parameters_.phase = ReadParameter(cursor);
    } else if (NamesEqual(command, kPlasmCommands[CMD_MODE])) {
        char word[kModeWordCapacity];
        if (!ReadToken(word, sizeof word, cursor)) return 1;
        mode_ = ModeOf(word);
    } else if (NamesEqual(command, kPlasmCommands[CMD_OTHER])) {
        mode_ = PLASMA_SINE;
    }
    return 0;
}

// The index in kWords is itself the mode number, so the word order is fixed by the PLASMA_ values.
// An unknown word gives PLASMA_OTHER, not an error.
int32_t GridPlasm::ModeOf(const char* word) {
    static const char* const kWords[] = {"Sine", "Frost", "Circle", "PatDisplace", "FadePlasm"};
    for (int32_t mode = 0; mode < 5; ++mode) {
        if (NamesEqual(word, kWords[mode])) return mode;
    }
    return PLASMA_OTHER;
}

void GridPlasm::Update(uint32_t elapsed) {
    if (Owner() == nullptr || !IsPlaying()) return;
    localTime_ += elapsed;
    // A 20 ms update adds 0.14 to the phase before limiting.
    parameters_.phase =
        LimitPlasmaParameter(parameters_.phase + 0.007f * static_cast<float>(elapsed));
}

void GridPlasm::Render(RenderContext& context) {
    if (Owner() == nullptr || !IsPlaying()) return;
    Display* display = context.GetDisplay();
    if (display == nullptr) return;
    block_.Apply(*display, 0);
    grid_.DrawSubset(display, 0);
}

// Must run before Render in a frame. If the lock fails, the blending and LAYER_OPAQUE stay as they
// were too, matching the vertices kept.
void GridPlasm::PreRender() {
    uint8_t* locked = grid_.LockVertices(0, -1);
    if (locked == nullptr) return;
    StateSet& set = block_.sets[0];
    set.alphaFunc = D3DCMP_ALWAYS;
    vertices_.resize(kPlasmaVertexCount);
    const bool translucent = GeneratePlasma(mode_, parameters_, localTime_, vertices_.data());
    // The grid was created for kPlasmaVertexCount vertices of kScreenVertexStride bytes, so
    // PlasmaVertex must have that size for the copy to fit.
    std::memcpy(locked, vertices_.data(), vertices_.size() * sizeof(PlasmaVertex));
    grid_.UnlockVertices();
    if (translucent) {
        set.srcBlend = D3DBLEND_SRCALPHA;
        set.destBlend = D3DBLEND_INVSRCALPHA;
        flags_ &= ~uint32_t{LAYER_OPAQUE};
    } else {
        set.srcBlend = D3DBLEND_ONE;
        set.destBlend = D3DBLEND_ZERO;
        flags_ |= LAYER_OPAQUE;
    }
}

void GridPlasm::ListAssets(const char* arguments, LayerAssets& assets) {
    const char* cursor = arguments != nullptr ? arguments : "";
    // Skips the six numbers Init reads before the picture name; the two counts must agree.
    for (int parameter = 0; parameter < 6; ++parameter) ReadFloat(cursor, 0.0f);
    char picture[kPictureNameCapacity];
    if (ReadToken(picture, sizeof picture, cursor) && picture[0] != '\0') {
        assets.pictures.emplace_back(picture);
    }
}

}  // namespace corvale
