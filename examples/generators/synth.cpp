/*
 * Each instrument function sizes a buffer from its arguments, computes it sample by sample and
 * scales it to a peak of 1, so callers can mix sounds by gain alone. Drums work in seconds and
 * shape noise and sines with exponential decays. Pitched voices work in samples per cycle or
 * cycles per loop, which lets their last part repeat. Noise and filter state is local to a call,
 * so a sound does not depend on what was made before it.
 */
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace corvale {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A fixed-seed white-noise source, so each build makes the same drums.
class Noise {
public:
    // The seed must not be zero: shifts and XORs of zero give zero, and the source would stay
    // stuck at -1.
    explicit Noise(uint32_t seed) : state_(seed) {}
    float Next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        // The low 24 bits divided by 2^23 span 0 to just under 2, so the result runs from -1 to
        // just below 1.
        return static_cast<float>(state_ & 0xFFFFFF) / 8388608.0f - 1.0f;
    }

private:
    uint32_t state_;
};

// One-pole high-pass filter (removes the low end of the noise).
class HighPass {
public:
    // A higher cutoff gives a smaller factor and removes more: 5000 Hz at a rate of 22050 gives
    // about 0.41.
    HighPass(double cutoff, double rate)
        : k_(static_cast<float>(rate / (rate + 2 * kPi * cutoff))) {}
    float Step(float in) {
        // Only the change of the input is fed in, so a constant input decays by the factor at each
        // step. The old input must be used here before it is replaced.
        out_ = k_ * (out_ + in - last_);
        last_ = in;
        return out_;
    }

private:
    float k_;
    float last_ = 0, out_ = 0;
};

Signal Silence(double rate, double seconds) {
    return Signal(static_cast<size_t>(rate * seconds), 0.0f);
}

// Sum of harmonics 1 .. count of one cycle of `cycle` samples at `position`,
// each weighted by `amplitude(k)`.
template <typename Weight>
float Harmonics(int position, int cycle, int count, Weight amplitude) {
    double sum = 0;
    const double phase = 2 * kPi * position / cycle;
    // Stopping below half the cycle keeps harmonics under the Nyquist limit, where they would
    // alias. A cycle of 32 samples allows at most harmonic 15, whatever count asks for.
    for (int k = 1; k <= count && k < cycle / 2; ++k) sum += amplitude(k) * std::sin(k * phase);
    return static_cast<float>(sum);
}

}  // namespace

void Normalize(Signal& signal, float peak) {
    float largest = 0;
    for (float v : signal) largest = std::max(largest, std::fabs(v));
    // An empty or silent signal is left as it is, since scaling it would divide by zero.
    if (largest <= 0) return;
    for (float& v : signal) v *= peak / largest;
}

Signal Kick(double rate) {
    Signal out = Silence(rate, 0.34);
    Noise noise(0x1234567);
    double phase = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = i / rate;
        const double frequency = 45 + 110 * std::exp(-t / 0.035);
        // The phase is summed step by step because the frequency changes; multiplying the current
        // frequency by the time would bend the sweep.
        phase += 2 * kPi * frequency / rate;
        const double body = std::sin(phase) * std::exp(-t / 0.16);
        const double click = t < 0.004 ? noise.Next() * (1 - t / 0.004) * 0.5 : 0;
        // The soft clip flattens the peaks, which makes the body sound louder once the result is
        // normalized.
        out[i] = static_cast<float>(std::tanh(1.8 * (body + click)));
    }
    Normalize(out, 1.0f);
    return out;
}

Signal Snare(double rate) {
    Signal out = Silence(rate, 0.24);
    Noise noise(0x2345678);
    HighPass highPass(1200, rate);
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = i / rate;
        const double tone = (std::sin(2 * kPi * 185 * t) + 0.6 * std::sin(2 * kPi * 330 * t)) *
                            std::exp(-t / 0.045);
        const double rattle = highPass.Step(noise.Next()) * std::exp(-t / 0.075);
        out[i] = static_cast<float>(0.55 * tone + 0.9 * rattle);
    }
    Normalize(out, 1.0f);
    return out;
}

Signal HiHat(double rate, bool open) {
    const double decay = open ? 0.11 : 0.018;
    Signal out = Silence(rate, open ? 0.42 : 0.08);
    Noise noise(open ? 0x3456789u : 0x456789Au);
    // Two filters in series, each with its own state, cut the low end more steeply than one.
    HighPass first(5000, rate), second(5000, rate);
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = i / rate;
        out[i] = static_cast<float>(second.Step(first.Step(noise.Next())) * std::exp(-t / decay));
    }
    Normalize(out, 1.0f);
    return out;
}

