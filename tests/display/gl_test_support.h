// Headless GL devices for render tests: a hidden SDL window on the offscreen
// video driver, a device on it, and helpers to read pixels back.
#pragma once

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <vector>

#include "display/device.h"
#include "display/display_window.h"
#include "display/gl/gl_backend.h"

namespace corvale::test {

// Pre-transformed vertex with colour and one coordinate set (0x144).
struct TlVertex {
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};
inline constexpr uint32_t kTlFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct Rgba {
    uint8_t r, g, b, a;
    bool operator==(const Rgba&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Rgba& c) {
    return out << "rgba(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a)
               << ")";
}

// The RGBA of an ARGB word.
inline Rgba FromArgb(uint32_t argb) {
    return {uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb), uint8_t(argb >> 24)};
}

class GlDeviceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // CTest sets these too; set them here for runs of the binary by hand.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (!SDL_WasInit(SDL_INIT_VIDEO)) {
            ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
            ASSERT_EQ(SDL_GL_LoadLibrary(nullptr), 0) << SDL_GetError();
        }
    }
    // SDL video and the GL library stay loaded until the process ends: SDL
    // would otherwise unload the driver with each window, and what the driver
    // keeps in its globals would then show as leaks of an unknown module.

    void SetUp() override {
        window_.reset(CreateDisplayWindow("Corvale test", 128, 128, WindowMode::HIDDEN));
        ASSERT_NE(window_, nullptr) << SDL_GetError();
    }
    void TearDown() override {
        // Every call the device made must have been valid GL.
        if (device_) {
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        }
        device_.reset();
        window_.reset();
    }

    // Parameters of a windowed COPY back buffer of width x height.
    static PresentParameters Params(uint32_t width, uint32_t height, Format depth = D3DFMT_UNKNOWN,
                                    Format color = D3DFMT_A8R8G8B8) {
        PresentParameters params;
        params.backBufferWidth = width;
        params.backBufferHeight = height;
        params.backBufferFormat = color;
        params.swapEffect = D3DSWAPEFFECT_COPY;
        params.windowed = true;
        params.enableAutoDepthStencil = depth != D3DFMT_UNKNOWN;
        params.autoDepthStencilFormat = depth;
        return params;
    }

    // Makes device_ (replacing any earlier one) with lighting off, as the
    // drawing code of the program always has it.
    Device& MakeDevice(uint32_t width, uint32_t height, Format depth = D3DFMT_UNKNOWN,
                       const GlDeviceOptions& options = {}) {
        if (device_) {
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        }
        device_.reset();
        PresentParameters params = Params(width, height, depth);
        DeviceResult result = D3DERR_INVALIDCALL;
        device_ = CreateGlDevice(window_.get(), params, options, &result);
        EXPECT_EQ(result, D3D_OK);
        if (!device_) std::abort();
        device_->SetRenderState(D3DRS_LIGHTING, 0);
        return *device_;
    }

    void ReadBack() { ASSERT_TRUE(device_->ReadBackBuffer(pixels_, width_, height_)); }
    Rgba Pixel(int x, int y) const {
        const uint8_t* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }

    // A texture of `format` filled row by row from `texels` (tightly packed).
    std::shared_ptr<Texture> MakeTexture(uint32_t width, uint32_t height, Format format,
                                         const void* texels) {
        std::shared_ptr<Texture> texture;
        EXPECT_EQ(device_->CreateTexture(width, height, 1, 0, format, D3DPOOL_MANAGED, texture),
                  D3D_OK);
        LockedRect locked{};
        EXPECT_EQ(texture->LockRect(0, locked, 0), D3D_OK);
        const uint32_t rowBytes = width * FormatBytesPerPixel(format);
        for (uint32_t row = 0; row < height; ++row) {
            std::memcpy(static_cast<uint8_t*>(locked.bits) + row * locked.pitch,
                        static_cast<const uint8_t*>(texels) + row * rowBytes, rowBytes);
        }
        EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
        return texture;
    }

    // A pre-transformed quad as a strip: (x, y) size w x h, uv 0..1.
    void DrawQuad(float x, float y, float w, float h, uint32_t color, float z = 0.0f,
                  float rhw = 1.0f) {
        const TlVertex quad[4] = {{x, y, z, rhw, color, 0, 0},
                                  {x + w, y, z, rhw, color, 1, 0},
                                  {x, y + h, z, rhw, color, 0, 1},
                                  {x + w, y + h, z, rhw, color, 1, 1}};
        device_->SetFVF(kTlFvf);
        ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TlVertex)), D3D_OK);
    }

    DisplayWindowPtr window_;
    std::unique_ptr<Device> device_;
    std::vector<uint8_t> pixels_;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace corvale::test
