// Letterboxing arithmetic.
#include "display/letterbox.h"

#include <algorithm>

namespace corvale {

ScreenRect LetterboxRect(int pictureWidth, int pictureHeight, int windowWidth, int windowHeight) {
    if (pictureWidth <= 0 || pictureHeight <= 0 || windowWidth <= 0 || windowHeight <= 0) return {};
    // The tighter axis decides: 640x480 in 1920x1080 gives min(3, 2.25) = 2.25, so the picture
    // becomes 1440x1080 at x 240, y 0.
    const double scale = std::min(static_cast<double>(windowWidth) / pictureWidth,
                                  static_cast<double>(windowHeight) / pictureHeight);
    ScreenRect rect;
    // Adding 0.5 rounds to the nearest pixel. The lower bound matters for very thin pictures:
    // 1000x1 in 100x100 would round to height 0.
    rect.width = std::clamp(static_cast<int>(pictureWidth * scale + 0.5), 1, windowWidth);
    rect.height = std::clamp(static_cast<int>(pictureHeight * scale + 0.5), 1, windowHeight);
    rect.x = (windowWidth - rect.width) / 2;
    rect.y = (windowHeight - rect.height) / 2;
    return rect;
}

}  // namespace corvale
