// The car showcase and option choice over a synthetic entry-data block of
// three 24-key scripts: the script by level and a block too short for it,
// the path's linear blend between keys (own and the car's positions), the
// final blend to the follow camera, a jump key looping the path while the
// timeline goes on, the end past the last key, START ignored at first, the
// timeline's fades, and the option choice's widgets, cursor, row copy,
// panel state, next job and the car's light. Drawing of the stand, car,
// logos and the camera's follow point through wraps.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <vector>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/job_table.h"
#include "game/core/loaders.h"
#include "game/core/work_memory.h"
#include "game/game_globals.h"
#include "game/race/camera.h"
#include "game/race/car_record.h"
#include "game/race/controls.h"
#include "game/render3d/view_record.h"
#include "game/ui/car_showcase.h"
#include "game/ui/selection_rows.h"
#include "game/ui/stripe_icon_intro.h"
#include "game/ui/widget.h"
#include "ui2d_fixture.h"

using kvui2d::FreshFrame;

namespace {
FollowPoint g_point;
int g_follows = 0;
struct LogoCall {
    int32_t kind, t, end;
};
std::vector<LogoCall> g_logos;
std::vector<int32_t> g_lights;
int g_panorama = 0;
// What the stand is drawn from, and the car's height, at each draw.
struct StandDraw {
    const ShowcaseRecord *record;
    ShowcaseRecord copy;
    int32_t car_y;
};
std::vector<StandDraw> g_stands;
} // namespace

extern "C" {
void __wrap_camera_follow_point(const FollowPoint *p) {
    g_point = *p;
    ++g_follows;
}
void __wrap_draw_showcase(void) {
    g_stands.push_back({showcase_record, showcase_record ? *showcase_record : ShowcaseRecord{}, player_cars[0].y});
}
void __wrap_draw_shaking_logo(int32_t kind, int32_t t, int32_t end) { g_logos.push_back({kind, t, end}); }
void __wrap_draw_car_lit(car_record *, int32_t brightness) { g_lights.push_back(brightness); }
void __wrap_car_update_pose(car_record *) {}
int32_t __wrap_load_car(int32_t, int32_t) { return 1; }
void __wrap_play_se(int32_t) {}
void __wrap_init_panorama(void) { ++g_panorama; }
int32_t __wrap_update_ui_frame(int32_t) { return 0; }
void __wrap_draw_spec_grid(int32_t) {}
void __wrap_setup_course_camera(int32_t) {}
void __wrap_setup_viewport(int32_t) {}
int32_t __wrap_draw_widget(int32_t) { return 0; }
int32_t __wrap_update_intro_item(int32_t) { return intro_item_count > 0 ? intro_item_pool[0].state : 0; }
void __wrap_reset_job_counters(void) {}
}

namespace {

struct KeySpec {
    int32_t x, y, z;
    int16_t pitch, yaw, roll;
    int32_t own, value, screen, time, jump;
};

void PutWord(uint8_t *p, int32_t v) {
    for (int k = 0; k < 4; k++) p[k] = (uint8_t)((uint32_t)v >> (8 * k));
}
void PutHalf(uint8_t *p, int16_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)((uint16_t)v >> 8);
}

// Three scripts; script s gets `keys` (the rest time 0, no jump), its first
// key's x being 1000 s so the tests can tell the scripts apart.
std::vector<uint8_t> Block(const std::vector<KeySpec> &keys) {
    std::vector<uint8_t> b(3 * SHOWCASE_SCRIPT_KEYS * SHOWCASE_KEY_BYTES, 0);
    for (int s = 0; s < 3; s++)
        for (size_t k = 0; k < keys.size(); k++) {
            uint8_t *p = &b[(s * SHOWCASE_SCRIPT_KEYS + k) * SHOWCASE_KEY_BYTES];
            const KeySpec &e = keys[k];
            PutWord(p, k == 0 ? 1000 * s : e.x);
            PutWord(p + 4, e.y);
            PutWord(p + 8, e.z);
            PutHalf(p + 16, e.pitch);
            PutHalf(p + 18, e.yaw);
            PutHalf(p + 20, e.roll);
            PutWord(p + 24, e.own);
            PutWord(p + 28, e.value);
            PutWord(p + 32, e.screen);
            PutWord(p + 36, e.time);
            PutWord(p + 40, e.jump);
        }
    return b;
}

