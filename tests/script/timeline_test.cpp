// Timeline: due times against the music position, file order and blocking,
// FRAME, every verb, the update pass, and the global commands.
#include "script/global_commands.h"
#include "script_fixture.h"

namespace corvale::test {
namespace {

using TimelineTest = ScriptFixture;

TEST_F(TimelineTest, DueEventsRunInFileOrderAndLaterOnesBlock) {
    ASSERT_EQ(Load("3 10 a NEW Recorder\n"
                   "2 63 b NEW Recorder\n"
                   "5 0 c NEW Recorder\n"
                   "2 0 d NEW Recorder\n"  // earlier time, blocked by c
                   "5 0 e NEW Recorder\n"
                   "6 0 - NEW DemoEnd\n"),
              0);
    // Position 3 9 is one step short of the first event. b has been due since 2 63 but waits as
    // well, because it stands behind a in the file.
    UpdateAt(3, 9);
    EXPECT_TRUE(LayerNames().empty());
    // a is now due and so is b behind it. c at 5 0 is not, and dispatch stops there, which also
    // holds back d although its time 2 0 has passed.
    UpdateAt(3, 10);
    EXPECT_EQ(LayerNames(), (std::vector<std::string>{"A", "B"}));
    // The major part is compared before the minor one: 4 63 still lies before 5 0, though 63 is
    // greater than 0.
    UpdateAt(4, 63);
    EXPECT_EQ(LayerNames().size(), 2u);
    // Reaching 5 0 frees c, and with it d and e in the same update. Dispatch then stops at the
    // event for 6 0, so the cursor below is not yet null.
    UpdateAt(5, 0);
    EXPECT_EQ(LayerNames(), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
    EXPECT_NE(script.Cursor(), nullptr);
    UpdateAt(7, 0);  // the global DemoEnd, not the Recorder class of that name
    EXPECT_EQ(script.Cursor(), nullptr);
    EXPECT_EQ(LayerNames().size(), 5u);
}

TEST_F(TimelineTest, FrameSplitsDispatchAndDemoEndStops) {
    ASSERT_EQ(Load("0 0 a NEW Recorder\n"
                   "- FRAME\n"
                   "b NEW Recorder\n"
                   "- NEW DemoEnd\n"
                   "c NEW Recorder\n"),
              0);
    UpdateAt(0, 0);
    EXPECT_EQ(LayerNames(), (std::vector<std::string>{"A"}));
    // The position has not moved. FRAME ended the dispatch of the first update, and this one
    // carries on from the line after it.
    UpdateAt(0, 0);
    EXPECT_EQ(LayerNames(), (std::vector<std::string>{"A", "B"}));
    // DemoEnd ran in the same pass as b and cleared the cursor, although c still follows in the
    // file.
    EXPECT_EQ(script.Cursor(), nullptr);
    UpdateAt(9, 0);
    EXPECT_EQ(LayerNames().size(), 2u);  // c never comes
}

TEST_F(TimelineTest, CatchUpRunsEverythingBeforeThePositionAtOnce) {
    ASSERT_EQ(Load("0 0 a NEW Recorder\n"
                   "a PLAY\n"
                   "- FRAME\n"  // does not stop a catch-up
                   "1 63 a SETPOS 1\n"
                   "2 0 b NEW Recorder\n"  // at the position: left to the timeline
                   "1 0 c NEW Recorder\n"  // earlier, but blocked by b
                   "3 0 - NEW DemoEnd\n"),
              0);
    // A catch-up takes events strictly before the position: NEW and PLAY at 0 0, then SETPOS at 1
    // 63, across the FRAME in one call. b at exactly 2 0 stops it.
    script.CatchUp(2, 0);
    EXPECT_EQ(LayerNames(), (std::vector<std::string>{"A"}));
    EXPECT_EQ(Find("a")->commands, (std::vector<std::string>{"SETPOS|1"}));
    // PLAY has already run on a, so a zero here shows that no update pass went over the layers.
    EXPECT_EQ(Find("a")->updates, 0);  // no time has passed
    ASSERT_NE(script.Cursor(), nullptr);
    // The event holds its target in upper case, whatever the script wrote. Find takes either case.
    EXPECT_EQ(script.Cursor()->target, "B");
    EXPECT_EQ(script.musicMajor, 2);

    // An ordinary update counts an event at the position itself as due, so b runs now and unblocks
    // c.
    UpdateAt(2, 0);
    EXPECT_EQ(LayerNames(), (std::vector<std::string>{"A", "B", "C"}));
    script.CatchUp(9, 0);  // past the end: DemoEnd ends it
    EXPECT_EQ(script.Cursor(), nullptr);
}

TEST_F(TimelineTest, VerbsOnLayers) {
    ASSERT_EQ(Load("0 0 a NEW recorder one\n"
                   "a NEW Recorder two\n"  // same name: a second layer
                   "b NEW Recorder\n"
                   "c NEW Recorder FAIL\n"  // Init fails: nothing
                   "d NEW NoSuchClass\n"
                   "a PLAY\n"
                   "b SETPOS 1 2\n"
                   "nobody SETPOS 1\n"
                   "a TOFRONT\n"
                   "b MOVEINSIDE a b a\n"  // the container itself is skipped
                   "- MOVEOUTSIDE nobody\n"),
              0);
    std::vector<DispatchOutcome> outcomes;
    // The callback keeps a reference to the local vector, so no event may be dispatched after this
    // test body has ended.
    script.onDispatch = [&](const ScriptEvent&, const DispatchReport& r) {
        outcomes.push_back(r.outcome);
    };
    // All eleven lines run in this one update. 25 is the time step handed to the layer pass that
    // follows the events.
    UpdateAt(0, 0, 25);

    using O = DispatchOutcome;
    // One outcome for each script line, in file order. A verb aimed at an unknown layer gives
    // NoSuchLayer, while MOVEOUTSIDE with an unknown name in its list still counts as done.
    EXPECT_EQ(outcomes, (std::vector<O>{O::LayerCreated, O::LayerCreated, O::LayerCreated,
                                        O::InitFailed, O::UnknownClass, O::VerbDone, O::VerbDone,
                                        O::NoSuchLayer, O::VerbDone, O::VerbDone, O::VerbDone}));
    // Before TOFRONT the list was A one, A two, B. Moving the first entry to the tail gives A two,
    // B, A one. The failed c and the unknown d leave no entry.
    EXPECT_EQ(LayerNames(), (std::vector<std::string>{"A", "B", "A"}));
    // PLAY reached the oldest A ("one"); TOFRONT then moved it to the tail, so
    // later events reach the other A ("two").
    auto* played = static_cast<RecordingLayer*>(script.Layers().back().get());
    EXPECT_EQ(played->initArguments, "one");
    EXPECT_TRUE(played->IsPlaying());
    // PLAY ran before the layer pass of the same update, so the whole step of 25 counts.
    EXPECT_EQ(played->LocalTime(), 25u);
    // Find returns the first match in list order, which after TOFRONT is the second A made.
    RecordingLayer* first = Find("a");
    EXPECT_EQ(first->initArguments, "two");
    EXPECT_FALSE(first->IsPlaying());
    RecordingLayer* b = Find("B");
    EXPECT_EQ(b->commands, (std::vector<std::string>{"SETPOS|1 2"}));
    EXPECT_EQ(b->updates, 0);  // created but never played
    // a is named twice in the MOVEINSIDE list but is added once. The move came after TOFRONT, so
    // the child is A two, not the playing A one.
    ASSERT_EQ(b->Children().size(), 1u);
    EXPECT_EQ(b->Children().front(), first);
}

// The report names what NEW made or ran, why a layer was not made, and a
// command the layer's class does not list (it still reaches the layer).
TEST_F(TimelineTest, ReportsNameTheClassTheCommandAndWhy) {
    // Static storage lets the lambda below name the array without a capture, and keeps the
    // returned span valid after the lambda has returned.
    static constexpr const char* kCommands[] = {"SETPOS"};
    static const LayerRegistryEntry kRegistry[] = {
        {"Recorder", CreateLayer<RecordingLayer>,
         []() { return std::span<const char* const>(kCommands); }},
    };
    // The stream is a temporary: it is flushed and closed at the end of this statement, before
    // LoadScript opens the file.
    std::ofstream(dir / "named.txt", std::ios::binary) << "0 0 a NEW recorder\n"
                                                          "b NEW Recorder FAIL\n"
                                                          "c NEW Nothing\n"
                                                          "- NEW setfillcolor 0 0 0 255\n"
                                                          "a SETPOSS 1\n"
                                                          "a setpos 1\n"
                                                          "- NEW\n";
    // The last argument is the number of entries in kRegistry and must grow with it.
    ASSERT_EQ(script.LoadScript(&music, nullptr, "named.txt", kRegistry, 1), 0);
    std::vector<std::string> texts;
    script.onDispatch = [&](const ScriptEvent&, const DispatchReport& r) {
        texts.push_back(DispatchReportText(r));
    };
    UpdateAt(0, 0);
    // Known names are reported in the spelling of their table, so recorder becomes Recorder and
    // setfillcolor becomes SetFillColor. An unknown name keeps the spelling of the script.
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "Recorder layer created",
                         "Recorder layer not created: told to fail",
                         "unknown class or command: Nothing",
                         "global command SetFillColor run",
                         "unknown command, nothing done (Recorder does not know it)",
                         "done",
                         "no class or command name after NEW",
                     }));
    // The layer receives the verb in upper case, even where the script wrote setpos.
    EXPECT_EQ(Find("a")->commands, (std::vector<std::string>{"SETPOSS|1", "SETPOS|1"}));
}

