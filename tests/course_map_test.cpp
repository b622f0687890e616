// The course map over a synthetic ring and map bitmap: the marker's walk
// along the ring (against its order unless reversed) and its wrap, the
// relief's raised and flat cells with indices leaving the bitmap, the
// outline and start line at their map points, the marker's blink, and the
// empty ring and unknown course.
#include <gtest/gtest.h>

#include <stdint.h>

#include <vector>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/race/course.h"
#include "game/ui/course_map.h"
#include "ui2d_fixture.h"

using kvui2d::FreshFrame;
using kvui2d::Rgb;
using kvui2d::WordsAt;
using kvui2d::XY;

namespace {

// Sprites (code 0x64..0x67) or semi-transparent tiles (0x62) at an entry.
std::vector<std::vector<uint32_t>> Coded(int entry, uint32_t code_from, uint32_t code_to) {
    std::vector<std::vector<uint32_t>> out;
    for (const auto &w : WordsAt(entry))
        if ((w[0] >> 24) >= code_from && (w[0] >> 24) <= code_to && w.size() >= 3) out.push_back(w);
    return out;
}

class CourseMapTest : public testing::Test {
protected:
    std::vector<track_segment> ring;
    std::vector<uint8_t> bitmap;
    void SetUp() override {
        kvui2d::StartOnce();
        FreshFrame();
        Ring(5);
        bitmap.assign(COURSE_MAP_BYTES, 1);
        course_map_bitmap = bitmap.data();
        course_map_bitmap_bytes = COURSE_MAP_BYTES;
        course_marker_counter = 0;
        course_marker_blink = 0x80;
        CourseIndex = 4;   // origin (121, 370), start segment 1
        ReverseCourse = 0;
        SelectedCourseChoice = 0;
    }
    void TearDown() override {
        track_segments = nullptr;
        track_segment_count = 0;
        course_map_bitmap = nullptr;
        course_map_bitmap_bytes = 0;
        CourseIndex = 0;
        ReverseCourse = 0;
    }
    // Segment s at x = 3840 s (10 s map columns), z = 1920 (10 map lines up).
    void Ring(int n) {
        ring.assign(n, track_segment{});
        for (int s = 0; s < n; s++) {
            ring[s].x = 3840 * s;
            ring[s].z = 1920;
        }
        track_segments = ring.data();
        track_segment_count = n;
    }
    // The marker's sprite x after one call, as a segment number.
    int MarkerSegment() {
        FreshFrame();
        draw_course_marker();
        const auto m = Coded(4, 0x64, 0x67);
        if (m.size() != 1) return -1;
        const int x = (int16_t)(m[0][1] & 0xFFFF);
        return (x + 4 - 121) / 10;
    }
};

TEST_F(CourseMapTest, MarkerWalksOneSegmentEveryFourFramesAndWraps) {
    for (int reverse : {0, 1}) {
        SCOPED_TRACE(reverse);
        ReverseCourse = (int16_t)reverse;
        course_marker_counter = 0;
        std::vector<int> seen;
        for (int f = 0; f < 24; f++) seen.push_back(MarkerSegment());
        for (int f = 0; f < 24; f++) {
            const int k = (f / 4) % 5;
            EXPECT_EQ(seen[f], reverse ? k : 4 - k) << f;
        }
    }
}

TEST_F(CourseMapTest, ReliefRaisesSetCellsAndKeepsOutsideCellsFlat) {
    struct Case {
        int32_t x, z;
        bool with_bitmap;
        size_t raised;
    } cases[] = {
        {0, 0, true, 13 * 24 + 14},          // j0 62194: rows from 13 on run past 0xFFFF
        {16078336, -512, true, 23 * 24},     // j0 -100: row 0 lies below index 0
        {0, 0, false, 0},                    // no bitmap: all flat
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x);
        FreshFrame();
        const int32_t where[2] = {c.x, c.z};
        draw_course_relief(c.with_bitmap ? bitmap.data() : nullptr, where);
        const auto raised = Coded(10, 0x64, 0x67), flat = Coded(11, 0x64, 0x67);
        EXPECT_EQ(raised.size(), c.raised);
        EXPECT_EQ(flat.size(), 576 - c.raised);
    }
    // Positions at the ends of the 32-bit range lie far outside the map.
    for (int32_t v : {INT32_MAX, INT32_MIN}) {
        FreshFrame();
        const int32_t far[2] = {v, v};
        draw_course_relief(bitmap.data(), far);
        EXPECT_EQ(Coded(11, 0x64, 0x67).size(), 576u);
    }
    // Cell (row 0, step 0) at (204, 112) flat, raised by 24 lines when set;
    // the last cell of row 23 at (316 + 184 - 296, 296).
    bitmap.assign(COURSE_MAP_BYTES, 0);
    bitmap[62194] = 7;
    FreshFrame();
    const int32_t origin[2] = {0, 0};
    draw_course_relief(bitmap.data(), origin);
    const auto raised = Coded(10, 0x64, 0x67), flat = Coded(11, 0x64, 0x67);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0][0] >> 24, 0x65u);
    EXPECT_EQ(raised[0][1], XY(204, 88));
    EXPECT_EQ(raised[0][2], kvui2d::Uv(0x20, 0xE8, 32612));
    EXPECT_EQ(raised[0][3], XY(4, 8));
    bool last = false;
    for (const auto &w : flat) last |= w[1] == XY(204, 296) && w[2] == kvui2d::Uv(0x20, 0xE8, 32292);
    EXPECT_TRUE(last);
}

