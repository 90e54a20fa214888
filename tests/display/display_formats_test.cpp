// Back-buffer and depth format choice against adapters that accept given formats.
#include <gtest/gtest.h>

#include "display/display.h"
#include "display/table_adapter.h"

namespace corvale {
namespace {

struct BackBufferCase {
    int32_t bits;
    std::vector<Format> accepted;
    Format expected;
};

TEST(DisplayFormats, BackBufferFormatIsTheFirstAcceptedOfItsDepth) {
    const BackBufferCase cases[] = {
        {16, {D3DFMT_R5G6B5}, D3DFMT_R5G6B5},
        {16, {D3DFMT_R5G6B5, D3DFMT_X1R5G5B5}, D3DFMT_X1R5G5B5},
        {16, {D3DFMT_X8R8G8B8}, D3DFMT_UNKNOWN},
        {32, {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8}, D3DFMT_X8R8G8B8},
        {32, {D3DFMT_A8R8G8B8}, D3DFMT_A8R8G8B8},
        {32, {}, D3DFMT_UNKNOWN},
        {24, {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5}, D3DFMT_UNKNOWN},
    };
    for (const BackBufferCase& c : cases) {
        TableAdapter adapter;
        adapter.backBufferFormats = c.accepted;
        EXPECT_EQ(ChooseBackBufferFormat(adapter, c.bits), c.expected) << "bits " << c.bits;
    }
}

struct DepthCase {
    Format backBuffer;
    uint32_t flags;
    std::vector<Format> accepted;
    Format expected;
};

TEST(DisplayFormats, DepthFormatPrefersTheBackBuffersSize) {
    const std::vector<Format> d16AndD24x8 = {D3DFMT_D16, D3DFMT_D24X8};
    const DepthCase cases[] = {
        {D3DFMT_X8R8G8B8, MODE_DEPTH, d16AndD24x8, D3DFMT_D24X8},
        {D3DFMT_R5G6B5, MODE_DEPTH, d16AndD24x8, D3DFMT_D16},
        // With stencil asked for, formats without stencil bits do not count.
        {D3DFMT_X8R8G8B8, MODE_STENCIL, {D3DFMT_D16, D3DFMT_D32}, D3DFMT_UNKNOWN},
        {D3DFMT_X8R8G8B8, MODE_STENCIL, {D3DFMT_D15S1, D3DFMT_D24S8}, D3DFMT_D24S8},
        {D3DFMT_R5G6B5, MODE_STENCIL, {D3DFMT_D15S1, D3DFMT_D24S8}, D3DFMT_D15S1},
        // The table order decides among formats of one size.
        {D3DFMT_A8R8G8B8, MODE_DEPTH, {D3DFMT_D24X8, D3DFMT_D32, D3DFMT_D24S8}, D3DFMT_D24S8},
        // No format of the back buffer's size: the first usable one of the other.
        {D3DFMT_X8R8G8B8, MODE_DEPTH, {D3DFMT_D16_LOCKABLE, D3DFMT_D16}, D3DFMT_D16},
        {D3DFMT_R5G6B5, MODE_DEPTH_KEEP, {D3DFMT_D24X8, D3DFMT_D32}, D3DFMT_D32},
        {D3DFMT_X8R8G8B8, MODE_DEPTH, {}, D3DFMT_UNKNOWN},
        // A back buffer outside the colour table counts 0 bits: nothing is chosen.
        {D3DFMT_A4R4G4B4, MODE_DEPTH, d16AndD24x8, D3DFMT_UNKNOWN},
    };
    for (const DepthCase& c : cases) {
        TableAdapter adapter;
        adapter.depthFormats = c.accepted;
        EXPECT_EQ(ChooseDepthFormat(adapter, c.backBuffer, c.flags), c.expected)
            << "back buffer " << c.backBuffer << " flags " << c.flags;
    }
}

TEST(DisplayFormats, FormatBitsFromTheTables) {
    const std::pair<Format, int32_t> cases[] = {
        {D3DFMT_D15S1, 16},    {D3DFMT_D16_LOCKABLE, 16}, {D3DFMT_D24X4S4, 32},
        {D3DFMT_D24X8, 32},    {D3DFMT_X1R5G5B5, 16},     {D3DFMT_R5G6B5, 16},
        {D3DFMT_A8R8G8B8, 32}, {D3DFMT_A4R4G4B4, 0},      {D3DFMT_UNKNOWN, 0},
    };
    for (const auto& [format, bits] : cases) EXPECT_EQ(FormatBits(format), bits) << format;
}

}  // namespace
}  // namespace corvale
