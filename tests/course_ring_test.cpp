// The course's segment ring: the slice searches and their order, the grid
// start with its clamped cells, projections onto a segment (behind the
// start line, beyond the end, on both sides, on the inside of a bend),
// points and headings along the course, the course distance in its four
// cases, the nearest camera spot, path headings, and the conventions tied
// together on the generated test course. Small rings are written here case
// by case with hand-worked expected values; damaged rings as a table.
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/core/common_record.h"
#include "game/core/game_words.h"
#include "game/race/car_record.h"
#include "game/race/course.h"
#include "game_data.h"
#include "test_course.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A segment at centre (x, z) with the given heading and length; its start
// line's ends `positive` and `negative` units across the road (heading 0:
// the positive side is -x), shoulders 10 on both sides.
track_segment Segment(int32_t x, int32_t z, int16_t heading, int16_t length, int16_t positive = 50,
                      int16_t negative = 40) {
    track_segment s;
    memset(&s, 0, sizeof s);
    s.x = x;
    s.z = z;
    s.heading = heading;
    s.length = length;
    s.half_width_positive = positive;
    s.half_width_negative = negative;
    s.shoulder_positive = 10;
    s.shoulder_negative = 10;
    const double h = heading * kPi / 2048;
    s.end1_x = (int16_t)lround(-positive * cos(h));
    s.end1_z = (int16_t)lround(-positive * sin(h));
    s.end2_x = (int16_t)lround(negative * cos(h));
    s.end2_z = (int16_t)lround(negative * sin(h));
    return s;
}

// n segments of length 100 along +z from the origin (heading 0): slice k
// holds 100k <= z < 100k + 100 for k < n - 1; the last slice, which ends at
// segment 0's line behind it, holds nothing.
std::vector<track_segment> Straight(int n) {
    std::vector<track_segment> ring;
    for (int k = 0; k < n; ++k) ring.push_back(Segment(0, 100 * k, 0, 100));
    return ring;
}

class CourseRingTest : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }

    static void Clear() {
        track_segments = nullptr;
        track_segment_count = 0;
        track_grid = nullptr;
        course_path_points = nullptr;
        course_path_point_count = 0;
        course_camera_spots = nullptr;
        course_camera_spot_count = 0;
        common_record.start_positions = nullptr;
        ReverseCourse = 0;
    }

    void Use(std::vector<track_segment> &ring, const std::vector<int16_t> *grid = nullptr) {
        track_segments = ring.data();
        track_segment_count = (int32_t)ring.size();
        track_grid = grid ? grid->data() : nullptr;
    }

    // The start segment as the course scene's start positions give it.
    void StartAt(int32_t segment) {
        starts_ = kvdata::StartPositions(segment, {}, {});
        common_record.start_positions = starts_.data();
    }

    kvdata::Bytes starts_;
};

car_record Car(int32_t segment, int16_t fraction = 0) {
    car_record car;
    memset(&car, 0, sizeof car);
    car.segment = segment;
    car.segment_fraction = fraction;
    return car;
}

// ---- the quarter sine table and the axes --------------------------------------------------------------------------

TEST_F(CourseRingTest, TheQuarterSineTableAndItsQuadrants) {
    const int16_t *table = quarter_sine_table();
    // 4096 sin(i x 90 / 1024 degrees), rounded: sin 22.5 = 0.382683, sin 45 = 0.707107.
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[1], 6);        // 6.283
    EXPECT_EQ(table[256], 1567);   // 1567.47
    EXPECT_EQ(table[512], 2896);   // 2896.31
    EXPECT_EQ(table[1023], 4096);  // 4095.99
    EXPECT_EQ(table[1024], 4096);
    const struct {
        int32_t angle, sine;
    } cases[] = {{0, 0},        {512, 2896},   {1024, 4096}, {1536, 2896}, {2048, 0},
                 {2560, -2896}, {3072, -4096}, {3584, -2896}, {4096 + 512, 2896}, {-512, -2896}, {256, 1567}};
    for (const auto &c : cases) EXPECT_EQ(quarter_sine(c.angle), c.sine) << c.angle;

    // Along (-sin h, cos h), positive side (-cos h, -sin h).
    const struct {
        int32_t heading;
        SegmentAxes axes;
    } axes[] = {{0, {0, 4096, -4096, 0}},
                {1024, {-4096, 0, 0, -4096}},
                {512, {-2896, 2896, -2896, -2896}},
                {3072, {4096, 0, 0, 4096}}};
    for (const auto &a : axes) {
        const SegmentAxes got = segment_axes(a.heading);
        EXPECT_EQ(got.along_x, a.axes.along_x) << a.heading;
        EXPECT_EQ(got.along_z, a.axes.along_z) << a.heading;
        EXPECT_EQ(got.side_x, a.axes.side_x) << a.heading;
        EXPECT_EQ(got.side_z, a.axes.side_z) << a.heading;
    }
}

// ---- searches -------------------------------------------------------------------------------------------------------

