// Instance objects: part kinds, world transform, and each subset drawn with
// its material as a render-state block and a device material.
#include "scene/instance_object.h"

#include <cmath>

#include "display/display.h"
#include "render/render_context.h"
#include "render/render_state_block.h"
#include "scene/geometry_buffer.h"
#include "scene/scene.h"
#include "scene/scene_renderer.h"

namespace corvale {
namespace {

// Scale counts only when it is clearly not 1 on all three axes.
bool IsScaled(const Vector3& s) {
    // A scale of (2, 2, 1) fails on z, so the node is drawn unscaled; (2, 2, 2) passes.
    return std::fabs(s.x - 1.0f) > 0.01f && std::fabs(s.y - 1.0f) > 0.01f &&
           std::fabs(s.z - 1.0f) > 0.01f;
}

// Without a material the wire colour serves as diffuse and ambient, with a grey highlight. Its
// power of 38.4 equals a shininess of 0.3 on the 128 scale used for real materials.
DeviceMaterial MaterialFor(const Material* m, uint32_t wireColor) {
    DeviceMaterial d{};
    if (m != nullptr) {
        d.diffuse = ColorValueFromArgb(m->diffuse);
        d.ambient = ColorValueFromArgb(m->ambient);
        d.specular = ScaledColor(m->specular, m->shininessStrength);
        d.power = m->shininess * 128.0f;
    } else {
        d.diffuse = ColorValueFromArgb(wireColor);
        d.ambient = d.diffuse;
        d.specular = {0.7f, 0.7f, 0.7f, 1.0f};
        d.power = 38.4f;
    }
    return d;
}

}  // namespace

// The part kinds are computed once here and the render queue picks its passes by them, so subset
// materials must be set before the object is made. A geometry without subsets gives 0, and the
// queue then draws nothing for it.
InstanceObject::InstanceObject(Scene& scene, Instance& instance, GeometryBuffer& geometry)
    : scene_(scene), instance_(instance), geometry_(geometry) {
    for (int32_t i = 0; i < geometry_.SubsetCount(); ++i) {
        partKinds_ |= IsPartTransparent(i) ? PART_TRANSPARENT : PART_OPAQUE;
    }
}

int32_t InstanceObject::PartCount() const {
    return geometry_.SubsetCount();
}

bool InstanceObject::IsPartTransparent(int32_t part) const {
    const Material* material = geometry_.SubsetMaterial(part);
    return material != nullptr && material->transparent;
}

const Material* InstanceObject::PartMaterial(int32_t part) const {
    return geometry_.SubsetMaterial(part);
}

void InstanceObject::Draw(RenderContext& context, int32_t part) {
    Display* display = context.GetDisplay();
    const Node* node = instance_.node;
    // DrawPart dereferences the display without a test of its own and relies on this check.
    if (display == nullptr || node == nullptr) return;

    const bool scaled = IsScaled(node->scale);
    Matrix4x3 world = MatrixFromQuaternion(node->rotation);
    if (scaled) {
        const float s[3] = {node->scale.x, node->scale.y, node->scale.z};
        for (int row = 0; row < 3; ++row) {
            // Vectors are rows here, so multiplying row i by scale i scales along the mesh's own
            // axes before the rotation. Row 3 holds the translation and stays unscaled.
            for (int col = 0; col < 3; ++col) world.m[row][col] *= s[row];
        }
    }
    world.m[3][0] = node->position.x;
    world.m[3][1] = node->position.y;
    world.m[3][2] = node->position.z;
    display->SetWorldMatrix(&world.m[0][0]);

    const bool lit = IsSceneLit(scene_);
    // A valid index draws that part whether it is opaque or transparent; the filter below serves
    // the two group numbers.
    if (part >= 0 && part < PartCount()) {
        DrawPart(context, part, lit, scaled);
        return;
    }
    for (int32_t i = 0; i < PartCount(); ++i) {
        const bool transparent = IsPartTransparent(i);
        if ((part == kAllOpaqueParts && transparent) ||
            (part == kAllTransparentParts && !transparent)) {
            continue;
        }
        DrawPart(context, i, lit, scaled);
    }
}

void InstanceObject::DrawPart(RenderContext& context, int32_t part, bool lit, bool scaled) {
    Display& display = *context.GetDisplay();
    const Material* m = geometry_.SubsetMaterial(part);

    RenderStateBlock block;
    block.SetDefaults("");
    StateSet& set = block.sets[0];
    if (m != nullptr && m->diffuseTexture != nullptr) {
        set.stages[0].texture = m->diffuseTexture->texture;
    } else {
        // An untextured part takes its colour from the texture factor. When lit, a material's
        // diffuse already reaches the device through MaterialFor, so the factor is white rather
        // than applying it again.
        set.textureFactor = m == nullptr ? instance_.wireColor : lit ? 0xFFFFFFFFu : m->diffuse;
        set.stages[0].colorArg2 = D3DTA_TFACTOR;
        set.stages[0].alphaArg2 = D3DTA_TFACTOR;
    }
    if (m != nullptr && m->environmentTexture != nullptr) {
        // The reflection is added to the lit or textured colour; alpha stays stage 0's.
        StageSetup& env = set.stages[1];
        env.texture = m->environmentTexture->texture;
        env.colorOp = D3DTOP_ADD;
        env.alphaOp = D3DTOP_SELECTARG1;
        // The flag makes the device generate coordinates from the view-space reflection vector, so
        // the mesh needs no second set; the 1 in the low bits then only selects the wrap mode.
        env.texCoordIndex = D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR | 1;
    }
    if (m != nullptr && m->transparent) {
        set.srcBlend = D3DBLEND_SRCALPHA;
        set.destBlend = D3DBLEND_INVSRCALPHA;
    }
    if (lit) {
        set.lighting = 1;
        if (Device* device = display.GetDevice()) {
            device->SetMaterial(MaterialFor(m, instance_.wireColor));
        }
    }
    // Lighting needs unit-length normals, and a scaled world matrix changes their length, which
    // also affects generated reflection coordinates. The condition groups as (lit || scaled) ? 1 :
    // 0.
    SetRenderStateIfChanged(display, D3DRS_NORMALIZENORMALS, lit || scaled ? 1 : 0);
    block.Apply(display, 0);
    geometry_.DrawSubset(&display, part);
}

float InstanceObject::Depth(RenderContext& context) {
    const Display* display = context.GetDisplay();
    if (display == nullptr || instance_.node == nullptr) return 0.0f;
    const float* v = display->ViewMatrix();
    const Vector3& p = instance_.node->position;
    // Elements 2, 5, 8 and 11 are the z column of the 4x3 view matrix. With an unrotated view and
    // v[11] = 10, nodes at z 5 and 20 give -15 and -30, so the farther one sorts first. Only the
    // node's position counts, not the mesh's extent.
    return -(p.x * v[2] + p.y * v[5] + p.z * v[8] + v[11]);
}

}  // namespace corvale
