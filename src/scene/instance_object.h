// The render-queue entry of one mesh instance: places the mesh at its node's
// current pose and draws each subset with its material.
#pragma once

#include <cstdint>

#include "scene/render_queue.h"

namespace corvale {

class GeometryBuffer;
class Scene;
struct Instance;

class InstanceObject : public SceneObject {
public:
    // Part kinds are taken from the geometry's subsets now: PART_TRANSPARENT
    // for each subset whose material is transparent, PART_OPAQUE for every
    // other. Nothing is owned.
    InstanceObject(Scene& scene, Instance& instance, GeometryBuffer& geometry);

    // Sets the world transform from the node's pose, then draws one subset, or
    // every opaque (-1) or every transparent (-2) subset in index order.
    void Draw(RenderContext& context, int32_t part) override;
    int32_t PartCount() const override;
    bool IsPartTransparent(int32_t part) const override;
    const Material* PartMaterial(int32_t part) const override;
    // Minus the view-space z of the node's position under the view matrix the
    // Display remembers.
    float Depth(RenderContext& context) override;
    uint32_t PartKinds() const override { return partKinds_; }

    const Instance& GetInstance() const { return instance_; }

private:
    void DrawPart(RenderContext& context, int32_t part, bool lit, bool scaled);

    Scene& scene_;
    Instance& instance_;
    GeometryBuffer& geometry_;
    uint32_t partKinds_ = 0;
};

}  // namespace corvale
