// A Display on a hidden SDL window, for render tests (SDL_VIDEODRIVER=offscreen
// gives an OpenGL core context without a display server).
#pragma once

#include <SDL.h>
#include <stdlib.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "display/display.h"
#include "display/display_window.h"
#include "display/gl/gl_backend.h"
#include "display/headless_video.h"
#include "display/table_adapter.h"

namespace corvale {

// Readable failure messages for recorded calls.
inline void PrintTo(const DeviceCall& call, std::ostream* out) {
    *out << call.name << "(";
    for (size_t i = 0; i < call.args.size(); ++i) *out << (i ? ", " : "") << call.args[i];
    *out << ")";
}

class HeadlessDisplay {
public:
    // A window of the mode's size and a Display whose adapter is a recording
    // TableAdapter over the GL one (tables unset: the GL adapter answers).
    explicit HeadlessDisplay(const GlDeviceOptions& options = {}) {
        if (!InitTestVideo()) return;
        window_.reset(CreateDisplayWindow("corvale test", 64, 64, WindowMode::HIDDEN));
        if (!window_) return;
        auto adapter = std::make_unique<TableAdapter>(CreateGlAdapter(window_.get(), options));
        adapter->record = true;
        adapter_ = adapter.get();
        created_ = display.Create(window_.get(), std::move(adapter)) == 0;
    }
    ~HeadlessDisplay() { display.ReleaseDisplay(); }

    bool Created() const { return created_; }
    TableAdapter& Adapter() { return *adapter_; }
    // The recording wrapper of the current device (null before the first mode).
    RecordingDevice* Recorder() { return display.GetDevice() ? adapter_->recorder : nullptr; }

    // Windowed mode of that size with depth and the copy swap.
    int SetMode(int width, int height, uint32_t flags = MODE_DEPTH | MODE_COPY_SWAP) {
        return display.SetDisplayMode(width, height, 32, false, flags);
    }

    // The back buffer as ARGB words, top row first.
    std::vector<uint32_t> ReadPixels(int& width, int& height) {
        std::vector<uint8_t> rgba;
        std::vector<uint32_t> argb;
        width = height = 0;
        if (!display.GetDevice() || !display.GetDevice()->ReadBackBuffer(rgba, width, height)) {
            return argb;
        }
        argb.resize(static_cast<size_t>(width) * height);
        for (size_t i = 0; i < argb.size(); ++i) {
            const uint8_t* p = &rgba[i * 4];
            argb[i] =
                (uint32_t{p[3]} << 24) | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
        }
        return argb;
    }

    Display display;

private:
    DisplayWindowPtr window_;
    TableAdapter* adapter_ = nullptr;
    bool created_ = false;
};

// Reads the back buffer once and answers pixel questions about it.
class Pixels {
public:
    explicit Pixels(HeadlessDisplay& headless) { argb_ = headless.ReadPixels(width_, height_); }
    int Width() const { return width_; }
    int Height() const { return height_; }
    uint32_t At(int x, int y) const {
        return x >= 0 && y >= 0 && x < width_ && y < height_
                   ? argb_[static_cast<size_t>(y) * width_ + x]
                   : 0xDEADBEEF;
    }
    // Whether every pixel of the rectangle is `color` (alpha ignored with rgbOnly).
    bool Uniform(int x, int y, int w, int h, uint32_t color, bool rgbOnly = false) const {
        const uint32_t mask = rgbOnly ? 0x00FFFFFF : 0xFFFFFFFF;
        for (int row = y; row < y + h; ++row) {
            for (int column = x; column < x + w; ++column) {
                if ((At(column, row) & mask) != (color & mask)) return false;
            }
        }
        return true;
    }

private:
    std::vector<uint32_t> argb_;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace corvale
