// An audio library that plays nothing: it answers with scripted values and
// writes every call it receives to a log, so tests can check what the
// player asks of its library.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "music/audio_library.h"

namespace corvale::test {

struct LibraryScript {
    bool acceptModule = false;
    bool acceptStream = false;
    uint64_t position = 0;
    uint32_t frequency = 44100;
    uint32_t flags = 0;
    std::vector<std::string> log;
    // The stream's bytes as the library sees them at the last position read.
    std::vector<uint8_t> streamBytesSeen;
};

class ScriptedLibrary final : public AudioLibrary {
public:
    explicit ScriptedLibrary(LibraryScript& script) : s_(script) {}

    bool Init(uint32_t frequency) override { return Log("Init " + std::to_string(frequency)); }
    void Start() override { Log("Start"); }
    void Stop() override { Log("Stop"); }
    void Free() override { Log("Free"); }
    AudioHandle MusicLoad(const uint8_t*, size_t size) override {
        Log("MusicLoad " + std::to_string(size));
        return s_.acceptModule ? 7 : 0;
    }
    void MusicFree(AudioHandle h) override { Log("MusicFree " + std::to_string(h)); }
    AudioHandle StreamCreate(const uint8_t* data, size_t size) override {
        Log("StreamCreate " + std::to_string(size));
        if (!s_.acceptStream) return 0;
        streamData_ = data;
        streamSize_ = size;
        return 9;
    }
    void StreamFree(AudioHandle h) override {
        Log("StreamFree " + std::to_string(h));
        streamData_ = nullptr;
    }
    void ChannelPlay(AudioHandle h) override { Log("ChannelPlay " + std::to_string(h)); }
    void ChannelStop(AudioHandle h) override { Log("ChannelStop " + std::to_string(h)); }
    uint64_t ChannelGetPosition(AudioHandle) override {
        // Reading the caller's memory here lets the sanitizer catch a
        // player that frees a stream's bytes too early.
        if (streamData_ != nullptr)
            s_.streamBytesSeen.assign(streamData_, streamData_ + streamSize_);
        return s_.position;
    }
    void ChannelSetPosition(AudioHandle h, uint64_t position) override {
        Log("ChannelSetPosition " + std::to_string(h) + " " + std::to_string(position));
    }
    uint32_t ChannelGetFrequency(AudioHandle) override { return s_.frequency; }
    uint32_t ChannelGetFlags(AudioHandle) override { return s_.flags; }
    void SetMusicVolume(int32_t volume) override {
        Log("SetMusicVolume " + std::to_string(volume));
    }

private:
    bool Log(std::string entry) {
        s_.log.push_back(std::move(entry));
        return true;
    }

    LibraryScript& s_;
    const uint8_t* streamData_ = nullptr;
    size_t streamSize_ = 0;
};

}  // namespace corvale::test