TEST_F(CourseRingTest, FindSegmentTestsOutwardsAlternatelyWithWrapAndGivesUpAtTheStart) {
    std::vector<track_segment> ring = Straight(10);
    Use(ring);
    // The order from s: s, s + 1, s - 1, s + 2, s - 2 ...; a point in slice
    // k is found with `tries` when k is among the first tries + 1 tests.
    const struct {
        int32_t slice, start, tries, found;
    } cases[] = {
        {5, 5, 0, 5},    // the start itself
        {3, 5, 4, 3},    // 5, 6, 4, 7, 3
        {3, 5, 3, 5},    // one try short: the start
        {3, 1, 3, 3},    // 1, 2, 0, 3
        {3, 1, 2, 1},
        {3, 9, 7, 3},    // 9, 0, 8, 1, 7, 2, 6, 3 (wrapping past the end)
        {3, 9, 6, 9},
        {0, 8, 3, 0},    // 8, 9, 7, 0 (wrapping to 0)
        {0, 8, 2, 8},
        {4, 0, 8, 4},    // 0, 1, 9, 2, 8, 3, 7, 4
        {4, 0, 6, 0},
    };
    for (const auto &c : cases) {
        const int32_t point[3] = {0, 0, 100 * c.slice + 50};
        EXPECT_EQ(find_segment(point, c.start, c.tries), c.found)
            << "slice " << c.slice << " from " << c.start << " with " << c.tries << " tries";
    }
}

TEST_F(CourseRingTest, FindSegmentAtStartsFromTheGridCellAndClampsCellsOutsideTheGrid) {
    // 30 segments along z; cell 0 starts at 2, the last cell at 20, the
    // others at 10. From 10 six tries reach segments 7 to 13 only. The
    // position is in quarter units: cell (x >> 2) / 2048 + 32 (z >> 2) / 2048.
    std::vector<track_segment> ring = Straight(30);
    std::vector<int16_t> grid(1024, 10);
    grid[0] = 2;
    grid[1023] = 20;
    Use(ring, &grid);
    const struct {
        int32_t quarter_x, quarter_z, segment;
    } cases[] = {
        {400, 1000, 2},            // cell 0; z 250 in slice 2
        {-400000, 1000, 2},        // column -48: below the grid, cell 0
        {8592, 1000, 10},          // column 1: from 10 slice 2 is out of reach, the start
        {8592, 5000, 12},          // z 1250: 10, 11, 9, 12
        {8592, 3000, 7},           // z 750: the seventh test
        {8592, 2600, 10},          // z 650: one short
        // Row 33, past the last cell: cell 1023. z 67586 lies 65586 from
        // segment 20's centre, 50 in 16 bits: slice 20.
        {400, 4 * 67586, 20},
    };
    for (const auto &c : cases)
        EXPECT_EQ(find_segment_at(c.quarter_x, c.quarter_z), c.segment) << c.quarter_x << ", " << c.quarter_z;
}

TEST_F(CourseRingTest, TrackCarSegmentSearchesTheWholeRingAndGivesMinusOneOffIt) {
    std::vector<track_segment> ring = Straight(10);
    Use(ring);
    for (int32_t start = -3; start < 13; ++start) {
        const int32_t on[3] = {7, 0, 850};
        EXPECT_EQ(track_car_segment(on, start), 8) << start;
    }
    for (int32_t z : {-50, 950, 30000}) {
        const int32_t off[3] = {0, 0, z};
        EXPECT_EQ(track_car_segment(off, 4), -1) << z;
        // find_segment keeps its start for a point no slice holds.
        EXPECT_EQ(find_segment(off, 4, 100), 4) << z;
    }
}

TEST_F(CourseRingTest, FindWheelSegmentSearchesForTheMidpointAndKeepsTheRememberedSegment) {
    std::vector<track_segment> ring = Straight(10);
    Use(ring);
    const int32_t a[3] = {-20, 5, 240}, b[3] = {20, 9, 360};   // midpoint (0, 300): slice 3
    EXPECT_EQ(find_wheel_segment(a, b, 7), 3);
    EXPECT_EQ(find_wheel_segment(a, b, 3), 3);
    const int32_t c[3] = {0, 0, -140}, d[3] = {0, 0, 20};     // midpoint z -60: no slice
    EXPECT_EQ(find_wheel_segment(c, d, 7), 7);
    EXPECT_EQ(find_wheel_segment(c, d, -3), 7);   // a remembered segment outside the ring, wrapped
    // The midpoint is taken with an arithmetic shift: (-1 + 0) >> 1 = -1.
    const int32_t e[3] = {0, 0, -1}, f[3] = {0, 0, 0};
    EXPECT_EQ(find_wheel_segment(e, f, 5), 5);
}

// ---- projection ----------------------------------------------------------------------------------------------------

