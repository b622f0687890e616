// Key interpolation: road points between two hand-made segments' start
// lines, the course point of a car for a course key on a small ring, and
// keyed track objects placed by every interpolation kind, the joins around
// a kind-8 key and keys or divisors that the data got wrong.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "game/core/key_interp.h"
#include "game/race/course.h"
#include "game/race/track_objects.h"

namespace {

// Two segments: A at (1000, 2000) whose start line runs along x, B at (1000,
// 2400) with a skewed line and other widths.
track_segment SegmentA() {
    track_segment s{};
    s.x = 1000, s.z = 2000, s.height = -50;
    s.end1_x = 100, s.end1_z = 0, s.half_width_positive = 100, s.shoulder_positive = 20;
    s.end2_x = -80, s.end2_z = 0, s.half_width_negative = 80, s.shoulder_negative = 40;
    return s;
}

track_segment SegmentB() {
    track_segment s{};
    s.x = 1000, s.z = 2400, s.height = -90;
    s.end1_x = 90, s.end1_z = 30, s.half_width_positive = 95, s.shoulder_positive = 19;
    s.end2_x = -60, s.end2_z = -20, s.half_width_negative = 63, s.shoulder_negative = 21;
    return s;
}

TEST(KeyInterp, RoadPointsBetweenTwoStartLines) {
    const track_segment a = SegmentA(), b = SegmentB();
    struct Case {
        int32_t lateral, fraction, x, y, z;
    } cases[] = {
        {0, 0, 1000, -50, 2000},       // the centre points
        {0, 1024, 1000, -90, 2400},
        {0, 512, 1000, -70, 2200},
        {1024, 0, 1120, -50, 2000},    // A's wall line: half-width 100 + shoulder 20
        {1024, 1024, 1108, -90, 2436}, // B's: (90, 30) x 114 / 95
        {-512, 0, 940, -50, 2000},     // half way to A's negative wall (-120, 0)
        {-512, 1024, 960, -90, 2387},  // B's negative wall (-80, -26): -1680 / 63 truncates
        {-512, 256, 945, -60, 2096},   // a quarter of the way: 387 x 256 / 1024 = 96
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("lateral " + std::to_string(c.lateral) + " fraction " + std::to_string(c.fraction));
        VECTOR out = {7, 7, 7, 7};
        interpolate_keys(&a, &b, c.lateral, c.fraction, &out);
        EXPECT_EQ(out.vx, c.x);
        EXPECT_EQ(out.vy, c.y);
        EXPECT_EQ(out.vz, c.z);
        out.vy = 777;
        interpolate_keys_xz(&a, &b, c.lateral, c.fraction, &out);
        EXPECT_EQ(out.vx, c.x);
        EXPECT_EQ(out.vy, 777) << "the x-z form leaves word 1";
        EXPECT_EQ(out.vz, c.z);
    }
}

TEST(KeyInterp, ZeroHalfWidthGivesTheCentreLine) {
    track_segment a = SegmentA(), b = SegmentB();
    a.half_width_positive = 0;
    b.half_width_positive = 0;
    VECTOR out{};
    interpolate_keys(&a, &b, 1024, 512, &out);
    EXPECT_EQ(out.vx, 1000);
    EXPECT_EQ(out.vz, 2200);
}

// A ring of four segments 1,024 units apart along z, roads 50 wide with
// 10-unit shoulders, each 20 units lower than the one before.
struct SmallRing {
    track_segment segments[4] = {};
    track_segment *saved = track_segments;
    int32_t saved_count = track_segment_count;
    SmallRing() {
        for (int i = 0; i < 4; ++i) {
            track_segment &s = segments[i];
            s.x = 100, s.z = 1024 * i, s.height = (int16_t)(10 - 20 * i);
            s.end1_x = 50, s.half_width_positive = 50, s.shoulder_positive = 10;
            s.end2_x = -50, s.half_width_negative = 50, s.shoulder_negative = 10;
        }
        track_segments = segments;
        track_segment_count = 4;
    }
    ~SmallRing() {
        track_segments = saved;
        track_segment_count = saved_count;
    }
};

TEST(KeyInterp, CourseKeyPointBehindTheCar) {
    SmallRing ring;
    car_record car{};
    course_camera_spot key{};
    struct Case {
        int32_t segment, fraction, offset, height, lateral;
        int32_t x, y, z;
    } cases[] = {
        // 2 x 1024 + 100 - 300: segment 1 at 824; x 100 + 512 x 60 / 1024 = 130.
        {2, 100, 300, 5, 512, 520, -10 - 16 + 20, 4 * 1848},
        // -10 wraps to segment 3 at 1014, towards segment 0 (z 0): 3072 - 3042.
        {0, 0, 10, 0, 0, 400, -50 + 59, 4 * 30},
        {1, 512, 0, -2, -1024, 4 * 40, -10 - 10 - 8, 4 * 1536},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("segment " + std::to_string(c.segment) + " offset " + std::to_string(c.offset));
        car.segment = c.segment;
        car.segment_fraction = (int16_t)c.fraction;
        key.x = c.offset;
        key.y = c.height;
        key.z = c.lateral;
        VECTOR out{};
        course_key_point(&car, &out, &key);
        EXPECT_EQ(out.vx, c.x);
        EXPECT_EQ(out.vy, c.y);
        EXPECT_EQ(out.vz, c.z);
    }
}

// Keys of one object: 0 at time 0 from the origin, 1 at time 10 (60 frames),
// 2 at time 20.
struct KeyPath {
    track_object_key keys[4] = {};
    track_object object = {};
    track_object_state state = {};
    KeyPath() {
        keys[0] = {0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
        keys[1] = {10, 0, 1, 600, -120, 1200, 0, 600, -300, 0, 0};
        keys[2] = {20, 0, 1, 1800, -120, 1200, 0, 0, -300, 0, 0};
        keys[3] = {30, 0, 1, 1800, 0, 0, 0, 0, 0, 0, 0};
        object.first_key = 0;
        object.key_count = 3;
        track_objects = &object;
        track_object_states = &state;
        track_object_count = 1;
        track_object_keys = (const uint8_t *)keys;
        track_object_key_count = 4;
    }
    ~KeyPath() {
        track_objects = nullptr;
        track_object_states = nullptr;
        track_object_count = 0;
        track_object_keys = nullptr;
        track_object_key_count = 0;
    }
    std::string Place() const {
        return std::to_string(state.x) + "," + std::to_string(state.y) + "," + std::to_string(state.z) + " " +
               std::to_string(state.pitch) + "," + std::to_string(state.yaw) + "," + std::to_string(state.roll);
    }
};

// The track-object update's arguments for key 1's kind at frame e of T0 = 60.
void StepKind(int32_t kind, int32_t e) {
    const int32_t t0 = 60;
    switch (kind) {
    case 1:
    case 4: track_object_key_step(0, 1, 1, 1, e, t0, e, t0); break;
    case 2:
    case 5: track_object_key_step(0, 1, -1, 0, t0 - e, t0, t0 - e, t0); break;
    case 3:
        if (e < t0 >> 1)
            track_object_key_step(0, 1, 2, 1, e, t0 >> 1, e, t0 >> 1);
        else
            track_object_key_step(0, 1, -2, 0, t0 - e, t0 >> 1, t0 - e, t0 >> 1);
        break;
    default: track_object_key_step(0, 1, 1, 1, e, t0, 1, 1); break;
    }
}

TEST(KeyInterp, TrackObjectKindsBetweenTwoKeys) {
    struct Case {
        int32_t code, share, e;
        const char *place;
    } cases[] = {
        {1, 0, 0, "0,0,0 0,0,0"},                 // eased in: on key 0 at e = 0,
        {1, 0, 30, "150,-30,300 0,150,-75"},      // a quarter of the way half way,
        {1, 0, 60, "600,-120,1200 0,600,-300"},   // on key 1 at e = T0
        {4, 0, 30, "150,-30,300 0,150,-75"},      // kind 4 without a share moves as kind 1
        {4, 100, 30, "300,-60,600 0,300,-150"},   // and with all of it linearly
        {4, 100, 15, "150,-30,300 0,150,-75"},
        {4, 50, 30, "225,-45,450 0,225,-112"},    // half of each
        {5, 100, 15, "150,-30,300 0,150,-75"},
        {2, 0, 0, "0,0,0 0,0,0"},                 // eased out: from key 0
        {2, 0, 30, "450,-90,900 0,450,-225"},
        {2, 0, 60, "600,-120,1200 0,600,-300"},
        {3, 0, 0, "0,0,0 0,0,0"},                 // both halves meet half way
        {3, 0, 29, "280,-56,560 0,280,-140"},
        {3, 0, 30, "300,-60,600 0,300,-150"},
        {3, 0, 45, "525,-105,1050 0,525,-263"},
        {3, 0, 60, "600,-120,1200 0,600,-300"},
        {7, 0, 15, "150,-30,300 0,150,-75"},      // any other kind: linear
        {11, 0, 30, "150,-30,300 0,150,-75"},     // the tens digit is not the kind
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code) + " share " + std::to_string(c.share) + " e " +
                     std::to_string(c.e));
        KeyPath path;
        path.keys[1].code = c.code;
        path.keys[1].linear_share = c.share;
        path.state.x = 99;
        StepKind(c.code % 10, c.e);
        EXPECT_EQ(path.Place(), c.place);
    }
}

