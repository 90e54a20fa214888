// Where a picture goes in a window it is shown in: scaled to fit with its
// aspect ratio kept and centred, the rest left black.
#pragma once

namespace corvale {

struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
};

// The largest centred rectangle of the picture's aspect that fits the
// window; at least one pixel each way. Empty for an empty picture or window.
ScreenRect LetterboxRect(int pictureWidth, int pictureHeight, int windowWidth, int windowHeight);

}  // namespace corvale
