// End to end: the README's one-line video export turns a capture directory
// into a video with its soundtrack, one video frame per captured frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/run_corvale.h"
#include "resources/scratch_dir.h"

namespace corvale::test {
namespace {

std::string Shell(const std::string& command) {
    return RunShell(command).output;
}

TEST(VideoExport, EveryCapturedFrameBecomesOneVideoFrameWithTheSound) {
    if (std::system("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") != 0) {
        GTEST_SKIP() << "ffmpeg is not installed (scripts/setup installs it)";
    }
    ScratchDir dir;
    std::filesystem::create_directories(dir / "data");
    std::ofstream(dir / "data/KestiwelSlide.txt")
        << "0 0 - NEW SetFillColor 255 0 0 255\n10 0 - NEW DemoEnd\n";
    const RunResult run = RunCorvale(dir.Path(), "--capture out --size 64x48 --fps 24 --frames 12");
    ASSERT_EQ(run.status, 0) << run.output;

    // The command as the README gives it, with this capture's frame rate.
    const std::string out = dir / "out";
    const std::string video = dir / "demo.mp4";
    Shell("ffmpeg -loglevel error -framerate 24 -i " + out + "/frame-%06d.png -i " + out +
          "/audio.wav -c:v libx264 -pix_fmt yuv420p -crf 18 -c:a aac -b:a 192k " + video);
    ASSERT_TRUE(std::filesystem::exists(video));

    const std::string streams = Shell(
        "ffprobe -v error -count_frames -show_entries stream=codec_type,nb_read_frames,duration "
        "-of csv=p=0 " +
        video);
    EXPECT_NE(streams.find("video,0.500000,12"), std::string::npos) << streams;
    EXPECT_NE(streams.find("audio,0.5"), std::string::npos) << streams;
}

}  // namespace
}  // namespace corvale::test
