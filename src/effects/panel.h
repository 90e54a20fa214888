// Panel: the abstract flat, screen-space layer behind image and text panels.
//
// It owns the motion model the script drives with the SET commands: eight
// channels (position, scale, opacity and colour) that move from where they are
// towards a target over a number of milliseconds (in a straight line, or along
// the ease shape SETEASE chose), a drift of the position with constant speed
// and acceleration, a per-update jitter drawn from the shared generator, an
// additive-blend switch and a mask that hides the panel on some rows of the
// music. Drawing is left to the derived class (DrawPanel).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "effects/ease_shape.h"
#include "script/layer.h"

namespace corvale {

// The animatable channels, always in this order.
struct PanelChannels {
    float x = 0;       // pixels, growing to the right
    float y = 0;       // pixels, growing downwards
    float scaleX = 0;  // an image panel without a picture takes it as a width
    float scaleY = 0;
    float alpha = 0;  // 0 transparent .. 255 opaque
    float red = 0;
    float green = 0;
    float blue = 0;
};

class Panel : public Layer {
public:
    ~Panel() override;

    // The Layer Close; a panel holds no resource of its own.
    void Close() override;
    // The SET commands; 0 for a known name (any letter case), 1 otherwise.
    int32_t Command(const char* command, const char* arguments) override;
    // The names Command knows, as scripts spell them.
    static std::span<const char* const> Commands();
    // Motion step: drift, transition, jitter and colour clamping (playing only).
    void Update(uint32_t elapsed) override;
    // Hands the current values to DrawPanel unless the off-mask hides the panel.
    void Render(RenderContext& context) override;

    // Resets every channel, applies SETALL with `arguments` (additive, duration,
    // x, y, red, green, blue, alpha) and jumps current to its target. 0 on
    // success; the layer is stopped afterwards.
    virtual int Init(DemoScript* owner, const char* name, const char* arguments);
    // Draws the panel at (x, y) with the given scale and ARGB colour.
    virtual void DrawPanel(RenderContext& context, float x, float y, float scaleX, float scaleY,
                           uint32_t colour) = 0;

    // The packed ARGB colour of the current channels (each truncated, low 8 bits).
    uint32_t CurrentColour() const;
    // Whether the off-mask hides the panel at music row (or tenth) `minor`.
    bool HiddenAt(int32_t minor) const { return offMask_ != 0 && (offMask_ & minor) != 0; }

    const PanelChannels& Current() const { return current_; }
    const PanelChannels& Start() const { return start_; }
    const PanelChannels& Target() const { return target_; }
    const PanelChannels& Vibration() const { return vibration_; }
    const PanelChannels& Speed() const { return speed_; }
    const PanelChannels& Acceleration() const { return acceleration_; }
    int32_t Duration() const { return duration_; }
    uint32_t Elapsed() const { return elapsed_; }
    bool MonoVibration() const { return monoVibration_; }
    bool Additive() const { return additive_; }
    int32_t OffMask() const { return offMask_; }
    // The shape SETEASE chose for later transitions, and the running one's.
    EaseShape ChosenEase() const { return ease_; }
    EaseShape TransitionEase() const { return transitionEase_; }

protected:
    PanelChannels current_;
    PanelChannels start_;
    PanelChannels target_;
    PanelChannels vibration_;
    PanelChannels speed_;
    PanelChannels acceleration_;
    int32_t duration_ = 0;
    uint32_t elapsed_ = 0;
    bool monoVibration_ = false;
    bool additive_ = false;
    int32_t offMask_ = 0;
    EaseShape ease_ = EaseShape::Linear;
    EaseShape transitionEase_ = EaseShape::Linear;

private:
    // A transition's duration in milliseconds: as written, or rows or beats
    // ("16r", "2b") of the music's tempo where it is now.
    int32_t ReadDuration(const char*& cursor) const;
    void Drift(float dt);
    void Advance(uint32_t elapsed);
    void Jitter();
};

// Multiplies two ARGB colours channel by channel: (a * b) / 255, truncated.
uint32_t ModulateColour(uint32_t a, uint32_t b);

}  // namespace corvale
