// End to end: a capture's clock is exact to the sample. With an event on
// every row of a module made here (several tempi and speeds, rows that fall
// on a frame's time and rows that fall between samples) and on every tenth of
// a stream, each event fires on the ideal pass, the first frame k whose time
// k/fps is at or after the row's first sample, and audio.wav holds exactly
// frames x 44100 / fps samples (rounded down). The rows' first samples come
// from libopenmpt itself, read one sample at a time.
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "e2e/run_corvale.h"
#include "e2e/wav_file.h"
#include "files/scratch_dir.h"
#include "music/music_fixtures.h"

namespace corvale::test {
namespace {

constexpr uint64_t kRate = 44100;

// One order per tempo and speed, each a pattern cut short by a break:
//   125 BPM speed 6: rows of exactly 5292 samples (120 ms), on a frame's
//     time at 25 and 50 fps and on every fifth at 60;
//   127 BPM speed 3 and 97 BPM speed 5: ticks of 868.1 and 1136.6 samples;
//   255 BPM speed 1: rows shorter than a frame at every rate but 144 fps;
//   200 BPM speed 2: rows of 1102.5 samples, between two samples.
struct Section {
    int tempo, speed, rows;
};
constexpr Section kSections[] = {
    {125, 6, 10}, {127, 3, 12}, {97, 5, 6}, {255, 1, 16}, {200, 2, 12}};
constexpr int kSectionCount = static_cast<int>(std::size(kSections));

std::vector<uint8_t> MakeTempoMod() {
    std::vector<std::vector<ModCell>> patterns;
    std::vector<int> orders;
    for (int i = 0; i < kSectionCount; ++i) {
        const Section& s = kSections[i];
        patterns.push_back({{0, 0, 428, 1, 0xF, s.speed},
                            {0, 1, 0, 0, 0xF, s.tempo},
                            {s.rows / 2, 2, 214, 1, 0, 0},
                            {s.rows - 1, 3, 0, 0, 0xD, 0}});
        orders.push_back(i);
    }
    return MakeMod(patterns, orders);
}

// libopenmpt's own timing: the first sample of every (order, row) it plays,
// and the sample count of the whole song.
struct RowTiming {
    std::map<std::pair<int, int>, uint64_t> firstSample;
    uint64_t songSamples = 0;
};

RowTiming ReferenceTiming(const std::vector<uint8_t>& mod) {
    RowTiming timing;
    const openmpt_module_initial_ctl ctls[] = {{"play.at_end", "stop"}, {nullptr, nullptr}};
    openmpt_module* module = openmpt_module_create_from_memory2(
        mod.data(), mod.size(), openmpt_log_func_silent, nullptr, openmpt_error_func_ignore,
        nullptr, nullptr, nullptr, ctls);
    if (module == nullptr) return timing;
    openmpt_module_set_repeat_count(module, 0);
    float frame[2];
    // After reading sample s the module player reports the row of sample s.
    while (openmpt_module_read_interleaved_float_stereo(module, kRate, 1, frame) == 1) {
        const std::pair<int, int> row = {openmpt_module_get_current_order(module),
                                         openmpt_module_get_current_row(module)};
        timing.firstSample.emplace(row, timing.songSamples);
        ++timing.songSamples;
    }
    openmpt_module_destroy(module);
    return timing;
}

// The first frame k whose time k/fps is at or after sample `sample`.
uint64_t IdealPass(uint64_t sample, uint64_t fps) {
    return (sample * fps + kRate - 1) / kRate;
}

// What --trace says of one event.
struct TracedEvent {
    unsigned pass = 0;
    double t = -1;     // -1: "t -"
    double late = -1;  // -1: no "late"
};

// Every traced event, by script line.
std::map<int, TracedEvent> TraceByLine(const std::string& trace) {
    std::map<int, TracedEvent> events;
    size_t at = 0;
    while ((at = trace.find("pass ", at)) != std::string::npos) {
        TracedEvent event;
        int major = 0, minor = 0, line = 0;
        char t[32];
        const size_t end = trace.find('\n', at);
        const std::string text = trace.substr(at, end - at);
        if (std::sscanf(text.c_str(), "pass %u  t %31s  music %d:%d  line %d", &event.pass, t,
                        &major, &minor, &line) == 5) {
            if (std::string(t) != "-") event.t = std::stod(t);
            if (const size_t late = text.rfind("  late "); late != std::string::npos)
                event.late = std::stod(text.substr(late + 7));
            events.emplace(line, event);
        }
        ++at;
    }
    return events;
}

uint64_t CapturedFrames(const ScratchDir& dir) {
    uint64_t frames = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "out"))
        frames += entry.path().extension() == ".png";
    return frames;
}

