#include "app/capture_progress.h"

#include "app/platform.h"

namespace corvale {
namespace {

// How often the line is rewritten on a terminal, and written elsewhere.
constexpr double kTerminalIntervalMs = 250;
constexpr double kPlainIntervalMs = 5000;

// m:ss.ss of a time in seconds.
int PutTime(char* out, size_t size, double seconds, bool hundredths) {
    const auto minutes = static_cast<long long>(seconds / 60);
    const double rest = seconds - static_cast<double>(minutes) * 60;
    return hundredths ? std::snprintf(out, size, "%lld:%05.2f", minutes, rest)
                      : std::snprintf(out, size, "%lld:%02.0f", minutes, rest < 59.5 ? rest : 59);
}

}  // namespace

CaptureProgress::CaptureProgress(FILE* out, int fps, int64_t total)
    : out_(out), terminal_(IsTerminal(out)), fps_(fps), total_(total) {}

CaptureProgress::~CaptureProgress() {
    Done();
}

void CaptureProgress::Done() {
    if (terminal_ && shown_) std::fputc('\n', out_);
    // A log that has a progress line gets the figures of the whole capture.
    if (!terminal_ && shown_ && writtenFrames_ != frames_) Write(frames_, nowMs_);
    shown_ = false;
}

int CaptureProgress::Format(char* out, size_t size, uint64_t frames, int fps, int64_t total,
                            double elapsedMs) {
    char demoTime[32];
    PutTime(demoTime, sizeof demoTime, static_cast<double>(frames) / fps, true);
    const double rate = elapsedMs > 0 ? static_cast<double>(frames) * 1000.0 / elapsedMs : 0;
    int length = std::snprintf(out, size, "frame %llu  %s  %.1f frames/s",
                               static_cast<unsigned long long>(frames), demoTime, rate);
    // An expected end that has passed (the demo ran longer) tells nothing.
    if (total >= static_cast<int64_t>(frames) && rate > 0 && length > 0 &&
        static_cast<size_t>(length) < size) {
        const double left = static_cast<double>(total - static_cast<int64_t>(frames)) / rate;
        char leftTime[32];
        PutTime(leftTime, sizeof leftTime, left > 0 ? left : 0, false);
        length += std::snprintf(out + length, size - length, "  %s left", leftTime);
    }
    return length;
}

void CaptureProgress::Update(uint64_t frames, double nowMs) {
    if (startMs_ < 0) startMs_ = nowMs;
    frames_ = frames;
    nowMs_ = nowMs;
    // Off a terminal the first line waits a whole interval: short captures
    // stay quiet.
    const bool due = lastMs_ < 0
                         ? terminal_ || nowMs - startMs_ >= kPlainIntervalMs
                         : nowMs - lastMs_ >= (terminal_ ? kTerminalIntervalMs : kPlainIntervalMs);
    if (!due) return;
    lastMs_ = nowMs;
    Write(frames, nowMs);
}

void CaptureProgress::Write(uint64_t frames, double nowMs) {
    char line[128];
    Format(line, sizeof line, frames, fps_, total_, nowMs - startMs_);
    if (terminal_) {
        // Spaces wipe what a longer line before left.
        std::fprintf(out_, "\r%s    ", line);
    } else {
        std::fprintf(out_, "corvale: %s\n", line);
    }
    std::fflush(out_);
    shown_ = true;
    writtenFrames_ = frames;
}

}  // namespace corvale
