/*
 * Paints the demo's pictures pixel by pixel from formulas and returns each as an Image. The usual
 * path maps a pixel to a unit or centred coordinate, derives distances or noise from it, and mixes
 * colours by the result. The tiling pictures use whole periods so that opposite edges meet, while
 * the sprites put their shape in alpha. The logo alone needs outside input, a loaded font, and
 * builds coverage planes before colouring.
 */
#include "pictures.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "font_text.h"
#include "noise.h"

namespace corvale {

namespace {

constexpr float kPi = 3.14159265f;

// Distance from `v` to the nearest multiple of `spacing`.
float LineDistance(float v, float spacing) {
    // Needs v at or above zero, as fmod keeps the sign. With a spacing of 32, a v of 30.5 is 1.5
    // short of the next line, so the result is 1.5.
    const float m = std::fmod(v, spacing);
    return std::min(m, spacing - m);
}

}  // namespace

Image FireParticle() {
    constexpr int kSize = 32;
    Image image(kSize, kSize, Color{1, 1, 1, 0});
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            // Pixel centres map into -1 .. 1, so the spot is symmetric: column 0 gives -0.96875
            // and column 31 gives 0.96875.
            const float dx = (x + 0.5f) / kSize * 2 - 1, dy = (y + 0.5f) / kSize * 2 - 1;
            const float r2 = dx * dx + dy * dy;
            // A Gaussian that reaches zero at the edge, so no square shows.
            const float alpha = std::max(0.0f, std::exp(-4.0f * r2) - std::exp(-4.0f));
            // Taking e^-4 away lowered the peak; the division brings the centre back to about 1.
            image.At(x, y) = Color{1, 1, 1, alpha / (1 - std::exp(-4.0f))};
        }
    }
    return image;
}

Image Nebula() {
    constexpr int kSize = 512;
    Image image(kSize, kSize);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            // Dividing by the full size suits tiling: column 512 would be u = 1, where the noise
            // is back at column 0.
            const float u = static_cast<float>(x) / kSize, v = static_cast<float>(y) / kSize;
            const float clouds = TileFbm(u, v, 4, 6, 11);
            const float ember = TileFbm(u, v, 8, 5, 23);
            Color c = Gradient({{0.25f, Rgb(0x050514)},
                                {0.45f, Rgb(0x1A1450)},
                                {0.6f, Rgb(0x5A2A8C)},
                                {0.75f, Rgb(0xC0508A)},
                                {0.9f, Rgb(0xFFC070)}},
                               clouds);
            c = Mix(c, Rgb(0xFF7A20), Smoothstep(0.6f, 0.85f, ember) * 0.45f);
            // Sparse stars: one lattice point in ~150 lights up.
            const float star = Hash01(x, y, 7);
            if (star > 0.9935f) c = Mix(c, Rgb(0xFFFFFF), (star - 0.9935f) / 0.0065f);
            image.At(x, y) = c;
        }
    }
    return image;
}

Image Marble() {
    constexpr int kSize = 256;
    Image image(kSize, kSize);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const float u = static_cast<float>(x) / kSize, v = static_cast<float>(y) / kSize;
            const float turbulence = TileFbm(u, v, 4, 6, 31);
            // Whole periods across the tile keep it seamless.
            const float veins = std::fabs(std::sin(2 * kPi * (2 * u + v) + 9.0f * turbulence));
            // The sixth power keeps veins thin around the sine's zero crossings: 0.1 gives 0.53,
            // 0.5 just 0.016.
            const float vein = std::pow(1 - veins, 6.0f);
            Color c = Mix(Rgb(0xEDE6D8), Rgb(0xD8CFBF), TileFbm(u, v, 8, 4, 37));
            c = Mix(c, Rgb(0x4A5870), vein * 0.85f);
            image.At(x, y) = c;
        }
    }
    return image;
}

