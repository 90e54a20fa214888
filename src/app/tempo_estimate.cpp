#include "app/tempo_estimate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "app/platform.h"
#include "music/beat_fit.h"
#include "music/music_info.h"

namespace corvale {

namespace {

// aubio's tracker keeps its beat period in whole steps and its tempo range
// in steps too: at one step its beats may drift between corrections, or it
// may find half the tempo (87 BPM for 174 at aubio's usual 512 frames). So
// three trackers run, at steps of about 3, 6 and 12 ms (128, 256 and 512
// frames at 44.1 kHz, powers of two), each with a window of four steps, and
// the beats that agree best with their grid win.
constexpr int kTrackers = 3;

size_t HopFrames(uint32_t rate, int tracker) {
    size_t hop = 16;
    while (hop * 2 <= rate / 256) hop *= 2;
    return hop << tracker;
}
// Where the music first makes a sound: a sample at -40 dB of full scale.
constexpr float kSoundLevel = 0.01f;

// The few functions of aubio 0.4 used here, as its headers declare them
// (smpl_t is float, uint_t unsigned int in Debian's build).
struct AubioTempo;
struct AubioVector;
struct Aubio {
    AubioTempo* (*newTempo)(const char* method, unsigned bufferSize, unsigned hopSize,
                            unsigned rate) = nullptr;
    void (*tempoDo)(AubioTempo* tempo, const AubioVector* input, AubioVector* output) = nullptr;
    float (*lastBeatSeconds)(AubioTempo* tempo) = nullptr;
    float (*bpm)(AubioTempo* tempo) = nullptr;
    void (*deleteTempo)(AubioTempo* tempo) = nullptr;
    AubioVector* (*newVector)(unsigned length) = nullptr;
    float* (*vectorData)(const AubioVector* vector) = nullptr;
    void (*deleteVector)(AubioVector* vector) = nullptr;
};

template <typename Function>
bool Bind(void* library, const char* name, Function& function, std::string& why) {
    function = reinterpret_cast<Function>(SystemLibrarySymbol(library, name));
    if (function == nullptr && why.empty()) why = std::string(kAubioLibrary) + " has no " + name;
    return function != nullptr;
}

// Loaded once; null with the reason when it cannot be.
const Aubio* LoadAubio(std::string& why) {
    static std::string failure;
    static const Aubio* loaded = [] {
        void* library = LoadSystemLibrary(kAubioLibrary, failure);
        if (library == nullptr) return static_cast<const Aubio*>(nullptr);
        static Aubio aubio;
        bool bound = Bind(library, "new_aubio_tempo", aubio.newTempo, failure);
        bound = Bind(library, "aubio_tempo_do", aubio.tempoDo, failure) && bound;
        bound = Bind(library, "aubio_tempo_get_last_s", aubio.lastBeatSeconds, failure) && bound;
        bound = Bind(library, "aubio_tempo_get_bpm", aubio.bpm, failure) && bound;
        bound = Bind(library, "del_aubio_tempo", aubio.deleteTempo, failure) && bound;
        bound = Bind(library, "new_fvec", aubio.newVector, failure) && bound;
        bound = Bind(library, "fvec_get_data", aubio.vectorData, failure) && bound;
        bound = Bind(library, "del_fvec", aubio.deleteVector, failure) && bound;
        return bound ? static_cast<const Aubio*>(&aubio) : nullptr;
    }();
    if (loaded == nullptr) why = failure;
    return loaded;
}

}  // namespace

bool BeatTrackerAvailable(std::string& why) {
    return LoadAubio(why) != nullptr;
}

bool EstimateTempo(const uint8_t* data, size_t size, BeatGrid& grid, std::string& why) {
    const Aubio* aubio = LoadAubio(why);
    if (aubio == nullptr) return false;
    MusicInfo info;
    if (!ReadMusicInfo(data, size, info) || info.module) {
        why = info.module ? "a module keeps its own tempo" : info.problem;
        return false;
    }
    struct Tracker {
        size_t hop = 0;
        AubioTempo* tempo = nullptr;
        AubioVector* input = nullptr;
        AubioVector* output = nullptr;
        size_t filled = 0;
        std::vector<double> beats;
        std::vector<double> tempi;  // its BPM at each beat
    };
    Tracker trackers[kTrackers];
    bool made = true;
    for (int i = 0; i < kTrackers; ++i) {
        Tracker& t = trackers[i];
        t.hop = HopFrames(info.rate, i);
        const auto hop = static_cast<unsigned>(t.hop);
        t.tempo = aubio->newTempo("default", 4 * hop, hop, info.rate);
        t.input = aubio->newVector(hop);
        t.output = aubio->newVector(2);
        made = made && t.tempo != nullptr && t.input != nullptr && t.output != nullptr;
    }
    auto step = [aubio](Tracker& t) {
        float* input = aubio->vectorData(t.input);
        for (size_t i = t.filled; i < t.hop; ++i) input[i] = 0;
        aubio->tempoDo(t.tempo, t.input, t.output);
        if (aubio->vectorData(t.output)[0] != 0) {
            t.beats.push_back(aubio->lastBeatSeconds(t.tempo));
            t.tempi.push_back(aubio->bpm(t.tempo));
        }
        t.filled = 0;
    };
    double firstSound = -1;
    uint64_t frame = 0;
    if (made) {
        ReadStreamMono(data, size, 1024, [&](const float* mono, size_t frames) {
            for (size_t i = 0; i < frames; ++i, ++frame) {
                if (firstSound < 0 && std::fabs(mono[i]) >= kSoundLevel)
                    firstSound = static_cast<double>(frame) / info.rate;
                for (Tracker& t : trackers) {
                    aubio->vectorData(t.input)[t.filled++] = mono[i];
                    if (t.filled == t.hop) step(t);
                }
            }
        });
        for (Tracker& t : trackers) {
            if (t.filled > 0) step(t);
        }
    }
    for (Tracker& t : trackers) {
        if (t.output != nullptr) aubio->deleteVector(t.output);
        if (t.input != nullptr) aubio->deleteVector(t.input);
        if (t.tempo != nullptr) aubio->deleteTempo(t.tempo);
    }
    if (!made) {
        why = std::string(kAubioLibrary) + " refuses a stream at " + std::to_string(info.rate) +
              " Hz";
        return false;
    }
    if (firstSound < 0) {
        why = "the stream is silent";
        return false;
    }
    FittedBeats best;
    bool fitted = false;
    std::string failure;
    for (Tracker& t : trackers) {
        // The tracker's own tempo, settled, is where the fit looks.
        double approximateBpm = 0;
        if (!t.tempi.empty()) {
            std::nth_element(t.tempi.begin(), t.tempi.begin() + t.tempi.size() / 2, t.tempi.end());
            approximateBpm = t.tempi[t.tempi.size() / 2];
        }
        FittedBeats fit;
        std::string unfit;
        if (!FitBeatGrid(t.beats, approximateBpm, firstSound, fit, unfit)) {
            if (failure.empty()) failure = unfit;
            continue;
        }
        if (!fitted || fit.coherence > best.coherence) best = fit;
        fitted = true;
    }
    if (!fitted) {
        why = failure;
        return false;
    }
    grid = best.grid;
    return true;
}

std::string TempoEstimateText(const uint8_t* data, size_t size) {
    BeatGrid grid;
    std::string why;
    if (!EstimateTempo(data, size, grid, why)) return "tempo not estimated: " + why + "\n";
    const std::string arguments = BeatGridArguments(grid);
    char firstBeat[64];
    std::snprintf(firstBeat, sizeof firstBeat, "%.1f", grid.offsetMs);
    return "tempo estimated by aubio: " + arguments.substr(0, arguments.find(' ')) +
           " BPM, first beat at " + firstBeat + " ms: SetBeatGrid " + arguments + "\n";
}

}  // namespace corvale
