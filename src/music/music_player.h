// The demo's soundtrack: one tracker module or streamed audio file at a
// time, read whole through the file system, and the music position that
// drives the timeline: (order, row) for a module, (seconds, tenths) for a
// stream, (bar, row) for a stream with a beat grid, (0, 0) without music.
//
// The output is chosen before LoadAudioLibrary: the sound device (falling
// back to a silent clock), the silent clock on purpose, or offline capture
// where the caller moves time with RenderUntil and saves it with WriteWav.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "files/file_system.h"
#include "music/audio_library.h"
#include "music/audio_output.h"
#include "music/beat_grid.h"
#include "music/musical_duration.h"

namespace corvale {

class ModuleTempo;
class OfflineAudioOutput;

// The largest music file read: about 25 minutes of 48 kHz 24-bit stereo
// PCM. Modules and compressed streams are far smaller.
inline constexpr uint32_t kMaxMusicFileSize = 512u << 20;

// Bits of MusicPlayer::Flags().
enum MusicPlayerFlags : uint32_t {
    MUSIC_LIBRARY_LOADED = 1,  // the audio library is loaded and started
    MUSIC_PLAYING = 2,         // a play call was made and no stop since
};

// What the two numbers of a music position count.
enum class MusicUnits {
    OrderRow,       // a module (and no music at all)
    SecondsTenths,  // a stream
    BarRow,         // a stream with a beat grid
};

// Makes the audio library for LoadAudioLibrary; null means it is missing.
using AudioLibraryFactory =
    std::function<std::unique_ptr<AudioLibrary>(const MusicOutputOptions&, OfflineAudioOutput*)>;

// Bytes per second of decoded stream data with these rate and channel flags.
uint64_t StreamBytesPerSecond(uint32_t rate, uint32_t flags);
// (whole seconds, tenths) at byte `position`, truncated; (0, 0) for a zero
// rate. 64-bit throughout: no wrap for long streams.
void StreamPositionToTime(uint64_t position, uint64_t bytesPerSecond, int32_t& major,
                          int32_t& minor);

class MusicPlayer {
public:
    // Plays through our own audio library (AudioEngine).
    MusicPlayer();
    // Plays through whatever `factory` makes (tests).
    explicit MusicPlayer(AudioLibraryFactory factory);
    ~MusicPlayer();
    MusicPlayer(const MusicPlayer&) = delete;
    MusicPlayer& operator=(const MusicPlayer&) = delete;

    // Takes effect at the next LoadAudioLibrary. Offline mode starts the
    // capture clock at 0 the first time it is chosen.
    void SetOutputOptions(const MusicOutputOptions& options);
    const MusicOutputOptions& OutputOptions() const { return options_; }

    // Shuts down, then loads and starts the audio library. 0 ok, 1 failed.
    // The window handle is not needed by our library and is ignored.
    int LoadAudioLibrary(void* windowHandle = nullptr);
    // Replaces the music with the file at `path`. 0 ok, 1 failed
    // (LoadProblem() says why).
    int LoadMusicFile(const char* path);
    // The same for a file already in memory.
    int LoadMusicData(FileData data);
    // Why the last LoadMusicFile or LoadMusicData failed; empty after one
    // that succeeded.
    const std::string& LoadProblem() const { return loadProblem_; }
    // Stops and plays the loaded music again; 1 when there is nothing.
    int StartMusic();
    void StopMusic();
    void FreeMusic();
    void GetMusicPosition(int32_t& major, int32_t& minor);
    // Module: order `position`, row 0. Stream: `position` whole seconds; with
    // a beat grid, bar `position`, row 0.
    void SetMusicPosition(int32_t position);
    // Puts the music exactly at position (major, minor) in its own units: a
    // module's (order, row), a stream's (seconds, tenths) or, with a beat
    // grid, (bar, row) at the first sample where the position reads so.
    // Positions outside the music are ignored.
    void SetMusicPositionAt(int32_t major, int32_t minor);
    // The library's volume becomes volume x 100, truncated toward zero.
    void SetMusicVolume(float volume);
    // Frees the music and the library; the second call does nothing.
    void ShutdownMusic();

