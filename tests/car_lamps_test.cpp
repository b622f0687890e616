// Car lamps on the runtime's geometry coprocessor with a generated lamp set
// for the box car bound to slot 0's instances as the package loader binds
// them, read back from the frame's ordering table frame by frame with a
// seeded psx_rand (tests/lamp_set_bytes.h); the check of lamp sets.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <array>
#include <set>
#include <vector>

#include "frontend/startup.h"
#include "game/core/car_package.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/interp/interp_tags.h"
#include "game/race/camera.h"
#include "game/race/car_record.h"
#include "game/render3d/car_lamps.h"
#include "game/render3d/view_record.h"
#include "game/ui/afterimage.h"
#include "game/widescreen.h"
#include "game_harness.h"
#include "lamp_set_bytes.h"
#include "nubo/libgte.h"
#include "nubo/pgxp.h"
#include "ot_reader.h"

namespace {

// Camera and car share this x and z base, so the car's place relative to the camera is (0, 100,
// d), whatever the centre is.
constexpr int32_t kCentre = 0x20000;

using kvlamp::BoxCarLamps;

// Shared by the whole program: every lamp instance set up in Reset points into this table, so a
// test that damages it has to call Build again before it ends.
BoxCarLamps g_lamps;
// One row per lamp instance, then sixteen point buffers in it: 0 to 3 for the head history, 4 to 7
// for the tail, 8 to 15 for the brake streak. Reset hands out these offsets, and they must not
// overlap.
uint8_t g_buffers[16][4 + 4 + 8][LAMP_SCREEN_POINTS * LAMP_SAVED_POINT_BYTES];
car_spark g_sparks[4][CAR_SPARKS];
uint8_t g_spec[CAR_DATA_BYTES];

// Drives draw_car_lamps one frame at a time and judges it by two things: the levels and history
// counts left in car_lamp_instances, and the packets read back from the ordering table. The game
// state is global, so SetUp runs Reset before each test, and tests call Reset again to change the
// lamp kind or to start afresh.
class CarLamps : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        kvgame::Start();
        g_lamps.Build();
    }

    void SetUp() override { Reset(0); }

    // Puts the globals the lamps read back to known values, with a fixed random seed so that
    // flicker repeats from run to run. Anything a test wants different, such as the game mode,
    // view, mirror flag or speed, must be set after this call, which overwrites it.
    void Reset(uint8_t kind) {
        kvot::NewFrame();
        object_tag = 0;
        widescreen_frame_state.side_margin = 0;
        race_paused = 0;
        GameModeType = 0;
        current_view = 0;
        kvgame::SeedRandom(7);
        view_record_t *v = setup_draw_context(5);
        v->position.x = kCentre, v->position.y = -100, v->position.z = kCentre;
        v->camera_matrix = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 0}};
        v->mirror_flag = 0;
        SetGeomOffset(160, 128);
        SetGeomScreen(290);
        Nubo_PgxpSetEnabled(0);
        memset(g_spec, 0, sizeof g_spec);
        g_spec[CAR_DATA_LAMP_KIND] = kind;
        const uint32_t colour = 0x00C0E0FF;   // r 0xFF, g 0xE0, b 0xC0
        memcpy(g_spec + CAR_DATA_LAMP_COLOUR, &colour, 4);
        car_spec[0] = g_spec;
        for (int i = 0; i < 4; i++) {
            car_lamp_instance &l = car_lamp_instances[i];
            // Clearing comes first, as it also wipes the pointers; the lines below then fill them
            // in. All levels, counts and the streak flag start at 0.
            memset(&l, 0, sizeof l);
            l.lamp_set = g_lamps.b.table;
            for (int r = 0; r < 4; r++) l.head_points[r] = g_buffers[i][r], l.tail_points[r] = g_buffers[i][4 + r];
            for (int r = 0; r < 8; r++) l.brake_points[r] = g_buffers[i][8 + r];
            memset(g_sparks[i], 0, sizeof g_sparks[i]);
            l.sparks = kind == CAR_LAMP_SPARK_KIND ? g_sparks[i] : nullptr;
        }
        car_ = &player_cars[0];
        // The record is reset before the fields below are written, so that their values are the
        // ones that last.
        reset_car_record(car_);
        car_->model_set = 0;
        car_->speed = 0;
        car_->engine_sound_speed = 0;
    }

    // One frame with the car `d` units ahead of the camera (none: not placed).
    kvot::Walk Frame(int32_t flags, int32_t d = 1000, bool placed = true) {
        // A fresh table for each frame, so the walk returned holds this frame's packets and none
        // of the last one's. The lamp instances are not touched and carry their histories from
        // call to call.
        kvot::NewFrame();
        const int32_t position[3] = {kCentre, 0, kCentre + d};
        MATRIX m = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 0}};
        MATRIX r = m;
        draw_car_lamps(car_, placed ? position : nullptr, placed ? &m : nullptr, placed ? &r : nullptr,
                       car_->model_set, flags, 0);
        return kvot::ReadTable(draw_buffer[0], 0);
    }

    // Matches on the exact length and the top byte of the first word. A primitive that shares its
    // packet with a leading E1 word is therefore not counted; the beacon and flame tests look for
    // those themselves.
    static int Count(const kvot::Walk &w, uint32_t command, uint32_t length) {
        int n = 0;
        for (const kvot::Packet &p : w.packets)
            if (p.words.size() == length && p.words[0] >> 24 == command) n++;
        return n;
    }
    // Streak quads: 8 words, command 0x3A.
    static int Streaks(const kvot::Walk &w) { return Count(w, 0x3A, 8); }

    car_lamp_instance &Lamp(int i = 0) { return car_lamp_instances[i]; }
    car_record *car_ = nullptr;
};