TEST(KeyInterp, JoinsMoveTheObjectFromWhereItStands) {
    {
        // Into the next segment: key 1 is a kind-8 key, 55 > 60 - 10. d = 5,
        // rates 10, -2, 20 now and 20, 0, 0 next: x + (50 + 75) / 10.
        KeyPath path;
        path.keys[1].code = 8;
        path.state = {55, 0, 0, 500, -100, 1100, 0, 0, 0, 0, 0, 0, 0};
        track_object_key_step(0, 1, 1, 1, 55, 60, 1, 1);
        EXPECT_EQ(path.Place(), "512,-101,1115 0,550,-275");
    }
    {
        // Out of it: key 1 kind 8 stood at 60 >= 65 - 10; key 2 eased in.
        // Rates 20, 0, 0 now and 10, -2, 20 before: x + (140 + 30) / 10.
        KeyPath path;
        path.keys[1].code = 8;
        path.state = {65, 0, 0, 610, -118, 1195, 0, 0, 0, 0, 0, 0, 0};
        track_object_key_step(0, 2, 1, 1, 5, 60, 5, 60);
        EXPECT_EQ(path.Place(), "627,-118,1201 0,596,-300");
    }
    {
        // Outside the join window the kind-8 key's segment is placed linearly.
        KeyPath path;
        path.keys[1].code = 8;
        path.state.counter = 30;
        track_object_key_step(0, 1, 1, 1, 30, 60, 1, 1);
        EXPECT_EQ(path.Place(), "300,-60,600 0,300,-150");
    }
    {
        // The path's last key joins nothing: key 2 is the last of three.
        KeyPath path;
        path.keys[2].code = 8;
        path.state.counter = 118;
        track_object_key_step(0, 2, 1, 1, 58, 60, 1, 1);
        EXPECT_EQ(path.Place(), "1760,-120,1200 0,20,-300");
    }
}