class ShowcaseTest : public testing::Test {
protected:
    std::vector<uint8_t> block;
    void SetUp() override {
        kvui2d::StartOnce();
        FreshFrame();
        init_memory_pools();
        video_60hz = 1;
        g_follows = 0;
        g_logos.clear();
        g_lights.clear();
        g_panorama = 0;
        g_stands.clear();
        showcase_state = ShowcaseState{};
        showcase_state.key = -1;
        player_cars[0].quarter_x = 4000;
        player_cars[0].quarter_y = 0;
        player_cars[0].quarter_z = 8000;
        player_cars[0].pitch = player_cars[0].yaw = player_cars[0].roll = 0;
        SelectionState.level = 0;
    }
    void TearDown() override {
        video_60hz = 0;
        pad_records[0].pressed = 0;
        pad_records[0].edges[2] = 0;
        job_mode = 1;
        job_state = 1;
        job_arg = 0;
    }
    void Use(const std::vector<KeySpec> &keys) {
        block = Block(keys);
        showcase_state.scripts = block.data();
        showcase_state.script_bytes = (int32_t)block.size();
    }
};

// Key 0 at the car (flag 0), key 1 at its own place 10 key frames on, a
// final key at 80.
const std::vector<KeySpec> kPath = {
    {0, 0, 0, 0, 0, 0, 0, 100, 200, 0, 0},
    {1200, -600, 2400, 100, -200, 40, 1, 300, 400, 10, 0},
    {0, 0, 0, 0, 0, 0, 1, 0, 0, 80, 0},
};

TEST_F(ShowcaseTest, ScriptByLevelAndShortBlock) {
    Use(kPath);
    struct Case {
        int8_t level;
        int script;
    } cases[] = {{0, 0}, {3, 0}, {4, 1}, {5, 1}, {6, 2}, {7, 2}, {12, 2}, {-1, 0}};
    for (const Case &c : cases) {
        SelectionState.level = c.level;
        EXPECT_EQ(showcase_script(), block.data() + c.script * 24 * 44) << (int)c.level;
    }
    SelectionState.level = 6;
    showcase_state.script_bytes = 3 * 24 * 44 - 1;
    EXPECT_EQ(showcase_script(), nullptr);
    SelectionState.level = 5;
    EXPECT_NE(showcase_script(), nullptr);
    showcase_state.scripts = nullptr;
    EXPECT_EQ(showcase_script(), nullptr);
    // No script: the follow camera at once, and the showcase may end.
    EXPECT_EQ(showcase_path(&player_cars[0], 10, nullptr, nullptr), 1);
    EXPECT_EQ(view_record.position.y, -2560);
}

