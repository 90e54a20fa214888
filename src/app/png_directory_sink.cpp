/*
 * Each frame travels through one slot: NextFrame lends a free slot to the caller, Submit numbers
 * and queues it, and Process writes it out and frees it again. Process runs on a worker thread, or
 * inside Submit when no worker could be started. Frames may be encoded in any order, but each
 * waits for nextCommit_ to reach its number before its file is put in place. One mutex guards the
 * slots, the queue, the counters and the failure text, and one condition variable announces every
 * kind of change, so wakeups go to all waiters. Open comes before the first frame, and Finish
 * drains the frames before it joins the threads.
 */
#include "app/png_directory_sink.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/disk.h"

namespace corvale {

int WriteAll(uint64_t, OutputFile& file, const uint8_t* data, size_t size) {
    return file.WriteAt(data, size, 0);
}

namespace {

constexpr std::string_view kFramePrefix = "frame-";
constexpr std::string_view kFrameSuffix = ".png";
constexpr std::string_view kTemporarySuffix = ".part";

// Frame numbers as FramePath writes them: six digits, or more without a
// leading zero.
bool IsFrameNumber(std::string_view digits) {
    // "000012" and "1000000" pass; "12" is too short, and "0000012" has a leading zero that
    // FramePath would not write at seven digits.
    if (digits.size() < 6 || (digits.size() > 6 && digits[0] == '0')) return false;
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool IsCaptureFileName(std::string_view name) {
    if (name == "audio.wav") return true;
    // ".frame-000007.png.part" becomes "frame-000007.png" here and "000007" below. A hidden name
    // without ".part" keeps its dot and fails the prefix test.
    if (name.starts_with('.') && name.ends_with(kTemporarySuffix)) {
        name.remove_prefix(1);
        name.remove_suffix(kTemporarySuffix.size());
    }
    if (!name.starts_with(kFramePrefix) || !name.ends_with(kFrameSuffix)) return false;
    name.remove_prefix(kFramePrefix.size());
    name.remove_suffix(kFrameSuffix.size());
    return IsFrameNumber(name);
}

// hardware_concurrency may return 0 when the count is unknown; the clamp makes that one worker.
int PngDirectorySink::DefaultWorkers() {
    // Past four, deflate outruns the rendering of any frame size we make.
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
}

PngDirectorySink::PngDirectorySink(std::string directory, FrameFileWrite write, int workers)
    : directory_(std::move(directory)), write_(std::move(write)), workerCount_(workers) {}

// A std::thread destroyed while still joinable ends the program, so the workers are joined here
// even if the caller never called Finish.
PngDirectorySink::~PngDirectorySink() {
    Finish();
}

bool PngDirectorySink::Open() {
    const std::string path = directory_ + "/audio.wav";
    // Held throughout because Fail needs it; new workers also block on it until the slots exist.
    std::lock_guard lock(mutex_);
    // Must come before Create: audio.wav is itself a capture name, so in the other order the new
    // file would be removed.
    if (!RemoveEarlierCapture()) return false;
    if (const int error = wav_.Create(path.c_str()); error != 0) {
        Fail("cannot write " + path, error);
        return false;
    }
    for (int i = 0; i < workerCount_; ++i) {
        try {
            workers_.emplace_back([this] { WorkerLoop(); });
        } catch (...) {
            break;  // fewer workers, or none: the caller's thread encodes
        }
    }
    if (workers_.empty()) inlineEncoder_ = std::make_unique<PngEncoder>();
    // One frame being filled while each worker encodes one.
    const size_t slots = workers_.size() + 1;
    // Four workers give five slots. When all are taken NextFrame blocks, which bounds the memory a
    // slow disk can tie up.
    for (size_t i = 0; i < slots; ++i) slots_.push_back(std::make_unique<Slot>());
    return true;
}

bool PngDirectorySink::RemoveEarlierCapture() {
    for (const std::string& name : DirectoryNames(directory_)) {
        // Only regular files: a link or directory of such a name is not one
        // a capture made (a link may lead anywhere).
        const std::string path = JoinPath(directory_, name);
        if (!IsCaptureFileName(name) || !IsPlainFile(path)) continue;
        // A file that vanished since the listing (ENOENT) is as good as removed, but is not
        // counted.
        if (const int error = RemoveFile(path); error == 0) {
            ++earlierFilesRemoved_;
        } else if (error != ENOENT) {
            Fail("cannot remove " + path + " of an earlier capture", error);
            return false;
        }
    }
    return true;
}

// Blocks until a slot is free. Each call needs its Submit, since a slot becomes free again only
// after being submitted. The reference survives growth of slots_ because each slot is allocated on
// its own.
CaptureFrame& PngDirectorySink::NextFrame() {
    std::unique_lock lock(mutex_);
    if (slots_.empty()) slots_.push_back(std::make_unique<Slot>());  // not opened
    Slot* slot = nullptr;
    changed_.wait(lock, [&] {
        for (auto& candidate : slots_) {
            if (candidate->free) slot = candidate.get();
        }
        return slot != nullptr;
    });
    slot->free = false;
    filling_ = slot;
    return slot->frame;
}

void PngDirectorySink::Submit() {
    std::unique_lock lock(mutex_);
    Slot* slot = filling_;
    filling_ = nullptr;
    if (slot == nullptr) return;
    // A refused frame takes no number, so the commit order has no gap, and its slot is freed so
    // that the caller's next NextFrame does not block.
    if (!failure_.empty() || closed_ || (workers_.empty() && !inlineEncoder_)) {
        if (failure_.empty() && !closed_) Fail("the capture directory was not opened", EINVAL);
        slot->free = true;
        changed_.notify_all();
        return;
    }
    slot->frame.index = submitted_++;
    ++busy_;
    if (workers_.empty()) {
        // Process locks mutex_ itself, and a std::mutex cannot be locked twice by one thread.
        lock.unlock();
        Process(*slot, *inlineEncoder_);
        return;
    }
    queue_.push_back(slot);
    changed_.notify_all();
}

void PngDirectorySink::WorkerLoop() {
    PngEncoder encoder;
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return !queue_.empty() || stopping_; });
        // The wait also ends on stopping_, but a worker leaves only once the queue is empty, so
        // queued frames are still handled.
        if (queue_.empty()) return;
        Slot* slot = queue_.front();
        queue_.pop_front();
        lock.unlock();
        Process(*slot, encoder);
        lock.lock();
    }
}

