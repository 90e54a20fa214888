// Fire3D: a volumetric fire seen by a camera that circles it. The heat volume
// and its particles (FireGrid) advance with every update; each draw moves the
// camera a step along its circle and shows the particles as additive point
// sprites of "FirePart.tga", coloured by the heat they are in.
//
// No arguments, no commands. A missing picture draws untextured points.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "effects/fire_grid.h"
#include "render/render_state_block.h"
#include "scene/transform.h"
#include "script/layer.h"

namespace corvale {

class ManagedTexture;
struct LayerAssets;

// The picture every particle shows.
inline constexpr const char* kFirePicture = "FirePart.tga";

// Where the orbiting camera stands at angle `theta`: 350 units from the
// fire's centre (64, 64, 64), 0.5 radians above its floor plane.
Vector3 FireCameraEye(float theta);

class Fire3D : public Layer {
public:
    Fire3D();
    ~Fire3D() override;

    // Returns the picture to the texture cache, then closes the layer.
    void Close() override;
    // One simulation step (FireGrid::Update), then the local time.
    void Update(uint32_t elapsed) override;
    // Advances the shared camera angle by 0.01, looks at the fire from there
    // and draws the 9000 particles as 16-pixel point sprites, added to what
    // lies below with their alpha as weight. World transform: identity.
    void Render(RenderContext& context) override;
    // Acquires the picture (a missing one is not a failure), fills the floor
    // with cold cells, respawns every particle and fills the palette. 0.
    int Init(DemoScript* owner, const char* name, const char* arguments);

    // The picture every NEW line of this class uses.
    static void ListAssets(const char* arguments, LayerAssets& assets);
    // None: a fire takes no commands.
    static std::span<const char* const> Commands() { return {}; }
    // The camera angle all fires share, 0 at program start.
    static float CameraAngle();
    static void SetCameraAngle(float theta);

    FireGrid& Grid() { return *grid_; }
    const FireGrid& Grid() const { return *grid_; }
    ManagedTexture* Picture() const { return texture_; }
    const RenderStateBlock& Block() const { return block_; }

private:
    // Position and ARGB colour: the point vertex format (XYZ | DIFFUSE).
    struct PointVertex {
        float x, y, z;
        uint32_t colour;
    };

    ManagedTexture* texture_ = nullptr;
    RenderStateBlock block_;
    std::unique_ptr<FireGrid> grid_;
    std::vector<PointVertex> vertices_;
};

}  // namespace corvale
