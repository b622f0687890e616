// The track objects' light effects on the real runtime: the additive light
// triangles and quads (depth window, entries by mode, the draw-mode word
// drawn first, the packets' words), and each attached effect's items,
// colours, frames and modes: the cone onto the road, the short and long
// ribbons, the rotating beam with its turning and its three distance bands.
// The effects' calls of the two drawers are recorded through wraps (and
// passed on); the road under a cone comes from a wrapped segment search.
#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <vector>

#include "game/core/frame_loop.h"
#include "game/core/game_maths.h"
#include "game/core/game_words.h"
#include "game/interp/interp_tags.h"
#include "game/race/course.h"
#include "game/race/track_objects.h"
#include "game/render3d/car_lamps.h"
#include "game/render3d/object_lights.h"
#include "game/render3d/track_object_draw.h"
#include "game/render3d/track_object_effects.h"
#include "game/render3d/view_record.h"
#include "game_harness.h"
#include "nubo/libgte.h"
#include "object_model_bytes.h"
#include "ot_reader.h"

namespace {

// One recorded call of a light drawer: its items as quads (a triangle's
// fourth point and colour are zero), its mode and the GTE transform.
struct LightCall {
    int points;
    std::vector<LightQuad> items;
    int32_t mode;
    MATRIX transform;
};
std::vector<LightCall> g_calls;
int32_t g_segment = 0;

MATRIX Transform() {
    MATRIX m;
    ReadRotTrans(&m);
    return m;
}

} // namespace

extern "C" {
void __real_light_triangles(const LightTriangle *items, int32_t count, int32_t mode);
void __real_draw_object_quads(const LightQuad *items, int32_t count, int32_t mode);
void __wrap_light_triangles(const LightTriangle *items, int32_t count, int32_t mode) {
    LightCall c{3, {}, mode, Transform()};
    for (int32_t i = 0; items && i < count; i++) {
        LightQuad q{};
        for (int k = 0; k < 3; k++) {
            q.p[k] = items[i].p[k];
            q.colour[k] = items[i].colour[k];
        }
        c.items.push_back(q);
    }
    g_calls.push_back(c);
    __real_light_triangles(items, count, mode);
}
void __wrap_draw_object_quads(const LightQuad *items, int32_t count, int32_t mode) {
    if (items && count > 0) g_calls.push_back({4, std::vector<LightQuad>(items, items + count), mode, Transform()});
    __real_draw_object_quads(items, count, mode);
}
int32_t __wrap_find_segment_at(int32_t, int32_t) { return g_segment; }
}

namespace {

using kvdata::ObjectOf;
using kvdata::StateAt;

const MATRIX kUnit = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 0}};

// The camera x at which an object at the origin has d2 = cordic_sqrt(m):
// the offset n in 16-unit steps with n x n >> 12 = m.
int32_t CameraForRoot(int32_t m) {
    int64_t n = 0;
    while (n * n < 4096 * (int64_t)m) n++;
    return (int32_t)(16 * n);
}

uint32_t Rgb(int r, int g, int b) { return (uint32_t)r | (uint32_t)g << 8 | (uint32_t)b << 16; }
bool Same(const SVECTOR &a, int x, int y, int z) { return a.vx == x && a.vy == y && a.vz == z; }
#define EXPECT_POINT(p, x, y, z) EXPECT_TRUE(Same(p, x, y, z)) << (p).vx << " " << (p).vy << " " << (p).vz