TEST(KeyInterp, KeysOutsideTheTableOrZeroTimes) {
    struct Case {
        const char *what;
        int32_t object, key, c, t, w;
        const char *place;
    } cases[] = {
        {"object beyond the list", 1, 1, 1, 60, 60, "5,5,5 5,5,5"},
        {"negative object", -1, 1, 1, 60, 60, "5,5,5 5,5,5"},
        {"key 0 has no key before it", 0, 0, 1, 60, 60, "5,5,5 5,5,5"},
        {"key past the table", 0, 4, 1, 60, 60, "5,5,5 5,5,5"},
        {"zero segment time", 0, 1, 1, 0, 60, "0,0,0 0,0,0"},
        {"zero divisor W", 0, 1, 1, 60, 0, "0,0,0 0,0,0"},
        {"zero mode", 0, 1, 0, 60, 60, "0,0,0 0,0,0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        KeyPath path;
        path.state = {20, 0, 0, 5, 5, 5, 5, 5, 5, 0, 0, 0, 0};
        track_object_key_step(c.object, c.key, c.c, 1, 20, c.t, 20, c.w);
        EXPECT_EQ(path.Place(), c.place);
    }
    // A kind-8 key whose next key has the same time joins without a trap.
    KeyPath path;
    path.keys[1].code = 8;
    path.keys[2].time = 10;
    path.state.counter = 55;
    track_object_key_step(0, 1, 1, 1, 55, 60, 1, 1);
    EXPECT_EQ(path.state.x, 7);  // (0 + 10 x 15 / 2) / 10
}

} // namespace