class CaptureTiming : public testing::TestWithParam<int> {};

TEST_P(CaptureTiming, EveryRowFiresOnItsIdealPass) {
    const uint64_t fps = static_cast<uint64_t>(GetParam());
    const std::vector<uint8_t> mod = MakeTempoMod();
    const RowTiming timing = ReferenceTiming(mod);
    ASSERT_EQ(timing.firstSample.size(), 56u);  // every row of every section
    ScratchDir dir;
    WriteTestFile(dir / "data/song.mod", mod);
    std::string script = "0 0 - NEW LoadMusic song.mod\n0 0 - NEW PlayMusic\n";
    std::map<int, uint64_t> due;  // script line -> the sample its time begins at
    int line = 2;
    for (const auto& [row, sample] : timing.firstSample) {
        script += std::to_string(row.first) + " " + std::to_string(row.second) +
                  " - NEW SetFillColor 0 0 0 255\n";
        due[++line] = sample;
    }
    script += std::to_string(kSectionCount) + " 0 - NEW DemoEnd\n";
    due[++line] = timing.songSamples;
    WriteTestFile(dir / "data/KestiwelSlide.txt", script);

    const RunResult run = RunCorvale(
        dir.Path(), "--capture out --size 16x16 --fps " + std::to_string(fps) + " --trace");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::map<int, TracedEvent> traced = TraceByLine(run.output);
    int late = 0, early = 0;
    for (const auto& [eventLine, sample] : due) {
        const auto found = traced.find(eventLine);
        ASSERT_NE(found, traced.end()) << "line " << eventLine << " never fired";
        const TracedEvent& event = found->second;
        const uint64_t ideal = IdealPass(sample, fps);
        late += event.pass > ideal;
        early += event.pass < ideal;
        EXPECT_EQ(event.pass, ideal) << "line " << eventLine << ", first sample " << sample;
        // t is frame k's time exactly; an event is late by t less its row's
        // start (rows at 0 0 run before the music sounds: no figure).
        if (event.pass == 0) continue;
        EXPECT_NEAR(event.t, event.pass * 1000.0 / fps, 0.0005) << "line " << eventLine;
        EXPECT_NEAR(event.late, event.t - sample * 1000.0 / kRate, 0.051) << "line " << eventLine;
    }
    EXPECT_EQ(late + early, 0) << late << " late, " << early << " early of " << due.size();
    // The capture ends with the pass of DemoEnd; its sound is exactly its frames'.
    const uint64_t frames = CapturedFrames(dir);
    EXPECT_EQ(frames, IdealPass(timing.songSamples, fps) + 1);
    EXPECT_EQ(WavFrames(dir / "out/audio.wav"), static_cast<int64_t>(frames * kRate / fps));
}

