// The offline capture loop.
#include "app/capture_loop.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/png_writer.h"

namespace corvale {

namespace {

bool WriteFrame(Demo& demo, const std::string& directory, uint64_t frame, FrameStats* stats) {
    Device* device = demo.display.GetDevice();
    std::vector<uint8_t> rgba;
    int width = 0, height = 0;
    {
        FrameStats::Scope scope(stats, FramePhase::DRIVER);
        if (device == nullptr || !device->ReadBackBuffer(rgba, width, height)) return false;
    }
    FrameStats::Scope scope(stats, FramePhase::ENCODE);
    char name[64];
    std::snprintf(name, sizeof name, "/frame-%06llu.png", static_cast<unsigned long long>(frame));
    return WritePng((directory + name).c_str(), rgba.data(), width, height);
}

}  // namespace

int CaptureLoop(Demo& demo, const Options& options, FrameStats* stats) {
    const std::string& directory = options.captureDirectory;
    const uint64_t fps = static_cast<uint64_t>(options.fps);
    uint64_t frame = 0;
    while (Running(demo) &&
           (options.maxFrames < 0 || frame < static_cast<uint64_t>(options.maxFrames))) {
        const uint64_t start = frame * 1000 / fps;
        const uint64_t end = (frame + 1) * 1000 / fps;
        {
            FrameStats::Scope scope(stats, FramePhase::MUSIC);
            demo.music.RenderUntil(end);
        }
        {
            FrameStats::Scope scope(stats, FramePhase::UPDATE);
            demo.script.UpdateTimeline(static_cast<uint32_t>(end - start));
        }
        {
            FrameStats::Scope scope(stats, FramePhase::SUBMIT);
            DrawIfPossible(demo);
        }
        ++demo.pass;
        if (!WriteFrame(demo, directory, frame, stats)) {
            std::fprintf(stderr, "corvale: cannot write frame %llu into %s\n",
                         static_cast<unsigned long long>(frame), directory.c_str());
            return 1;
        }
        ++frame;
        if (stats != nullptr) stats->FrameDone();
        // A quit from the window system ends the capture like the end of the demo.
        if (!PumpMessages(&demo.window)) break;
    }
    if (!demo.music.WriteWav((directory + "/audio.wav").c_str())) {
        std::fprintf(stderr, "corvale: cannot write %s/audio.wav\n", directory.c_str());
        return 1;
    }
    return 0;
}

}  // namespace corvale
