// The demo's pictures, each made from a formula: gradients, tileable noise,
// a sphere map, and a logo drawn from a bitmap font.
//
// Textures that the effects repeat (the plasma grids wrap their picture; the
// scene's floor repeats its tiles) are seamless; every picture is a power of
// two a side.
#pragma once

#include "fonts/font_file.h"
#include "image.h"

namespace corvale {

// The particle sprite of the fire: white, with a soft round alpha falloff.
Image FireParticle();
// Tileable clouds of deep blue, violet and ember orange, with stars.
Image Nebula();
// Tileable cream marble with grey-blue veins (the scene's textured material).
Image Marble();
// A sphere map of a bright sky over a dark floor with two windows of light
// (the scene's environment map).
Image EnvironmentMap();
// Tileable neon grid lines on black.
Image NeonGrid();
// A sunset over a grid plain, striped sun and all.
Image Sunset();
// Tileable slate floor tiles.
Image FloorTiles();
// Black with a clear middle: laid over the screen it darkens the corners.
Image Vignette();
// A four-pointed star with a soft halo, for additive flashes.
Image Flare();
// The title "KESTIWEL SLIDE" in gold with a dark outline and a glow, drawn
// with `font`.
Image Logo(const FontData& font);

}  // namespace corvale