TEST(CarLampInstance, NumbersStayInsideTheSlot) {
    // The wanted numbers are pairs, one for the plain view and one for the mirror. Word 7 with the
    // extra view goes to 6, doubled is 12, plus 1 for the mirror gives 13. Word 8 and negative
    // words are refused with -1.
    struct Case {
        int32_t word, extra, mirror, want;
    } cases[] = {
        {0, 0, 0, 0}, {0, 0, 1, 1}, {0, 1, 0, 2}, {1, 0, 0, 2}, {1, 1, 0, 0},   // palette bit + extra view wrap
        {1, 1, 1, 1}, {7, 1, 1, 13}, {6, 0, 1, 13}, {8, 0, 0, -1}, {-1, 0, 0, -1}, {0x7FFFFFFF, 1, 1, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(car_lamp_instance_number(c.word, c.extra, c.mirror), c.want) << c.word << " " << c.extra;
}

TEST_F(CarLamps, TailAndBrakeLevels) {
    // Lamps switched on at tail level 0: 128 without braking, 28 with.
    Frame(LAMPS_ON, 1000, false);
    EXPECT_EQ(Lamp().tail_level, 128);
    // Back to 0 by hand, since the starting values 128 and 28 apply to lamps that were dark before
    // the frame.
    Lamp().tail_level = 0;
    Frame(LAMPS_ON | LAMPS_BRAKING, 1000, false);
    EXPECT_EQ(Lamp().tail_level, 28);
    EXPECT_EQ(Lamp().brake_level, 60);
    // A brake level of 240 falls to 0 in eight frames once braking stops.
    Lamp().brake_level = 240;
    // Steps of 30: 210 after the first frame, 180 after the second, and 0 after the eighth.
    for (int f = 1; f <= 8; f++) {
        Frame(LAMPS_ON, 1000, false);
        EXPECT_EQ(Lamp().brake_level, 240 - 30 * f);
    }
    // Lamps off: braking lifts both to 128 at most; otherwise they fall by 16.
    Lamp().tail_level = 200, Lamp().brake_level = 100;
    Frame(LAMPS_BRAKING, 1000, false);
    EXPECT_EQ(Lamp().tail_level, 128);
    EXPECT_EQ(Lamp().brake_level, 128);
    // No lamps and no braking: 128 - 16 = 112.
    Frame(0, 1000, false);
    EXPECT_EQ(Lamp().tail_level, 112);
}

TEST_F(CarLamps, StreaksLeaveWithTheCarAndNeedTwoFramesBack) {
    // A streak quad joins two neighbouring history entries, so the first placed frame can store a
    // point but has nothing to join it to.
    Frame(LAMPS_ON);
    EXPECT_EQ(Lamp().head_count, 1);
    kvot::Walk w = Frame(LAMPS_ON);
    EXPECT_EQ(Lamp().head_count, 2);
    EXPECT_EQ(Lamp().tail_count, 2);
    EXPECT_GT(Streaks(w), 0);
    // Not placed: the histories go at once and nothing is drawn.
    w = Frame(LAMPS_ON, 1000, false);
    EXPECT_TRUE(w.packets.empty());
    EXPECT_EQ(Lamp().head_count, 0);
    EXPECT_EQ(Lamp().tail_count, 0);
    // Back: one entry, no streak; the second frame draws them again.
    w = Frame(LAMPS_ON);
    EXPECT_EQ(Streaks(w), 0);
    w = Frame(LAMPS_ON);
    EXPECT_GT(Streaks(w), 0);
}

TEST_F(CarLamps, PausedLampsHoldTheirLevelsAndHistories) {
    // Three frames first, so that the levels and histories being held are no longer at their
    // starting values.
    for (int f = 0; f < 3; f++) Frame(LAMPS_ON);
    const int32_t halo = Lamp().halo_level, tail = Lamp().tail_level, heads = Lamp().head_count;
    const int16_t level = Lamp().head_levels[Lamp().head_index].level;
    race_paused = 1;
    // The second frame also brakes, which would change the levels if the pause did not hold them.
    kvot::Walk first = Frame(LAMPS_ON), second = Frame(LAMPS_ON | LAMPS_BRAKING);
    EXPECT_EQ(Lamp().halo_level, halo);
    EXPECT_EQ(Lamp().tail_level, tail);
    EXPECT_EQ(Lamp().head_count, heads);
    EXPECT_EQ(Lamp().head_levels[Lamp().head_index].level, level);
    EXPECT_GT(Streaks(second), 0);
    // The halos keep one colour: no flicker while paused.
    std::set<uint32_t> colours;
    for (const kvot::Walk *w : {&first, &second})
        for (const kvot::Packet &p : w->packets)
            if (p.words.size() == 6 && p.words[0] >> 24 == 0x32) colours.insert(p.words[0]);
    // The set collects the first colour word of each halo triangle over both frames; one member
    // means that neither the points nor the frames differ.
    EXPECT_EQ(colours.size(), 1u);
}

TEST_F(CarLamps, HalosAreEightAdditiveTrianglesAPoint) {
    kvot::Walk w = Frame(LAMPS_ON);
    // Two halo points: 16 gouraud triangles, each point's drawn after its E1 packet.
    EXPECT_EQ(Count(w, 0x32, 6), 16);
    int additive = 0;
    for (const kvot::Packet &p : w.packets) additive += p.words.size() == 1 && p.words[0] == 0xE1000220u;
    // A lower bound, because this counts every lone additive mode packet in the frame, not just
    // those in front of the halos.
    EXPECT_GE(additive, 2);
}

TEST_F(CarLamps, TailStreakColoursFadeByAQuarter) {
    // Four frames here and one more below are enough to fill the four-entry tail history.
    for (int f = 0; f < 4; f++) Frame(LAMPS_ON);
    kvot::Walk w = Frame(LAMPS_ON);
    // The tail streaks' centres lie at z 790: entry 128 + (790 >> 8) = 131
    // (the head streaks' at 1210 -> 132).
    std::set<uint32_t> newer;
    for (const kvot::Packet &p : kvot::AtEntry(w, 0, 131))
        if (p.words.size() == 8 && p.words[0] >> 24 == 0x3A) newer.insert(p.words[0] & 0xFFFFFF);
    // Four entries: colours R, R - R/4, then that less a quarter; the oldest 0 ends the pairs.
    ASSERT_EQ(newer.size(), 3u);
    // The set is sorted, so its last member is the brightest. With r = 128 the chain is 128, 128 -
    // 32 = 96, 96 - 24 = 72. The limit of 128 on the whole 24-bit colour also means that green and
    // blue are 0.
    const uint32_t r = *newer.rbegin(), c1 = r - r / 4, c2 = c1 - c1 / 4;
    EXPECT_GT(r, 0u);
    EXPECT_LE(r, 128u);
    EXPECT_EQ(newer, (std::set<uint32_t>{r, c1, c2}));
}

TEST_F(CarLamps, MirrorViewPassesNegativeAreas) {
    kvot::Walk plain = Frame(LAMPS_ON);
    EXPECT_EQ(Count(plain, 0x2E, 9), 3);   // lens, tail and brake quads face the camera
    Reset(0);
    // Set after Reset, which clears the flag. The car's matrix stays the same, so quads that faced
    // the plain view now have the wrong winding for the mirror and must all be dropped.
    view_record.mirror_flag = 1;
    car_ = &player_cars[0];
    kvot::Walk mirrored = Frame(LAMPS_ON);
    // Word 0 without the extra view is pair 0, and the mirror adds 1.
    EXPECT_EQ(Lamp(1).tail_level, 128);   // the mirror's own instance
    EXPECT_EQ(Count(mirrored, 0x2E, 9), 0);
}

TEST_F(CarLamps, BeaconOnlyForKindThreeInGameKindZero) {
    Reset(CAR_LAMP_BEACON_KIND);
    car_->speed = 1856;   // target (1856 - 856) / 4 = 250 -> 240
    kvot::Walk w = Frame(LAMPS_ON);
    EXPECT_EQ(Lamp().tail_level, 240);
    int beacon = 0;
    for (const kvot::Packet &p : w.packets)
        if (p.words.size() == 8 && p.words[0] == 0xE1000220u && p.words[1] == 0x005A4D50u) {
            // A beacon packet is the mode word, one more setting word and then a six-word gouraud
            // triangle, which puts the triangle's command at word 2. Halo triangles travel without
            // those two words, so they cannot be mistaken for it.
            beacon++;
            EXPECT_EQ(p.words[2] >> 24, 0x32u);
            EXPECT_EQ(p.words[2] & 0xFF, (p.words[2] >> 8) & 0xFF);
            EXPECT_GE(p.entry, 105);
        }
    EXPECT_EQ(beacon, 16);
    EXPECT_EQ(Streaks(w), 0);
    GameModeType = 1;
    w = Frame(LAMPS_ON);
    EXPECT_EQ(Count(w, 0x2E, 9), 3);   // plain lamps in other game kinds
}

TEST_F(CarLamps, FlamesByKindGameKindAndView) {
    struct Case {
        uint8_t kind;
        uint16_t game;
        int32_t view;
        bool flames;
    } cases[] = {{2, 0, 0, true}, {2, 6, 0, true}, {2, 1, 0, false}, {2, 0, 6, false}, {0, 0, 0, false}};
    for (const Case &c : cases) {
        // Has to come before the three assignments below, as it zeroes the game mode, the view and
        // the engine speed.
        Reset(c.kind);
        GameModeType = c.game;
        current_view = c.view;
        car_->engine_sound_speed = 2000;
        kvot::Walk w = Frame(LAMPS_ON);
        int meshes = 0;
        // A flame mesh is told apart by its ten-word packet opening with the additive mode word.
        for (const kvot::Packet &p : w.packets) meshes += p.words.size() == 10 && p.words[0] == 0xE1000220u;
        EXPECT_EQ(meshes, c.flames ? 1 : 0) << (int)c.kind << " " << c.game << " " << c.view;
        EXPECT_EQ(Count(w, 0x2E, 9), c.flames ? 4 : 3);   // the core besides lens, tail and brake quads
    }
}

TEST_F(CarLamps, FlameIntensityAndJitter) {
    Reset(CAR_LAMP_SPARK_KIND);
    LampState lamp = {};
    lamp.car = car_;
    lamp.matrix = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 0}};
    lamp.position = {0, 0, 1000, 0};
    // Both speeds must give the bottom of the range; the intensity may lie up to 15 above the base
    // of 0.
    for (int32_t e : {0, 992}) {
        car_->engine_sound_speed = (uint16_t)e;
        flame_colours(&Lamp(), &lamp);
        EXPECT_GE(Lamp().flame_intensity, 0);
        EXPECT_LE(Lamp().flame_intensity, 15);
    }
    // At 3040 and far beyond it the base is 4096, again with up to 15 on top, so the intensity
    // does not keep growing with engine speed.
    for (int32_t e : {3040, 10240}) {
        car_->engine_sound_speed = (uint16_t)e;
        flame_colours(&Lamp(), &lamp);
        EXPECT_GE(Lamp().flame_intensity, 4096);
        EXPECT_LE(Lamp().flame_intensity, 4111);
    }
    race_paused = 1;
    const int32_t held = Lamp().flame_intensity;
    // Dropping the speed to 0 would pull the intensity down to the bottom range if the pause did
    // not hold it. The jitter, in contrast, is expected to go on changing while paused.
    car_->engine_sound_speed = 0;
    // A single jitter of 0 is allowed, so movement is judged over all 80 values rather than per
    // call.
    bool moved = false;
    for (int i = 0; i < 40; i++) {
        flame_colours(&Lamp(), &lamp);
        EXPECT_EQ(Lamp().flame_intensity, held);
        for (int k = 0; k < 2; k++) {
            EXPECT_GE(lamp.jitter[k], -1);
            EXPECT_LE(lamp.jitter[k], 2);
            moved = moved || lamp.jitter[k] != 0;
        }
        // The third component is the flame's z from lamp.position, passed through without jitter.
        EXPECT_EQ(lamp.jitter[2], 1000);
    }
    EXPECT_TRUE(moved);
}

