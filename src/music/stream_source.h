// Sampled audio files (WAV, AIFF, FLAC, Ogg Vorbis/Opus, MP3 and the other
// formats libsndfile reads), decoded from memory as they play and resampled
// to the mixing rate by linear interpolation. Files of more than two
// channels are mixed down to stereo as they are decoded, so the decoded data
// is always mono or stereo, as the player's bytes-per-second rule expects.
// Positions are byte offsets in that data as 16-bit PCM: frames x (1 or 2)
// x 2, whatever the file stores, so the reported flags never say 8-bit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "music/music_source.h"

struct sf_private_tag;

namespace corvale {

// What a sound file may be for the player to play it.
inline constexpr int kMaxStreamChannels = 1024;  // libsndfile's own limit
inline constexpr int kMaxStreamRate = 768000;

// Why a sound file of this shape is not played, or empty when it is.
std::string StreamShapeProblem(int channels, int rate, int64_t frames);

class StreamSource final : public MusicSource {
public:
    // A source for data libsndfile can decode, else null. Reads `data`
    // while it lives: the caller keeps it valid.
    static std::unique_ptr<StreamSource> Create(const uint8_t* data, size_t size);
    ~StreamSource() override;

    size_t Render(float* stereo, size_t frames) override;
    uint64_t Position() const override;
    // Moves on `frames` x rate / kMixRate frames of the file (rounded down),
    // at most to its end.
    uint64_t PositionAfter(uint64_t position, uint64_t frames) const override;
    // Byte offsets are rounded down to whole frames; past the end is ignored.
    bool SetPosition(uint64_t position) override;
    uint32_t Frequency() const override { return rate_; }
    uint32_t Flags() const override;

    // Channels in the file, and in the decoded data (1 or 2).
    int Channels() const { return channels_; }
    int DecodedChannels() const { return decodedChannels_; }

    // The read cursor of libsndfile's virtual I/O over our memory.
    struct Memory {
        const uint8_t* data = nullptr;
        int64_t size = 0;
        int64_t offset = 0;
    };

private:
    StreamSource() = default;
    // Makes source frame `frame` available in the window unless the file
    // ends first. Frames are asked for in rising order between seeks.
    bool Fetch(uint64_t frame);
    uint64_t CurrentFrame() const;
    const float* FrameAt(uint64_t frame) const;
    // Decodes up to `frames` frames into `out` (decoded channels wide).
    int64_t Decode(float* out, size_t frames);
    // Left and right weights of every file channel, from the file's channel
    // map or, without one, the usual WAVE speaker order.
    void ChooseDownmix();

    Memory memory_;
    sf_private_tag* file_ = nullptr;
    int channels_ = 0;
    int decodedChannels_ = 0;
    uint32_t rate_ = 0;
    uint64_t length_ = 0;        // frames the file claims to hold
    uint64_t baseFrame_ = 0;     // where the last seek put us
    uint64_t rendered_ = 0;      // output frames since then
    std::vector<float> window_;  // decoded frames, interleaved
    uint64_t windowStart_ = 0;   // source frame of window_[0]
    size_t windowFrames_ = 0;
    bool decodedAll_ = false;  // the decoder has nothing more
    bool ended_ = false;       // output has passed the last frame
    // Only for more than two channels: the file's frames before the downmix,
    // and what each channel adds to the left and to the right.
    std::vector<float> fileFrames_;
    std::vector<float> leftWeights_;
    std::vector<float> rightWeights_;
};

}  // namespace corvale
