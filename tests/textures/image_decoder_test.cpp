// Image files to texture memory in the file's own format, and the mip filter.
#include "textures/image_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <iterator>

#include <fstream>

#include <cstdlib>

#include <array>

#include "textures/image_fixtures.h"

namespace corvale {
namespace {

using imagefixture::Bytes;

bool Decode(const Bytes& file, DecodedImage& image) {
    return DecodeImage(file.data(), file.size(), image);
}

// Texel (x, y) of a decoded 4-byte image as B, G, R, A.
std::array<uint8_t, 4> Texel(const DecodedImage& image, int x, int y) {
    const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

TEST(ImageDecoder, ColourPicturesKeepTheirOwnFormatTopRowFirst) {
    const Bytes rgba = imagefixture::Gradient(3, 2);
    struct Case {
        const char* what;
        Bytes file;
        Format format;
        bool keepsAlpha;
    };
    const Case cases[] = {
        {"TGA 24 top-down", imagefixture::Tga(3, 2, rgba, 24, true), D3DFMT_X8R8G8B8, false},
        {"TGA 24 bottom-up", imagefixture::Tga(3, 2, rgba, 24, false), D3DFMT_X8R8G8B8, false},
        {"TGA 32", imagefixture::Tga(3, 2, rgba, 32), D3DFMT_A8R8G8B8, true},
        {"PNG RGB", imagefixture::Png(3, 2, rgba, 2), D3DFMT_X8R8G8B8, false},
        {"PNG RGBA", imagefixture::Png(3, 2, rgba, 6), D3DFMT_A8R8G8B8, true},
        {"BMP 24", imagefixture::Bmp(3, 2, rgba), D3DFMT_X8R8G8B8, false},
        {"BMP 24 top-down", imagefixture::Bmp(3, 2, rgba, true), D3DFMT_X8R8G8B8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DecodedImage image;
        ASSERT_TRUE(Decode(c.file, image));
        EXPECT_EQ(image.width, 3);
        EXPECT_EQ(image.height, 2);
        EXPECT_EQ(image.format, c.format);
        ASSERT_EQ(image.pixels.size(), 3u * 2 * 4);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                const uint8_t* p = &rgba[(y * 3 + x) * 4];
                const uint8_t alpha = c.keepsAlpha ? p[3] : 255;
                EXPECT_EQ(Texel(image, x, y), (std::array<uint8_t, 4>{p[2], p[1], p[0], alpha}))
                    << x << "," << y;
            }
        }
    }
}

TEST(ImageDecoder, GreyPictures) {
    const Bytes rgba = imagefixture::Gradient(2, 2);
    DecodedImage grey;
    ASSERT_TRUE(Decode(imagefixture::Png(2, 2, rgba, 0), grey));
    EXPECT_EQ(grey.format, D3DFMT_L8);
    EXPECT_EQ(grey.pixels, (Bytes{0, 40, 0, 40}));

    // Grey with alpha has no format of its own here: it widens to A8R8G8B8.
    DecodedImage greyAlpha;
    ASSERT_TRUE(Decode(imagefixture::Png(2, 2, rgba, 4), greyAlpha));
    EXPECT_EQ(greyAlpha.format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(Texel(greyAlpha, 1, 1), (std::array<uint8_t, 4>{40, 40, 40, 102}));
}

// A run-length coded 32-bit TGA of one colour: `packets` packets of 128
// pixels (the most one packet holds) after the header.
Bytes OneColourRleTga(int width, int height, int packets) {
    Bytes out = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    out.insert(out.end(), {uint8_t(width), uint8_t(width >> 8), uint8_t(height),
                           uint8_t(height >> 8), 32, 0x28});
    for (int i = 0; i < packets; ++i) out.insert(out.end(), {0xFF, 0x30, 0x20, 0x10, 0xFF});
    return out;
}

// `png` with the length field of its second chunk (after IHDR) replaced.
Bytes WithChunkLength(Bytes png, uint32_t length) {
    const size_t at = 8 + 12 + 13;
    for (int i = 0; i < 4; ++i) png[at + size_t(i)] = uint8_t(length >> (24 - 8 * i));
    return png;
}

// A JPEG whose one Huffman table counts `codes` codes (bytes of 16 lengths
// spread over the last counts), with that many symbols behind it.
Bytes JpegWithTableOf(int codes) {
    Bytes table = {0x00};  // DC table 0
    std::vector<uint8_t> counts(16, 0);
    for (int left = codes, i = 15; left > 0 && i >= 0; --i) {
        counts[size_t(i)] = uint8_t(std::min(left, 255));
        left -= counts[size_t(i)];
    }
    table.insert(table.end(), counts.begin(), counts.end());
    table.insert(table.end(), size_t(codes), 0x01);
    const size_t length = table.size() + 2;
    Bytes out = {0xFF, 0xD8, 0xFF, 0xC4, uint8_t(length >> 8), uint8_t(length)};
    out.insert(out.end(), table.begin(), table.end());
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

Bytes WithFillBytes(Bytes jpeg) {
    jpeg.insert(jpeg.begin(), {0xFF, 0xFF});
    return jpeg;
}

TEST(ImageDecoder, StructuresTheDecoderWouldTrustAreCheckedFirst) {
    struct {
        Bytes file;
        bool refused;
    } cases[] = {
        {JpegWithTableOf(300), true},  // the decoder's tables hold 256
        {JpegWithTableOf(256), false},
        {WithFillBytes(JpegWithTableOf(300)), true},  // fill bytes before the start
        {Bytes{'P', '5', '\n', '9', '9', '9',  '9', '9', '9', '9', '9',
               '9', '9', '9',  ' ', '1', '\n', '2', '5', '5', '\n'},
         true},
        {Bytes{'P', '6', ' ', '#', 'x', '\n', '2', ' ', '1', ' ', '6', '5', '5', '3', '6', '\n'},
         true},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        DecodedImage image;
        const ImageDecodeError error =
            DecodeImageFile(cases[i].file.data(), cases[i].file.size(), image);
        EXPECT_EQ(error == ImageDecodeError::Damaged, cases[i].refused) << "case " << i;
        EXPECT_NE(error, ImageDecodeError::None) << "case " << i;  // none is a whole picture
    }
    // Real baseline and progressive JPEGs (tables between the scans) pass.
    const char* source = CORVALE_SOURCE_DIR;
    for (const char* name : {"baseline.jpg", "progressive.jpg"}) {
        std::ifstream in(std::string(source) + "/fuzz/seeds/image_decoder/" + name,
                         std::ios::binary);
        const Bytes file((std::istreambuf_iterator<char>(in)), {});
        DecodedImage image;
        ASSERT_EQ(DecodeImageFile(file.data(), file.size(), image), ImageDecodeError::None) << name;
        EXPECT_EQ(image.width, 64);
        EXPECT_EQ(image.height, 48);
    }
}

TEST(ImageDecoder, RunLengthCodedPicturesDecodeAtTheirFullRatio) {
    // 512 x 512 of one colour: 2048 full packets, 25 pixels a byte.
    const Bytes file = OneColourRleTga(512, 512, 2048);
    DecodedImage image;
    ASSERT_EQ(DecodeImageFile(file.data(), file.size(), image), ImageDecodeError::None);
    ASSERT_EQ(image.width, 512);
    EXPECT_EQ(image.pixels[4 * 511 * 512 + 0], 0x30);  // B G R A of the last row
    EXPECT_EQ(image.pixels[4 * 511 * 512 + 2], 0x10);
}

TEST(ImageDecoder, RefusesDamagedAndOversizedFilesSayingWhy) {
    const Bytes good = imagefixture::Png(4, 4, imagefixture::Gradient(4, 4), 6);
    Bytes truncated(good.begin(), good.begin() + 40);
    const struct {
        Bytes file;
        ImageDecodeError error;
    } cases[] = {
        {{}, ImageDecodeError::Empty},
        {{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'},
         ImageDecodeError::Unrecognised},
        {truncated, ImageDecodeError::Damaged},
        // Headers claiming sizes over the limits, with nothing behind them.
        {imagefixture::TgaHeaderOnly(kMaxImageDimension + 1, 1), ImageDecodeError::TooLarge},
        {imagefixture::TgaHeaderOnly(kMaxImageDimension, kMaxImageDimension),
         ImageDecodeError::TooLarge},
        {imagefixture::TgaHeaderOnly(0, 10), ImageDecodeError::Unrecognised},
        // Within the limits, but far more pixels than the bytes could hold:
        // refused before 64 MB are made up from nothing.
        {imagefixture::TgaHeaderOnly(4096, 4096), ImageDecodeError::Damaged},
        {OneColourRleTga(6168, 6168, 45), ImageDecodeError::Damaged},
        // A PNG chunk claiming more bytes than the file has (2 GB here).
        {WithChunkLength(good, 0x7FFFFFF0u), ImageDecodeError::Damaged},
        {imagefixture::Tga(2, 2, imagefixture::Gradient(2, 2), 32), ImageDecodeError::None},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        DecodedImage image;
        EXPECT_EQ(DecodeImageFile(cases[i].file.data(), cases[i].file.size(), image),
                  cases[i].error)
            << "case " << i;
        EXPECT_EQ(Decode(cases[i].file, image), cases[i].error == ImageDecodeError::None);
        EXPECT_EQ(image.pixels.empty(), cases[i].error != ImageDecodeError::None);
    }
    DecodedImage image;
    EXPECT_FALSE(DecodeImage(nullptr, 10, image));
}

TEST(ImageDecoder, MipLevelsAverageTwoByTwoBlocksDownToOneTexel) {
    DecodedImage level;
    level.width = 5;  // odd: the last column has no partner and is dropped
    level.height = 2;
    level.format = D3DFMT_L8;
    level.pixels = {0, 10, 20, 30, 250, 100, 111, 120, 130, 250};

    DecodedImage next = NextMipLevel(level);
    EXPECT_EQ(next.width, 2);
    EXPECT_EQ(next.height, 1);
    // (0 + 10 + 100 + 111) / 4 = 55.25; (20 + 30 + 120 + 130) / 4 = 75.
    EXPECT_EQ(next.pixels, (Bytes{55, 75}));

    // A row one texel high halves across only.
    next = NextMipLevel(next);
    EXPECT_EQ(next.width, 1);
    EXPECT_EQ(next.height, 1);
    EXPECT_EQ(next.pixels, (Bytes{65}));
    next = NextMipLevel(next);
    EXPECT_EQ(next.width, 1);
    EXPECT_EQ(next.pixels, (Bytes{65}));

    DecodedImage colour;
    colour.width = 2;
    colour.height = 2;
    colour.format = D3DFMT_A8R8G8B8;
    colour.pixels = {0, 0, 0, 0, 255, 255, 255, 255, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(NextMipLevel(colour).pixels, (Bytes{65, 66, 66, 67}));
}

}  // namespace
}  // namespace corvale
