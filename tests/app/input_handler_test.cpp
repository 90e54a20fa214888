// The demo's keys: pause, and with --dev the music steps and the loop.
#include <gtest/gtest.h>

#include "app/main_window.h"

namespace corvale {
namespace {

// Feeds made-up key presses straight into a DemoInputHandler and reads its public fields after
// each step. Key zeroes the whole event and sets just the type and key symbol, so modifiers and
// the repeat count are zero. Both tests begin with steppingKeys off, where the music and loop keys
// must change nothing, then turn it on for the same handler.
SDL_Event Key(SDL_Keycode key) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    return event;
}

TEST(DemoInputHandler, PauseAndMusicSteps) {
    MainWindow window;
    DemoInputHandler input;
    input.HandleMessage(window, Key(SDLK_p));
    EXPECT_TRUE(input.paused);
    input.HandleMessage(window, Key(SDLK_RIGHT));
    EXPECT_EQ(input.pendingSteps, 0);  // stepping is for --dev only
    input.HandleMessage(window, Key(SDLK_SPACE));
    EXPECT_FALSE(input.musicPaused);  // so is Space

    input.steppingKeys = true;
    // Steps add up: 1 + 1 - 1 + 1 = 2, so a left press takes one back and does not replace what is
    // pending.
    for (SDL_Keycode key : {SDLK_RIGHT, SDLK_RIGHT, SDLK_LEFT, SDLK_RIGHT}) {
        input.HandleMessage(window, Key(key));
    }
    EXPECT_EQ(input.pendingSteps, 2);
    input.HandleMessage(window, Key(SDLK_p));
    EXPECT_FALSE(input.paused);
    input.HandleMessage(window, Key(SDLK_SPACE));
    EXPECT_TRUE(input.musicPaused);
    EXPECT_FALSE(input.paused);  // P keeps its own meaning
    input.HandleMessage(window, Key(SDLK_SPACE));
    EXPECT_FALSE(input.musicPaused);
}

TEST(DemoInputHandler, LoopKeysInDevOnly) {
    MainWindow window;
    DemoInputHandler input;
    input.HandleMessage(window, Key(SDLK_i));
    EXPECT_EQ(input.pendingLoop, LoopKey::None);
    input.steppingKeys = true;
    const struct {
        SDL_Keycode key;
        LoopKey expected;
    } cases[] = {
        {SDLK_i, LoopKey::StartHere},
        {SDLK_o, LoopKey::EndHere},
        {SDLK_BACKSPACE, LoopKey::Clear},
    };
    for (const auto& c : cases) {
        // Reset by hand, so a key that did nothing shows None and cannot pass on the previous
        // key's value.
        input.pendingLoop = LoopKey::None;
        input.HandleMessage(window, Key(c.key));
        EXPECT_EQ(input.pendingLoop, c.expected) << c.key;
    }
}

}  // namespace
}  // namespace corvale