TEST_F(ShowcaseTest, PathBlendsKeysThenTheFollowCamera) {
    Use(kPath);
    const uint8_t *script = block.data();
    int32_t key = -5;
    // Halfway through key 0 -> 1: u 60 of v 120; key 0 stands at the car.
    EXPECT_EQ(showcase_path(&player_cars[0], 60, script, &key), 0);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(g_point.x, (4000 + 1200) / 2);
    EXPECT_EQ(g_point.y, -300);
    EXPECT_EQ(g_point.z, (8000 + 2400) / 2);
    EXPECT_EQ(g_point.pitch, 50);
    EXPECT_EQ(g_point.yaw, -100);
    EXPECT_EQ(g_point.roll, 20);
    EXPECT_EQ(g_point.distance, 200);
    EXPECT_EQ(g_point.screen_distance, 300);
    // The car turns by the yaw table: 1024 at 15 key frames, so 60 frames
    // (5 key frames) give 1024 / 3.
    EXPECT_EQ(showcase_state.yaw[0], 341);
    EXPECT_EQ(showcase_state.yaw[1], -341);
    EXPECT_EQ(player_cars[0].yaw, 341);
    player_cars[0].yaw = 0;
    // Key 1 -> final (960): halfway at 540, towards the car's follow place
    // (4000, -2560, 8000; the lift is turned about y only) and its angles.
    const int follows = g_follows;
    EXPECT_EQ(showcase_path(&player_cars[0], 540, script, &key), 0);
    EXPECT_EQ(key, 1);
    EXPECT_EQ(g_follows, follows);
    const ViewPosition &v = view_record.position;
    EXPECT_EQ(v.x, (1200 + 4000) / 2);
    EXPECT_EQ(v.y, (-600 - 2560) / 2);
    EXPECT_EQ(v.z, (2400 + 8000) / 2);
    EXPECT_EQ(v.pitch, 50);
    EXPECT_EQ(v.yaw, (-200 + 3072) / 2);   // the car has turned to 3072 by 45 key frames
    EXPECT_EQ(v.roll, 20);
    // On the final key and past it.
    EXPECT_EQ(showcase_path(&player_cars[0], 960, script, &key), 0);
    EXPECT_EQ(v.x, 4000);
    EXPECT_EQ(v.y, -2560);
    EXPECT_EQ(showcase_path(&player_cars[0], 961, script, &key), 1);
    // At 50 Hz a key frame is 10 frames: halfway through key 0 -> 1 is 50.
    video_60hz = 0;
    showcase_state.key = -1;
    EXPECT_EQ(showcase_path(&player_cars[0], 50, script, &key), 0);
    EXPECT_EQ(g_point.x, 2600);
}

TEST_F(ShowcaseTest, JumpLoopsThePathWhileTheTimelineGoesOn) {
    Use({{0, 0, 0, 0, 0, 0, 1, 0, 256, 0, 0},
         {0, 0, 0, 0, 0, 0, 1, 0, 256, 5, 1},
         {0, 0, 0, 0, 0, 0, 1, 0, 256, 10, 0},
         {0, 0, 0, 0, 0, 0, 1, 0, 256, 80, 0}});
    int max_count = 0;
    for (int f = 0; f < 1500; f++) {
        FreshFrame();
        ASSERT_EQ(showcase_step(block.data()), 0) << f;
        max_count = std::max(max_count, showcase_state.path_count);
    }
    EXPECT_LE(max_count, 62);   // entering key 1 at 61 sends the count back to 12
    EXPECT_GE(max_count, 61);
    EXPECT_EQ(showcase_state.timeline_frame, 961);
}

TEST_F(ShowcaseTest, EndsPastItsLastKeyAndIgnoresStartAtFirst) {
    Use(kPath);
    int ended_at = -1;
    for (int f = 0; f < 1200 && ended_at < 0; f++) {
        FreshFrame();
        if (showcase_step(block.data())) ended_at = f;
    }
    EXPECT_EQ(ended_at, 961);   // the path count 961 lies past the final key's 960
    for (int rate60 : {1, 0}) {
        SCOPED_TRACE(rate60);
        video_60hz = rate60;
        showcase_state = ShowcaseState{};
        Use(kPath);
        const int quiet = rate60 ? 60 : 50;
        int started = -1;
        for (int f = 0; f < 100 && started < 0; f++) {
            FreshFrame();
            pad_records[0].pressed = PAD_START;
            if (showcase_step(block.data())) started = f;
        }
        EXPECT_EQ(started, quiet);   // the frame whose step takes the timeline past the quiet frames
    }
}

