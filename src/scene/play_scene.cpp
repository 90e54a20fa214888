// PlayScene layer: a scene file played on the layer's local time.
#include "scene/play_scene.h"

#include "scene/animation.h"
#include "scene/scene_renderer.h"
#include "script/demo_script.h"

namespace corvale {

PlayScene::~PlayScene() {
    PlayScene::Close();
}

int PlayScene::Init(DemoScript* owner, const char* name, const char* arguments) {
    Close();
    Layer::Init(owner, name);
    if (owner == nullptr ||
        scene_.LoadScene(owner->GetDisplay(), arguments != nullptr ? arguments : "",
                         owner->Textures()) != 0) {
        NoteInitFailure(owner, FileFailure("scene", arguments != nullptr ? arguments : ""));
        Close();
        return 1;
    }
    return 0;
}

void PlayScene::Close() {
    if (Owner() == nullptr) return;
    scene_.ClearScene();
    Layer::Close();
}

void PlayScene::Update(uint32_t elapsed) {
    Layer::Update(elapsed);
    // The local time counts milliseconds as an unsigned 32-bit number.
    EvaluateAnimation(scene_, static_cast<float>(static_cast<double>(localTime_) * 0.001));
}

void PlayScene::Render(RenderContext& context) {
    DrawScene(scene_, context);
}

}  // namespace corvale