class ObjectLights : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { kvgame::Start(); }

    void SetUp() override {
        kvot::NewFrame();
        CourseIndex = 4;
        GameModeType = 0;
        race_paused = 1;
        ModeFrame = 10;
        object_tag = 0;
        memset(TrackObjVisibleFrame, 0, sizeof TrackObjVisibleFrame);
        memset(light_trail_points, 0, sizeof light_trail_points);
        view_record.position = ViewPosition{};
        view_record.mirror_flag = 0;
        view_record.detail_level = 2;
        view_record.camera_matrix = kUnit;
        camera_rotation = kUnit;
        SetGeomOffset(160, 120);
        SetGeomScreen(256);
        Nubo_GteWriteControl(29, 1366);   // ZSF3: three equal depths average to themselves
        Nubo_GteWriteControl(30, 1024);   // ZSF4
        Place(0, 0, 0);
        g_calls.clear();
        g_segment = 0;
        kept_segments_ = track_segments;
        kept_segment_count_ = track_segment_count;
    }
    void TearDown() override {
        track_segments = kept_segments_;
        track_segment_count = kept_segment_count_;
        race_paused = 0;
        object_tag = 0;
    }
    static void Place(int32_t x, int32_t y, int32_t z) {
        MATRIX m = kUnit;
        m.t[0] = x;
        m.t[1] = y;
        m.t[2] = z;
        SetRotMatrix(&m);
        SetTransMatrix(&m);
    }
    static kvot::Walk Table() { return kvot::ReadTable(*cur_frame, 0); }
    // A flat item at depth z (all points at z), colours 0x11223344 and white.
    static LightTriangle Triangle(int16_t z) {
        return {{{-10, -10, z, 0}, {10, -10, z, 0}, {0, 10, z, 0}}, {0x11223344, 0xFFFFFF, 0x808080}};
    }

    track_segment *kept_segments_ = nullptr;
    int32_t kept_segment_count_ = 0;
};

// ---- the drawers ----

TEST_F(ObjectLights, ItemsAreDrawnInTheirDepthWindowAtTheirModesEntries) {
    // Detail level 0: mode 0 shifts by 0, mode 1 by 1, mode 2 by 2.
    view_record.detail_level = 0;
    struct Case {
        int32_t mode;
        int16_t z;
        int entry;   // 0: not drawn
    } cases[] = {
        {0, 1, 129},  {0, 447, 575}, {0, 448, 0},
        {1, 1, 0},    {1, 2, 129},   {1, 895, 575},  {1, 896, 0},
        {2, 3, 0},    {2, 4, 575},   {2, 100, 575},  {2, 1791, 575}, {2, 1792, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " z " << c.z);
        kvot::NewFrame();
        const LightTriangle t = Triangle(c.z);
        light_triangles(&t, 1, c.mode);
        LightQuad q = {{t.p[0], t.p[1], t.p[2], {10, 10, c.z, 0}}, {t.colour[0], 0, 0, 0}};
        draw_object_quads(&q, 1, c.mode);
        const kvot::Walk w = Table();
        if (c.entry == 0) {
            EXPECT_TRUE(w.packets.empty());
            continue;
        }
        const std::vector<kvot::Packet> at = kvot::AtEntry(w, 0, c.entry);
        ASSERT_EQ(at.size(), 4u);
        EXPECT_EQ(w.packets.size(), 4u);
        // Each primitive follows its own additive draw-mode word.
        EXPECT_EQ(at[0].words, (std::vector<uint32_t>{LIGHT_ADDITIVE_MODE}));
        EXPECT_EQ(at[1].length, 8u);
        EXPECT_EQ(at[1].words[0], 0x3A223344u);   // first colour: r, g, b only
        EXPECT_EQ(at[2].words, (std::vector<uint32_t>{LIGHT_ADDITIVE_MODE}));
        EXPECT_EQ(at[3].length, 6u);
        EXPECT_EQ(at[3].words[0], 0x32223344u);
        EXPECT_EQ(at[3].words[2] & 0xFFFFFF, 0xFFFFFFu);
        // Points straight ahead: the third point of the triangle lies below
        // the centre, on the middle column.
        EXPECT_EQ(at[3].words[5] & 0xFFFF, 160u);
    }
}

TEST_F(ObjectLights, ACountOfZeroDrawsNothing) {
    const LightTriangle t = Triangle(100);
    light_triangles(&t, 0, 0);
    draw_object_quads(nullptr, 3, 0);
    EXPECT_TRUE(Table().packets.empty());
}

