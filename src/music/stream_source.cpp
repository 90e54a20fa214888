/*
 * Plays a sound file held in memory, decoded by libsndfile, as stereo at the mix rate. Create
 * opens the bytes through the Memory callbacks, checks the shape and prepares a downmix for more
 * than two channels. Render turns its count of output frames into a source frame, has Fetch slide
 * a small decoded window over it and interpolates between neighbours. The decoder must stand just
 * past the window, which is why SetPosition resets the window and the counters together. Positions
 * are counted in bytes, two for each decoded channel.
 */
#include "music/stream_source.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "music/audio_library.h"

namespace corvale {
namespace {

// Window size in source frames; large enough that decoding runs in batches.
constexpr size_t kWindowFrames = 2048;

// Where a file without a channel map puts its channels: the speaker order of
// WAVE channel masks, which FLAC and most multichannel PCM follow too.
constexpr int kWaveSpeakerOrder[] = {
    SF_CHANNEL_MAP_FRONT_LEFT,
    SF_CHANNEL_MAP_FRONT_RIGHT,
    SF_CHANNEL_MAP_FRONT_CENTER,
    SF_CHANNEL_MAP_LFE,
    SF_CHANNEL_MAP_REAR_LEFT,
    SF_CHANNEL_MAP_REAR_RIGHT,
    SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER,
    SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER,
    SF_CHANNEL_MAP_REAR_CENTER,
    SF_CHANNEL_MAP_SIDE_LEFT,
    SF_CHANNEL_MAP_SIDE_RIGHT,
    SF_CHANNEL_MAP_TOP_CENTER,
    SF_CHANNEL_MAP_TOP_FRONT_LEFT,
    SF_CHANNEL_MAP_TOP_FRONT_CENTER,
    SF_CHANNEL_MAP_TOP_FRONT_RIGHT,
    SF_CHANNEL_MAP_TOP_REAR_LEFT,
    SF_CHANNEL_MAP_TOP_REAR_CENTER,
    SF_CHANNEL_MAP_TOP_REAR_RIGHT,
};

// A centred channel goes to both sides at half power each.
constexpr float kHalfPower = 0.70710678f;

enum class Side { Left, Right, Both };

// Positions without a clear side fall to Both, so an unknown channel is still heard.
Side SideOf(int position) {
    switch (position) {
        case SF_CHANNEL_MAP_LEFT:
        case SF_CHANNEL_MAP_FRONT_LEFT:
        case SF_CHANNEL_MAP_REAR_LEFT:
        case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
        case SF_CHANNEL_MAP_SIDE_LEFT:
        case SF_CHANNEL_MAP_TOP_FRONT_LEFT:
        case SF_CHANNEL_MAP_TOP_REAR_LEFT:
            return Side::Left;
        case SF_CHANNEL_MAP_RIGHT:
        case SF_CHANNEL_MAP_FRONT_RIGHT:
        case SF_CHANNEL_MAP_REAR_RIGHT:
        case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
        case SF_CHANNEL_MAP_SIDE_RIGHT:
        case SF_CHANNEL_MAP_TOP_FRONT_RIGHT:
        case SF_CHANNEL_MAP_TOP_REAR_RIGHT:
            return Side::Right;
        default:  // centres, LFE, mono, ambisonics, unknown
            return Side::Both;
    }
}

sf_count_t MemoryLength(void* user) {
    return static_cast<StreamSource::Memory*>(user)->size;
}

// Moves within 0 to size, the end itself included: with 100 bytes, SEEK_END and -10 give 90. A
// target outside returns -1 and leaves the offset alone.
sf_count_t MemorySeek(sf_count_t offset, int whence, void* user) {
    auto* memory = static_cast<StreamSource::Memory*>(user);
    sf_count_t base = 0;
    if (whence == SEEK_CUR) base = memory->offset;
    if (whence == SEEK_END) base = memory->size;
    const sf_count_t target = base + offset;
    if (target < 0 || target > memory->size) return -1;
    memory->offset = target;
    return target;
}

sf_count_t MemoryRead(void* dest, sf_count_t count, void* user) {
    auto* memory = static_cast<StreamSource::Memory*>(user);
    // Cuts the read at the end of the data: at offset 90 of 100, a request for 64 bytes gives 10.
    // MemorySeek keeps the offset within the size, so the upper bound is not negative.
    const sf_count_t n = std::clamp<sf_count_t>(count, 0, memory->size - memory->offset);
    if (n > 0) std::memcpy(dest, memory->data + memory->offset, static_cast<size_t>(n));
    memory->offset += n;
    return n;
}

sf_count_t MemoryWrite(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t MemoryTell(void* user) {
    return static_cast<StreamSource::Memory*>(user)->offset;
}

}  // namespace

// Checks channels, then rate, then length, and describes the first one out of range.
std::string StreamShapeProblem(int channels, int rate, int64_t frames) {
    if (channels < 1 || channels > kMaxStreamChannels) {
        return "a sound file of " + std::to_string(channels) + " channels (the player plays 1 to " +
               std::to_string(kMaxStreamChannels) + ")";
    }
    if (rate < 1 || rate > kMaxStreamRate) {
        return "a sound file at " + std::to_string(rate) + " Hz (the player plays 1 to " +
               std::to_string(kMaxStreamRate) + " Hz)";
    }
    if (frames < 0) return "a sound file without a length";
    return "";
}

// The bytes are not copied, so they must outlive the source. The file is owned by the source from
// the moment it opens, so a later return of nullptr also closes it.
std::unique_ptr<StreamSource> StreamSource::Create(const uint8_t* data, size_t size) {
    if (data == nullptr || size == 0 || size > static_cast<size_t>(INT64_MAX)) return nullptr;
    std::unique_ptr<StreamSource> source(new StreamSource());
    source->memory_ = {data, static_cast<int64_t>(size), 0};
    SF_VIRTUAL_IO io = {MemoryLength, MemorySeek, MemoryRead, MemoryWrite, MemoryTell};
    SF_INFO info = {};
    // libsndfile keeps the address of memory_, which stays put because the source lives on the
    // heap and only its pointer is handed on.
    source->file_ = sf_open_virtual(&io, SFM_READ, &info, &source->memory_);
    if (source->file_ == nullptr) return nullptr;
    // The channel count sizes our window: checked again here.
    if (!StreamShapeProblem(info.channels, info.samplerate, info.frames).empty()) return nullptr;
    source->channels_ = info.channels;
    source->decodedChannels_ = info.channels == 1 ? 1 : 2;
    source->rate_ = static_cast<uint32_t>(info.samplerate);
    source->length_ = static_cast<uint64_t>(info.frames);
    source->window_.resize(kWindowFrames * static_cast<size_t>(source->decodedChannels_));
    if (info.channels > 2) {
        source->fileFrames_.resize(kWindowFrames * static_cast<size_t>(info.channels));
        source->ChooseDownmix();
    }
    return source;
}

// Gives each file channel a weight for the left and right output. For six channels in the WAVE
// order, the left side gets 1 from front left, 1 from rear left and 0.707 each from centre and
// LFE, 3.414 in all. After the division front left counts 0.293 and the centre 0.207.
void StreamSource::ChooseDownmix() {
    const size_t channels = static_cast<size_t>(channels_);
    std::vector<int> map(channels, SF_CHANNEL_MAP_INVALID);
    // Without a map from the file the WAVE order stands in, and channels past the end of that
    // table go to both sides.
    if (sf_command(file_, SFC_GET_CHANNEL_MAP_INFO, map.data(),
                   static_cast<int>(map.size() * sizeof(int))) != SF_TRUE) {
        for (size_t c = 0; c < channels; ++c) {
            map[c] =
                c < std::size(kWaveSpeakerOrder) ? kWaveSpeakerOrder[c] : SF_CHANNEL_MAP_INVALID;
        }
    }
    leftWeights_.assign(channels, 0.0f);
    rightWeights_.assign(channels, 0.0f);
    float leftSum = 0.0f, rightSum = 0.0f;
    for (size_t c = 0; c < channels; ++c) {
        const Side side = SideOf(map[c]);
        leftWeights_[c] = side == Side::Right ? 0.0f : side == Side::Left ? 1.0f : kHalfPower;
        rightWeights_[c] = side == Side::Left ? 0.0f : side == Side::Right ? 1.0f : kHalfPower;
        leftSum += leftWeights_[c];
        rightSum += rightWeights_[c];
    }
    // A side no channel is meant for gets the other side's mix.
    if (leftSum == 0.0f) {
        // Each channel weighs on at least one side, so the sums are not both zero and the copy
        // leaves no zero divisor below.
        leftWeights_ = rightWeights_;
        leftSum = rightSum;
    } else if (rightSum == 0.0f) {
        rightWeights_ = leftWeights_;
        rightSum = leftSum;
    }
    // Every side is divided by its total weight: channels all at full scale
    // stay at full scale instead of clipping.
    for (size_t c = 0; c < channels; ++c) {
        leftWeights_[c] /= leftSum;
        rightWeights_[c] /= rightSum;
    }
}

StreamSource::~StreamSource() {
    if (file_ != nullptr) sf_close(file_);
}

uint32_t StreamSource::Flags() const {
    return channels_ == 1 ? uint32_t{CHANNEL_MONO} : 0u;
}

uint64_t StreamSource::CurrentFrame() const {
    // Exact rational position: every output frame advances rate / kMixRate
    // source frames, so the reading never drifts.
    return baseFrame_ + rendered_ * rate_ / kMixRate;
}

// Once the end is found the reading stops at the last decoded frame, since the count of output
// frames can point past it. Frame 100 reads as 400 for a stereo source and 200 for mono.
uint64_t StreamSource::Position() const {
    uint64_t frame = CurrentFrame();
    if (ended_) frame = std::min(frame, windowStart_ + windowFrames_);
    return frame * static_cast<uint64_t>(decodedChannels_) * 2;
}

// Works out where a position will be after more output frames, without touching the decoder. The
// result stops at the end of the sound and does not fall below the given position, even one inside
// a frame: stereo 402 plus no frames rounds to 400 and is raised to 402 again.
uint64_t StreamSource::PositionAfter(uint64_t position, uint64_t frames) const {
    const uint64_t frameBytes = static_cast<uint64_t>(decodedChannels_) * 2;
    uint64_t end = length_;
    if (ended_) end = std::min(end, windowStart_ + windowFrames_);
    const uint64_t frame = std::min(position / frameBytes + frames * rate_ / kMixRate, end);
    return std::max(frame * frameBytes, position);
}

bool StreamSource::SetPosition(uint64_t position) {
    const uint64_t frame = position / (static_cast<uint64_t>(decodedChannels_) * 2);
    // The length itself is accepted: the source then stands at its end.
    if (frame > length_) return false;
    if (sf_seek(file_, static_cast<sf_count_t>(frame), SEEK_SET) < 0) {
        // Put the decoder back where the window expects it.
        sf_seek(file_, static_cast<sf_count_t>(windowStart_ + windowFrames_), SEEK_SET);
        return false;
    }
    baseFrame_ = frame;
    rendered_ = 0;
    windowStart_ = frame;
    // An empty window that starts at the new frame makes the next Fetch decode from there.
    windowFrames_ = 0;
    decodedAll_ = false;
    ended_ = false;
    return true;
}

// Files with more than two channels pass through fileFrames_, which holds kWindowFrames frames, so
// no more than that may be asked for. A count of zero or below is returned with nothing mixed.
int64_t StreamSource::Decode(float* out, size_t frames) {
    if (channels_ <= 2) return sf_readf_float(file_, out, static_cast<sf_count_t>(frames));
    const sf_count_t got =
        sf_readf_float(file_, fileFrames_.data(), static_cast<sf_count_t>(frames));
    const size_t channels = static_cast<size_t>(channels_);
    for (sf_count_t i = 0; i < got; ++i) {
        const float* in = fileFrames_.data() + static_cast<size_t>(i) * channels;
        float left = 0.0f, right = 0.0f;
        for (size_t c = 0; c < channels; ++c) {
            left += in[c] * leftWeights_[c];
            right += in[c] * rightWeights_[c];
        }
        out[2 * i] = left;
        out[2 * i + 1] = right;
    }
    return got;
}

// Slides the window forward until it holds the frame; false means the sound ends before it or the
// window has already passed it. It loops because a high source rate can step over more than one
// window.
bool StreamSource::Fetch(uint64_t frame) {
    const size_t channels = static_cast<size_t>(decodedChannels_);
    while (frame >= windowStart_ + windowFrames_) {
        if (decodedAll_) return false;
        // Keep the newest frame: interpolation also reads the one before.
        if (windowFrames_ > 0) {
            std::memmove(window_.data(), window_.data() + (windowFrames_ - 1) * channels,
                         channels * sizeof(float));
            // From a window of frames 0 to 2047, frame 2047 moves to the front and 2047 more are
            // decoded, so the window then covers 2047 to 4094.
            windowStart_ += windowFrames_ - 1;
            windowFrames_ = 1;
        }
        const size_t wanted = kWindowFrames - windowFrames_;
        const int64_t got = Decode(window_.data() + windowFrames_ * channels, wanted);
        // A short read counts as the end, and the decoder is not asked again until SetPosition
        // clears the flag.
        if (got <= 0 || static_cast<size_t>(got) < wanted) decodedAll_ = true;
        if (got > 0) windowFrames_ += static_cast<size_t>(got);
    }
    return frame >= windowStart_;
}

// The pointer holds only until the next Fetch, which may move the window's contents; Render
// therefore makes both Fetch calls first.
const float* StreamSource::FrameAt(uint64_t frame) const {
    return window_.data() + (frame - windowStart_) * static_cast<size_t>(decodedChannels_);
}

size_t StreamSource::Render(float* stereo, size_t frames) {
    // With mono, both outputs read the same sample.
    const int right = decodedChannels_ > 1 ? 1 : 0;
    size_t done = 0;
    while (done < frames && !ended_) {
        const uint64_t step = rendered_ * rate_;
        // With a source at half the mix rate, output frame 5 falls on source frame 2 with t at
        // 0.5, midway to frame 3.
        const uint64_t frame = baseFrame_ + step / kMixRate;
        if (!Fetch(frame)) {
            ended_ = true;
            break;
        }
        // Fetching the next frame may slide the window, but it keeps `frame`.
        const bool haveNext = Fetch(frame + 1);
        const float* a = FrameAt(frame);
        // The last frame has no successor, so it is held instead of interpolated.
        const float* b = haveNext ? FrameAt(frame + 1) : a;
        const float t = static_cast<float>(step % kMixRate) / static_cast<float>(kMixRate);
        stereo[2 * done] = a[0] + (b[0] - a[0]) * t;
        stereo[2 * done + 1] = a[right] + (b[right] - a[right]) * t;
        ++rendered_;
        ++done;
    }
    // Fewer frames than asked means the sound has ended; further calls return 0 until SetPosition
    // clears ended_.
    return done;
}

}  // namespace corvale
