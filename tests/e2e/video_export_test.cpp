// End to end: --video renders the demo as --capture does and gives a video
// with exactly the captured frames and the whole sound; the README's
// one-line export turns a capture directory into the same.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/run_corvale.h"
#include "e2e/spawn_corvale.h"
#include "files/scratch_dir.h"

namespace corvale::test {
namespace {

std::string Shell(const std::string& command) {
    return RunShell(command).output;
}

bool HaveFfmpeg() {
    return std::system("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") == 0;
}

// codec_name,codec_type,duration,frames of each stream, one a line.
std::string Streams(const std::string& video) {
    return Shell(
        "ffprobe -v error -count_frames -show_entries stream=codec_type,codec_name,duration,"
        "nb_read_frames -of csv=p=0 " +
        video);
}

// The file's duration in seconds.
double Duration(const std::string& video) {
    return std::atof(
        Shell("ffprobe -v error -show_entries format=duration -of csv=p=0 " + video).c_str());
}

void WriteScript(const ScratchDir& dir, const std::string& text) {
    std::filesystem::create_directories(dir / "data");
    std::ofstream(dir / "data/KestiwelSlide.txt") << text;
}

constexpr const char* kEndless = "0 0 - NEW SetFillColor 255 0 0 255\n10 0 - NEW DemoEnd\n";

TEST(VideoExport, EveryCapturedFrameBecomesOneVideoFrameWithTheSound) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed (scripts/setup installs it)";
    ScratchDir dir;
    WriteScript(dir, kEndless);
    const RunResult run = RunCorvale(dir.Path(), "--capture out --size 64x48 --fps 24 --frames 12");
    ASSERT_EQ(run.status, 0) << run.output;

    // The command as the README gives it, with this capture's frame rate.
    const std::string out = dir / "out";
    const std::string video = dir / "demo.mp4";
    Shell("ffmpeg -loglevel error -framerate 24 -i " + out + "/frame-%06d.png -i " + out +
          "/audio.wav -c:v libx264 -pix_fmt yuv420p -crf 18 -c:a aac -b:a 192k " + video);
    ASSERT_TRUE(std::filesystem::exists(video));

    const std::string streams = Streams(video);
    EXPECT_NE(streams.find("video,0.500000,12"), std::string::npos) << streams;
    EXPECT_NE(streams.find("audio,0.5"), std::string::npos) << streams;
}

TEST(VideoExport, VideoOptionMakesTheVideoInOneStep) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed (scripts/setup installs it)";
    struct Case {
        const char* file;
        const char* video;
        const char* audio;
    };
    // An odd size: the encoders' 4:2:0 pictures want even ones.
    const Case cases[] = {{"demo.mp4", "h264", "aac"}, {"demo.webm", "vp9", "opus"}};
    for (const Case& c : cases) {
        ScratchDir dir;
        WriteScript(dir, kEndless);
        const RunResult run = RunCorvale(
            dir.Path(), std::string("--video ") + c.file + " --size 65x47 --fps 24 --frames 12");
        ASSERT_EQ(run.status, 0) << run.output;
        const std::string streams = Streams(dir / c.file);
        const size_t video = streams.find(std::string(c.video) + ",video,");
        ASSERT_NE(video, std::string::npos) << streams;
        const std::string line = streams.substr(video, streams.find('\n', video) - video);
        EXPECT_TRUE(line.ends_with(",12")) << line;  // the frame count
        EXPECT_NE(streams.find(std::string(c.audio) + ",audio,"), std::string::npos) << streams;
        EXPECT_NEAR(Duration(dir / c.file), 0.5, 0.03) << c.file;
        // Nothing but the script and the video is left behind.
        size_t entries = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
            (void)entry;
            ++entries;
        }
        EXPECT_EQ(entries, 2u) << c.file;
    }
}

