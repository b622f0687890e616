// The menus' scene set-ups: the colour conversion, the result backdrop's
// lights and the camera state its script row starts, the entry screen's
// lights and floor, the logo sequence's reset with the sound it closes, the
// opening's scene and the attract race's free camera.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "game/core/common_record.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/implementer_data.h"
#include "game/core/loaders.h"
#include "game/core/scene_setup.h"
#include "game/core/work_memory.h"
#include "game/game_globals.h"
#include "game/race/car_record.h"
#include "game/render3d/view_record.h"
#include "game/sound/sound.h"
#include "game/ui/selection_rows.h"
#include "game/ui/title_backdrop.h"
#include "sdk/libgpu.h"

namespace {
// Log of the wrapped library and screen calls in the order they were made. The tests compare it
// whole with an expected list, so a missing, extra or reordered call fails.
std::vector<std::string> calls;
}

extern "C" {
// The __wrap_ names are the ones the linker's --wrap option sends calls of the plain names to, and
// extern "C" keeps them unmangled. These bodies note the call and do nothing else, so no sound
// library state is needed.
void __wrap_SsVabClose(int16_t slot) { calls.push_back("SsVabClose(" + std::to_string(slot) + ")"); }
void __wrap_SsSeqStop(int16_t slot) { calls.push_back("SsSeqStop(" + std::to_string(slot) + ")"); }
void __wrap_SsSeqClose(int16_t slot) { calls.push_back("SsSeqClose(" + std::to_string(slot) + ")"); }
void __wrap_reset_music_fade(void) { calls.push_back("reset_music_fade"); }
// The text layout here is part of the tests: the expected strings spell it out with the same
// commas and spaces, as in "setup_screen_env(0, 0, 0, 3)".
void __wrap_setup_screen_env(int32_t r, int32_t g, int32_t b, int32_t flags) {
    calls.push_back("setup_screen_env(" + std::to_string(r) + ", " + std::to_string(g) + ", " + std::to_string(b) +
                    ", " + std::to_string(flags) + ")");
}
int32_t __wrap_ClearImage2(RECT *rect, uint8_t r, uint8_t g, uint8_t b) {
    // to_string takes the uint8_t colours as integers, so a zero is logged as the digit 0 and not
    // as a character with that code.
    calls.push_back("ClearImage2(" + std::to_string(rect->x) + ", " + std::to_string(rect->y) + ", " +
                    std::to_string(rect->w) + ", " + std::to_string(rect->h) + ", " + std::to_string(r) + ", " +
                    std::to_string(g) + ", " + std::to_string(b) + ")");
    return 0;
}
}

