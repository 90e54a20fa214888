// The ALSA library prints its own lines on stderr when it finds no sound card
// ("ALSA lib confmisc.c:855:(parse_card) cannot find card '0'" and more),
// before the player's one line "no audio device". This keeps them off.
#pragma once

namespace corvale {

// Gives the ALSA library, when it is installed, an error handler that prints
// nothing. The library stays loaded, so the sound output that loads it later
// uses the same handler. Harmless without ALSA.
void QuietAlsaLibrary();

}  // namespace corvale
