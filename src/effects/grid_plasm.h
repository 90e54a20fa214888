// GridPlasm: one picture warped over the whole screen through a 33 x 33 grid
// of screen-space vertices. Every frame a generator (Sine, Frost, Circle,
// PatDisplace, FadePlasm) rewrites the vertices from the parameters and a
// phase that grows by 7 per second; when the result is fully opaque the
// layer draws without blending and marks itself LAYER_OPAQUE, so frame
// composition can skip what lies behind it.
//
// Arguments: centreX, centreY, swing, phase, texScale, twist (floats, 0 by
// default), then the picture name (required).
// Commands: BLEND base swing, ANG phase, MODE word, OTHER (back to Sine).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "effects/plasma_generators.h"
#include "render/render_state_block.h"
#include "scene/geometry_buffer.h"
#include "script/layer.h"

namespace corvale {

class ManagedTexture;
struct LayerAssets;

class GridPlasm : public Layer {
public:
    ~GridPlasm() override;

    // Returns the picture, destroys the grid, then closes the layer.
    void Close() override;
    // BLEND, ANG, MODE, OTHER (ASCII case ignored); 1 only for MODE without
    // a word, 0 otherwise.
    int32_t Command(const char* command, const char* arguments) override;
    // The names Command knows, as scripts spell them; it ignores any other.
    static std::span<const char* const> Commands();
    // Local time and phase advance (only with an owner while playing).
    void Update(uint32_t elapsed) override;
    // Draws the grid with the picture (only with an owner while playing).
    void Render(RenderContext& context) override;
    // Rebuilds the vertices with the mode's generator and chooses blending and
    // LAYER_OPAQUE from the result. Keeps the last vertices if the grid
    // cannot be locked.
    void PreRender() override;
    // Reads the arguments, makes the picture's texture and the grid (cells of
    // the applied mode's size / 32). 1 without a picture name, when the
    // picture cannot be read, or when the grid cannot be made or locked.
    virtual int Init(DemoScript* owner, const char* name, const char* arguments);

    // The picture a NEW line's arguments name.
    static void ListAssets(const char* arguments, LayerAssets& assets);
    // The mode a MODE word selects (ASCII case ignored).
    static int32_t ModeOf(const char* word);

    const PlasmaParameters& Parameters() const { return parameters_; }
    int32_t Mode() const { return mode_; }
    ManagedTexture* Picture() const { return texture_; }
    const RenderStateBlock& Block() const { return block_; }
    const GeometryBuffer& Grid() const { return grid_; }

private:
    PlasmaParameters parameters_;
    ManagedTexture* texture_ = nullptr;
    GeometryBuffer grid_;
    RenderStateBlock block_;
    int32_t mode_ = PLASMA_SINE;
    std::vector<PlasmaVertex> vertices_;  // staging for the locked buffer
};

}  // namespace corvale