TEST_F(TimelineTest, DeleteChildAndMoveOutside) {
    ASSERT_EQ(Load("0 0 rt NEW Recorder\n"
                   "x NEW Recorder\n"
                   "y NEW Recorder\n"
                   "rt MOVEINSIDE x y\n"
                   "0 1 x DELETE\n"
                   "0 2 - MOVEOUTSIDE y\n"
                   "0 3 rt DELETE\n"),
              0);
    UpdateAt(0, 0);
    // This pointer is used across several updates. It is good until rt DELETE runs at 0 3 and must
    // not be read after that.
    RecordingLayer* rt = Find("RT");
    EXPECT_EQ(rt->Children().size(), 2u);
    // Deleting x has to take it out of the child list of rt as well as the layer list, or rt would
    // keep a link to a dead layer.
    UpdateAt(0, 1);
    EXPECT_EQ(LayerNames(), (std::vector<std::string>{"RT", "Y"}));
    ASSERT_EQ(rt->Children().size(), 1u);
    UpdateAt(0, 2);
    EXPECT_TRUE(rt->Children().empty());
    // The link is cut on both sides before rt goes away, so y is left with no parent pointer to
    // it.
    EXPECT_EQ(Find("Y")->Parent(), nullptr);
    UpdateAt(0, 3);
    EXPECT_EQ(LayerNames(), (std::vector<std::string>{"Y"}));
}

