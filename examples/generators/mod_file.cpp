/*
 * Turns a song into the bytes of a module file, and looks up note numbers by name and playback
 * rates by note. EncodeModFile checks the orders and samples before it writes a byte, so a failure
 * returns an empty vector. It then appends title, sample headers, order table, tag, patterns and
 * sample data in that fixed order, through small helpers that add to the end.
 */
#include "mod_file.h"

#include <algorithm>
#include <cstring>

namespace corvale {

namespace {

// Amiga periods of C-1 .. B-3, finetune 0.
constexpr uint16_t kPeriods[kModNotes] = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320,
    302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,
};

void PutText(std::vector<uint8_t>& out, const std::string& text, size_t width) {
    // Writes exactly the given width: longer text is cut, shorter text is padded with zeros.
    for (size_t i = 0; i < width; ++i)
        out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

void PutWord(std::vector<uint8_t>& out, int value) {
    // High byte first: 856 is stored as 03 58 in hex.
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

bool CheckSample(const ModSample& sample, std::string& error) {
    const size_t size = sample.data.size();
    // The start is tested for being negative before the cast to size_t, which would turn it into a
    // huge number.
    const bool loopOk = sample.loopLength == 0 ||
                        (sample.loopStart >= 0 && sample.loopLength >= 2 &&
                         static_cast<size_t>(sample.loopStart) + sample.loopLength <= size);
    // Lengths are stored as a 16-bit count of two-byte words, hence the even sizes and the ceiling
    // of 65535 * 2 = 131070.
    if (size % 2 != 0 || size > 131070 || sample.volume < 0 || sample.volume > 64 || !loopOk ||
        sample.loopStart % 2 != 0 || sample.loopLength % 2 != 0) {
        error = "sample " + sample.name + " breaks the format's limits";
        return false;
    }
    return true;
}

void PutCell(std::vector<uint8_t>& out, const ModCell& cell) {
    const int period = cell.note >= 0 && cell.note < kModNotes ? kPeriods[cell.note] : 0;
    // The sample number is split over two bytes. Sample 17, note 0, effect 0xC and parameter 0x40
    // give 13 58 1C 40 in hex.
    out.push_back(static_cast<uint8_t>((cell.sample & 0xF0) | (period >> 8)));
    out.push_back(static_cast<uint8_t>(period & 0xFF));
    out.push_back(static_cast<uint8_t>(((cell.sample & 0x0F) << 4) | (cell.effect & 0x0F)));
    out.push_back(cell.parameter);
}

}  // namespace

double ModNoteRate(int note) {
    return note >= 0 && note < kModNotes ? kAmigaClock / (2.0 * kPeriods[note]) : 0.0;
}

int ModNote(const char* name) {
    static const char* const kNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                           "F#", "G-", "G#", "A-", "A#", "B-"};
    if (name == nullptr || std::strlen(name) != 3 || name[2] < '1' || name[2] > '3') return -1;
    for (int i = 0; i < 12; ++i) {
        // "C#3" gives 2 * 12 + 1 = 25.
        if (std::strncmp(name, kNames[i], 2) == 0) return (name[2] - '1') * 12 + i;
    }
    return -1;
}

std::vector<uint8_t> EncodeModFile(const ModSong& song, std::string& error) {
    std::vector<uint8_t> out;
    if (song.samples.size() > kModMaxSamples || song.orders.empty() || song.orders.size() > 128) {
        error = "too many samples, or an order list of the wrong length";
        return out;
    }
    int lastPattern = -1;
    for (int order : song.orders) {
        if (order < 0 || order >= static_cast<int>(song.patterns.size()) || order > 63) {
            error = "the order list names a missing pattern";
            return out;
        }
        lastPattern = std::max(lastPattern, order);
    }
    for (const ModSample& sample : song.samples) {
        if (!CheckSample(sample, error)) return out;
    }

    PutText(out, song.title, 20);
    for (int i = 0; i < kModMaxSamples; ++i) {
        // Unused slots are still written, so the header keeps its fixed size: 31 entries of 30
        // bytes.
        const ModSample empty;
        const ModSample& s = i < static_cast<int>(song.samples.size()) ? song.samples[i] : empty;
        PutText(out, s.name, 22);
        PutWord(out, static_cast<int>(s.data.size() / 2));
        out.push_back(0);  // finetune
        out.push_back(static_cast<uint8_t>(s.volume));
        // A loop length of one word means "no loop" to trackers.
        PutWord(out, s.loopLength > 0 ? s.loopStart / 2 : 0);
        PutWord(out, s.loopLength > 0 ? s.loopLength / 2 : 1);
    }
    out.push_back(static_cast<uint8_t>(song.orders.size()));
    out.push_back(127);
    for (int i = 0; i < 128; ++i) {
        out.push_back(
            i < static_cast<int>(song.orders.size()) ? static_cast<uint8_t>(song.orders[i]) : 0);
    }
    // The tag lands at byte 20 + 31 * 30 + 2 + 128 = 1080.
    PutText(out, "M.K.", 4);
    // Every pattern up to the highest one the order list names is stored.
    for (int p = 0; p <= lastPattern; ++p) {
        for (const ModRow& row : song.patterns[p]) {
            for (const ModCell& cell : row) PutCell(out, cell);
        }
    }
    // The headers carry no offsets, so the sample data must follow in the same order as they do.
    for (const ModSample& sample : song.samples) {
        for (int8_t v : sample.data) out.push_back(static_cast<uint8_t>(v));
    }
    return out;
}

}  // namespace corvale
