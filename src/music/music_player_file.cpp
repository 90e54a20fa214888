// Loading music through the file system, apart from the rest of the player
// so that the player can be linked without the file system.
#include "music/music_player.h"

namespace corvale {

int MusicPlayer::LoadMusicFile(const char* path) {
    if ((Flags() & MUSIC_LIBRARY_LOADED) == 0) return 1;
    FreeMusic();
    std::optional<FileData> data = FileSystem::LoadFile(path, "rb", kMaxMusicFileSize);
    if (!data) return 1;
    return LoadMusicData(std::move(*data));
}

}  // namespace corvale
