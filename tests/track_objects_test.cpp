// The track objects' simulation: which objects the camera's segment, the
// laps and the game kind switch on (ranges that wrap on a ring of 1,000
// segments, the masks live and in playback, the end-of-race rule, the group
// rules), the firework bursts with their rarity and distance code, keyed
// motion with its level phases, loops and the once-a-frame counter of split
// screens, the light trails, the flyer's start code and flight on the
// generated course, the per-race models through the replay's clear, and
// damaged object lists as a table. The camera's segment and the random
// numbers are fed and the emitter set-ups recorded through linker wraps;
// expected values are worked by hand.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <vector>

#include "frontend/startup.h"
#include "game/core/course_fireworks.h"
#include "game/core/course_install.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/reloc.h"
#include "game/core/work_memory.h"
#include "game/game_globals.h"
#include "game/race/car_record.h"
#include "game/race/controls.h"
#include "game/race/course.h"
#include "game/race/race_control.h"
#include "game/race/replay_input.h"
#include "game/race/track_objects.h"
#include "game/render3d/view_record.h"
#include "game_data.h"
#include "test_course.h"
#include "test_util.h"

namespace {

// With this false the wrap hands the call to the game's own search, which the flyer test needs
// because the flyer moves over a generated course. The other tests load no course, so they leave
// it true and set g_segment.
bool g_fixed_segment = true;       // find_segment_at answers g_segment
int32_t g_segment = 0;
// Numbers are taken from the front, one for each call. Once the list is empty the real generator
// answers, so a test that feeds too few numbers gets unplanned ones instead of an error.
std::vector<int32_t> g_rand;       // values psx_rand answers first, in order
// One recorded emitter set-up, with the position copied out as values, because the pointer passed
// in may be reused after the call.
struct Emitter {
    int32_t row, flags, x, y, z, kind;
};
std::vector<Emitter> g_emitters;

} // namespace

extern "C" {
int32_t __real_find_segment_at(int32_t x, int32_t z);
// The linker's wrap sends the game's calls of find_segment_at here, while the __real_ name still
// reaches the game's own function.
int32_t __wrap_find_segment_at(int32_t x, int32_t z) {
    return g_fixed_segment ? g_segment : __real_find_segment_at(x, z);
}
int __real_psx_rand(void);
int __wrap_psx_rand(void) {
    if (g_rand.empty()) return __real_psx_rand();
    const int v = g_rand.front();
    g_rand.erase(g_rand.begin());
    return v;
}
// There is no call of the real function, so the log is the one trace of a burst. A null position
// is logged as 0, 0, 0, which looks the same as a burst at the origin.
void __wrap_set_active_emitter(int32_t row, int32_t flags, const int32_t *position, int32_t kind) {
    g_emitters.push_back({row, flags, position ? position[0] : 0, position ? position[1] : 0,
                          position ? position[2] : 0, kind});
}
}