namespace {

// Base of the tests that follow. It empties the call log and zeroes common_record before each one;
// SoundRecord, player_cars and car_spec are not covered, so a test that changes those puts back
// what it must itself.
struct SceneSetupTest : ::testing::Test {
    void SetUp() override {
        calls.clear();
        region_id = 0;
        video_60hz = 0;
        memset(&common_record, 0, sizeof common_record);
    }
    // Some tests run with region 1, and region_id is a global that would carry over into tests
    // outside this fixture.
    void TearDown() override { region_id = 0; }
};

// Returns the three channels as one string, so that a single comparison covers them and a failure
// prints the whole colour.
std::string Rgb(int32_t hue, int32_t saturation, int32_t value) {
    const int32_t hsv[3] = {hue, saturation, value};
    // Starting values that differ from each other and from zero, so a channel the conversion
    // leaves unwritten shows up in the string.
    uint8_t rgb[3] = {1, 2, 3};
    hsv_to_rgb(hsv, rgb);
    return std::to_string(rgb[0]) + "," + std::to_string(rgb[1]) + "," + std::to_string(rgb[2]);
}

// Hue is in degrees, saturation and value run to 4096 for 1.0, and the result is scaled by
// 255/4096 and truncated. For hue 300, saturation 2048, value 3000: p = 3000 x 2048 / 4096 = 1500,
// which gives 93, while 3000 gives 186.
TEST_F(SceneSetupTest, HsvToRgbSectorsWrapAndClamps) {
    struct Case {
        int32_t h, s, v;
        const char *rgb;
    } cases[] = {
        // The six sectors at their borders, full saturation and value.
        {0, 4096, 4096, "255,0,0"},
        {60, 4096, 4096, "255,255,0"},
        {120, 4096, 4096, "0,255,0"},
        {180, 4096, 4096, "0,255,255"},
        {240, 4096, 4096, "0,0,255"},
        {300, 4096, 4096, "255,0,255"},
        // Inside sectors: f = 2048 gives t = 2048 (127); f = 4027 at 359 leaves q = 69 (4).
        {30, 4096, 4096, "255,127,0"},
        {359, 4096, 4096, "255,0,4"},
        // Hue wraps by 360 both ways: -60 and 660 are 300 (p 1500, q 3000 of v 3000).
        {300, 2048, 3000, "186,93,186"},
        {-60, 2048, 3000, "186,93,186"},
        {660, 2048, 3000, "186,93,186"},
        {-420, 2048, 3000, "186,93,186"},
        {360, 4096, 4096, "255,0,0"},
        // Saturation and value clamped to 0..4096.
        {0, 5000, 4096, "255,0,0"},
        {0, -5, 2048, "127,127,127"},
        {200, 4096, -10, "0,0,0"},
        {200, 0, 9000, "255,255,255"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Rgb(c.h, c.s, c.v), c.rgb) << "hue " << c.h << " saturation " << c.s << " value " << c.v;
}

// Fills the four camera states with a mark, so that a step that leaves
// them is seen to.
void MarkCameraStates() {
    memset(&common_record.backdrop_mode, 0xA5, sizeof common_record.backdrop_mode);
    memset(&common_record.backdrop_path, 0xA5, sizeof common_record.backdrop_path);
    memset(&common_record.backdrop_keys, 0xA5, sizeof common_record.backdrop_keys);
    memset(&common_record.backdrop_timeline, 0xA5, sizeof common_record.backdrop_timeline);
}

// Tells whether a record still holds the mark in all its bytes. Padding is compared too, so the
// record must have been filled with memset as MarkCameraStates does.
template <typename T>
bool Marked(const T &record) {
    // Going through bytes lets one template serve the four differently shaped states, and a write
    // to a single field is enough to make the result false.
    const uint8_t *b = (const uint8_t *)&record;
    for (size_t i = 0; i < sizeof record; ++i)
        if (b[i] != 0xA5) return false;
    return true;
}

// Runs init_panorama once per script position and checks three things: the lights are the same
// whatever the position, the rest of the record is cleared, and exactly one of the four camera
// states is started.
TEST_F(SceneSetupTest, PanoramaLightsCameraAndScriptRows) {
    // Read with the cases below, kind 2 starts a timeline (position 0), kind 1 a path (position 3)
    // and kind 3 a keyed path (position 6, with parameter 1).
    EXPECT_EQ(backdrop_script[0].kind, 2);
    EXPECT_EQ(backdrop_script[3].kind, 1);
    EXPECT_EQ(backdrop_script[6].kind, 3);
    EXPECT_EQ(backdrop_script[6].parameter, 1);
    EXPECT_EQ(backdrop_script[6].frames, 8);
    EXPECT_EQ(backdrop_script[7].frames, 16);

    // Per script position: which camera state the row starts (m mode, p path,
    // k keyed path, t timeline) and with which parameter.
    struct Case {
        int16_t position;
        char state;
        int32_t parameter;
    } cases[] = {{0, 't', 0}, {1, 'm', 0}, {2, 'k', 0}, {3, 'p', 0},
                 {4, 't', 1}, {5, 'm', 1}, {6, 'k', 1}, {7, 't', 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE("script position " + std::to_string(c.position));
        // The fill is not zero, so a field that reads 0 afterwards was really cleared. The
        // position has to be set after it, since the fill covers that field as well.
        memset(&common_record.backdrop_lights, 0x5A, sizeof common_record.backdrop_lights);
        common_record.backdrop_lights.script_position = c.position;
        MarkCameraStates();
        init_panorama();
        const BackdropLightRecord &r = common_record.backdrop_lights;
        // The position is an input kept inside the record that the call clears, so it must survive
        // the clearing; it picks the script row to start.
        EXPECT_EQ(r.script_position, c.position);
        EXPECT_EQ(r.lights[0].r, 192);
        EXPECT_EQ(r.lights[0].y, -3576);
        EXPECT_EQ(r.lights[1].g, 192);
        EXPECT_EQ(r.lights[1].x, -100);
        EXPECT_EQ(r.lights[1].y, 0);
        EXPECT_EQ(r.lights[1].z, 100);
        EXPECT_EQ(r.lights[2].b, 32);
        EXPECT_EQ(r.lights[2].z, 2694);
        EXPECT_EQ(r.ambient[0], 0);
        EXPECT_EQ(r.distance, -5000);
        EXPECT_EQ(r.height, 440);
        EXPECT_EQ(r.script, backdrop_script);
        EXPECT_EQ(r.row.parameter, c.parameter);
        EXPECT_EQ(r.work[0], 0) << "the rest of the record is cleared";
        // These four lines go together: a state must still be marked unless it is the one this row
        // starts. Position 3, for instance, may change backdrop_path and must leave the other
        // three alone.
        EXPECT_EQ(Marked(common_record.backdrop_mode), c.state != 'm');
        EXPECT_EQ(Marked(common_record.backdrop_path), c.state != 'p');
        EXPECT_EQ(Marked(common_record.backdrop_keys), c.state != 'k');
        EXPECT_EQ(Marked(common_record.backdrop_timeline), c.state != 't');
        switch (c.state) {
        case 'm': EXPECT_EQ(common_record.backdrop_mode.row, backdrop_mode_rows[c.parameter]); break;
        case 'p': EXPECT_EQ(common_record.backdrop_path.path, c.parameter); break;
        case 'k':
            EXPECT_EQ(common_record.backdrop_keys.keys, &backdrop_path_keys[c.parameter]);
            EXPECT_EQ(common_record.backdrop_keys.counter, 0);
            EXPECT_EQ(common_record.backdrop_keys.scale, 4096);
            break;
        default:
            EXPECT_EQ(common_record.backdrop_timeline.timeline, backdrop_timelines[c.parameter]);
            EXPECT_EQ(common_record.backdrop_timeline.counter, 0);
            break;
        }
    }
}

// One number selects from two tables in turn: 1 is row 1 of the mode rows, and 5 is row 5 - 4 = 1
// of the orbit rows. The state's table field records which of the two was used.
TEST_F(SceneSetupTest, ModeParamsTakeEitherTable) {
    init_mode_params(1);
    // A reference to the live state, so the checks after the second init_mode_params call see its
    // new contents.
    const BackdropModeState &s = common_record.backdrop_mode;
    EXPECT_EQ(s.row, backdrop_mode_rows[1]);
    EXPECT_EQ(s.table, 0);
    EXPECT_EQ(s.current[0], 1400);
    EXPECT_EQ(s.start[1], -360);
    EXPECT_EQ(s.start[2], -2200);
    EXPECT_EQ(s.time, 720);
    EXPECT_EQ(s.active, 1);

    init_mode_params(5);
    EXPECT_EQ(s.row, backdrop_orbit_rows[1]);
    EXPECT_EQ(s.table, 1);
    EXPECT_EQ(s.current[1], -420);
    EXPECT_EQ(s.start[2], -3200);
    EXPECT_EQ(s.time, 720);

    // The path state stores the number as given, so 6 is kept here although the script row tested
    // above uses 0.
    init_path_state(6);
    EXPECT_EQ(common_record.backdrop_path.path, 6);
    init_timeline(3);
    EXPECT_EQ(common_record.backdrop_timeline.timeline, backdrop_timelines[3]);
}

TEST_F(SceneSetupTest, BackdropRowsOutsideTheirTablesChangeNothing) {
    // The marks are laid once for the whole test. They have to last through all the calls below,
    // so the check at the end also covers the earlier steps.
    MarkCameraStates();
    for (int32_t n : {-1, 8, 100}) init_mode_params(n);
    for (int32_t n : {-1, 4}) init_path_table(n);
    for (int32_t n : {-2, 4}) init_timeline(n);
    EXPECT_TRUE(Marked(common_record.backdrop_mode));
    EXPECT_TRUE(Marked(common_record.backdrop_keys));
    EXPECT_TRUE(Marked(common_record.backdrop_timeline));

    // A script position outside the script: the lights are set, no state starts.
    for (int16_t position : {(int16_t)-1, (int16_t)8}) {
        // -1 and 8 are the neighbours of the valid positions 0 to 7. The record was zeroed by
        // SetUp, and its row must read as zero after the call, since no script row belongs to
        // these positions.
        common_record.backdrop_lights.script_position = position;
        init_panorama();
        EXPECT_EQ(common_record.backdrop_lights.distance, -5000);
        EXPECT_EQ(common_record.backdrop_lights.row.frames, 0);
        EXPECT_TRUE(Marked(common_record.backdrop_mode) && Marked(common_record.backdrop_path) &&
                    Marked(common_record.backdrop_keys) && Marked(common_record.backdrop_timeline));
    }
}

// Checks the floor height chosen by maker and car, and the car's base height derived from it:
// floor - 4 - the 16-bit word at byte 8 of the car data block - half the wheelbase. With floor 202
// that is 202 - 4 - 20 - 15 = 163.
TEST_F(SceneSetupTest, EntryLightsAndFloor) {
    uint8_t data_block[32] = {};
    const int16_t base = 20;
    memcpy(data_block + 8, &base, sizeof base);
    // data_block is local to this test, so the old pointer is put back at the end; otherwise
    // car_spec[0] would point at dead stack memory.
    const uint8_t *saved_spec = car_spec[0];
    car_spec[0] = data_block;
    player_cars[0].wheelbase = 31;
    // Set beforehand so that the zero expected further down shows that init_bg_lights switches it
    // off.
    second_ot_on = 1;

    // The raised floor depends on maker and car together: car 37 stands raised for maker 0 but not
    // for maker 2, and maker 3 has car 39 raised. Numbers beyond the table or the mask fall back
    // to the low floor.
    struct Case {
        uint16_t maker;
        uint8_t car;
        int32_t floor, raised, car_base;
    } cases[] = {
        {0, 37, 202, 1, 202 - 4 - 20 - 15},  // maker 0's cars 36..39 stand raised
        {0, 35, 169, 0, 169 - 4 - 20 - 15},
        {2, 37, 169, 0, 130},
        {3, 39, 202, 1, 163},
        {9, 37, 169, 0, 130},                // a maker outside the table: the low floor
        {1, 200, 169, 0, 130},               // a car outside the mask
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("maker " + std::to_string(c.maker) + " car " + std::to_string(c.car));
        memset(&common_record.entry_lights, 0x77, sizeof common_record.entry_lights);
        SelectedMakerIndex = c.maker;
        SelectionRows[0][2] = c.car;
        init_bg_lights(2, 45);
        const EntryLightRecord &r = common_record.entry_lights;
        EXPECT_EQ(r.floor, c.floor);
        EXPECT_EQ(r.floor_raised, c.raised);
        EXPECT_EQ(r.car_base, c.car_base);
        // The world height is the floor times four: 808 for the raised floor 202 and 676 for the
        // low floor 169.
        EXPECT_EQ(entry_floor_world, 4 * c.floor);
    }
    // These values do not depend on maker or car, so they are checked once, on the record the last
    // case left. The reference also shows what the later call writes.
    const EntryLightRecord &r = common_record.entry_lights;
    EXPECT_EQ(r.lights[0].r, 128);
    EXPECT_EQ(r.lights[0].x, 449);
    EXPECT_EQ(r.lights[1].g, 64);
    EXPECT_EQ(r.lights[1].y, -2779);
    EXPECT_EQ(r.lights[2].b, 32);
    EXPECT_EQ(r.lights[2].x, -2637);
    EXPECT_EQ(r.ambient[1], 64);
    EXPECT_EQ(r.camera_x, 0);
    EXPECT_EQ(r.camera_y, -240);
    EXPECT_EQ(r.yaw, 0);
    EXPECT_EQ(r.distance, 2048);
    EXPECT_EQ(r.height, 440);
    EXPECT_EQ(r.view_left, -192);
    EXPECT_EQ(r.view_right, 192);
    EXPECT_EQ(r.caller_words[0], 2);
    EXPECT_EQ(r.caller_words[1], 45);
    EXPECT_EQ(r.work[10], 0);
    EXPECT_EQ(common_record.entry_lights_ptr, &common_record.entry_lights);
    EXPECT_EQ(second_ot_on, 0u);

    // Half the wheelbase word truncates toward zero; no car data block reads as 0.
    player_cars[0].wheelbase = -31;
    car_spec[0] = nullptr;
    SelectedMakerIndex = 2;
    init_bg_lights(0, 0);
    // -31 / 2 is -15 in C, so subtracting it adds 15 and the result is 180. An arithmetic shift
    // right would give -16 and a result of 181.
    EXPECT_EQ(r.car_base, 169 - 4 - 0 + 15);
    car_spec[0] = saved_spec;
    player_cars[0].wheelbase = 0;
}

// The logged calls must come in this order: screen set-up, sequence stop and close, banks in slot
// order, then the music fade reset. Slots 0 to 3 are closed and set to -1, while slots 4 to 7 keep
// their handles even when they are open.
TEST_F(SceneSetupTest, FadeLogoResetsTheSequenceAndClosesOpenBanks) {
    struct Case {
        // -1 stands for no open sequence or bank. In the first case slots 1 and 3 are -1, so of
        // the first four banks just 5 and 7 are closed.
        int32_t region, mode, sequence;
        int16_t banks[8];
        std::vector<std::string> sound;
    } cases[] = {
        {0, 1, 3, {5, -1, 7, -1, 9, 10, 11, 12}, {"SsSeqStop(3)", "SsSeqClose(3)", "SsVabClose(5)", "SsVabClose(7)"}},
        // No open sequence: the handles stay, the open banks still close.
        {1, 0, -1, {-1, 2, 3, 4, 9, -1, -1, -1}, {"SsVabClose(2)", "SsVabClose(3)", "SsVabClose(4)"}},
        {0, 0, -1, {-1, -1, -1, -1, -1, -1, -1, -1}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + " sequence " + std::to_string(c.sequence));
        calls.clear();
        region_id = c.region;
        // Non-zero fills make the expected zeros in the timer, the levels and the particle words
        // meaningful.
        memset(&title_backdrop, 0x33, sizeof title_backdrop);
        memset(&ParticleSystem, 0x33, sizeof ParticleSystem);
        vsync_target = VSYNC_TARGET_RACE;
        SoundRecord.seq_access_id = c.sequence;
        memcpy(SoundRecord.bank_ids, c.banks, sizeof c.banks);
        SoundRecord.bgm_number = 1;
        init_fade_logo(c.mode);

        std::vector<std::string> expected = {"setup_screen_env(0, 0, 0, 3)"};
        expected.insert(expected.end(), c.sound.begin(), c.sound.end());
        expected.push_back("reset_music_fade");
        EXPECT_EQ(calls, expected);
        EXPECT_EQ(SoundRecord.seq_access_id, -1);
        for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(SoundRecord.bank_ids[slot], -1) << "slot " << slot;
        for (int slot = 4; slot < 8; ++slot) EXPECT_EQ(SoundRecord.bank_ids[slot], c.banks[slot]) << "slot " << slot;
        EXPECT_EQ(SoundRecord.bgm_number, -1);
        EXPECT_EQ(title_backdrop.cycle_direction, c.mode);
        EXPECT_EQ(title_backdrop.brightness, 256);
        EXPECT_EQ(title_backdrop.logo_y, c.region == 1 ? 104 : 206);
        EXPECT_EQ(title_backdrop.timer, 0);
        EXPECT_EQ(title_backdrop.logo_level, 0);
        EXPECT_EQ(title_backdrop.banner_level, 0);
        EXPECT_EQ(vsync_target, VSYNC_TARGET_MENU);
        // Goes through the particle system as 32-bit words: byte 24 is word 6, which holds 256,
        // and the others must be 0. ASSERT stops at the first wrong word instead of printing a
        // line for each.
        for (int w = 0; w < PARTICLE_SYSTEM_BYTES / 4; ++w)
            ASSERT_EQ(ParticleSystem.words[w], w == 24 / 4 ? 256 : 0) << "particle word " << w;  // byte 24
    }
    SoundRecord.bgm_number = 0;
}

// The opening's record is taken from the work memory at cd_read_ptr, which then moves past it by
// 192 bytes, so that what is placed next starts behind the record at offset 1200.
TEST_F(SceneSetupTest, IntroSceneCarvesItsRecordAndSetsTheView) {
    for (int32_t region : {0, 1}) {
        SCOPED_TRACE("region " + std::to_string(region));
        calls.clear();
        region_id = region;
        cd_read_ptr = work_base + 1003;  // rounded up to 1008
        // Position and angles start non-zero, so the zero angles expected below have to be written
        // by the call.
        view_record.position = ViewPosition{1, 2, 3, 0, 4, 5, 6};
        init_intro_scene();
        // An ASSERT, since opening_record is dereferenced further down and the checks there make
        // sense only if it points here.
        ASSERT_EQ((uint8_t *)opening_record, work_base + 1008);
        EXPECT_EQ(cd_read_ptr, work_base + 1008 + 192);
        // Comparing the whole log also shows that the screen is cleared just once; region 1 clears
        // 480 lines, the other region 512.
        EXPECT_EQ(calls, std::vector<std::string>{region == 1 ? "ClearImage2(0, 0, 320, 480, 0, 0, 0)"
                                                              : "ClearImage2(0, 0, 320, 512, 0, 0, 0)"});
        const ViewPosition &v = view_record.position;
        EXPECT_EQ(v.x, -960);
        EXPECT_EQ(v.y, -900);
        EXPECT_EQ(v.z, -750);
        EXPECT_EQ(v.pitch, 0);
        EXPECT_EQ(v.yaw, 0);
        EXPECT_EQ(v.roll, 0);

        const OpeningRecord &r = *opening_record;
        EXPECT_EQ(r.light_bias, -1365);
        EXPECT_EQ(r.colour_words[1], opening_colour_words[1]);
        EXPECT_EQ(r.cue, nullptr);
        EXPECT_EQ(r.show_frame, 0);
        EXPECT_EQ(r.logo_zoom, 0);
        // Each light turns (0, 0, 4096) by its angles: the third column of
        // RotMatrix = Rx x Ry x Rz. The fill light (-128, -1024, 0) turns it a
        // quarter turn about y onto the x axis, where the x turn leaves it.
        EXPECT_EQ(r.light_matrix.m[1][1], 0);
        EXPECT_EQ(r.light_matrix.m[1][2], 0);
        // The absolute value leaves open which way along the x axis the light points; the length
        // must be the full 4096.
        EXPECT_EQ(std::abs(r.light_matrix.m[1][0]), 4096);
        // The rim light (256, 2048, 0): turned half a turn about y, tilted by
        // a sixteenth of a turn: |z| = 4096 cos 22.5 degrees = 3784.
        EXPECT_NEAR(std::abs(r.light_matrix.m[2][2]), 3784, 1);

        // The pool lies over message_buffer instead of having storage of its own. The ASSERT
        // guards the read of its first item below.
        ASSERT_EQ(motion_item_pool, (motion_item *)message_buffer);
        EXPECT_EQ(motion_item_count, 1);
        const motion_item &flag = motion_item_pool[0];
        EXPECT_EQ(flag.tiles, 3);
        EXPECT_EQ(flag.rows, 6);
        EXPECT_EQ(flag.wave_speed, 64);
        EXPECT_EQ(flag.amplitude, 40);
    }
}

// The eye is the car's quarter position plus four times the offset, turned by the car's pitch and
// by 2048 - yaw about y. The view angles add the offset's angles to the car's, such as yaw 2048 +
// 100 = 2148.
TEST_F(SceneSetupTest, EyeMatrixFollowsTheCar) {
    car_record car{};
    car.quarter_x = 40000;
    car.quarter_y = -800;
    car.quarter_z = 12000;
    EyeOffset offset = {0, -30, -100, 0, 16, 100, -8, 0, 320};

    // A level car heading yaw 2048: Ry(0) leaves the offset x 4 as it is.
    car.yaw = 2048;
    init_eye_matrix(&car, &offset);
    const ViewPosition &v = view_record.position;
    EXPECT_EQ(v.x, 40000);
    EXPECT_EQ(v.y, -800 - 120);
    EXPECT_EQ(v.z, 12000 - 400);
    EXPECT_EQ(v.pitch, 16);
    EXPECT_EQ(v.yaw, 2148);
    EXPECT_EQ(v.roll, -8);

    // Yaw 1024: Ry(1024) takes (0, 0, -400) to (400, 0, 0) (rows (cos, 0,
    // -sin), (0, 1, 0), (sin, 0, cos) with sin = 4096), after Rx(64) tilted
    // it by 5.6 degrees. With an offset yaw 0 the tilt (64, 0, 0) stays:
    // pitch 64 + 16.
    car.yaw = 1024;
    // 64 of 4096 to a turn is 5.625 degrees, enough to shorten the 400 behind the car to 398 along
    // the ground; the rest goes into height.
    car.pitch = 64;
    offset.yaw = 0;
    // With the old -30 the tilt would turn about 120 sin 5.6 degrees = 12 of height into distance,
    // well beyond the tolerance of 2 on x.
    offset.y = 0;
    init_eye_matrix(&car, &offset);
    EXPECT_NEAR(v.x, 40000 + 398, 2);  // 400 cos(5.6 degrees) of the pitch
    EXPECT_NEAR(v.z, 12000, 30);
    EXPECT_EQ(v.pitch, 64 + 16);
    EXPECT_EQ(v.yaw, 1024);
    EXPECT_EQ(v.roll, -8);
}

} // namespace
