// The program's one window and its message handling on SDL.
//
// MainWindow hands every event for its window to a replaceable WindowHandler;
// the demo runner installs a DemoInputHandler (Esc quits, P pauses).
// PumpMessages drains the event queue once per main-loop pass.
#pragma once

#include <SDL.h>

#include "display/display_window.h"

namespace corvale {

class MainWindow;

class WindowHandler {
public:
    virtual ~WindowHandler() = default;
    // Sees every event of the window; true when it handled it.
    virtual bool HandleMessage(MainWindow& window, const SDL_Event& event) = 0;
};

class MainWindow {
public:
    MainWindow() = default;
    ~MainWindow() { DestroyMainWindow(); }
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Destroys any previous window, then opens one of `mode` with a client
    // area of width x height (full-screen windows take the desktop's size).
    bool CreateMainWindow(const char* title, WindowMode mode, int width, int height,
                          WindowHandler* handler);
    // Closes the window; the handle is null afterwards. Harmless when closed.
    void DestroyMainWindow();

    SDL_Window* Handle() const { return handle_; }
    WindowHandler* Handler() const { return handler_; }

    // Routes one event to the handler; closing the window destroys it (the
    // demo ends like on Alt+F4).
    void Dispatch(const SDL_Event& event);

private:
    SDL_Window* handle_ = nullptr;
    WindowHandler* handler_ = nullptr;
};

// What the --dev loop keys asked for, for the runner to take.
enum class LoopKey { None, StartHere, EndHere, Clear };

// Esc quits (posts SDL_QUIT); P or p toggles pause, auto-repeat included.
// With the stepping keys on (--dev), Left and Right count music steps back and
// on for the runner to take, and I, O and Backspace set the loop's start and
// end where the music is, or clear it.
class DemoInputHandler : public WindowHandler {
public:
    bool HandleMessage(MainWindow& window, const SDL_Event& event) override;
    bool paused = false;       // P: the timeline only
    bool musicPaused = false;  // Space with steppingKeys: the music and the timeline
    bool steppingKeys = false;
    int pendingSteps = 0;
    LoopKey pendingLoop = LoopKey::None;  // the last loop key since the runner looked
};

// Drains the event queue (after waiting for one event when `wait`), handing
// each event to `window`. False once a quit request has been seen.
bool PumpMessages(MainWindow* window, bool wait = false);

}  // namespace corvale
