// What the arguments of a NEW line for a layer class refer to, so a script
// checker can report missing assets without creating layers.
#pragma once

#include <string>
#include <vector>

namespace corvale {

struct LayerAssets {
    // Picture names looked up in the texture cache: image files, unless a
    // render target publishes the name.
    std::vector<std::string> pictures;
    // Bitmap font files.
    std::vector<std::string> fonts;
    // Texture names a render target publishes (its name, then NAME_1 ...).
    std::vector<std::string> publishedTextures;
};

}  // namespace corvale