// --video-size for the big screen: a 4:3 demo in a 16:9 H.264 + AAC video,
// the picture filling the height between black bars (the frames' geometry is
// the device's, tested in the display tests; here the file that comes out).
TEST(VideoExport, VideoSizeLetterboxesTheScriptsAspect) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed (scripts/setup installs it)";
    ScratchDir dir;
    WriteScript(dir, kEndless);
    const RunResult run =
        RunCorvale(dir.Path(), "--video demo.mp4 --video-size 1920x1080 --fps 25 --frames 6");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string video = dir / "demo.mp4";
    EXPECT_EQ(Shell("ffprobe -v error -show_entries stream=codec_name,width,height,r_frame_rate "
                    "-of csv=p=0 " +
                    video),
              "h264,1920,1080,25/1\naac,0/0\n");
    // Frame 3 as RGB bytes: black bars of 240 columns each side, red between.
    const std::string rgb = dir / "frame.rgb";
    Shell("ffmpeg -v error -i " + video + " -vf 'select=eq(n\\,3)' -frames:v 1 -f rawvideo " +
          "-pix_fmt rgb24 " + rgb);
    std::ifstream stream(rgb, std::ios::binary);
    const std::string pixels((std::istreambuf_iterator<char>(stream)), {});
    ASSERT_EQ(pixels.size(), 1920u * 1080 * 3);
    auto red = [&](int x, int y) {
        const auto* p = reinterpret_cast<const unsigned char*>(&pixels[(y * 1920u + x) * 3]);
        return std::to_string(p[0] / 32) + std::to_string(p[1] / 32) + std::to_string(p[2] / 32);
    };
    for (int y : {0, 540, 1079}) {
        EXPECT_EQ(red(0, y), "000") << y;
        EXPECT_EQ(red(236, y), "000") << y;
        EXPECT_EQ(red(244, y), "700") << y;
        EXPECT_EQ(red(960, y), "700") << y;
        EXPECT_EQ(red(1675, y), "700") << y;
        EXPECT_EQ(red(1684, y), "000") << y;
        EXPECT_EQ(red(1919, y), "000") << y;
    }
}

// Ctrl+C mid-way: the frames so far become a playable video with their sound.
// 13 frames at 24 per second are 23,887 samples (13 * 44100 / 24, rounded
// down as the capture clock does), which no whole number of milliseconds is.
TEST(VideoExport, TheSoundOfAVideoIsExactlyItsFramesLong) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed (scripts/setup installs it)";
    for (const char* file : {"demo.mp4", "demo.mov"}) {
        ScratchDir dir;
        WriteScript(dir, kEndless);
        const RunResult run = RunCorvale(
            dir.Path(), std::string("--video ") + file + " --size 64x48 --fps 24 --frames 13");
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(Shell("ffprobe -v error -select_streams a -show_entries stream=duration_ts "
                        "-of csv=p=0 " +
                        (dir / file)),
                  "23887\n")
            << file;
    }
}

TEST(VideoExport, StopSignalLeavesAPlayableVideoOfTheFramesSoFar) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed (scripts/setup installs it)";
    ScratchDir dir;
    WriteScript(dir, kEndless);
    SpawnedCorvale run(dir.Path(), {"--video", "demo.mp4", "--size", "64x48", "--fps", "25"});
    ASSERT_TRUE(run.Started());
    // The sound grows by a frame's worth with each frame.
    const std::string sound = dir / ".demo.mp4.sound.wav";
    for (int i = 0; i < 3000; ++i) {
        std::error_code error;
        const auto size = std::filesystem::file_size(sound, error);
        if (!error && size >= 44 + 10 * 1764 * 4) break;
        usleep(20000);
    }
    run.Signal(SIGINT);
    ASSERT_EQ(run.Wait(), 128 + SIGINT) << run.Output();
    const std::string streams = Streams(dir / "demo.mp4");
    unsigned frames = 0;
    double videoSeconds = 0, audioSeconds = 0;
    ASSERT_EQ(std::sscanf(streams.c_str(), "h264,video,%lf,%u\naac,audio,%lf", &videoSeconds,
                          &frames, &audioSeconds),
              3)
        << streams;
    EXPECT_GE(frames, 10u);
    EXPECT_NEAR(videoSeconds, frames / 25.0, 1e-6) << streams;
    EXPECT_NEAR(audioSeconds, frames / 25.0, 0.03) << streams;
}

TEST(VideoExport, ClearErrorsBeforeRendering) {
    ScratchDir dir;
    WriteScript(dir, kEndless);
    struct Case {
        const char* arguments;
        const char* message;
    };
    const Case cases[] = {
        {"--video demo.avi", "--video wants a file ending in .mp4, .mkv, .mov or .webm"},
        {"--video demo.mp4 --video-crf 60", "--video-crf goes from 0 to 51"},
        {"--video demo.mp4 --capture out", "--capture and --video"},
        {"--video-size 1920x1080", "--video-size sizes the frames of --video or --capture"},
        {"--video demo.mp4 --video-size 1920", "--video-size wants WIDTHxHEIGHT"},
    };
    for (const Case& c : cases) {
        const RunResult run = RunCorvale(dir.Path(), c.arguments);
        EXPECT_NE(run.status, 0) << c.arguments;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << "\n"
                                                                 << run.output;
    }
    const RunResult run = RunShell("PATH=/nonexistent " + std::string(CORVALE_BINARY) + " -C " +
                                   dir.Path() + " --video demo.mp4");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("--video needs ffmpeg, which is not on PATH"), std::string::npos)
        << run.output;
}

}  // namespace
}  // namespace corvale::test