// ---- the cone ----

TEST_F(ObjectLights, TheConeReachesTheRoad800UnitsBelow) {
    track_segment road[1] = {};
    road[0].height = 1000;   // heights grow downwards: the road 800 below the lamp at 200
    track_segments = road;
    track_segment_count = 1;
    const track_object o = ObjectOf(0, 0, 0, 1);
    for (int32_t mode : {0, 2}) {
        SCOPED_TRACE(mode);
        track_object_state s = StateAt(0, 200, 0, 0, 40);
        g_calls.clear();
        draw_light_cone(0, &o, &s, mode, 40);
        ASSERT_EQ(g_calls.size(), 2u);
        const int f = mode == 2 ? -1 : 1;
        const LightCall &tris = g_calls[0], &quads = g_calls[1];
        EXPECT_EQ(tris.points, 3);
        EXPECT_EQ(tris.mode, 1);
        EXPECT_EQ(quads.mode, 1);
        ASSERT_EQ(tris.items.size(), 12u);
        ASSERT_EQ(quads.items.size(), 8u);
        // Blades from the lamp: (0, 20, 50 f), to the half ring.
        EXPECT_POINT(tris.items[0].p[0], 0, 20, 50 * f);
        EXPECT_POINT(tris.items[0].p[1], 50, 100, 175 * f);            // half of (100, 200, 350 f)
        EXPECT_EQ(tris.items[0].colour[0], Rgb(40, 40, 30));
        EXPECT_EQ(tris.items[0].colour[1], 0u);
        // The spot fan around (0, 200, 300 f), its ring 180 beyond the half ring.
        EXPECT_POINT(tris.items[4].p[0], 0, 200, 300 * f);
        EXPECT_POINT(tris.items[4].p[1], 50, 200, 175 * f + 180);
        EXPECT_EQ(tris.items[4].colour[0], Rgb(45, 45, 30));
        EXPECT_EQ(tris.items[4].colour[1], Rgb(22, 22, 15));
        // The road ring: 100 around (0, 200, 350 f); a quarter turn on at k = 2.
        EXPECT_POINT(quads.items[0].p[2], 100, 200, 350 * f);
        EXPECT_POINT(quads.items[2].p[2], 0, 200, 350 * f + 100);
        EXPECT_POINT(quads.items[4].p[2], -100, 200, 350 * f);
        EXPECT_EQ(quads.items[0].colour[2], 0u);
        EXPECT_EQ(quads.items[0].colour[3], 0u);
        // The object's own frame: the camera turned by the object's angles.
        MATRIX want;
        const int16_t angles[3] = {0, 0, 0};
        object_view_matrix(0, angles, &want, mode);
        EXPECT_EQ(memcmp(tris.transform.m, want.m, sizeof want.m), 0);
    }
}

TEST_F(ObjectLights, AConeOverNoRoadDrawsNothing) {
    track_segment road[1] = {};
    track_segments = road;
    track_segment_count = 1;
    g_segment = -1;
    const track_object o = ObjectOf(0, 0, 0, 1);
    track_object_state s = StateAt(0, 200, 0, 0, 40);
    draw_light_cone(0, &o, &s, 0, 40);
    EXPECT_TRUE(g_calls.empty());
}

// ---- the ribbons ----