void PngDirectorySink::Process(Slot& slot, PngEncoder& encoder) {
    const CaptureFrame& frame = slot.frame;
    // Checked before encoding, so that frames queued behind a failure cost no more work.
    const bool dropped = Failed();
    const int error = dropped ? 0 : WriteTemporary(frame, encoder);
    std::unique_lock lock(mutex_);
    // If frame 5 is ready before frame 4, it waits here until frame 4 sets nextCommit_ to 5. The
    // queue is first in, first out, so the frame waited for is already with a worker. A failure
    // releases all waiters.
    changed_.wait(lock, [&] { return nextCommit_ == frame.index || !failure_.empty(); });
    if (!failure_.empty()) {
        // An earlier frame failed: this one goes too.
        if (!dropped && error == 0) RemoveFile(FramePath(frame.index, true));
    } else if (error != 0) {
        Fail("cannot write frame " + std::to_string(frame.index) + " into " + directory_, error);
    } else {
        // In its turn no other frame commits, so the files need no lock.
        lock.unlock();
        std::string what;
        const int commitError = Commit(frame, what);
        lock.lock();
        if (commitError != 0) {
            Fail(what, commitError);
        } else {
            ++written_;
        }
    }
    // After a failure frames pass here out of order and the number may even go back; the waits
    // then end through failure_ instead.
    nextCommit_ = frame.index + 1;
    --busy_;
    slot.free = true;
    changed_.notify_all();
}

std::string PngDirectorySink::FramePath(uint64_t index, bool temporary) const {
    // The temporary name is hidden and does not match frame-%06d.png, so
    // tools that read the frames never see a partial one.
    char name[64];
    std::snprintf(name, sizeof name, temporary ? "/.frame-%06llu.png.part" : "/frame-%06llu.png",
                  static_cast<unsigned long long>(index));
    return directory_ + name;
}

int PngDirectorySink::WriteTemporary(const CaptureFrame& frame, PngEncoder& encoder) {
    if (!encoder.Encode(frame.rgba.data(), frame.width, frame.height)) return ENOMEM;
    const std::string path = FramePath(frame.index, true);
    OutputFile file;
    if (const int error = file.Create(path); error != 0) return error;
    int error = write_(frame.index, file, encoder.Data(), encoder.Size());
    // Closing can report a write error that was delayed until then, so it counts as a failure, but
    // an earlier error is kept as the cause.
    if (const int closeError = file.Close(); closeError != 0 && error == 0) error = closeError;
    if (error != 0) RemoveFile(path);
    return error;
}

int PngDirectorySink::Commit(const CaptureFrame& frame, std::string& what) {
    const std::string temporary = FramePath(frame.index, true);
    const std::string path = FramePath(frame.index, false);
    if (const int error = RenameFile(temporary, path); error != 0) {
        RemoveFile(temporary);
        what = "cannot write frame " + std::to_string(frame.index) + " into " + directory_;
        return error;
    }
    // The picture is in place; its sound follows. When the sound cannot be
    // written the picture goes again, so the two keep covering one span.
    if (const int error = wav_.Append(frame.sound.data(), frame.sound.size() / 2); error != 0) {
        RemoveFile(path);
        what = "cannot write " + directory_ + "/audio.wav";
        return error;
    }
    return 0;
}

// May be called again, as the destructor does: the second call finds no threads to join and
// closed_ set, and just reports the result.
bool PngDirectorySink::Finish() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return busy_ == 0; });
    stopping_ = true;
    changed_.notify_all();
    // The workers need the mutex to see stopping_, so joining with it held would deadlock.
    lock.unlock();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
    lock.lock();
    if (!closed_) {
        closed_ = true;
        if (const int error = wav_.Close(); error != 0) {
            Fail("cannot write " + directory_ + "/audio.wav", error);
        }
    }
    return failure_.empty();
}

bool PngDirectorySink::Failed() const {
    std::lock_guard lock(mutex_);
    return !failure_.empty();
}

std::string PngDirectorySink::Failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

uint64_t PngDirectorySink::FramesWritten() const {
    std::lock_guard lock(mutex_);
    return written_;
}

// Keeps the first failure only, since later ones may just follow from it. It wakes nobody; callers
// with waiters notify after it.
void PngDirectorySink::Fail(const std::string& what, int error) {
    if (failure_.empty()) failure_ = what + ": " + std::strerror(error);
}

}  // namespace corvale
