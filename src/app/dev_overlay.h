// The --dev overlay: a panel in the top-left corner with the music position,
// the main loop's pass rate and the names of the playing layers, drawn over
// every frame.
//
// It needs no font file: the text is set in a small built-in pixel font,
// rasterised into a texture of its own a few times per second and drawn as
// one quad.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/device_listener.h"
#include "music/music_player.h"
#include "render/render_state_block.h"
#include "textures/managed_texture.h"

namespace corvale {

class DemoScript;
class RenderContext;

// Which pause is on: P holds the timeline only (the music plays on), Space
// holds the music and the timeline together.
enum class DevPause { None, Timeline, MusicAndTimeline };

// The overlay's text for a script: the pause, position, pass rate, the loop
// (`loop`, LoopRange's text; empty for none), playing layers, keys. `units`
// says what the position counts.
std::string DevOverlayText(const DemoScript& script, MusicUnits units, double passesPerSecond,
                           DevPause pause = DevPause::None, const std::string& loop = {});

// Rasterises upper-cased `text` in the built-in font, each font pixel `scale`
// x `scale` screen pixels, white on a translucent black box, as ARGB words of a
// `width` x `height` picture (top row first). Lines that do not fit are cut.
std::vector<uint32_t> RasteriseDevText(const std::string& text, int width, int height, int scale);

class DevOverlay final : public DeviceListener {
public:
    static constexpr int kWidth = 512;
    static constexpr int kHeight = 192;

    DevOverlay() = default;
    ~DevOverlay() override;
    DevOverlay(const DevOverlay&) = delete;
    DevOverlay& operator=(const DevOverlay&) = delete;

    // Counts one main-loop pass at `now` (milliseconds): the rate is measured
    // over whole seconds.
    void CountPass(uint32_t now);
    // Draws the panel for `script`, refreshing its text at most four times a
    // second.
    void Draw(RenderContext& context, const DemoScript& script, MusicUnits units, uint32_t now,
              DevPause pause = DevPause::None, const std::string& loop = {});

    bool OnDeviceLost(Display& display) override;
    bool OnDeviceRestored(Display& display) override;

private:
    bool Upload(Display& display, const std::string& text);

    Display* listening_ = nullptr;
    ManagedTexture texture_;
    RenderStateBlock block_;
    std::string shown_;
    bool uploaded_ = false;
    uint32_t lastRefresh_ = 0;
    uint32_t windowStart_ = 0;
    uint32_t windowPasses_ = 0;
    double passRate_ = 0;
};

}  // namespace corvale
