/*
 * Colour arithmetic, compositing and neighbourhood filters for building pictures in floating
 * point. Colours are kept with straight alpha, not premultiplied, and are reduced to bytes only in
 * ToRgba8. Blur and Dilate work on single-channel planes and return a new plane, leaving their
 * source untouched.
 */
#include "image.h"

#include <algorithm>
#include <cmath>

namespace corvale {

Color Mix(const Color& from, const Color& to, float t) {
    return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t,
            from.b + (to.b - from.b) * t, from.a + (to.a - from.a) * t};
}

Color Rgb(uint32_t rgb) {
    return {static_cast<float>((rgb >> 16) & 0xFF) / 255.0f,
            static_cast<float>((rgb >> 8) & 0xFF) / 255.0f, static_cast<float>(rgb & 0xFF) / 255.0f,
            1.0f};
}

// Finds the first stop at or beyond t and mixes from the one before it. With stops at 0, 0.5 and
// 1, t = 0.6 lies 0.1 / 0.5 = 0.2 of the way from the second to the third. Two stops at one
// position make a hard edge. An empty list gives opaque black.
Color Gradient(std::initializer_list<GradientStop> stops, float t) {
    const GradientStop* previous = nullptr;
    for (const GradientStop& stop : stops) {
        if (t <= stop.position) {
            if (previous == nullptr) return stop.color;
            const float span = stop.position - previous->position;
            return Mix(previous->color, stop.color, span > 0 ? (t - previous->position) / span : 1);
        }
        previous = &stop;
    }
    return previous != nullptr ? previous->color : Color{};
}

// The edges must differ, as their distance is the divisor. A quarter of the way across gives
// 0.0625 x 2.5 = 0.156.
float Smoothstep(float edge0, float edge1, float x) {
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

Image::Image(int width, int height, Color fill)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height, fill) {}

void Image::Blend(int x, int y, const Color& top) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    Color& below = At(x, y);
    const float a = std::clamp(top.a, 0.0f, 1.0f);
    // Half-opaque red over half-opaque black gives alpha 0.5 + 0.5 x 0.5 = 0.75 and red 0.5 / 0.75
    // = 0.67. Dividing by the new alpha keeps the stored colour straight.
    const float outA = a + below.a * (1 - a);
    if (outA <= 0) {
        below = Color{0, 0, 0, 0};
        return;
    }
    auto channel = [&](float t, float b) { return (t * a + b * below.a * (1 - a)) / outA; };
    below = {channel(top.r, below.r), channel(top.g, below.g), channel(top.b, below.b), outA};
}

std::vector<uint8_t> Image::ToRgba8() const {
    std::vector<uint8_t> bytes;
    bytes.reserve(pixels_.size() * 4);
    auto byte = [](float v) {
        return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    };
    for (const Color& c : pixels_) {
        bytes.push_back(byte(c.r));
        bytes.push_back(byte(c.g));
        bytes.push_back(byte(c.b));
        bytes.push_back(byte(c.a));
    }
    return bytes;
}

// Each pass averages along rows into scratch, then along columns back into current, which equals a
// square box at far less cost. With radius 2 the first column averages columns 0, 0, 0, 1 and 2.
Plane Blur(const Plane& source, int radius, int passes) {
    Plane current = source;
    Plane scratch(source.width, source.height);
    const float weight = 1.0f / (2 * radius + 1);
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < current.height; ++y) {
            for (int x = 0; x < current.width; ++x) {
                float sum = 0;
                for (int d = -radius; d <= radius; ++d) {
                    sum += current.At(std::clamp(x + d, 0, current.width - 1), y);
                }
                scratch.At(x, y) = sum * weight;
            }
        }
        for (int y = 0; y < current.height; ++y) {
            for (int x = 0; x < current.width; ++x) {
                float sum = 0;
                for (int d = -radius; d <= radius; ++d) {
                    sum += scratch.At(x, std::clamp(y + d, 0, current.height - 1));
                }
                current.At(x, y) = sum * weight;
            }
        }
    }
    return current;
}

Plane Dilate(const Plane& source, int radius) {
    Plane out(source.width, source.height);
    for (int y = 0; y < source.height; ++y) {
        for (int x = 0; x < source.width; ++x) {
            // Starting from 0 means negative values never spread.
            float largest = 0;
            for (int dy = -radius; dy <= radius; ++dy) {
                for (int dx = -radius; dx <= radius; ++dx) {
                    const int sx = x + dx, sy = y + dy;
                    // Radius 1 keeps the pixel and its four direct neighbours, since a diagonal
                    // has 1 + 1 > 1.
                    if (dx * dx + dy * dy > radius * radius || sx < 0 || sy < 0 ||
                        sx >= source.width || sy >= source.height) {
                        continue;
                    }
                    largest = std::max(largest, source.At(sx, sy));
                }
            }
            out.At(x, y) = largest;
        }
    }
    return out;
}

}  // namespace corvale
