// Render tests of scenes: a headless display (SDL's offscreen driver) with a
// recording device, a texture cache attached to it, a scratch data directory
// for pictures and scene files, and a frame drawn the way frame composition
// draws one (context over the whole back buffer, cleared, scene drawn).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "display/headless_display.h"
#include "files/file_system.h"
#include "files/scratch_dir.h"
#include "render/render_context.h"
#include "scene/scene.h"
#include "scene/scene_renderer.h"
#include "textures/texture_cache.h"

namespace corvale::test {

// An uncompressed 32-bit TGA of ARGB pixels, top row first.
inline std::string MakeTga(int width, int height, const std::vector<uint32_t>& argb) {
    std::string out(18, '\0');
    out[2] = 2;
    out[12] = char(width), out[13] = char(width >> 8);
    out[14] = char(height), out[15] = char(height >> 8);
    out[16] = 32;
    out[17] = 0x28;  // top-left origin, 8 alpha bits
    for (uint32_t p : argb) {
        out += char(p), out += char(p >> 8), out += char(p >> 16), out += char(p >> 24);
    }
    return out;
}

class SceneRenderTest : public ::testing::Test {
protected:
    static constexpr int kSize = 64;

    void SetUp() override {
        ASSERT_TRUE(headless.Created());
        ASSERT_EQ(headless.SetMode(kSize, kSize), 0);
        FileSystem::ResetFileSystem(dir.Path().c_str());
        cache.Attach(headless.display);
    }
    void TearDown() override { FileSystem::ShutdownFileSystem(); }

    void WriteFile(const std::string& name, const std::string& bytes) {
        WriteTestFile(dir / name, bytes);
    }

    int Load(Scene& scene, const std::string& text) {
        return scene.LoadSceneText(&headless.display, text, &cache);
    }

    // The frame's context (viewport = back buffer, near 1, far 1025, 45
    // degrees), cleared to `clear`, with the scene drawn; pixels read back.
    void DrawFrame(Scene& scene, uint32_t clear = 0xFF000000u) {
        ScreenCamera camera;
        camera.SetScreenCamera(0, 0, kSize, kSize, 1.5f, 2.0f, 1.0f, 1025.0f);
        camera.SetFieldOfView(0.7853982f);
        context.BeginContext(headless.display, camera);
        context.ClearContext(clear, 1.0f, -1);
        ASSERT_EQ(headless.display.BeginFrame(), 0);
        DrawScene(scene, context);
        headless.display.EndFrame();
        pixels = headless.ReadPixels(width, height);
        ASSERT_EQ(width, kSize);
    }

    // RGB of pixel (x, y) of the last frame.
    uint32_t At(int x, int y) const { return pixels[size_t(y) * kSize + x] & 0x00FFFFFFu; }
    int Channel(int x, int y, int shift) const { return int((At(x, y) >> shift) & 0xFF); }

    HeadlessDisplay headless;
    TextureCache cache;
    ScratchDir dir;
    RenderContext context;
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
};

}  // namespace corvale::test
