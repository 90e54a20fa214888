// Loading music through the file system, apart from the rest of the player
// so that the player can be linked without the file system.
#include "music/music_player.h"

namespace corvale {

int MusicPlayer::LoadMusicFile(const char* path) {
    if ((Flags() & MUSIC_LIBRARY_LOADED) == 0) {
        loadProblem_ = "the audio library is not started";
        return 1;
    }
    FreeMusic();
    std::optional<FileData> data = FileSystem::LoadFile(path, "rb", kMaxMusicFileSize);
    if (!data) {
        loadProblem_ = DescribeFileFailure(FileSystem::LastFailure());
        return 1;
    }
    const std::string where = FileSystem::LastOpenedPath();
    const std::string archive = FileSystem::LastArchive();
    if (LoadMusicData(std::move(*data)) == 0) return 0;
    loadProblem_ = where + ": " + loadProblem_ + (archive.empty() ? "" : " (in " + archive + ")");
    return 1;
}

}  // namespace corvale