TEST_F(ObjectLights, TheShortRibbonFadesToATenthAlongItsStrip) {
    for (int n = 0; n < LIGHT_TRAIL_POINTS; n++) light_trail_points[n] = {n * 100, 50, 1000, 0};
    struct Case {
        int32_t attached, course;
        uint32_t base, tenth, ninth;   // colours 0, 18 and 10
        int32_t mode;
        int first;                     // the strip's first point
    } cases[] = {
        {2, 0, Rgb(20, 20, 10), Rgb(2, 2, 1), Rgb(18, 18, 9), 0, 1},
        {2, 3, Rgb(30, 30, 20), Rgb(3, 3, 2), Rgb(27, 27, 18), 0, 1},
        {12, 3, Rgb(70, 20, 0), Rgb(7, 2, 0), Rgb(63, 18, 0), 0, 21},
        {25, 3, Rgb(0, 20, 30), Rgb(0, 2, 3), Rgb(0, 18, 27), 2, 41},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.attached);
        CourseIndex = c.course;
        g_calls.clear();
        const track_object o = ObjectOf(0, 0, 0, c.attached);
        track_object_state s = StateAt(0, 0, 0);
        draw_short_ribbon(0, &o, &s, 0, 50);
        ASSERT_EQ(g_calls.size(), 1u);
        const LightCall &r = g_calls[0];
        EXPECT_EQ(r.mode, c.mode);
        ASSERT_EQ(r.items.size(), 36u);
        const int x = c.first * 100;
        // The first quad: half width 5 across z, then across y.
        EXPECT_POINT(r.items[0].p[0], x, 50, 995);
        EXPECT_POINT(r.items[0].p[1], x, 50, 1005);
        EXPECT_POINT(r.items[0].p[2], x + 100, 50, 990);
        EXPECT_POINT(r.items[1].p[1], x, 55, 1000);
        EXPECT_POINT(r.items[1].p[3], x + 100, 60, 1000);
        for (int j = 0; j < 9; j++) EXPECT_EQ(r.items[2 * j].colour[3], c.base) << j;
        EXPECT_EQ(r.items[18].colour[2], c.ninth);
        EXPECT_EQ(r.items[35].colour[3], c.tenth);
        EXPECT_EQ(r.items[35].colour[0], r.items[33].colour[2]);
    }
    // A strip number the trails do not hold draws nothing.
    g_calls.clear();
    for (int32_t attached : {32, 95, -12}) {
        const track_object o = ObjectOf(0, 0, 0, attached);
        track_object_state s = StateAt(0, 0, 0);
        draw_short_ribbon(0, &o, &s, 0, 50);
    }
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(ObjectLights, TheLongRibbonHasBlackEdgesAndFadesOverItsLastSegments) {
    for (int n = 0; n < LIGHT_TRAIL_POINTS; n++) light_trail_points[n] = {n * 10, -20, 500, 0};
    const track_object o = ObjectOf(0, 0, 0, 3);
    track_object_state s = StateAt(800, 160, 4000);
    draw_long_ribbon(0, &o, &s, 0, 50);
    ASSERT_EQ(g_calls.size(), 1u);
    const LightCall &r = g_calls[0];
    EXPECT_EQ(r.mode, 0);
    ASSERT_EQ(r.items.size(), 78u);
    for (int q = 0; q < 78; q++) {
        EXPECT_EQ(r.items[q].colour[1], 0u) << q;
        EXPECT_EQ(r.items[q].colour[3], 0u) << q;
    }
    EXPECT_EQ(r.items[0].colour[0], Rgb(60, 40, 30));
    EXPECT_EQ(r.items[43].colour[0], Rgb(60, 40, 30));   // segment 21
    EXPECT_EQ(r.items[44].colour[0], Rgb(57, 38, 29));   // segment 22: 60 - 60 / 17 ...
    EXPECT_EQ(r.items[74].colour[0], Rgb(4, 3, 2));      // segment 37: base - 16 x base / 17
    EXPECT_EQ(r.items[75].colour[2], Rgb(4, 3, 2));
    // Segment 37: points 38 and 39, half height 25 + 74.
    EXPECT_POINT(r.items[74].p[0], 380, -20, 500);
    EXPECT_POINT(r.items[74].p[1], 380, 79, 500);
    EXPECT_POINT(r.items[75].p[3], 390, -119, 500);
    // The join from the object (its position / 8) to point 1.
    EXPECT_POINT(r.items[76].p[0], 100, 20, 500);
    EXPECT_POINT(r.items[76].p[3], 10, 5, 500);
    EXPECT_POINT(r.items[77].p[3], 10, -45, 500);
    EXPECT_EQ(r.items[77].colour[2], Rgb(60, 40, 30));
    // Only courses 4 to 7 have its colour.
    g_calls.clear();
    for (int32_t course : {3, 8, -1}) {
        CourseIndex = course;
        draw_long_ribbon(0, &o, &s, 0, 50);
    }
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(ObjectLights, TheCameraFrameTakesWorldEighths) {
    for (int i = 0; i < 3; i++) view_record.camera_matrix.m[i][i] = 16384;
    view_record.position.x = 800;
    view_record.position.y = 80;
    view_record.position.z = 1600;
    const track_object o = ObjectOf(0, 0, 0, 2);
    track_object_state s = StateAt(0, 0, 0);
    draw_short_ribbon(0, &o, &s, 0, 50);
    MATRIX t;
    ReadRotTrans(&t);
    EXPECT_EQ(t.t[0], -400);
    EXPECT_EQ(t.t[1], -40);
    EXPECT_EQ(t.t[2], -800);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].transform.m[0][0], 16384);
}

