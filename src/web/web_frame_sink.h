// The capture sink of a ?frame= run in the page: frames are made on the
// capture's clock without sound, and only the ones asked for are read back
// and handed to the page as PNG files.
#pragma once

#include <set>
#include <string>

#include "app/capture_sink.h"
#include "app/png_encoder.h"

namespace corvale {

class WebFrameSink final : public CaptureSink {
public:
    explicit WebFrameSink(std::set<uint64_t> wanted)
        : wanted_(std::move(wanted)), next_(wanted_.begin()) {}

    CaptureFrame& NextFrame() override { return frame_; }
    void Submit() override;
    bool Finish() override { return !failed_; }
    bool Failed() const override { return failed_; }
    std::string Failure() const override { return "cannot encode a frame for the page"; }
    uint64_t FramesWritten() const override { return written_; }
    bool Wants(uint64_t frame) const override { return wanted_.count(frame) != 0; }

private:
    std::set<uint64_t> wanted_;
    CaptureFrame frame_;
    PngEncoder encoder_;
    // Frames are submitted only when wanted, in order: the next submit is
    // the next wanted frame.
    std::set<uint64_t>::const_iterator next_;
    uint64_t written_ = 0;
    bool failed_ = false;
};

}  // namespace corvale