Image EnvironmentMap() {
    constexpr int kSize = 256;
    Image image(kSize, kSize);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            // The sphere map's disc holds the normals of a mirror ball seen
            // from the front; outside it, the rim's colour carries on.
            float nx = (x + 0.5f) / kSize * 2 - 1, ny = 1 - (y + 0.5f) / kSize * 2;
            const float len = std::sqrt(nx * nx + ny * ny);
            if (len > 0.999f) {
                nx *= 0.999f / len;
                ny *= 0.999f / len;
            }
            const float nz = std::sqrt(std::max(0.0f, 1 - nx * nx - ny * ny));
            // The reflection of a ray looking into the ball.
            const float rx = 2 * nz * nx, ry = 2 * nz * ny, rz = 2 * nz * nz - 1;
            // Sky above, ground below; both gradients hold the same colour at ry = 0, so the
            // horizon has no step.
            Color c =
                ry >= 0
                    ? Gradient(
                          {{0.0f, Rgb(0xF0B070)}, {0.25f, Rgb(0x8AB8E8)}, {1.0f, Rgb(0x1A3A80)}},
                          ry)
                    : Gradient(
                          {{-1.0f, Rgb(0x050508)}, {-0.1f, Rgb(0x302418)}, {0.0f, Rgb(0xF0B070)}},
                          ry);
            // Two bright windows, as a studio would have.
            const float window1 =
                std::exp(-30 * ((rx - 0.6f) * (rx - 0.6f) + (ry - 0.4f) * (ry - 0.4f)));
            const float window2 =
                std::exp(-50 * ((rx + 0.5f) * (rx + 0.5f) + (rz - 0.3f) * (rz - 0.3f) +
                                (ry - 0.2f) * (ry - 0.2f)));
            c = Mix(c, Rgb(0xFFFFFF), std::min(1.0f, window1 + window2));
            image.At(x, y) = c;
        }
    }
    return image;
}

Image NeonGrid() {
    constexpr int kSize = 256;
    constexpr float kSpacing = 32;
    Image image(kSize, kSize);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            // Lines lie at 0, 32, 64 and so on, which includes the picture's borders. Columns 0
            // and 255 are both 0.5 from one, so copies join in the middle of a line.
            const float dx = LineDistance(x + 0.5f, kSpacing),
                        dy = LineDistance(y + 0.5f, kSpacing);
            const float core = std::exp(-dx * dx / 1.5f) + std::exp(-dy * dy / 1.5f);
            const float glow = std::exp(-dx / 5.0f) + std::exp(-dy / 5.0f);
            // The sine makes one whole turn per 256 pixels along either axis, so the hue wraps
            // too.
            const Color hue = Mix(Rgb(0x00E0FF), Rgb(0xFF30C0),
                                  0.5f + 0.5f * std::sin(2 * kPi * (x + y) / kSize));
            Color c = Rgb(0x06020E);
            c = Mix(c, hue, std::min(1.0f, 0.35f * glow));
            c = Mix(c, Rgb(0xFFFFFF), std::min(1.0f, 0.8f * core));
            image.At(x, y) = c;
        }
    }
    return image;
}

Image Sunset() {
    constexpr int kSize = 512;
    constexpr float kHorizon = 0.62f;
    Image image(kSize, kSize);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const float u = (x + 0.5f) / kSize, v = (y + 0.5f) / kSize;
            Color c;
            if (v < kHorizon) {
                c = Gradient({{0.0f, Rgb(0x0C0420)},
                              {0.35f, Rgb(0x3A0C5A)},
                              {0.52f, Rgb(0xC02868)},
                              {kHorizon, Rgb(0xFF9A40)}},
                             v);
                // The sun, cut by widening stripes towards the horizon.
                const float dx = u - 0.5f, dy = v - 0.42f;
                const float r = std::sqrt(dx * dx + dy * dy);
                // Stripes repeat every 3 / 90 of the height, and their share grows with v: at v =
                // 0.52 a stripe takes 1.4 of 3, and at the sun's lower edge, 0.59, it takes 2.38
                // of 3.
                const bool stripe =
                    v > 0.42f && std::fmod((kHorizon - v) * 90.0f, 3.0f) < (v - 0.42f) * 14.0f;
                if (r < 0.17f && !stripe) {
                    c = Gradient({{0.25f, Rgb(0xFFF07A)}, {0.6f, Rgb(0xFF5A5A)}}, v / kHorizon);
                }
                c = Mix(c, Rgb(0xFF8040), 0.35f * std::exp(-r * 9.0f));
            } else {
                // The plain: lines running to a vanishing point, rows closing
                // up towards the horizon.
                const float depth = (v - kHorizon) / (1 - kHorizon);
                // The 0.06 keeps the division finite at the horizon: z falls from about 16.7 there
                // to 0.94 at the bottom.
                const float z = 1.0f / (depth + 0.06f);
                const float across = (u - 0.5f) * z * 8.0f;
                // Adding 0.5 puts the middle of the picture between two lines. Dividing by z
                // undoes the scaling in across, so these lines keep the same width on screen at
                // every depth.
                const float lineX = LineDistance(std::fabs(across) + 0.5f, 1.0f) / z * 40.0f;
                const float lineZ = LineDistance(z * 1.6f, 1.0f) / z * 60.0f;
                const float line = std::exp(-lineX * lineX) + std::exp(-lineZ * lineZ);
                c = Mix(Rgb(0x14041E), Rgb(0xFF40B0), std::min(1.0f, line));
                // Uses the sky's colour at the horizon, which joins the two halves and softens the
                // crowded lines there.
                c = Mix(c, Rgb(0xFF9A40), 0.5f * std::exp(-depth * 12.0f));
            }
            image.At(x, y) = c;
        }
    }
    return image;
}