// ---- the beam ----

TEST_F(ObjectLights, BeamsTurnByIndexParityOnlyWhileTheRaceRuns) {
    const track_object o = ObjectOf(0, 0, 0, 4);
    race_paused = 0;
    track_object_state even = StateAt(0, 0, 0, 0, 50, 0), odd = StateAt(0, 0, 0, 0, 50, 0);
    draw_light_beam(2, &o, &even, 0, 50);
    draw_light_beam(3, &o, &odd, 0, 50);
    EXPECT_EQ(even.variant, 32);
    EXPECT_EQ(odd.variant, 4064);
    draw_light_beam(3, &o, &odd, 0, 50);
    EXPECT_EQ(odd.variant, 4032);
    race_paused = 1;
    draw_light_beam(2, &o, &even, 0, 50);
    EXPECT_EQ(even.variant, 32);
    // Two players: once a frame, by the object's drawing stamp.
    race_paused = 0;
    GameModeType = 3;
    draw_light_beam(2, &o, &even, 0, 50);
    draw_light_beam(2, &o, &even, 0, 50);
    EXPECT_EQ(even.variant, 64);
    EXPECT_EQ(TrackObjVisibleFrame[2], 10);
    ModeFrame = 11;
    race_paused = 1;
    draw_light_beam(2, &o, &even, 0, 50);
    EXPECT_EQ(even.variant, 64);
    EXPECT_EQ(TrackObjVisibleFrame[2], 11);
}

TEST_F(ObjectLights, TheBeamFlickersOnlyWhileTheRaceRuns) {
    const track_object o = ObjectOf(0, 0, 0, 4);
    view_record.position.x = CameraForRoot(256);   // d2 = 1024: one triangle coloured (b, 4b/3, 4b/3)
    track_object_state s = StateAt(0, 0, 0, 0, 60);
    draw_light_beam(0, &o, &s, 0, 60);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].items[0].colour[0], Rgb(60, 80, 80));
    race_paused = 0;
    bool varied = false;
    for (int n = 0; n < 40; n++) {
        g_calls.clear();
        draw_light_beam(0, &o, &s, 0, 60);
        const int r = (int)(g_calls[0].items[0].colour[0] & 0xFF);
        EXPECT_GE(r, 60);
        EXPECT_LE(r, 69);
        varied |= r != 60;
    }
    EXPECT_TRUE(varied);
}

