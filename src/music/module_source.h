// Tracker modules (MOD, S3M, XM, IT and every other format libopenmpt reads),
// played once from the first order. Positions are (order, row): order in the
// low 16 bits, row in the next 16, exactly as the module player reports them
// after each render, never computed from time, because jumps, breaks and
// loops make them non-monotonic.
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

class ModuleSource final : public MusicSource {
public:
    // A source for data libopenmpt accepts as a module, else null. The data
    // is not needed after the call.
    static std::unique_ptr<ModuleSource> Create(const uint8_t* data, size_t size);
    ~ModuleSource() override;

    size_t Render(float* stereo, size_t frames) override;
    uint64_t Position() const override;
    // Continues at the encoded (order, row); orders past the song are ignored.
    bool SetPosition(uint64_t position) override;
    uint32_t Frequency() const override { return kMixRate; }
    uint32_t Flags() const override { return 0; }

    // Encodes (order, row) as the audio library reports module positions.
    static uint32_t EncodePosition(int32_t order, int32_t row);

private:
    explicit ModuleSource(openmpt_module* module) : module_(module) {}

    openmpt_module* module_;
    int32_t lastOrder_ = 0;  // the order of the last row rendered
    bool ended_ = false;
};

}  // namespace corvale
