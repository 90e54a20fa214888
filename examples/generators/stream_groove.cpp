#include "stream_groove.h"

#include <cmath>

namespace corvale {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kStep = 0.12;  // seconds per sixteenth, as the module's rows
constexpr int kBars = 8;

// Adds `sound` into `mix` at `seconds`, scaled by `gain`.
void Place(Signal& mix, const Signal& sound, double seconds, float gain) {
    const size_t start = static_cast<size_t>(seconds * kGrooveRate);
    for (size_t i = 0; i < sound.size() && start + i < mix.size(); ++i)
        mix[start + i] += gain * sound[i];
}

// A bass note: a saw through a closing one-pole low-pass filter.
Signal BassNote(double frequency, double seconds) {
    Signal out(static_cast<size_t>(seconds * kGrooveRate));
    double phase = 0, filtered = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kGrooveRate;
        phase += frequency / kGrooveRate;
        const double saw = 2 * (phase - std::floor(phase)) - 1;
        const double cutoff = 150 + 1400 * std::exp(-t / 0.08);
        const double k = 1 - std::exp(-2 * kPi * cutoff / kGrooveRate);
        filtered += k * (saw - filtered);
        const double release = std::min(1.0, (seconds - t) / 0.02);
        out[i] = static_cast<float>(filtered * release);
    }
    return out;
}

// A chord of soft sines with a slow swell, held for a bar.
Signal PadNotes(const double* frequencies, int count, double seconds) {
    Signal out(static_cast<size_t>(seconds * kGrooveRate));
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / kGrooveRate;
        const double envelope = std::min(1.0, t / 0.3) * std::min(1.0, (seconds - t) / 0.3);
        double sum = 0;
        for (int n = 0; n < count; ++n) {
            sum += std::sin(2 * kPi * frequencies[n] * t) +
                   0.3 * std::sin(4 * kPi * frequencies[n] * t);
        }
        out[i] = static_cast<float>(sum * envelope / count);
    }
    return out;
}

}  // namespace

Signal RenderGroove() {
    const double barSeconds = 16 * kStep;
    Signal mix(static_cast<size_t>((kBars * barSeconds + 0.4) * kGrooveRate), 0.0f);
    const Signal kick = Kick(kGrooveRate), snare = Snare(kGrooveRate);
    const Signal hat = HiHat(kGrooveRate, false), openHat = HiHat(kGrooveRate, true);
    const Signal crash = KickCrash(kGrooveRate);

    // Am F C G twice: bass roots and pad chords in Hz.
    const double roots[4] = {55.0, 43.65, 65.41, 49.0};
    const double chords[4][3] = {{220.0, 261.63, 329.63},
                                 {174.61, 220.0, 261.63},
                                 {196.0, 261.63, 329.63},
                                 {196.0, 246.94, 293.66}};
    for (int bar = 0; bar < kBars; ++bar) {
        const double start = bar * barSeconds;
        const int chord = bar % 4;
        Place(mix, PadNotes(chords[chord], 3, barSeconds), start, 0.22f);
        for (int step = 0; step < 16; ++step) {
            const double at = start + step * kStep;
            // Drums enter after the first two bars.
            if (bar >= 2) {
                if (step % 4 == 0) Place(mix, bar == 2 && step == 0 ? crash : kick, at, 0.8f);
                if (step == 4 || step == 12) Place(mix, snare, at, 0.55f);
                if (step % 4 == 2)
                    Place(mix, step == 14 && bar % 2 == 1 ? openHat : hat, at, 0.25f);
            }
            if (bar >= 1 && step % 2 == 0) {
                const double frequency = roots[chord] * (step % 8 == 4 ? 2.0 : 1.0);
                Place(mix, BassNote(frequency, kStep * 1.8), at, 0.45f);
            }
        }
    }
    // The tail rings out and fades, so the stream ends in silence.
    const size_t fade = static_cast<size_t>(0.4 * kGrooveRate);
    for (size_t i = 0; i < fade && i < mix.size(); ++i) {
        mix[mix.size() - 1 - i] *= static_cast<float>(i) / fade;
    }
    Normalize(mix, 0.9f);
    return mix;
}

}  // namespace corvale
