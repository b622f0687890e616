// The track objects' drawing on the real runtime: which objects are drawn
// in the race and mirror passes, models by kind (animated sets, flicker
// phases, lit models and rotors), the effect kinds with their positional
// sounds (engine, loops, one-shot, stereo ambience), the level ramp and the
// attached effects, fireworks, object tags, the placement, a crowd of odd
// objects, and the program's tables. The model drawers, the special
// drawers and the sound calls are recorded through wraps. Distances are
// picked so that d (16-unit steps) comes out whole: a camera 16 x 64 k
// units away along x is d = 64 k.
#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/core/course_install.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/implementer_data.h"
#include "game/core/work_memory.h"
#include "game/interp/interp_tags.h"
#include "game/race/camera.h"
#include "game/race/car_record.h"
#include "game/race/race_control.h"
#include "game/race/replay_input.h"
#include "game/race/track_objects.h"
#include "game/render3d/car_lamps.h"
#include "game/render3d/lighting.h"
#include "game/render3d/object_models.h"
#include "game/render3d/track_object_draw.h"
#include "game/render3d/track_object_effects.h"
#include "game/render3d/view_record.h"
#include "game_course_art.h"
#include "game_harness.h"
#include "nubo/libgte.h"
#include "object_model_bytes.h"
#include "ot_reader.h"
#include "test_course.h"

namespace {

// The special drawers' calls: the routine and its first three number
// arguments (an attached effect: index, mode, brightness).
enum {
    // This first value is the log's capacity; the routine numbers start again at 1 after it. That
    // leaves 0 free, and the level test uses it to mean that no effect is expected.
    TRACK_EFFECT_LOG_ENTRIES = 64,
    TRACK_EFFECT_LIGHT_POINTS = 1,
    TRACK_EFFECT_BILLBOARD,
    TRACK_EFFECT_ANIMATED,
    TRACK_EFFECT_SPRITE,
    TRACK_EFFECT_FIREWORK,
    TRACK_EFFECT_CONE,
    TRACK_EFFECT_SHORT_RIBBON,
    TRACK_EFFECT_LONG_RIBBON,
    TRACK_EFFECT_BEAM,
};
struct TrackEffectCall {
    int32_t routine;
    int32_t args[3];
};
TrackEffectCall track_effect_log[TRACK_EFFECT_LOG_ENTRIES];
// Counts the calls made, not the entries stored, so it can pass the capacity. Readers must clamp
// it first, as Log does.
int32_t track_effect_log_count;
void track_effect_log_clear() { track_effect_log_count = 0; }
// A call past the 64th is counted but not stored, so a busy frame cannot write beyond the array.
void Note(int32_t routine, int32_t a, int32_t b, int32_t c) {
    if (track_effect_log_count < TRACK_EFFECT_LOG_ENTRIES) track_effect_log[track_effect_log_count] = {routine, {a, b, c}};
    track_effect_log_count++;
}

std::vector<std::string> g_calls;
// While set, each model entry also carries the value object_tag had at the moment of the call,
// which is the one time a tag that is restored afterwards can be seen.
bool g_record_tags = false;

// Puts a space before each number, so a name and its arguments join directly: "se" with 38, 127,
// 64, -1 becomes "se 38 127 64 -1". The expected strings in the tests depend on this exact form.
std::string Join(std::initializer_list<int64_t> v) {
    std::string s;
    for (int64_t x : v) s += " " + std::to_string(x);
    return s;
}

} // namespace

extern "C" {
// The wraps need C linkage and these exact names, because the linker matches them by symbol.
// Models and sounds share the one list g_calls, so a test can also check the order between a model
// and its sound; the special drawers go to the separate effect log.
void __wrap_draw_object_model_cued(view_record_t *, int32_t block) {
    g_calls.push_back("model" + Join({block}) + (g_record_tags ? " tag " + std::to_string(object_tag) : ""));
}
void __wrap_select_model_set(int32_t slot) { g_calls.push_back("set" + Join({slot})); }
// Recorded after the "set" entry of the same object, so the list shows that the model set was
// chosen before the model was drawn.
int32_t __wrap_draw_set_model(view_record_t *, int32_t model, int32_t glossy, int32_t bias) {
    g_calls.push_back("lit" + Join({model, glossy, bias}));
    return 0;
}
void __wrap_play_se_pan(int32_t n, int32_t level, int32_t pan, int32_t pair) {
    g_calls.push_back("se" + Join({n, level, pan, pair}));
}
void __wrap_sound_scene_loop(int32_t program, int32_t pitch, int32_t level, int32_t pan) {
    g_calls.push_back("loop" + Join({program, pitch, level, pan}));
}
void __wrap_set_stereo_loop_level(int32_t n, int32_t left, int32_t right) {
    g_calls.push_back("stereo" + Join({n, left, right}));
}
void __wrap_draw_light_points(int32_t light_block, int32_t flare_block) {
    Note(TRACK_EFFECT_LIGHT_POINTS, light_block, flare_block, 0);
}
void __wrap_draw_billboard_block(int32_t block) { Note(TRACK_EFFECT_BILLBOARD, block, 0, 0); }
void __wrap_draw_animated_block(int32_t block) { Note(TRACK_EFFECT_ANIMATED, block, 0, 0); }
void __wrap_draw_sprite_block(int32_t block, int32_t animate) { Note(TRACK_EFFECT_SPRITE, block, animate, 0); }
void __wrap_draw_firework(view_record_t *, int32_t row, int32_t advance) { Note(TRACK_EFFECT_FIREWORK, row, advance, 0); }
// The object and state pointers are dropped here and in the next three wraps. What remains is the
// object's index, the pass and the brightness, which the tests can compare as plain numbers.
void __wrap_draw_light_cone(int32_t index, const track_object *, track_object_state *, int32_t mode, int32_t b) {
    Note(TRACK_EFFECT_CONE, index, mode, b);
}
void __wrap_draw_short_ribbon(int32_t index, const track_object *, track_object_state *, int32_t mode, int32_t b) {
    Note(TRACK_EFFECT_SHORT_RIBBON, index, mode, b);
}
void __wrap_draw_long_ribbon(int32_t index, const track_object *, track_object_state *, int32_t mode, int32_t b) {
    Note(TRACK_EFFECT_LONG_RIBBON, index, mode, b);
}
void __wrap_draw_light_beam(int32_t index, const track_object *, track_object_state *, int32_t mode, int32_t b) {
    Note(TRACK_EFFECT_BEAM, index, mode, b);
}
}

