// PNG encoding for captured frames (8-bit RGBA, one IDAT, filter "none" on
// every row, deflate level 1: the files are intermediate, speed wins). One
// encoder keeps its deflate state and output buffer from frame to frame and
// feeds deflate row by row straight from the pixels, so a frame costs no
// allocation and no copy of the picture.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace corvale {

class PngEncoder {
public:
    PngEncoder();
    ~PngEncoder();
    PngEncoder(const PngEncoder&) = delete;
    PngEncoder& operator=(const PngEncoder&) = delete;

    // Encodes `rgba` (width x height pixels, top row first). False when the
    // size is not positive or memory runs out; the bytes stay valid until
    // the next call.
    bool Encode(const uint8_t* rgba, int width, int height);
    const uint8_t* Data() const { return out_.data(); }
    size_t Size() const { return size_; }

private:
    bool Deflate(const uint8_t* data, size_t size, int flush);

    z_stream stream_{};
    bool ready_ = false;
    std::vector<uint8_t> out_;  // sized for the largest frame so far
    size_t size_ = 0;
};

}  // namespace corvale
