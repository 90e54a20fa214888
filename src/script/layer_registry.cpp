// The layer classes a script can create, in lookup order.
#include "script/layer.h"

namespace corvale {

const LayerRegistryEntry kLayerRegistry[6] = {
    {"GridPlasm", nullptr},
    {"Fire3D", nullptr},
    {"TextPanel", nullptr},
    {"ImagePanel", nullptr},
    {"PlayScene", nullptr},
    {"RenderTarget", nullptr},
};

}  // namespace corvale