    uint32_t Flags() const { return flags_; }
    bool HasMusic() const { return music_ != 0 || stream_ != 0; }
    // True while the music is a stream (positions in seconds and tenths, or
    // bars and rows with a beat grid).
    bool PlaysStream() const { return stream_ != 0; }
    MusicUnits Units() const;

    // Lays `grid` over the loaded stream: from now on its positions are bars
    // and rows. Loading other music drops it; a module ignores it. False
    // (nothing changed) when no stream is loaded.
    bool SetBeatGrid(const BeatGrid& grid);
    // The grid in use, or null.
    const BeatGrid* Grid() const { return stream_ != 0 && grid_.Valid() ? &grid_ : nullptr; }

    // The tempo at position (major, minor), for durations in rows and beats:
    // a module's at that order and row, a stream's from its beat grid. False
    // when there is none: no music, a stream without a grid, a position the
    // module does not have.
    bool TempoAt(int32_t major, int32_t minor, MusicTempo& tempo) const;

    // While held, StartMusic marks the music as playing but the sound (and
    // with it the music clock) starts only when the hold is released. The
    // runner holds the start across the first frame of a run or restart, so
    // that loading, shader compiles and the first present happen before the
    // music position starts moving.
    void HoldStart(bool held);
    bool StartHeld() const { return held_; }
    // Milliseconds since the first sample of the music was heard: the sound
    // heard (the same estimate as the position) in real time, the capture
    // clock's exact time in Offline mode. Negative before that sample is
    // heard, and while no music plays.
    double MsSinceStart() const;
    // How late position (major, minor) is: milliseconds since the sound
    // heard first reached it (and has stayed at or past it since), on the
    // clock of MsSinceStart. Negative when the position heard has not reached
    // it, or no music plays. `sinceStartMs`, when given, gets MsSinceStart at
    // the same moment (the sound moves on between two calls).
    double LatenessMs(int32_t major, int32_t minor, double* sinceStartMs = nullptr) const;

    // Offline mode: renders the music up to frame `frame` of a capture at
    // `fps` (CaptureSamples of it; silence while nothing plays), and the
    // capture time reads frame / fps exactly. Does nothing in other modes.
    void RenderCaptureFrame(uint64_t frame, uint32_t fps);
    // Offline mode: the same up to `milliseconds` of capture time.
    void RenderUntil(uint64_t milliseconds);
    // Offline mode: writes the rendered sound not yet taken from Capture()
    // as a 16-bit stereo 44100 Hz WAV file. False in other modes or when the
    // file cannot be written.
    bool WriteWav(const char* path) const;
    // The capture output of Offline mode, else null.
    OfflineAudioOutput* Capture() const { return capture_.get(); }

private:
    uint64_t BytesPerSecond() const;
    // The stream's sample rate and bytes per sample frame (never 0).
    uint32_t StreamRate() const;
    uint64_t BytesPerFrame() const;
    // The stream's position at byte `position`, in its units.
    void StreamPosition(uint64_t position, int32_t& major, int32_t& minor) const;
    void Play(AudioHandle channel);
    // The channel heard: the music's, when it plays and is not held.
    AudioHandle Sounding() const;

    AudioLibraryFactory factory_;
    MusicOutputOptions options_;
    // Declared before the library, which may use it, so it outlives it.
    std::unique_ptr<OfflineAudioOutput> capture_;
    std::unique_ptr<AudioLibrary> library_;
    uint32_t flags_ = 0;
    AudioHandle music_ = 0;
    AudioHandle stream_ = 0;
    FileData fileData_;  // kept while a stream reads from it
    std::string loadProblem_;
    BeatGrid grid_;                             // bpm 0: none
    std::unique_ptr<ModuleTempo> moduleTempo_;  // while a module is loaded
    bool held_ = false;
    AudioHandle pending_ = 0;  // started while held
    bool started_ = false;
    // Offline: the capture time reached, and the capture time at the start.
    double captureMs_ = 0;
    double startCaptureMs_ = 0;
};

}  // namespace corvale
