// The offline capture loop.
#include "app/capture_loop.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "app/capture_progress.h"
#include "app/png_directory_sink.h"
#include "app/video_sink.h"
#include "music/offline_audio_output.h"

namespace corvale {

namespace {

// Reads the pass's picture into `frame` with the sound rendered since the
// frame before (`soundDone` counts the sample frames already handed over).
bool ReadFrame(Demo& demo, CaptureFrame& frame, uint64_t& soundDone, FrameStats* stats) {
    if (const OfflineAudioOutput* capture = demo.music.Capture()) {
        const std::vector<int16_t>& samples = capture->Samples();
        const size_t from = static_cast<size_t>(soundDone) * 2;
        frame.sound.assign(samples.begin() + static_cast<ptrdiff_t>(std::min(from, samples.size())),
                           samples.end());
        soundDone = capture->RenderedFrames();
    } else {
        frame.sound.clear();
    }
    FrameStats::Scope scope(stats, FramePhase::DRIVER);
    Device* device = demo.display.GetDevice();
    return device != nullptr && device->ReadBackBuffer(frame.rgba, frame.width, frame.height);
}

}  // namespace

int CaptureLoop(Demo& demo, const Options& options, FrameStats* stats) {
    std::unique_ptr<CaptureSink> sink;
    bool opened = false;
    if (!options.videoFile.empty()) {
        auto video = std::make_unique<VideoSink>(options.videoFile, options.fps, options.videoCrf);
        opened = video->Open();
        sink = std::move(video);
    } else {
        auto directory = std::make_unique<PngDirectorySink>(options.captureDirectory);
        opened = directory->Open();
        sink = std::move(directory);
    }
    if (!opened) {
        std::fprintf(stderr, "corvale: %s\n", sink->Failure().c_str());
        return 1;
    }
    return CaptureLoop(demo, options, *sink, stats);
}

int CaptureLoop(Demo& demo, const Options& options, CaptureSink& sink, FrameStats* stats) {
    const uint64_t fps = static_cast<uint64_t>(options.fps);
    uint64_t frame = 0;
    uint64_t soundDone = 0;
    int status = 0;
    CaptureProgress progress(stderr, options.fps, options.maxFrames);
    while (Running(demo) && !sink.Failed() &&
           (options.maxFrames < 0 || frame < static_cast<uint64_t>(options.maxFrames))) {
        // Frame k shows the demo at k/fps: the music is rendered up to that
        // time, and the layers advance by the time since the frame before
        // (nothing in the first pass).
        const uint64_t now = frame * 1000 / fps;
        const uint64_t before = frame == 0 ? 0 : (frame - 1) * 1000 / fps;
        {
            FrameStats::Scope scope(stats, FramePhase::MUSIC);
            demo.music.RenderUntil(now);
        }
        {
            FrameStats::Scope scope(stats, FramePhase::UPDATE);
            demo.script.UpdateTimeline(static_cast<uint32_t>(now - before));
        }
        {
            FrameStats::Scope scope(stats, FramePhase::SUBMIT);
            DrawIfPossible(demo);
        }
        if (demo.music.StartHeld()) demo.music.HoldStart(false);
        {
            // The frame's own sound runs until the next frame; the timeline
            // has read its position, so rendering it now changes nothing.
            FrameStats::Scope scope(stats, FramePhase::MUSIC);
            demo.music.RenderUntil((frame + 1) * 1000 / fps);
        }
        ++demo.pass;
        CaptureFrame* next = nullptr;
        {
            // Waits while every frame buffer is still being encoded.
            FrameStats::Scope scope(stats, FramePhase::ENCODE);
            next = &sink.NextFrame();
        }
        if (!ReadFrame(demo, *next, soundDone, stats)) {
            std::fprintf(stderr, "corvale: cannot read frame %llu back from the display\n",
                         static_cast<unsigned long long>(frame));
            status = 1;
            break;
        }
        {
            FrameStats::Scope scope(stats, FramePhase::ENCODE);
            sink.Submit();
        }
        ++frame;
        if (stats != nullptr) stats->FrameDone();
        progress.Update(frame, WallMs());
        // A quit from the window system ends the capture like the end of the demo.
        if (!PumpMessages(&demo.window)) break;
    }
    progress.Done();
    if (!sink.Finish()) {
        std::fprintf(stderr, "corvale: %s\n", sink.Failure().c_str());
        status = 1;
    }
    return status;
}

}  // namespace corvale
