// Managed textures and the texture cache: names and reference counts, pictures
// read in their own format and size, missing files, blank textures, and what
// survives a device reset.
#include "textures/texture_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "display/headless_display.h"
#include "files/file_system.h"
#include "files/scratch_dir.h"
#include "files/zip_writer.h"
#include "render/render_context.h"
#include "textures/image_fixtures.h"

namespace corvale {
namespace {

using imagefixture::Bytes;

TEST(ManagedTexture, InitialisationRules) {
    ManagedTexture texture;
    EXPECT_TRUE(texture.InitFromFile("", 0));
    EXPECT_FALSE(texture.HasName());
    EXPECT_TRUE(texture.InitFromFile(nullptr, 0));
    EXPECT_FALSE(texture.InitFromFile("a.tga", 0));
    EXPECT_EQ(texture.Flags(), TEXTURE_FROM_FILE);
    EXPECT_STREQ(texture.Name(), "a.tga");

    EXPECT_TRUE(texture.InitBlank("b", 0, 16, D3DFMT_A8R8G8B8, 0));
    EXPECT_FALSE(texture.HasName());
    EXPECT_TRUE(texture.InitBlank("b", 16, -1, D3DFMT_A8R8G8B8, 0));
    // Fonts make blank pages with an empty name: still a described record.
    EXPECT_FALSE(texture.InitBlank("", 16, 8, D3DFMT_A4R4G4B4, TEXTURE_RENDER_TARGET));
    EXPECT_TRUE(texture.HasName());
    EXPECT_EQ(texture.Flags(), TEXTURE_RENDER_TARGET);
    EXPECT_EQ(texture.Width(), 16);
    EXPECT_EQ(texture.Height(), 8);
    EXPECT_EQ(texture.GetFormat(), D3DFMT_A4R4G4B4);
    texture.Clear();
    EXPECT_FALSE(texture.HasName());
    EXPECT_EQ(texture.Width(), 0);
}

TEST(TextureCache, NamesIgnoringCaseShareOneReferenceCountedEntry) {
    TextureCache cache;
    ManagedTexture* first = cache.Acquire("Pics\\Logo.TGA", 0);
    ManagedTexture* second = cache.Acquire("pics\\logo.tga", 0x1234);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(cache.ReferenceCount(first), 2);
    EXPECT_STREQ(first->Name(), "Pics\\Logo.TGA");
    EXPECT_EQ(first->Flags(), TEXTURE_FROM_FILE);  // the second call's flags are ignored
    ManagedTexture* other = cache.Acquire("pics\\logo2.tga", 0);
    EXPECT_NE(other, first);
    EXPECT_EQ(cache.Count(), 2);
    EXPECT_EQ(cache.Find("PICS\\LOGO.TGA"), first);

    EXPECT_FALSE(cache.Release(first));
    EXPECT_EQ(cache.ReferenceCount(first), 1);
    EXPECT_FALSE(cache.Release(second));
    EXPECT_EQ(cache.Count(), 1);
    EXPECT_EQ(cache.Find("pics\\logo.tga"), nullptr);
    EXPECT_TRUE(cache.Release(first));  // no longer held
    ManagedTexture stranger;
    EXPECT_TRUE(cache.Release(&stranger));
    EXPECT_TRUE(cache.Release(nullptr));
    EXPECT_EQ(cache.Count(), 1);

    // An empty name gets an entry of its own that never matches anything.
    ManagedTexture* empty1 = cache.Acquire("", 0);
    ManagedTexture* empty2 = cache.Acquire(nullptr, 0);
    ASSERT_NE(empty1, nullptr);
    EXPECT_NE(empty1, empty2);
    EXPECT_FALSE(empty1->HasName());
    EXPECT_EQ(cache.Find(""), nullptr);
    EXPECT_EQ(cache.Count(), 3);
    EXPECT_FALSE(cache.Release(empty1));
    EXPECT_FALSE(cache.Release(empty2));
    EXPECT_EQ(cache.Count(), 1);
}

class TextureCacheOnDevice : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(cwd_.Entered());
        FileSystem::ResetFileSystem("data");
        ASSERT_TRUE(headless.Created());
    }
    void TearDown() override { FileSystem::ResetFileSystem(""); }

    static void Write(const std::string& path, const Bytes& bytes) {
        ASSERT_TRUE(WriteTestFile(path, bytes));
    }
    static Bytes Tga24(int width, int height) {
        return imagefixture::Tga(width, height, imagefixture::Gradient(width, height), 24);
    }

    ScratchDir scratch_;
    WorkingDirectory cwd_{scratch_.Path()};
    HeadlessDisplay headless;
    Display& display = headless.display;
};