// A 48 kHz stream with an event on every tenth: tenth j begins at sample
// 4410 j of the mix.
TEST_P(CaptureTiming, EveryTenthOfAStreamFiresOnItsIdealPass) {
    const uint64_t fps = static_cast<uint64_t>(GetParam());
    ScratchDir dir;
    WriteTestFile(dir / "data/tune.wav", MakeWav(48000, 2, 48000 * 3 / 2));
    std::string script = "0 0 - NEW LoadMusic tune.wav\n0 0 - NEW PlayMusic\n";
    for (int tenth = 1; tenth < 15; ++tenth)
        script += std::to_string(tenth / 10) + " " + std::to_string(tenth % 10) +
                  " - NEW SetFillColor 0 0 0 255\n";
    script += "1 4 - NEW DemoEnd\n";
    WriteTestFile(dir / "data/KestiwelSlide.txt", script);

    const RunResult run = RunCorvale(
        dir.Path(), "--capture out --size 16x16 --fps " + std::to_string(fps) + " --trace");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::map<int, TracedEvent> traced = TraceByLine(run.output);
    for (int tenth = 1; tenth < 15; ++tenth) {
        const auto found = traced.find(2 + tenth);
        ASSERT_NE(found, traced.end()) << "tenth " << tenth << " never fired";
        EXPECT_EQ(found->second.pass, IdealPass(4410u * tenth, fps)) << "tenth " << tenth;
        // Between two notes of a stream's position its start is worked out
        // to a sample.
        EXPECT_NEAR(found->second.late, found->second.t - tenth * 100.0, 0.051 + 1000.0 / kRate)
            << tenth;
    }
    const uint64_t frames = CapturedFrames(dir);
    EXPECT_EQ(frames, IdealPass(4410u * 14, fps) + 1);
    EXPECT_EQ(WavFrames(dir / "out/audio.wav"), static_cast<int64_t>(frames * kRate / fps));
}

// In real time, t counts from the first sample heard, and an event is late
// by the time since its row was first heard, so t less the lateness is the
// row's start in the song (to the 16 samples a row's start is noted to in
// real time), however late the pass came: on the silent clock (--mute) and
// on a sound device (SDL's dummy driver, whose clock is its callbacks).
TEST(RealTimeTiming, TraceCountsFromTheFirstSampleHeard) {
    const std::vector<uint8_t> mod = MakeTempoMod();
    const RowTiming timing = ReferenceTiming(mod);
    ScratchDir dir;
    WriteTestFile(dir / "data/song.mod", mod);
    std::string script = "0 0 - NEW LoadMusic song.mod\n0 0 - NEW PlayMusic\n";
    std::map<int, uint64_t> due;
    int line = 2;
    for (const auto& [row, sample] : timing.firstSample) {
        if (row.first > 1) break;  // a second of music is enough
        script += std::to_string(row.first) + " " + std::to_string(row.second) +
                  " - NEW SetFillColor 0 0 0 255\n";
        due[++line] = sample;
    }
    script += "2 0 - NEW DemoEnd\n";
    WriteTestFile(dir / "data/KestiwelSlide.txt", script);
    for (const char* output : {"--mute", ""}) {
        SCOPED_TRACE(*output != 0 ? output : "sound device");
        const RunResult run =
            RunShell("SDL_AUDIODRIVER=dummy timeout -s TERM 30 " + std::string(CORVALE_BINARY) +
                     " -C " + dir.Path() + " --window --size 16x16 --trace --stats " + output);
        ASSERT_EQ(run.status, 0) << run.output;
        const std::map<int, TracedEvent> traced = TraceByLine(run.output);
        int timed = 0;
        for (const auto& [eventLine, sample] : due) {
            const auto found = traced.find(eventLine);
            ASSERT_NE(found, traced.end()) << "line " << eventLine << " never fired";
            if (found->second.t < 0) continue;  // before the first sample was heard
            ++timed;
            EXPECT_GE(found->second.late, 0.0) << "line " << eventLine;
            EXPECT_NEAR(found->second.t - found->second.late, sample * 1000.0 / kRate, 0.5)
                << "line " << eventLine;
        }
        EXPECT_GT(timed, 10) << run.output;
        EXPECT_NE(run.output.find("stats: events late against the music heard: median "),
                  std::string::npos)
            << run.output;
    }
}

INSTANTIATE_TEST_SUITE_P(FrameRates, CaptureTiming, testing::Values(24, 25, 30, 50, 60, 144),
                         [](const auto& info) { return std::to_string(info.param) + "fps"; });

}  // namespace
}  // namespace corvale::test
