// The capture directory after a write fails: whole frames 0..k-1, no partial
// or temporary file, and audio.wav with the sound of exactly those frames.
#include "app/png_directory_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "e2e/png_file.h"
#include "e2e/wav_file.h"
#include "files/scratch_dir.h"

namespace corvale {
namespace {

// Drives PngDirectorySink against a scratch directory with frames whose picture and sound follow
// from their number, then reads the directory back. The tests open the sink, submit frames and
// call Finish before they look at the files. The write function is passed in, so a test can make
// one chosen frame fail, and the worker count varies because the outcome must not depend on it.
constexpr int kWidth = 40;
constexpr int kHeight = 30;
constexpr size_t kSoundFrames = 1470;  // 1/30 s at 44100 Hz

// Hands over `count` frames, each a distinct picture and sound.
void SubmitFrames(CaptureSink& sink, uint64_t count) {
    for (uint64_t k = 0; k < count; ++k) {
        CaptureFrame& frame = sink.NextFrame();
        frame.width = kWidth;
        frame.height = kHeight;
        // The fill value fits a byte up to frame 25; beyond that it would wrap and the check in
        // ExpectWholePrefix would fail.
        frame.rgba.assign(kWidth * kHeight * 4, static_cast<uint8_t>(k * 10));
        // Two samples go to each sound frame, while WavFrames is compared with the count of sound
        // frames.
        frame.sound.assign(kSoundFrames * 2, static_cast<int16_t>(k));
        sink.Submit();
    }
}

std::vector<std::string> Names(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    // The directory iterator promises no order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
}

// What the directory must hold after frames 0..written-1 went in whole.
void ExpectWholePrefix(const std::string& directory, uint64_t written) {
    // Expected even when no frame was written, then with a length of 0. It stands first because
    // the names are compared in sorted order, and six-digit padding keeps the frames after it in
    // order of number.
    std::vector<std::string> expected = {"audio.wav"};
    for (uint64_t k = 0; k < written; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(k));
        expected.push_back(name);
        const test::PngImage image = test::ReadPng(directory + "/" + name);
        ASSERT_EQ(image.rgba.size(), size_t{kWidth} * kHeight * 4) << name;
        EXPECT_EQ(image.rgba[0], k * 10) << name;
    }
    // Compares the full listing, so a leftover temporary or a frame past the failure is caught as
    // well.
    EXPECT_EQ(Names(directory), expected);
    EXPECT_EQ(test::WavFrames(directory + "/audio.wav"),
              static_cast<int64_t>(written * kSoundFrames));
}

TEST(PngDirectorySink, AFailedWriteLeavesTheWholeFramesBeforeItAndTheirSound) {
    struct Case {
        uint64_t failingFrame;
        size_t bytesBeforeFailure;  // a partial file reaches the disk first
        int error;
    };
    // In the first case frame 3 fails after 100 bytes, so frames 0 to 2 must remain, with 3 * 1470
    // = 4410 sound frames.
    const Case cases[] = {{3, 100, ENOSPC}, {0, 0, EIO}, {5, 7, EFBIG}};
    for (const int workers : {0, 3}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << workers << " workers, frame " << c.failingFrame);
            ScratchDir dir;
            auto write = [&](uint64_t frame, OutputFile& file, const uint8_t* data, size_t size) {
                // Other frames take the normal path; the chosen one leaves a partial file and then
                // reports its error code, which the sink must turn into the text of Failure.
                if (frame != c.failingFrame) return WriteAll(frame, file, data, size);
                WriteAll(frame, file, data, std::min(size, c.bytesBeforeFailure));
                return c.error;
            };
            // Declared after the directory and the write function, so it is destroyed before them.
            PngDirectorySink sink(dir.Path(), write, workers);
            ASSERT_TRUE(sink.Open());
            // Goes past each failing frame, so the sink also has to take frames submitted after
            // the failure.
            SubmitFrames(sink, 8);
            EXPECT_FALSE(sink.Finish());
            EXPECT_EQ(sink.Failure(), "cannot write frame " + std::to_string(c.failingFrame) +
                                          " into " + dir.Path() + ": " + std::strerror(c.error));
            EXPECT_EQ(sink.FramesWritten(), c.failingFrame);
            ExpectWholePrefix(dir.Path(), c.failingFrame);
        }
    }
}