namespace {

using kvdata::ObjectOf;
using kvdata::StateAt;
using Calls = std::vector<std::string>;

// The identity in the GTE's fixed point, where 4096 stands for 1.0.
const MATRIX kUnit = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 0}};

// A zone table of the fixture: zone 0 from 110,000 down to 100,000, zone 2
// from 130,000 down to 120,000, on every course.
const SoundZone kZones[3] = {{110000, 100000}, {90000, 80000}, {130000, 120000}};
// The same list serves each course, so when two courses give different results in a zone test, the
// cause is the choice of zone and not the data.
const SoundZoneList kZoneLists[SOUND_ZONE_COURSES] = {
    {kZones, 3}, {kZones, 3}, {kZones, 3}, {kZones, 3}, {kZones, 3}, {kZones, 3}, {kZones, 3}, {kZones, 3}, {kZones, 3},
};

class TrackObjectDraw : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { kvgame::Start(); }

    // Sets the globals these tests depend on, so that no test inherits a mode, pause or camera
    // from the one before. The object pointers are kept first because Use and the course install
    // replace them.
    void SetUp() override {
        kept_objects_ = track_objects;
        kept_states_ = track_object_states;
        kept_count_ = track_object_count;
        kvot::NewFrame();
        CourseIndex = 0;
        GameModeType = 0;
        race_phase = 2;
        race_paused = 0;
        replay_input_mode = REPLAY_INPUT_OFF;
        // Must differ from the cleared stamps below. A stamp equal to the current frame means that
        // an object was already handled this frame, which sends its ambience to the second loop in
        // two-player modes.
        ModeFrame = 77;
        interp_enabled = 0;
        object_tag = 0;
        g_record_tags = false;
        track_sound_zones = kZoneLists;
        memset(TrackObjVisibleFrame, 0, sizeof TrackObjVisibleFrame);
        view_record.position = ViewPosition{};
        view_record.mirror_flag = 0;
        view_record.detail_level = 5;
        view_record.camera_matrix = kUnit;
        // Scales the camera matrix's diagonal to 4.0, that is 4 x 4096 = 16384. The placement test
        // reads this value back.
        for (int i = 0; i < 3; i++) view_record.camera_matrix.m[i][i] = 16384;
        camera_rotation = kUnit;
        g_calls.clear();
        track_effect_log_clear();
    }
    // After Use, the global pointers lead into this fixture's vectors, which are destroyed with
    // it, so they have to be put back here.
    void TearDown() override {
        track_objects = kept_objects_;
        track_object_states = kept_states_;
        track_object_count = kept_count_;
        track_sound_zones = course_sound_zones;
        interp_enabled = 0;
        object_tag = 0;
    }

    // Copies both lists into the fixture, because the drawing code works through raw pointers and
    // changes the states in place. Tests read the results from states_, and a further call starts
    // again with fresh states. The two lists need the same length, since the count is taken from
    // the objects alone.
    void Use(const std::vector<track_object> &objects, const std::vector<track_object_state> &states) {
        objects_ = objects;
        states_ = states;
        track_objects = objects_.data();
        track_object_states = states_.data();
        track_object_count = (uint32_t)objects_.size();
    }
    // One frame: the calls it made.
    Calls Frame(int32_t mode = 0) {
        // Both logs are emptied first, so a result covers this one frame and Log must be read
        // before the next. Mode 0 is the race pass and 2 the mirror pass. Object states are not
        // reset: levels and sound flags carry over from frame to frame.
        g_calls.clear();
        track_effect_log_clear();
        draw_track_objects(mode);
        return g_calls;
    }
    // Returns a copy, limited to the entries that were really stored.
    static std::vector<TrackEffectCall> Log() {
        const int32_t n = track_effect_log_count < TRACK_EFFECT_LOG_ENTRIES ? track_effect_log_count
                                                                            : TRACK_EFFECT_LOG_ENTRIES;
        return std::vector<TrackEffectCall>(track_effect_log, track_effect_log + n);
    }
    // The camera at x on the x axis (the objects stand at the origin).
    static void CameraAt(int32_t x) { view_record.position.x = x; }

    std::vector<track_object> objects_;
    std::vector<track_object_state> states_;
    const track_object *kept_objects_ = nullptr;
    track_object_state *kept_states_ = nullptr;
    uint32_t kept_count_ = 0;
};

// ---- which objects ----

