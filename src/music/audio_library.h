// The audio library the music player is written against: the handful of
// calls it makes to initialise output, load music from memory, play, stop,
// seek, read positions and set the music volume.
//
// Handles are non-zero 32-bit numbers; 0 means "none" and every call given
// an unknown handle does nothing (getters return 0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace corvale {

using AudioHandle = uint32_t;

// Channel flags as ChannelGetFlags reports them.
enum ChannelFlags : uint32_t {
    CHANNEL_8BITS = 1,  // 8-bit samples (else 16-bit)
    CHANNEL_MONO = 2    // one channel (else two)
};

class AudioLibrary {
public:
    virtual ~AudioLibrary() = default;

    // Opens the output at `frequency` Hz; false when nothing can play.
    virtual bool Init(uint32_t frequency) = 0;
    // Starts / pauses the output as a whole.
    virtual void Start() = 0;
    virtual void Stop() = 0;
    // Releases every channel and the output.
    virtual void Free() = 0;

    // A module handle for data the module decoder accepts, else 0. The
    // library keeps its own copy: `data` may go away after the call.
    virtual AudioHandle MusicLoad(const uint8_t* data, size_t size) = 0;
    virtual void MusicFree(AudioHandle music) = 0;
    // A stream handle for data a stream decoder accepts, else 0. The stream
    // reads from `data`, which must stay valid until StreamFree.
    virtual AudioHandle StreamCreate(const uint8_t* data, size_t size) = 0;
    virtual void StreamFree(AudioHandle stream) = 0;

    // Plays the channel from its current position.
    virtual void ChannelPlay(AudioHandle channel) = 0;
    virtual void ChannelStop(AudioHandle channel) = 0;
    // Modules: order in the low 16 bits, row in the next 16. Streams: byte
    // offset in the decoded data. It is the position being heard.
    virtual uint64_t ChannelGetPosition(AudioHandle channel) = 0;
    // Output frames of the channel's sound heard since it started playing;
    // negative while its first frame is on its way. False when it is not
    // the channel playing.
    virtual bool ChannelHeardFrames(AudioHandle /*channel*/, int64_t& /*frames*/) { return false; }
    // How many frames ago the channel's heard position began to satisfy
    // `reached` (the same encoding), holding it ever since, and
    // ChannelHeardFrames at the same moment; false when it does not now, or
    // the channel is not the one playing.
    virtual bool ChannelHeardReachedFor(AudioHandle /*channel*/,
                                        const std::function<bool(uint64_t)>& /*reached*/,
                                        uint64_t& /*frames*/, int64_t& /*heardFrames*/) {
        return false;
    }
    // Same encoding; out-of-range positions are ignored.
    virtual void ChannelSetPosition(AudioHandle channel, uint64_t position) = 0;
    // Sample rate in Hz of the channel's decoded data.
    virtual uint32_t ChannelGetFrequency(AudioHandle channel) = 0;
    virtual uint32_t ChannelGetFlags(AudioHandle channel) = 0;

    // Music volume on a 0-100 scale.
    virtual void SetMusicVolume(int32_t volume) = 0;
};

}  // namespace corvale