TEST_F(CarLamps, SparksAreRebornOneACallOnlyWhenTheFirstDrawIsZero) {
    Reset(CAR_LAMP_SPARK_KIND);
    LampState lamp = {};
    lamp.car = car_;
    for (int call = 0; call < 30; call++) {
        int live_before = 0;
        // A spark with less than 171 life left counts as a free place for this call, so a birth is
        // still expected when such sparks make up the rest of the array.
        for (const car_spark &s : g_sparks[0]) live_before += s.life >= 171;
        kvgame::SeedRandom((uint32_t)call);
        const int first = psx_rand() & 3;
        // Seeding again rewinds the generator, so the function's first draw is the very value
        // peeked at above.
        kvgame::SeedRandom((uint32_t)call);
        draw_flame_sparks(g_sparks[0], &lamp, 100);
        int full = 0;
        // Full life marks a spark born in this call. Those from earlier calls must have lost some
        // by now, or the count would go above 1.
        for (const car_spark &s : g_sparks[0]) full += s.life == 4096;
        EXPECT_EQ(full, first == 0 && live_before < CAR_SPARKS ? 1 : 0) << call;
    }
}

TEST_F(CarLamps, BrakeStreakFillsItsRingAndFades) {
    // Flag and tail level are set by hand here; the mode test below gets the flag through
    // set_lamp_mode instead.
    Lamp().streak_flag = 1;
    Lamp().tail_level = 240;
    Frame(LAMPS_ON | LAMPS_BRAKING);
    EXPECT_EQ(Lamp().streak_state, 1);
    EXPECT_EQ(Lamp().brake_count, 1);
    // One entry a frame: the ring of eight is full after the eighth frame, and the state moves
    // from 1, filling, to 2, fading.
    for (int f = 2; f <= 8; f++) Frame(LAMPS_ON | LAMPS_BRAKING);
    EXPECT_EQ(Lamp().brake_count, 8);
    EXPECT_EQ(Lamp().streak_state, 2);
    const int16_t level = Lamp().brake_levels[Lamp().brake_index];
    kvot::Walk w = Frame(LAMPS_ON);
    EXPECT_EQ(Lamp().brake_levels[(Lamp().brake_index) & 7], level - 8);   // fading by 8 in state 2
    EXPECT_GT(Streaks(w), 0);
    // Long enough for the whole ring to drain; the state must return to 0 along with the count.
    for (int f = 0; f < 60; f++) Frame(LAMPS_ON);
    EXPECT_EQ(Lamp().brake_count, 0);
    EXPECT_EQ(Lamp().streak_state, 0);
}

