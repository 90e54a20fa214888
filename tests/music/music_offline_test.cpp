// Our audio library end to end in offline mode, where time moves only when
// the test renders: module and stream positions at known times, seeks,
// the rendered sound itself, the WAV file, and files that are not music.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "files/file_system.h"
#include "files/scratch_dir.h"
#include "music/audio_engine.h"
#include "music/music_player.h"
#include "music/offline_audio_output.h"
#include "music_fixtures.h"

namespace corvale {
namespace {

using Pos = std::pair<int32_t, int32_t>;

// Fixture for a player whose clock moves only on a render call. Each test gets its own player, so
// its millisecond counts start from zero, and one player may load and start several pieces in turn
// on that one clock.
class OfflineMusicTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The mode is set before the library is loaded. A failed load here is fatal, and gtest
        // then skips the test body.
        player.SetOutputOptions({MusicOutputMode::Offline, 0});
        ASSERT_EQ(player.LoadAudioLibrary(), 0);
    }
    Pos Position() {
        // Starting from -1 makes a call that wrote nothing show up as (-1, -1) instead of passing
        // for the start position (0, 0).
        int32_t major = -1, minor = -1;
        player.GetMusicPosition(major, minor);
        return {major, minor};
    }
    // The time is absolute, counted from the player's first render, not from the last call or from
    // StartMusic. A test that starts music late has to add its start time itself.
    Pos At(uint64_t ms) {
        player.RenderUntil(ms);
        return Position();
    }
    // Interleaved left and right values, so frame n begins at index 2 * n. As long as a test takes
    // nothing out, index 0 stays the very first sound rendered.
    const std::vector<int16_t>& Samples() const { return player.Capture()->Pending(); }

    MusicPlayer player;
};

TEST_F(OfflineMusicTest, ModulePositionsFollowBreaksAndJumps) {
    ASSERT_EQ(player.LoadMusicData(test::MakeJumpingMod()), 0);
    EXPECT_EQ(Position(), Pos(0, 0));
    ASSERT_EQ(player.StartMusic(), 0);
    const auto rows = test::JumpingModRows();
    // Mid-row times: each row lasts 20 ms.
    for (size_t k = 0; k < rows.size(); ++k) {
        // Reading in the middle of a row leaves 10 ms on either side: row 3 lasts from 60 to 80 ms
        // and is read at 70.
        EXPECT_EQ(At(20 * k + 10), rows[k]) << "row " << k;
    }
    // Past the end the position stays where the module player leaves it,
    // and the music is silent.
    const uint64_t endMs = 20 * rows.size();
    EXPECT_EQ(At(endMs + 200), Pos(4, 0));
    EXPECT_EQ(At(endMs + 400), Pos(4, 0));
    const auto& pcm = Samples();
    // The silence check begins 20 ms after the last row, which leaves room for the end of the
    // sound. The factor 2 turns frames into interleaved values.
    const size_t endSample = OfflineAudioOutput::FramesAt(endMs + 20) * 2;
    // Without this, a run that was silent throughout would pass the check below. 4000 values are
    // 2000 frames, about 45 ms, so some sound has to come before the song's last 25 ms.
    EXPECT_TRUE(
        std::any_of(pcm.begin(), pcm.begin() + endSample - 4000, [](int16_t s) { return s != 0; }));
    EXPECT_TRUE(std::all_of(pcm.begin() + endSample, pcm.end(), [](int16_t s) { return s == 0; }));
}

TEST_F(OfflineMusicTest, ModuleSeekContinuesAtOrderRowZero) {
    ASSERT_EQ(player.LoadMusicData(test::MakeJumpingMod()), 0);
    ASSERT_EQ(player.StartMusic(), 0);
    EXPECT_EQ(At(50), Pos(0, 2));
    // The seek happens at 50 ms and row 0 of order 2 starts right there, not at the next row
    // boundary. So 80 ms is 30 ms into the order, which is row 1, and 100 ms is row 2.
    player.SetMusicPosition(2);
    EXPECT_EQ(Position(), Pos(2, 0));
    EXPECT_EQ(At(80), Pos(2, 1));
    EXPECT_EQ(At(100), Pos(2, 2));
    EXPECT_EQ(At(120), Pos(4, 0));  // the jump in order 2 still applies
    // An order past the song is ignored.
    player.SetMusicPosition(9);
    EXPECT_EQ(Position(), Pos(4, 0));
    // A seek after the end plays again.
    EXPECT_EQ(At(2000), Pos(4, 0));
    // No StartMusic is needed after this seek: 30 ms later the module is in row 1 of order 1.
    player.SetMusicPosition(1);
    EXPECT_EQ(At(2030), Pos(1, 1));
}

