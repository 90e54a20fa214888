// Asset listing for the effect classes.
#include "effects/layer_assets.h"

#include "effects/fire3d.h"
#include "effects/grid_plasm.h"
#include "effects/image_panel.h"
#include "effects/render_target.h"
#include "effects/text_panel.h"
#include "script/tokens.h"

namespace corvale {

// Dispatches by class name to the static ListAssets of the matching effect, which parses the
// arguments without creating a layer. An unmatched name returns false and leaves assets untouched;
// true only means the class was matched, even if its arguments named no asset.
bool ListLayerAssets(const char* className, const char* arguments, LayerAssets& assets) {
    if (NamesEqual(className, "ImagePanel")) {
        ImagePanel::ListAssets(arguments, assets);
    } else if (NamesEqual(className, "TextPanel")) {
        TextPanel::ListAssets(arguments, assets);
    } else if (NamesEqual(className, "RenderTarget")) {
        RenderTarget::ListAssets(arguments, assets);
    } else if (NamesEqual(className, "GridPlasm")) {
        GridPlasm::ListAssets(arguments, assets);
    } else if (NamesEqual(className, "Fire3D")) {
        Fire3D::ListAssets(arguments, assets);
    } else {
        return false;
    }
    return true;
}

}  // namespace corvale
