#include "music/offline_audio_output.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <memory>

namespace corvale {
namespace {

void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

uint64_t OfflineAudioOutput::HeardPosition() {
    return source_ != nullptr ? source_->Position() : 0;
}

bool OfflineAudioOutput::Seek(uint64_t position) {
    return source_ != nullptr && source_->SetPosition(position);
}

void OfflineAudioOutput::RenderUntil(uint64_t milliseconds) {
    const uint64_t target = FramesAt(milliseconds);
    uint64_t done = RenderedFrames();
    if (target <= done) return;
    samples_.resize(target * 2);
    while (done < target) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(target - done, MAX_CHUNK_FRAMES));
        MixChunk(source_, gain_, samples_.data() + done * 2, n);
        done += n;
    }
}

bool OfflineAudioOutput::WriteWav(const char* path) const {
    const uint64_t dataBytes = static_cast<uint64_t>(samples_.size()) * 2;
    // RIFF sizes are 32-bit.
    if (path == nullptr || dataBytes > 0xFFFFFFFFull - 36) return false;
    std::vector<uint8_t> header;
    header.reserve(44);
    for (char c : {'R', 'I', 'F', 'F'}) header.push_back(static_cast<uint8_t>(c));
    PutLe(header, static_cast<uint32_t>(36 + dataBytes), 4);
    for (char c : {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '})
        header.push_back(static_cast<uint8_t>(c));
    PutLe(header, 16, 4);
    PutLe(header, 1, 2);  // PCM
    PutLe(header, 2, 2);  // channels
    PutLe(header, MIX_RATE, 4);
    PutLe(header, MIX_RATE * 4, 4);  // bytes per second
    PutLe(header, 4, 2);             // bytes per frame
    PutLe(header, 16, 2);            // bits per sample
    for (char c : {'d', 'a', 't', 'a'}) header.push_back(static_cast<uint8_t>(c));
    PutLe(header, static_cast<uint32_t>(dataBytes), 4);

    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "wb"), std::fclose);
    if (!file) return false;
    bool ok = std::fwrite(header.data(), 1, header.size(), file.get()) == header.size();
    // The samples are written as they sit in memory: little-endian hosts only.
    static_assert(std::endian::native == std::endian::little);
    if (ok && !samples_.empty()) {
        ok = std::fwrite(samples_.data(), 2, samples_.size(), file.get()) == samples_.size();
    }
    return std::fclose(file.release()) == 0 && ok;
}

}  // namespace corvale
