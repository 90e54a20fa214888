/*
 * Ties the class names used in scripts to the code that creates each layer, its commands and its
 * asset lister.
 */
#include "app/layer_registry.h"

#include "effects/fire3d.h"
#include "effects/grid_plasm.h"
#include "effects/image_panel.h"
#include "effects/render_target.h"
#include "effects/text_panel.h"
#include "scene/play_scene.h"
#include "script/demo_script.h"

namespace corvale {

// The array size is fixed in the header, so a new class needs both a row here and a higher count.
// A null last field means the class lists no assets.
const LayerRegistryEntry kLayerRegistry[kLayerRegistryCount] = {
    {"GridPlasm", CreateLayer<GridPlasm>, GridPlasm::Commands, GridPlasm::ListAssets},
    {"Fire3D", CreateLayer<Fire3D>, Fire3D::Commands, Fire3D::ListAssets},
    {"TextPanel", CreateLayer<TextPanel>, TextPanel::Commands, TextPanel::ListAssets},
    {"ImagePanel", CreateLayer<ImagePanel>, ImagePanel::Commands, ImagePanel::ListAssets},
    {"PlayScene", CreateLayer<PlayScene>, PlayScene::Commands, nullptr},
    {"RenderTarget", CreateLayer<RenderTarget>, RenderTarget::Commands, RenderTarget::ListAssets},
};

bool ListLayerAssets(const char* className, const char* arguments, LayerAssets& assets) {
    const LayerRegistryEntry* entry = LookupEntry(className, kLayerRegistry, kLayerRegistryCount);
    // An unknown class and one without a lister give the same answer, and `assets` is left
    // untouched.
    if (entry == nullptr || entry->assets == nullptr) return false;
    entry->assets(arguments, assets);
    return true;
}

}  // namespace corvale
