// Small music files made in memory for the music tests.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace corvale::test {

// One note or effect of a ProTracker pattern.
struct ModCell {
    int row = 0;
    int channel = 0;
    int period = 0;  // 0: no note
    int sample = 0;
    int effect = 0;
    int param = 0;
};

// A 4-channel "M.K." module with one looped square-wave sample. `patterns`
// lists the non-empty cells of each pattern; `orders` is the song.
inline std::vector<uint8_t> MakeMod(const std::vector<std::vector<ModCell>>& patterns,
                                    const std::vector<int>& orders) {
    std::vector<uint8_t> mod(20, 0);  // title
    const int sampleWords = 16;
    for (int s = 0; s < 31; ++s) {
        std::array<uint8_t, 30> header{};
        if (s == 0) {
            header[22] = sampleWords >> 8;
            header[23] = sampleWords & 0xFF;
            header[25] = 64;           // volume
            header[29] = sampleWords;  // loop length in words, loop start 0
        }
        mod.insert(mod.end(), header.begin(), header.end());
    }
    mod.push_back(static_cast<uint8_t>(orders.size()));
    mod.push_back(127);
    std::array<uint8_t, 128> table{};
    for (size_t i = 0; i < orders.size(); ++i) table[i] = static_cast<uint8_t>(orders[i]);
    mod.insert(mod.end(), table.begin(), table.end());
    for (char c : std::string("M.K.")) mod.push_back(static_cast<uint8_t>(c));
    for (const auto& cells : patterns) {
        std::vector<uint8_t> pattern(64 * 4 * 4, 0);
        for (const ModCell& c : cells) {
            uint8_t* p = &pattern[(c.row * 4 + c.channel) * 4];
            p[0] = static_cast<uint8_t>((c.sample & 0xF0) | (c.period >> 8));
            p[1] = static_cast<uint8_t>(c.period & 0xFF);
            p[2] = static_cast<uint8_t>(((c.sample & 0x0F) << 4) | c.effect);
            p[3] = static_cast<uint8_t>(c.param);
        }
        mod.insert(mod.end(), pattern.begin(), pattern.end());
    }
    for (int i = 0; i < sampleWords * 2; ++i) mod.push_back(i < sampleWords ? 0x60 : 0xA0);
    return mod;
}

// Speed 1 (one 20 ms tick per row at tempo 125, 882 frames at 44100 Hz);
// breaks and jumps make the order/row sequence non-monotonic:
//   order 0 (pattern 0) rows 0-3, break
//   order 1 (pattern 1) rows 0-9, break
//   order 2 (pattern 2) rows 0-2, jump forward to order 4 (order 3 skipped)
//   order 4 (pattern 3) rows 0-4, jump back to order 3
//   order 3 (pattern 1) rows 0-9, break to order 4, already played: the end.
inline std::vector<uint8_t> MakeJumpingMod() {
    const std::vector<std::vector<ModCell>> patterns = {
        {{0, 0, 428, 1, 0xF, 0x01}, {3, 1, 0, 0, 0xD, 0x00}},
        {{0, 0, 428, 1, 0, 0}, {9, 1, 0, 0, 0xD, 0x00}},
        {{0, 0, 214, 1, 0, 0}, {2, 1, 0, 0, 0xB, 0x04}},
        {{0, 0, 856, 1, 0, 0}, {4, 1, 0, 0, 0xB, 0x03}},
    };
    return MakeMod(patterns, {0, 1, 2, 1, 3});
}

// The (order, row) sequence MakeJumpingMod plays, one entry per row.
inline std::vector<std::pair<int, int>> JumpingModRows() {
    std::vector<std::pair<int, int>> rows;
    auto add = [&](int order, int first, int last) {
        for (int r = first; r <= last; ++r) rows.emplace_back(order, r);
    };
    add(0, 0, 3);
    add(1, 0, 9);
    add(2, 0, 2);
    add(4, 0, 4);
    add(3, 0, 9);
    return rows;
}

constexpr int kModRowFrames = 882;

