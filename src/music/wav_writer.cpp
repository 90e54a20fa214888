#include "music/wav_writer.h"

#include <bit>
#include <cerrno>

#include "music/music_source.h"

namespace corvale {
namespace {

constexpr uint64_t kHeaderBytes = 44;
// RIFF sizes are 32-bit and count the 36 header bytes after the first size.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

void PutLe(uint8_t* out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

void PutTag(uint8_t* out, const char* tag) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(tag[i]);
}

void FillHeader(uint8_t header[kHeaderBytes], uint32_t dataBytes) {
    PutTag(header, "RIFF");
    PutLe(header + 4, 36 + dataBytes, 4);
    PutTag(header + 8, "WAVE");
    PutTag(header + 12, "fmt ");
    PutLe(header + 16, 16, 4);
    PutLe(header + 20, 1, 2);  // PCM
    PutLe(header + 22, 2, 2);  // channels
    PutLe(header + 24, kMixRate, 4);
    PutLe(header + 28, kMixRate * 4, 4);  // bytes per second
    PutLe(header + 32, 4, 2);             // bytes per frame
    PutLe(header + 34, 16, 2);            // bits per sample
    PutTag(header + 36, "data");
    PutLe(header + 40, dataBytes, 4);
}

}  // namespace

int WavWriter::Create(const char* path) {
    Close();
    if (const int error = file_.Create(path); error != 0) return error;
    dataBytes_ = 0;
    uint8_t header[kHeaderBytes];
    FillHeader(header, 0);
    return file_.WriteAt(header, sizeof header, 0);
}

int WavWriter::Append(const int16_t* samples, size_t frames) {
    if (!file_.IsOpen()) return EBADF;
    const uint64_t bytes = static_cast<uint64_t>(frames) * 4;
    if (bytes > kMaxDataBytes - dataBytes_) return EFBIG;
    // The samples are written as they sit in memory: little-endian hosts only.
    static_assert(std::endian::native == std::endian::little);
    int error = file_.WriteAt(samples, bytes, kHeaderBytes + dataBytes_);
    uint8_t sizes[kHeaderBytes];
    FillHeader(sizes, static_cast<uint32_t>(dataBytes_ + bytes));
    if (error == 0) error = file_.WriteAt(sizes + 4, 4, 4);
    if (error == 0) error = file_.WriteAt(sizes + 40, 4, 40);
    if (error != 0) {
        // Back to the last whole state; a device that cannot be cut (a
        // character device) has nothing to cut anyway.
        FillHeader(sizes, static_cast<uint32_t>(dataBytes_));
        file_.WriteAt(sizes + 4, 4, 4);
        file_.WriteAt(sizes + 40, 4, 40);
        file_.Truncate(kHeaderBytes + dataBytes_);
        return error;
    }
    dataBytes_ += bytes;
    return 0;
}

int WavWriter::Close() {
    return file_.Close();
}

}  // namespace corvale
