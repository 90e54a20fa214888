/*
 * Keeps one piece of music, a module or a stream, playing through an AudioLibrary and turns its
 * position, tempo and timing into numbers for the timeline. LoadAudioLibrary has to succeed before
 * music can be loaded, since calls that reach the library first test MUSIC_LIBRARY_LOADED,
 * directly or through Sounding. At most one of music_ and stream_ is nonzero, and that decides how
 * a raw position is read: packed order and row, or a byte offset that becomes tenths or beat grid
 * rows. In Offline mode captureMs_, moved by the render calls, replaces the heard frame count as
 * the clock.
 */
#include "music/music_player.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "music/audio_engine.h"
#include "music/capture_clock.h"
#include "music/module_source.h"
#include "music/module_tempo.h"
#include "music/music_info.h"
#include "music/offline_audio_output.h"

namespace corvale {
namespace {

// The mixing rate our library is opened with, as the player asks for it.
constexpr uint32_t kOutputFrequency = 44100;

// The capture pointer is only lent: the player keeps ownership, and it is null until Offline mode
// has been chosen once.
std::unique_ptr<AudioLibrary> MakeEngine(const MusicOutputOptions& options,
                                         OfflineAudioOutput* capture) {
    return std::make_unique<AudioEngine>(options, capture);
}

}  // namespace

// With rate 1 this gives the size of one sample frame, which BytesPerFrame relies on. 44100 Hz
// 16-bit stereo gives 2 * 2 * 44100 = 176400.
uint64_t StreamBytesPerSecond(uint32_t rate, uint32_t flags) {
    const uint64_t channels = (flags & CHANNEL_MONO) != 0 ? 1 : 2;
    const uint64_t sampleBytes = (flags & CHANNEL_8BITS) != 0 ? 1 : 2;
    return channels * sampleBytes * rate;
}

void StreamPositionToTime(uint64_t position, uint64_t bytesPerSecond, int32_t& major,
                          int32_t& minor) {
    major = minor = 0;
    // A zero rate would divide by zero below, so the position then reads (0, 0).
    if (bytesPerSecond == 0) return;
    // floor(10 p / b) split into whole seconds and tenths, so that 10 p is
    // never formed and nothing wraps.
    const uint64_t seconds = position / bytesPerSecond;
    // The remainder is below bytesPerSecond, so this stays within 0 to 9. At 176400 bytes per
    // second, byte 300000 leaves 123600 after one second, and 1236000 / 176400 truncates to 7:
    // position (1, 7).
    const uint64_t tenths = position % bytesPerSecond * 10 / bytesPerSecond;
    major = seconds > INT32_MAX ? INT32_MAX : static_cast<int32_t>(seconds);
    minor = static_cast<int32_t>(tenths);
}

MusicPlayer::MusicPlayer() : MusicPlayer(MakeEngine) {}

MusicPlayer::MusicPlayer(AudioLibraryFactory factory) : factory_(std::move(factory)) {}

// Shutting down here frees the stream while fileData_ still exists; members are destroyed in
// reverse order, so the bytes would otherwise go before the library.
MusicPlayer::~MusicPlayer() {
    ShutdownMusic();
}

void MusicPlayer::SetOutputOptions(const MusicOutputOptions& options) {
    options_ = options;
    // The capture is made once and kept through later mode changes, so its clock goes on. That is
    // why other methods test the mode as well as the pointer.
    if (options_.mode == MusicOutputMode::Offline && !capture_) {
        capture_ = std::make_unique<OfflineAudioOutput>();
    }
}

int MusicPlayer::LoadAudioLibrary(void*) {
    // The old library must be stopped and freed while library_ still points to it. If the factory
    // then gives null, the loaded flag stays clear and later calls do nothing.
    ShutdownMusic();
    library_ = factory_ ? factory_(options_, capture_.get()) : nullptr;
    if (!library_) return 1;
    library_->Init(kOutputFrequency);
    library_->Start();
    flags_ = MUSIC_LIBRARY_LOADED;
    music_ = stream_ = 0;
    return 0;
}

// Tries the bytes as a module first, then as a stream. Only a stream keeps them in fileData_; a
// module's buffer ends with this call. The old music is gone even when the new load fails.
int MusicPlayer::LoadMusicData(FileData data) {
    loadProblem_.clear();
    if ((flags_ & MUSIC_LIBRARY_LOADED) == 0) {
        loadProblem_ = "the audio library is not started";
        return 1;
    }
    FreeMusic();
    grid_ = BeatGrid{};
    music_ = library_->MusicLoad(data.data(), data.size());
    if (music_ != 0) moduleTempo_ = ModuleTempo::Create(data.data(), data.size());
    if (music_ == 0) {
        // The stream reads the bytes where they are, so they move in first.
        fileData_ = std::move(data);
        stream_ = library_->StreamCreate(fileData_.data(), fileData_.size());
    }
    if (HasMusic()) return 0;
    MusicInfo info;
    // Runs only after both attempts failed, to find a reason to report. By now the bytes are in
    // fileData_, as `data` has been moved from.
    ReadMusicInfo(fileData_.data(), fileData_.size(), info);
    loadProblem_ = info.problem.empty() ? "the audio library refused it" : info.problem;
    FileData().swap(fileData_);
    return 1;
}

void MusicPlayer::StopMusic() {
    if ((flags_ & MUSIC_LIBRARY_LOADED) == 0) return;
    if (music_ != 0) library_->ChannelStop(music_);
    if (stream_ != 0) library_->ChannelStop(stream_);
    flags_ &= ~MUSIC_PLAYING;
    pending_ = 0;
}

// The handles are freed before fileData_ is emptied, because a stream reads from it until
// StreamFree. held_ is left alone, so a hold lasts across a change of music.
void MusicPlayer::FreeMusic() {
    if ((flags_ & MUSIC_LIBRARY_LOADED) == 0 || !HasMusic()) return;
    StopMusic();
    if (music_ != 0) library_->MusicFree(music_);
    if (stream_ != 0) library_->StreamFree(stream_);
    FileData().swap(fileData_);
    moduleTempo_.reset();
    music_ = stream_ = 0;
    grid_ = BeatGrid{};
    pending_ = 0;
    started_ = false;
}

int MusicPlayer::StartMusic() {
    if ((flags_ & MUSIC_LIBRARY_LOADED) == 0 || !HasMusic()) return 1;
    StopMusic();
    const AudioHandle channel = music_ != 0 ? music_ : stream_;
    // MUSIC_PLAYING is set below in either case. A held start only notes the channel, and Sounding
    // reports nothing until HoldStart(false) plays it.
    if (held_) {
        pending_ = channel;
    } else {
        Play(channel);
    }
    flags_ |= MUSIC_PLAYING;
    return 0;
}

void MusicPlayer::Play(AudioHandle channel) {
    library_->ChannelPlay(channel);
    started_ = true;
    // MsSinceStart subtracts this in Offline mode, so music started 2000 ms into a capture still
    // counts from 0.
    startCaptureMs_ = captureMs_;
}

void MusicPlayer::HoldStart(bool held) {
    held_ = held;
    if (held_ || pending_ == 0) return;
    const AudioHandle channel = pending_;
    pending_ = 0;
    // The pending channel is played only if it is still the loaded music.
    if ((flags_ & MUSIC_LIBRARY_LOADED) != 0 && (channel == music_ || channel == stream_)) {
        Play(channel);
    }
}

AudioHandle MusicPlayer::Sounding() const {
    if ((flags_ & (MUSIC_LIBRARY_LOADED | MUSIC_PLAYING)) !=
            (MUSIC_LIBRARY_LOADED | MUSIC_PLAYING) ||
        pending_ != 0 || !started_) {
        return 0;
    }
    return music_ != 0 ? music_ : stream_;
}

double MusicPlayer::MsSinceStart() const {
    const AudioHandle channel = Sounding();
    if (channel == 0) return -1.0;
    if (options_.mode == MusicOutputMode::Offline && capture_) {
        return captureMs_ - startCaptureMs_;
    }
    int64_t frames = 0;
    if (!library_->ChannelHeardFrames(channel, frames) || frames < 0) return -1.0;
    // Heard frames are counted at the mixing rate, not the stream's own: 22050 frames are 500 ms.
    return static_cast<double>(frames) * 1000.0 / kMixRate;
}

// Asks the library how long the heard position has met a test built here for the music's units.
// `sinceStartMs` is written only on success; a negative return leaves it untouched.
double MusicPlayer::LatenessMs(int32_t major, int32_t minor, double* sinceStartMs) const {
    const AudioHandle channel = Sounding();
    if (channel == 0 || MsSinceStart() < 0) return -1.0;
    // Whether a position is at or past (major, minor), as the timeline's
    // "due" compares them.
    const auto atOrPast = [major, minor](int32_t heardMajor, int32_t heardMinor) {
        return major < heardMajor || (major == heardMajor && minor <= heardMinor);
    };
    std::function<bool(uint64_t)> reached;
    if (channel == music_) {
        // The order is in the low 16 bits and the row in the next 16: 0x00100003 is order 3, row
        // 16, which has reached (3, 8) but not (4, 0).
        reached = [&](uint64_t position) {
            return atOrPast(static_cast<int32_t>(position & 0xFFFF),
                            static_cast<int32_t>((position >> 16) & 0xFFFF));
        };
    } else {
        reached = [&](uint64_t position) {
            int32_t heardMajor = 0, heardMinor = 0;
            StreamPosition(position, heardMajor, heardMinor);
            return atOrPast(heardMajor, heardMinor);
        };
    }
    uint64_t frames = 0;
    int64_t heard = 0;
    if (!library_->ChannelHeardReachedFor(channel, reached, frames, heard) || heard < 0) {
        return -1.0;
    }
    double ms = static_cast<double>(frames) * 1000.0 / kMixRate;
    double since = static_cast<double>(heard) * 1000.0 / kMixRate;
    // A capture's frame time lies up to a sample after the frames rendered.
    if (options_.mode == MusicOutputMode::Offline && capture_) {
        ms += captureMs_ - static_cast<double>(capture_->RenderedFrames()) * 1000.0 / kMixRate;
        since = captureMs_ - startCaptureMs_;
    }
    if (sinceStartMs != nullptr) *sinceStartMs = since;
    return ms;
}

uint64_t MusicPlayer::BytesPerSecond() const {
    return StreamBytesPerSecond(library_->ChannelGetFrequency(stream_),
                                library_->ChannelGetFlags(stream_));
}

uint32_t MusicPlayer::StreamRate() const {
    const uint32_t rate = library_->ChannelGetFrequency(stream_);
    return rate != 0 ? rate : 1;
}

uint64_t MusicPlayer::BytesPerFrame() const {
    return StreamBytesPerSecond(1, library_->ChannelGetFlags(stream_));
}

MusicUnits MusicPlayer::Units() const {
    if (stream_ == 0) return MusicUnits::OrderRow;
    return Grid() != nullptr ? MusicUnits::BarRow : MusicUnits::SecondsTenths;
}

// An invalid grid is refused and leaves the one in use as it was.
bool MusicPlayer::SetBeatGrid(const BeatGrid& grid) {
    if ((flags_ & MUSIC_LIBRARY_LOADED) == 0 || stream_ == 0 || !grid.Valid()) return false;
    grid_ = grid;
    return true;
}

// A beat grid has one tempo throughout, so the position matters only for a module. `tempo` is not
// written when a stream has no grid.
bool MusicPlayer::TempoAt(int32_t major, int32_t minor, MusicTempo& tempo) const {
    if ((flags_ & MUSIC_LIBRARY_LOADED) == 0) return false;
    if (music_ != 0) return moduleTempo_ != nullptr && moduleTempo_->At(major, minor, tempo);
    const BeatGrid* grid = Grid();
    if (grid == nullptr) return false;
    tempo.rowMs = grid->RowSeconds() * 1000.0;
    tempo.rowsPerBeat = grid->rowsPerBeat;
    return true;
}

void MusicPlayer::GetMusicPosition(int32_t& major, int32_t& minor) {
    major = minor = 0;
    if ((flags_ & MUSIC_LIBRARY_LOADED) == 0 || !HasMusic()) return;
    if (music_ != 0) {
        const uint64_t position = library_->ChannelGetPosition(music_);
        major = static_cast<int32_t>(position & 0xFFFF);
        minor = static_cast<int32_t>((position >> 16) & 0xFFFF);
        return;
    }
    StreamPosition(library_->ChannelGetPosition(stream_), major, minor);
}

void MusicPlayer::StreamPosition(uint64_t position, int32_t& major, int32_t& minor) const {
    if (const BeatGrid* grid = Grid()) {
        // The byte offset becomes a sample frame, then a row counted over the whole grid, then a
        // bar and a row in it.
        grid->Split(grid->RowAt(position / BytesPerFrame(), StreamRate()), major, minor);
        return;
    }
    StreamPositionToTime(position, BytesPerSecond(), major, minor);
}

void MusicPlayer::SetMusicPosition(int32_t position) {
    if ((flags_ & MUSIC_LIBRARY_LOADED) == 0 || !HasMusic()) return;
    if (music_ != 0) {
        // The same 32-bit encoding as reported positions: n alone is order n, row 0.
        library_->ChannelSetPosition(music_, static_cast<uint32_t>(position));
        return;
    }
    // Seconds before the start do not exist; such a seek is ignored.
    if (position < 0) return;
    if (Grid() != nullptr) return SetMusicPositionAt(position, 0);
    library_->ChannelSetPosition(stream_, BytesPerSecond() * static_cast<uint64_t>(position));
}

void MusicPlayer::SetMusicPositionAt(int32_t major, int32_t minor) {
    if ((flags_ & MUSIC_LIBRARY_LOADED) == 0 || !HasMusic() || major < 0 || minor < 0) return;
    if (music_ != 0) {
        library_->ChannelSetPosition(music_, ModuleSource::EncodePosition(major, minor));
        return;
    }
    uint64_t frame = 0;
    if (const BeatGrid* grid = Grid()) {
        if (minor >= grid->RowsPerBar()) return;
        frame = grid->FirstFrameOf(grid->Index(major, minor), StreamRate());
    } else {
        if (minor > 9) return;
        // The first sample frame whose tenths read (major, minor).
        const uint64_t tenths = static_cast<uint64_t>(major) * 10 + static_cast<uint64_t>(minor);
        // Rounds up, since a frame rounded down would still read as the tenth before. At 11025 Hz,
        // (0, 1) gives (11025 + 9) / 10 = 1103; frame 1102 still reads (0, 0).
        frame = (tenths * StreamRate() + 9) / 10;
    }
    library_->ChannelSetPosition(stream_, frame * BytesPerFrame());
}

void MusicPlayer::SetMusicVolume(float volume) {
    if ((flags_ & MUSIC_LIBRARY_LOADED) == 0) return;
    // Script numbers can be anything; only in-range values convert to int.
    const float scaled = volume * 100.0f;
    int32_t level = 0;
    // Converting a float outside the int range is undefined, so both ends clamp first. NaN fails
    // every comparison and leaves the level at 0; a volume of 0.5 gives 50.
    if (scaled >= 2147483647.0f) {
        level = INT32_MAX;
    } else if (scaled <= -2147483648.0f) {
        level = INT32_MIN;
    } else if (!std::isnan(scaled)) {
        level = static_cast<int32_t>(scaled);  // truncates toward zero
    }
    library_->SetMusicVolume(level);
}

void MusicPlayer::ShutdownMusic() {
    if ((flags_ & MUSIC_LIBRARY_LOADED) == 0) return;
    FreeMusic();
    library_->Stop();
    library_->Free();
    // Cleared last, because FreeMusic and StopMusic return early without this flag.
    flags_ &= ~MUSIC_LIBRARY_LOADED;
}

void MusicPlayer::RenderCaptureFrame(uint64_t frame, uint32_t fps) {
    if (!capture_ || options_.mode != MusicOutputMode::Offline) return;
    capture_->RenderTo(CaptureSamples(frame, fps));
    // The larger value wins, so asking for an earlier frame never turns the capture clock back.
    captureMs_ = std::max(captureMs_, CaptureExactMs(frame, fps));
}

void MusicPlayer::RenderUntil(uint64_t milliseconds) {
    if (!capture_ || options_.mode != MusicOutputMode::Offline) return;
    capture_->RenderUntil(milliseconds);
    captureMs_ = std::max(captureMs_, static_cast<double>(milliseconds));
}

bool MusicPlayer::WriteWav(const char* path) const {
    return capture_ && options_.mode == MusicOutputMode::Offline && capture_->WriteWav(path);
}

}  // namespace corvale
