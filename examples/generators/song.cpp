/*
 * Composes a module as data: patterns of 64 rows, the samples they play and the order they play
 * in. Drums stay on channel 0, pads on 1, bass on 2 and lead on 3. Bar helpers turn short strings
 * and note lists into cells, the pattern functions layer these, and ComposeSong gathers the
 * results. Call order matters where layers share a cell: PutNote overwrites the note and sample,
 * while PutEffect yields to an effect already there.
 */
#include "song.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace corvale {

namespace {

// Numbers start at 1, since 0 in a MOD cell means no sample. They must follow the order of the
// sample list in ComposeSong, whose first entry is number 1.
enum Sample : int {
    S_KICK = 1,
    S_SNARE,
    S_HAT,
    S_OPEN_HAT,
    S_CRASH,
    S_BASS,
    S_LEAD,
    S_PAD_MINOR,
    S_PAD_MAJOR,
};

constexpr int kDrumNote = 24;  // C-3: drums are synthesized at this note's rate
constexpr int kLeadVolume = 40;
constexpr int kBassVolume = 52;

struct Chord {
    const char* root;  // pad and bass root, octave 1 or 2
    bool minor;
    const char* arpeggio[4];  // lead notes for the arpeggio riff
};

const Chord kAm{"A-1", true, {"A-2", "C-3", "E-3", "A-3"}};
const Chord kF{"F-1", false, {"F-2", "A-2", "C-3", "F-3"}};
const Chord kC{"C-2", false, {"G-2", "C-3", "E-3", "G-3"}};
const Chord kG{"G-1", false, {"G-2", "B-2", "D-3", "G-3"}};
const Chord kEm{"E-1", true, {"E-2", "G-2", "B-2", "E-3"}};
const Chord kMainChords[4] = {kAm, kF, kC, kG};
const Chord kBreakdownChords[4] = {kF, kG, kEm, kAm};

// Melody needs these in rising row order without overlap, as it finishes each note by looking at
// where the next one starts.
struct MelodyNote {
    int row;
    const char* note;
    int length;  // rows
};

ModCell& Cell(ModPattern& pattern, int row, int channel) {
    return pattern[row][channel];
}

// A volume of -1 leaves the effect alone, so the note sounds at its sample's default. An effect
// already in the cell survives too: a plain snare laid over a ghost snare would still play at 20.
void PutNote(ModPattern& pattern, int row, int channel, int note, int sample, int volume = -1) {
    ModCell& cell = Cell(pattern, row, channel);
    cell.note = note;
    cell.sample = sample;
    if (volume >= 0) {
        cell.effect = MOD_SET_VOLUME;
        cell.parameter = static_cast<uint8_t>(volume);
    }
}

// An effect on a cell that has none yet.
void PutEffect(ModPattern& pattern, int row, int channel, uint8_t effect, uint8_t parameter) {
    ModCell& cell = Cell(pattern, row, channel);
    // Effect 0 means none only with parameter 0; with another parameter it is an arpeggio.
    if (cell.effect != 0 || cell.parameter != 0) return;
    cell.effect = effect;
    cell.parameter = parameter;
}

// One bar of drums, a character per row: k kick, s snare, g ghost snare,
// h hat, t quiet hat, o open hat, c kick with crash, '.' nothing.
void DrumBar(ModPattern& pattern, int bar, const char* steps) {
    // A string may stop early: "c" sets just the bar's first row. A '.' writes nothing, so a
    // second string adds to the bar instead of clearing it.
    for (int i = 0; i < 16 && steps[i] != '\0'; ++i) {
        const int row = bar * 16 + i;
        switch (steps[i]) {
            case 'k':
                PutNote(pattern, row, 0, kDrumNote, S_KICK);
                break;
            case 's':
                PutNote(pattern, row, 0, kDrumNote, S_SNARE);
                break;
            case 'g':
                PutNote(pattern, row, 0, kDrumNote, S_SNARE, 20);
                break;
            case 'h':
                PutNote(pattern, row, 0, kDrumNote, S_HAT);
                break;
            case 't':
                PutNote(pattern, row, 0, kDrumNote, S_HAT, 18);
                break;
            case 'o':
                PutNote(pattern, row, 0, kDrumNote, S_OPEN_HAT);
                break;
            case 'c':
                PutNote(pattern, row, 0, kDrumNote, S_CRASH);
                break;
            default:
                break;
        }
    }
}

// Snares on `rows`, growing from `fromVolume` to `toVolume`.
void SnareRoll(ModPattern& pattern, std::initializer_list<int> rows, int fromVolume, int toVolume) {
    const int count = static_cast<int>(rows.size());
    int i = 0;
    for (int row : rows) {
        // Steps round down but both ends are exact: Build's twelve hits from 24 to 60 begin 24,
        // 27, 30 and finish on 60. The max keeps a roll of one row from dividing by zero.
        const int volume = fromVolume + (toVolume - fromVolume) * i / std::max(1, count - 1);
        PutNote(pattern, row, 0, kDrumNote, S_SNARE, volume);
        ++i;
    }
}

// One bar of bass, a character per row: R root, O root an octave up,
// r quiet root, '.' nothing (the note rings on).
void BassBar(ModPattern& pattern, int bar, const Chord& chord, const char* steps) {
    const int root = ModNote(chord.root);
    for (int i = 0; i < 16 && steps[i] != '\0'; ++i) {
        const int row = bar * 16 + i;
        if (steps[i] == 'R') PutNote(pattern, row, 2, root, S_BASS);
        if (steps[i] == 'O') PutNote(pattern, row, 2, root + 12, S_BASS);
        if (steps[i] == 'r') PutNote(pattern, row, 2, root, S_BASS, 36);
    }
}

void PadBar(ModPattern& pattern, int bar, const Chord& chord, int volume) {
    // Struck once a bar, the looped sample holds until the next note. The choice of sample makes
    // the chord minor or major, so one channel carries it.
    PutNote(pattern, bar * 16, 1, ModNote(chord.root), chord.minor ? S_PAD_MINOR : S_PAD_MAJOR,
            volume);
}

// Lead notes; long ones get vibrato after their attack, and a note that is
// not followed at once by the next is cut where it ends.
void Melody(ModPattern& pattern, const std::vector<MelodyNote>& notes, int volume) {
    const MelodyNote* previous = nullptr;
    auto finish = [&](const MelodyNote& note, int nextRow) {
        // A note on row 12 with length 4 gets 0x46 (speed 4, depth 6) on row 14, then 0x00 on row
        // 15, which in MOD carries on with the last settings.
        for (int row = note.row + 2; note.length >= 4 && row < note.row + note.length && row < 64;
             ++row) {
            PutEffect(pattern, row, 3, MOD_VIBRATO, row == note.row + 2 ? 0x46 : 0x00);
        }
        const int end = note.row + note.length;
        // The lead sample loops and would ring through a gap, so the gap starts with volume 0. The
        // next note's sample number brings its default volume back.
        if (end < 64 && end != nextRow) PutEffect(pattern, end, 3, MOD_SET_VOLUME, 0);
    };
    for (const MelodyNote& note : notes) {
        if (previous != nullptr) finish(*previous, note.row);
        // The sample's default is already kLeadVolume, so that value needs no command and leaves
        // the effect column free.
        PutNote(pattern, note.row, 3, ModNote(note.note), S_LEAD,
                volume == kLeadVolume ? -1 : volume);
        previous = &note;
    }
    if (previous != nullptr) finish(*previous, 64);
}

// Eighth-note arpeggio over a bar's chord: 1 2 3 2 1 2 3 4.
void ArpeggioBar(ModPattern& pattern, int bar, const Chord& chord, int volume) {
    static const int kSteps[8] = {0, 1, 2, 1, 0, 1, 2, 3};
    for (int i = 0; i < 8; ++i) {
        PutNote(pattern, bar * 16 + i * 2, 3, ModNote(chord.arpeggio[kSteps[i]]), S_LEAD, volume);
    }
}

const char* const kMainDrums[4] = {"k.h.s.h.k.h.s.h.", "k.h.s.h.k.k.s.h.", "k.h.s.h.k.h.s.h.",
                                   "k.h.s.h.k.h.s.o."};
const char* const kMainBass = "R.R.O.R.R.O.R.O.";

// The main drum strings use even rows only, and the ghost snares fall on rows 3, 11 and 15 of a
// bar, so they replace nothing. The crash does replace the kick on row 0, but its sample includes
// one.
void MainGroove(ModPattern& pattern, bool crash, bool ghosts) {
    for (int bar = 0; bar < 4; ++bar) {
        DrumBar(pattern, bar, kMainDrums[bar]);
        BassBar(pattern, bar, kMainChords[bar], kMainBass);
        PadBar(pattern, bar, kMainChords[bar], 22);
    }
    if (crash) DrumBar(pattern, 0, "c");
    if (ghosts) {
        for (int bar = 0; bar < 4; ++bar) DrumBar(pattern, bar, "...g.......g...g");
    }
}

void MelodyA(ModPattern& pattern, int volume) {
    Melody(pattern, {{0, "A-2", 3},  {3, "C-3", 3},  {6, "E-3", 2},  {8, "D-3", 2},  {10, "C-3", 2},
                     {12, "E-3", 4}, {16, "F-3", 3}, {19, "E-3", 3}, {22, "C-3", 2}, {24, "A-2", 4},
                     {28, "C-3", 4}, {32, "G-3", 3}, {35, "E-3", 3}, {38, "C-3", 2}, {40, "E-3", 2},
                     {42, "G-3", 2}, {44, "A-3", 4}, {48, "G-3", 6}, {54, "F-3", 2}, {56, "E-3", 2},
                     {58, "D-3", 2}, {60, "B-2", 4}},
           volume);
}

void MelodyB(ModPattern& pattern, int volume, bool shortEnding) {
    std::vector<MelodyNote> notes{{0, "E-3", 2},  {2, "E-3", 2},  {4, "A-3", 2},  {6, "G-3", 2},
                                  {8, "E-3", 2},  {10, "D-3", 2}, {12, "C-3", 2}, {14, "D-3", 2},
                                  {16, "C-3", 2}, {18, "C-3", 2}, {20, "F-3", 2}, {22, "E-3", 2},
                                  {24, "C-3", 2}, {26, "A-2", 2}, {28, "C-3", 4}, {32, "G-3", 2},
                                  {34, "G-3", 2}, {36, "E-3", 2}, {38, "G-3", 2}, {40, "A-3", 2},
                                  {42, "G-3", 2}, {44, "E-3", 2}, {46, "C-3", 2}, {48, "D-3", 4},
                                  {52, "B-2", 2}, {54, "D-3", 2}};
    // The finale stops the tune for the roll; otherwise the line leads on.
    if (!shortEnding) {
        notes.push_back({56, "G-3", 6});
        notes.push_back({62, "B-2", 2});
    }
    Melody(pattern, notes, volume);
}

ModPattern Intro() {
    ModPattern p{};
    // A cell holds one effect, so speed and tempo take two channels whose first row is free. Six
    // ticks a row at tempo 125 make 20 ms a tick, 120 ms a row and 7.68 s a pattern.
    PutEffect(p, 0, 3, MOD_SET_SPEED, 6);
    PutEffect(p, 0, 2, MOD_SET_SPEED, 125);  // values from 32 up set the tempo
    for (int bar = 0; bar < 4; ++bar) PadBar(p, bar, kMainChords[bar], bar == 0 ? 8 : 30);
    // The slide adds one on each tick after a row's first: seven rows of five steps lift the first
    // pad from 8 to 43.
    for (int row = 2; row < 16; row += 2) PutEffect(p, row, 1, MOD_VOLUME_SLIDE, 0x10);
    DrumBar(p, 2, "t.......t.......");
    DrumBar(p, 3, "t.......t...t.t.");
    return p;
}

ModPattern Intro2() {
    ModPattern p{};
    for (int bar = 0; bar < 4; ++bar) {
        PadBar(p, bar, kMainChords[bar], 30);
        BassBar(p, bar, kMainChords[bar], "R.......r...r...");
        DrumBar(p, bar, bar < 3 ? "k.t.h.t.k.t.h.t." : "k.t.h.t.k.t.s.ss");
    }
    return p;
}

ModPattern Build() {
    ModPattern p{};
    for (int bar = 0; bar < 4; ++bar) {
        PadBar(p, bar, kMainChords[bar], 26);
        BassBar(p, bar, kMainChords[bar], "R.R.R.R.R.R.R.R.");
        ArpeggioBar(p, bar, kMainChords[bar], 22 + bar * 6);
        // The last bar is left to the roll, which uses the same channel.
        if (bar < 3) DrumBar(p, bar, "k.h.k.h.k.h.k.h.");
    }
    SnareRoll(p, {48, 50, 52, 54, 56, 57, 58, 59, 60, 61, 62, 63}, 24, 60);
    return p;
}

ModPattern MainA() {
    ModPattern p{};
    MainGroove(p, true, false);
    MelodyA(p, kLeadVolume);
    return p;
}

ModPattern MainB() {
    ModPattern p{};
    MainGroove(p, false, false);
    // Laid over MainGroove's last bar: a ghost snare replaces the hat on the bar's row 10, and a
    // snare the open hat on row 14.
    DrumBar(p, 3, "k.h.s.h.k.g.s.s.");
    MelodyB(p, kLeadVolume, false);
    return p;
}

ModPattern Breakdown() {
    ModPattern p{};
    for (int bar = 0; bar < 4; ++bar) {
        PadBar(p, bar, kBreakdownChords[bar], 40);
        BassBar(p, bar, kBreakdownChords[bar], "R...........r...");
    }
    DrumBar(p, 2, "........t.......");
    DrumBar(p, 3, "t.......t...t...");
    Melody(p,
           {{0, "A-2", 8},
            {8, "C-3", 8},
            {16, "B-2", 8},
            {24, "D-3", 8},
            {32, "E-3", 8},
            {40, "G-3", 8},
            {48, "E-3", 6},
            {54, "D-3", 2},
            {56, "C-3", 8}},
           34);
    return p;
}

ModPattern Build2() {
    ModPattern p{};
    for (int bar = 0; bar < 4; ++bar) {
        PadBar(p, bar, kBreakdownChords[bar], 32);
        BassBar(p, bar, kBreakdownChords[bar], "R.R.R.R.R.R.R.R.");
        ArpeggioBar(p, bar, kBreakdownChords[bar], 24 + bar * 6);
        if (bar < 3) DrumBar(p, bar, "k.t.k.t.k.t.k.t.");
    }
    SnareRoll(p, {48, 50, 52, 54, 56, 58, 59, 60, 61, 62, 63}, 28, 62);
    return p;
}

ModPattern FinaleA() {
    ModPattern p{};
    MainGroove(p, true, true);
    MelodyA(p, 44);
    return p;
}

ModPattern FinaleB() {
    ModPattern p{};
    MainGroove(p, false, true);
    // The last half bar is a break: everything stops but a snare roll.
    for (int row = 56; row < 64; ++row) p[row] = ModRow{};
    for (int channel = 1; channel < kModChannels; ++channel) {
        PutEffect(p, 56, channel, MOD_SET_VOLUME, 0);
    }
    SnareRoll(p, {56, 57, 58, 59, 60, 61, 62, 63}, 30, 56);
    MelodyB(p, 44, true);
    // The jump counts in song.orders, not song.patterns: entry 3 is MainA, so play loops from
    // there and reaches Ending only by a seek. It sits on channel 1 because the roll's volume
    // fills this row on channel 0, where PutEffect would drop it.
    PutEffect(p, 63, 1, MOD_POSITION_JUMP, 3);
    return p;
}

// Rows 0 to 7 play the break of the finale again, as the seek to this
// pattern comes at its start; the last chord falls on row 8.
ModPattern Ending() {
    ModPattern p{};
    for (int channel = 1; channel < kModChannels; ++channel) {
        PutEffect(p, 0, channel, MOD_SET_VOLUME, 0);
    }
    SnareRoll(p, {0, 1, 2, 3, 4, 5, 6, 7}, 30, 60);
    DrumBar(p, 0, "........c");
    PutNote(p, 8, 1, ModNote("A-1"), S_PAD_MINOR, 44);
    PutNote(p, 8, 2, ModNote("A-1"), S_BASS, 56);
    PutNote(p, 8, 3, ModNote("A-2"), S_LEAD, 44);
    PutEffect(p, 10, 3, MOD_VIBRATO, 0x46);
    // Everything fades: five volume steps per slide row, from row 16 to 52.
    for (int row = 11; row < 56; ++row) {
        // Slides fall on rows 16, 20 and so on to 52. Effect 0x6 lowers the volume while the
        // vibrato runs on, which one cell could not otherwise hold; the first takes the lead from
        // 44 to 39.
        const bool slide = row >= 16 && (row - 16) % 4 == 0;
        PutEffect(p, row, 3, slide ? 0x6 : MOD_VIBRATO, slide ? 0x01 : 0x00);
        if (slide) {
            PutEffect(p, row, 1, MOD_VOLUME_SLIDE, 0x01);
            PutEffect(p, row, 2, MOD_VOLUME_SLIDE, 0x01);
        }
    }
    return p;
}

ModSample MakeSample(const char* name, const Signal& signal, int volume, int loopStart = 0,
                     int loopLength = 0) {
    ModSample sample;
    sample.name = name;
    sample.data = ToSampleData(signal);
    sample.volume = volume;
    sample.loopStart = loopStart;
    sample.loopLength = loopLength;
    return sample;
}

}  // namespace

