// Letterboxing: the whole picture, centred, aspect kept, in any window.
#include "display/letterbox.h"

#include <gtest/gtest.h>

namespace corvale {
namespace {

TEST(Letterbox, TheWholePictureCentredWithItsAspect) {
    const struct {
        int pictureWidth, pictureHeight, windowWidth, windowHeight;
        ScreenRect expected;
    } cases[] = {
        {1024, 768, 1024, 768, {0, 0, 1024, 768}},    // 1:1
        {1024, 768, 1280, 800, {106, 0, 1067, 800}},  // bars left and right
        {1024, 768, 1280, 1024, {0, 32, 1280, 960}},  // bars above and below
        {1024, 768, 640, 480, {0, 0, 640, 480}},      // scaled down
        {640, 480, 1280, 800, {106, 0, 1067, 800}},   // any mode fills the same way
        {100, 1, 10, 10, {0, 4, 10, 1}},              // never thinner than a pixel
        {0, 768, 1280, 800, {0, 0, 0, 0}},
        {1024, 768, 0, 800, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const ScreenRect r =
            LetterboxRect(c.pictureWidth, c.pictureHeight, c.windowWidth, c.windowHeight);
        SCOPED_TRACE(std::to_string(c.pictureWidth) + "x" + std::to_string(c.pictureHeight) +
                     " in " + std::to_string(c.windowWidth) + "x" + std::to_string(c.windowHeight));
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.width, c.expected.width);
        EXPECT_EQ(r.height, c.expected.height);
        // Inside the window.
        EXPECT_LE(r.x + r.width, c.windowWidth);
        EXPECT_LE(r.y + r.height, c.windowHeight);
    }
}

}  // namespace
}  // namespace corvale
