#include "app/capture_progress.h"

#include <unistd.h>

namespace corvale {
namespace {

constexpr double kIntervalMs = 250;

// m:ss.ss of a time in seconds.
int PutTime(char* out, size_t size, double seconds, bool hundredths) {
    const auto minutes = static_cast<long long>(seconds / 60);
    const double rest = seconds - static_cast<double>(minutes) * 60;
    return hundredths ? std::snprintf(out, size, "%lld:%05.2f", minutes, rest)
                      : std::snprintf(out, size, "%lld:%02.0f", minutes, rest < 59.5 ? rest : 59);
}

}  // namespace

CaptureProgress::CaptureProgress(FILE* out, int fps, int64_t total)
    : out_(isatty(fileno(out)) ? out : nullptr), fps_(fps), total_(total) {}

CaptureProgress::~CaptureProgress() {
    Done();
}

void CaptureProgress::Done() {
    if (shown_) std::fputc('\n', out_);
    shown_ = false;
}

int CaptureProgress::Format(char* out, size_t size, uint64_t frames, int fps, int64_t total,
                            double elapsedMs) {
    char demoTime[32];
    PutTime(demoTime, sizeof demoTime, static_cast<double>(frames) / fps, true);
    const double rate = elapsedMs > 0 ? static_cast<double>(frames) * 1000.0 / elapsedMs : 0;
    int length = std::snprintf(out, size, "frame %llu  %s  %.1f frames/s",
                               static_cast<unsigned long long>(frames), demoTime, rate);
    if (total >= 0 && rate > 0 && length > 0 && static_cast<size_t>(length) < size) {
        const double left = static_cast<double>(total - static_cast<int64_t>(frames)) / rate;
        char leftTime[32];
        PutTime(leftTime, sizeof leftTime, left > 0 ? left : 0, false);
        length += std::snprintf(out + length, size - length, "  %s left", leftTime);
    }
    return length;
}

void CaptureProgress::Update(uint64_t frames, double nowMs) {
    if (out_ == nullptr) return;
    if (startMs_ < 0) startMs_ = nowMs;
    if (lastMs_ >= 0 && nowMs - lastMs_ < kIntervalMs) return;
    lastMs_ = nowMs;
    char line[128];
    Format(line, sizeof line, frames, fps_, total_, nowMs - startMs_);
    // Spaces wipe what a longer line before left.
    std::fprintf(out_, "\r%s    ", line);
    std::fflush(out_);
    shown_ = true;
}

}  // namespace corvale
