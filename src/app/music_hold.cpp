// Holding the music for the --dev pause.
#include "app/music_hold.h"

namespace corvale {

void MusicHold::Follow(MusicPlayer& music, bool paused) {
    if (paused == held_) return;
    held_ = paused;
    if (paused) {
        // Music that was not playing stays as it was on resuming.
        wasPlaying_ = (music.Flags() & MUSIC_PLAYING) != 0;
        music.GetMusicPosition(major_, minor_);
        if (wasPlaying_) music.StopMusic();
        return;
    }
    if (!wasPlaying_) return;
    music.StartMusic();
    if (music.Units() == MusicUnits::SecondsTenths) {
        music.SetMusicPosition(major_);
    } else {
        music.SetMusicPositionAt(major_, minor_);
    }
}

}  // namespace corvale