// Rate and channel count of one generated WAV. The output itself is 44100 Hz stereo, so the
// formats cover equal, lower and higher rates as well as one, two and more channels.
struct StreamFormat {
    uint32_t rate;
    int channels;
};

class OfflineStreamTest : public OfflineMusicTest,
                          public ::testing::WithParamInterface<StreamFormat> {};

TEST_P(OfflineStreamTest, PositionsAndSeeksInSecondsAndTenths) {
    const StreamFormat f = GetParam();
    // Four seconds of sound, since the last argument counts frames: rate * 4.
    ASSERT_EQ(player.LoadMusicData(test::MakeWav(f.rate, f.channels, f.rate * 4)), 0);
    // Nothing plays before StartMusic: the stream waits at its start.
    EXPECT_EQ(At(1000), Pos(0, 0));
    ASSERT_EQ(player.StartMusic(), 0);
    // The tenth changes exactly on its boundary: 99 ms still reads 0.0 and 100 ms reads 0.1. A
    // position taken from sound decoded ahead of what is rendered would change too early.
    EXPECT_EQ(At(1000 + 99), Pos(0, 0));
    EXPECT_EQ(At(1000 + 100), Pos(0, 1));
    EXPECT_EQ(At(1000 + 1250), Pos(1, 2));
    EXPECT_EQ(At(1000 + 2500), Pos(2, 5));
    player.SetMusicPosition(1);
    EXPECT_EQ(Position(), Pos(1, 0));
    EXPECT_EQ(At(3500 + 500), Pos(1, 5));
    // Past the end: ignored. Then the end itself, where the position stays.
    player.SetMusicPosition(5);
    EXPECT_EQ(Position(), Pos(1, 5));
    // The seek is made at 4000 ms, so 4900 ms reads 3.9. By 6000 ms the clock has run two seconds,
    // but the stream has only one left and holds at 4.0.
    player.SetMusicPosition(3);
    EXPECT_EQ(At(4000 + 900), Pos(3, 9));
    EXPECT_EQ(At(4000 + 2000), Pos(4, 0));
    // StartMusic again continues where the stream is.
    player.SetMusicPosition(2);
    ASSERT_EQ(player.StartMusic(), 0);
    EXPECT_EQ(At(6000 + 300), Pos(2, 3));
}

INSTANTIATE_TEST_SUITE_P(Formats, OfflineStreamTest,
                         ::testing::Values(StreamFormat{44100, 2}, StreamFormat{22050, 1},
                                           StreamFormat{48000, 2}, StreamFormat{8000, 1},
                                           StreamFormat{44100, 6}, StreamFormat{48000, 4}),
                         [](const auto& info) {
                             // Gtest accepts only letters, digits and underscores in these names
                             // and needs each to be unique, hence forms such as 44100Hz2ch.
                             return std::to_string(info.param.rate) + "Hz" +
                                    std::to_string(info.param.channels) + "ch";
                         });

