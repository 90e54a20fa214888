// How one kind of thing is drawn: two texture stages, sampler addressing,
// blending, depth, alpha test, culling, lighting, shading and the texture
// factor. Apply sends only the states that differ from what the Display
// remembers, so drawing many things with similar settings costs few changes.
#pragma once

#include <cstdint>

namespace corvale {

class Display;
class ManagedTexture;

struct StageSetup {
    ManagedTexture* texture;  // not owned; null draws untextured
    uint8_t colorArg1;        // D3DTA_*
    uint8_t colorArg2;
    uint8_t colorOp;  // D3DTOP_*
    uint8_t alphaArg1;
    uint8_t alphaArg2;
    uint8_t alphaOp;
    uint8_t clamp;           // 0: wrap u and v, else clamp
    uint32_t texCoordIndex;  // coordinate set, optionally with a D3DTSS_TCI_* flag
};

struct StateSet {
    StageSetup stages[2];
    uint8_t fillMode;  // D3DFILL_*
    uint8_t srcBlend;  // D3DBLEND_*; ONE with ZERO means no blending
    uint8_t destBlend;
    uint8_t zFunc;  // D3DCMP_*
    uint8_t zWrite;
    uint8_t alphaFunc;  // D3DCMP_*; anything but ALWAYS switches the alpha test on
    uint8_t alphaRef;
    uint8_t cullMode;  // D3DCULL_*
    uint8_t lighting;
    uint8_t shadeMode;       // D3DSHADE_*
    uint32_t textureFactor;  // ARGB
};

class RenderStateBlock {
public:
    static constexpr int kSetCount = 4;
    static constexpr int kNameCapacity = 32;  // 31 characters

    RenderStateBlock();
    virtual ~RenderStateBlock();

    // Sends set `setIndex` to the display's device: every state that differs
    // from the remembered one, and the stage textures always.
    virtual void Apply(Display& display, int setIndex);
    // 1 after SetDefaults, 0 before and after the block's life.
    virtual uint32_t IsValid() const { return valid_; }

    // Names the block (at most 31 characters kept) and fills every set with
    // the defaults: one texture modulated by the diffuse colour, no blending,
    // depth test LESSEQUAL with writes, no alpha test, CCW culling, no
    // lighting, Gouraud shading, white texture factor. Returns 0.
    int SetDefaults(const char* name);
    const char* Name() const { return name_; }

    // All owners use set 0; the others keep their defaults.
    StateSet sets[kSetCount];

private:
    void ApplyStage(Display& display, uint32_t stage, const StageSetup& setup);

    char name_[kNameCapacity] = {};
    uint32_t valid_ = 0;
};

// Generated camera-space vectors to sphere-map coordinates: u = x / 2,
// v = 1/2 - y / 2 (row-vector convention, rows top to bottom).
extern const float kSphereMapMatrix[4][4];

}  // namespace corvale