Signal KickCrash(double rate) {
    Signal out = Silence(rate, 1.3);
    Noise noise(0x56789AB);
    HighPass highPass(2500, rate);
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = i / rate;
        // A fast swell then a long tail, as a cymbal blooms after the hit.
        const double envelope = std::exp(-t / 0.38) * std::min(1.0, t / 0.003);
        out[i] = static_cast<float>(0.6 * highPass.Step(noise.Next()) * envelope);
    }
    const Signal kick = Kick(rate);
    // The kick lasts 0.34 s and the crash 1.3 s, so only the start is doubled and the tail is
    // cymbal alone.
    for (size_t i = 0; i < kick.size() && i < out.size(); ++i) out[i] += 0.8f * kick[i];
    Normalize(out, 1.0f);
    return out;
}

// The attack must have at least one cycle, because the age is divided by that number. Brightness
// and level change only between cycles, where every sine is at zero, so the steps do not click.
Signal BassPluck(int cycle, int attackCycles) {
    Signal out(static_cast<size_t>(cycle) * (attackCycles + 1));
    for (int c = 0; c <= attackCycles; ++c) {
        // Brightness and level fall over the attack; the last cycle is the sustain.
        const double age = static_cast<double>(c) / attackCycles;
        const double brightness = 2.2 + 9.0 * std::exp(-4.0 * age);
        // The level goes from 1 at age 0 to about 0.52 at age 1, the cycle that is looped.
        const double level = 0.5 + 0.5 * std::exp(-3.0 * age);
        for (int i = 0; i < cycle; ++i) {
            const float saw =
                Harmonics(i, cycle, 24, [&](int k) { return std::exp(-k / brightness) / k; });
            const double sub = 0.45 * std::sin(2 * kPi * i / cycle);
            out[static_cast<size_t>(c) * cycle + i] = static_cast<float>(level * (saw + sub));
        }
    }
    Normalize(out, 1.0f);
    return out;
}

Signal LeadVoice(int cycle, int attackCycles) {
    constexpr double kDuty = 0.3;
    Signal out(static_cast<size_t>(cycle) * (attackCycles + 1));
    for (int c = 0; c <= attackCycles; ++c) {
        const double age = static_cast<double>(c) / attackCycles;
        const double brightness = 4.0 + 8.0 * std::exp(-3.0 * age);
        for (int i = 0; i < cycle; ++i) {
            // A pulse wave is a sum of sines and cosines; the cosine part is
            // a phase shift per harmonic, so a sine of shifted phase suffices.
            double sum = 0;
            // The weight sin(pi * k * duty) / k is that of a pulse which is high for 30% of the
            // cycle; harmonic 10 vanishes, as 10 * 0.3 is a whole number. The shift by half the
            // duty makes the pulse start at the cycle's first sample.
            for (int k = 1; k <= 16 && k < cycle / 2; ++k) {
                const double amplitude = std::sin(kPi * k * kDuty) / k * std::exp(-k / brightness);
                sum += amplitude *
                       std::cos(2 * kPi * k * (static_cast<double>(i) / cycle - kDuty / 2));
            }
            const float saw = Harmonics(i, cycle, 10, [](int k) { return 0.35 / k; });
            out[static_cast<size_t>(c) * cycle + i] = static_cast<float>(sum + saw);
        }
    }
    Normalize(out, 1.0f);
    return out;
}

Signal PadChord(int rootCycles, int loop, int attack, bool minor) {
    // Frequencies as cycles per loop; all integers, so the loop closes.
    const int third = minor ? rootCycles * 6 / 5 : rootCycles * 5 / 4;
    // Multiplying before dividing keeps these exact: a root of 20 cycles gives a third of 24
    // (minor) or 25 (major) and a fifth of 30.
    const int fifth = rootCycles * 3 / 2;
    struct Voice {
        int cycles;
        double level;
    };
    // The voices one cycle above and below the root drift through one full beat against it per
    // loop, so the chorus also repeats without a seam.
    const Voice voices[] = {
        {rootCycles, 0.8}, {rootCycles + 1, 0.5},  {rootCycles - 1, 0.5},    {third, 0.55},
        {fifth, 0.6},      {rootCycles * 2, 0.35}, {rootCycles * 2 + 1, 0.2}};
    Signal out(static_cast<size_t>(attack + loop));
    for (size_t i = 0; i < out.size(); ++i) {
        double sum = 0;
        for (const Voice& voice : voices) {
            const double phase = 2 * kPi * voice.cycles * static_cast<double>(i) / loop;
            // Soft harmonics: a rounded, string-like tone.
            for (int k = 1; k <= 5; ++k) sum += voice.level * std::sin(k * phase) / (k * k);
        }
        // The ramp is shaped into a smoothstep that starts and ends with zero slope, halfway
        // giving 0.5. It is exactly 1 from the first loop sample on, and an attack of 0 skips the
        // division.
        const double ramp = i < static_cast<size_t>(attack) ? static_cast<double>(i) / attack : 1.0;
        out[i] = static_cast<float>(sum * ramp * ramp * (3 - 2 * ramp));
    }
    Normalize(out, 1.0f);
    return out;
}

}  // namespace corvale