TEST_F(TrackObjectDraw, InactiveObjectsDrawAndPlayNothing) {
    // The objects carry a one-shot sound (effect kind 8) and an attached effect (word 3 = 1), and
    // the camera stands close. If they were active, the sound would set variant to 1 and the ramp
    // would move level away from 50.
    track_object_state off = StateAt(0, 0, 0, 0, 50);
    off.active = TRACK_OBJECT_OFF;
    track_object_state finished = off;
    finished.active = TRACK_OBJECT_FINISHED;
    Use({ObjectOf(4, 0, 8, 1), ObjectOf(4, 0, 8, 1)}, {off, finished});
    CameraAt(100);
    EXPECT_TRUE(Frame().empty());
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(states_[0].level, 50);
    EXPECT_EQ(states_[0].variant, 0);
}

TEST_F(TrackObjectDraw, TheMirrorPassDrawsKinds10To19Only) {
    Use({ObjectOf(1, 3), ObjectOf(2, 13), ObjectOf(3, 10), ObjectOf(4, 0), ObjectOf(5, 14), ObjectOf(6, 20)},
        {StateAt(0, 0, 0), StateAt(0, 0, 0), StateAt(0, 0, 0), StateAt(0, 0, 0), StateAt(0, 0, 0), StateAt(0, 0, 0)});
    // Of the six objects, kinds 10, 13 and 14 remain. The last digit of the kind picks the drawer:
    // 10 draws a model as kind 0 does.
    EXPECT_EQ(Frame(2), (Calls{"model 3"}));
    std::vector<TrackEffectCall> log = Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].routine, TRACK_EFFECT_BILLBOARD);   // kind 13 as kind 3
    EXPECT_EQ(log[0].args[0], 2);
    EXPECT_EQ(log[1].routine, TRACK_EFFECT_ANIMATED);    // kind 14 as kind 4
    // The race pass draws them all (kind 20 as a model object).
    EXPECT_EQ(Frame(0), (Calls{"model 3", "model 4", "model 6"}));
    // Two billboards, from kinds 3 and 13, and the animated block of kind 14.
    EXPECT_EQ(Log().size(), 3u);
}

// ---- model objects ----

TEST_F(TrackObjectDraw, ModelObjectsByAnimationSetAndFlickerPhase) {
    // The set is variant + 3 x course - 11, and the frame is counter / 6, wrapped at the set's
    // frame count. For the first row: 12 + 0 - 11 = 1, and 59 / 6 = 9, which wraps at 8 to 1,
    // whose table entry is 11, so model 100 + 11 = 111. Sets outside 0 to 11 leave the model
    // number as it is.
    struct Case {
        int16_t course;
        int32_t counter, level, variant;
        int32_t model;                 // drawn: word 0 (100) + offset
    } cases[] = {
        {0, 59, 0, 12, 111},           // set 1: frame 9 % 8 = 1, offset 11
        {1, 59, 0, 12, 119},           // set 4: frame 9, offset 19
        {2, 30, 0, 14, 105},           // set 14 + 6 - 11 = 9: frame 30 / 6 % 12 = 5, offset 5
        {3, 66, 0, 12, 118},           // set 12 + 9 - 11 = 10: frame 66 / 6 % 12 = 11, offset 18
        {0, 59, 0, 10, 100},           // set -1: the still model
        {3, 59, 0, 14, 100},           // set 12: the still model
        {0, 0, 150, 0, 150},           // phase 1 flickers through its models
        {0, 0, 247, 0, 147},
        {0, 0, 350, 0, 100},
        {0, 0, 33, 0, 100},
    };
    for (const Case &c : cases) {
        CourseIndex = c.course;
        Use({ObjectOf(100, 0, 8, 1)}, {StateAt(0, 0, 0, c.counter, c.level, c.variant)});
        CameraAt(1 << 20);   // far: no sound
        const Calls calls = Frame();
        ASSERT_FALSE(calls.empty());
        // Only the first call is compared, as it is the model itself.
        EXPECT_EQ(calls[0], "model " + std::to_string(c.model)) << c.course << " " << c.variant << " " << c.level;
    }
    // Animated and out-of-table sets have no effects: no sound near the
    // camera, no attached effect, no ramp.
    for (int32_t variant : {12, 10}) {
        CourseIndex = 0;
        Use({ObjectOf(100, 0, 8, 1)}, {StateAt(0, 0, 0, 59, 50, variant)});
        // Distance 0 is where a sound or a ramp would be most certain to show. One call in the
        // list therefore means the model was drawn and nothing else happened.
        CameraAt(0);
        EXPECT_EQ(Frame().size(), 1u) << variant;
        EXPECT_TRUE(Log().empty());
        EXPECT_EQ(states_[0].level, 50);
        EXPECT_EQ(states_[0].variant, variant);
    }
}

TEST_F(TrackObjectDraw, LitModelsAndRotorsWithTheCourseLights) {
    CourseIndex = 3;
    // The light row is built by hand: three directions of four 16-bit values fill bytes 16 to 39,
    // and the back colour's three bytes follow at 40 to 42.
    uint8_t row[COURSE_LIGHT_ROW_BYTES] = {};
    const int16_t directions[3][4] = {{100, 200, 300, 0}, {0, 4096, 0, 0}, {0, 0, 0, 0}};
    memcpy(row + 16, directions, sizeof directions);
    row[40] = 10, row[41] = 20, row[42] = 30;
    const uint8_t *kept_rows = course_light_rows;
    const int32_t kept_count = course_light_row_count;
    // The global now points at a local array, so it must be restored before the test returns. The
    // checks in between are EXPECTs, which carry on after a failure, so the restoring lines at the
    // end are reached.
    course_light_rows = row;
    course_light_row_count = 1;
    // The second object is a rotor: kind 6 with effect kind 14. It draws model 1 of the set and
    // ignores its own word 0, which is 9; the first object draws its word 0, 7.
    Use({ObjectOf(7, 1), ObjectOf(9, 6, 14)}, {StateAt(0, 0, 0), StateAt(0, 0, 0, 3)});
    CameraAt(1 << 20);
    EXPECT_EQ(Frame(), (Calls{"set 4", "lit 7 0 0", "set 4", "lit 1 0 0"}));
    // The colour matrix takes the course's three colours as its columns.
    EXPECT_EQ(Nubo_GteReadControl(16), (uint32_t)(384 | 386 << 16));
    EXPECT_EQ(Nubo_GteReadControl(18), 338u);
    EXPECT_EQ(Nubo_GteReadControl(20), 0u);
    // The directions' y is negated on this course and kept as the scene's.
    EXPECT_EQ(scene_lights.matrix.m[0][1], -200);
    EXPECT_EQ(scene_lights.matrix.m[1][1], -4096);
    EXPECT_EQ(Nubo_GteReadControl(13), 10u << 4);   // back colour
    course_light_rows = kept_rows;
    course_light_row_count = kept_count;
}

