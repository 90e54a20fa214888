// A picture being made: floating-point RGBA pixels and the few drawing
// operations the picture recipes share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace corvale {

struct Color {
    float r = 0, g = 0, b = 0, a = 1;
};

// Linear blend of two colours (all four channels).
Color Mix(const Color& from, const Color& to, float t);

// A colour from 0xRRGGBB, opaque.
Color Rgb(uint32_t rgb);

struct GradientStop {
    float position;
    Color color;
};

// The colour at `t` on a gradient of stops sorted by position (clamped at
// both ends).
Color Gradient(std::initializer_list<GradientStop> stops, float t);

class Image {
public:
    Image(int width, int height, Color fill = {});

    int Width() const { return width_; }
    int Height() const { return height_; }
    Color& At(int x, int y) { return pixels_[static_cast<size_t>(y) * width_ + x]; }
    const Color& At(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }

    // Puts `top` over the pixel with its alpha ("over" compositing).
    void Blend(int x, int y, const Color& top);

    // Pixels as bytes R, G, B, A, top row first; values clamped to 0 .. 1.
    std::vector<uint8_t> ToRgba8() const;

private:
    int width_;
    int height_;
    std::vector<Color> pixels_;
};

// A single-channel map (coverage, height, glow) of floats.
struct Plane {
    int width = 0;
    int height = 0;
    std::vector<float> values;

    Plane(int w, int h) : width(w), height(h), values(static_cast<size_t>(w) * h, 0.0f) {}
    float& At(int x, int y) { return values[static_cast<size_t>(y) * width + x]; }
    float At(int x, int y) const { return values[static_cast<size_t>(y) * width + x]; }
};

// Box blur of radius `radius` applied `passes` times (three passes come
// close to a Gaussian); edges are clamped.
Plane Blur(const Plane& source, int radius, int passes);

// Each value becomes the largest within `radius` pixels (a round brush).
Plane Dilate(const Plane& source, int radius);

float Smoothstep(float edge0, float edge1, float x);

}  // namespace corvale
