/*
 * Checks Crc32 against zlib's crc32, which Reference wraps with the same argument order. Noise
 * supplies repeatable bytes for the short runs at shifted starts and for the large buffer, which
 * is also summed in two parts.
 */
#include "files/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

namespace corvale {
namespace {

uint32_t Reference(uint32_t crc, const uint8_t* data, size_t size) {
    return static_cast<uint32_t>(crc32(crc, data, static_cast<uInt>(size)));
}

// The seed is fixed, so a failure repeats. Each byte takes bits 23 to 30 of the state, as the low
// bits of such a generator repeat after short periods.
std::vector<uint8_t> Noise(size_t size) {
    std::vector<uint8_t> bytes(size);
    uint32_t state = 12345;
    for (uint8_t& b : bytes) {
        state = state * 1103515245u + 12345u;
        b = static_cast<uint8_t>(state >> 23);
    }
    return bytes;
}

// Every length around the block sizes, at every alignment, starting from a
// fresh and from a running CRC.
TEST(Crc32Test, AgreesWithZlibForEveryLengthAndAlignment) {
    const std::vector<uint8_t> bytes = Noise(700);
    for (size_t offset = 0; offset < 16; ++offset) {
        // Offset plus size stops at 600, inside the 700 bytes of noise.
        for (size_t size = 0; size + offset <= 600; ++size) {
            const uint8_t* p = bytes.data() + offset;
            ASSERT_EQ(Crc32(0, p, size), Reference(0, p, size)) << offset << "+" << size;
            ASSERT_EQ(Crc32(0xDEADBEEF, p, size), Reference(0xDEADBEEF, p, size)) << size;
        }
    }
}

TEST(Crc32Test, AgreesWithZlibOnLargeAndUniformData) {
    const std::vector<uint8_t> noise = Noise(3 << 20);
    EXPECT_EQ(Crc32(0, noise.data(), noise.size()), Reference(0, noise.data(), noise.size()));
    for (uint8_t value : {0x00, 0xFF}) {
        const std::vector<uint8_t> same(1 << 16, value);
        EXPECT_EQ(Crc32(0, same.data(), same.size()), Reference(0, same.data(), same.size()));
    }
    const uint8_t check[] = "123456789";
    EXPECT_EQ(Crc32(0, check, 9), 0xCBF43926u);
    // Split anywhere, the running value continues the same.
    const uint32_t half = Crc32(0, noise.data(), 1000003);
    // The first result is passed in as the starting CRC; the remaining 2145725 bytes begin at an
    // odd offset.
    EXPECT_EQ(Crc32(half, noise.data() + 1000003, noise.size() - 1000003),
              Reference(0, noise.data(), noise.size()));
}

}  // namespace
}  // namespace corvale