TEST_F(CourseMapTest, OutlineStartLineAndMarkerAtTheirMapPoints) {
    ring[2].x = -385;   // x / 384 truncates towards 0: -1
    ring[2].z = -193;   // -z / 192 = 1
    FreshFrame();
    const int32_t where[2] = {3840 * 3, 1920};
    draw_course_overlay(where);
    std::vector<uint32_t> outline;
    for (const auto &w : Coded(5, 0x62, 0x62)) {
        EXPECT_EQ(w[0], Rgb(0x62, 0xFF, 0xDE, 0x7F));
        EXPECT_EQ(w[2], XY(3, 6));
        outline.push_back(w[1]);
    }
    // Read back last linked first.
    EXPECT_EQ(outline, (std::vector<uint32_t>{XY(160, 357), XY(150, 357), XY(119, 368), XY(130, 357), XY(120, 357)}));
    // Four one-pixel lines side by side at segment 1's point (131, 360).
    std::vector<int> line_x;
    for (const auto &w : Coded(5, 0x43, 0x43)) {
        EXPECT_EQ(w[0], Rgb(0x43, 255, 222, 127));
        EXPECT_EQ(w[1] & 0xFFFF, w[2] & 0xFFFF);
        line_x.push_back((int16_t)(w[1] & 0xFFFF));
    }
    EXPECT_EQ(line_x, (std::vector<int>{132, 131, 130, 129}));
    const auto marker = Coded(4, 0x64, 0x67);
    ASSERT_EQ(marker.size(), 1u);
    EXPECT_EQ(marker[0][0], Rgb(0x66, 6, 6, 6));
    EXPECT_EQ(marker[0][1], XY(121 + 30 - 4, 370 - 10 - 8));
    // A start segment beyond the ring: no start line.
    Ring(1);
    FreshFrame();
    draw_course_overlay(where);
    EXPECT_TRUE(Coded(5, 0x43, 0x43).empty());
    EXPECT_EQ(Coded(5, 0x62, 0x62).size(), 1u);
}

TEST_F(CourseMapTest, BlinkMovesBySixAndTurnsAtTheEnds) {
    const int32_t where[2] = {0, 0};
    course_marker_blink = 0x80 | 120;
    std::vector<int> seen;
    for (int f = 0; f < 4; f++) {
        FreshFrame();
        draw_course_overlay(where);
        seen.push_back(course_marker_blink);
    }
    EXPECT_EQ(seen, (std::vector<int>{0x80 | 126, 127, 121, 115}));
    course_marker_blink = 5;
    seen.clear();
    for (int f = 0; f < 2; f++) {
        FreshFrame();
        draw_course_overlay(where);
        seen.push_back(course_marker_blink);
    }
    EXPECT_EQ(seen, (std::vector<int>{0x80, 0x86}));
}

TEST_F(CourseMapTest, EmptyRingShortBitmapAndUnknownCourseDrawTheReliefOnly) {
    struct Case {
        int segments;
        int16_t course;
        int32_t bitmap_bytes;
    } cases[] = {{0, 4, COURSE_MAP_BYTES}, {5, 8, COURSE_MAP_BYTES}, {5, -1, COURSE_MAP_BYTES}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.course);
        Ring(c.segments);
        CourseIndex = c.course;
        FreshFrame();
        draw_course_marker();
        EXPECT_EQ(Coded(10, 0x64, 0x67).size() + Coded(11, 0x64, 0x67).size(), 576u);
        EXPECT_TRUE(Coded(4, 0x64, 0x67).empty());
        EXPECT_TRUE(Coded(5, 0x40, 0x67).empty());
    }
    // A bitmap shorter than the map is not read: every cell flat.
    Ring(5);
    CourseIndex = 4;
    course_map_bitmap_bytes = COURSE_MAP_BYTES - 1;
    FreshFrame();
    draw_course_marker();
    EXPECT_TRUE(Coded(10, 0x64, 0x67).empty());
    EXPECT_EQ(Coded(11, 0x64, 0x67).size(), 576u);
}

} // namespace
