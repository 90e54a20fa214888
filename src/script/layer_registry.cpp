// The layer classes a script can create, in lookup order.
#include "script/layer.h"

#include "effects/fire3d.h"
#include "effects/grid_plasm.h"
#include "effects/image_panel.h"
#include "effects/render_target.h"
#include "effects/text_panel.h"
#include "scene/play_scene.h"

namespace corvale {

// Ties each class name a script may write to the factory that builds and initialises the layer and
// to its command list. No row sets an asset lister, so that field stays null; more rows than
// kLayerRegistryCount will not compile.
const LayerRegistryEntry kLayerRegistry[kLayerRegistryCount] = {
    {"GridPlasm", CreateLayer<GridPlasm>, GridPlasm::Commands},
    {"Fire3D", CreateLayer<Fire3D>, Fire3D::Commands},
    {"TextPanel", CreateLayer<TextPanel>, TextPanel::Commands},
    {"ImagePanel", CreateLayer<ImagePanel>, ImagePanel::Commands},
    {"PlayScene", CreateLayer<PlayScene>, PlayScene::Commands},
    {"RenderTarget", CreateLayer<RenderTarget>, RenderTarget::Commands},
};

}  // namespace corvale