// Shaped like a tracker's output: restart byte 127, speed and tempo changes
// in the patterns, a pattern break, and a song that simply runs out:
//   order 0 (pattern 0) speed 3, tempo 150 from row 8, break after row 15
//   order 1 (pattern 1) speed 2, tempo 160 from row 4, break after row 23
//   order 2 (pattern 0) rows 0-15 again: the last order played.
// About 2.2 s. Once it has played, the position is (3, 0).
inline std::vector<uint8_t> MakeTrackerMod() {
    const std::vector<std::vector<ModCell>> patterns = {
        {{0, 0, 428, 1, 0xF, 0x03},
         {4, 1, 320, 1, 0, 0},
         {8, 2, 0, 0, 0xF, 0x96},
         {12, 3, 214, 1, 0, 0},
         {15, 1, 0, 0, 0xD, 0x00}},
        {{0, 0, 339, 1, 0xF, 0x02}, {4, 2, 0, 0, 0xF, 0xA0}, {23, 3, 0, 0, 0xD, 0x00}},
    };
    return MakeMod(patterns, {0, 1, 0});
}
constexpr int kTrackerModLastOrder = 2;

// Sample i of channel c of the WAV files MakeWav writes.
inline int16_t WavSample(uint32_t frame, int channel) {
    return static_cast<int16_t>(static_cast<int32_t>((frame * 37 + channel * 5000) % 20000) -
                                10000);
}

inline void PutLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A 16-bit PCM WAV file of `frames` frames whose sample of channel c in frame
// i is sample(i, c). A non-zero `channelMask` writes the extensible format
// with that speaker mask (bit 0 front left, 1 front right, 2 front centre, 3
// LFE, 4 back left, 5 back right ...), otherwise the plain PCM format.
template <typename SampleFn>
std::vector<uint8_t> MakeWavOf(uint32_t rate, int channels, uint32_t frames, SampleFn sample,
                               uint32_t channelMask = 0) {
    std::vector<uint8_t> wav;
    const uint32_t dataBytes = frames * channels * 2;
    const uint32_t formatBytes = channelMask != 0 ? 40 : 16;
    for (char c : std::string("RIFF")) wav.push_back(static_cast<uint8_t>(c));
    PutLe(wav, 20 + formatBytes + dataBytes, 4);
    for (char c : std::string("WAVEfmt ")) wav.push_back(static_cast<uint8_t>(c));
    PutLe(wav, formatBytes, 4);
    PutLe(wav, channelMask != 0 ? 0xFFFE : 1, 2);
    PutLe(wav, channels, 2);
    PutLe(wav, rate, 4);
    PutLe(wav, rate * channels * 2, 4);
    PutLe(wav, channels * 2, 2);
    PutLe(wav, 16, 2);
    if (channelMask != 0) {
        PutLe(wav, 22, 2);  // extension size
        PutLe(wav, 16, 2);  // valid bits
        PutLe(wav, channelMask, 4);
        // The PCM sub-format GUID.
        for (uint8_t b : {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA,
                          0x00, 0x38, 0x9B, 0x71}) {
            wav.push_back(b);
        }
    }
    for (char c : std::string("data")) wav.push_back(static_cast<uint8_t>(c));
    PutLe(wav, dataBytes, 4);
    for (uint32_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) PutLe(wav, static_cast<uint16_t>(sample(i, c)), 2);
    }
    return wav;
}

inline std::vector<uint8_t> MakeWav(uint32_t rate, int channels, uint32_t frames) {
    return MakeWavOf(rate, channels, frames, WavSample);
}

// A mono click track of `seconds` at `rate`: a 30 ms click (a decaying sine)
// from the first sample at or after each beat, the first beat at `offsetMs`;
// the first beat of every bar of four is higher and louder.
inline std::vector<uint8_t> MakeClickTrack(uint32_t rate, double bpm, double offsetMs,
                                           double seconds) {
    const auto frames = static_cast<uint32_t>(seconds * rate);
    std::vector<float> mix(frames, 0.0f);
    for (int beat = 0;; ++beat) {
        const double start = offsetMs / 1000 + beat * 60.0 / bpm;
        if (start >= seconds) break;
        const auto first = static_cast<int64_t>(std::ceil(start * rate - 1e-6));
        const bool downbeat = beat % 4 == 0;
        for (uint32_t k = 0; k < rate * 3 / 100; ++k) {
            if (first + k < 0 || first + k >= frames) continue;
            const double t = static_cast<double>(k) / rate;
            mix[static_cast<size_t>(first + k)] +=
                static_cast<float>((downbeat ? 0.9 : 0.6) * std::exp(-150 * t) *
                                   std::sin(2 * 3.14159265358979 * (downbeat ? 1500 : 1000) * t));
        }
    }
    return MakeWavOf(rate, 1, frames, [&](uint32_t i, int) {
        return static_cast<int16_t>(std::lround(std::clamp(mix[i], -1.0f, 1.0f) * 32767));
    });
}

}  // namespace corvale::test
