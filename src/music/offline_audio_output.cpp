#include "music/offline_audio_output.h"

#include <algorithm>

#include "music/wav_writer.h"

namespace corvale {

uint64_t OfflineAudioOutput::HeardPosition() {
    return source_ != nullptr ? source_->Position() : 0;
}

bool OfflineAudioOutput::Seek(uint64_t position) {
    return source_ != nullptr && source_->SetPosition(position);
}

void OfflineAudioOutput::RenderTo(uint64_t target) {
    uint64_t done = RenderedFrames();
    if (target <= done) return;
    samples_.resize(target * 2);
    while (done < target) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(target - done, kMaxChunkFrames));
        MixChunk(source_, gain_, samples_.data() + done * 2, n);
        done += n;
    }
}

bool OfflineAudioOutput::WriteWav(const char* path) const {
    if (path == nullptr) return false;
    WavWriter writer;
    return writer.Create(path) == 0 && writer.Append(samples_.data(), samples_.size() / 2) == 0 &&
           writer.Close() == 0;
}

}  // namespace corvale
