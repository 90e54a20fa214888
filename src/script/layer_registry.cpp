// The layer classes a script can create, in lookup order.
#include "script/layer.h"

#include "scene/play_scene.h"

namespace corvale {

const LayerRegistryEntry kLayerRegistry[6] = {
    {"GridPlasm", nullptr},
    {"Fire3D", nullptr},
    {"TextPanel", nullptr},
    {"ImagePanel", nullptr},
    {"PlayScene", CreateLayer<PlayScene>},
    {"RenderTarget", nullptr},
};

}  // namespace corvale