TEST_F(TimelineTest, PauseKeepsLocalTimeAndNoEventsMeansNothing) {
    ASSERT_EQ(Load("0 0 a NEW Recorder\na PLAY\n0 1 a PAUSE\n0 2 a PLAY\n0 9 - NEW DemoEnd\n"), 0);
    // a plays from this update on and collects 30.
    UpdateAt(0, 0, 30);
    UpdateAt(0, 1, 50);  // paused before this update's layer pass
    // The same position does not run PAUSE again, but a stays paused, so neither 50 nor 70 is
    // added.
    UpdateAt(0, 1, 70);
    // PLAY resumes from the kept time instead of starting over, and does so before the layer pass:
    // 30 + 5 = 35.
    UpdateAt(0, 2, 5);
    EXPECT_EQ(Find("a")->LocalTime(), 35u);

    // A script with nothing but a comment still loads with 0. Loading it also drops the layer of
    // the previous script, as the empty list below shows.
    ASSERT_EQ(Load("// nothing\n"), 0);
    script.UpdateTimeline(10);
    EXPECT_EQ(script.musicMajor, 0);
    EXPECT_TRUE(script.Layers().empty());
}

TEST_F(TimelineTest, MusicCommandsReachTheLibrary) {
    ASSERT_EQ(Load("0 0 - NEW SetMusicVol 1.5\n- NEW SetMusicVol\n- NEW SetMusicPos 3\n"
                   "- NEW PlayMusic\n- NEW LoadMusic\n"),
              0);
    // Forget the calls logged up to here, so that the comparison sees just those made by the
    // events.
    library.log.clear();
    UpdateAt(0, 0);
    // The volume is scaled by 100 and not capped: 1.5 gives 150. A missing argument reads as 0.
    // The last two commands together give one stop and one play.
    EXPECT_EQ(library.log, (std::vector<std::string>{"SetMusicVolume 150", "SetMusicVolume 0",
                                                     "ChannelSetPosition 7 3", "ChannelStop 7",
                                                     "ChannelPlay 7"}));
}