TEST(OfflineEngine, StreamByteOffsetsAreOf16BitPcm) {
    // Declared before the engine, which is given its address, so it is destroyed after the engine.
    OfflineAudioOutput capture;
    AudioEngine engine({MusicOutputMode::Offline, 0}, &capture);
    ASSERT_TRUE(engine.Init(44100));
    const auto mono = test::MakeWav(22050, 1, 22050 * 5);
    const AudioHandle h = engine.StreamCreate(mono.data(), mono.size());
    ASSERT_NE(h, 0u);
    EXPECT_EQ(engine.ChannelGetFrequency(h), 22050u);
    EXPECT_EQ(engine.ChannelGetFlags(h), uint32_t{CHANNEL_MONO});
    // Three seconds of 22050 Hz mono 16-bit, rounded down to a whole frame.
    engine.ChannelSetPosition(h, 132301);
    EXPECT_EQ(engine.ChannelGetPosition(h), 132300u);
    engine.ChannelPlay(h);
    capture.RenderUntil(500);
    // Half a second at 22050 frames of 2 bytes is 22050 bytes, counted from the sought offset and
    // not from the start.
    EXPECT_EQ(engine.ChannelGetPosition(h), 132300u + 22050u);

    const auto stereo = test::MakeWav(48000, 2, 48000 * 2);
    const AudioHandle s = engine.StreamCreate(stereo.data(), stereo.size());
    EXPECT_EQ(engine.ChannelGetFlags(s), 0u);
    engine.ChannelPlay(s);  // replaces the mono stream as the one heard
    capture.RenderUntil(1500);
    // The stereo stream ran from 500 to 1500 ms: one second of 48000 frames at 4 bytes. The mono
    // stream stays at 132300 + 22050 = 154350, because a stream that is no longer heard does not
    // advance.
    EXPECT_EQ(engine.ChannelGetPosition(s), 48000u * 4);
    EXPECT_EQ(engine.ChannelGetPosition(h), 154350u);
}

TEST_F(OfflineMusicTest, StreamSoundIsBitExactAndScaledByVolume) {
    const uint32_t frames = 44100;
    const auto wav = test::MakeWav(44100, 2, frames);
    // Each pair is the volume set and the gain expected in the samples. 1.5 plays at gain 1.0, so
    // a volume above full never amplifies.
    const std::pair<float, float> volumes[] = {
        {1.0f, 1.0f}, {0.5f, 0.5f}, {1.5f, 1.0f}, {0.0f, 0.0f}};
    // Runs on through the passes, as the clock cannot be set back. Each pass takes 1500 ms: one
    // second of sound, then half a second that must be silent.
    uint64_t ms = 0;
    for (const auto& [volume, gain] : volumes) {
        SCOPED_TRACE(volume);
        ASSERT_EQ(player.LoadMusicData(wav), 0);
        player.SetMusicVolume(volume);
        ASSERT_EQ(player.StartMusic(), 0);
        // Where this pass begins in the capture. Earlier passes are still in it, 66150 frames
        // each, so the second pass starts at value 132300. Frame 0 of the WAV must land exactly
        // here, without any delay.
        const size_t first = Samples().size();
        ms += 1500;
        player.RenderUntil(ms);
        const auto& pcm = Samples();
        for (uint32_t i = 0; i < frames; ++i) {
            for (int c = 0; c < 2; ++c) {
                // At gain 0.5 odd samples fall halfway between integers, and nearbyint in its
                // default mode rounds those to even: 3 gives 1.5 and then 2, 5 gives 2.5 and then
                // 2. The output has to round the same way to match.
                const int16_t want =
                    static_cast<int16_t>(std::nearbyint(test::WavSample(i, c) * gain));
                ASSERT_EQ(pcm[first + 2 * i + c], want) << "frame " << i;
            }
        }
        EXPECT_TRUE(std::all_of(pcm.begin() + first + frames * 2, pcm.end(),
                                [](int16_t s) { return s == 0; }));
    }
}

TEST_F(OfflineMusicTest, MonoStreamIsResampledToBothChannels) {
    ASSERT_EQ(player.LoadMusicData(test::MakeWav(22050, 1, 22050)), 0);
    ASSERT_EQ(player.StartMusic(), 0);
    player.RenderUntil(900);
    const auto& pcm = Samples();
    // The output rate is twice the input rate, so input sample k fills four values: left and right
    // of the sample itself, then left and right of the step towards k + 1. 900 ms use 19845 input
    // samples, so 19000 stay inside what was rendered.
    for (uint32_t k = 0; k + 1 < 19000; ++k) {
        const int a = test::WavSample(k, 0), b = test::WavSample(k + 1, 0);
        ASSERT_EQ(pcm[4 * k], a) << k;
        ASSERT_EQ(pcm[4 * k + 1], a) << k;
        // Halfway between two input samples: their mean.
        ASSERT_NEAR(pcm[4 * k + 2], (a + b) / 2.0, 1.0) << k;
        ASSERT_EQ(pcm[4 * k + 3], pcm[4 * k + 2]) << k;
    }
}