TEST_F(ObjectLights, TheBeamChangesShapeWithTheDistance) {
    const track_object o = ObjectOf(0, 0, 0, 4);
    // d2 = cordic_sqrt(m) = 64 x sqrt(m), whole: m = 197 gives 898, 198
    // gives 900 (64 x 14.07), 2658 gives 3299, 2659 gives 3300.
    EXPECT_EQ(cordic_sqrt(197), 898);
    EXPECT_EQ(cordic_sqrt(198), 900);
    EXPECT_EQ(cordic_sqrt(2658), 3299);
    EXPECT_EQ(cordic_sqrt(2659), 3300);
    struct Case {
        int32_t m;
        size_t triangles;
        int32_t mode;
        uint32_t lamp;
    } cases[] = {
        {100, 3, 0, Rgb(15, 20, 20)},  {197, 3, 0, Rgb(15, 20, 20)},  {198, 1, 0, Rgb(30, 40, 40)},
        {2658, 1, 0, Rgb(30, 40, 40)}, {2659, 1, 2, Rgb(30, 40, 40)}, {8100, 1, 2, Rgb(30, 40, 40)},   // 5760
        {9801, 1, 2, Rgb(14, 18, 18)},   // d2 6336: b = 30 x 500 / 1036
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.m);
        g_calls.clear();
        view_record.position.x = CameraForRoot(c.m);
        track_object_state s = StateAt(0, 0, 0, 0, 30, 1024);   // rsin = 4096
        draw_light_beam(0, &o, &s, 0, 30);
        ASSERT_EQ(g_calls.size(), 1u);
        ASSERT_EQ(g_calls[0].items.size(), c.triangles);
        EXPECT_EQ(g_calls[0].mode, c.mode);
        EXPECT_EQ(g_calls[0].items[0].colour[0], c.lamp);
        EXPECT_EQ(g_calls[0].items[0].colour[1], 0u);
        EXPECT_EQ(g_calls[0].items[0].colour[2], 0u);
    }
    // Near at d2 = 640: S = 105 + 900 = 1005, F0 = (0, -1640, 605),
    // F1 = (0, -1640, 1005 + 20), u = 190, F2 = (-323, -1640, 795).
    g_calls.clear();
    view_record.position.x = CameraForRoot(100);
    track_object_state s = StateAt(0, 0, 0, 0, 30, 1024);
    draw_light_beam(0, &o, &s, 0, 30);
    const std::vector<LightQuad> &t = g_calls[0].items;
    EXPECT_POINT(t[0].p[0], 0, 20, 50);
    EXPECT_POINT(t[0].p[1], 0, -1640, 605);
    EXPECT_POINT(t[0].p[2], 0, -1640, 1025);
    EXPECT_POINT(t[2].p[2], -323, -1640, 795);
    // Far at d2 = 4032 from an object at (8000, 800, 0): O = (1000, 100, 0),
    // the tip 350 + 2016 above it, 1300 and 1700 along z.
    g_calls.clear();
    view_record.position.x = 8000 + CameraForRoot(3969);
    s = StateAt(8000, 800, 0, 0, 30, 1024);
    draw_light_beam(0, &o, &s, 0, 30);
    const std::vector<LightQuad> &far = g_calls[0].items;
    EXPECT_POINT(far[0].p[0], 1000, 100, 0);
    EXPECT_POINT(far[0].p[1], 1000, 100 - 2366, 1300);
    EXPECT_POINT(far[0].p[2], 1000, 100 - 2366, 1700);
}

// ---- tables ----

TEST_F(ObjectLights, ColourTablesHoldTheirValues) {
    const uint8_t trails[4][3] = {{60, 40, 30}, {30, 30, 20}, {0, 0, 0}, {0, 0, 0}};
    for (int c = 0; c < 4; c++)
        for (int k = 0; k < 3; k++) EXPECT_EQ(trail_colours[c][k], trails[c][k]);
    EXPECT_EQ(short_ribbon_first_course[2], 10);
    EXPECT_EQ(short_ribbon_colours[0][0], 30);
    EXPECT_EQ(short_ribbon_colours[1][1], 20);
    EXPECT_EQ(short_ribbon_colours[2][2], 30);
}

} // namespace
