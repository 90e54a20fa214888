// Where captured frames go: a directory of PNG files, a video encoder, or
// nowhere (benchmarks). The capture loop fills one frame at a time and hands
// it over; a sink writes frames in order, each with the sound played during
// it, so whatever stops a capture leaves a prefix of whole frames and exactly
// their sound.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvale {

struct CaptureFrame {
    uint64_t index = 0;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;   // 4 bytes a pixel, top row first
    std::vector<int16_t> sound;  // interleaved stereo, played during this frame
};

class CaptureSink {
public:
    virtual ~CaptureSink() = default;
    // The frame to fill next. Its buffers are kept from earlier frames, so
    // frames of one size cost no allocation. May wait for a free frame.
    virtual CaptureFrame& NextFrame() = 0;
    // Hands over the frame NextFrame gave.
    virtual void Submit() = 0;
    // Waits until every frame handed over is written, or dropped after a
    // failure, and closes the output. False when anything failed.
    virtual bool Finish() = 0;
    // True once a frame or the sound could not be written; Failure() says
    // which and why. Frames handed over after that are dropped.
    virtual bool Failed() const = 0;
    virtual std::string Failure() const = 0;
    // Frames written whole so far, with their sound.
    virtual uint64_t FramesWritten() const = 0;
    // False for a frame the sink has no use for: it is not read back, and
    // its sound goes with the next frame the sink takes.
    virtual bool Wants(uint64_t /*frame*/) const { return true; }
};

}  // namespace corvale