TEST(PngDirectorySink, AllFramesGoInWhenNothingFails) {
    for (const int workers : {0, 1, 4}) {
        ScratchDir dir;
        PngDirectorySink sink(dir.Path(), WriteAll, workers);
        ASSERT_TRUE(sink.Open());
        SubmitFrames(sink, 9);
        EXPECT_TRUE(sink.Finish()) << sink.Failure();
        EXPECT_EQ(sink.FramesWritten(), 9u);
        ExpectWholePrefix(dir.Path(), 9);
    }
}

// A real error from the file system: a directory standing at a frame's name.
TEST(PngDirectorySink, AFrameThatCannotTakeItsNameStopsWithTheReason) {
    ScratchDir dir;
    // The inner directory keeps the outer one from being empty, so it cannot simply be replaced by
    // a file or removed as an empty directory.
    std::filesystem::create_directories(dir / "frame-000002.png/inside");
    PngDirectorySink sink(dir.Path());
    ASSERT_TRUE(sink.Open());
    SubmitFrames(sink, 4);
    EXPECT_FALSE(sink.Finish());
    EXPECT_EQ(sink.Failure(),
              "cannot write frame 2 into " + dir.Path() + ": " + std::strerror(EISDIR));
    EXPECT_EQ(sink.FramesWritten(), 2u);
    // The obstacle is the test's own, and it has to go before the listing is compared with the two
    // whole frames.
    std::filesystem::remove_all(dir / "frame-000002.png");
    ExpectWholePrefix(dir.Path(), 2);
}

TEST(PngDirectorySink, CaptureFileNamesAreExactlyTheOnesItWrites) {
    // Numbers are padded to six digits and grow beyond that without padding: 1000000 is a frame's
    // name, 0000001 is not.
    for (const char* name :
         {"audio.wav", "frame-000000.png", "frame-123456.png", "frame-1000000.png",
          ".frame-000007.png.part", ".frame-1234567.png.part"}) {
        EXPECT_TRUE(IsCaptureFileName(name)) << name;
    }
    for (const char* name :
         {"audio.WAV", "audio.wav.bak", "frame-1.png", "frame-00001.png", "frame-0000001.png",
          "Frame-000001.png", "frame-000001.PNG", "frame-000001.png.part", ".frame-000001.png",
          "frame-00000a.png", "frame-.png", ".audio.wav.part", "x-frame-000001.png"}) {
        EXPECT_FALSE(IsCaptureFileName(name)) << name;
    }
}

// A second capture into the same directory: the first one's frames, sound and
// temporaries go, so the result is the second run alone; nothing else moves.
TEST(PngDirectorySink, AnEarlierCaptureIsRemovedAndNothingElse) {
    ScratchDir dir;
    ScratchDir outside;
    {
        PngDirectorySink first(dir.Path(), WriteAll, 0);
        ASSERT_TRUE(first.Open());
        SubmitFrames(first, 12);
        ASSERT_TRUE(first.Finish());
    }
    auto touch = [](const std::string& path) { std::fclose(std::fopen(path.c_str(), "w")); };
    touch(dir / ".frame-000012.png.part");  // left by a killed run
    touch(dir / "notes.txt");
    touch(dir / "frame-1.png");
    touch(outside / "kept.png");
    // A link may not be made everywhere (Windows without the right).
    std::error_code noLink;
    std::filesystem::create_symlink(outside / "kept.png", dir / "frame-000020.png", noLink);
    // Has a frame's name but is a directory, so the second Open must leave it in place, like the
    // link above.
    std::filesystem::create_directory(dir / "frame-000021.png");

    PngDirectorySink second(dir.Path(), WriteAll, 2);
    ASSERT_TRUE(second.Open()) << second.Failure();
    EXPECT_EQ(second.EarlierFilesRemoved(), 14u);  // 12 frames, audio.wav, one temporary
    SubmitFrames(second, 3);
    ASSERT_TRUE(second.Finish()) << second.Failure();

    // Frames 3 to 11 of the first run are gone, while the link, the directory and the two files
    // with other names remain.
    std::vector<std::string> expected = {"audio.wav",        "frame-000000.png", "frame-000001.png",
                                         "frame-000002.png", "frame-000020.png", "frame-000021.png",
                                         "frame-1.png",      "notes.txt"};
    // Index 4 is frame-000020.png, the link that could not be made.
    if (noLink) expected.erase(expected.begin() + 4);
    EXPECT_EQ(Names(dir.Path()), expected);
    EXPECT_EQ(test::WavFrames(dir / "audio.wav"), static_cast<int64_t>(3 * kSoundFrames));
    // The link's target must survive too, not just the link.
    EXPECT_TRUE(std::filesystem::exists(outside / "kept.png"));
}

}  // namespace
}  // namespace corvale