// ---- sounds ----

TEST_F(TrackObjectDraw, TheEngineLoopFollowsTheCameraWithADopplerPitch) {
    Use({ObjectOf(9, 6, 1)}, {StateAt(0, 0, 0)});
    CameraAt(16384);                  // d = 1024
    // The pitch comes from the change in distance since the last frame, so this frame only sets
    // the starting distance and its calls are not checked.
    Frame();
    EXPECT_EQ(Frame(), (Calls{"set 4", "lit 1 0 0", "loop 5 7680 58 64"}));   // still: (2200 - 1024) / 20
    CameraAt(15360);                  // 1024 nearer, d = 960: c = -512
    // Level (2200 - 960) / 20 = 62. Coming nearer raises the pitch above 7680 by 1066, and the
    // same move away lowers it by 1067; the two differ by one through rounding.
    EXPECT_EQ(Frame().back(), "loop 5 8746 62 64");
    CameraAt(16384);                  // away again: c = 512
    EXPECT_EQ(Frame().back(), "loop 5 6613 58 64");
    CameraAt(16384 + 3200);           // too fast a move: silent this frame
    // The model is still drawn and is now the last call, which shows that no loop call followed
    // it.
    EXPECT_EQ(Frame().back(), "lit 1 0 0");
    CameraAt(40000);                  // beyond 2200: level 0
    // Takes up the jump from 19584 to 40000. The next frame then finds the camera still, so the
    // pitch is back at 7680.
    Frame();
    EXPECT_EQ(Frame().back(), "loop 5 7680 0 64");
}

TEST_F(TrackObjectDraw, LoopSoundsStartNearPlayOutAndNeverRestart) {
    // The variant serves as the loop's flag: 0 not started, 1 playing, 2 played out. The steps
    // share one object state, so their order matters.
    Use({ObjectOf(9, 6, 9)}, {StateAt(0, 0, 0)});
    struct Step {
        int32_t d;                    // 64 k
        Calls calls;
        int32_t flag;
    } steps[] = {
        {64 * 70, {}, 0},                                  // 4480: inside 4510, not yet nearer than 4069
        {64 * 63, {"loop 6 7680 36 64"}, 1},               // 4032: starts, (4510 - 4032) / 13
        {64 * 60, {"loop 6 7680 51 64"}, 1},
        {64 * 71, {"loop 6 7680 0 64"}, 2},                // 4544: out of reach, played out
        {64 * 60, {}, 2},                                  // never again
    };
    for (const Step &s : steps) {
        CameraAt(16 * s.d);
        // The step that ends the loop still expects one call, at level 0, to silence it. The step
        // after that expects no call, although the camera is well inside the starting distance
        // again.
        EXPECT_EQ(Frame(), s.calls) << s.d;
        EXPECT_EQ(states_[0].variant, s.flag) << s.d;
    }

    // Effect kind 6 (with its sprite pair): first seen between 2003 and 3510
    // it does not start; a pause ends a playing loop for good.
    Use({ObjectOf(20, 6, 6)}, {StateAt(0, 0, 0)});
    CameraAt(16 * 64 * 47);            // 3008
    EXPECT_EQ(Frame(), Calls{});
    EXPECT_EQ(states_[0].variant, 0);
    const std::vector<TrackEffectCall> log = Log();
    // The two sprites are the blocks after word 0, 20 + 1 and 20 + 2, and only the first is passed
    // the animate flag.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].routine, TRACK_EFFECT_SPRITE);
    EXPECT_EQ(log[0].args[0], 21);
    EXPECT_EQ(log[0].args[1], 1);
    EXPECT_EQ(log[1].args[0], 22);
    EXPECT_EQ(log[1].args[1], 0);
    CameraAt(16 * 64 * 31);            // 1984: nearer than 2003
    EXPECT_EQ(Frame(), (Calls{"loop 6 7680 117 64"}));   // (3510 - 1984) / 13
    race_paused = 1;
    // The camera has not moved: the pause alone drops the level from 117 to 0 and sets the flag to
    // 2, so lifting the pause brings nothing back.
    EXPECT_EQ(Frame(), (Calls{"loop 6 7680 0 64"}));
    race_paused = 0;
    EXPECT_EQ(Frame(), Calls{});
    EXPECT_EQ(states_[0].variant, 2);
}

