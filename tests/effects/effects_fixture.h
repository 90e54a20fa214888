// Render tests of the effects: a headless display (SDL's offscreen driver), a
// script with its texture and font caches attached to it, a scratch data
// directory the file system reads from, and a frame drawn the way frame
// composition draws one: off-screen passes, clear, layers, read back.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/display_window.h"
#include "display/headless_video.h"
#include "files/file_system.h"
#include "files/scratch_dir.h"
#include "render/render_context.h"
#include "script/demo_script.h"

namespace corvale::test {

// An uncompressed 32-bit TGA of `width` x `height` ARGB pixels, top row first.
inline std::vector<uint8_t> MakeTga(int width, int height, const std::vector<uint32_t>& argb) {
    std::vector<uint8_t> out(18, 0);
    out[2] = 2;  // uncompressed true colour
    out[12] = uint8_t(width);
    out[13] = uint8_t(width >> 8);
    out[14] = uint8_t(height);
    out[15] = uint8_t(height >> 8);
    out[16] = 32;
    out[17] = 0x28;  // top-left origin, 8 alpha bits
    for (uint32_t p : argb) {
        out.push_back(uint8_t(p));
        out.push_back(uint8_t(p >> 8));
        out.push_back(uint8_t(p >> 16));
        out.push_back(uint8_t(p >> 24));
    }
    return out;
}

class EffectsFixture : public ::testing::Test {
protected:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;

    void SetUp() override {
        ASSERT_TRUE(InitTestVideo()) << SDL_GetError();
        window_.reset(
            CreateDisplayWindow("corvale effects test", kWidth, kHeight, WindowMode::HIDDEN));
        ASSERT_TRUE(window_) << SDL_GetError();
        ASSERT_EQ(display.Create(window_.get()), 0);
        WriteFile("script.txt", "0 0 - DemoEnd\n");
        FileSystem::ResetFileSystem(dir.Path().c_str());
        ASSERT_EQ(script.LoadScript(nullptr, &display, "script.txt", nullptr, 0), 0);
        ASSERT_EQ(SetMode(kWidth, kHeight), 0);
    }

    void TearDown() override {
        script.UnloadScript();
        display.ReleaseDisplay();
        FileSystem::ShutdownFileSystem();
    }

    int SetMode(int width, int height) {
        return display.SetDisplayMode(width, height, 32, false, MODE_DEPTH | MODE_COPY_SWAP);
    }

    void WriteFile(const std::string& name, const std::string& bytes) {
        WriteTestFile(dir / name, bytes);
    }
    void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        WriteTestFile(dir / name, bytes);
    }

    // A frame as frame composition makes it: every layer's PreRender, the
    // whole back buffer cleared to `clear`, every layer's Render, then the
    // back buffer read into `pixels`.
    void DrawFrame(std::initializer_list<Layer*> layers, uint32_t clear = 0xFF000000u) {
        for (Layer* layer : layers) {
            if (layer->IsPlaying() && layer->Parent() == nullptr) layer->PreRender();
        }
        BeginFrame(clear);
        for (Layer* layer : layers) {
            if (layer->IsPlaying() && layer->Parent() == nullptr) layer->Render(context);
        }
        EndFrame();
    }

    // The drawing context over the whole back buffer, cleared, scene begun.
    void BeginFrame(uint32_t clear) {
        ScreenCamera camera;
        camera.SetScreenCamera(0, 0, kWidth, kHeight, 1.5f, 2.0f, 1.0f, 1025.0f);
        camera.SetFieldOfView(0.7853982f);
        context.BeginContext(display, camera);
        if (clear >> 24) context.ClearContext(clear, 1.0f, -1);
        ASSERT_EQ(display.BeginFrame(), 0);
    }
    void EndFrame() {
        display.EndFrame();
        ReadPixels();
    }

    void ReadPixels() {
        std::vector<uint8_t> rgba;
        int width = 0, height = 0;
        pixels.clear();
        ASSERT_TRUE(display.GetDevice()->ReadBackBuffer(rgba, width, height));
        ASSERT_EQ(width, kWidth);
        pixels.resize(size_t(width) * height);
        for (size_t i = 0; i < pixels.size(); ++i) {
            const uint8_t* p = &rgba[i * 4];
            pixels[i] = uint32_t{p[3]} << 24 | uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
        }
    }

    // RGB of the last frame's pixel (x, y); alpha left out.
    uint32_t At(int x, int y) const {
        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return 0xDEADBEEF;
        return pixels[size_t(y) * kWidth + x] & 0x00FFFFFFu;
    }
    // Whether every pixel of the rectangle has RGB `rgb`.
    bool Uniform(int x, int y, int w, int h, uint32_t rgb) const {
        for (int row = y; row < y + h; ++row) {
            for (int column = x; column < x + w; ++column) {
                if (At(column, row) != (rgb & 0x00FFFFFFu)) return false;
            }
        }
        return true;
    }
    // The same within `tolerance` per channel (edges of texture-mapped quads
    // may lose a few levels to the rasteriser's sub-pixel rounding).
    bool UniformNear(int x, int y, int w, int h, uint32_t rgb, int tolerance = 8) const {
        for (int row = y; row < y + h; ++row) {
            for (int column = x; column < x + w; ++column) {
                for (int shift : {16, 8, 0}) {
                    const int want = int((rgb >> shift) & 0xFF);
                    if (std::abs(Channel(column, row, shift) - want) > tolerance) return false;
                }
            }
        }
        return true;
    }
    // Channel `shift` (16 red, 8 green, 0 blue) of pixel (x, y).
    int Channel(int x, int y, int shift) const { return int((At(x, y) >> shift) & 0xFF); }

    ScratchDir dir;
    Display display;
    DemoScript script;
    RenderContext context;
    std::vector<uint32_t> pixels;

private:
    DisplayWindowPtr window_;
};

}  // namespace corvale::test
