// Fire3D: picture and render states, the orbiting camera and the point
// sprites.
#include "effects/fire3d.h"

#include <cmath>

#include "display/display.h"
#include "render/render_context.h"
#include "script/demo_script.h"
#include "script/layer_assets.h"
#include "textures/texture_cache.h"

namespace corvale {
namespace {

// Shared by every fire: two fires drawn in one frame turn it twice as fast.
float cameraAngle = 0.0f;

constexpr float kOrbitRadius = 350.0f;
constexpr float kOrbitElevation = 0.5f;
constexpr float kSpriteSize = 16.0f;  // pixels
// Has to describe PointVertex field for field: three position floats, then the packed colour.
constexpr uint32_t kPointFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;

}  // namespace

// The height is measured from y = 0 and stays at about 168, while x and z circle 64 at a radius of
// about 307. At theta = 0 the eye is near (371, 168, 64).
Vector3 FireCameraEye(float theta) {
    const float horizontal = kOrbitRadius * std::cos(kOrbitElevation);
    return {64.0f + horizontal * std::cos(theta), kOrbitRadius * std::sin(kOrbitElevation),
            64.0f + horizontal * std::sin(theta)};
}

Fire3D::Fire3D() : grid_(std::make_unique<FireGrid>()) {}

Fire3D::~Fire3D() {
    Fire3D::Close();
}

// The picture goes back first, since that needs the owner's cache. Clearing texture_ lets Close
// run again, from Init or the destructor, without a second release.
void Fire3D::Close() {
    if (Owner() != nullptr && texture_ != nullptr) {
        if (TextureCache* cache = Owner()->Textures()) cache->Release(texture_);
    }
    texture_ = nullptr;
    Layer::Close();
}

int Fire3D::Init(DemoScript* owner, const char* name, const char*) {
    // A repeated Init hands back the picture of the previous one before acquiring again.
    Close();
    if (Layer::Init(owner, name) != 0) return 1;
    TextureCache* cache = owner != nullptr ? owner->Textures() : nullptr;
    texture_ = cache != nullptr ? cache->Acquire(kFirePicture, 0) : nullptr;
    // A picture that cannot be read leaves the points untextured.
    Display* display = owner != nullptr ? owner->GetDisplay() : nullptr;
    if (texture_ != nullptr && display != nullptr) texture_->CreateDeviceTexture(*display);

    block_.SetDefaults("");
    StateSet& set = block_.sets[0];
    set.stages[0].texture = texture_;
    // Additive blending gives the same sum in any order, so the particles are drawn unsorted. With
    // depth writes off, near ones don't hide those behind them.
    set.srcBlend = D3DBLEND_SRCALPHA;
    set.destBlend = D3DBLEND_ONE;
    set.zWrite = 0;

    grid_->Reset();
    return 0;
}

void Fire3D::Update(uint32_t elapsed) {
    // The heat takes one whole step per call, whatever `elapsed` is; only the particles' movement
    // scales with it.
    grid_->Update(elapsed);
    localTime_ += elapsed;
}

void Fire3D::Render(RenderContext& context) {
    Display* display = context.GetDisplay();
    if (display == nullptr) return;
    block_.Apply(*display, 0);

    // A step per draw, not per millisecond: a full circle takes about 628 draws, so its speed
    // follows the frame rate.
    cameraAngle += 0.01f;
    Matrix4x3 view = Matrix4x3::Identity();
    LookAt(FireCameraEye(cameraAngle), {64.0f, 64.0f, 64.0f}, {0.0f, 1.0f, 0.0f}, view);
    display->SetViewMatrix(&view.m[0][0]);
    // A scene drawn earlier in the frame may have left its own world matrix.
    const Matrix4x3 world = Matrix4x3::Identity();
    display->SetWorldMatrix(&world.m[0][0]);

    const std::vector<FireParticle>& particles = grid_->Particles();
    // The vector is kept between draws, so its storage is reused while the particle count stays
    // the same.
    vertices_.resize(particles.size());
    for (size_t i = 0; i < particles.size(); ++i) {
        const FireParticle& p = particles[i];
        vertices_[i] = {p.x, p.y, p.z, p.colour};
    }

    display->SetDeviceRenderState(D3DRS_POINTSPRITEENABLE, 1);
    // Render states take 32-bit integers, so the size is passed as the bit pattern of its float.
    display->SetDeviceRenderState(D3DRS_POINTSIZE, FloatBits(kSpriteSize));
    display->SetVertexFormat(kPointFvf);
    if (Device* device = display->GetDevice()) {
        // In a point list each vertex is one primitive, so the vertex count serves as the
        // primitive count.
        device->DrawPrimitiveUP(D3DPT_POINTLIST, static_cast<uint32_t>(vertices_.size()),
                                vertices_.data(), sizeof(PointVertex));
    }
    // Switched off even when there was no device to draw with, so that later point draws don't
    // inherit it.
    display->SetDeviceRenderState(D3DRS_POINTSPRITEENABLE, 0);
}

void Fire3D::ListAssets(const char*, LayerAssets& assets) {
    assets.pictures.emplace_back(kFirePicture);
}

float Fire3D::CameraAngle() {
    return cameraAngle;
}

void Fire3D::SetCameraAngle(float theta) {
    cameraAngle = theta;
}

}  // namespace corvale