Image FloorTiles() {
    constexpr int kSize = 256;
    constexpr int kTile = 64;
    Image image(kSize, kSize);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const int tx = x / kTile, ty = y / kTile;
            const float u = static_cast<float>(x) / kSize, v = static_cast<float>(y) / kSize;
            // Four tiles fit across, an even number, so the two colours still alternate where
            // copies meet.
            Color c = (tx + ty) % 2 == 0 ? Rgb(0x3C4656) : Rgb(0x9AA2AE);
            c = Mix(c, Rgb(0x101418), 0.35f * TileFbm(u, v, 8, 5, 53));
            const float edge =
                std::min(LineDistance(x + 0.5f, kTile), LineDistance(y + 0.5f, kTile));
            // Pixels next to a joint are 0.5 from it and get the pure joint colour; from 2.5 on
            // the tile is untouched.
            c = Mix(Rgb(0x0A0C10), c, Smoothstep(0.5f, 2.5f, edge));
            image.At(x, y) = c;
        }
    }
    return image;
}

Image Vignette() {
    constexpr int kSize = 256;
    Image image(kSize, kSize);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const float dx = (x + 0.5f) / kSize * 2 - 1, dy = (y + 0.5f) / kSize * 2 - 1;
            // Dividing by the root of 2 makes r approach 1 in the corners; the middle of an edge,
            // at about 0.71, is partly dark.
            const float r = std::sqrt(dx * dx + dy * dy) / std::sqrt(2.0f);
            image.At(x, y) = Color{0, 0, 0, Smoothstep(0.35f, 1.0f, r)};
        }
    }
    return image;
}

Image Flare() {
    constexpr int kSize = 128;
    Image image(kSize, kSize);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const float dx = (x + 0.5f) / kSize * 2 - 1, dy = (y + 0.5f) / kSize * 2 - 1;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float halo = std::exp(-r * r * 10.0f);
            // Each product is narrow across one axis and long along the other; together they make
            // a cross.
            const float rays = std::exp(-std::fabs(dx) * 40.0f) * std::exp(-std::fabs(dy) * 2.5f) +
                               std::exp(-std::fabs(dy) * 40.0f) * std::exp(-std::fabs(dx) * 2.5f);
            const float fade = Smoothstep(1.0f, 0.7f, r);  // nothing at the square's edge
            // At the centre the halo gives about 1 and the rays more on top, so the sum is capped.
            const float a = std::min(1.0f, halo + rays) * fade;
            image.At(x, y) = Color{1.0f, 0.9f + 0.1f * halo, 0.7f + 0.3f * halo, a};
        }
    }
    return image;
}

Image Logo(const FontData& font) {
    constexpr int kWidth = 1024, kHeight = 256;
    const std::string title = "KESTIWEL SLIDE";
    const TextExtent extent = MeasureText(font, title);
    const int penX = (kWidth - extent.width) / 2;
    // The ink need not start at the pen, so its top offset is taken off. With top -40 and bottom
    // 10, penY is 103 + 40 = 143 and the ink runs from 103 to 153.
    const int penY = (kHeight - (extent.bottom - extent.top)) / 2 - extent.top;
    Plane text(kWidth, kHeight);
    DrawText(font, title, penX, penY, text);

    const Plane outline = Blur(Dilate(text, 5), 1, 1);
    const Plane glow = Blur(Dilate(text, 6), 10, 3);
    const float top = static_cast<float>(penY + extent.top);
    const float height = static_cast<float>(extent.bottom - extent.top);

    Image image(kWidth, kHeight, Color{0, 0, 0, 0});
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Order matters: glow at the back, outline over it, fill on top.
            image.Blend(x, y, Color{0.9f, 0.2f, 0.7f, 0.75f * glow.At(x, y)});
            image.Blend(x, y, Color{0.08f, 0.02f, 0.16f, outline.At(x, y)});
            // Runs from 0 at the top of the letters to 1 at their bottom, so the gradient follows
            // the text and not the picture.
            const float t = (y - top) / height;
            Color fill = Gradient({{0.0f, Rgb(0xFFF8C0)},
                                   {0.45f, Rgb(0xFFC030)},
                                   {0.5f, Rgb(0xE06010)},
                                   {1.0f, Rgb(0xFFB040)}},
                                  t);
            fill.a = text.At(x, y);
            image.Blend(x, y, fill);
        }
    }
    return image;
}

}  // namespace corvale
