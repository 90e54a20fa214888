// The --video output: frames piped raw to ffmpeg, which encodes them into a
// temporary video beside FILE (of FILE's kind: its time base keeps every
// frame's time exact), and the sound written to a temporary WAV
// file beside it, frame by frame. Finish closes ffmpeg's input so it
// finalises, then a second ffmpeg joins the picture (copied) and the sound
// (encoded) into FILE, so whatever stops the capture leaves a playable video
// with exactly the frames written and their sound. ffmpeg runs from PATH in
// a process group of its own (a Ctrl+C reaches only the player, which stops
// at a frame boundary), never through a shell.
#pragma once

#include <cstdint>
#include <string>

#include "app/capture_sink.h"
#include "app/child_process.h"
#include "music/wav_writer.h"

namespace corvale {

struct VideoCodec {
    const char* video;      // ffmpeg encoder
    const char* audio;      // ffmpeg encoder
    const char* audioRate;  // its bit rate
    int defaultCrf;
    int maxCrf;
};

// The codecs for FILE's extension (.mp4, .mkv, .mov: H.264 and AAC; .webm:
// VP9 and Opus), or null with `error` set.
const VideoCodec* CodecFor(const std::string& file, std::string& error);
// Checks what --video needs before anything is rendered: a known extension,
// a quality in range (-1: the codec's default) and ffmpeg on PATH.
bool CheckVideoOutput(const std::string& file, int crf, std::string& error);

class VideoSink final : public CaptureSink {
public:
    VideoSink(std::string file, int fps, int crf);
    ~VideoSink() override;

    // Creates the temporary sound file; false (and Failure()) when it cannot.
    bool Open();

    CaptureFrame& NextFrame() override { return frame_; }
    void Submit() override;
    bool Finish() override;
    bool Failed() const override { return !failure_.empty(); }
    std::string Failure() const override { return failure_; }
    uint64_t FramesWritten() const override { return written_; }

private:
    // 0, or the errno of the failure.
    int StartEncoder(int width, int height);
    // Closes ffmpeg's input and waits for it; false when it failed.
    bool StopEncoder();
    bool Join();
    void Fail(const std::string& what);

    std::string file_;
    std::string videoPart_;
    std::string soundPart_;
    std::string joinedPart_;
    int fps_;
    int crf_;
    const VideoCodec* codec_ = nullptr;
    WavWriter wav_;
    CaptureFrame frame_;
    ChildProcess encoder_;
    int width_ = 0;
    int height_ = 0;
    uint64_t written_ = 0;
    bool finished_ = false;
    std::string failure_;
};

}  // namespace corvale