namespace {

using kvdata::Bytes;
using Words = std::vector<int32_t>;

// Descriptor words: model, kind, effect kind, attached effect, range mode,
// appear mode, lap filter, range first, range last, first key, keys, mask.
Words Object(int32_t model, int32_t kind, int32_t range_mode, int32_t filter, int32_t first, int32_t last,
             int32_t first_key = 0, int32_t keys = 0, int32_t mask = 63) {
    // Effect kind, attached effect and appear mode are fixed at 0; tests that need them overwrite
    // words 2, 3 and 5 before installing. The default mask 63 passes for the game kinds the other
    // tests use, so it does not disturb their range and lap checks.
    return {model, kind, 0, 0, range_mode, 0, filter, first, last, first_key, keys, mask};
}
// Key words: time, linear share, code, x, y, z.
Words KeyAt(int32_t time, int32_t code, int32_t x, int32_t y = 0, int32_t z = 0) { return {time, 0, code, x, y, z}; }

constexpr int32_t kRing = 1000;

// Each test starts from the same globals: game kind 1, three laps of 1,000, race phase 2, no
// replay and 60 Hz. The game keeps this state in globals, so a value left by one test would
// otherwise leak into the next.
struct TrackObjectsTest : ::testing::Test {
    void SetUp() override {
        g_fixed_segment = true;
        g_segment = 0;
        g_rand.clear();
        g_emitters.clear();
        memset(player_cars, 0, sizeof player_cars);
        memset(pad_records, 0, sizeof pad_records);
        memset(ObjSimLastActiveFrame, 0, sizeof ObjSimLastActiveFrame);
        memset(light_trail_points, 0, sizeof light_trail_points);
        // With the camera at the origin, an object's own coordinates are its distance from the
        // camera, which the burst test's distance code relies on.
        memset(&view_record.position, 0, sizeof view_record.position);
        GameModeType = 1;
        CourseIndex = 0;
        ReverseCourse = 0;
        NumLaps = 3;
        ModeFrame = 0;
        race_phase = 2;
        replay_input_mode = REPLAY_INPUT_OFF;
        video_60hz = 1;
        lap_length = 1000;
        // No course is loaded, so the segment has to come from the wrap. The ring length is still
        // set, since the ranges are tested on segments 0 to 999.
        track_segments = nullptr;
        track_segment_count = kRing;
    }
    // The list and states lie in work memory that the next test may overwrite, so the pointers and
    // the count are dropped together.
    void TearDown() override {
        track_objects = nullptr;
        track_object_states = nullptr;
        track_object_count = 0;
    }
    // Installs the list in work memory behind what the course left there;
    // `spare` records past the states are filled with 0x7F to show that
    // nothing reads or writes them.
    uint8_t *Install(const std::vector<Words> &objects, const std::vector<Words> &keys, int spare = 0) {
        const Bytes list = kvdata::TrackObjectList(objects, keys);
        // The middle of work memory is used unless the course data already reaches past it; then
        // the list starts at the next multiple of 8 after that data, so the course stays intact.
        uint8_t *at = work_memory + WORK_MEMORY_BYTES / 2;
        if (cd_read_ptr > at) at = (uint8_t *)(((uintptr_t)cd_read_ptr + 7) & ~(uintptr_t)7);
        memcpy(at, list.data(), list.size());
        // The states follow the list at the next multiple of 8: a list of 20 bytes puts them at
        // offset 24.
        uint8_t *states = at + ((list.size() + 7) & ~(size_t)7);
        // The objects' own states get the fill as well as the spare ones, so a field that the
        // install fails to set holds 0x7F and not a zero that happens to fit.
        memset(states, 0x7F, TRACK_OBJECT_STATE_BYTES * (objects.size() + (size_t)spare));
        install_track_objects(at, states, LoadedFile{at, list.size(), 57});
        // The result points just past the last object's state, at the first spare record if there
        // is one.
        return states + TRACK_OBJECT_STATE_BYTES * objects.size();
    }
    static track_object_state &S(int i) { return track_object_states[i]; }
    // Sets the two progress values the rules read. They are independent here: a test can give a
    // distance that does not match the lap count.
    static void Progress(int car, int32_t distance, int16_t lap = 0) {
        player_cars[car].course_distance = distance;
        player_cars[car].lap_count = lap;
    }
};

// ---- activation ----

TEST_F(TrackObjectsTest, RangesSwitchByTheCameraSegmentAndWrapPastTheRingEnd) {
    Install({Object(9, 2, 5, -1, 900, 20), Object(9, 2, 5, -1, 100, 200), Object(9, 2, 5, -2, 100, 200)}, {});
    // Every segment of the ring is tried. The wrapping range leaves out both of its ends: 900 is
    // off, 901 to 999 and 0 to 19 are on, and 20 is off again.
    for (int32_t cs = 0; cs < kRing; ++cs) {
        g_segment = cs;
        track_objects_activate(0);
        ASSERT_EQ(S(0).active, (cs > 900 || cs < 20) ? 1 : 0) << "wrapping range at " << cs;
    }
    // Unlike the wrapping range, the plain one includes its last segment: 100 is off, 101 on, 200
    // on and 201 off. The order of the steps matters for the second object, which has to be seen
    // off at 100 before it is switched on and then stays on at 201 and 50.
    struct Step {
        int32_t cs, inside, kept;   // the plain range, the one that lap filter -2 keeps on
    } steps[] = {{100, 0, 0}, {101, 1, 1}, {200, 1, 1}, {201, 0, 1}, {50, 0, 1}};
    // The sweep above ran through 101 to 200 and left the object with filter -2 on, so both are
    // set back by hand.
    S(1).active = S(2).active = 0;
    for (const Step &s : steps) {
        g_segment = s.cs;
        track_objects_activate(0);
        EXPECT_EQ(S(1).active, s.inside) << s.cs;
        EXPECT_EQ(S(2).active, s.kept) << s.cs;
    }
}

// A single object with a range that holds at segment 500 is used throughout, so the mask alone
// decides. The mask is not tested bit by bit: for kind 4 in playback 10 passes but 11 does not,
// though 11 contains the bits of 10.
TEST_F(TrackObjectsTest, GameKindMasksLiveAndInPlayback) {
    Install({Object(9, 2, 5, -1, 0, 999, 0, 0, 0)}, {});
    g_segment = 500;
    struct Case {
        uint16_t kind;
        int32_t mask, playback, before, after;
    } cases[] = {
        {1, 1, 0, 0, 1},  {1, 1, 1, 0, 0},  {1, 2, 1, 0, 1},  {1, 2, 0, 0, 0},  {1, 63, 1, 0, 1},
        {0, 4, 0, 0, 1},  {0, 4, 1, 0, 0},  {0, 8, 1, 0, 1},  {0, 8, 0, 0, 0},
        {6, 10, 1, 0, 1}, {6, 10, 0, 0, 0}, {6, 16, 0, 0, 1}, {6, 2, 1, 0, 0},
        {5, 32, 0, 0, 1}, {5, 33, 0, 0, 0}, {5, 33, 0, 1, 1},   // a failing object keeps its state
        {2, 10, 1, 0, 1}, {2, 10, 0, 0, 0}, {3, 10, 1, 0, 1},   {4, 10, 1, 0, 1}, {4, 11, 1, 0, 0},
        {2, 63, 0, 0, 1},
    };
    for (const Case &c : cases) {
        // The list is read through a const pointer but lies in writable work memory, so the mask
        // can be changed in place without a new install for each case.
        const_cast<track_object *>(track_objects)[0].game_kind_mask = c.mask;
        GameModeType = c.kind;
        replay_input_mode = c.playback ? REPLAY_INPUT_PLAY : REPLAY_INPUT_RECORD;
        S(0).active = c.before;
        track_objects_activate(0);
        EXPECT_EQ(S(0).active, c.after) << "kind " << c.kind << " mask " << c.mask << " playback " << c.playback;
    }
}

TEST_F(TrackObjectsTest, TheEndOfRaceRuleAndTheLapFilter) {
    // lap_length 1000: the early part ends at 1000 x 59 / 64 + 4000 = 4921.
    Install({Object(9, 2, 5, -3, 100, 200), Object(9, 2, 5, 2, 0, 999), Object(9, 2, 0, 2, 0, 0)}, {});
    // With filter -3 the range works the other way round: once the early part is over, the object
    // is on outside segments 100 to 200 and off at 150 and 200. The variant shows the second
    // effect of the rule: it is reset to 0 when the object is held off and left at 7 when it is
    // on.
    struct Case {
        int16_t lap;
        int32_t d0, cs, active, variant;
    } cases[] = {{0, 0, 500, 0, 0},       {5, 4921, 500, 0, 0}, {5, 4922, 500, 1, 7},
                 {5, 4922, 150, 0, 0},    {6, 0, 500, 1, 7},    {6, 0, 200, 0, 0}};
    for (const Case &c : cases) {
        S(0).active = 0;
        // Set anew for each case, since a case that holds the object off clears it.
        S(0).variant = 7;
        Progress(0, c.d0, c.lap);
        g_segment = c.cs;
        track_objects_activate(0);
        EXPECT_EQ(S(0).active, c.active) << c.lap << " " << c.d0 << " " << c.cs;
        EXPECT_EQ(S(0).variant, c.variant) << c.lap << " " << c.d0 << " " << c.cs;
    }
    // Lap filter 2: off on lap 1 when it has a range, else left; on lap 2 the range rules.
    g_segment = 500;
    // Both start on, so the object without a range shows that it is left alone and the one with a
    // range that it is switched off.
    S(1).active = S(2).active = 1;
    Progress(0, 1500, 1);
    track_objects_activate(0);
    EXPECT_EQ(S(1).active, 0);
    EXPECT_EQ(S(2).active, 1);
    Progress(0, 2500, 2);
    track_objects_activate(0);
    EXPECT_EQ(S(1).active, 1);
}

// The range mode is 0, so nothing but the appear rule can switch the object on. It takes three
// things together: the camera exactly on segment 300, direction 0 and a course that is not
// reversed. Segments 299 and 301 do nothing.
TEST_F(TrackObjectsTest, AppearModeSwitchesOnAtTheFirstSegmentDrivingForward) {
    Words appear = Object(9, 2, 0, -1, 300, 0);
    appear[5] = 4;
    Install({appear}, {});
    struct Case {
        int32_t cs;
        int16_t direction, reverse;
        int32_t active;
    } cases[] = {{299, 0, 0, 0}, {301, 0, 0, 0}, {300, 1, 0, 0}, {300, 0, 1, 0}, {300, 0, 0, 1}};
    for (const Case &c : cases) {
        // The object is put back to off before each case, so a 1 can come from that case alone.
        S(0).active = 0;
        g_segment = c.cs;
        player_cars[0].direction = c.direction;
        ReverseCourse = c.reverse;
        track_objects_activate(0);
        EXPECT_EQ(S(0).active, c.active) << c.cs << " " << c.direction << " " << c.reverse;
    }
}

// Groups 1 and 0 are the objects of kind 0 and kind 10. The objects have range mode 0, so a rule
// either switches them or leaves them as they were.
TEST_F(TrackObjectsTest, GroupRulesOfTheModelObjectsByGameKind) {
    // Three laps of 1000: the mark is 2000 + 1000 x 29 / 32 = 2906.
    Words race_model = Object(5, 0, 0, -1, 0, 0);
    race_model[2] = TRACK_EFFECT_RACE_MODEL;
    Words beam = Object(9, 2, 0, -1, 0, 0);
    beam[3] = 4;
    Install({Object(1, 0, 0, -1, 0, 0), Object(0, 10, 0, -1, 0, 0), race_model, beam}, {});
    // The mark is tested from both sides. Kinds 0 and 1 switch group 1 on at 2906 itself, while
    // kind 2 needs 2907; in kind 3 the second car's 2907 is enough. Group 0 goes off in kinds 2
    // and 3 when either car has a lap count of 1, but in kind 1 the second car's 2 changes
    // nothing. Kinds 4 and 5 switch all four off, however far the cars are.
    struct Case {
        uint16_t kind;
        int32_t d0, d1;
        int16_t lap0, lap1;
        int32_t group1, group0, model, beam;   // -1: as it was (1)
    } cases[] = {
        {1, 2905, 0, 2, 0, 0, 1, 1, 1},   {1, 2906, 0, 2, 0, 1, 1, 1, 1},  {0, 2906, 0, 2, 0, 1, 1, 1, 1},
        {2, 2906, 0, 0, 0, 0, 1, 1, 1},   {2, 2907, 0, 0, 0, 1, 1, 1, 1},  {3, 0, 2907, 0, 0, 1, 1, 1, 1},
        {2, 0, 0, 0, 1, 0, 0, 1, 1},      {3, 0, 0, 1, 0, 0, 0, 1, 1},     {4, 9000, 0, 3, 0, 0, 0, 0, 0},
        {5, 9000, 0, 3, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        // The cases before may have switched objects off, and with no range nothing would switch
        // them on again.
        for (int i = 0; i < 4; ++i) S(i).active = 1;
        GameModeType = c.kind;
        Progress(0, c.d0, c.lap0);
        Progress(1, c.d1, c.lap1);
        track_objects_activate(0);
        EXPECT_EQ(S(0).active, c.group1) << "group 1, kind " << c.kind << " at " << c.d0 << "/" << c.d1;
        EXPECT_EQ(S(1).active, c.group0) << "group 0, kind " << c.kind << " laps " << c.lap0 << "/" << c.lap1;
        EXPECT_EQ(S(2).active, c.model) << "per-race model, kind " << c.kind;
        EXPECT_EQ(S(3).active, c.beam) << "beam, kind " << c.kind;
    }
}

// ---- bursts ----

TEST_F(TrackObjectsTest, ABurstOfRarityZeroRestartsAtOnceAfterItsRun) {
    // Bases (3,276,800, -500, 0), ranges 1: the camera at the origin is
    // 3,200 x 1,024 away, so the distance code is sqrt(3200^2 >> 8) >> 4
    // - 70 = (200 >> 4) - 70 = -58.
    Install({Object(0, 5, 5, -2, 0, 999, 0, 2)}, {KeyAt(0, 0, 3276800, -500, 0), KeyAt(0, 0, 1, 1, 1)});
    g_segment = 500;
    // The numbers are drawn in the order x, y, z, colour. Rarity zero draws none to decide whether
    // to start, so four are enough.
    g_rand = {0, 0, 0, 2};
    track_objects_update(0);
    ASSERT_EQ(g_emitters.size(), 1u);
    const Emitter e = g_emitters[0];
    EXPECT_EQ(e.row, 0);
    EXPECT_EQ(e.flags, EMITTER_SET_POSITION | EMITTER_SET_KIND | EMITTER_RESTART);
    EXPECT_EQ(e.x, 3276800);
    EXPECT_EQ(e.y, -500);
    EXPECT_EQ(e.z, 0);
    EXPECT_EQ(e.kind, 3);                  // 2 % 6 + 1
    EXPECT_EQ(S(0).variant, 3);
    EXPECT_EQ(S(0).counter, 1);
    // One update has already run, so f is the value the counter has after each call.
    for (int f = 2; f <= 60; ++f) track_objects_update(0);
    EXPECT_EQ(S(0).counter, 60);
    EXPECT_EQ(S(0).level, -58);
    // The run lasts 208 frames. Up to then no second set-up may appear; the next update starts a
    // new burst with counter 1.
    for (int f = 61; f <= 208; ++f) track_objects_update(0);
    EXPECT_EQ(S(0).counter, 208);
    EXPECT_EQ(g_emitters.size(), 1u);
    // Fed just before the restart, because the draws of the new burst happen in the very next
    // update: 5 % 6 + 1 gives colour 6.
    g_rand = {0, 0, 0, 5};
    track_objects_update(0);
    ASSERT_EQ(g_emitters.size(), 2u);
    EXPECT_EQ(S(0).counter, 1);
    EXPECT_EQ(S(0).variant, 6);
}

// The two key rows are not motion here: the first is the base position and the second the width of
// the random offset on each axis.
TEST_F(TrackObjectsTest, ABurstOfRarityOneStartsWhenTheRandomNumberIsAMultipleOf28) {
    Install({Object(1, 5, 5, -2, 0, 999, 0, 2)}, {KeyAt(0, 0, 100, 200, 300), KeyAt(0, 0, 10, 20, 30)});
    g_segment = 500;
    // 27 and 55 wait; 56 starts: x = 13 % 10 + 100, y = 45 % 20 + 200, z = 31 % 30 + 300, colour 0 % 6 + 1.
    g_rand = {27, 55, 56, 13, 45, 31, 0};
    for (int f = 0; f < 2; ++f) {
        track_objects_update(0);
        EXPECT_EQ(S(0).variant, 0);
        EXPECT_TRUE(g_emitters.empty());
    }
    track_objects_update(0);
    ASSERT_EQ(g_emitters.size(), 1u);
    EXPECT_EQ(g_emitters[0].row, 1);
    EXPECT_EQ(g_emitters[0].x, 103);
    EXPECT_EQ(g_emitters[0].y, 205);
    EXPECT_EQ(g_emitters[0].z, 301);
    EXPECT_EQ(S(0).variant, 1);
    // Seven numbers were fed: two for the waiting frames, one for the start, three for the
    // position and one for the colour. An empty list shows that no frame drew fewer; an extra draw
    // would go to the real generator unseen.
    EXPECT_TRUE(g_rand.empty());
}

// No numbers are fed, so the wrap passes each call to the real generator. The test counts the
// draws up to the first multiple of 28, seeds again and expects the burst after just as many
// waiting frames.
TEST_F(TrackObjectsTest, ARarityOneBurstWaitsForASeededRandomNumberThatIsAMultipleOf28) {
    Install({Object(1, 5, 5, -2, 0, 999, 0, 2)}, {KeyAt(0, 0, 100, 200, 300), KeyAt(0, 0, 10, 20, 30)});
    g_segment = 500;
    for (uint32_t seed : {7u, 99u, 2024u}) {
        // The frame of the first multiple of 28 in the seeded sequence; one number a waiting frame.
        psx_srand(seed);
        int start = 0;
        while (psx_rand() % 28 != 0) ++start;
        // Seeding again rewinds the sequence that the count has used up.
        psx_srand(seed);
        // Variant 0 is the waiting state; the burst of the seed before would otherwise still be
        // running.
        S(0).variant = 0;
        g_emitters.clear();
        for (int f = 0; f < start; ++f) track_objects_update(0);
        EXPECT_TRUE(g_emitters.empty()) << seed;
        track_objects_update(0);
        EXPECT_EQ(g_emitters.size(), 1u) << seed << ": starts at frame " << start;
        EXPECT_NE(S(0).variant, 0) << seed;
    }
}

// ---- keyed motion ----

TEST_F(TrackObjectsTest, KeysAdvanceAtSixTimesTheirTimeAndTheLoopRestartsAtTheSecondKey) {
    // Keys at 0, 12 and 30 frames; a loop of 36 frames. Key 1 eases in
    // (kind 1) and starts level phase 1 (tens digit 4); key 2 is linear and
    // starts phase 3 (tens digit 1).
    Install({Object(9, 2, 6, -2, 0, 999, 0, 3)},
            {KeyAt(0, 0, 0), KeyAt(2, 41, 1200), KeyAt(5, 10, 3000)});
    g_segment = 500;
    track_objects_update(0);
    // The current key is the one being approached, so it is 1 from the first frame on, and x
    // already lies a step past key 0.
    EXPECT_EQ(S(0).current_key, 1);
    EXPECT_EQ(S(0).counter, 1);
    EXPECT_EQ(S(0).level, 101);            // phase 1, then a step of the flicker
    EXPECT_EQ(S(0).x, 8);                  // 1 x 1 x 1200 / 12 / 12
    // The brightness rises by 1 a frame in phase 1, from 101 at frame 1 to 112 at frame 12.
    for (int f = 2; f <= 12; ++f) track_objects_update(0);
    EXPECT_EQ(S(0).x, 1200);               // e = T0: on the key
    EXPECT_EQ(S(0).level, 112);
    track_objects_update(0);
    EXPECT_EQ(S(0).current_key, 2);
    EXPECT_EQ(S(0).level, 312);            // phase 3, brightness kept
    EXPECT_EQ(S(0).x, 1300);               // 1200 + 1800 / 18
    // Key 2 is reached at frame 30, 18 frames after key 1, at 100 a frame.
    for (int f = 14; f <= 30; ++f) track_objects_update(0);
    EXPECT_EQ(S(0).x, 3000);
    // The counter runs six frames past the last key before the loop closes, with key 2 still the
    // current one.
    for (int f = 31; f <= 36; ++f) track_objects_update(0);
    EXPECT_EQ(S(0).counter, 36);
    EXPECT_EQ(S(0).current_key, 2);
    track_objects_update(0);
    EXPECT_EQ(S(0).counter, 1);
    EXPECT_EQ(S(0).current_key, 1);
    // Phase 1 starts again but the brightness carries over the loop: 312 becomes 112, and the step
    // of this frame makes it 113.
    EXPECT_EQ(S(0).level, 113);
    EXPECT_EQ(S(0).x, 8);
}

// Four objects share one key table by their first key: a moving one, a still one with a single
// key, and one whose two keys both have time 0. The last has no span to divide the motion by.
TEST_F(TrackObjectsTest, FlickerLevelsStillObjectsAndKeysOfTheSameTime) {
    Words still = Object(9, 2, 1, -2, 0, 999, 3, 1);
    Install({Object(9, 2, 0, -2, 0, 999, 0, 3), Object(9, 2, 0, -2, 0, 999, 0, 3), still,
             Object(9, 2, 0, -2, 0, 999, 4, 2)},
            {KeyAt(0, 0, 0), KeyAt(9, 0, 900), KeyAt(20, 0, 0), Words{0, 0, 0, 5, 6, 7, 0x00200100, 0x00000300},
             KeyAt(0, 0, 0), KeyAt(0, 0, 50)});
    g_segment = 500;
    // These objects have no range that could switch them on, apart from the still one, so all are
    // started by hand.
    for (int i = 0; i < 4; ++i) S(i).active = 1;
    track_objects_update(0);   // the keyed objects reach key 1 (phase 0)
    // Phase 1 falls from 133 back to 115, phase 2 climbs to 243, drops to 200 and rests there, and
    // phase 3 holds its level. The seven updates end long before key 1 at frame 54, so no new key
    // interferes with the levels.
    struct Case {
        int32_t before, after;
    } levels[] = {{133, 115}, {120, 121}, {243, 200}, {200, 200}, {201, 202}, {320, 320}};
    for (const Case &c : levels) {
        S(0).level = c.before;
        track_objects_update(0);
        EXPECT_EQ(S(0).level, c.after) << c.before;
    }
    EXPECT_EQ(S(2).x, 5);
    EXPECT_EQ(S(2).y, 6);
    EXPECT_EQ(S(2).z, 7);
    // The rotation is packed in halves: 0x00200100 gives pitch 0x100 from its low half and yaw
    // 0x20 from its high half. The roll comes from the next word.
    EXPECT_EQ(S(2).pitch, 0x100);
    EXPECT_EQ(S(2).yaw, 0x20);
    EXPECT_EQ(S(2).roll, 0x300);
    EXPECT_EQ(S(2).active, 1);
    EXPECT_EQ(S(3).active, 0) << "two keys of the same time switch the object off";
}

// Both views update the objects in each frame. In kinds 2, 3 and 4 a stamp of the last frame keeps
// the second view from counting again; in kinds 1 and 0 each call counts. There are stamps for 30
// objects, so the 31st counts twice in each kind.
TEST_F(TrackObjectsTest, InATwoViewRaceKeyedCountersStepOncePerFrame) {
    std::vector<Words> objects(31, Object(9, 2, 0, -2, 0, 999, 0, 2));
    Install(objects, {KeyAt(0, 0, 0), KeyAt(100, 0, 6000)});
    g_segment = 500;
    // The stamps start at -1, a frame number that ModeFrame does not reach here, so no object
    // looks already counted.
    for (int32_t &s : ObjSimLastActiveFrame) s = -1;
    for (int i = 0; i < 31; ++i) S(i).active = 1;   // no range: they stay as they are
    struct Case {
        uint16_t kind;
        int32_t per_frame, beyond_stamps;
    } cases[] = {{2, 1, 2}, {3, 1, 2}, {4, 1, 2}, {1, 2, 2}, {0, 2, 2}};
    for (const Case &c : cases) {
        GameModeType = c.kind;
        const int32_t counter = S(0).counter, late = S(30).counter;
        // Both updates must see the same new frame number; without the increase the stamp of the
        // case before would stop both.
        ++ModeFrame;
        track_objects_update(0);
        track_objects_update(1);
        EXPECT_EQ(S(0).counter, counter + c.per_frame) << "kind " << c.kind;
        EXPECT_EQ(S(30).counter, late + c.beyond_stamps) << "kind " << c.kind << ": object 30 keeps no stamp";
    }
    // Kinds 2, 3 and 4 ran in frames 1, 2 and 3. Kinds 1 and 0 ran in frames 4 and 5 and left the
    // stamp alone.
    EXPECT_EQ(ObjSimLastActiveFrame[29], 3);   // stamped in the last two-player frame
}

// ---- trails ----

TEST_F(TrackObjectsTest, TrailsFillOnTheFirstFrameAndShiftWithTheirStep) {
    // Attached effect 3 is the trail over points 0 to 39. For a strip the tens give its number: 25
    // / 10 = 2. The strip object uses keys 2 and 3, so the second list needs two rows in front of
    // them.
    Words long_trail = Object(9, 2, 0, -2, 0, 999, 0, 2), strip = Object(9, 2, 0, -2, 0, 999, 2, 2);
    long_trail[3] = 3;
    strip[3] = 25;   // strip 2: points 40 to 59
    Install({long_trail}, {KeyAt(0, 10, 800, 80, -800), KeyAt(10, 10, 8000, 80, -800)});
    g_segment = 500;
    S(0).active = 1;
    track_objects_update(0);   // x = 800 + 7200 / 60 = 920
    // Points hold the position divided by 8: 920 / 8 = 115, 80 / 8 = 10 and -800 / 8 = -100. All
    // 40 are set at once, so the trail does not stretch from the origin on its first frame.
    for (int n = 0; n < 40; ++n) {
        ASSERT_EQ(light_trail_points[n].x, 115) << n;
        ASSERT_EQ(light_trail_points[n].y, 10) << n;
        ASSERT_EQ(light_trail_points[n].z, -100) << n;
    }
    EXPECT_EQ(light_trail_points[40].x, 0);
    // The object moves 120 a frame, but the points stay put until frame 12. Then the new position,
    // 2240 / 8 = 280, goes in front and the older ones move back by one.
    for (int f = 2; f <= 11; ++f) track_objects_update(0);
    EXPECT_EQ(light_trail_points[0].x, 115);
    track_objects_update(0);   // frame 12: x = 800 + 12 x 7200 / 60 = 2240
    EXPECT_EQ(light_trail_points[0].x, 280);
    EXPECT_EQ(light_trail_points[1].x, 115);
    EXPECT_EQ(light_trail_points[39].x, 115);

    memset(light_trail_points, 0, sizeof light_trail_points);
    Install({strip}, {KeyAt(0, 0, 0), KeyAt(0, 0, 0), KeyAt(0, 10, 800), KeyAt(10, 10, 8000)});
    S(0).active = 1;
    track_objects_update(0);
    EXPECT_EQ(S(0).level, 300);   // key type 10: phase 3
    for (int n = 40; n < 60; ++n) ASSERT_EQ(light_trail_points[n].x, 115) << n;
    EXPECT_EQ(light_trail_points[39].x, 0);
    track_objects_update(0);      // level 300 fills it again: x = 800 + 2 x 120 = 1040
    EXPECT_EQ(light_trail_points[59].x, 130);
    // At level 300 the whole strip is set to the current position on each update. A level above it
    // makes the strip shift, so this is where the trail starts to form.
    S(0).level = 310;
    track_objects_update(0);      // frame 3: no step
    EXPECT_EQ(light_trail_points[40].x, 130);
    track_objects_update(0);      // frame 4: x = 800 + 4 x 120 = 1280 in front
    EXPECT_EQ(light_trail_points[40].x, 160);
    EXPECT_EQ(light_trail_points[41].x, 130);
    EXPECT_EQ(light_trail_points[59].x, 130);
    // The points just before the strip belong to another one and must stay untouched.
    EXPECT_EQ(light_trail_points[39].x, 0);
}

// ---- the flyer ----

TEST_F(TrackObjectsTest, TheFlyerStaysOnlyAfterLeftRightRightRight) {
    // The sequence must match exactly: a missing press, a second Left, a foreign button, two
    // buttons at once or one Right too many all lose the flyer.
    struct Case {
        std::vector<uint16_t> presses;
        int32_t hz60, stays;
    } cases[] = {
        {{PAD_LEFT, PAD_RIGHT, PAD_RIGHT, PAD_RIGHT}, 1, 1},
        {{PAD_LEFT, PAD_RIGHT, PAD_RIGHT, PAD_RIGHT}, 0, 1},
        {{PAD_LEFT, PAD_RIGHT, PAD_RIGHT}, 1, 0},
        {{PAD_LEFT, PAD_RIGHT, PAD_RIGHT, PAD_RIGHT, PAD_RIGHT}, 1, 0},
        {{PAD_LEFT, PAD_LEFT, PAD_RIGHT, PAD_RIGHT, PAD_RIGHT}, 1, 0},
        {{PAD_LEFT, PAD_RIGHT, PAD_UP, PAD_RIGHT, PAD_RIGHT}, 1, 0},
        {{(uint16_t)(PAD_LEFT | PAD_RIGHT), PAD_RIGHT, PAD_RIGHT, PAD_RIGHT}, 1, 0},
        {{}, 1, 0},
        {{}, 0, 0},
    };
    Words flyer = Object(7, 6, 5, -2, 0, 999);
    flyer[2] = TRACK_EFFECT_FLYER;
    for (const Case &c : cases) {
        Install({flyer}, {});
        video_60hz = c.hz60;
        // Both limits are 3.5 seconds: 210 frames at 60 Hz and 175 at 50 Hz.
        const int32_t deadline = c.hz60 ? 210 : 175;
        race_phase = 1;
        S(0).active = 1;
        for (ModeFrame = 1; ModeFrame <= deadline; ++ModeFrame) {
            // Press n falls on frame 10 x n and lasts one frame, so five presses end at frame 50,
            // well before either limit.
            const size_t press = (size_t)ModeFrame / 10;
            pad_records[0].pressed = ModeFrame % 10 == 0 && press >= 1 && press <= c.presses.size()
                                         ? c.presses[press - 1] : 0;
            track_objects_update(0);
            // Even after a wrong code the flyer is still there one frame before the limit; the
            // decision falls on the limit's own frame.
            if (ModeFrame == deadline - 1) ASSERT_EQ(S(0).active, 1);
        }
        // The state -1 differs from a plain 0: it marks the object as finished, and the update
        // that follows must not bring it back.
        EXPECT_EQ(S(0).active, c.stays ? 1 : -1) << c.presses.size() << " presses at " << (c.hz60 ? 60 : 50);
        track_objects_update(0);
        EXPECT_EQ(S(0).active, c.stays ? 1 : -1) << "finished stays off";
    }
}

TEST_F(TrackObjectsTest, TheFlyerFliesAgainstTheSegmentOrderWithinItsSpeeds) {
    kvcourse::Install();
    // The flyer crosses real segments here, so the search has to work on the installed course.
    g_fixed_segment = false;
    Words flyer = Object(7, 6, 5, -2, 0, 1499);
    flyer[2] = TRACK_EFFECT_FLYER;
    Install({flyer}, {});
    S(0).active = 1;
    S(0).variant = 4;   // Left, Right, Right, Right were pressed
    race_phase = 1;
    ModeFrame = 100;
    track_objects_update(0);
    EXPECT_EQ(track_flyer.segments[0], 55);
    EXPECT_EQ(track_flyer.segments[1], 54);
    EXPECT_EQ(track_flyer.segments[2], 53);
    EXPECT_EQ(track_flyer.speed, 32);
    const int32_t start_x = S(0).x, start_z = S(0).z;
    race_phase = 2;
    // The starting values lie outside the allowed speeds of 33 to 44, so the first frame replaces
    // both.
    int32_t fastest = 0, slowest = 100, last_segment = track_flyer.segments[0];
    int32_t steps = 0;
    for (int f = 0; f < 2000; ++f) {
        ++ModeFrame;
        track_objects_update(0);
        ASSERT_EQ(S(0).active, 1);
        ASSERT_GE(track_flyer.speed, 33) << f;
        ASSERT_LE(track_flyer.speed, 44) << f;
        fastest = std::max(fastest, track_flyer.speed);
        slowest = std::min(slowest, track_flyer.speed);
        if (track_flyer.segments[0] != last_segment) {
            // Adding kSegments - 1 steps back by one without going negative: segment 0 is followed
            // by the last one. The check also fails if a frame skips a segment.
            ASSERT_EQ(track_flyer.segments[0], (last_segment + kvcourse::kSegments - 1) % kvcourse::kSegments);
            last_segment = track_flyer.segments[0];
            ++steps;
        }
    }
    EXPECT_EQ(fastest, 44) << "it speeds up on the straights";
    EXPECT_LT(slowest, 44);
    EXPECT_GT(steps, 500);
    EXPECT_NE(S(0).x - start_x, 0);
    EXPECT_NE(S(0).z - start_z, 0);
}

// ---- per-race models and the clear ----

TEST_F(TrackObjectsTest, PerRaceModelsChooseTheirVariantAndKeepItIntoTheReplay) {
    // The second object has the same effect but kind 10, and the third has no effect. They show
    // that the clear for the replay keeps the variant of neither.
    Words model = Object(5, 0, 5, -1, 0, 999), other_kind = model, plain = Object(9, 2, 5, -1, 0, 999);
    model[2] = other_kind[2] = TRACK_EFFECT_RACE_MODEL;
    other_kind[1] = 10;
    Install({model, other_kind, plain}, {});
    g_segment = 500;
    // Kinds 0 and 6 give 11. In kind 1 the place chooses: 0 gives 12, 1 and 2 give 11, and 3 gives
    // 13. Course 6 stays at 11 on lap 1 and follows the place on lap 2, while course 7 gives 12 on
    // lap 2 even at place 3. The last case must leave 13, which the replay check below reads.
    struct Case {
        uint16_t kind;
        int16_t course, lap, place;
        int32_t variant;
    } cases[] = {{0, 0, 2, 0, 11}, {6, 7, 2, 0, 11}, {1, 7, 2, 3, 12}, {1, 7, 0, 0, 11}, {1, 6, 1, 3, 11},
                 {1, 6, 2, 3, 13}, {1, 2, 1, 0, 12}, {1, 2, 1, 1, 11}, {1, 2, 1, 2, 11}, {1, 2, 1, 3, 13}};
    for (const Case &c : cases) {
        // A full clear drops the variant of the case before, so each case chooses anew.
        clear_track_objects(0);
        GameModeType = c.kind;
        CourseIndex = c.course;
        player_cars[0].lap_count = c.lap;
        player_cars[0].place = c.place;
        track_objects_update(0);
        EXPECT_EQ(S(0).variant, c.variant) << c.kind << " " << c.course << " " << c.lap << " " << c.place;
    }
    S(0).counter = S(1).counter = 9;
    S(1).variant = S(2).variant = 4;
    clear_track_objects(1);
    EXPECT_EQ(S(0).variant, 13) << "the race's model stays for the replay";
    EXPECT_EQ(S(0).counter, 0);
    EXPECT_EQ(S(0).active, 0);
    EXPECT_EQ(S(1).variant, 0);
    EXPECT_EQ(S(2).variant, 0);
    // With 0 the clear drops the kept model too, as for a new race.
    clear_track_objects(0);
    EXPECT_EQ(S(0).variant, 0);
}

// ---- bad input ----

TEST_F(TrackObjectsTest, DamagedObjectListsAreRefusedAtInstall) {
    // In this style the test program is started again for each death test, so the child builds its
    // own state and its exit leaves this process running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::vector<Words> keys = {KeyAt(0, 0, 0), KeyAt(1, 0, 0), KeyAt(2, 0, 0)};
    Words strip3 = Object(9, 2, 0, -1, 0, 0), strip10 = strip3;
    strip3[3] = 32;
    strip10[3] = 105;
    // A burst and an object of kind 15 give 0 keys and yet need two rows, so first key 2 asks for
    // rows 2 and 3 of a table of three. Strip numbers come from the tens: 32 gives 3 and 105 gives
    // 10.
    struct Case {
        Words object;
        const char *message;
    } cases[] = {
        {Object(9, 2, 0, -1, 0, 0, 2, 2), "track object 0's keys 2 to 3 lie outside the key table's 3"},
        {Object(9, 2, 0, -1, 0, 0, -1, 1), "track object 0's keys -1 to -1 lie outside the key table's 3"},
        {Object(0, 5, 0, -1, 0, 0, 2, 0), "track object 0's keys 2 to 3 lie outside the key table's 3"},
        {Object(9, 15, 0, -1, 0, 0, -4, 0), "track object 0's keys -4 to -3 lie outside the key table's 3"},
        {strip3, "track object 0's light strip 3 is not one of the three (0 to 2)"},
        {strip10, "track object 0's light strip 10 is not one of the three (0 to 2)"},
    };
    for (const Case &c : cases)
        EXPECT_EXIT(Install({c.object}, keys), ::testing::ExitedWithCode(1), kvtest::LiteralRegex(c.message))
            << c.message;
    // The same words inside the tables install.
    Install({Object(9, 2, 0, -1, 0, 0, 1, 2), Object(0, 5, 0, -1, 0, 0, 1, 0)}, keys);
    // Both objects use rows 1 and 2, so a list that ends exactly on the table's last row is
    // accepted.
    EXPECT_EQ(track_object_count, 2u);
}

TEST_F(TrackObjectsTest, DamagedStatesAndWordsAreBoundedInUse) {
    // Words that the install would refuse, put in after it, and states that
    // a replay file restored: nothing is read or written outside the tables
    // (the sanitizer build checks the reads).
    std::vector<Words> objects(32, Object(9, 2, 0, -2, 0, 999, 0, 2));
    // Two spare records follow the 32 states, so a write past the last object changes the fill.
    uint8_t *beyond = Install(objects, {KeyAt(0, 10, 0), KeyAt(100, 10, 6000)}, 2);
    track_object *o = const_cast<track_object *>(track_objects);
    o[1].attached_effect = 95;     // strip 9
    o[2].first_key = 1;            // keys 1 and 2 of a table of 2
    o[3].kind = 5;                 // a burst whose range row is missing
    o[3].first_key = 1;
    g_segment = 500;
    GameModeType = 2;
    for (int i = 0; i < 32; ++i) S(i).active = 1;
    // Key numbers on both sides of the object's two keys are tried, since an index needs a lower
    // bound as well as an upper one.
    S(4).current_key = 1000;       // restored past the object's keys
    S(4).counter = 7;
    S(5).current_key = -3;
    for (int f = 0; f < 3; ++f) {
        ++ModeFrame;
        track_objects_update(0);
        track_objects_update(1);
    }
    for (int b = 0; b < 2 * TRACK_OBJECT_STATE_BYTES; ++b) ASSERT_EQ(beyond[b], 0x7F) << "state byte " << b;
    for (int n = 40; n < LIGHT_TRAIL_POINTS; ++n) EXPECT_EQ(light_trail_points[n].x, 0) << n;
    EXPECT_EQ(S(2).active, 0);
    EXPECT_TRUE(g_emitters.empty());
    // Both key numbers must be back at 0 or 1 after the updates, whatever was restored.
    EXPECT_GE(S(4).current_key, 0);
    EXPECT_LT(S(4).current_key, 2);
    EXPECT_GE(S(5).current_key, 0);
    // Three frames with two views each make 6.
    EXPECT_EQ(S(31).counter, 6) << "no stamp past 30 objects: both views count";
}

} // namespace