TEST_F(CourseRingTest, ProjectOnSegmentAlongAcrossAndAtItsEnds) {
    // Segment 0: heading 0, length 100, widths with shoulders 60 (positive)
    // and 50 (negative), the next segment's the same. Segment 2: heading
    // 1024, next widths 80 / 70 (half-widths 70 / 60). Segment 4: heading
    // 512.
    std::vector<track_segment> ring = {Segment(0, 0, 0, 100),          Segment(0, 100, 0, 100),
                                       Segment(1000, 0, 1024, 100),    Segment(900, 0, 1024, 100, 70, 60),
                                       Segment(2000, 0, 512, 100),     Segment(1929, 71, 512, 100)};
    Use(ring);
    const struct {
        int32_t x, z, segment;
        int16_t fraction, lateral;
        int32_t remaining;
    } rows[] = {
        {0, 50, 0, 512, 0, 50},           // halfway: 50 x 1024 / 100; 100 - (51200 >> 10)
        {0, -5, 0, 0, 0, 100},            // behind the start line
        {0, -1, 0, 0, 0, 100},            // along -4096: behind as well
        {0, 130, 0, 1024, 0, 0},          // beyond the end
        {0, 100, 0, 1024, 0, 0},
        {-30, 20, 0, 204, 512, 81},       // positive side: 30 x 1024 / 60; 20480 / 100; 100 - (20400 >> 10)
        {25, 50, 0, 512, -512, 50},       // negative side: -25 x 1024 / 50
        {60, 10, 0, 102, -1228, 91},      // past the negative wall: -61440 / 50
        // Segment 0's widths equal its next's: lateral / 60 or / 50 at
        // every fraction. Heading 1024: along (-1, 0), positive side
        // (0, -1); unequal widths are interpolated by the fraction: at 512
        // the positive side is 60 + (80 - 60) x 512 / 1024 = 70.
        {-50, -35, 2, 512, 512, 50},
        {-50, 35, 2, 512, -597, 50},      // negative: 50 + (70 - 50) / 2 = 60; -35 x 1024 / 60
        {-25, -35, 2, 256, 551, 75},      // 60 + 20 x 256 / 1024 = 65; 35 x 1024 / 65 = 551.4
        // Heading 512: along (-2896, 2896); 10 x 2896 x 2 / 4096 = 14.1.
        {-10, 10, 4, 143, 0, 87},         // 14 x 1024 / 100 = 143.4; 100 - (14300 >> 10)
    };
    for (const auto &r : rows) {
        SegmentProjection p;
        project_on_segment(r.x, r.z, r.segment, &p);
        EXPECT_EQ(p.fraction, r.fraction) << r.x << ", " << r.z << " on " << r.segment;
        EXPECT_EQ(p.lateral_fraction, r.lateral) << r.x << ", " << r.z << " on " << r.segment;
        EXPECT_EQ(p.remaining, r.remaining) << r.x << ", " << r.z << " on " << r.segment;
    }
}

TEST_F(CourseRingTest, TheInsideOfABendIsShorter) {
    // Heading 0 to 256: sin 256 = 1567. Lateral +40 (inside):
    // length 100 - 1567 x 40 / 4096 = 100 - 15 = 85; lateral -40 (outside):
    // 100 + 15 = 115 (truncated toward zero both ways).
    std::vector<track_segment> ring = {Segment(0, 0, 0, 100, 50, 50), Segment(0, 100, 256, 100, 50, 50)};
    Use(ring);
    SegmentProjection p;
    project_on_segment(-40, 90, 0, &p);
    EXPECT_EQ(p.fraction, 1024);         // 90 passes the shortened 85
    EXPECT_EQ(p.remaining, 0);
    EXPECT_EQ(p.lateral_fraction, 682);  // 40 x 1024 / 60
    project_on_segment(-40, 42, 0, &p);
    EXPECT_EQ(p.fraction, 505);          // 42 x 1024 / 85 = 505.98
    EXPECT_EQ(p.remaining, 44);          // 85 - (505 x 85 >> 10) = 85 - 41
    project_on_segment(40, 90, 0, &p);
    EXPECT_EQ(p.fraction, 801);          // 92160 / 115 = 801.4
    EXPECT_EQ(p.remaining, 26);          // 115 - (92115 >> 10)
    EXPECT_EQ(p.lateral_fraction, -682);
}

// ---- points and headings along the course -------------------------------------------------------------------------

// Eight segments at x = 1000 k, height 10 k, z = -500 k.
std::vector<track_segment> Diagonal() {
    std::vector<track_segment> ring;
    for (int k = 0; k < 8; ++k) {
        track_segment s = Segment(1000 * k, -500 * k, 0, 100);
        s.height = (int16_t)(10 * k);
        ring.push_back(s);
    }
    return ring;
}

TEST_F(CourseRingTest, InterpTrackPosBlendsTowardsTheNextCentrePoint) {
    std::vector<track_segment> ring = Diagonal();
    ring[2] = Segment(100, 1000, 0, 100);
    ring[2].height = -20;
    ring[3] = Segment(300, 900, 0, 100);
    ring[3].height = 20;
    Use(ring);
    VECTOR p;
    interp_track_pos(2, &p, 256);   // (100 x 768 + 300 x 256) / 1024 ...
    EXPECT_EQ(p.vx, 150);
    EXPECT_EQ(p.vy, -10);           // (-15360 + 5120) / 1024
    EXPECT_EQ(p.vz, 975);           // (768000 + 230400) / 1024
    interp_track_pos(7, &p, 512);   // the last segment blends into segment 0
    EXPECT_EQ(p.vx, 3500);
    EXPECT_EQ(p.vy, 35);
    EXPECT_EQ(p.vz, -1750);
    interp_track_pos(-1, &p, 0);    // wrapped
    EXPECT_EQ(p.vx, 7000);
}

