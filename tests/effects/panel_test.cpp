// Panel motion: SET commands, transitions, drift, jitter and its draw order,
// clamping, colour packing and the off-mask.
#include "effects/panel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/next_random.h"
#include "script/demo_script.h"

namespace corvale {
namespace {

struct DrawCall {
    float x, y, scaleX, scaleY;
    uint32_t colour;
};

class TestPanel : public Panel {
public:
    ~TestPanel() override { TestPanel::Close(); }
    void DrawPanel(RenderContext&, float x, float y, float scaleX, float scaleY,
                   uint32_t colour) override {
        draws.push_back({x, y, scaleX, scaleY, colour});
    }
    std::vector<DrawCall> draws;
};

// Update never looks at its owner beyond its presence.
DemoScript* const kOwner = reinterpret_cast<DemoScript*>(0x10);

std::unique_ptr<TestPanel> MakePanel(const char* arguments, bool playing = true) {
    auto panel = std::make_unique<TestPanel>();
    EXPECT_EQ(panel->Init(kOwner, "P", arguments), 0);
    if (playing) panel->SetFlags(LAYER_PLAYING);
    return panel;
}

void ExpectChannels(const PanelChannels& c, std::vector<float> expected, const char* what) {
    const float got[] = {c.x, c.y, c.scaleX, c.scaleY, c.alpha, c.red, c.green, c.blue};
    for (size_t i = 0; i < 8; ++i)
        EXPECT_NEAR(got[i], expected[i], 1e-3) << what << " channel " << i;
}

TEST(Panel, InitAppliesSetAllAndStaysStopped) {
    auto panel = MakePanel("1 0 10 20 30 40 50 60", false);
    EXPECT_EQ(panel->Flags(), 0u);
    EXPECT_TRUE(panel->Additive());
    ExpectChannels(panel->Current(), {10, 20, 1, 1, 60, 30, 40, 50}, "current");
    const uint32_t before = RandomState();
    panel->Update(16);  // not playing: nothing moves, nothing drawn from the generator
    EXPECT_EQ(RandomState(), before);
    EXPECT_EQ(panel->LocalTime(), 0u);
}

TEST(Panel, NewWithDurationSlidesInFromTopLeftAndTransparentBlack) {
    auto panel = MakePanel("0 1000 200 100 255 128 0 255");
    // While SETALL ran inside Init, current held the reset values, so the
    // transition starts there even though Init then jumped current to target.
    ExpectChannels(panel->Start(), {0, 0, 1, 1, 0, 0, 0, 0}, "start");
    panel->Update(250);
    ExpectChannels(panel->Current(), {50, 25, 1, 1, 63.75f, 63.75f, 32, 0}, "quarter");
    panel->Update(750);
    ExpectChannels(panel->Current(), {200, 100, 1, 1, 255, 255, 128, 0}, "end");
    EXPECT_EQ(panel->Duration(), 0);
    EXPECT_EQ(panel->Elapsed(), 0u);
    EXPECT_EQ(panel->LocalTime(), 1000u);
}

// A table of command sequences; each step is (command, arguments, elapsed
// after it) and the panel's current channels are checked at the end.
struct MotionCase {
    const char* name;
    const char* init;
    std::vector<std::tuple<const char*, const char*, uint32_t>> steps;
    std::vector<float> current;  // x y sx sy a r g b
};

TEST(Panel, TransitionsTable) {
    const std::vector<MotionCase> cases = {
        {"duration 0 lands at once", "0 0 5 6 1 2 3 4", {{"", "", 1}}, {5, 6, 1, 1, 4, 1, 2, 3}},
        {"setpos halfway",
         "0 0 0 0 0 0 0 255",
         {{"SETPOS", "100 50 80", 50}},
         {25, 40, 1, 1, 255, 0, 0, 0}},
        {"setscale lower case",
         "0 0 0 0 0 0 0 255",
         {{"setscale", "1000 3 0.5", 500}},
         {0, 0, 2, 0.75f, 255, 0, 0, 0}},
        // SETPOS during a half-done SETRGB: both restart from where they are
        // and finish together 1000 ms later.
        {"setpos during setrgb, half",
         "0 0 0 0 0 0 0 0",
         {{"SETRGB", "1000 200 0 0 200", 500}, {"SETPOS", "1000 100 50", 500}},
         {50, 25, 1, 1, 150, 150, 0, 0}},
        {"setpos during setrgb, end",
         "0 0 0 0 0 0 0 0",
         {{"SETRGB", "1000 200 0 0 200", 500}, {"SETPOS", "1000 100 50", 999}, {"", "", 1}},
         {100, 50, 1, 1, 200, 200, 0, 0}},
        {"unknown command changes nothing",
         "0 0 7 8 9 9 9 9",
         {{"SETSOMETHING", "0 1 2 3 4", 1}},
         {7, 8, 1, 1, 9, 9, 9, 9}},
        {"setscaleto is accepted and inert",
         "0 0 7 8 9 9 9 9",
         {{"SETSCALETO", "0 5 5", 1}},
         {7, 8, 1, 1, 9, 9, 9, 9}},
        {"negative duration lands at once",
         "0 0 0 0 0 0 0 0",
         {{"SETPOS", "-100 40 30", 1}},
         {40, 30, 1, 1, 0, 0, 0, 0}},
        {"missing arguments read as 0",
         "0 0 7 8 9 9 9 9",
         {{"SETPOS", "", 1}},
         {0, 0, 1, 1, 9, 9, 9, 9}},
    };
    for (const MotionCase& c : cases) {
        auto panel = MakePanel(c.init);
        for (const auto& [command, arguments, elapsed] : c.steps) {
            if (*command != '\0') panel->Command(command, arguments);
            panel->Update(elapsed);
        }
        ExpectChannels(panel->Current(), c.current, c.name);
    }
}

TEST(Panel, CommandResults) {
    auto panel = MakePanel("");
    for (const char* name :
         {"SETALL", "setpos", "SetScale", "SETRGB", "SETVIB", "SETMONOVIB", "SETADD", "SETSPEED",
          "SETACCEL", "OFFMASK", "SETSCALETO", "setease"}) {
        EXPECT_EQ(panel->Command(name, ""), 0) << name;
    }
    EXPECT_EQ(panel->Command("SETALLX", ""), 1);
    EXPECT_EQ(panel->Command("", ""), 1);
}

// Each shape at t = 0, 1/4, 1/2, 3/4 and 1 against the formulas written in
// SCRIPTING.md (values worked out from them by hand, not by this code).
TEST(Panel, EaseShapesTable) {
    const std::vector<std::pair<const char*, std::vector<double>>> shapes = {
        {"linear", {0, 0.25, 0.5, 0.75, 1}},
        {"in", {0, 0.015625, 0.125, 0.421875, 1}},
        {"out", {0, 0.578125, 0.875, 0.984375, 1}},
        {"inout", {0, 0.0625, 0.5, 0.9375, 1}},
        {"smooth", {0, 0.15625, 0.5, 0.84375, 1}},
        {"back", {0, 0.817410, 1.087698, 1.064137, 1}},
        {"elastic", {0, 0.911612, 1.015625, 1.005524, 1}},
        {"bounce", {0, 0.472656, 0.765625, 0.972656, 1}},
        {"step", {0, 0, 0, 0, 1}},
    };
    ASSERT_EQ(EaseShapeNames().size(), shapes.size());
    const float ts[] = {0, 0.25f, 0.5f, 0.75f, 1};
    for (const auto& [name, values] : shapes) {
        EaseShape shape;
        ASSERT_TRUE(FindEaseShape(name, shape)) << name;
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_NEAR(Ease(shape, ts[i]), values[i], 2e-6) << name << " at " << ts[i];
        }
        // Through a panel: SETPOS from x 0 to x 1000 over 1000 ms.
        auto panel = MakePanel("0 0 0 0 0 0 0 255");
        panel->Command("SETEASE", name);
        panel->Command("SETPOS", "1000 1000 0");
        for (size_t i = 1; i < 4; ++i) {
            panel->Update(250);
            EXPECT_NEAR(panel->Current().x, 1000 * values[i], 2e-3) << name << " panel " << i;
        }
        panel->Update(250);
        EXPECT_EQ(panel->Current().x, 1000) << name << " lands on its target";
    }
    EaseShape shape;
    EXPECT_TRUE(FindEaseShape("InOut", shape));
    EXPECT_EQ(shape, EaseShape::InOut);
    EXPECT_FALSE(FindEaseShape("easeIn", shape));
}

// SETEASE shapes the transitions started after it; the one running keeps its
// shape, every channel shares it, and a word that names no shape changes
// nothing.
TEST(Panel, EaseAppliesToLaterTransitionsOfEveryChannel) {
    auto panel = MakePanel("0 0 0 0 0 0 0 0");
    panel->Command("SETRGB", "1000 200 200 200 200");
    panel->Command("SETEASE", "in");
    panel->Update(500);
    EXPECT_NEAR(panel->Current().alpha, 100, 1e-3);  // still straight
    EXPECT_EQ(panel->TransitionEase(), EaseShape::Linear);

    panel->Command("SETALL", "0 1000 400 400 0 0 0 0");  // from (0, 0), 100 each
    panel->Command("SETSCALE", "1000 3 5");              // re-times them all, shape in
    panel->Update(500);
    ExpectChannels(panel->Current(), {50, 50, 1.25f, 1.5f, 87.5f, 87.5f, 87.5f, 87.5f}, "in");

    panel->Command("SETEASE", "wobble");
    panel->Command("SETEASE", "");
    EXPECT_EQ(panel->ChosenEase(), EaseShape::In);
    panel->Command("SETEASE", "LINEAR");
    panel->Command("SETPOS", "1000 0 0");
    panel->Update(250);
    EXPECT_NEAR(panel->Current().x, 50 - 0.25 * 50, 1e-3);
}

TEST(Panel, ArgumentReadingOrder) {
    auto panel = MakePanel("");
    panel->Command("SETVIB", "1 2 3 4 5 6 7");  // the fifth is overwritten by the seventh
    ExpectChannels(panel->Vibration(), {1, 2, 0, 0, 7, 3, 4, 6}, "setvib 7");
    EXPECT_FALSE(panel->MonoVibration());
    panel->Command("SETVIB", "1 2 3 4 5 6");  // six values: alpha amplitude 0
    ExpectChannels(panel->Vibration(), {1, 2, 0, 0, 0, 3, 4, 6}, "setvib 6");
    panel->Command("SETMONOVIB", "9 8 40 3");
    EXPECT_TRUE(panel->MonoVibration());
    EXPECT_FLOAT_EQ(panel->Vibration().red, 40);
    EXPECT_FLOAT_EQ(panel->Vibration().alpha, 3);
    panel->Command("SETADD", "5");
    EXPECT_TRUE(panel->Additive());
    panel->Command("SETADD", "0");
    EXPECT_FALSE(panel->Additive());
    panel->Command("OFFMASK", "0x3");
    EXPECT_EQ(panel->OffMask(), 3);
    panel->Command("SETSPEED", "0.5 -0.25");
    panel->Command("SETACCEL", "0.001 0.002");
    EXPECT_FLOAT_EQ(panel->Speed().x, 0.5f);
    EXPECT_FLOAT_EQ(panel->Speed().y, -0.25f);
    EXPECT_FLOAT_EQ(panel->Acceleration().x, 0.001f);
    EXPECT_FLOAT_EQ(panel->Acceleration().y, 0.002f);
}

TEST(Panel, DriftWithSpeedAndAcceleration) {
    // 100 pixels per second to the right.
    auto panel = MakePanel("0 0 0 0 0 0 0 255");
    panel->Command("SETSPEED", "0.1 0");
    for (int i = 0; i < 50; ++i) panel->Update(20);
    EXPECT_NEAR(panel->Current().x, 100.0f, 1e-3);

    // A drift adds to a running transition (it moves start and target alike).
    auto moving = MakePanel("0 0 0 0 0 0 0 255");
    moving->Command("SETSPEED", "0.1 0");
    moving->Command("SETPOS", "1000 0 200");
    moving->Update(500);
    EXPECT_NEAR(moving->Current().x, 50.0f, 1e-3);
    EXPECT_NEAR(moving->Current().y, 100.0f, 1e-3);
    moving->Update(500);
    EXPECT_NEAR(moving->Current().x, 100.0f, 1e-3);
    EXPECT_NEAR(moving->Current().y, 200.0f, 1e-3);

    // Acceleration changes the speed itself: v(t) = v0 + a t and the position
    // follows v0 t + a t^2 / 2 exactly, whatever the update steps.
    auto falling = MakePanel("0 0 0 0 0 0 0 255");
    falling->Command("SETSPEED", "0 0.05");
    falling->Command("SETACCEL", "0 0.0002");
    for (uint32_t step : {10u, 30u, 7u, 153u, 300u, 500u}) falling->Update(step);
    EXPECT_NEAR(falling->Speed().y, 0.05f + 0.0002f * 1000, 1e-5);
    EXPECT_NEAR(falling->Current().y, 0.05f * 1000 + 0.5f * 0.0002f * 1000 * 1000, 1e-2);
}

// The offsets the next draws of the shared generator will give, in draw order.
std::vector<float> PredictOffsets(const std::vector<float>& amplitudes) {
    uint32_t state = RandomState();
    std::vector<float> offsets;
    for (float amplitude : amplitudes) {
        const int32_t r = StepRandom(state);
        offsets.push_back(static_cast<float>(r - 16383) * amplitude * (1.0f / 32767.0f));
    }
    return offsets;
}

TEST(Panel, JitterDrawOrderAndCount) {
    auto panel = MakePanel("0 0 100 100 100 100 100 100");
    panel->Command("SETVIB", "4 6 20 30 0 40 10");  // x y r g - b alpha
    const std::vector<float> o = PredictOffsets({4, 6, 10, 20, 30, 40});
    uint32_t replay = RandomState();
    panel->Update(1);
    for (int i = 0; i < 6; ++i) StepRandom(replay);
    EXPECT_EQ(RandomState(), replay);  // exactly six draws
    // Order: x, y, alpha, then red, green, blue.
    EXPECT_FLOAT_EQ(panel->Current().x, 100 + o[0]);
    EXPECT_FLOAT_EQ(panel->Current().y, 100 + o[1]);
    EXPECT_FLOAT_EQ(panel->Current().alpha, 100 + o[2]);
    EXPECT_FLOAT_EQ(panel->Current().red, 100 + o[3]);
    EXPECT_FLOAT_EQ(panel->Current().green, 100 + o[4]);
    EXPECT_FLOAT_EQ(panel->Current().blue, 100 + o[5]);

    // Mono vibration: four draws, one shared colour offset.
    panel->Command("SETMONOVIB", "0 0 40 0");
    const std::vector<float> m = PredictOffsets({0, 0, 0, 40});
    replay = RandomState();
    panel->Update(1);
    for (int i = 0; i < 4; ++i) StepRandom(replay);
    EXPECT_EQ(RandomState(), replay);
    EXPECT_FLOAT_EQ(panel->Current().red, 100 + m[3]);
    EXPECT_FLOAT_EQ(panel->Current().green, 100 + m[3]);
    EXPECT_FLOAT_EQ(panel->Current().blue, 100 + m[3]);

    // Zero amplitudes still draw six values.
    panel->Command("SETVIB", "");
    replay = RandomState();
    panel->Update(1);
    for (int i = 0; i < 6; ++i) StepRandom(replay);
    EXPECT_EQ(RandomState(), replay);
}

TEST(Panel, JitterStaysWithinHalfAmplitudeAndDoesNotDrift) {
    auto panel = MakePanel("0 0 300 200 255 255 255 255");
    panel->Command("SETVIB", "4 4 0 0 0 0 0");
    double sumX = 0;
    for (int i = 0; i < 2000; ++i) {
        panel->Update(16);
        EXPECT_LE(std::fabs(panel->Current().x - 300), 2.001f);
        EXPECT_LE(std::fabs(panel->Current().y - 200), 2.001f);
        sumX += panel->Current().x;
    }
    EXPECT_NEAR(sumX / 2000, 300.0, 0.2);
}

TEST(Panel, ColourChannelsAreClamped) {
    auto panel = MakePanel("0 0 0 0 300 -20 128 999");
    panel->Update(1);
    ExpectChannels(panel->Current(), {0, 0, 1, 1, 255, 255, 0, 128}, "clamped");
    EXPECT_EQ(panel->CurrentColour(), 0xFFFF0080u);

    // Mono flicker around white saturates at 255 in each channel.
    auto flicker = MakePanel("0 0 0 0 250 250 250 255");
    flicker->Command("SETMONOVIB", "0 0 100 0");
    for (int i = 0; i < 200; ++i) {
        flicker->Update(16);
        const PanelChannels& c = flicker->Current();
        EXPECT_LE(c.red, 255.0f);
        EXPECT_GE(c.red, 200.0f);
        EXPECT_EQ(c.red, c.green);
        EXPECT_EQ(c.green, c.blue);
    }
}

TEST(Panel, ColourPackingTruncates) {
    auto panel = MakePanel("0 0 0 0 12.9 200.5 0.99 128.7");
    panel->Update(1);
    EXPECT_EQ(panel->CurrentColour(), 0x800CC800u);
}

TEST(Panel, OffMaskRows) {
    struct Row {
        int32_t mask, minor;
        bool hidden;
    };
    const Row rows[] = {{0, 1, false}, {0, 0, false}, {1, 0, false}, {1, 1, true},  {1, 7, true},
                        {1, 8, false}, {6, 3, true},  {6, 9, false}, {4, 12, true}, {4, 3, false}};
    for (const Row& row : rows) {
        auto panel = MakePanel("");
        panel->Command("OFFMASK", std::to_string(row.mask).c_str());
        EXPECT_EQ(panel->HiddenAt(row.minor), row.hidden)
            << "mask " << row.mask << " minor " << row.minor;
    }
}

TEST(Panel, NextRandomSequence) {
    // The sequence from the documented recurrence; the first draw after the
    // start state 1 is 41.
    uint32_t state = 1;
    EXPECT_EQ(StepRandom(state), 41);
    EXPECT_EQ(StepRandom(state), 18467);
    EXPECT_EQ(StepRandom(state), 6334);
    uint32_t replay = RandomState();
    const int32_t expected = StepRandom(replay);
    EXPECT_EQ(NextRandom(), expected);
    EXPECT_EQ(RandomState(), replay);
}

}  // namespace
}  // namespace corvale