TEST_F(TrackObjectDraw, TheOneShotPlaysOnceWhenTheCameraFirstComesNear) {
    // The start distance lies between the 1728 and 1664 tried below. Once the sound has played,
    // variant stays 1, so neither standing near nor going out to 2560 and back to 1280 plays it
    // again.
    Use({ObjectOf(9, 7, 8)}, {StateAt(0, 0, 0)});
    CameraAt(16 * 64 * 27);            // 1728
    EXPECT_EQ(Frame(), Calls{});
    CameraAt(16 * 64 * 26);            // 1664
    EXPECT_EQ(Frame(), (Calls{"se 38 127 64 -1"}));
    EXPECT_EQ(states_[0].variant, 1);
    CameraAt(16 * 64 * 25);
    EXPECT_EQ(Frame(), Calls{});
    CameraAt(16 * 64 * 40);
    Frame();
    CameraAt(16 * 64 * 20);
    EXPECT_EQ(Frame(), Calls{});
}

TEST_F(TrackObjectDraw, StereoAmbienceOfASoundZone) {
    // The level is 108 inside a zone; outside, it is (10800 - distance to the nearer end) / 100,
    // and 0 when out of reach. Kind 12 sends half to each side: 88 gives 44 and 44. Kind 11 sends
    // it to the side the zone lies on.
    struct Case {
        int16_t course;
        int32_t kind, zone, x;
        const char *call;
    } cases[] = {
        {0, 12, 0, 105000, "stereo 0 54 54"},      // inside: 108 halved
        {0, 12, 0, 112000, "stereo 0 44 44"},      // 2,000 past the start: (10800 - 2000) / 100
        {0, 12, 0, 95000, "stereo 0 29 29"},       // 5,000 short of the end: (10800 - 5000) / 100
        {0, 12, 0, 125000, "stereo 0 0 0"},        // out of reach
        {0, 12, 5, 105000, "stereo 0 0 0"},        // no such zone
        {0, 12, -1, 105000, "stereo 0 0 0"},
        {2, 12, 0, 125000, "stereo 0 54 54"},      // course 2 west of 139,000: zone 0 + 2
        {2, 12, 0, 140000, "stereo 0 0 0"},        // east: zone 0
        {0, 11, 0, 112000, "stereo 0 87 0"},       // the zone to the camera's left: 88 x 127 >> 7
        {0, 11, 0, 95000, "stereo 0 0 58"},        // to its right: 58 x 128 >> 7
    };
    for (const Case &c : cases) {
        CourseIndex = c.course;
        Use({ObjectOf(0, 8, c.kind, 0, c.zone)}, {StateAt(0, 0, 0)});
        CameraAt(c.x);
        EXPECT_EQ(Frame(), (Calls{c.call})) << c.course << " " << c.kind << " " << c.zone << " " << c.x;
    }
    // The last case's object is still in use and would give "stereo 0 0 58", so the silence comes
    // from the phase alone.
    race_phase = 0;
    EXPECT_EQ(Frame(), Calls{});

    // Kind 15 silences both loops.
    Use({ObjectOf(0, 8, 15)}, {StateAt(0, 0, 0)});
    // The phase is still 0, so these silencing calls are made even where the zone kinds make none.
    EXPECT_EQ(Frame(), (Calls{"stereo 0 0 0", "stereo 1 0 0"}));
}

TEST_F(TrackObjectDraw, TwoPlayerAmbienceSetsOneLoopPerView) {
    GameModeType = 2;
    // The filler objects make no calls. They are there to put the two sounding objects at indices
    // 3 and 33.
    std::vector<track_object> objects(34, ObjectOf(0, 8, 0));
    std::vector<track_object_state> states(34, StateAt(0, 0, 0));
    objects[3] = ObjectOf(0, 8, 12, 0, 0);
    objects[33] = ObjectOf(0, 8, 12, 0, 0);   // beyond the stamps: as one player
    Use(objects, states);
    CameraAt(105000);
    // The first view of a frame sets loop 0, silences loop 1 and stamps the object with the frame.
    // Object 33 has no stamp, so it sets loop 0 each time.
    EXPECT_EQ(Frame(), (Calls{"stereo 0 54 54", "stereo 1 0 0", "stereo 0 54 54"}));
    EXPECT_EQ(TrackObjVisibleFrame[3], 77);
    // ModeFrame has not changed, so the stamp matches and object 3 is taken as seen by the second
    // view, which sets loop 1.
    EXPECT_EQ(Frame(), (Calls{"stereo 1 54 54", "stereo 0 54 54"}));
    ModeFrame = 78;
    // A new frame number makes the stamp out of date, and object 3 returns to loop 0.
    EXPECT_EQ(Frame().front(), "stereo 0 54 54");
}

// ---- levels and attached effects ----

