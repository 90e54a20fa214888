// The program's class table: every layer class a script can create, with its
// factory, the commands its layers know and the assets its NEW lines name. The
// script library takes the table as a parameter; only the program knows the
// classes.
#pragma once

#include "script/layer.h"
#include "script/layer_assets.h"

namespace corvale {

// The six layer classes in lookup order. A class not built into this program
// has a null factory: NEW with its name then creates nothing.
inline constexpr int kLayerRegistryCount = 6;
extern const LayerRegistryEntry kLayerRegistry[kLayerRegistryCount];

// Adds the assets of a NEW line of class `className` (ASCII case ignored) with
// `arguments` (the text after the class name). False when the class lists no
// assets this way (it is unknown, or PlayScene).
bool ListLayerAssets(const char* className, const char* arguments, LayerAssets& assets);

}  // namespace corvale