TEST_F(OfflineMusicTest, ReplacingMusicStopsTheFirst) {
    ASSERT_EQ(player.LoadMusicData(test::MakeJumpingMod()), 0);
    ASSERT_EQ(player.StartMusic(), 0);
    EXPECT_EQ(At(90), Pos(1, 0));
    ASSERT_EQ(player.LoadMusicData(test::MakeWav(44100, 2, 44100 * 2)), 0);
    EXPECT_EQ(player.Flags(), uint32_t{MUSIC_LIBRARY_LOADED});
    // The new stream is loaded but not started, so 210 ms of rendering leave it at its beginning.
    EXPECT_EQ(At(300), Pos(0, 0));
    const auto& pcm = Samples();
    // Silence is required from the exact frame of the replacement, 3969 frames or 7938 values in,
    // so no tail of the module may follow.
    const size_t from = OfflineAudioOutput::FramesAt(90) * 2;
    EXPECT_TRUE(std::all_of(pcm.begin() + from, pcm.end(), [](int16_t s) { return s == 0; }));
    ASSERT_EQ(player.StartMusic(), 0);
    EXPECT_EQ(At(800), Pos(0, 5));
}

TEST_F(OfflineMusicTest, DataThatIsNoMusicLoadsAsNothing) {
    std::vector<uint8_t> noise(5000);
    uint32_t state = 1;
    for (auto& b : noise) {
        // A fixed seed and wrapping 32-bit arithmetic give the same noise on every run, so a
        // failure can be repeated.
        state = state * 214013 + 2531011;
        b = static_cast<uint8_t>(state >> 16);
    }
    const std::string text = "0 0 - NEW LoadMusic music.mod\n0 0 - NEW PlayMusic\n";
    const auto mod = test::MakeJumpingMod();
    const auto wav = test::MakeWav(44100, 2, 100);
    const std::vector<std::vector<uint8_t>> inputs = {
        {},
        noise,
        std::vector<uint8_t>(text.begin(), text.end()),
        std::vector<uint8_t>(mod.begin(), mod.begin() + 600),
        std::vector<uint8_t>(wav.begin(), wav.begin() + 20),
    };
    // One player takes all the inputs in turn, so a failed load must also leave it fit for the
    // next. The render time grows by 100 ms each pass because the clock only goes forward.
    for (size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(player.LoadMusicData(inputs[i]), 1);
        EXPECT_FALSE(player.HasMusic());
        EXPECT_EQ(player.StartMusic(), 1);
        EXPECT_EQ(At(100 * (i + 1)), Pos(0, 0));
    }
}