TEST_F(TrackObjectDraw, LevelsRampAndTheAttachedEffectFollowsThem) {
    // The last digits of word 3 are 1, 4 and 2, so the three objects have a cone, a beam and a
    // short ribbon. The beam calls collected below therefore come from the second object alone.
    Use({ObjectOf(0, 6, 0, 1), ObjectOf(0, 6, 0, 14), ObjectOf(0, 6, 0, 2)},
        {StateAt(0, 0, 0, 0, 305), StateAt(0, 0, 0, 0, 50), StateAt(0, 0, 0, 0, 152)});
    std::vector<int32_t> up, down, flicker;
    std::vector<int32_t> beam;
    for (int f = 0; f < 12; f++) {
        Frame();
        up.push_back(states_[0].level);
        down.push_back(states_[1].level);
        flicker.push_back(states_[2].level);
        for (const TrackEffectCall &c : Log())
            if (c.routine == TRACK_EFFECT_BEAM) beam.push_back(c.args[2]);
    }
    // The level climbs by 10 and stops once it is past 350, so a start at 305 ends at 355 and not
    // at a round number.
    EXPECT_EQ(up, (std::vector<int32_t>{315, 325, 335, 345, 355, 355, 355, 355, 355, 355, 355, 355}));
    EXPECT_EQ(down, (std::vector<int32_t>{45, 40, 35, 30, 25, 20, 15, 10, 5, 0, 0, 0}));
    // The effect gets the level after this frame's step: the first value is 45, not 50.
    EXPECT_EQ(beam, (std::vector<int32_t>{45, 40, 35, 30, 25, 20, 15, 10, 5}));   // none once at 0
    EXPECT_EQ(flicker, std::vector<int32_t>(12, 152));                            // phase 1 holds

    // A level left by a flicker phase ends at 0, not below.
    Use({ObjectOf(0, 6, 0, 1)}, {StateAt(0, 0, 0, 0, 12)});
    // The levels run 12, 7, 2 and then 0, where a plain step would give -3. The fourth frame
    // starts at 0, so the log read afterwards is empty.
    for (int f = 0; f < 4; f++) Frame();
    EXPECT_EQ(states_[0].level, 0);
    EXPECT_TRUE(Log().empty());

    // The effect by word 3 % 10, with the brightness level % 100.
    struct Case {
        int32_t word;
        int32_t routine;
    } cases[] = {{1, TRACK_EFFECT_CONE},         {2, TRACK_EFFECT_SHORT_RIBBON}, {5, TRACK_EFFECT_SHORT_RIBBON},
                 {3, TRACK_EFFECT_LONG_RIBBON},  {4, TRACK_EFFECT_BEAM},         {24, TRACK_EFFECT_BEAM},
                 {12, TRACK_EFFECT_SHORT_RIBBON}, {6, 0}, {0, 0}, {-1, 0}};
    for (const Case &c : cases) {
        // Level 380 is already past the point where the climb stops, so it holds and the
        // brightness is 80. Word 24 gives 4, the beam, while -1 % 10 is -1 in C++ and matches no
        // effect.
        Use({ObjectOf(0, 6, 0, c.word)}, {StateAt(0, 0, 0, 0, 380)});
        Frame(2 * (c.word == 3));   // the mirror pass for one of them: kind 6 is not drawn there
        if (c.word == 3) {
            EXPECT_TRUE(Log().empty());
            Frame(0);
        }
        const std::vector<TrackEffectCall> log = Log();
        if (c.routine == 0) {
            EXPECT_TRUE(log.empty()) << c.word;
            continue;
        }
        ASSERT_EQ(log.size(), 1u) << c.word;
        EXPECT_EQ(log[0].routine, c.routine) << c.word;
        EXPECT_EQ(log[0].args[0], 0);
        EXPECT_EQ(log[0].args[2], 80);
    }
}

// ---- fireworks ----

TEST_F(TrackObjectDraw, FireworksWithTheirSoundAndDrawMode) {
    // Counter 120 is the count at which the sound plays, and variant 1 marks the firework as
    // launched.
    Use({ObjectOf(3, 5)}, {StateAt(0, 0, 0, 120, 20, 1)});
    EXPECT_EQ(Frame(), (Calls{"se 39 127 64 -1"}));
    std::vector<TrackEffectCall> log = Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].routine, TRACK_EFFECT_FIREWORK);
    EXPECT_EQ(log[0].args[0], 3);
    EXPECT_EQ(log[0].args[1], 1);
    // The firework drawer is wrapped and adds no packets, so the one found at entry 576 comes from
    // the object drawing itself. Its first word is the GPU's draw mode command, 0xE1 in the top
    // byte.
    const std::vector<kvot::Packet> mode = kvot::AtEntry(kvot::ReadTable(*cur_frame, 0), 0, 576);
    ASSERT_EQ(mode.size(), 1u);
    EXPECT_EQ(mode[0].words, (std::vector<uint32_t>{0xE100042Au, 0}));
    EXPECT_EQ(prim_cursor - cur_frame->prim_area, 32);

    // Most rows change one condition of the firework that sounds and draws. A pause or another
    // count silences it but still draws it; an unlaunched one does neither. A grand-prix replay
    // shows nothing at lap count 5 and both at 6, while a versus replay does not wait for the
    // laps.
    struct Case {
        const char *what;
        uint16_t game;
        uint32_t replay;
        int16_t laps;
        uint8_t paused;
        int32_t counter, variant;
        bool sound, drawn;
    } cases[] = {
        {"another frame", 1, REPLAY_INPUT_OFF, 0, 0, 121, 1, false, true},
        {"paused", 1, REPLAY_INPUT_OFF, 0, 1, 120, 1, false, true},
        {"attract race", 5, REPLAY_INPUT_OFF, 0, 0, 120, 1, false, true},
        {"unlaunched", 1, REPLAY_INPUT_OFF, 0, 0, 120, 0, false, false},
        {"grand-prix replay before the end", 1, REPLAY_INPUT_PLAY, 5, 0, 120, 1, false, false},
        {"grand-prix replay after the end", 1, REPLAY_INPUT_PLAY, 6, 0, 120, 1, true, true},
        {"versus replay", 2, REPLAY_INPUT_PLAY, 0, 0, 120, 1, true, true},
    };
    const int16_t kept_laps = player_cars[0].lap_count;
    for (const Case &c : cases) {
        kvot::NewFrame();
        GameModeType = c.game;
        replay_input_mode = c.replay;
        player_cars[0].lap_count = c.laps;
        race_paused = c.paused;
        // Kind 15 instead of the 5 above: the two act alike in the race pass.
        Use({ObjectOf(3, 15)}, {StateAt(0, 0, 0, c.counter, 20, c.variant)});
        EXPECT_EQ(Frame(), c.sound ? Calls{"se 39 127 64 -1"} : Calls{}) << c.what;
        log = Log();
        EXPECT_EQ(log.size(), c.drawn ? 1u : 0u) << c.what;
        if (c.drawn && !log.empty()) {
            // While paused, the firework is drawn with advance 0, so it is still on screen but is
            // not told to move on.
            EXPECT_EQ(log[0].args[1], c.paused ? 0 : 1) << c.what;
        }
    }
    player_cars[0].lap_count = kept_laps;
    replay_input_mode = REPLAY_INPUT_OFF;
}

