/*
 * Translates a StateSet into Direct3D states and sends them through the Display. Apply picks one
 * set, hands its two texture stages to ApplyStage, closes the stage after them and then sends the
 * render states. States pass through three small helpers or the same compare-then-set pattern, so
 * a value the Display already remembers costs no device call. Some device states are not stored in
 * the set but derived from it: the blend and alpha test switches and the texture transform flags.
 */
#include "render/render_state_block.h"

#include <cstring>

#include "display/display.h"
#include "textures/managed_texture.h"

namespace corvale {
namespace {

// Positional, in the field order of StageSetup. Stage 0 multiplies texture and diffuse, because
// D3DTA_CURRENT means the diffuse colour in the first stage; stage 1 is off but already points at
// coordinate set 1.
constexpr StageSetup kStageDefaults[2] = {
    {nullptr, D3DTA_CURRENT, D3DTA_TEXTURE, D3DTOP_MODULATE, D3DTA_CURRENT, D3DTA_TEXTURE,
     D3DTOP_MODULATE, 0, 0},
    {nullptr, D3DTA_CURRENT, D3DTA_TEXTURE, D3DTOP_DISABLE, D3DTA_CURRENT, D3DTA_TEXTURE,
     D3DTOP_DISABLE, 0, 1},
};

// Positional too: a field added to StateSet needs its value at the same place here. The alpha
// reference of 128 has no effect until alphaFunc is something other than ALWAYS.
constexpr StateSet kSetDefaults = {
    {kStageDefaults[0], kStageDefaults[1]},
    D3DFILL_SOLID,
    D3DBLEND_ONE,
    D3DBLEND_ZERO,
    D3DCMP_LESSEQUAL,
    1,
    D3DCMP_ALWAYS,
    128,
    D3DCULL_CCW,
    0,
    D3DSHADE_GOURAUD,
    0xFFFFFFFF,
};

void StageState(Display& display, uint32_t stage, TextureStageStateType type, uint32_t value) {
    if (display.StageStateDiffers(stage, type, value)) {
        display.SetDeviceStageState(stage, type, value);
    }
}

void SamplerState(Display& display, uint32_t sampler, SamplerStateType type, uint32_t value) {
    if (display.SamplerStateDiffers(sampler, type, value)) {
        display.SetDeviceSamplerState(sampler, type, value);
    }
}

void RenderState(Display& display, RenderStateType state, uint32_t value) {
    if (display.RenderStateDiffers(state, value)) display.SetDeviceRenderState(state, value);
}

// The low three bits of the index name a coordinate set and the generation mode sits above them,
// so D3DTSS_TCI_CAMERASPACENORMAL | 1 still counts as generated. Camera-space position does not
// count and gets no sphere-map transform.
bool GeneratesCoordinates(uint32_t texCoordIndex) {
    const uint32_t mode = texCoordIndex & ~7u;
    return mode == D3DTSS_TCI_CAMERASPACENORMAL || mode == D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR;
}

}  // namespace

const float kSphereMapMatrix[4][4] = {
    {0.5f, 0.0f, 0.0f, 0.0f},
    {0.0f, -0.5f, 0.0f, 0.0f},
    {0.0f, 0.0f, 0.0f, 0.0f},
    {0.0f, 0.5f, 0.0f, 0.0f},
};

// Fills the sets but leaves valid_ at 0: the block can be applied at once, yet IsValid reports 0
// until SetDefaults has run.
RenderStateBlock::RenderStateBlock() {
    for (StateSet& set : sets) set = kSetDefaults;
}

RenderStateBlock::~RenderStateBlock() {
    valid_ = 0;
}

// Discards every change made to the sets, so callers adjust them afterwards. Reading at most 31
// characters leaves room for the terminator: a 40-character name gives length 31 and the zero goes
// to name_[31]. A null name is stored as empty.
int RenderStateBlock::SetDefaults(const char* name) {
    valid_ = 0;
    const size_t length = name ? strnlen(name, kNameCapacity - 1) : 0;
    std::memcpy(name_, name ? name : "", length);
    name_[length] = '\0';
    valid_ = 1;
    for (StateSet& set : sets) set = kSetDefaults;
    return 0;
}

void RenderStateBlock::ApplyStage(Display& display, uint32_t stage, const StageSetup& setup) {
    StageState(display, stage, D3DTSS_COLORARG1, setup.colorArg1);
    StageState(display, stage, D3DTSS_COLORARG2, setup.colorArg2);
    StageState(display, stage, D3DTSS_ALPHAARG1, setup.alphaArg1);
    StageState(display, stage, D3DTSS_ALPHAARG2, setup.alphaArg2);
    StageState(display, stage, D3DTSS_COLOROP, setup.colorOp);
    StageState(display, stage, D3DTSS_ALPHAOP, setup.alphaOp);
    StageState(display, stage, D3DTSS_TEXCOORDINDEX, setup.texCoordIndex);

    const uint32_t address = setup.clamp ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
    SamplerState(display, stage, D3DSAMP_ADDRESSU, address);
    SamplerState(display, stage, D3DSAMP_ADDRESSV, address);

    // The sphere-map matrix is loaded only when the stage switches into
    // generated coordinates; leaving them keeps the matrix, unused.
    if (GeneratesCoordinates(setup.texCoordIndex)) {
        // The remembered COUNT2 flag doubles as the sign that this stage has its matrix, so a
        // stage that stays in generated coordinates does not load it again.
        if (display.StageStateDiffers(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2)) {
            display.SetDeviceStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
            DeviceMatrix matrix;
            std::memcpy(matrix.m, kSphereMapMatrix, sizeof(matrix.m));
            display.GetDevice()->SetTransform(
                static_cast<TransformStateType>(D3DTS_TEXTURE0 + stage), matrix);
        }
    } else if (display.StageStateDiffers(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE)) {
        display.SetDeviceStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    }

    // Sent every time: the managed texture may have been made again since.
    display.SetDeviceTexture(stage, setup.texture ? setup.texture->DeviceTexture() : nullptr);
}

// An index outside 0 to 3 or a missing device is ignored without a report. valid_ is not
// consulted.
void RenderStateBlock::Apply(Display& display, int setIndex) {
    if (setIndex < 0 || setIndex >= kSetCount || !display.GetDevice()) return;
    const StateSet& set = sets[setIndex];
    ApplyStage(display, 0, set.stages[0]);
    ApplyStage(display, 1, set.stages[1]);
    // A set may switch both of its stages on; disabling stage 2 ends the chain there, so an
    // operation left in a later stage cannot alter the result.
    StageState(display, 2, D3DTSS_COLOROP, D3DTOP_DISABLE);
    StageState(display, 2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);

    // ONE with ZERO just replaces the target, so blending can be off for the same picture.
    // SRCALPHA with INVSRCALPHA, or any other pair, turns it on.
    const bool opaque = set.srcBlend == D3DBLEND_ONE && set.destBlend == D3DBLEND_ZERO;
    RenderState(display, D3DRS_FILLMODE, set.fillMode);
    RenderState(display, D3DRS_ALPHABLENDENABLE, opaque ? 0 : 1);
    RenderState(display, D3DRS_SRCBLEND, set.srcBlend);
    RenderState(display, D3DRS_DESTBLEND, set.destBlend);
    RenderState(display, D3DRS_ZFUNC, set.zFunc);
    RenderState(display, D3DRS_ZWRITEENABLE, set.zWrite);
    // With D3DCMP_GREATEREQUAL and the default reference, for instance, the test is on and pixels
    // of alpha 128 to 255 pass.
    RenderState(display, D3DRS_ALPHATESTENABLE, set.alphaFunc != D3DCMP_ALWAYS ? 1 : 0);
    RenderState(display, D3DRS_ALPHAFUNC, set.alphaFunc);
    RenderState(display, D3DRS_ALPHAREF, set.alphaRef);
    RenderState(display, D3DRS_CULLMODE, set.cullMode);
    RenderState(display, D3DRS_LIGHTING, set.lighting);
    RenderState(display, D3DRS_SHADEMODE, set.shadeMode);
    RenderState(display, D3DRS_TEXTUREFACTOR, set.textureFactor);
}

}  // namespace corvale