TEST_F(TextureCacheOnDevice, PicturesKeepTheirSizeAndFormatWithAFullMipChain) {
    Write("data/pics/logo.tga", Tga24(6, 3));
    Write("data/pics/alpha.png", imagefixture::Png(5, 4, imagefixture::Gradient(5, 4), 6));
    Write("data/pics/grey.png", imagefixture::Png(4, 4, imagefixture::Gradient(4, 4), 0));
    ASSERT_EQ(headless.SetMode(32, 32), 0);
    TextureCache cache;
    cache.Attach(display);

    const struct {
        const char* name;
        int32_t width, height;
        Format format;
        uint32_t levels;
    } cases[] = {
        {"pics\\logo.tga", 6, 3, D3DFMT_X8R8G8B8, 3},
        {"PICS\\Alpha.png", 5, 4, D3DFMT_A8R8G8B8, 3},
        {"pics/grey.png", 4, 4, D3DFMT_L8, 3},
    };
    for (const auto& c : cases) {
        ManagedTexture* texture = cache.Acquire(c.name, 0);
        EXPECT_EQ(texture->DeviceTexture(), nullptr);  // Acquire makes no texture
        ASSERT_FALSE(texture->CreateDeviceTexture(display)) << c.name;
        EXPECT_EQ(texture->Width(), c.width) << c.name;
        EXPECT_EQ(texture->Height(), c.height) << c.name;
        EXPECT_EQ(texture->GetFormat(), c.format) << c.name;
        EXPECT_EQ(texture->DeviceTexture()->GetLevelCount(), c.levels) << c.name;
    }
}

TEST_F(TextureCacheOnDevice, MissingPicturesGiveNoTextureUntilTheyCanBeRead) {
    ASSERT_EQ(headless.SetMode(32, 32), 0);
    TextureCache cache;
    cache.Attach(display);
    ManagedTexture* missing = cache.Acquire("pics\\later.tga", 0);
    EXPECT_TRUE(missing->CreateDeviceTexture(display));
    EXPECT_EQ(missing->DeviceTexture(), nullptr);
    EXPECT_EQ(missing->Width(), 0);
    Write("data/pics/broken.tga", {1, 2, 3});
    ManagedTexture* broken = cache.Acquire("pics\\broken.tga", 0);
    EXPECT_TRUE(broken->CreateDeviceTexture(display));

    // Every restoration tries again.
    Write("data/pics/later.tga", Tga24(4, 2));
    ASSERT_EQ(headless.SetMode(32, 16), 0);
    ASSERT_NE(missing->DeviceTexture(), nullptr);
    EXPECT_EQ(missing->Width(), 4);
    EXPECT_EQ(broken->DeviceTexture(), nullptr);
}

TEST_F(TextureCacheOnDevice, ResetsReadPicturesAgainAndRemakeBlankTexturesEmpty) {
    Write("data/pics/logo.tga", Tga24(6, 3));
    TextureCache cache;
    cache.Attach(display);  // before the first mode, as the script loader does
    EXPECT_EQ(display.ListenerCount(), 1);
    ASSERT_EQ(headless.SetMode(32, 32), 0);

    ManagedTexture* logo = cache.Acquire("pics\\logo.tga", 0);
    ASSERT_FALSE(logo->CreateDeviceTexture(display));
    Texture* before = logo->DeviceTexture();
    // A live texture is not made again: the file is not even looked at.
    std::filesystem::remove("data/pics/logo.tga");
    EXPECT_FALSE(logo->CreateDeviceTexture(display));
    EXPECT_EQ(logo->DeviceTexture(), before);

    // A render target published under a name, as render-target layers do.
    ManagedTexture* target = cache.Acquire("FX", 0);
    ASSERT_FALSE(target->InitBlank("FX", 33, 17, D3DFMT_R5G6B5, TEXTURE_RENDER_TARGET));
    ASSERT_FALSE(target->CreateDeviceTexture(display));
    EXPECT_EQ(target->GetFormat(), D3DFMT_R5G6B5);

    // The reset succeeds only because the cache let go of the render target;
    // the picture is read again from its (changed) file.
    Write("data/pics/logo.tga", Tga24(8, 4));
    ASSERT_EQ(headless.SetMode(64, 32), 0);
    ASSERT_NE(logo->DeviceTexture(), nullptr);
    EXPECT_EQ(logo->Width(), 8);
    EXPECT_EQ(logo->Height(), 4);
    ASSERT_NE(target->DeviceTexture(), nullptr);
    EXPECT_EQ(target->Width(), 33);
    EXPECT_EQ(target->Height(), 17);
    EXPECT_EQ(target->GetFormat(), D3DFMT_R5G6B5);

    // After the last release the next Acquire reads the file anew.
    EXPECT_FALSE(cache.Release(logo));
    Write("data/pics/logo.tga", Tga24(2, 2));
    logo = cache.Acquire("pics\\logo.tga", 0);
    ASSERT_FALSE(logo->CreateDeviceTexture(display));
    EXPECT_EQ(logo->Width(), 2);

    // Detaching releases the device textures and stops listening; the
    // entries stay for their holders.
    cache.Detach();
    EXPECT_EQ(display.ListenerCount(), 0);
    EXPECT_EQ(logo->DeviceTexture(), nullptr);
    EXPECT_EQ(logo->Width(), 0);     // a from-file record forgets its size
    EXPECT_EQ(target->Width(), 33);  // a blank one keeps it
    EXPECT_EQ(cache.Count(), 2);
    EXPECT_EQ(cache.Find("fx"), target);

    // Attaching to a display with a device makes what is missing.
    cache.Attach(display);
    EXPECT_NE(logo->DeviceTexture(), nullptr);
    EXPECT_NE(target->DeviceTexture(), nullptr);
    {
        TextureCache scoped;
        scoped.Attach(display);
        EXPECT_EQ(display.ListenerCount(), 2);
    }
    EXPECT_EQ(display.ListenerCount(), 1);
}

