// Tracker modules (MOD, S3M, XM, IT and every other format libopenmpt reads),
// played once from the first order. Positions are (order, row): order in the
// low 16 bits, row in the next 16, exactly as the module player reports them,
// never computed from time, because jumps, breaks and loops make them
// non-monotonic.
//
// The module player reports the row of the last frame it rendered, so a row
// that begins exactly where rendering stopped would show only one frame
// later. The source therefore renders one frame ahead of what it hands out
// and reports that frame's row: the position is the row whose first frame is
// at or before the point reached, on the frame.
//
// Once the song has played its last row the position stays one order past
// the last order played, row 0, so that an event placed just after the song
// comes due. The module player itself reports the first or the restart order
// by then, which would never reach such an event.
#pragma once

#include <memory>

#include "music/music_source.h"

struct openmpt_module;

namespace corvale {

// Real-time outputs note where each row begins to within this many frames
// (0.36 ms): reading in smaller pieces costs the module player more per
// frame, and a row's start is only looked up against an estimate of the
// frame being heard.
inline constexpr size_t kRowProbeFrames = 16;

class ModuleSource final : public MusicSource {
public:
    // A source for data libopenmpt accepts as a module, else null. The data
    // is not needed after the call. Where each row begins is known to within
    // `probeFrames` frames (1: exactly).
    static std::unique_ptr<ModuleSource> Create(const uint8_t* data, size_t size,
                                                size_t probeFrames = kRowProbeFrames);
    ~ModuleSource() override;

    size_t Render(float* stereo, size_t frames) override;
    uint64_t Position() const override;
    uint64_t FramesAtPosition() const override;
    // Continues at the encoded (order, row); orders past the song are ignored.
    bool SetPosition(uint64_t position) override;
    uint32_t Frequency() const override { return kMixRate; }
    uint32_t Flags() const override { return 0; }

    // Encodes (order, row) as the audio library reports module positions.
    static uint32_t EncodePosition(int32_t order, int32_t row);

private:
    ModuleSource(openmpt_module* module, size_t probeFrames)
        : module_(module), probeFrames_(probeFrames) {}

    // Reads up to `frames` frames from the module player in probes, noting
    // where its position changes; fewer once the song has ended.
    size_t Read(float* stereo, size_t frames);
    // Reads the frame ahead, unless the song has ended.
    void ReadAhead();
    uint32_t PlayerPosition() const;

    openmpt_module* module_;
    size_t probeFrames_;
    float ahead_[2] = {};     // the next frame to hand out, already rendered
    bool haveAhead_ = false;  // false once the song has ended
    uint64_t read_ = 0;       // frames read from the module player, ahead_ included
    uint32_t noted_ = 0;      // the module player's position after the last read
    uint64_t notedFrom_ = 0;  // the frame (counted like read_) where it was first seen
    int32_t lastOrder_ = 0;   // the order of the last frame read
    bool ended_ = false;
};

}  // namespace corvale