TEST_F(OfflineMusicTest, RenderedSpanSumsExactlyAndWritesAWav) {
    // 33 ms are 1455.3 frames. If each step rounded down by itself, the thirty steps and the last
    // 10 ms would add up to 44091 frames. Counting from the start each time gives exactly 44100.
    for (uint64_t ms = 0; ms <= 1000; ms += 33) player.RenderUntil(ms);
    player.RenderUntil(1000);
    EXPECT_EQ(player.Capture()->RenderedFrames(), 44100u);
    player.RenderUntil(999);  // time never goes back
    player.RenderUntil(1001);
    EXPECT_EQ(player.Capture()->RenderedFrames(), 44144u);  // 44144.1, rounded down

    ScratchDir dir;
    const std::string path = dir / "capture.wav";
    ASSERT_TRUE(player.WriteWav(path.c_str()));
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep the compiler from reading this line as
    // a function declaration.
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    ASSERT_EQ(file.size(), 44u + 44144u * 4);
    // Puts the little-endian fields together byte by byte, so the check depends on neither the
    // host's byte order nor alignment.
    auto u32 = [&](size_t at) {
        return uint32_t(file[at]) | uint32_t(file[at + 1]) << 8 | uint32_t(file[at + 2]) << 16 |
               uint32_t(file[at + 3]) << 24;
    };
    auto u16 = [&](size_t at) { return uint32_t(file[at]) | uint32_t(file[at + 1]) << 8; };
    EXPECT_EQ(std::memcmp(file.data(), "RIFF", 4), 0);
    // The RIFF size leaves out its own field and the tag before it, 8 bytes together.
    EXPECT_EQ(u32(4), file.size() - 8);
    EXPECT_EQ(std::memcmp(file.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(u32(16), 16u);
    EXPECT_EQ(u16(20), 1u);
    EXPECT_EQ(u16(22), 2u);
    EXPECT_EQ(u32(24), 44100u);
    EXPECT_EQ(u32(28), 176400u);
    EXPECT_EQ(u16(32), 4u);
    EXPECT_EQ(u16(34), 16u);
    EXPECT_EQ(std::memcmp(file.data() + 36, "data", 4), 0);
    EXPECT_EQ(u32(40), 44144u * 4);

    EXPECT_FALSE(player.WriteWav("/nonexistent-dir/audio.wav"));
    // This player was never put in offline mode and has no library loaded, so it has no capture to
    // write, even to a path that works.
    MusicPlayer device;
    EXPECT_FALSE(device.WriteWav(path.c_str()));
}

// A capture takes each frame's sound as it goes: the output keeps only what
// is not yet taken, however long the run, and what is taken joins up exactly.
TEST_F(OfflineMusicTest, OnlyTheSoundNotYetTakenIsKept) {
    ASSERT_EQ(player.LoadMusicData(test::MakeWav(44100, 2, 44100 * 4)), 0);
    ASSERT_EQ(player.StartMusic(), 0);
    OfflineAudioOutput& capture = *player.Capture();
    std::vector<int16_t> frame, joined;
    size_t largest = 0;
    for (uint64_t k = 1; k <= 30 * 60; ++k) {  // a minute at 30 frames a second
        // Counting from 1, frame k ends at k / 30 seconds, so each call adds 1470 sample frames
        // and the last ends at one minute.
        player.RenderCaptureFrame(k, 30);
        capture.TakePending(frame);
        EXPECT_TRUE(capture.Pending().empty());
        if (k <= 30 * 4) joined.insert(joined.end(), frame.begin(), frame.end());
        // Capacity is measured, not size: a buffer that once grew would still show it after being
        // emptied. The limit below allows twice the 2940 values of one frame, for growth by
        // doubling.
        largest = std::max({largest, frame.capacity(), capture.Pending().capacity()});
    }
    EXPECT_EQ(capture.RenderedFrames(), 44100u * 60);
    EXPECT_LE(largest, size_t{1470} * 2 * 2);  // about one frame's sound, never the run's
    ASSERT_GE(joined.size(), size_t{44100} * 4 * 2);
    // 997 shares no factor with the 1470 frames of a step, so the samples checked fall at ever
    // different places within the steps, not always at a seam.
    for (uint32_t i = 0; i < 44100 * 4; i += 997) {
        ASSERT_EQ(joined[2 * i], test::WavSample(i, 0)) << i;
        ASSERT_EQ(joined[2 * i + 1], test::WavSample(i, 1)) << i;
    }
}

TEST_F(OfflineMusicTest, CaptureClockSurvivesShutdownAndReload) {
    player.RenderUntil(500);
    player.ShutdownMusic();
    // Time passes even with no library loaded. The stream then starts at 700 ms and reads 0.3 at
    // 1000. If the gap were lost it would read 0.5, and with a clock restarted by the shutdown
    // 1.0.
    player.RenderUntil(700);
    ASSERT_EQ(player.LoadAudioLibrary(), 0);
    ASSERT_EQ(player.LoadMusicData(test::MakeWav(44100, 2, 44100)), 0);
    ASSERT_EQ(player.StartMusic(), 0);
    EXPECT_EQ(At(1000), Pos(0, 3));
    EXPECT_EQ(player.Capture()->RenderedFrames(), 44100u);
}

// Encodes a short stereo tone with libsndfile into memory; empty when this
// libsndfile cannot write `format`.
std::vector<uint8_t> Encode(int format, int rate, int frames) {
    // A file in memory with one cursor for reading and writing. libsndfile reaches it only through
    // the callbacks below, which get its address as their last argument.
    struct Sink {
        std::vector<uint8_t> bytes;
        sf_count_t at = 0;
    } sink;
    // The callbacks are matched by position: length, seek, read, write, tell.
    SF_VIRTUAL_IO io = {
        [](void* u) -> sf_count_t { return static_cast<Sink*>(u)->bytes.size(); },
        [](sf_count_t off, int whence, void* u) -> sf_count_t {
            auto* s = static_cast<Sink*>(u);
            s->at = (whence == SEEK_SET ? 0 : whence == SEEK_CUR ? s->at : s->bytes.size()) + off;
            return s->at;
        },
        [](void* dst, sf_count_t n, void* u) -> sf_count_t {
            auto* s = static_cast<Sink*>(u);
            // Limits a read to the bytes left after the cursor, and to none when the cursor is at
            // or past the end.
            n = std::max<sf_count_t>(0, std::min<sf_count_t>(n, s->bytes.size() - s->at));
            std::memcpy(dst, s->bytes.data() + s->at, n);
            s->at += n;
            return n;
        },
        [](const void* src, sf_count_t n, void* u) -> sf_count_t {
            auto* s = static_cast<Sink*>(u);
            // Grows the buffer only when a write passes its end, so going back to fill in a header
            // keeps the sound after it.
            if (s->bytes.size() < size_t(s->at + n)) s->bytes.resize(s->at + n);
            std::memcpy(s->bytes.data() + s->at, src, n);
            s->at += n;
            return n;
        },
        [](void* u) -> sf_count_t { return static_cast<Sink*>(u)->at; },
    };
    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = 2;
    info.format = format;
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &sink);
    if (file == nullptr) return {};
    std::vector<float> tone(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) tone[2 * i] = tone[2 * i + 1] = 0.3f * std::sin(i * 0.05f);
    sf_writef_float(file, tone.data(), frames);
    // Closing writes out whatever the encoder still holds, so the bytes are complete only after
    // this call.
    sf_close(file);
    return sink.bytes;
}

TEST_F(OfflineMusicTest, CompressedFormatsPlayAsStreams) {
    const std::pair<const char*, int> formats[] = {
        {"FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"Ogg Vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        {"Ogg Opus", SF_FORMAT_OGG | SF_FORMAT_OPUS},
        {"MP3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
    };
    uint64_t ms = 0;
    for (const auto& [name, format] : formats) {
        SCOPED_TRACE(name);
        // Opus does not take 44100 Hz, so it is encoded at 48000. The mask removes the container
        // bits, leaving only the codec to compare.
        const int rate = (format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS ? 48000 : 44100;
        const auto bytes = Encode(format, rate, rate * 3);
        ASSERT_FALSE(bytes.empty()) << "libsndfile cannot write " << name;
        ASSERT_EQ(player.LoadMusicData(bytes), 0);
        // Brings the clock from the last pass's 1750 ms to this pass's start before the music
        // starts, so ms + 1250 is 1.25 s into the stream.
        player.RenderUntil(ms);
        ASSERT_EQ(player.StartMusic(), 0);
        EXPECT_EQ(At(ms + 1250), Pos(1, 2));
        player.SetMusicPosition(2);
        EXPECT_EQ(At(ms + 1750), Pos(2, 5));
        ms += 2000;
    }
}

TEST(MusicFromFiles, LoadMusicFileReadsThroughTheFileSystem) {
    ScratchDir scratch;
    const std::filesystem::path dir = scratch.Path();
    std::filesystem::create_directories(dir / "Music");
    auto write = [&](const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // anything loads it.
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    };
    write(dir / "Music" / "Song.mod", test::MakeJumpingMod());
    write(dir / "tune.wav", test::MakeWav(22050, 1, 22050));
    FileSystem::ResetFileSystem(dir.string().c_str());

    MusicPlayer player;
    player.SetOutputOptions({MusicOutputMode::Offline, 0});
    EXPECT_EQ(player.LoadMusicFile("tune.wav"), 1);  // no library yet
    ASSERT_EQ(player.LoadAudioLibrary(), 0);
    // The name differs from the file on disk in case and in its separator, and must still be
    // found.
    EXPECT_EQ(player.LoadMusicFile("music\\song.mod"), 0);
    ASSERT_EQ(player.StartMusic(), 0);
    player.RenderUntil(70);
    int32_t major = -1, minor = -1;
    player.GetMusicPosition(major, minor);
    EXPECT_EQ(Pos(major, minor), Pos(0, 3));
    EXPECT_EQ(player.LoadMusicFile("tune.wav"), 0);
    // A failed load does not bring back the music before it: tune.wav is gone as well.
    EXPECT_EQ(player.LoadMusicFile("missing.wav"), 1);
    EXPECT_FALSE(player.HasMusic());

    FileSystem::ShutdownFileSystem();
}

}  // namespace
}  // namespace corvale
