// The offline capture loop.
#include "app/capture_loop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "app/capture_progress.h"
#include "app/demo_length.h"
#include "app/png_directory_sink.h"
#include "app/script_restart.h"
#include "app/stop_signal.h"
#include "app/video_sink.h"
#include "music/capture_clock.h"
#include "music/offline_audio_output.h"

namespace corvale {

namespace {

// Reads the pass's picture into `frame` with the sound rendered since the
// frame before, which the capture output then no longer keeps.
bool ReadFrame(Demo& demo, CaptureFrame& frame, FrameStats* stats) {
    if (OfflineAudioOutput* capture = demo.music.Capture()) {
        capture->TakePending(frame.sound);
    } else {
        frame.sound.clear();
    }
    FrameStats::Scope scope(stats, FramePhase::DRIVER);
    Device* device = demo.display.GetDevice();
    return device != nullptr && device->ReadBackBuffer(frame.rgba, frame.width, frame.height);
}

// The frames the capture makes: --frames, else those up to the demo's
// expected end (the frame that dispatches its last event is drawn too);
// -1 when neither is known.
int64_t ExpectedFrames(const Demo& demo, const Options& options) {
    if (options.maxFrames >= 0) return options.maxFrames;
    const MusicPosition start = options.startPosition >= 0
                                    ? MusicPosition{options.startPosition, options.startMinor}
                                    : MusicPosition{};
    const double seconds = ExpectedDemoSeconds(demo.script, start);
    if (seconds < 0) return -1;
    return static_cast<int64_t>(std::ceil(seconds * options.fps)) + 1;
}

}  // namespace

std::unique_ptr<CaptureSink> OpenCaptureSink(const Options& options, std::string& failure) {
    std::unique_ptr<CaptureSink> sink;
    bool opened = false;
    if (!options.videoFile.empty()) {
        auto video = std::make_unique<VideoSink>(options.videoFile, options.fps, options.videoCrf);
        opened = video->Open();
        sink = std::move(video);
    } else {
        auto directory = std::make_unique<PngDirectorySink>(options.captureDirectory);
        opened = directory->Open();
        if (const size_t removed = directory->EarlierFilesRemoved(); removed > 0) {
            std::fprintf(stderr, "corvale: removed %zu file%s of an earlier capture from %s\n",
                         removed, removed == 1 ? "" : "s", options.captureDirectory.c_str());
        }
        sink = std::move(directory);
    }
    if (opened) return sink;
    failure = sink->Failure();
    return nullptr;
}

CaptureLoop::CaptureLoop(Demo& demo, const Options& options, CaptureSink& sink, FrameStats* stats)
    : demo_(demo),
      options_(options),
      sink_(sink),
      stats_(stats),
      progress_(stderr, options.fps, ExpectedFrames(demo, options)),
      loop_(OptionLoop(options)) {}

LoopStep CaptureLoop::Step() {
    if (LoopDue(demo_, loop_)) {
        if (!Restart(demo_, options_, loop_.Start()->major, loop_.Start()->minor)) {
            status_ = 1;
            return LoopStep::DONE;
        }
        loopFrame_ = frame_;
    }
    if (!Running(demo_) || sink_.Failed() ||
        (options_.maxFrames >= 0 && frame_ >= static_cast<uint64_t>(options_.maxFrames))) {
        return LoopStep::DONE;
    }
    const uint32_t fps = static_cast<uint32_t>(options_.fps);
    // Frame k shows the demo at k/fps: the music is rendered up to that
    // time, and the layers advance by the whole milliseconds since the frame
    // before (nothing in the first pass), both on the capture clock.
    {
        FrameStats::Scope scope(stats_, FramePhase::MUSIC);
        demo_.music.RenderCaptureFrame(frame_, fps);
    }
    {
        FrameStats::Scope scope(stats_, FramePhase::UPDATE);
        const uint64_t frame = frame_ - loopFrame_;
        const uint64_t before = frame == 0 ? 0 : CaptureMilliseconds(frame - 1, fps);
        demo_.script.UpdateTimeline(
            static_cast<uint32_t>(CaptureMilliseconds(frame, fps) - before));
    }
    {
        FrameStats::Scope scope(stats_, FramePhase::SUBMIT);
        DrawIfPossible(demo_);
    }
    if (demo_.music.StartHeld()) demo_.music.HoldStart(false);
    // Files asked for after a stop signal are refused, so a frame drawn while
    // one came may lack some: it is not kept.
    if (StopSignal() != 0) return LoopStep::DONE;
    {
        // The frame's own sound runs until the next frame; the timeline has
        // read its position, so rendering it now changes nothing.
        FrameStats::Scope scope(stats_, FramePhase::MUSIC);
        demo_.music.RenderCaptureFrame(frame_ + 1, fps);
    }
    ++demo_.pass;
    if (sink_.Wants(frame_)) {
        CaptureFrame* next = nullptr;
        {
            // Waits while every frame buffer is still being encoded.
            FrameStats::Scope scope(stats_, FramePhase::ENCODE);
            next = &sink_.NextFrame();
        }
        if (!ReadFrame(demo_, *next, stats_)) {
            std::fprintf(stderr, "corvale: cannot read frame %llu back from the display\n",
                         static_cast<unsigned long long>(frame_));
            status_ = 1;
            return LoopStep::DONE;
        }
        {
            FrameStats::Scope scope(stats_, FramePhase::ENCODE);
            sink_.Submit();
        }
    }
    ++frame_;
    if (stats_ != nullptr) stats_->FrameDone();
    progress_.Update(frame_, WallMs());
    // A quit from the window system ends the capture like the end of the demo.
    return PumpMessages(&demo_.window) ? LoopStep::PASS : LoopStep::DONE;
}

int CaptureLoop::Finish() {
    progress_.Done();
    if (!sink_.Finish()) {
        std::fprintf(stderr, "corvale: %s\n", sink_.Failure().c_str());
        status_ = 1;
    }
    return status_;
}

}  // namespace corvale
