// The --capture output: DIR/frame-NNNNNN.png for each frame and DIR/audio.wav
// for the sound. A frame is written under a hidden temporary name in DIR and
// renamed when whole; the sound of a frame is appended to audio.wav when its
// picture is in place, so at every moment the directory holds frames
// 0..k-1, each whole, and the sound of exactly those frames.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "app/capture_sink.h"
#include "music/wav_writer.h"

namespace corvale {

// Writes `size` bytes of frame `frame`'s file to `fd`; returns 0 or the
// errno of the failure. Tests put a failing one in place of WriteAll.
using FrameFileWrite = std::function<int(uint64_t frame, int fd, const uint8_t* data, size_t size)>;

// Writes all of `data` to `fd`; 0 or errno.
int WriteAll(uint64_t frame, int fd, const uint8_t* data, size_t size);

class PngDirectorySink final : public CaptureSink {
public:
    explicit PngDirectorySink(std::string directory, FrameFileWrite write = WriteAll);
    ~PngDirectorySink() override;

    // Creates DIR/audio.wav with no sound; false (and Failure()) when it
    // cannot. DIR must exist.
    bool Open();

    CaptureFrame& NextFrame() override { return frame_; }
    void Submit() override;
    bool Finish() override;
    bool Failed() const override { return !failure_.empty(); }
    std::string Failure() const override { return failure_; }
    uint64_t FramesWritten() const override { return written_; }

private:
    std::string FramePath(uint64_t index, bool temporary) const;
    // Writes the frame under its temporary name; 0 or errno.
    int WriteTemporary(const CaptureFrame& frame);
    // Puts the frame in place and appends its sound; 0 or errno.
    int Commit(const CaptureFrame& frame);
    void Fail(const std::string& what, int error);

    std::string directory_;
    FrameFileWrite write_;
    WavWriter wav_;
    CaptureFrame frame_;
    uint64_t written_ = 0;
    std::string failure_;
};

}  // namespace corvale
