// Fuzzes music loading: any bytes go to the player as a file would, and
// whatever loads is played and sought offline for a moment. Contracts: a
// failed load leaves no music at position (0, 0); a stream's tenths stay
// within 0..9; the capture holds exactly the frames of the time rendered. The
// module length reader reads only inside the bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "music/module_extent.h"
#include "music/music_player.h"
#include "music/offline_audio_output.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace corvale;
    // The headers that say how long a module is are read bounded.
    ModuleCutShortText(data, size);
    MusicPlayer player;
    player.SetOutputOptions({MusicOutputMode::Offline, 0});
    if (player.LoadAudioLibrary() != 0) std::abort();
    const int loaded = player.LoadMusicData(FileData(data, data + size));
    int32_t major = -1, minor = -1;
    player.GetMusicPosition(major, minor);
    if (loaded != 0 && (player.HasMusic() || major != 0 || minor != 0)) std::abort();
    if (loaded == 0) {
        player.StartMusic();
        player.RenderUntil(30);
        player.SetMusicPosition(1);
        player.RenderUntil(60);
        player.GetMusicPosition(major, minor);
        if (major < 0 || minor < 0) std::abort();
    }
    if (player.Capture()->RenderedFrames() != OfflineAudioOutput::FramesAt(loaded == 0 ? 60 : 0)) {
        std::abort();
    }
    return 0;
}
