// The --capture output: DIR/frame-NNNNNN.png for each frame and DIR/audio.wav
// for the sound. Frames are encoded on worker threads, each written under a
// hidden temporary name in DIR, and put in place in frame order: renamed when
// whole, then its sound appended to audio.wav. So at every moment the
// directory holds frames 0..k-1, each whole, and the sound of exactly those
// frames; a frame that fails stops the capture and the frames after it are
// dropped. An earlier capture's files in DIR are removed first, so two runs
// never mix; nothing of another name is touched.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/capture_sink.h"
#include "app/png_encoder.h"
#include "files/output_file.h"
#include "music/wav_writer.h"

namespace corvale {

// Writes `size` bytes of frame `frame`'s file into the empty `file`; returns
// 0 or the errno of the failure. Tests put a failing one in place of WriteAll.
using FrameFileWrite =
    std::function<int(uint64_t frame, OutputFile& file, const uint8_t* data, size_t size)>;

// Writes all of `data` into `file`; 0 or errno.
int WriteAll(uint64_t frame, OutputFile& file, const uint8_t* data, size_t size);

// Whether `name` is one a capture writes: frame-NNNNNN.png (more digits past
// frame 999999), its hidden temporary .frame-NNNNNN.png.part, or audio.wav.
bool IsCaptureFileName(std::string_view name);

class PngDirectorySink final : public CaptureSink {
public:
    // One encoder for each processor by default; with 0 workers the frames
    // are encoded on the caller's thread.
    explicit PngDirectorySink(std::string directory, FrameFileWrite write = WriteAll,
                              int workers = DefaultWorkers());
    ~PngDirectorySink() override;

    // Removes the regular files of an earlier capture from DIR (names for
    // which IsCaptureFileName holds), creates DIR/audio.wav with no sound and
    // starts the workers; false (and Failure()) when a file cannot be removed
    // or made. DIR must exist. Frames are numbered from 0 in the order they
    // are handed over.
    bool Open();
    // How many files of an earlier capture Open removed.
    size_t EarlierFilesRemoved() const { return earlierFilesRemoved_; }

    CaptureFrame& NextFrame() override;
    void Submit() override;
    bool Finish() override;
    bool Failed() const override;
    std::string Failure() const override;
    uint64_t FramesWritten() const override;

    static int DefaultWorkers();

private:
    struct Slot {
        CaptureFrame frame;
        bool free = true;
    };

    void WorkerLoop();
    // Encodes and writes one frame, then puts it in place in its turn.
    void Process(Slot& slot, PngEncoder& encoder);
    // Open's first step; false after Fail.
    bool RemoveEarlierCapture();
    std::string FramePath(uint64_t index, bool temporary) const;
    int WriteTemporary(const CaptureFrame& frame, PngEncoder& encoder);
    // Puts the frame in place and appends its sound; 0 or errno.
    int Commit(const CaptureFrame& frame, std::string& what);
    void Fail(const std::string& what, int error);  // with mutex_ held

    std::string directory_;
    FrameFileWrite write_;
    int workerCount_;
    WavWriter wav_;
    size_t earlierFilesRemoved_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::deque<Slot*> queue_;
    Slot* filling_ = nullptr;
    uint64_t submitted_ = 0;
    uint64_t nextCommit_ = 0;
    uint64_t written_ = 0;
    int busy_ = 0;  // frames handed over and not yet done
    bool stopping_ = false;
    bool closed_ = false;
    std::string failure_;
    std::vector<std::thread> workers_;
    std::unique_ptr<PngEncoder> inlineEncoder_;
};

}  // namespace corvale
