// The program's class table: lookup order, and the asset listing it routes.
#include "app/layer_registry.h"

#include <gtest/gtest.h>

#include <iterator>

#include "script/demo_script.h"

namespace corvale {
namespace {

// Pins the class table's size and order, then looks names up in it and lists the files that a
// layer's arguments name. Order is checked by index, so adding or moving an entry means changing
// the list here as well.
TEST(LayerRegistry, OrderAndLookup) {
    const char* names[] = {"GridPlasm",  "Fire3D",    "TextPanel",
                           "ImagePanel", "PlayScene", "RenderTarget"};
    // Stops on a mismatch, because the loop below indexes names up to the table's own count.
    ASSERT_EQ(std::size(names), static_cast<size_t>(kLayerRegistryCount));
    for (int i = 0; i < kLayerRegistryCount; ++i) EXPECT_STREQ(kLayerRegistry[i].name, names[i]);
    // Letter case does not count, but a longer name that merely starts like an entry is no match.
    EXPECT_EQ(LookupEntry("imagepanel", kLayerRegistry, kLayerRegistryCount), &kLayerRegistry[3]);
    EXPECT_EQ(LookupEntry("ImagePanel2", kLayerRegistry, kLayerRegistryCount), nullptr);
}

TEST(LayerRegistry, AssetListingFollowsTheTable) {
    struct Case {
        const char* className;
        const char* arguments;
        bool listed;
        size_t pictures;
    };
    const Case cases[] = {
        {"imagepanel", "pics\\a.tga -1 0 0", true, 1},
        {"PlayScene", "scenes\\a.txt", false, 0},  // the scene file is checked apart
        {"NoSuchClass", "pics\\a.tga", false, 0},
    };
    for (const Case& c : cases) {
        LayerAssets assets;
        EXPECT_EQ(ListLayerAssets(c.className, c.arguments, assets), c.listed) << c.className;
        EXPECT_EQ(assets.pictures.size(), c.pictures) << c.className;
    }
}

}  // namespace
}  // namespace corvale