TEST_F(ShowcaseTest, StandIsDrawnWithItsPose) {
    Use(kPath);
    car_record &car = player_cars[0];
    car.x = 10;
    car.y = 5;
    car.z = 20;
    car.body_height = 400;   // H = 100
    car.suspension_y = 0;    // h = 100 - 100 - 0 - 4 = -4
    showcase_reset();
    struct Case {
        int32_t count;
        int32_t d, e, spin, car_y;
    } cases[] = {
        // 30 key frames: d -128, e -48, f 32; spin ((4095 - 1024) & 0xFFF) - 4095;
        // the car at 5 + (-128 / 4 + 4) + -48 / 4.
        {360, -128, -48, -1024, -35},
        // 15 key frames: d between -64 (10) and -128 (20) halfway, e still 0,
        // f 16: ((4095 - 512) & 0xFFF) - 4095.
        {180, -96, 0, -512, 5 - 24 + 4},
        {0, 0, 0, 0, 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        g_stands.clear();
        FreshFrame();
        showcase_state.path_count = c.count;
        showcase_step(block.data());
        ASSERT_EQ(g_stands.size(), 1u);
        const StandDraw &drawn = g_stands[0];
        ASSERT_EQ(drawn.record, &showcase_state.stand);
        const ShowcaseRecord &r = drawn.copy;
        EXPECT_EQ(r.stand.x, 40);
        EXPECT_EQ(r.stand.y, 20);
        EXPECT_EQ(r.stand.z, 80);
        EXPECT_EQ(r.part_offsets[0][1], c.d);
        EXPECT_EQ(r.part_offsets[1][1], c.e);
        EXPECT_EQ(r.part_offsets[2][1], c.d - 400 - 16);   // the stand's top: d - 4 H - 16
        EXPECT_EQ(r.part_offsets[3][1], c.e + 12);
        EXPECT_EQ(r.part_angles[0], c.spin);
        EXPECT_EQ(r.selector, 0);
        EXPECT_EQ(drawn.car_y, c.car_y);
    }
    // Lit like the car on show.
    const ShowcaseRecord &r = showcase_state.stand;
    EXPECT_EQ(r.lights[0].r, 200);
    EXPECT_EQ(r.lights[0].x, 3086);
    EXPECT_EQ(r.lights[2].y, -4096);
    EXPECT_EQ(r.back[2], 128);
}

TEST_F(ShowcaseTest, CraftedScriptsStayInsideTheirFrames) {
    // Times and jumps at the ends of their range, times running backwards.
    Use({{INT32_MAX, INT32_MIN, 0, 0, 0, 0, 1, 0, 256, INT32_MIN, INT32_MAX},
         {INT32_MIN, INT32_MAX, 0, 0, 0, 0, 1, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MIN},
         {0, 0, 0, 0, 0, 0, 1, 0, 0, -5, INT32_MAX},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, INT32_MAX, 0}});
    for (int f = 0; f < 1700; f++) {
        FreshFrame();
        showcase_step(block.data());
        ASSERT_GE(showcase_state.path_count, 0);
        ASSERT_LE(showcase_state.path_count, 1561);
    }
}

TEST_F(ShowcaseTest, TimelineFadesItsElements) {
    // Text lines (180..359 at 60 Hz): level 4 t over the first 32 frames,
    // then 128 - 4 (t - end) with end = 180 - 32.
    struct Case {
        int32_t frame;
        uint32_t level;
    } cases[] = {{180, 0}, {196, 64}, {212, 128}, {328, 128}, {329, 124}, {359, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.frame);
        FreshFrame();
        showcase_state.timeline_frame = c.frame;
        showcase_timeline();
        int lines = 0;
        for (const auto &w : kvui2d::WordsAt(0))
            if ((w[0] >> 24) == 0x41) {
                EXPECT_EQ(w[0] & 0xFFFFFF, c.level * 0x010101u);
                ++lines;
            }
        EXPECT_EQ(lines, 2);
    }
    // The logos get their own time and end.
    g_logos.clear();
    for (int32_t frame : {383, 384, 563, 564, 780}) {
        showcase_state.timeline_frame = frame;
        FreshFrame();
        showcase_timeline();
    }
    ASSERT_EQ(g_logos.size(), 3u);
    EXPECT_EQ(g_logos[0].kind, 0);
    EXPECT_EQ(g_logos[0].t, 0);
    EXPECT_EQ(g_logos[0].end, 148);
    EXPECT_EQ(g_logos[1].t, 179);
    EXPECT_EQ(g_logos[2].kind, 2);
    EXPECT_EQ(g_logos[2].end, 148);
    // The banner slides in over 16 frames and fades out after its end.
    FreshFrame();
    showcase_banner(0, 124);
    auto sprites = kvui2d::WordsAt(0);
    ASSERT_FALSE(sprites.empty());
    FreshFrame();
    showcase_banner(130, 124);
    for (const auto &w : kvui2d::WordsAt(0))
        if ((w[0] >> 24) == 0x66) EXPECT_EQ(w[0] & 0xFF, 128u - 24u);
}

