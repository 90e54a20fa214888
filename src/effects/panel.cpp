// Panel motion: SET commands, transitions, drift, jitter and the off-mask.
#include "effects/panel.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "effects/next_random.h"
#include "music/music_player.h"
#include "music/musical_duration.h"
#include "script/demo_script.h"
#include "tokens/tokens.h"

namespace corvale {
namespace {

constexpr int kShapeToken = 32;

enum PanelCommand {
    CMD_SETALL,
    CMD_SETPOS,
    CMD_SETSCALE,
    CMD_SETRGB,
    CMD_SETVIB,
    CMD_SETMONOVIB,
    CMD_SETADD,
    CMD_SETSPEED,
    CMD_SETACCEL,
    CMD_OFFMASK,
    CMD_SETSCALETO,
    CMD_SETEASE,
    CMD_UNKNOWN
};

// In PanelCommand order.
constexpr const char* kPanelCommands[] = {"SETALL",   "SETPOS",     "SETSCALE",   "SETRGB",
                                          "SETVIB",   "SETMONOVIB", "SETADD",     "SETSPEED",
                                          "SETACCEL", "OFFMASK",    "SETSCALETO", "SETEASE"};
static_assert(std::size(kPanelCommands) == CMD_UNKNOWN);

PanelCommand FindCommand(const char* name) {
    for (int i = 0; i < CMD_UNKNOWN; ++i) {
        if (NamesEqual(name, kPanelCommands[i])) return static_cast<PanelCommand>(i);
    }
    return CMD_UNKNOWN;
}

// Channel values are floats that scripts (and transitions between huge values)
// can push anywhere, NaN included; conversion must not be undefined.
int32_t TruncateToInt(float value) {
    if (!(value == value)) return 0;
    if (value >= 2147483647.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// One jitter offset: (r - 16383) * amplitude / 32767, about +-amplitude / 2.
float JitterOffset(float amplitude) {
    const int32_t r = NextRandom();
    return static_cast<float>(r - 16383) * amplitude * (1.0f / 32767.0f);
}

float ClampChannel(float value) {
    return std::clamp(value, 0.0f, 255.0f);
}

}  // namespace

uint32_t ModulateColour(uint32_t a, uint32_t b) {
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t ca = (a >> shift) & 0xFFu;
        const uint32_t cb = (b >> shift) & 0xFFu;
        result |= ((ca * cb) / 255u) << shift;
    }
    return result;
}

std::span<const char* const> Panel::Commands() {
    return kPanelCommands;
}

Panel::~Panel() {
    Panel::Close();
}

void Panel::Close() {
    Layer::Close();
}

int Panel::Init(DemoScript* owner, const char* name, const char* arguments) {
    Close();
    current_ = start_ = target_ = vibration_ = speed_ = acceleration_ = PanelChannels{};
    current_.scaleX = current_.scaleY = 1.0f;
    start_.scaleX = start_.scaleY = 1.0f;
    target_.scaleX = target_.scaleY = 1.0f;
    offMask_ = 0;
    duration_ = 0;
    elapsed_ = 0;
    ease_ = transitionEase_ = EaseShape::Linear;
    monoVibration_ = false;
    additive_ = false;
    // The owner first: a duration in rows or beats reads its music's tempo.
    Layer::Init(owner, name);
    const int32_t result = Command("SETALL", arguments);
    current_ = target_;
    return result != 0 ? 1 : 0;
}

int32_t Panel::Command(const char* command, const char* arguments) {
    const PanelCommand which = FindCommand(command);
    if (which == CMD_UNKNOWN) return 1;
    const char* cursor = arguments != nullptr ? arguments : "";

    // Reads happen in one fixed order for every command; each command's
    // argument order follows from the steps it takes part in.
    if (which == CMD_OFFMASK) offMask_ = ReadInt(cursor, 0);
    if (which == CMD_SETADD || which == CMD_SETALL) additive_ = ReadInt(cursor, 0) != 0;
    if (which == CMD_SETPOS || which == CMD_SETSCALE || which == CMD_SETRGB ||
        which == CMD_SETALL) {
        start_ = current_;
        // A negative duration would read as a transition of about 49 days
        // running backwards; it means "at once" here.
        duration_ = std::max(ReadDuration(cursor), 0);
        elapsed_ = 0;
        transitionEase_ = ease_;
    }
    if (which == CMD_SETPOS || which == CMD_SETALL) {
        target_.x = ReadFloat(cursor, 0);
        target_.y = ReadFloat(cursor, 0);
    }
    if (which == CMD_SETSCALE) {
        target_.scaleX = ReadFloat(cursor, 0);
        target_.scaleY = ReadFloat(cursor, 0);
    }
    if (which == CMD_SETRGB || which == CMD_SETALL) {
        target_.red = ReadFloat(cursor, 0);
        target_.green = ReadFloat(cursor, 0);
        target_.blue = ReadFloat(cursor, 0);
        target_.alpha = ReadFloat(cursor, 0);
    }
    if (which == CMD_SETVIB || which == CMD_SETMONOVIB) {
        vibration_.x = ReadFloat(cursor, 0);
        vibration_.y = ReadFloat(cursor, 0);
        if (which == CMD_SETVIB) {
            monoVibration_ = false;
            vibration_.red = ReadFloat(cursor, 0);
            vibration_.green = ReadFloat(cursor, 0);
            vibration_.alpha = ReadFloat(cursor, 0);  // overwritten below
            vibration_.blue = ReadFloat(cursor, 0);
        } else {
            monoVibration_ = true;
            vibration_.red = ReadFloat(cursor, 0);
        }
        vibration_.alpha = ReadFloat(cursor, 0);
    }
    if (which == CMD_SETSPEED) {
        speed_.x = ReadFloat(cursor, 0);
        speed_.y = ReadFloat(cursor, 0);
    }
    if (which == CMD_SETACCEL) {
        acceleration_.x = ReadFloat(cursor, 0);
        acceleration_.y = ReadFloat(cursor, 0);
    }
    if (which == CMD_SETEASE) {
        // A word that names no shape (or none at all) keeps the shape: a
        // typo must not turn an eased transition into a jump.
        char name[kShapeToken];
        EaseShape shape;
        if (ReadToken(name, sizeof name, cursor) && FindEaseShape(name, shape)) ease_ = shape;
    }
    return 0;
}

int32_t Panel::ReadDuration(const char*& cursor) const {
    const char* after = cursor;
    char token[kTokenScratch];
    if (!ReadToken(token, sizeof token, after)) return ReadInt(cursor, 0);
    const WrittenDuration written = ReadDurationToken(token);
    if (written.unit != DurationUnit::Rows && written.unit != DurationUnit::Beats)
        return ReadInt(cursor, 0);
    cursor = after;
    // Rows and beats of the music where it is; without a tempo (a stream
    // without a beat grid, no music) there is nothing to count: at once.
    MusicTempo tempo;
    const DemoScript* owner = Owner();
    if (owner == nullptr || owner->Music() == nullptr ||
        !owner->Music()->TempoAt(owner->musicMajor, owner->musicMinor, tempo)) {
        return 0;
    }
    return MusicalMilliseconds(written, tempo);
}

void Panel::Update(uint32_t elapsed) {
    if (Owner() == nullptr || !IsPlaying()) return;
    Layer::Update(elapsed);
    Drift(static_cast<float>(elapsed));
    Advance(elapsed);
    Jitter();
    current_.alpha = ClampChannel(current_.alpha);
    current_.red = ClampChannel(current_.red);
    current_.green = ClampChannel(current_.green);
    current_.blue = ClampChannel(current_.blue);
}

// Drift moves the whole running transition, so a transition and a drift add up.
void Panel::Drift(float dt) {
    const float dx = speed_.x * dt + 0.5f * acceleration_.x * dt * dt;
    const float dy = speed_.y * dt + 0.5f * acceleration_.y * dt * dt;
    speed_.x += acceleration_.x * dt;
    speed_.y += acceleration_.y * dt;
    target_.x += dx;
    start_.x += dx;
    target_.y += dy;
    start_.y += dy;
}

// Recomputed from start and target every update, so jitter never accumulates.
void Panel::Advance(uint32_t elapsed) {
    elapsed_ += elapsed;
    if (elapsed_ < static_cast<uint32_t>(duration_)) {
        const float t =
            Ease(transitionEase_, static_cast<float>(elapsed_) / static_cast<float>(duration_));
        auto lerp = [t](float from, float to) { return from + (to - from) * t; };
        current_.x = lerp(start_.x, target_.x);
        current_.y = lerp(start_.y, target_.y);
        current_.scaleX = lerp(start_.scaleX, target_.scaleX);
        current_.scaleY = lerp(start_.scaleY, target_.scaleY);
        current_.alpha = lerp(start_.alpha, target_.alpha);
        current_.red = lerp(start_.red, target_.red);
        current_.green = lerp(start_.green, target_.green);
        current_.blue = lerp(start_.blue, target_.blue);
    } else {
        current_ = target_;
        duration_ = 0;
        elapsed_ = 0;
    }
}

// Drawn every update, zero amplitudes included, so the shared sequence
// advances the same way whatever the panel's settings.
void Panel::Jitter() {
    current_.x += JitterOffset(vibration_.x);
    current_.y += JitterOffset(vibration_.y);
    current_.alpha += JitterOffset(vibration_.alpha);
    if (monoVibration_) {
        const float offset = JitterOffset(vibration_.red);
        current_.red += offset;
        current_.green += offset;
        current_.blue += offset;
    } else {
        current_.red += JitterOffset(vibration_.red);
        current_.green += JitterOffset(vibration_.green);
        current_.blue += JitterOffset(vibration_.blue);
    }
}

uint32_t Panel::CurrentColour() const {
    auto byte = [](float channel) { return static_cast<uint32_t>(TruncateToInt(channel)) & 0xFFu; };
    return byte(current_.alpha) << 24 | byte(current_.red) << 16 | byte(current_.green) << 8 |
           byte(current_.blue);
}

void Panel::Render(RenderContext& context) {
    if (Owner() == nullptr || !IsPlaying()) return;
    if (HiddenAt(Owner()->musicMinor)) return;
    DrawPanel(context, current_.x, current_.y, current_.scaleX, current_.scaleY, CurrentColour());
}

}  // namespace corvale
