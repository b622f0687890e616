// The after-race replay's jobs: the start (hook 1, the saved cars and race
// phase back, the per-race models kept, the versus camera car), the fade-in
// with the music and the blinking mark, the skip and buffer-end fades, the
// replay's own lap check with the finish's fade, the end of the closing
// fade with and without the front end's hook table, and a grand prix on the
// generated course recorded from the last-lap save and replayed car record
// for car record. The sound calls, the results and the race frame are
// recorded through linker wraps (the race frame and the camera also run for
// real where a test asks); the picture is read from the ordering table.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "frontend/startup.h"
#include "game/core/common_record.h"
#include "game/core/frame_loop.h"
#include "game/core/game_maths.h"
#include "game/core/game_words.h"
#include "game/game_globals.h"
#include "game/race/car_record.h"
#include "game/race/car_road.h"
#include "game/race/controls.h"
#include "game/race/course.h"
#include "game/race/cpu_setup.h"
#include "game/race/player_car.h"
#include "game/race/race_control.h"
#include "game/race/race_frame.h"
#include "game/race/race_laps.h"
#include "game/race/race_order.h"
#include "game/race/replay_input.h"
#include "game/race/replay_jobs.h"
#include "game/race/rubber_band.h"
#include "game/race/track_objects.h"
#include "game/race/vibration.h"
#include "game/render3d/car_parts.h"
#include "game/sound/sound.h"
#include "game/widescreen.h"
#include "cars_on_road_fixture.h"
#include "game_data.h"
#include "ot_reader.h"
#include "test_course.h"

namespace {

struct Calls {
    std::vector<std::pair<int32_t, int32_t>> sound_fades;   // (level, frames)
    int finishes = 0, releases = 0, race_frames = 0, music_plays = 0, afterimages = 0;
    int hook_starts = 0, hook_ends = 0;
} g;
bool g_real_race = false;          // race_update runs for real
int32_t g_hook_answer = 0;
uint32_t g_rand_state = 1;         // the test's own random numbers, so that their state can be kept

} // namespace

extern "C" {
void __wrap_sound_fade(int32_t level, int32_t frames) { g.sound_fades.push_back({level, frames}); }
void __wrap_race_finish(void) { ++g.finishes; }
void __wrap_sound_free_race_banks(void) { ++g.releases; }
void __wrap_cd_music_play(int32_t repeat) {
    EXPECT_EQ(repeat, 0);
    ++g.music_plays;
}
void __wrap_replay_afterimage_toggle(void) { ++g.afterimages; }
void __real_race_update(int32_t type);
void __wrap_race_update(int32_t type) {
    ++g.race_frames;
    if (g_real_race) __real_race_update(type);
}
int __wrap_psx_rand(void) {
    g_rand_state = g_rand_state * 1103515245u + 12345u;
    return (int)((g_rand_state >> 16) & 0x7FFF);
}
}