// ---- tags and placement ----

TEST_F(TrackObjectDraw, ObjectTagsAreSetPerObjectAndRestored) {
    Use({ObjectOf(1, 0), ObjectOf(2, 6), ObjectOf(3, 0)}, {StateAt(0, 0, 0), StateAt(0, 0, 0), StateAt(0, 0, 0)});
    g_record_tags = true;
    // A tag that the drawing would not produce, so that both restoring it and leaving it alone can
    // be seen.
    object_tag = 0x1234;
    interp_enabled = 1;
    // The tag is 0x5000000 plus the object's index. The middle object draws no model but still
    // uses up index 1, so the third gets 2 and keeps its tag whatever its neighbours draw.
    EXPECT_EQ(Frame(), (Calls{"model 1 tag " + std::to_string(0x5000000), "model 3 tag " + std::to_string(0x5000002)}));
    EXPECT_EQ(object_tag, 0x1234u);
    interp_enabled = 0;
    EXPECT_EQ(Frame(), (Calls{"model 1 tag " + std::to_string(0x1234), "model 3 tag " + std::to_string(0x1234)}));
}

TEST_F(TrackObjectDraw, PlacementAndTheRearViewTurn) {
    // The object stands 1400 - 1000 = 400 to the side of the camera. The translation expected
    // below is that plain 400, not multiplied by the matrix's scale of 4.
    Use({ObjectOf(1, 0)}, {StateAt(400 + 1000, 0, 800, 0, 0, 0)});
    view_record.position.x = 1000;
    const int16_t angles[3] = {0, 0, 0};
    MATRIX m = {};
    object_view_matrix(0, angles, &m, 0);
    EXPECT_EQ(m.m[0][0], 16384);
    EXPECT_EQ(m.m[2][2], 16384);
    place_track_object(0, &m, 0);
    EXPECT_EQ(m.t[0], 400);
    EXPECT_EQ(m.t[2], 800);
    MATRIX loaded;
    // Reads the GTE's own registers, to show that placing an object also loads its matrix there
    // and does not just fill in m.
    ReadRotTrans(&loaded);
    EXPECT_EQ(loaded.t[0], 400);
    EXPECT_EQ(loaded.m[0][0], 16384);

    // The rear view: the camera's third row negated and the yaw -2048 - yaw.
    object_view_matrix(0, angles, &m, 2);
    // The yaw of -2048 is half of the 4096-step circle and negates x and z. The negated third row
    // turns z back to positive, so x alone stays reversed, as in a mirror, and the offset of 400
    // becomes -400.
    EXPECT_EQ(m.m[0][0], -16384);
    EXPECT_EQ(m.m[1][1], 16384);
    EXPECT_EQ(m.m[2][2], 16384);
    place_track_object(0, &m, 2);
    EXPECT_EQ(m.t[0], -400);
    EXPECT_EQ(m.t[2], 800);

    // A draw leaves the scrolling offset climbing from 0.
    view_record.texture_offset = 0x40;
    Frame();
    EXPECT_EQ(view_record.texture_offset, 0);
}

// ---- odd data ----

TEST_F(TrackObjectDraw, ACrowdOfOddObjectsInATwoPlayerKind) {
    // Tries values outside the usual ranges together: negative and huge model numbers, kinds down
    // to -14, zones from -20 to 19, negative counters and levels.
    GameModeType = 3;
    CourseIndex = 3;
    std::vector<track_object> objects;
    std::vector<track_object_state> states;
    for (int i = 0; i < 40; i++) {
        objects.push_back(ObjectOf(i % 3 ? 1 << 30 : -7, i % 20 - (i > 30 ? 25 : 0), i % 17, i * 7 - 50, i - 20));
        states.push_back(StateAt(i * 1000, -i * 300, 5000 - i * 400, i * 37 - 100, (i % 8) * 100 + i - 50,
                                 i % 2 ? 10 + i % 10 : i - 3));
    }
    Use(objects, states);
    for (int32_t x : {100000, 140000, -50000}) {
        CameraAt(x);
        Frame();
        // Both passes run under one frame number, so the second meets the stamps of the first; the
        // number then moves on for the next camera place.
        Frame(2);
        ModeFrame++;
    }
    // No value is checked: the test passes if the drawing gets through the crowd without crashing.
    SUCCEED();
}

// ---- the generated disc's lit course ----

// A model number whose object-model block holds a packet list (a number
// past the course's blocks draws nothing).
bool BlockDrawsPackets(int32_t block) {
    // The range is tested first because the entry is read only if the number lies within the
    // table. An entry with a special list does not count as a packet list.
    return block >= 0 && block < object_model_blocks.count && !object_model_blocks.entries[block].special_list;
}