TEST_F(CourseRingTest, CoursePointAtInBothDirections) {
    std::vector<track_segment> ring = Diagonal();
    Use(ring);
    const struct {
        int16_t reverse;
        int32_t segment, fraction, distance;
        VECTOR point;
    } cases[] = {
        // k = 1300 >> 10 = 1, t = 276: segments 2 -> 1; x (2000 - 269) x 4,
        // height 20 - 2, z (-1000 + 134) x 4.
        {0, 3, 200, 1500, {6924, 18, -3464, 0}},
        // Reverse: segments 4 -> 5: (4000 + 269) x 4, 40 + 2, (-2000 - 134) x 4.
        {1, 3, 200, 1500, {17076, 42, -8536, 0}},
        // Behind the car: -100 >> 10 = -1, t = 924: segments 4 -> 3; 4000 - 902,
        // 40 - 9, -2000 + 451.
        {0, 3, 200, 100, {12392, 31, -6196, 0}},
        // Across the ring's start: segment 0 - 1 = 7, towards 6.
        {0, 0, 0, 1024, {28000, 70, -14000, 0}},
        {1, 7, 0, 1024, {0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        ReverseCourse = c.reverse;
        const car_record car = Car(c.segment, (int16_t)c.fraction);
        VECTOR p;
        course_point_at(&car, c.distance, &p);
        EXPECT_EQ(p.vx, c.point.vx) << c.reverse << " " << c.segment << " " << c.distance;
        EXPECT_EQ(p.vy, c.point.vy) << c.reverse << " " << c.segment << " " << c.distance;
        EXPECT_EQ(p.vz, c.point.vz) << c.reverse << " " << c.segment << " " << c.distance;
    }
}

TEST_F(CourseRingTest, CourseHeadingAtSmoothsOverTwoSegmentsEitherSide) {
    std::vector<track_segment> ring = Straight(8);
    const int16_t headings[8] = {50, 100, 0, 1000, 1000, 1000, 4000, 4090};
    for (int k = 0; k < 8; ++k) ring[(size_t)k].heading = headings[k];
    Use(ring);
    // Segment 2 at 0: h(2) = 0, h(0) = 50, h(4) = 1000: lerp(lerp(0, 50, 512),
    // lerp(0, 1000, 512), 512) = lerp(25, 500, 512) = 262.
    EXPECT_EQ(course_heading_at(2, 0), 262);
    // Segment 7 at 512 across the wrap: h(7) = lerp(4090, 50 + 4096) = 4118,
    // 22; h(5) = lerp(1000 + 4096, 4000) = 4548, 452; h(9) = h(1) =
    // lerp(100, 0) = 50; lerp(22, 452, 512) = 237, lerp(22, 50, 512) = 36;
    // lerp(237, 36, 512) = 136.
    EXPECT_EQ(course_heading_at(7, 512), 136);
    // Segment 4 at 300: h(4) = 1000, h(2) = 300000 / 1024 = 292, h(6) =
    // (4000 x 724 + 4090 x 300) / 1024 = 4026; lerp(1000, 292) = 646,
    // lerp(1000 + 4096, 4026) = 4561, 465; lerp(646, 465) = 555.
    EXPECT_EQ(course_heading_at(4, 300), 555);
}

TEST_F(CourseRingTest, HeadingToLookaheadAimsTwoSegmentsAheadAcrossTheLateralPosition) {
    // Along +z: the point of segment j at 512 is (0, 100 j + 50); the lateral
    // position 30 moves it by (cos 2048 x 30, -sin 2048 x 30) = (-30, 0).
    std::vector<track_segment> ring = Straight(10);
    Use(ring);
    car_record car = Car(4, 512);
    car.lateral = 30;
    car.x = -30;
    car.z = 450;
    EXPECT_EQ(heading_to_lookahead(&car), 2048);   // towards segment 2: (0, -200): 1024 + 1024
    car.direction = 1;
    EXPECT_EQ(heading_to_lookahead(&car), 0);      // towards segment 6: (0, 200)
    car.direction = 0;
    car.x = 170;                                    // (-200, -200): T[1024] + 2048 = 2560
    EXPECT_EQ(heading_to_lookahead(&car), -1536);
    car.segment = 1;                                // two back from 1 is 9, which blends into segment 0:
    car.x = -30;                                    // the point (-30, 450)
    car.z = 650;
    EXPECT_EQ(heading_to_lookahead(&car), 2048);
}

TEST_F(CourseRingTest, SetCourseDistanceInItsFourCases) {
    // Lengths 10, 20, ..., 80 (a lap of 360); the start segment 2.
    std::vector<track_segment> ring = Straight(8);
    for (int k = 0; k < 8; ++k) ring[(size_t)k].length = (int16_t)(10 * (k + 1));
    Use(ring);
    StartAt(2);
    const struct {
        int16_t reverse;
        int32_t ahead, segment, distance;
    } cases[] = {
        {0, 0, 2, -30},     // the start segment: -L(start)
        {0, 0, 5, -180},    // -(30 + 40 + 50 + 60)
        {0, 0, 0, -340},    // up from 2 round to 0
        {0, 1, 0, 20},      // down from 1, without 0
        {0, 1, 1, 0},
        {0, 1, 5, 180},     // 20 + 10 + 80 + 70
        {1, 0, 1, -20},
        {1, 0, 6, -180},    // -(20 + 10 + 80 + 70)
        {1, 0, 2, -360},    // down from 1 round to 2: a whole lap
        {1, 1, 3, 40},
        {1, 1, 0, 310},     // 40 + 50 + 60 + 70 + 80 + 10
        {1, 1, 2, 360},
    };
    for (const auto &c : cases) {
        ReverseCourse = c.reverse;
        car_record car = Car(c.segment);
        car.course_distance = 12345;
        set_course_distance(&car, c.ahead);
        EXPECT_EQ(car.course_distance, c.distance) << c.reverse << " " << c.ahead << " " << c.segment;
    }
}

TEST_F(CourseRingTest, NearestCourseSpotFoldsOverHalfTheRingAndKeepsTheFirstOfEquals) {
    std::vector<track_segment> ring = Straight(100);
    Use(ring);
    kvdata::Bytes spots;
    for (int16_t segment : {5, 30, 60}) {
        kvdata::CameraSpot spot;
        spot.segment = segment;
        kvdata::Append(spots, kvdata::CameraSpotRecord(spot));
    }
    course_camera_spots = spots.data();
    course_camera_spot_count = 3;
    const struct {
        int32_t car, spot;
    } cases[] = {
        {17, 0},   // 12, 13, 43
        {45, 1},   // 40, 15, 15: the first of equals
        {95, 0},   // 90 folds to 10; 65 to 35; 35
        {55, 2},   // 50 stays (not above half), 25, 5
        {30, 1},
    };
    for (const auto &c : cases) {
        const car_record car = Car(c.car);
        EXPECT_EQ(nearest_course_spot(&car), c.spot) << c.car;
    }
    course_camera_spot_count = 0;
    const car_record car = Car(50);
    EXPECT_EQ(nearest_course_spot(&car), 0);
}

TEST_F(CourseRingTest, PathHeadingAlongThePathPointsOrTheCentrePoints) {
    // A square: centres (0, 0), (100, 0), (100, 100), (0, 100).
    std::vector<track_segment> ring = {Segment(0, 0, 0, 100), Segment(100, 0, 0, 100), Segment(100, 100, 0, 100),
                                       Segment(0, 100, 0, 100)};
    Use(ring);
    const CoursePathPoint path[4] = {{0, 100, {}}, {0, 0, {}}, {0, 0, {}}, {-50, 0, {}}};
    course_path_points = path;
    course_path_point_count = 4;
    EXPECT_EQ(path_heading(1, 10), 2048);   // (100, 0) -> (0, 0)
    EXPECT_EQ(path_heading(1, 0), 1536);    // (100, 0) -> (0, 100): (-100, 100)
    EXPECT_EQ(path_heading(0, 10), 1024);   // (0, 0) -> (0, 100)
    EXPECT_EQ(path_heading(0, 0), 2048);    // (0, 100) -> (-50, 100)
    EXPECT_EQ(path_heading(4, 10), 1024);   // wrapped to segment 0
    // Path points of a shorter ring than the installed one are not read.
    course_path_point_count = 1;
    EXPECT_EQ(path_heading(0, 0), 1024);
}

// ---- the generated course: the conventions tied together ------------------------------------------------------

class GeneratedCourseTest : public CourseRingTest {
protected:
    void SetUp() override {
        CourseRingTest::SetUp();
        kvcourse::Install();
    }
};

TEST_F(GeneratedCourseTest, TheRingIsInstalledWithItsLap) {
    EXPECT_EQ(track_segment_count, kvcourse::kSegments);
    EXPECT_EQ(lap_length, kvcourse::LapLength());
    EXPECT_GE(lap_length, 20000);
    EXPECT_EQ(course_start_segment(), kvcourse::kStartSegment);
    EXPECT_EQ(course_path_point_count, kvcourse::kSegments);
    EXPECT_EQ(course_camera_spot_count, kvcourse::kCameraSpots);
}

TEST_F(GeneratedCourseTest, PointsSpreadOverTheRingLieInTheirSliceOnTheirSide) {
    // Points at 0.1, 0.5 and 0.75 of every segment (the slices are shorter
    // on the inside of the bends), on both sides of the road: the slice
    // test finds their segment (next to the parallelogram's
    // skewed lines, where the road is cut at a slant, a neighbour), the
    // projection onto the segment found gives a fraction in 0..1024 and a
    // lateral fraction on the side of end point 1 when the point is.
    const int32_t n = kvcourse::kSegments;
    const int32_t skewed = kvcourse::kParallelogram;
    const std::vector<kvdata::TrackSegment> &ring = kvcourse::TestCourse().segments;
    for (int32_t i = 0; i < n; ++i) {
        const kvdata::TrackSegment &s = ring[(size_t)i];
        for (double t : {0.1, 0.5, 0.75}) {
            for (double side : {-0.9, -0.4, 0.4, 0.9}) {
                const double v = side * (side > 0 ? s.half_width_positive : s.half_width_negative);
                const kvcourse::Point p = kvcourse::PointOn(i, t, v);
                const int32_t position[3] = {(int32_t)lround(p.x), 0, (int32_t)lround(p.z)};
                const int32_t found = track_car_segment(position, i + 3);
                if (i < skewed - 1 || i > skewed + 1) {
                    ASSERT_EQ(found, i) << i << " at " << t << ", " << v;
                } else {
                    ASSERT_LE(abs(found - i), 1) << i << " at " << t << ", " << v;
                }
                if (found == i) {
                    ASSERT_EQ(find_segment(position, i - 1, 2), i) << i;
                }
                const kvdata::TrackSegment &f = ring[(size_t)found];
                SegmentProjection proj;
                project_on_segment(position[0] - f.x, position[2] - f.z, found, &proj);
                ASSERT_GE(proj.fraction, 0) << i;
                ASSERT_LE(proj.fraction, 1024) << i;
                ASSERT_EQ(proj.lateral_fraction > 0, v > 0) << i << " at " << t << ", " << v;
                const double end1 = f.end1_x * (p.x - f.x) + f.end1_z * (p.z - f.z);
                ASSERT_EQ(end1 > 0, v > 0) << i;
                const int32_t width = v > 0 ? f.half_width_positive + f.shoulder_positive
                                            : f.half_width_negative + f.shoulder_negative;
                ASSERT_NEAR(proj.lateral_fraction, v * 1024 / width, 40) << i;
                if (found == i) {
                    // The distance along the segment's heading over a slice
                    // that is shorter on the inside of a bend, worked out
                    // here in floating point; the game truncates the
                    // distance and the shortening to whole units (1024 /
                    // length fractions each).
                    const kvdata::TrackSegment &next = ring[(size_t)((i + 1) % n)];
                    const double h = s.heading * kPi / 2048;
                    const double rx = position[0] - s.x, rz = position[2] - s.z;
                    const double along = -rx * sin(h) + rz * cos(h);
                    const double across = -rx * cos(h) - rz * sin(h);
                    const double length = s.length - sin((next.heading - s.heading) * kPi / 2048) * across;
                    const double expected = std::min(std::max(along, 0.0), length) * 1024 / length;
                    ASSERT_NEAR(proj.fraction, expected, 2048 / length + 8) << i << " at " << t << ", " << v;
                }
            }
        }
    }
}

// Whether the slice of segment i holds (x, z): ahead of its start line
// (end point 1, then 2) and behind the next segment's, worked out here in
// floating point from the records.
bool SliceHolds(int32_t i, double x, double z) {
    const std::vector<kvdata::TrackSegment> &ring = kvcourse::TestCourse().segments;
    const kvdata::TrackSegment &a = ring[(size_t)i];
    const kvdata::TrackSegment &b = ring[(size_t)((i + 1) % kvcourse::kSegments)];
    auto area = [](double x0, double z0, double x1, double z1, double x2, double z2) {
        return (x1 - x0) * (z2 - z0) - (z1 - z0) * (x2 - x0);
    };
    const double px = x - a.x, pz = z - a.z, dx = b.x - a.x, dz = b.z - a.z;
    return area(a.end1_x, a.end1_z, a.end2_x, a.end2_z, px, pz) >= 0 &&
           area(b.end2_x + dx, b.end2_z + dz, b.end1_x + dx, b.end1_z + dz, px, pz) >= 0;
}

TEST_F(GeneratedCourseTest, TrackCarSegmentFindsEverySegmentFromAnyStart) {
    // A straight's slice is a strip across the whole course, so a point of
    // one straight also lies in slices of the other, 240 segments or more
    // round the ring: from a start nearer its own segment than those the
    // search, nearest first, finds the point's own segment; from any start
    // it finds a segment whose slice holds the point.
    const int32_t n = kvcourse::kSegments;
    for (int32_t i = 0; i < n; ++i) {
        const kvcourse::Point p = kvcourse::PointOn(i, 0.5, 0);
        const int32_t position[3] = {(int32_t)lround(p.x), 0, (int32_t)lround(p.z)};
        for (int32_t start : {i, i + 1, i - 1, i + 50, i - 50, i + 110, i - 110})
            ASSERT_EQ(track_car_segment(position, start), i) << i << " from " << start;
        for (int32_t start : {i + n / 2, i + 377, 0, n - 1}) {
            const int32_t found = track_car_segment(position, start);
            ASSERT_GE(found, 0) << i << " from " << start;
            ASSERT_TRUE(SliceHolds(found, position[0], position[2])) << i << " from " << start << ": " << found;
        }
    }
}

TEST_F(GeneratedCourseTest, ACarOnTheGridFacesLowerSegmentsAndTheCourseDistanceStartsAtTheLine) {
    // The start positions' headings are the yaw 2048 - h of their segments;
    // a car driving that way moves along -(along axis), to lower segments.
    const uint8_t *starts = common_record.start_positions;
    for (int k = 0; k < 8; ++k) {
        const int32_t x = kvdata::Get32(kvdata::Bytes(starts + 16 + 8 * k, starts + 24 + 8 * k), 0);
        const int32_t z = kvdata::Get32(kvdata::Bytes(starts + 16 + 8 * k, starts + 24 + 8 * k), 4);
        const int32_t position[3] = {x, 0, z};
        const int32_t segment = track_car_segment(position, kvcourse::kStartSegment);
        EXPECT_EQ(segment, kvcourse::kStartSegment + 2 + 4 * (k / 2)) << k;
        const int16_t yaw = (int16_t)(starts[80 + 2 * k] | starts[81 + 2 * k] << 8);
        const double a = yaw * kPi / 2048;
        const int32_t ahead[3] = {x + (int32_t)lround(200 * sin(a)), 0, z + (int32_t)lround(200 * cos(a))};
        EXPECT_LT(track_car_segment(ahead, segment), segment) << k;
    }
    car_record car = Car(kvcourse::kStartSegment);
    set_course_distance(&car, 0);
    EXPECT_EQ(car.course_distance, -kvcourse::TestCourse().segments[kvcourse::kStartSegment].length);
}

TEST_F(GeneratedCourseTest, TheReverseVariantStartsBehindTheLineTheOtherWay) {
    kvcourse::Install(true);
    EXPECT_EQ(ReverseCourse, 1);
    const uint8_t *starts = common_record.start_positions;
    for (int k = 0; k < 8; ++k) {
        const kvdata::Bytes place(starts + 16 + 8 * k, starts + 24 + 8 * k);
        const int32_t position[3] = {(int32_t)kvdata::Get32(place, 0), 0, (int32_t)kvdata::Get32(place, 4)};
        const int32_t segment = track_car_segment(position, kvcourse::kStartSegment);
        EXPECT_EQ(segment, kvcourse::kStartSegment - 2 - 4 * (k / 2)) << k;
        const int16_t yaw = (int16_t)(starts[80 + 2 * k] | starts[81 + 2 * k] << 8);
        const double a = yaw * kPi / 2048;
        const int32_t ahead[3] = {position[0] + (int32_t)lround(200 * sin(a)), 0,
                                  position[2] + (int32_t)lround(200 * cos(a))};
        EXPECT_GT(track_car_segment(ahead, segment), segment) << k;
    }
}

TEST_F(GeneratedCourseTest, TheParallelogramSegmentHoldsPointsBetweenItsSkewedLines) {
    // Its start line is turned by the skew: on the negative side it lies
    // back by half-width x tan(skew), so a point just behind the centre
    // point's perpendicular there still belongs to it.
    const int32_t p = kvcourse::kParallelogram;
    const kvdata::TrackSegment &s = kvcourse::TestCourse().segments[(size_t)p];
    EXPECT_EQ(s.start_skew, kvcourse::kSkew);
    EXPECT_EQ(s.end_skew, kvcourse::kSkew);
    EXPECT_EQ(s.frame_heading, (s.heading - kvcourse::kSkew) & 4095);
    const kvcourse::Point back = kvcourse::PointOn(p, -0.2, -0.8 * s.half_width_negative);
    const int32_t position[3] = {(int32_t)lround(back.x), 0, (int32_t)lround(back.z)};
    EXPECT_EQ(track_car_segment(position, p), p);
    const kvcourse::Point front = kvcourse::PointOn(p, 0.2, 0.8 * s.half_width_positive);
    const int32_t other[3] = {(int32_t)lround(front.x), 0, (int32_t)lround(front.z)};
    EXPECT_EQ(track_car_segment(other, p), p - 1);
}

TEST_F(GeneratedCourseTest, TheLapIsWalkedOnceFromTheStartLine) {
    // Ahead of the line on the normal course: the lengths from the line
    // downwards; a car on the segment below the start has 0.
    car_record car = Car(kvcourse::kStartSegment - 1);
    set_course_distance(&car, 1);
    EXPECT_EQ(car.course_distance, 0);
    car = Car(kvcourse::kStartSegment);
    set_course_distance(&car, 1);
    EXPECT_EQ(car.course_distance, lap_length - kvcourse::TestCourse().segments[kvcourse::kStartSegment].length);
}

// ---- damaged rings ---------------------------------------------------------------------------------------------------

TEST_F(CourseRingTest, DamagedRingsNeitherTrapNorWalkPastALapNorIndexPastTheRing) {
    struct Case {
        const char *name;
        std::vector<track_segment> ring;
        int32_t start;
    };
    std::vector<Case> cases;
    {
        std::vector<track_segment> r = Straight(6);
        for (track_segment &s : r) s.length = 0;
        cases.push_back({"segments of length 0", r, 2});
    }
    {
        std::vector<track_segment> r = Straight(6);
        for (track_segment &s : r) {
            s.half_width_positive = s.half_width_negative = 0;
            s.shoulder_positive = s.shoulder_negative = 0;
        }
        cases.push_back({"segments of width 0", r, 2});
    }
    {
        // Every segment on the same line through the origin: each slice is
        // the line z = 0 alone (ahead of its start line, behind its next's).
        std::vector<track_segment> r = Straight(6);
        for (track_segment &s : r) s.z = 0;
        cases.push_back({"a ring that no slice holds", r, 3});
    }
    {
        std::vector<track_segment> r = Straight(6);
        for (track_segment &s : r) {
            s.length = -32768;
            s.x = INT32_MAX;
            s.z = INT32_MIN;
            s.half_width_negative = -32768;
            s.shoulder_negative = -32768;
        }
        cases.push_back({"extreme words", r, 1000000});
    }
    cases.push_back({"a start segment outside the ring", Straight(6), -7});

    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        Use(c.ring);
        StartAt(c.start);
        const int32_t n = (int32_t)c.ring.size();
        const int32_t far[3] = {INT32_MIN, 0, INT32_MAX};
        const int32_t here[3] = {0, 0, 50};
        // Searches end and give a segment of the ring (or -1, or the start).
        for (const int32_t *p : {far, here}) {
            const int32_t f = find_segment(p, c.start, INT32_MAX);
            EXPECT_TRUE(f >= 0 && f < n) << f;
            EXPECT_EQ(find_segment(p, c.start, -5), track_ring_index(c.start));
            const int32_t t = track_car_segment(p, c.start);
            EXPECT_TRUE(t >= -1 && t < n) << t;
            const int32_t w = find_wheel_segment(p, here, c.start);
            EXPECT_TRUE(w >= 0 && w < n) << w;
        }
        SegmentProjection proj;
        for (int32_t seg : {c.start, -1, n, INT32_MIN, INT32_MAX}) {
            project_on_segment(INT32_MAX, INT32_MIN, seg, &proj);
            project_on_segment(0, 0, seg, &proj);
            VECTOR v;
            interp_track_pos(seg, &v, 512);
            car_record car = Car(seg, INT16_MIN);
            car.lateral = INT32_MAX;
            car.x = INT32_MIN;
            course_point_at(&car, INT32_MAX, &v);
            course_point_at(&car, INT32_MIN, &v);
            (void)course_heading_at(seg, INT32_MAX);
            (void)heading_to_lookahead(&car);
            car.direction = 1;
            (void)heading_to_lookahead(&car);
            (void)path_heading(seg, 0);
            for (int16_t reverse : {0, 1})
                for (int32_t ahead : {0, 1}) {
                    ReverseCourse = reverse;
                    set_course_distance(&car, ahead);
                    // At most one lap of lengths was summed.
                    EXPECT_LE(llabs(car.course_distance), 32768LL * n);
                }
            ReverseCourse = 0;
            (void)nearest_course_spot(&car);
        }
        if (std::string(c.name) == "segments of length 0") {
            project_on_segment(0, 50, 1, &proj);
            EXPECT_EQ(proj.fraction, 0);
            EXPECT_EQ(proj.remaining, 0);
            car_record car = Car(5);
            set_course_distance(&car, 0);
            EXPECT_EQ(car.course_distance, 0);
        }
        if (std::string(c.name) == "segments of width 0") {
            project_on_segment(-30, 50, 1, &proj);
            EXPECT_EQ(proj.lateral_fraction, 0);
            EXPECT_EQ(proj.fraction, 512);
        }
        if (std::string(c.name) == "a ring that no slice holds") {
            EXPECT_EQ(find_segment(here, 4, 10), 4);
            EXPECT_EQ(track_car_segment(here, 4), -1);
            EXPECT_EQ(find_wheel_segment(here, here, 4), 4);
        }
    }

    // No ring at all.
    track_segments = nullptr;
    track_segment_count = 0;
    const int32_t p[3] = {1, 2, 3};
    EXPECT_EQ(find_segment(p, 5, 3), 5);
    EXPECT_EQ(find_segment_at(100, 100), 0);
    EXPECT_EQ(track_car_segment(p, 5), -1);
    EXPECT_EQ(find_wheel_segment(p, p, 5), 5);
    SegmentProjection proj;
    project_on_segment(1, 2, 3, &proj);
    EXPECT_EQ(proj.fraction, 0);
    car_record car = Car(3);
    car.course_distance = 7;
    set_course_distance(&car, 0);
    EXPECT_EQ(car.course_distance, 0);
    EXPECT_EQ(heading_to_lookahead(&car), 0);
}

} // namespace
