// Scene drawing: camera, lights, and each instance's subsets with their
// materials turned into render-state blocks and device materials.
#include "scene/scene_renderer.h"

#include "display/display.h"
#include "render/render_context.h"
#include "scene/scene.h"

namespace corvale {
namespace {

constexpr uint32_t kMaxSceneLights = 8;

const Camera* FirstCamera(const Scene& scene) {
    for (const Camera& camera : scene.cameras) {
        if (camera.node != nullptr) return &camera;
    }
    return nullptr;
}

// The inverse of the node's pose without its scale.
Matrix4x3 ViewFromNode(const Node& node) {
    const Quaternion& q = node.rotation;
    Matrix4x3 view = MatrixFromQuaternion({-q.x, -q.y, -q.z, q.w});
    const Vector3 moved = TransformPoint(node.position, view);
    view.m[3][0] = -moved.x;
    view.m[3][1] = -moved.y;
    view.m[3][2] = -moved.z;
    return view;
}

void SetUpCamera(const Camera& camera, RenderContext& context, Display& display) {
    context.Camera().SetFieldOfView(camera.fov);
    context.ApplyCamera();
    const Matrix4x3 view = ViewFromNode(*camera.node);
    display.SetViewMatrix(&view.m[0][0]);
}

// Enables the first lights that are on, up to eight, as point lights; returns
// how many. Lights enabled earlier at higher indices stay as they were.
uint32_t SetUpLights(const Scene& scene, Device& device) {
    uint32_t enabled = 0;
    for (const Light& light : scene.lights) {
        if (enabled >= kMaxSceneLights) break;
        if (!light.isOn || light.node == nullptr) continue;
        DeviceLight d{};
        d.type = D3DLIGHT_POINT;
        if (light.doDiffuse) d.diffuse = ScaledColor(light.color, light.intensity);
        // Specular follows the diffuse colour, so it is dark without doDiffuse.
        if (light.doSpecular) d.specular = d.diffuse;
        d.position = {light.node->position.x, light.node->position.y, light.node->position.z};
        d.range = 5000.0f;
        d.falloff = 1.0f;
        d.attenuation0 = 1.0f;
        device.SetLight(enabled, d);
        device.LightEnable(enabled, true);
        ++enabled;
    }
    return enabled;
}

}  // namespace

ColorValue ScaledColor(uint32_t argb, float factor) {
    const ColorValue c = ColorValueFromArgb(argb);
    return {c.r * factor, c.g * factor, c.b * factor, c.a * factor};
}

bool IsSceneLit(const Scene& scene) {
    for (const Light& light : scene.lights) {
        if (light.node != nullptr) return true;
    }
    return false;
}

void SetRenderStateIfChanged(Display& display, RenderStateType state, uint32_t value) {
    if (display.RenderStateValue(state) != value) display.SetDeviceRenderState(state, value);
}

void DrawScene(Scene& scene, RenderContext& context) {
    Display* display = context.GetDisplay();
    if (!scene.IsLoaded() || display == nullptr) return;
    Device* device = display->GetDevice();
    if (device == nullptr) return;

    if (const Camera* camera = FirstCamera(scene)) SetUpCamera(*camera, context, *display);
    if (SetUpLights(scene, *device) > 0) {
        SetRenderStateIfChanged(*display, D3DRS_AMBIENT, scene.ambientColor);
    }
    scene.renderQueue.DrawQueue(context);
}

}  // namespace corvale