TEST_F(TimelineTest, FrameSettingsCommands) {
    ASSERT_EQ(Load("0 0 - NEW SetFillColor 300 0 0 255\n- NEW ForceNoClear 1\n"
                   "- NEW SetBlitMode 7\n- NEW RetraceWait x\n"),
              0);
    UpdateAt(0, 0);
    // Each component keeps its low byte: 300 is 0x12C, which leaves 0x2C for red.
    EXPECT_EQ(script.fillColor, 0xFF2C0000u);
    EXPECT_TRUE(script.forceNoClear);
    // The flag is set by a value other than 1 too, here 7, while the x given to RetraceWait is no
    // number and leaves that flag off.
    EXPECT_TRUE(script.blitMode);
    EXPECT_FALSE(script.retraceWait);
}

TEST(GlobalCommands, ColourPacking) {
    EXPECT_EQ(PackColor(255, 0, 0, 0), 0x00FF0000u);
    EXPECT_EQ(PackColor(300, 0, 0, 255), 0xFF2C0000u);
    // The low byte of -1 is 0xFF, so a negative alpha comes out opaque.
    EXPECT_EQ(PackColor(1, 2, 3, -1), 0xFF010203u);
}

TEST(GlobalCommands, ViewportClipping) {
    // A zero size at the origin gives the whole screen. From -100, a width of 200 ends at 100 and
    // keeps 100; from 1000, 1024 - 1000 leaves 24. From y -50, a height of 40 ends at -10, so
    // nothing is visible. The last row has a right edge too large for 32 bits and must be refused,
    // not wrapped.
    const struct {
        int32_t x, y, w, h;
        bool applied;
        Viewport result;
    } cases[] = {
        {0, 0, 0, 0, true, {0, 0, 1024, 768}},
        {-100, 0, 200, 100, true, {0, 0, 100, 100}},
        {1000, 0, 100, 100, true, {1000, 0, 24, 100}},
        {2000, 0, 0, 0, false, {}},
        {0, -50, 10, 40, false, {}},
        {10, 20, 30, 40, true, {10, 20, 30, 40}},
        {INT32_MAX, 0, INT32_MAX, 1, false, {}},
    };
    for (const auto& c : cases) {
        // Start from values that no case produces, so that a refused call can be seen to leave the
        // viewport as it was.
        Viewport viewport{1, 2, 3, 4};
        EXPECT_EQ(ClipViewport(c.x, c.y, c.w, c.h, 1024, 768, viewport), c.applied) << c.x;
        const Viewport expected = c.applied ? c.result : Viewport{1, 2, 3, 4};
        EXPECT_EQ(viewport.x, expected.x);
        EXPECT_EQ(viewport.y, expected.y);
        EXPECT_EQ(viewport.width, expected.width);
        EXPECT_EQ(viewport.height, expected.height);
    }
}

}  // namespace
}  // namespace corvale::test