std::vector<int8_t> ToSampleData(const Signal& signal) {
    std::vector<int8_t> data;
    data.reserve(signal.size() + 1);
    for (float v : signal) {
        // Clamping before the cast keeps values within -126 to 126, so none can wrap: 0.5 gives 63
        // and 1.7 gives 126.
        const long q = std::lround(std::max(-1.0f, std::min(1.0f, v)) * 126.0f);
        data.push_back(static_cast<int8_t>(q));
    }
    // MOD counts sample lengths in two-byte words, so an odd length gets one silent byte. An empty
    // signal stays empty.
    if (data.size() % 2 != 0) data.push_back(0);
    return data;
}

ModSong ComposeSong() {
    ModSong song;
    song.title = "Kestiwel Slide";

    // Drums are made at the rate their note plays at, so kDrumNote must be the same here and in
    // DrumBar or their pitch shifts.
    const double drumRate = ModNoteRate(kDrumNote);
    // The bass loop starts at 128 * 24 = 3072 and lasts one cycle. That cycle is twice the lead's,
    // so the same note sounds an octave lower. The pad loop holds 100 whole root cycles, 6400 /
    // 64, so the root meets itself at the seam.
    constexpr int kBassCycle = 128, kBassAttack = 24;
    constexpr int kLeadCycle = 64, kLeadAttack = 24;
    constexpr int kPadLoop = 6400, kPadAttack = 1600, kPadRootCycles = 100;  // root cycle 64
    // The order must match the Sample enum. The last two entries have no sound and serve only to
    // show their names as text.
    song.samples = {
        MakeSample("kick", Kick(drumRate), 64),
        MakeSample("snare", Snare(drumRate), 56),
        MakeSample("closed hat", HiHat(drumRate, false), 36),
        MakeSample("open hat", HiHat(drumRate, true), 30),
        MakeSample("kick + crash", KickCrash(drumRate), 64),
        MakeSample("bass", BassPluck(kBassCycle, kBassAttack), kBassVolume,
                   kBassCycle * kBassAttack, kBassCycle),
        MakeSample("lead", LeadVoice(kLeadCycle, kLeadAttack), kLeadVolume,
                   kLeadCycle * kLeadAttack, kLeadCycle),
        MakeSample("pad minor", PadChord(kPadRootCycles, kPadLoop, kPadAttack, true), 32,
                   kPadAttack, kPadLoop),
        MakeSample("pad major", PadChord(kPadRootCycles, kPadLoop, kPadAttack, false), 32,
                   kPadAttack, kPadLoop),
        MakeSample("synthesized by", Signal{}, 0),
        MakeSample("examples/generators", Signal{}, 0),
    };
    song.patterns = {Intro(),     Intro2(), Build(),   MainA(),   MainB(),
                     Breakdown(), Build2(), FinaleA(), FinaleB(), Ending()};
    // Entries index song.patterns, and MainA comes twice. Adding one before entry 3 would shift
    // the target of FinaleB's jump.
    song.orders = {0, 1, 2, 3, 4, 3, 5, 6, 7, 8, 9};
    return song;
}

}  // namespace corvale