// Course 7 of the generated discs (the tests' circle and the player's
// full-size course), installed as a race loads it: in a time attack, from
// the grid's first place down the road past the start line, its track
// objects draw light only (the burst, the lamp's cone and the beam), and no
// model, billboard, sprite or light-point block stands on the road.
TEST_F(TrackObjectDraw, TheGeneratedLitCourseShowsOnlyLightsAtTheStart) {
    for (kvcourse::Shape shape : {kvcourse::CIRCLE, kvcourse::FULL_SIZE}) {
        SCOPED_TRACE(shape == kvcourse::CIRCLE ? "the tests' disc" : "the player's disc");
        kvdata::Pack pack;
        kvart::AddCourseArt(pack, kvdata::EUROPE, shape);
        const kvcourse::Course &c = kvcourse::TestCourse(shape, 7);
        const kvdata::Bytes &scene = c.scene_file, &data = pack.members[2 * 7 + 1];
        uint8_t *scene_at = work_room(work_base, scene.size(), "the course scene");
        memcpy(scene_at, scene.data(), scene.size());
        // The data goes behind the scene at the next multiple of four: a scene of 10 bytes would
        // put it 12 bytes after the base.
        uint8_t *data_at = work_room(work_base + ((scene.size() + 3) & ~(size_t)3), data.size(), "the course data");
        memcpy(data_at, data.data(), data.size());
        CourseIndex = 7;
        ReverseCourse = 0;
        install_course_scene(LoadedFile{scene_at, scene.size(), 22 + 7});
        install_course_data(LoadedFile{data_at, data.size(), 2 * 7 + 1}, 7);
        ASSERT_GT(track_object_count, 0u);
        GameModeType = 0;
        race_phase = 0;
        memset(&player_cars[0], 0, sizeof player_cars[0]);
        clear_track_objects(0);

        bool solid = false;
        std::vector<std::string> seen;
        int32_t cones = 0, beams = 0;
        const int32_t grid = kvcourse::kStartSegment + 2;
        for (int32_t f = 0; f < 240; f++) {
            race_phase = f < 90 ? 0 : 1;
            ModeFrame = f;
            // The camera moves one segment down each 20 frames. The 240 frames thus cover twelve
            // segments, from grid to grid - 11, and the start segment must be far enough from 0
            // for that.
            const kvdata::TrackSegment &t = c.segments[(size_t)(grid - f / 20)];
            // Segment coordinates are multiplied by 4 for the view. The yaw is the negated heading
            // kept within 0 to 4095: 1024 becomes 3072, and 0 stays 0.
            view_record.position = ViewPosition{4 * t.x, 4 * (t.height - 12), 4 * t.z, 0, 0,
                                                (4096 - t.heading) & 4095, 0};
            // Runs before the draw in each frame, so that what is recorded belongs to the states
            // at this point of the drive.
            track_objects_update(VIEW_FULL_SCREEN);
            // Model calls count as solid only if their block really holds packets; the number is
            // read from behind the six characters of "model ". Set and lit calls count without
            // that test, and sounds are passed over.
            for (const std::string &call : Frame())
                if ((call.rfind("model", 0) == 0 && BlockDrawsPackets(atoi(call.c_str() + 6))) ||
                    call.rfind("set", 0) == 0 || call.rfind("lit", 0) == 0) {
                    solid = true;
                    // Each call is listed once, or a failure would repeat the same object for up
                    // to 240 frames.
                    if (std::find(seen.begin(), seen.end(), call) == seen.end()) seen.push_back(call);
                }
            for (const TrackEffectCall &e : Log()) {
                if (e.routine == TRACK_EFFECT_LIGHT_POINTS || e.routine == TRACK_EFFECT_BILLBOARD ||
                    e.routine == TRACK_EFFECT_ANIMATED || e.routine == TRACK_EFFECT_SPRITE) {
                    solid = true;
                    const std::string what = "special drawer " + std::to_string(e.routine) + " block " +
                                             std::to_string(e.args[0]);
                    if (std::find(seen.begin(), seen.end(), what) == seen.end()) seen.push_back(what);
                }
                cones += e.routine == TRACK_EFFECT_CONE;
                beams += e.routine == TRACK_EFFECT_BEAM;
            }
        }
        std::string drawn;
        for (const std::string &what : seen) drawn += "\n  " + what;
        EXPECT_FALSE(solid) << "drawn:" << drawn;
        // Without these two checks the test would also pass if nothing were drawn at all.
        EXPECT_GT(cones, 0);
        EXPECT_GT(beams, 0);
    }
}

// ---- tables ----

TEST_F(TrackObjectDraw, TablesAsTranscribed) {
    EXPECT_EQ(obj_anim_frames[1], 8);
    EXPECT_EQ(obj_anim_frames[9], 12);
    EXPECT_EQ(obj_anim_frames[8], 10);
    // The last frame of set 1, which has 8. Samples at the ends of rows like this one would show a
    // table that had slipped by an entry.
    EXPECT_EQ(obj_anim_models[1][7], 17);
    EXPECT_EQ(obj_anim_models[2][0], 18);
    EXPECT_EQ(obj_anim_models[7][9], 19);
    EXPECT_EQ(obj_anim_models[5][0], 20);
    EXPECT_EQ(obj_anim_models[11][11], 11);
    const uint8_t set10[12] = {12, 12, 13, 13, 14, 14, 18, 18, 14, 14, 18, 18};
    // This set is compared whole. Its last entry, 18, is the offset the animation test expects for
    // course 3 at frame 11.
    EXPECT_EQ(memcmp(obj_anim_models[10], set10, sizeof set10), 0);
    EXPECT_EQ(obj_light_colours[0][2][0], 162);
    // Indexed by course, light and colour channel: this is the green of course 3's second light,
    // the 338 that the lit model test finds in the GTE.
    EXPECT_EQ(obj_light_colours[3][1][1], 338);
    EXPECT_EQ(obj_light_colours[6][1][2], 155);
    EXPECT_EQ(obj_light_colours[7][0][1], 510);
    EXPECT_EQ(obj_light_colours[1][2][0], 0);
}

} // namespace