// The lamps' mode word: the afterimage by its row, and the brake streaks of
// every instance allowed from h = 5 on.
TEST_F(CarLamps, LampModeSetsTheAfterimageAndTheStreakFlag) {
    struct Case {
        int32_t value;
        int32_t shown, blend, tint, streaks;   // blend and tint -1: left as init_sync_state put them
    };
    // The second hex digit picks the row. 0x1030 has the same afterimage as 0x070 but no streaks,
    // as its higher digit drops out and leaves h = 3. The lowest digit does not count either:
    // 0x00F behaves like 0.
    const Case cases[] = {
        {0x000, 0, -1, -1, 0},  {0x010, 1, 0, 144, 0}, {0x020, 1, 1, 64, 0},  {0x040, 1, 0, 96, 0},
        {0x050, 1, 0, 144, 1},  {0x070, 1, 3, 128, 1}, {0x080, 0, -1, -1, 1}, {0x1030, 1, 3, 128, 0},
        {0xFF0, 0, -1, -1, 1},  {0x00F, 0, -1, -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        init_sync_state();
        // Starting from the opposite of the wanted value shows that the call writes the field in
        // both directions. It must follow init_sync_state, which supplies the blend 0 and tint 144
        // expected of rows marked -1.
        afterimage_params.shown = 1 - c.shown;
        for (car_lamp_instance &l : car_lamp_instances) l.streak_flag = 1 - c.streaks;
        set_lamp_mode(c.value);
        EXPECT_EQ(afterimage_params.shown, c.shown);
        EXPECT_EQ(afterimage_params.blend_mode, c.blend < 0 ? 0 : c.blend);
        EXPECT_EQ(afterimage_params.tint[0], c.tint < 0 ? 144 : c.tint);
        // This row's tint is not grey: 96 in the first channel, 160 in the third.
        if (c.value == 0x040) EXPECT_EQ(afterimage_params.tint[2], 160);
        for (const car_lamp_instance &l : car_lamp_instances) EXPECT_EQ(l.streak_flag, c.streaks);
    }
    // The long brake streaks start once the mode allows them.
    Reset(0);
    set_lamp_mode(0x40);
    Lamp().tail_level = 240;
    Frame(LAMPS_ON | LAMPS_BRAKING);
    EXPECT_EQ(Lamp().streak_state, 0);
    EXPECT_EQ(Lamp().brake_count, 0);
    set_lamp_mode(0x50);
    for (int f = 0; f < 8; f++) Frame(LAMPS_ON | LAMPS_BRAKING);
    EXPECT_EQ(Lamp().streak_state, 2);
    EXPECT_EQ(Lamp().brake_count, 8);
    EXPECT_GT(Streaks(Frame(LAMPS_ON)), 0);
    // Puts the global mode and afterimage back for whichever test runs next.
    set_lamp_mode(0);
    init_sync_state();
}

TEST(LampSetCheck, DamagedFieldsAreNamed) {
    g_lamps.Build();
    // Read once and used after every later Build, so Build has to leave the heap at the same
    // address and size.
    const uint8_t *lo = g_lamps.b.heap.data();
    const size_t n = g_lamps.b.heap.size();
    EXPECT_EQ(validate_lamp_set(g_lamps.b.table, lo, n), nullptr);
    struct Case {
        int entry;
        int what;   // 0 value, 1 first index, 2 list past the end
        uint32_t value;
    } cases[] = {
        {LAMP_SET_HEAD_STREAK, 0, LAMP_SCREEN_POINTS + 1}, {LAMP_SET_TAIL_STREAK, 1, 8}, {LAMP_SET_LENS, 1, 4},
        {LAMP_SET_FLAME_CORE, 1, 9},                       {LAMP_SET_FLAME_MESHES + 2, 1, 8}, {LAMP_SET_HALOS, 2, 0},
    };
    for (const Case &c : cases) {
        // Rebuilt for each case, so that exactly one field is damaged when the check runs.
        g_lamps.Build();
        RelocTriple &t = g_lamps.b.table->entries[c.entry];
        if (c.what == 0) t.value = c.value;
        // The first index is a 16-bit word four bytes into the list; the copy takes the low half
        // of the value.
        if (c.what == 1) memcpy(t.b + 4, &c.value, 2);
        // Two bytes before the end of the heap, where not even the four bytes ahead of the first
        // index fit.
        if (c.what == 2) t.b = (uint8_t *)lo + n - 2;
        EXPECT_NE(validate_lamp_set(g_lamps.b.table, lo, n), nullptr) << c.entry;
    }
    // A flame face's colour index past the six colours.
    g_lamps.Build();
    const uint16_t six = 6;
    // The colour index lies eight bytes after the first index. Valid ones are 0 to 5, so 6 is the
    // smallest that must be refused.
    memcpy(g_lamps.b.table->entries[LAMP_SET_FLAME_MESHES].b + 4 + 8, &six, 2);
    EXPECT_NE(validate_lamp_set(g_lamps.b.table, lo, n), nullptr);
    // Leaves an undamaged set behind, since the fixture builds it just once for its whole suite.
    g_lamps.Build();
}

} // namespace
