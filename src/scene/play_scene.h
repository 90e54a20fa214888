// The layer that loads one scene file and plays its animation on the
// timeline: its local time drives the scene's animation and its Render draws
// the scene into the frame. Script form: NEW PlayScene <scene file path>.
#pragma once

#include <cstdint>
#include <span>

#include "scene/scene.h"
#include "script/layer.h"

namespace corvale {

class PlayScene : public Layer {
public:
    PlayScene() = default;
    ~PlayScene() override;

    // Loads the scene file named by the whole argument text (used as it is:
    // not split into tokens, no quotes removed) with the owner's display and
    // shared texture cache. 0, or 1 when the file cannot be read.
    int Init(DemoScript* owner, const char* name, const char* arguments);
    // Clears the scene (its textures go back to the cache), then the base Close.
    void Close() override;
    // Advances the local time, then poses the scene at local time / 1000 s.
    void Update(uint32_t elapsed) override;
    // Draws the scene.
    void Render(RenderContext& context) override;

    // None: a scene layer takes no commands.
    static std::span<const char* const> Commands() { return {}; }

    Scene& GetScene() { return scene_; }

private:
    Scene scene_;
};

}  // namespace corvale
