// Main window, input handler and message pump.
#include "app/main_window.h"

namespace corvale {

bool MainWindow::CreateMainWindow(const char* title, WindowMode mode, int width, int height,
                                  WindowHandler* handler) {
    DestroyMainWindow();
    handler_ = handler;
    handle_ = CreateDisplayWindow(title, width, height, mode);
    if (handle_ == nullptr) return false;
    // No mouse cursor over the window, whatever the runner does later.
    SDL_ShowCursor(SDL_DISABLE);
    return true;
}

void MainWindow::DestroyMainWindow() {
    if (handle_ == nullptr) return;
    SDL_DestroyWindow(handle_);
    handle_ = nullptr;
}

void MainWindow::Dispatch(const SDL_Event& event) {
    if (handle_ == nullptr) return;
    if (event.type == SDL_WINDOWEVENT && event.window.windowID != SDL_GetWindowID(handle_)) return;
    const bool handled = handler_ != nullptr && handler_->HandleMessage(*this, event);
    // Closing the window quits as Esc does: the window stays until the display
    // has let go of its GL context (a GL call without one crashes on Windows).
    if (!handled && event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }
}

bool DemoInputHandler::HandleMessage(MainWindow&, const SDL_Event& event) {
    if (event.type != SDL_KEYDOWN) return false;
    if (event.key.keysym.sym == SDLK_ESCAPE) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    } else if (event.key.keysym.sym == SDLK_p) {
        paused = !paused;
    } else if (steppingKeys && event.key.keysym.sym == SDLK_SPACE) {
        musicPaused = !musicPaused;
    } else if (steppingKeys && event.key.keysym.sym == SDLK_LEFT) {
        --pendingSteps;
    } else if (steppingKeys && event.key.keysym.sym == SDLK_RIGHT) {
        ++pendingSteps;
    } else if (steppingKeys && event.key.keysym.sym == SDLK_i) {
        pendingLoop = LoopKey::StartHere;
    } else if (steppingKeys && event.key.keysym.sym == SDLK_o) {
        pendingLoop = LoopKey::EndHere;
    } else if (steppingKeys && event.key.keysym.sym == SDLK_BACKSPACE) {
        pendingLoop = LoopKey::Clear;
    }
    // Keys stay unhandled so the default handling sees them too.
    return false;
}

bool PumpMessages(MainWindow* window, bool wait) {
    SDL_Event event;
    if (wait && SDL_WaitEvent(&event)) {
        if (event.type == SDL_QUIT) return false;
        if (window != nullptr) window->Dispatch(event);
    }
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) return false;
        if (window != nullptr) window->Dispatch(event);
    }
    return true;
}

}  // namespace corvale