TEST_F(ShowcaseTest, OptionChoiceWidgetsCursorAndLeaving) {
    init_widget(0, 24, 88, 68, 32, 0, 0, 1, 0, 83);
    init_widget(1, 116, 88, 28, 32, 5, 0, 1, 0, 55);
    init_widget(2, 116, 128, 28, 32, 5, 0, 1, 0, 56);
    init_intro_item(0, 255, 0, 0);
    ASSERT_GE(widget_count, 3);
    SelectionRows[0][0] = 7;
    SelectionRows[0][3] = 0;
    SelectionState.level = 0;
    SelectionState.panel_state = 6;
    job_arg = 0;
    auto frame = [](uint16_t pressed, uint32_t confirm) {
        FreshFrame();
        pad_records[0].repeat = pressed;
        pad_records[0].edges[2] = confirm;
        car_option_select();
        pad_records[0].repeat = 0;
        pad_records[0].edges[2] = 0;
    };
    widget_pool[0].state = 2;
    frame(0, 0);
    EXPECT_EQ(widget_pool[0].choices[0], 2);
    frame(0, 1);
    EXPECT_EQ(widget_pool[0].choices[0], 1);
    EXPECT_EQ(widget_pool[1].state, 0);
    EXPECT_EQ(widget_pool[2].state, 0);
    EXPECT_EQ(job_arg, 1);
    widget_pool[1].state = 2;
    frame(PAD_DOWN, 0);
    EXPECT_EQ(SelectionRows[0][3], 1);
    EXPECT_EQ(widget_pool[2].choices[0], 2);
    EXPECT_EQ(widget_pool[1].choices[0], 0);
    frame(PAD_DOWN, 0);   // held at the end
    EXPECT_EQ(SelectionRows[0][3], 1);
    frame(0, 1);
    EXPECT_EQ(widget_pool[2].choices[0], 1);
    EXPECT_EQ(widget_pool[0].state, 3);
    EXPECT_EQ(widget_pool[1].state, 3);
    widget_pool[1].state = 5;
    frame(0, 0);
    EXPECT_EQ(job_arg, 2);
    frame(0, 0);
    EXPECT_EQ(memcmp(SelectionState.rows[0], SelectionRows[0], 4), 0);
    EXPECT_EQ(SelectionState.panel_state, 2);
    EXPECT_EQ(g_panorama, 1);
    EXPECT_EQ(job_state, 0x0B);
    EXPECT_EQ(intro_item_pool[0].state, 3);
}

TEST_F(ShowcaseTest, OptionChoiceCarLightRampsTo256In30Frames) {
    init_intro_item(0, 255, 0, 0);
    job_arg = 0;
    struct Case {
        int8_t state;
        uint8_t counter;
        int32_t light;
    } cases[] = {{1, 0, 0}, {1, 15, 128}, {1, 30, 256}, {2, 3, 256}};
    for (const Case &c : cases) {
        intro_item_pool[0].state = c.state;
        intro_item_pool[0].counter = c.counter;
        g_lights.clear();
        FreshFrame();
        car_option_select();
        ASSERT_EQ(g_lights.size(), 1u);
        EXPECT_EQ(g_lights[0], c.light) << (int)c.counter;
    }
}

} // namespace