TEST_F(TextureCacheOnDevice, PicturesWithoutAlphaSampleAsOpaque) {
    // Texel colours drawn blended over blue: a format without alpha shows its
    // colour whole, whatever its unused byte holds.
    Bytes rgba = {10, 20, 30, 0, 200, 100, 50, 255};
    Write("data/rgb.tga", imagefixture::Tga(2, 1, rgba, 24));
    Write("data/rgba.tga", imagefixture::Tga(2, 1, rgba, 32));
    ASSERT_EQ(headless.SetMode(32, 32), 0);
    TextureCache cache;
    cache.Attach(display);
    ManagedTexture* rgb = cache.Acquire("rgb.tga", 0);
    ManagedTexture* withAlpha = cache.Acquire("rgba.tga", 0);
    ManagedTexture* blank = cache.Acquire("blank", 0);
    ASSERT_FALSE(blank->InitBlank("blank", 2, 1, D3DFMT_X8R8G8B8, 0));
    cache.OnDeviceRestored(display);
    ASSERT_NE(rgb->DeviceTexture(), nullptr);
    ASSERT_NE(withAlpha->DeviceTexture(), nullptr);
    ASSERT_NE(blank->DeviceTexture(), nullptr);
    EXPECT_EQ(rgb->GetFormat(), D3DFMT_X8R8G8B8);
    LockedRect locked{};
    ASSERT_EQ(blank->DeviceTexture()->LockRect(0, locked, 0), D3D_OK);
    const uint8_t zeroX[8] = {30, 20, 10, 0, 50, 100, 200, 0};  // B G R x, x = 0
    std::memcpy(locked.bits, zeroX, sizeof zeroX);
    blank->DeviceTexture()->UnlockRect(0);

    ASSERT_EQ(display.BeginFrame(), 0);
    ScreenCamera camera;
    camera.SetScreenCamera(0, 0, 32, 32, 1, 1, 1, 1025);
    RenderContext context;
    context.BeginContext(display, camera);
    context.ClearContext(0xFF0000FF, 1.0f, -1);
    display.SetDeviceSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    RenderStateBlock block;
    block.SetDefaults("");
    block.sets[0].srcBlend = D3DBLEND_SRCALPHA;
    block.sets[0].destBlend = D3DBLEND_INVSRCALPHA;
    block.sets[0].zFunc = D3DCMP_ALWAYS;
    block.sets[0].stages[0].clamp = 1;
    ManagedTexture* rows[] = {rgb, blank, withAlpha};
    for (int row = 0; row < 3; ++row) {
        block.sets[0].stages[0].texture = rows[row];
        context.DrawQuad(0, static_cast<float>(row * 4), 8, 4, 0xFFFFFFFF, block, 1.0f);
    }
    display.EndFrame();

    const Pixels pixels(headless);
    for (int row = 0; row < 2; ++row) {
        EXPECT_TRUE(pixels.Uniform(0, row * 4, 4, 4, 0xFF0A141E)) << row;
        EXPECT_TRUE(pixels.Uniform(4, row * 4, 4, 4, 0xFFC86432)) << row;
    }
    EXPECT_TRUE(pixels.Uniform(0, 8, 4, 4, 0xFF0000FF));  // alpha 0 from the file
    EXPECT_TRUE(pixels.Uniform(4, 8, 4, 4, 0xFFC86432));
}

}  // namespace
}  // namespace corvale
