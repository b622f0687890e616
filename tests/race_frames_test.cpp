// The racing modes' race frames (grand prix, time attack, versus, extra
// trial) on the mode harness: the countdown's length and the start's fades
// at both rates, the pause with its guard, the endings with their fade modes
// and what each stores, the lap counting of versus and extra trial with its
// announcements, the order of a running frame's calls, the grand prix's
// letterbox, and race words from a card or replay used within their tables.
// The race engine, HUD, 3D drawing and sound are the harness's logged fakes;
// the tests script the race words and car records by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/job_table.h"
#include "game/modes/extra_trial/extra_trial.h"
#include "game/modes/modes.h"
#include "game/modes/versus/versus.h"
#include "game/race/car_record.h"
#include "game/race/controls.h"
#include "game/race/course.h"
#include "game/race/player_car.h"
#include "game/race/race_control.h"
#include "game/race/race_laps.h"
#include "game/race/race_order.h"
#include "game/render3d/view_record.h"
#include "game/sound/sound.h"
#include "mode_harness.h"

namespace {

using kvmode::Logged;

using Strings = std::vector<std::string>;

// Steps the four race handlers frame by frame and compares the race words and the logged calls
// with fixed expectations. Start clears the harness, registers one mode's job and enters it at a
// chosen race_phase; a test then overwrites race words, runs kvmode::Frames and reads the log.
// Those words have to be set after Start, which writes many of them itself. The log grows until
// ClearLog, so a count of calls covers the frames since the last clear. As used here, race_phase
// is 0 in the start, 1 in the countdown, 2 in the race and 4 to 6 in the endings.
struct RaceFrame {
    const char *name;
    uint16_t job;
    JobFn fn;
    uint16_t kind;  // GameModeType
};
const RaceFrame kGrandPrix = {"grand prix", 0x012F, grand_prix_update_race, 1};
const RaceFrame kTimeAttack = {"time attack", 0x0135, time_attack_update_race, 0};
const RaceFrame kVersus = {"versus", 0x0126, versus_update_race, 2};
const RaceFrame kExtraTrial = {"extra trial", 0x0152, extra_trial_update_race, 6};
// Loops over these, and checks such as f == &kVersus, tell the modes apart by address, so a copy
// of an entry would miss its special cases.
const RaceFrame *const kFrames[] = {&kGrandPrix, &kTimeAttack, &kVersus, &kExtraTrial};
constexpr uint16_t kReplayJob = 0x0115;  // 1.21

// A race of the frame's kind entered at `phase`, three laps of 1,000 units;
// the modules loaded anew, as the game loads a mode's module on entry.
void Start(const RaceFrame &f, int32_t hz60, int32_t phase) {
    kvmode::Reset();
    grand_prix_snapshot();
    time_attack_snapshot();
    versus_snapshot();
    extra_trial_snapshot();
    kvmode::SetRelease(0, hz60);
    kvmode::Job(f.job, f.fn);
    // Job 0x0115 (high byte 1, low byte 0x15 = 21) is registered here so that a race handing over
    // to the replay shows as job 1.21 in the log.
    kvmode::IdleJobs({kReplayJob});
    GameModeType = f.kind;
    NumLaps = 3;
    lap_length = 1000;
    // Both are five minutes: 18000 / 60 = 15000 / 50 = 300 seconds.
    RaceTimeRemaining = hz60 ? 18000 : 15000;
    letterbox_height = 128;
    race_phase = phase;
    for (car_record &car : player_cars) car.lap_count = 1;
    kvmode::Enter(f.job);
}

// The frame's log without its job line.
Strings OneFrame() {
    kvmode::ClearLog();
    kvmode::Frames(1);
    Strings log = kvmode::Log();
    // Only a leading job line is dropped, so the lists compared below begin with the handler's own
    // first call.
    if (!log.empty() && log.front().compare(0, 4, "job ") == 0) log.erase(log.begin());
    return log;
}

TEST(RaceFrames, TheCountdownLasts121FramesAt60HzAnd101At50Hz) {
    for (const RaceFrame *f : kFrames) {
        for (int32_t hz60 : {1, 0}) {
            SCOPED_TRACE(testing::Message() << f->name << (hz60 ? " 60 Hz" : " 50 Hz"));
            Start(*f, hz60, 0);
            if (f == &kGrandPrix) {
                kvmode::Frames(5);  // the start sequence runs until it reports its end
                EXPECT_EQ(race_phase, 0);
                race_intro.done = 1;
            }
            int32_t countdown = -1, start = -1;
            for (int i = 0; i < 400 && race_phase < 2; ++i) {
                kvmode::Frames(1);
                if (race_phase == 1 && countdown < 0) countdown = ModeFrame;
                if (race_phase == 2) start = ModeFrame;
            }
            // The countdown begins after 1.5 seconds at either rate, 90 / 60 = 75 / 50, and lasts
            // two seconds and one frame: 211 - 90 = 121, 176 - 75 = 101. The grand prix meets the
            // same numbers after five extra frames, so its start sequence must not show in
            // ModeFrame.
            EXPECT_EQ(countdown, hz60 ? 90 : 75);
            EXPECT_EQ(start, hz60 ? 211 : 176);
            EXPECT_EQ(start - countdown, hz60 ? 121 : 101);
            // The log was not cleared since Start, so these counts cover the whole start: a cue
            // repeated on a later frame would fail.
            EXPECT_EQ(kvmode::Calls("cd_music_play"), Strings{"cd_music_play(1)"});
            EXPECT_EQ(kvmode::Calls("snd_engine_start").size(), 1u);
            EXPECT_EQ(kvmode::Calls("car_rev_limit"),
                      f == &kVersus ? (Strings{"car_rev_limit(0)", "car_rev_limit(1)"}) : Strings{"car_rev_limit(0)"});
            if (f == &kGrandPrix) {
                EXPECT_EQ(player_cars[0].flags & CAR_FLAG_PLAYER_CAR, CAR_FLAG_PLAYER_CAR);
            }
        }
    }
}

TEST(RaceFrames, TheStartDarkensThenFlashesByTheRatesTimings) {
    // At 60 Hz the darkening is 10 * (30 - frame) and the flash 10 * (frame - 60), both held to
    // 255: frame 25 gives 50, frame 1 gives 290 and so 255, frame 70 gives 100. At 50 Hz the
    // bounds are 25 and 50, so frame 74 gives 240. In between no fade may be added at all.
    struct Case {
        const RaceFrame *f;
        int32_t hz60;
        int32_t frame;     // ModeFrame of the frame
        const char *fade;  // its fade, or none
    } cases[] = {
        {&kTimeAttack, 1, 1, "add_screen_fade(0, 255, 69)"}, {&kTimeAttack, 1, 25, "add_screen_fade(0, 50, 69)"},
        {&kTimeAttack, 1, 29, "add_screen_fade(0, 10, 69)"}, {&kTimeAttack, 1, 30, nullptr},
        {&kTimeAttack, 1, 60, nullptr},                      {&kTimeAttack, 1, 61, "add_screen_fade(0, 10, 37)"},
        {&kTimeAttack, 1, 70, "add_screen_fade(0, 100, 37)"}, {&kTimeAttack, 1, 89, "add_screen_fade(0, 255, 37)"},
        {&kTimeAttack, 0, 24, "add_screen_fade(0, 10, 69)"}, {&kTimeAttack, 0, 25, nullptr},
        {&kTimeAttack, 0, 50, nullptr},                      {&kTimeAttack, 0, 51, "add_screen_fade(0, 10, 37)"},
        {&kTimeAttack, 0, 74, "add_screen_fade(0, 240, 37)"}, {&kVersus, 1, 1, "add_screen_fade(1, 255, 69)"},
        {&kVersus, 1, 61, "add_screen_fade(1, 10, 37)"},     {&kExtraTrial, 0, 24, "add_screen_fade(0, 10, 69)"},
        {&kExtraTrial, 0, 51, "add_screen_fade(0, 10, 37)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.f->name << " frame " << c.frame << (c.hz60 ? " 60 Hz" : " 50 Hz"));
        Start(*c.f, c.hz60, 0);
        // The handler counts ModeFrame up before using it, so one less is stored.
        ModeFrame = c.frame - 1;
        kvmode::Frames(1);
        const Strings fades = kvmode::Calls("add_screen_fade");
        EXPECT_EQ(fades, c.fade ? Strings{c.fade} : Strings{});
        const char *area = c.f == &kVersus ? "add_area(1, 0, 0, 0, 320, 256)" : "add_area(0, 0, 0, 0, 320, 256)";
        EXPECT_TRUE(Logged(area));  // a full-screen drawing area with every start frame
    }

    // Background clearing: on with the fade-in; off with the flash in time
    // attack and extra trial, at the countdown in versus.
    for (const RaceFrame *f : {&kTimeAttack, &kExtraTrial, &kVersus}) {
        SCOPED_TRACE(f->name);
        Start(*f, 1, 0);
        kvmode::Frames(1);
        EXPECT_EQ(draw_buffer[0].draw_env.isbg, 1);
        EXPECT_EQ(draw_buffer[1].draw_env.isbg, 1);
        kvmode::Frames(60);  // ModeFrame 61: the flash
        EXPECT_EQ(draw_buffer[1].draw_env.isbg, f == &kVersus ? 1 : 0);
        kvmode::Frames(29);  // ModeFrame 90: the countdown
        EXPECT_EQ(race_phase, 1);
        EXPECT_EQ(draw_buffer[0].draw_env.isbg, 0);
    }
}

TEST(RaceFrames, PauseWithItsGuardHoldsTheStartAndTheClock) {
    Start(kGrandPrix, 0, 0);
    kvmode::Press(0, PAD_START);
    kvmode::Frames(1);  // the start sequence: no pause
    EXPECT_EQ(race_paused, 0);
    kvmode::Frames(1);  // released

    race_phase = 2;
    ModeFrame = 300;
    RaceTimeRemaining = 1000;
    kvmode::Press(0, PAD_START);
    Strings log = OneFrame();
    EXPECT_EQ(race_paused, 1);
    EXPECT_EQ(pause_choice, 0);
    EXPECT_EQ(ModeFrame, 300);
    EXPECT_EQ(RaceTimeRemaining, 1000);
    EXPECT_TRUE(Logged("sound_pause_all"));
    EXPECT_TRUE(Logged("race_pause_menu(1)"));
    EXPECT_TRUE(Logged("draw_pause_menu(0, 0)"));
    EXPECT_FALSE(Logged("race_update(1)"));

    kvmode::Frames(5);
    EXPECT_EQ(ModeFrame, 300);
    EXPECT_EQ(RaceTimeRemaining, 1000);
    // screen_fade also serves as the guard and loses one a frame while paused: 10 here, 9 after
    // the next press and 0 after nine more frames. The press at 10 is ignored, the one at 0 is
    // taken.
    EXPECT_EQ(screen_fade, 10);
    kvmode::Press(0, PAD_START);  // within the guard: ignored
    kvmode::Frames(1);
    EXPECT_EQ(race_paused, 1);
    kvmode::Frames(9);
    EXPECT_EQ(screen_fade, 0);
    EXPECT_TRUE(kvmode::Calls("race_update").empty());

    kvmode::Press(0, PAD_START);
    log = OneFrame();
    EXPECT_EQ(race_paused, 0);
    // The frame that ends the pause is already a full race frame: 300 becomes 301 and 1000 becomes
    // 999.
    EXPECT_EQ(ModeFrame, 301);
    EXPECT_EQ(RaceTimeRemaining, 999);
    // A call that is absent gives log.size(), so race_leave(1) is first shown to be present. The
    // order wanted is race_leave, sound back, race engine.
    auto at = [&](const std::string &call) { return std::find(log.begin(), log.end(), call) - log.begin(); };
    ASSERT_LT(at("race_leave(1)"), (long)log.size());
    EXPECT_LT(at("race_leave(1)"), at("sound_resume_all"));
    EXPECT_LT(at("sound_resume_all"), at("race_update(1)"));

    race_phase = 4;
    // High enough that the 21 frames below do not run the end fade out, which would leave the race
    // before the press is tested.
    screen_fade = 90;
    kvmode::Frames(20);
    kvmode::Press(0, PAD_START);  // after the finish: nothing
    kvmode::Frames(1);
    EXPECT_EQ(race_paused, 0);

    // Every frame: while paused neither the start nor the race engine runs.
    for (const RaceFrame *f : kFrames) {
        SCOPED_TRACE(f->name);
        Start(*f, 1, 1);
        // Inside the 60 Hz countdown, which runs from 90 to 211, so a ModeFrame that still moves
        // is caught without a change of phase.
        ModeFrame = 100;
        kvmode::Press(0, PAD_START);
        kvmode::Frames(3);
        EXPECT_EQ(race_paused, 1);
        EXPECT_EQ(ModeFrame, 100);
        EXPECT_TRUE(kvmode::Calls("race_update").empty());
        EXPECT_EQ(kvmode::Calls("draw_pause_menu").front(),
                  f == &kVersus ? "draw_pause_menu(1, 0)" : "draw_pause_menu(0, 0)");
    }
}

TEST(RaceFrames, TheEndFadeStepsFromThirtyOrTwentyFive) {
    for (int32_t hz60 : {1, 0}) {
        Start(kTimeAttack, hz60, 4);
        // The level is 10 * (30 - screen_fade) at 60 Hz, with 25 in place of 30 at 50 Hz, by the
        // value the frame starts with. From 32, the frames at 32, 31 and 30 add nothing, 29 gives
        // 10 and 0 gives 300, held to 255. From 26, only 26 and 25 add nothing.
        screen_fade = hz60 ? 32 : 26;
        std::vector<std::string> levels;
        for (int i = 0; i < 40 && !Logged("job 1.21"); ++i) {
            kvmode::ClearLog();
            kvmode::Frames(1);
            const Strings fades = kvmode::Calls("add_screen_fade");
            // The text before the level, with its first argument and the space, is 19 characters
            // long; the level runs to the next comma.
            levels.push_back(fades.empty() ? "-" : fades.front().substr(19, fades.front().find(',', 19) - 19));
        }
        levels.pop_back();  // the replay's first frame
        Strings expected = {"-", "-"};
        if (hz60) expected.push_back("-");
        for (int level = 10; level <= (hz60 ? 300 : 250); level += 10)
            expected.push_back(std::to_string(level > 255 ? 255 : level));
        EXPECT_EQ(levels, expected) << (hz60 ? "60 Hz" : "50 Hz");
    }
}

TEST(RaceFrames, EndingsFadeAndLeaveByTheirModesTables) {
    // Places count from 0. At level 0 place 2 goes on to the replay and place 3 does not; level -7
    // is read as 0 and gives the same split, level 100 as 7, where place 0 passes and place 1
    // fails. Phases 5 and 6 end in race_finish. Fade mode 37 does not by itself mean a replay: the
    // grand prix's phase 6 uses it too.
    struct Case {
        const RaceFrame *f;
        int32_t phase;
        int16_t place;
        int32_t total;   // TotalRaceTime
        int8_t level;    // the grand prix level
        int32_t mode;    // of the end fade
        bool replay;     // job 1.21, else race_finish
    } cases[] = {
        {&kGrandPrix, 4, 2, 0, 0, 37, true},   {&kGrandPrix, 4, 3, 0, 1, 69, false},
        {&kGrandPrix, 4, 1, 0, 2, 37, true},   {&kGrandPrix, 4, 1, 0, 5, 69, false},
        {&kGrandPrix, 4, 0, 0, 6, 37, true},   {&kGrandPrix, 6, 0, -1, 0, 37, false},
        {&kGrandPrix, 5, 9, -1, 0, 69, false},
        // levels from a damaged card or replay are held to 0..7
        {&kGrandPrix, 4, 0, 0, 100, 37, true}, {&kGrandPrix, 4, 1, 0, 100, 69, false},
        {&kGrandPrix, 4, 2, 0, -7, 37, true},  {&kGrandPrix, 4, 3, 0, -7, 69, false},
        {&kTimeAttack, 4, 5, 0, 0, 37, true},  {&kTimeAttack, 5, 0, -1, 0, 69, false},
        {&kVersus, 4, 1, 0, 0, 37, true},      {&kVersus, 5, 0, -1, 0, 69, false},
        {&kVersus, 6, 0, -1, 0, 69, false},    {&kExtraTrial, 4, 0, 0, 0, 37, true},
        {&kExtraTrial, 4, 1, 0, 0, 69, false}, {&kExtraTrial, 5, 0, -1, 0, 69, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.f->name << " phase " << c.phase << " place " << c.place << " level "
                                        << (int)c.level);
        Start(*c.f, 1, c.phase);
        player_cars[0].place = c.place;
        player_cars[1].place = c.place == 0 ? 1 : 0;
        TotalRaceTime = c.total;
        SelectionState.level = c.level;
        // Frames starting at 2, 1 and 0 each add a fade before the mode leaves, hence the three
        // expected below.
        screen_fade = 2;
        for (int i = 0; i < 6 && !Logged("race_finish") && !Logged("job 1.21"); ++i) kvmode::Frames(1);
        const Strings fades = kvmode::Calls("add_screen_fade");
        ASSERT_EQ(fades.size(), 3u);
        for (const std::string &fade : fades)
            EXPECT_EQ(fade.substr(fade.rfind(' ') + 1), std::to_string(c.mode) + ")");
        EXPECT_EQ(Logged("job 1.21"), c.replay);
        EXPECT_EQ(Logged("race_finish"), !c.replay);
        if (c.f == &kGrandPrix) EXPECT_EQ(SelectionState.last_place, (uint8_t)c.place);
        if (c.phase > 3) EXPECT_TRUE(Logged("vibration_off_all"));
        EXPECT_EQ(Logged("sound_all_off"), c.phase == 6);
    }

    // Versus keeps both places, player 2's in the high half; extra trial the
    // place of a finished car.
    Start(kVersus, 1, 4);
    player_cars[0].place = 1;
    player_cars[1].place = 0;
    TotalRaceTime = 0;
    // Entering at 0 makes this the last frame of the end fade, the one that stores the places.
    screen_fade = 0;
    kvmode::Frames(1);
    EXPECT_EQ(versus_race_places(), 0x00000001u);
    Start(kExtraTrial, 1, 4);
    player_cars[0].place = 3;
    TotalRaceTime = 0;
    screen_fade = 0;
    kvmode::Frames(1);
    EXPECT_EQ(extra_trial_race_place(), 3);
}

TEST(RaceFrames, AGrandPrixLostOnTimeShowsPlaceNineAndTheDarkFade) {
    Start(kGrandPrix, 0, 2);
    // One frame of time is left, so the clock runs out in the single frame below. Place 0 at level
    // 0 would otherwise earn the replay; the race_finish expected further down shows that the loss
    // overrides it.
    RaceTimeRemaining = 1;
    SelectionState.level = 0;
    player_cars[0].place = 0;
    order_slots[0].progress = 2500;
    kvmode::Frames(1);
    EXPECT_EQ(race_phase, 5);
    EXPECT_EQ(player_cars[0].place, 9);
    EXPECT_EQ(order_slots[0].progress, 1500);  // a lap length behind
    EXPECT_EQ(screen_fade, 36);  // 37, and the end fade's first step in the same frame
    EXPECT_EQ(kvmode::Calls("sound_fade"), Strings{"sound_fade(0, 33)"});
    for (int i = 0; i < 60 && !Logged("race_finish"); ++i) kvmode::Frames(1);
    EXPECT_TRUE(Logged("race_finish"));
    EXPECT_FALSE(Logged("job 1.21"));
    for (const std::string &fade : kvmode::Calls("add_screen_fade")) EXPECT_NE(fade.find(", 69)"), std::string::npos);
    EXPECT_EQ(SelectionState.last_place, 9);
}

TEST(RaceFrames, ATimeAttackRunIsAbandonedFacingBackOrALapBehind) {
    // A car faces back when wrong_way and ReverseCourse differ, so both set cancel out and the run
    // goes on. Facing back ends the run in the lap 0 rows; the row in lap 1 with progress 500
    // carries on. A car in lap 2 is abandoned at -1000, exactly one lap_length behind, but not at
    // -999.
    struct Case {
        int32_t hz60;
        int16_t wrong_way, reverse, lap;
        int32_t progress;
        const char *sound;  // null: the run goes on
    } cases[] = {
        {1, 1, 0, 0, 0, "sound_fade(0, 86)"},  {0, 1, 0, 0, 0, "sound_fade(0, 71)"},
        {1, 0, 1, 0, 0, "sound_fade(0, 86)"},  {1, 1, 1, 0, 0, nullptr},
        {1, 1, 0, 1, 500, nullptr},            {1, 0, 0, 2, -1000, "sound_fade(0, 86)"},
        {1, 0, 0, 2, -999, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "wrong way " << c.wrong_way << " reverse " << c.reverse << " lap " << c.lap
                                        << " progress " << c.progress);
        Start(kTimeAttack, c.hz60, 2);
        player_cars[0].wrong_way = c.wrong_way;
        ReverseCourse = c.reverse;
        player_cars[0].lap_count = c.lap;
        player_cars[0].course_distance = c.progress;
        kvmode::Frames(1);
        EXPECT_EQ(race_phase, c.sound ? 5 : 2);
        EXPECT_EQ(kvmode::Calls("sound_fade"), c.sound ? Strings{c.sound} : Strings{});
        if (c.sound) EXPECT_EQ(screen_fade, c.hz60 ? 90 : 75);
    }
}

// Puts the car on the next lap's line and counts.
void Cross(void (*step)(car_record *), car_record &car) {
    // The next line lies at lap_count * lap_length: in lap 2 that is 2000, and 1999 does not
    // count. Lap 0 has its line at 0, so the first crossing starts lap 1. The step is called
    // directly, without running a frame.
    car.course_distance = car.lap_count * lap_length;
    step(&car);
}

TEST(RaceFrames, VersusAnnouncesEachLapOncePerRaceAndFinishes) {
    Start(kVersus, 1, 2);
    NumLaps = 5;
    player_cars[0].lap_count = player_cars[1].lap_count = 0;
    std::vector<Strings> phrases;
    // Five laps need six crossings: the first enters lap 1, the fifth enters the last lap and
    // saves the car states, and the sixth finishes with lap_count at 6.
    for (int lap = 1; lap <= 6; ++lap) {
        kvmode::ClearLog();
        Cross(versus_lap_step, player_cars[0]);
        EXPECT_EQ(player_cars[0].lap_count, lap);
        phrases.push_back(kvmode::Calls("sound_voice_queue"));
        EXPECT_EQ(Logged("save_car_states"), lap == 5) << lap;
        if (lap < 6) EXPECT_EQ(lap_cue_flag, 0) << lap;
    }
    EXPECT_EQ(phrases, (std::vector<Strings>{{},
                                             {"sound_voice_queue(6, 0)"},
                                             {"sound_voice_queue(7, 0)"},
                                             {"sound_voice_queue(8, 0)"},
                                             {"sound_voice_queue(15, 0)"},
                                             {"sound_voice_queue(19, 1)"}}));
    // A phrase marks itself at bit phrase + 3: 6 sets 0x200, 7 sets 0x400, 8 sets 0x800 and 15
    // sets 0x40000. The closing phrase 19 leaves no mark. The marks outlast player 1's laps, and
    // player 2's same crossings below stay silent.
    EXPECT_EQ(RaceVoiceFlags, 0x40000u | 0x200u | 0x400u | 0x800u);
    EXPECT_EQ(race_phase, 4);
    EXPECT_EQ(lap_cue_flag, -1);
    EXPECT_EQ(screen_fade, 90);
    EXPECT_EQ(TotalRaceTime, 0);
    EXPECT_EQ(kvmode::Calls("sound_fade"), Strings{"sound_fade(0, 41)"});

    // The second player's crossings: no announcement again, the replay save
    // on its final lap, no second finish.
    kvmode::ClearLog();
    for (int lap = 1; lap <= 6; ++lap) Cross(versus_lap_step, player_cars[1]);
    EXPECT_TRUE(kvmode::Calls("sound_voice_queue").empty());
    EXPECT_EQ(kvmode::Calls("save_car_states").size(), 1u);
    EXPECT_TRUE(kvmode::Calls("sound_fade").empty());

    // Short of the line, or past the last lap, nothing counts.
    player_cars[0].lap_count = 2;
    player_cars[0].course_distance = 1999;
    versus_lap_step(&player_cars[0]);
    EXPECT_EQ(player_cars[0].lap_count, 2);
    // lap_count is 6 here, already above the five laps, so even a distance far past its line adds
    // nothing.
    player_cars[1].course_distance = 100000;
    versus_lap_step(&player_cars[1]);
    EXPECT_EQ(player_cars[1].lap_count, 6);
}

TEST(RaceFrames, ExtraTrialAnnouncesEveryTimeAndSavesEarlierOnCoursesSixAndSeven) {
    // Start sets three laps, so the fourth crossing finishes. The car states are saved on entering
    // lap 3 on course 0, but one lap earlier on courses 6 and 7.
    for (int16_t course : {0, 6, 7}) {
        SCOPED_TRACE(testing::Message() << "course " << course);
        Start(kExtraTrial, 0, 2);
        CourseIndex = course;
        for (int race = 0; race < 2; ++race) {  // the same crossings twice: announced both times
            player_cars[0].lap_count = 0;
            race_phase = 2;
            Strings phrases, saves;
            for (int lap = 1; lap <= 4; ++lap) {
                kvmode::ClearLog();
                Cross(extra_trial_lap_step, player_cars[0]);
                for (const std::string &p : kvmode::Calls("sound_voice_queue")) phrases.push_back(p);
                if (Logged("save_car_states")) saves.push_back(std::to_string(lap));
            }
            EXPECT_EQ(phrases, (Strings{"sound_voice_queue(7, 0)", "sound_voice_queue(8, 0)",
                                        "sound_voice_queue(15, 0)", "sound_voice_queue(19, 1)"}));
            EXPECT_EQ(saves, Strings{course == 0 ? "3" : "2"});
            EXPECT_EQ(race_phase, 4);
            EXPECT_EQ(screen_fade, 75);
        }
        // No phrase is marked as spoken, in contrast to versus, and the second race's phrases
        // match the first's.
        EXPECT_EQ(RaceVoiceFlags, 0u);
    }
}

// The cars and words of a running frame: phase 2 at ModeFrame 301.
void Running(const RaceFrame &f) {
    Start(f, 1, 2);
    // The frame counts this up before use, so the lists below show 301; in the same way
    // ScreenFrame 10 appears as 11 in race_rear_mirror and 5000 units of time as 4999.
    ModeFrame = 300;
    ScreenFrame = 10;
    RaceTimeRemaining = 5000;
    car_record &one = player_cars[0], &two = player_cars[1];
    one.speed = 730;  // shown as 100
    one.gear = 3;
    one.place = 2;
    two.speed = 365;  // 50
    two.gear = 2;
    two.place = 0;
    PlayerDisplayRpm[0] = 4000;
    PlayerThrottleLoad[0] = 50;
    PlayerDisplayRpm[1] = 3000;
    PlayerThrottleLoad[1] = 20;
}

// Each list is the whole log of one frame compared in order, so an added, dropped or moved call
// fails. race_update takes the value that the mode has as its kind: 1, 0, 2 and 6. Where the
// engine runs differs: after the HUD calls in grand prix and time attack, before them in versus
// and extra trial.
TEST(RaceFrames, EachRunningFrameCallsInItsOrder) {
    Running(kGrandPrix);
    EXPECT_EQ(OneFrame(), (Strings{
        "setup_viewport(0)", "race_lap_times(0)", "draw_start_signal(0, 301)", "play_start_cues(301)",
        "race_sort_order", "race_final_lap_cue(0)", "draw_hud_lap_list", "draw_time_left(4999)",
        "draw_hud_needle(4000, 0)", "draw_hud_frame(0)", "draw_hud_speed(100, 0)", "draw_hud_gear(3, 0)",
        "hud_position_digit(2, 0)", "draw_hud_course_map(0)", "draw_steer_meter(0, 0)", "hud_final_lap_mark(0)",
        "link_hud_sprites(1)", "race_update(1)", "camera_follow", "track_objects_update(0)",
        "camera_update_matrix", "draw_cars(0)", "render_race_course(0)", "draw_track_objects(0)", "draw_course(0)",
        "race_rear_mirror(11)", "snd_channel_set_engine(4000, 50, 0)"}));

    // No time left, position digit or rear mirror here, and track_objects_update comes before
    // camera_follow, the reverse of the grand prix.
    Running(kTimeAttack);
    EXPECT_EQ(OneFrame(), (Strings{
        "race_lap_times(0)", "draw_hud_lap_split(0)", "race_sort_order", "draw_start_signal(0, 301)",
        "play_start_cues(301)", "race_final_lap_cue(0)", "draw_hud_lap_list", "draw_hud_needle(4000, 0)",
        "draw_hud_frame(0)", "draw_hud_speed(100, 0)", "draw_hud_gear(3, 0)", "draw_hud_course_map(0)",
        "draw_steer_meter(0, 0)", "link_hud_sprites(0)", "race_update(0)", "track_objects_update(0)",
        "camera_follow", "camera_update_matrix", "draw_cars(0)", "render_race_course(0)", "draw_track_objects(0)",
        "draw_course(0)", "snd_channel_set_engine(4000, 50, 0)"}));

    Running(kVersus);
    // The digit shown is the rank between the two players, not the place in the field: 3 is ahead
    // of 5, so player 2 gets 0 and player 1 gets 1.
    player_cars[0].place = 5;  // the order's places: player 2 ahead
    player_cars[1].place = 3;
    // One sort and one race_update serve both views. After the HUD, each view sets its viewport,
    // moves its camera and draws its scene before the next one starts, as the views share one
    // view_record.
    EXPECT_EQ(OneFrame(), (Strings{
        "race_sort_order", "race_update(2)", "draw_start_signal(1, 301)", "play_start_cues(301)",
        "draw_hud_speed(100, 0)", "draw_hud_rpm_digits(4000, 0)", "draw_hud_gear(3, 0)", "hud_position_digit(1, 0)",
        "draw_time_left_view(4999, 0)", "draw_hud_laps(1, 1)", "draw_hud_course_map(1)", "draw_steer_meter(1, 1)",
        "hud_final_lap_mark(1)", "draw_hud_speed(50, 1)", "draw_hud_rpm_digits(3000, 1)", "draw_hud_gear(2, 1)",
        "hud_position_digit(0, 1)", "draw_time_left_view(4999, 1)", "draw_hud_laps(2, 1)", "draw_hud_course_map(2)",
        "draw_steer_meter(1, 2)", "hud_final_lap_mark(2)", "draw_split_divider(0)", "draw_hud_frame(2)",
        "link_hud_sprites(2)", "setup_viewport(2)", "camera_follow", "camera_update_matrix", "draw_cars(2)",
        "render_race_course(2)", "draw_track_objects(0)", "draw_course(2)", "track_objects_update(0)",
        "snd_channel_set_engine(4000, 50, 0)", "setup_viewport(3)", "camera_follow", "camera_update_matrix",
        "draw_cars(3)", "render_race_course(3)", "draw_track_objects(0)", "draw_course(3)", "track_objects_update(0)",
        "snd_channel_set_engine(3000, 20, 1)"}));

    Running(kExtraTrial);
    EXPECT_EQ(OneFrame(), (Strings{
        "setup_viewport(0)", "race_sort_order", "draw_start_signal(0, 301)", "play_start_cues(301)",
        "race_final_lap_cue(0)", "race_update(6)", "draw_hud_speed(100, 0)", "draw_hud_gear(3, 0)",
        "hud_position_digit(2, 0)", "draw_hud_needle(4000, 0)", "draw_time_left_view(4999, 0)", "draw_hud_laps(0, 1)",
        "draw_hud_course_map(0)", "draw_steer_meter(0, 0)", "hud_final_lap_mark(1)", "draw_hud_frame(0)",
        "link_hud_sprites(4)", "camera_follow", "camera_update_matrix", "draw_cars(0)", "render_race_course(0)",
        "track_objects_update(0)", "draw_track_objects(0)", "draw_course(0)", "race_rear_mirror(11)",
        "snd_channel_set_engine(4000, 50, 0)"}));
}

// view_record is one record used by both views in turn. position.x counts the steps of the logged
// camera fake, so 3 after three frames means that each view's state was put back before its step;
// a record simply carried over would reach 6.
TEST(RaceFrames, EachVersusViewKeepsItsOwnCameraPausedOrNot) {
    Start(kVersus, 1, 2);
    kvmode::Frames(3);
    // Each view's camera moved once a frame: three, not six steps.
    EXPECT_EQ(view_record.position.x, 3);
    EXPECT_EQ(view_record.position.z, 1);  // the last view's, on player 2's car
    kvmode::Press(0, PAD_START);
    kvmode::Frames(2);
    EXPECT_EQ(race_paused, 1);
    EXPECT_EQ(view_record.position.x, 5);  // the cameras still follow while paused
    EXPECT_EQ(kvmode::Calls("camera_follow").size(), 10u);
}

TEST(RaceFrames, TheWrongWayLabelByMode) {
    // Grand prix and time attack show the label when wrong_way and ReverseCourse differ. The extra
    // trial rows follow wrong_way alone, and the versus row fits that too. A time attack run in
    // phase 5 shows none, although the car faces back.
    struct Case {
        const RaceFrame *f;
        int16_t wrong_way, reverse;
        int32_t phase;
        const char *label;  // null: none
    } cases[] = {
        {&kGrandPrix, 1, 0, 2, "draw_hud_label(0)"}, {&kGrandPrix, 0, 1, 2, "draw_hud_label(0)"},
        {&kGrandPrix, 1, 1, 2, nullptr},             {&kTimeAttack, 0, 1, 2, "draw_hud_label(0)"},
        {&kTimeAttack, 1, 0, 5, nullptr},            {&kExtraTrial, 1, 1, 2, "draw_hud_label(0)"},
        {&kExtraTrial, 0, 1, 2, nullptr},            {&kVersus, 1, 1, 2, "draw_hud_label(1)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.f->name << " wrong way " << c.wrong_way << " reverse " << c.reverse);
        Start(*c.f, 1, c.phase);
        player_cars[0].lap_count = 1;
        player_cars[0].wrong_way = c.wrong_way;
        ReverseCourse = c.reverse;
        // Well above 30, so the phase 5 row neither fades nor leaves during its frame.
        screen_fade = 60;
        kvmode::Frames(1);
        EXPECT_EQ(kvmode::Calls("draw_hud_label"), c.label ? Strings{c.label} : Strings{});
    }
}

TEST(RaceFrames, TheGrandPrixLetterboxClosesBySixteenLinesAFrame) {
    Start(kGrandPrix, 0, 0);
    letterbox_height = 40;
    // Each area uses the height from before the frame's step: a top of 40 leaves 256 - 2 * 40 =
    // 176 lines, then 24 leaves 208 and 8 leaves 240.
    const char *areas[] = {"add_area(0, 702, 0, 40, 320, 176)", "add_area(0, 702, 0, 24, 320, 208)",
                           "add_area(0, 702, 0, 8, 320, 240)", "add_area(0, 702, 0, 0, 320, 256)"};
    // The height after each step: 8 - 16 is held to 0. Background clearing goes off in the frame
    // that reaches 0, not one later, though that frame's area still has its bars.
    const int32_t left[] = {24, 8, 0, 0};
    const uint8_t clear[] = {1, 1, 0, 0};
    for (int i = 0; i < 4; ++i) {
        kvmode::ClearLog();
        kvmode::Frames(1);
        EXPECT_EQ(kvmode::Calls("add_area"), (Strings{areas[i], "add_area(0, 1, 0, 0, 320, 256)"})) << i;
        EXPECT_EQ(letterbox_height, left[i]) << i;
        EXPECT_EQ(draw_buffer[0].draw_env.isbg, clear[i]) << i;
        EXPECT_EQ(draw_buffer[1].draw_env.isbg, clear[i]) << i;
    }
    EXPECT_EQ(kvmode::Calls("race_intro_sequence").size(), 1u);
}

} // namespace