namespace {

void HookStart(void) { ++g.hook_starts; }
int32_t HookEnd(void) {
    ++g.hook_ends;
    return g_hook_answer;
}
const ReplayGameHooks kHooks = {nullptr, HookStart, HookEnd};

struct ReplayJobsTest : ::testing::Test {
    void SetUp() override {
        g = Calls{};
        g_real_race = false;
        g_hook_answer = 0;
        job_hook = nullptr;
        memset(player_cars, 0, sizeof player_cars);
        memset(pad_records, 0, sizeof pad_records);
        GameModeType = 1;
        NumLaps = 3;
        NumCars = 2;
        race_cars[0] = &player_cars[0];
        race_cars[1] = &player_cars[1];
        video_60hz = 1;
        region_id = 0;
        lap_length = 1000;
        race_phase = 2;
        ModeFrame = ScreenFrame = 0;
        track_objects = nullptr;
        track_object_states = nullptr;
        track_object_count = 0;
        race_replay_setup(REPLAY_TYPE_ONE_PLAYER, REPLAY_INPUT_OFF);
        replay_input_mode = REPLAY_INPUT_PLAY;
        screen_fade = -1;
        job_mode = 1;
        job_state = 22;
        Fresh();
    }
    void TearDown() override { job_hook = nullptr; }
    static void Fresh() {
        frame_half = 0;
        cur_frame = &draw_buffer[0];
        ClearOTagR(cur_frame->ot[0], OT_ENTRIES);
        ClearOTagR(cur_frame->ot[1], OT_ENTRIES);
        prim_cursor = cur_frame->prim_area;
        cur_ot = cur_frame->ot[0];
    }
    // One frame of job 1.22 at frame index `frame` on a fresh frame half.
    static void RunAt(uint32_t frame) {
        Fresh();
        replay_input_frame = frame;
        job_replay_run();
    }
    // The fade tiles drawn (semi-transparent tiles 0x62) and their grey.
    static std::vector<uint32_t> Fades() {
        std::vector<uint32_t> greys;
        for (const kvot::Packet &p : kvot::ReadTable(*cur_frame, 0).packets)
            if (!p.words.empty() && p.words[0] >> 24 == 0x62) greys.push_back(p.words[0] & 0xFF);
        return greys;
    }
    static int Marks() {
        int n = 0;
        for (const kvot::Packet &p : kvot::ReadTable(*cur_frame, 0).packets)
            if (p.words.size() >= 4 && p.words[0] >> 24 == 0x65 && p.words[1] == (16u << 16 | 16u) &&
                p.words[3] == (12u << 16 | 76u) && (p.words[2] & 0xFFFF) == (192u << 8 | 100u))
                ++n;
        return n;
    }
    static bool MaskBitAtTheBack() {
        for (const kvot::Packet &p : kvot::AtEntry(kvot::ReadTable(*cur_frame, 0), 0, 703))
            for (uint32_t w : p.words)
                if (w == 0xE6000001) return true;
        return false;
    }
};

// ---- the start ----

TEST_F(ReplayJobsTest, TheStartPutsTheSavedRaceBackForPlayBack) {
    GameModeType = 2;
    race_replay_setup(REPLAY_TYPE_TWO_PLAYERS, REPLAY_INPUT_OFF);
    player_cars[0].course_distance = 500;
    player_cars[1].course_distance = 900;
    player_cars[0].speed = 111;
    player_cars[1].flags = 0x1110;   // more than 16: only the low byte comes back
    race_phase = 3;
    save_car_states();
    player_cars[0].speed = 999;
    player_cars[0].course_distance = 5000;
    race_phase = 4;
    // A per-race model that chose its variant, and a plain object.
    track_object objects[2] = {};
    objects[0].effect_kind = TRACK_EFFECT_RACE_MODEL;
    objects[1].effect_kind = 3;
    track_object_state states[2] = {};
    states[0].variant = states[1].variant = 12;
    states[0].active = states[1].active = 1;
    track_objects = objects;
    track_object_states = states;
    track_object_count = 2;
    job_hook = &kHooks;
    set_model_clut(-1);   // as the race left it

    job_replay_start();
    EXPECT_EQ(g.hook_starts, 1);
    EXPECT_EQ(replay_input_mode, (uint32_t)REPLAY_INPUT_PLAY);
    EXPECT_EQ(replay_input_frame, 0u);
    EXPECT_EQ(player_cars[0].speed, 111);
    EXPECT_EQ(player_cars[1].flags, 0x10);
    EXPECT_EQ(race_phase, 3);
    EXPECT_EQ(states[0].variant, 12);
    EXPECT_EQ(states[1].variant, 0);
    EXPECT_EQ(states[0].active, 0);
    EXPECT_EQ(part_list_page, 10) << "the car part lists on again";
    EXPECT_EQ(replay_camera_car, 1) << "car 0 (500) is behind car 1 (900)";
    EXPECT_EQ(screen_fade, -1);
    EXPECT_EQ(job_mode, 1);
    EXPECT_EQ(job_state, 22);
    EXPECT_EQ(job_arg, 0);
    EXPECT_EQ(Fades(), std::vector<uint32_t>(4, 255));

    // Other kinds follow car 0; without a hook table the start runs alike.
    GameModeType = 1;
    job_hook = nullptr;
    job_replay_start();
    EXPECT_EQ(replay_camera_car, 0);
    EXPECT_EQ(g.hook_starts, 1);
}

TEST_F(ReplayJobsTest, VersusCameraCarIsChosenAgainEvery256Frames) {
    GameModeType = 3;
    player_cars[0].course_distance = 100;
    player_cars[1].course_distance = 50;
    replay_camera_car = 1;
    RunAt(255);
    EXPECT_EQ(replay_camera_car, 1);
    RunAt(256);
    EXPECT_EQ(replay_camera_car, 0);
    player_cars[0].course_distance = 10;
    RunAt(512);
    EXPECT_EQ(replay_camera_car, 1);
}

// ---- one frame of the replay ----

TEST_F(ReplayJobsTest, FadeInMusicMarkAndMaskBitByFrame) {
    struct Case {
        int32_t hz60;
        uint32_t frame;
        std::vector<uint32_t> fade;
        int afterimage, music, mark;
        bool mask;
    } cases[] = {
        {1, 0, {255, 255, 255, 255}, 0, 0, 0, false},   // (30 - 0) x 10, held to 255
        {1, 1, {255, 255, 255, 255}, 0, 0, 1, false},
        {1, 10, {200, 200, 200, 200}, 0, 1, 1, false},
        {1, 29, {10, 10, 10, 10}, 0, 0, 0, false},      // 29 x 128 = 3712: negative
        {1, 30, {}, 1, 0, 0, true},                      // 30 x 128 = 3840: the sine is negative
        {1, 64, {}, 1, 0, 0, true},                      // 8192 & 0xF80 = 0
        {1, 65, {}, 1, 0, 1, true},
        {0, 24, {10, 10, 10, 10}, 0, 0, 0, false},
        {0, 25, {}, 1, 0, 0, true},
    };
    for (const Case &c : cases) {
        video_60hz = c.hz60;
        g = Calls{};
        RunAt(c.frame);
        const std::string at = std::to_string(c.frame) + (c.hz60 ? " at 60 Hz" : " at 50 Hz");
        EXPECT_EQ(Fades(), c.fade) << at;
        EXPECT_EQ(g.afterimages, c.afterimage) << at;
        EXPECT_EQ(g.music_plays, c.music) << at;
        EXPECT_EQ(Marks(), c.mark) << at;
        EXPECT_EQ(MaskBitAtTheBack(), c.mask) << at;
        EXPECT_EQ(g.race_frames, 1) << at;
    }
}

TEST_F(ReplayJobsTest, SkipAndBufferEndFadesStartWhenNoFadeRuns) {
    struct Case {
        int32_t hz60;
        uint32_t frame;
        uint32_t edge;
        int16_t fade_before;
        int16_t fade_after;
        std::vector<std::pair<int32_t, int32_t>> sound;
    } cases[] = {
        {1, 0, 0x0800, -1, 45, {{0, 41}}},     // Start in the first frame
        {0, 0, 0x0020, -1, 37, {{0, 33}}},     // confirm at 50 Hz
        {1, 3509, 0, -1, -1, {}},
        {1, 3510, 0, -1, 45, {{0, 41}}},       // 90 frames before the end of 3,600
        {0, 3524, 0, -1, -1, {}},
        {0, 3525, 0, -1, 37, {{0, 33}}},       // 75 before the end
        {1, 100, 0x0800, 20, 20, {}},          // a running fade is left alone
    };
    for (const Case &c : cases) {
        video_60hz = c.hz60;
        g = Calls{};
        screen_fade = c.fade_before;
        pad_records[0].edges[0] = c.edge;
        replay_input_frame = c.frame;
        replay_lap_check();
        EXPECT_EQ(screen_fade, c.fade_after) << c.frame << " " << c.edge;
        EXPECT_EQ(g.sound_fades, c.sound) << c.frame << " " << c.edge;
    }
    // In the job, the fade starts at once and counts down from the next frame.
    video_60hz = 1;
    screen_fade = -1;
    pad_records[0].edges[0] = 0x0800;
    RunAt(0);
    EXPECT_EQ(screen_fade, 45);
    pad_records[0].edges[0] = 0;
    RunAt(1);
    EXPECT_EQ(screen_fade, 44);
}

TEST_F(ReplayJobsTest, TheLapCheckEndsTheRaceWithTheFinishFade) {
    struct Case {
        int32_t hz60;
        uint16_t flags;
        int16_t laps;
        int32_t progress, phase, fade_before;
        int16_t laps_after;
        int32_t phase_after, fade_after;
        std::vector<std::pair<int32_t, int32_t>> sound;
    } cases[] = {
        {1, 0x110, 3, 3000, 2, -1, 4, 4, 90, {{0, 86}}},
        {0, 0x110, 3, 3000, 3, -1, 4, 4, 75, {{0, 71}}},
        {1, 0x110, 3, 2999, 2, -1, 3, 2, -1, {}},
        {1, 0x110, 2, 2000, 2, -1, 3, 2, -1, {}},          // a lap, not the last
        {1, 0x110, 4, 9000, 2, -1, 4, 2, -1, {}},          // past NumLaps: no more laps
        {1, 0x110, 3, 3000, 4, -1, 4, 4, -1, {}},          // already finished
        {1, 0x110, 3, 3000, 1, 30, 4, 4, 30, {}},          // a fade runs: the phase moves, no new fade
        {1, 15, 3, 3000, 2, -1, 3, 2, -1, {}},             // a computer car is not checked
    };
    for (const Case &c : cases) {
        video_60hz = c.hz60;
        g = Calls{};
        NumCars = 1;
        player_cars[0].flags = c.flags;
        player_cars[0].lap_count = c.laps;
        player_cars[0].course_distance = c.progress;
        race_phase = c.phase;
        screen_fade = (int16_t)c.fade_before;
        replay_input_frame = 100;
        replay_lap_check();
        EXPECT_EQ(player_cars[0].lap_count, c.laps_after) << c.laps << " " << c.progress;
        EXPECT_EQ(race_phase, c.phase == 1 && c.fade_before >= 0 ? 1 : c.phase_after) << c.laps << " " << c.progress;
        EXPECT_EQ(screen_fade, c.fade_after) << c.laps << " " << c.progress;
        EXPECT_EQ(g.sound_fades, c.sound) << c.laps << " " << c.progress;
    }
}

TEST_F(ReplayJobsTest, TheClosingFadeEndsInTheResultsUnlessALoadedReplayWaits) {
    struct Case {
        const ReplayGameHooks *hooks;
        int32_t answer;
        int finishes, hook_ends, race_frames;
        int16_t fade_after;
        std::vector<uint32_t> fades;
    } cases[] = {
        {nullptr, 0, 1, 0, 1, -1, {255, 255, 255, 255}},   // (30 + 1) x 10, held
        {&kHooks, 0, 1, 1, 1, -1, {255, 255, 255, 255}},
        {&kHooks, 1, 0, 1, 0, 0, {255, 255, 255, 255}},    // a full fade only; asked again next frame
    };
    for (const Case &c : cases) {
        g = Calls{};
        job_hook = c.hooks;
        g_hook_answer = c.answer;
        screen_fade = 0;
        RunAt(200);
        EXPECT_EQ(g.releases, 1);
        EXPECT_EQ(g.finishes, c.finishes);
        EXPECT_EQ(g.hook_ends, c.hook_ends);
        EXPECT_EQ(g.race_frames, c.race_frames);
        EXPECT_EQ(screen_fade, c.fade_after);
        EXPECT_EQ(Fades(), c.fades);
    }
    // Counting down: no fade until the counter is below 30.
    job_hook = nullptr;
    screen_fade = 31;
    RunAt(200);
    EXPECT_EQ(screen_fade, 30);
    EXPECT_TRUE(Fades().empty());
    RunAt(201);
    EXPECT_EQ(Fades(), std::vector<uint32_t>(4, 10));
    EXPECT_EQ(g.finishes, 0);
}

TEST_F(ReplayJobsTest, EnginesTakeThePlayersWordsAndMotorsStop) {
    PlayerDisplayRpm[0] = 7000;
    PlayerDisplayRpm[1] = 3000;
    PlayerThrottleLoad[0] = 3;
    PlayerThrottleLoad[1] = 1;
    pad_motors[0].pattern_a = pad_motors[1].values[0] = 9;
    pad_records[0].force_active = pad_records[1].force_active = 1;
    pad_records[0].force_level = 15;
    RunAt(100);
    EXPECT_EQ(SoundRecord.channels[0].engine_speed, 7000);
    EXPECT_EQ(SoundRecord.channels[0].tone_row, 3);
    EXPECT_EQ(SoundRecord.channels[1].engine_speed, 3000);
    EXPECT_EQ(SoundRecord.channels[1].tone_row, 1);
    for (int p = 0; p < 2; ++p) {
        EXPECT_EQ(pad_motors[p].pattern_a, 0) << p;
        EXPECT_EQ(pad_motors[p].values[0], 0) << p;
        EXPECT_EQ(pad_records[p].force_active, 0) << p;
        EXPECT_EQ(pad_records[p].force_level, 0) << p;
    }
}

// ---- a whole replay ----

// A gear row: ratio, speed ratio, 21 torque points, up- and down-shift speeds.
std::vector<int16_t> GearEntry(int32_t gear, int16_t ratio, int16_t speed_ratio, int16_t up, int16_t down) {
    std::vector<int16_t> e(30, 0);
    e[0] = ratio;
    e[1] = speed_ratio;
    for (int i = 0; i < GEAR_TORQUE_POINTS; ++i) e[2 + i] = (int16_t)(gear == 1 ? 100 + 10 * i : 200 + 20 * i);
    e[26] = up;
    e[27] = down;
    return e;
}

kvdata::Bytes PlayerParameters() {
    const int32_t words[CAR_PARAM_WORDS] = {1000, 256, 256, 64, 1000, 1, 100, 1000, 8, 50, 500, 250, 4, 100, 2, 56};
    kvdata::Bytes b = kvdata::CarParameterRecord(
        3, {std::vector<int16_t>(30, 0), GearEntry(1, 344, 60, 400, 0), GearEntry(2, 861, 150, 900, 300),
            GearEntry(3, 1722, 300, 32767, 700)});
    memcpy(b.data(), words, sizeof words);
    return b;
}

kvdata::Bytes DriverData() {
    std::vector<kvdata::CpuDriver> rows;
    for (int r = 0; r < 11; ++r) {
        kvdata::CpuDriver d;
        d.top_speed = 1400 + 10 * r;
        d.gears = 4;
        const int16_t powers[6] = {900, 700, 520, 400, 300, 200};
        const int16_t bounds[6] = {500, 900, 1250, 1500, 1600, 1700};
        for (int k = 0; k < 6; k++) {
            d.scaled[k] = (int16_t)(powers[k] + 10 * r);
            d.plain[k] = (int16_t)(bounds[k] + 10 * r);
        }
        d.plain[6] = (int16_t)(80 + r);
        d.plain[7] = (int16_t)(220 + r);
        d.plain[8] = (int16_t)(30 + r);
        d.value_38 = (int16_t)(-2000 - r);
        d.value_40 = 1900 + r;
        d.value_44 = (int16_t)(1024 + r);
        d.value_46 = (int16_t)(r % 2 == 0);
        rows.push_back(d);
    }
    return kvdata::CpuDataFile(rows);
}

// The player's pad: the accelerator held, steering towards the course's
// centre line some segments ahead with the digital pad.
void DrivePad(const car_record &car) {
    const track_segment &aim = track_segments[(car.segment + kvcourse::kSegments - 12) % kvcourse::kSegments];
    const int32_t error = angle_delta(car.heading_target, 1024 - angle_atan2(aim.x - car.x, aim.z - car.z));
    const uint16_t *row = button_map[0][0];
    uint16_t held = row[BUTTON_ACCELERATE];
    if (error > 16) held |= row[BUTTON_STEER_RIGHT];
    if (error < -16) held |= row[BUTTON_STEER_LEFT];
    pad_records[0].previous = pad_records[0].held;
    pad_records[0].held = held;
}

TEST_F(ReplayJobsTest, AGrandPrixReplayedFromTheLastLapSaveGivesTheSameCarsFrameByFrame) {
    kvcourse::Install();
    // The burst of the generated course draws random numbers at its restarts,
    // which the replay's clear moves; it is masked off here so that putting
    // back the random numbers' state is all the replay lacks.
    const_cast<track_object *>(track_objects)[2].game_kind_mask = 0;
    for (int s = 0; s < 4; s++) car_spec[s] = kvroad::CarData();
    const kvdata::Bytes drivers = DriverData(), parameters = PlayerParameters();
    set_cpu_data_block(drivers.data());
    cpu_data_block_records = 11;
    GameModeType = 1;
    NumLaps = 1;   // the last lap begins at the first crossing of the line
    SelectedTeamIndex = 0;
    const uint16_t order[8] = {1, 2, 3, 4, 5, 6, 7, 0};
    memcpy(common_record.grid_order, order, sizeof order);
    apply_button_layouts();

    memset(player_cars, 0, sizeof player_cars);
    car_record &car = player_cars[0];
    reset_car_record(&car);
    car.params = parameters.data();
    car.gear_table = const_cast<uint8_t *>(parameters.data()) + kvdata::CAR_GEAR_TABLE;
    car.flags = 0x10;   // player-driven, control slot 0 (no in-car view, which the replay drops)
    car.gear = 1;
    car.driver.controlled.handling = HANDLING_WHEELSPIN;
    car.driver.controlled.yaw_rate_divisor = 8;
    car.driver.controlled.drift_threshold = 20000;
    car.driver.controlled.drive_force_limit = 2190;
    place_car_on_grid(&car, 7);
    car.heading_target = car.yaw;
    InitComCar(7);
    race_cars[0] = &car;
    for (int k = 0; k < 7; k++) race_cars[k + 1] = &cpu_cars[k];
    NumCars = 8;
    memset(&rubber_band_state, 0, sizeof rubber_band_state);
    race_replay_setup(REPLAY_TYPE_ONE_PLAYER, REPLAY_INPUT_OFF);
    clear_track_objects(0);
    g_real_race = true;
    g_rand_state = 77;

    // The race until the last lap's save, then 300 recorded frames.
    constexpr int kFrames = 300;
    uint32_t rand_at_save = 0;
    std::vector<std::vector<car_record>> live;
    for (int frame = 0; frame < 3000 && live.size() < (size_t)kFrames; ++frame) {
        race_phase = frame < 10 ? 0 : frame < 30 ? 1 : 2;
        DrivePad(car);
        const bool recording = replay_input_mode == REPLAY_INPUT_RECORD;
        race_update(RACE_UPDATE_GRAND_PRIX);
        race_lap_times(&car);
        if (recording) {
            live.emplace_back();
            for (int k = 0; k < 8; ++k) live.back().push_back(*race_cars[k]);
        }
        if (!recording && replay_input_mode == REPLAY_INPUT_RECORD) rand_at_save = g_rand_state;
    }
    ASSERT_EQ(live.size(), (size_t)kFrames) << "the player's car never began its last lap";
    ASSERT_EQ(car.lap_count, 1);

    // The race goes on a little; then the replay from the saved states.
    for (int frame = 0; frame < 50; ++frame) race_update(RACE_UPDATE_GRAND_PRIX);
    job_replay_start();
    EXPECT_EQ(race_phase, 2);
    g_rand_state = rand_at_save;
    for (int frame = 0; frame < kFrames; ++frame) {
        Fresh();
        job_replay_run();
        ASSERT_EQ(screen_fade, -1) << frame;
        for (int k = 0; k < 8; ++k) {
            const uint8_t *a = (const uint8_t *)&live[(size_t)frame][(size_t)k], *b = (const uint8_t *)race_cars[k];
            size_t at = 0;
            while (at < sizeof(car_record) && a[at] == b[at]) ++at;
            ASSERT_EQ(at, sizeof(car_record)) << "car " << k << " differs from byte " << at << " at replay frame "
                                              << frame;
        }
    }
    // Every car drove while the replay ran (by its recorded controls or its driver).
    for (int k = 0; k < 8; ++k)
        EXPECT_GT(car_progress(race_cars[k]) - car_progress(&live[0][(size_t)k]), 3000) << "car " << k;
}

} // namespace
