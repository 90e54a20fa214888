// A module's tempo at any of its rows, for durations written in rows and
// beats: read from a module player of its own, put at that row, so it is the
// same in real time, in a capture and in --timeline, whatever the sound
// device has already rendered.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "music/musical_duration.h"

struct openmpt_module;

namespace corvale {

class ModuleTempo {
public:
    // Null when `data` is no module.
    static std::unique_ptr<ModuleTempo> Create(const uint8_t* data, size_t size);
    ~ModuleTempo();
    ModuleTempo(const ModuleTempo&) = delete;
    ModuleTempo& operator=(const ModuleTempo&) = delete;

    // The tempo of row `row` of order `order`, its own speed and tempo
    // commands applied: a row lasts speed x 2.5 / tempo seconds, and a beat
    // has the rows per beat the module gives (its row highlight), else 4.
    // False for a position the song does not have.
    bool At(int32_t order, int32_t row, MusicTempo& tempo);

private:
    explicit ModuleTempo(openmpt_module* module) : module_(module) {}

    openmpt_module* module_;
    std::map<std::pair<int32_t, int32_t>, MusicTempo> known_;
};

}  // namespace corvale
