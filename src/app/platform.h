// The platform seam of the shell: what the player needs from the system
// beyond its window and the disk (files/disk.h). platform.cpp holds what is
// the same everywhere; app/posix/ and app/windows/ what differs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace corvale {

// Milliseconds since an arbitrary start, wrapping at 2^32.
uint32_t GetTickCount();
// Gives up the processor for about `milliseconds`.
void SleepMs(uint32_t milliseconds);
// Keeps every allocation of a megabyte or more in memory of its own, handed
// back to the system when freed. By default the C library raises that
// threshold each time such a block is freed, and the pictures, surfaces and
// driver buffers a script makes again at every restart then fragment the heap
// (the bundled demo, looping, grew from 169 to 220 MB in ten minutes).
void KeepLargeAllocationsMapped();

// Keeps the sound system's own complaints off stderr, before the player's
// one line "no audio device": ALSA prints several lines when it finds no
// sound card. Harmless where there is nothing to quiet.
void QuietSoundSystem();

// A library of the system loaded at run time, for what the player can do
// without (aubio's beat tracking for --music-info): the player is not linked
// to it, so it runs where the library is missing. Null, with the reason in
// `why`, when it cannot be loaded; always on Windows. Never unloaded.
void* LoadSystemLibrary(const char* name, std::string& why);
// The address of `symbol` in a library LoadSystemLibrary gave, or null.
void* SystemLibrarySymbol(void* library, const char* symbol);

// A program without a console of its own (a Windows program) writes to the
// console of the command that started it, when there is one and its output
// goes nowhere else. Call first thing.
void AttachParentConsole();
// True when `stream` is a terminal or console a person is watching.
bool IsTerminal(std::FILE* stream);

// True when a message box can be shown: a desktop is there and the video
// driver is not a headless one.
bool DesktopAvailable();
// A modal message box with an error icon and one button.
void ShowAlertBox(const char* title, const char* text);

// Renders without a display server where the platform can (an offscreen
// video driver), unless the caller's environment chose a driver.
void UseHeadlessVideo();

}  // namespace corvale
