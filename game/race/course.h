// The course: its ring of track segments with the start grid that the
// searches begin from, the seven course tables read from the course scene,
// the line the computer cars follow and the camera spots of the replays.
// Everything that places a car, a camera or an object on the course goes
// through the ring: which segment holds a point, where along and across the
// segment it lies, how far along the course a segment is, and which point of
// the course lies at a given distance. The course install sets these words
// for every race.
//
// Segment i is followed by segment (i + 1) mod n. A segment's along axis,
// on which its fraction grows from its start line to the next segment's,
// is (-sin h, cos h) for its heading h, and the next centre point lies ahead
// on it; its positive side is (-cos h, -sin h), where the first end point
// of its start line lies (the second on the negative side). On the normal
// course the cars drive from higher to lower segment numbers (a car on the
// grid has yaw 2048 - h), on the reverse course from lower to higher.
#pragma once

#include <stdint.h>

#include "game/race/car_record.h"
#include "nubo/libgte.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    TRACK_SEGMENT_BYTES = 60,
    TRACK_SEGMENT_LENGTH = 28,    /* byte of a segment's signed 16-bit length */
    TRACK_GRID_CELLS = 32 * 32,
    TRACK_GRID_COLUMNS = 32,
    TRACK_GRID_CELL_UNITS = 2048, /* course units a grid cell spans */
    QUARTER_SINE_ENTRIES = 1025,  /* sin 0 .. sin 90 degrees, 4096 = 1.0 */
    COURSE_TABLES = 7,
    COURSE_PATH_POINT_BYTES = 8,
    COURSE_SPOT_BYTES = 68,
    COURSE_SPOT_SEGMENT = 50,     /* byte of a camera spot's signed 16-bit segment; -1 ends the list */
    FIND_SEGMENT_AT_TRIES = 6,
};

/* One slice of road between its own start line and the next segment's, as
   the track ring holds it (60 bytes, read in place). Heights grow downwards. */
typedef struct track_segment {
    int16_t end1_x, end1_z;        /* start line's first end point, from the centre point (positive side) */
    int16_t end2_x, end2_z;        /* its second end point (negative side) */
    int32_t x, z;                  /* the start line's centre point, course units */
    int16_t height;                /* road height at the centre point */
    int16_t heading;
    int16_t unread_20;
    int16_t cross_slope;           /* the road height changes by slope x lateral / 32 across the road */
    int16_t half_width_negative;
    int16_t half_width_positive;
    int16_t length;                /* along the driving line */
    int16_t frame_heading;         /* of a parallelogram segment (both skews equal) */
    int16_t end_skew;              /* skew angle of the end line */
    int16_t start_skew;            /* skew angle of the start line */
    int16_t course_offset;         /* a car's sixteenth position is (distance in segment + this) / 16 */
    int16_t unread_38;
    uint8_t surface_positive, unread_41;   /* surface code of the positive side's shoulder */
    uint8_t surface_negative, unread_43;
    int16_t shoulder_positive;     /* the wall stands at half-width + shoulder */
    int16_t shoulder_negative;
    int16_t outer_slope_positive, outer_slope_negative;   /* beyond the kerb */
    int16_t kerb_width_positive, kerb_width_negative;
    int16_t kerb_slope_positive, kerb_slope_negative;
} track_segment;

/* One point of the line the computer cars follow, per segment: an offset
   from the segment's centre point. */
typedef struct CoursePathPoint {
    int16_t x, z;
    uint8_t unread[4];
} CoursePathPoint;

/* A camera spot of the course's list (68 bytes, course units). Kinds 5 and
   6 place the camera on the course near the car: for them the position
   words are a course key, x the course offset (1024ths of a segment) behind
   the car, y the height offset and z the lateral fraction (1024ths of the
   way to the wall line, its sign the side). */
typedef struct course_camera_spot {
    int32_t x, y, z, spare12;
    int32_t pitch, yaw, third;      /* third: a roll angle or an offset length */
    int32_t spare28;
    int16_t roll_cut, roll_end;     /* the roll at the cut and at the ramp's end */
    int16_t roll_steps;             /* steps of 6 frames (5 at 50 Hz) */
    int16_t spare38;
    int32_t screen_distance;
    int32_t blend;                  /* a blend in 1024ths or a distance */
    uint16_t kind;                  /* low 4 bits */
    int16_t segment;                /* -1 ends the list */
    uint8_t spare52[16];
} course_camera_spot;

/* The installed course's segment ring; null while no course is installed. */
extern track_segment *track_segments;
extern int32_t track_segment_count;
extern const int16_t *track_grid;            /* 32 x 32 cells of start segments */
extern int32_t lap_length;                   /* the sum of the segment lengths */
extern const uint8_t *track_segments_end;    /* the byte after the last segment */

/* The path points (one per segment of the ring they were checked against,
   `course_path_point_count` of them) and the camera spots (68-byte entries,
   `course_camera_spot_count` of them before the entry whose segment is -1);
   null and 0 while the course brings none. */
extern const CoursePathPoint *course_path_points;
extern int32_t course_path_point_count;
extern const uint8_t *course_camera_spots;
extern int32_t course_camera_spot_count;

/* The course tables: seven signed 16-bit counts (then 2 bytes not read), as
   the course scene's tables block has them, and the seven tables. Tables 0,
   1 and 6 hold 4-byte entries, tables 2 to 5 8-byte entries. */
typedef struct CourseTables {
    int16_t counts[COURSE_TABLES];
    uint16_t unused;
    const uint8_t *tables[COURSE_TABLES];
} CourseTables;
extern CourseTables course_tables;

/* A segment's axes for its heading, 4096 = 1.0: along (-sin h, cos h) and
   the positive side (-cos h, -sin h), from the quarter sine table. Every
   projection onto a segment takes its axes from here. */
typedef struct SegmentAxes {
    int32_t along_x, along_z;
    int32_t side_x, side_z;
} SegmentAxes;
SegmentAxes segment_axes(int32_t heading);

/* Where a point lies in a segment: its fraction along it (0..1024), its
   lateral fraction (1024ths of the half-width and shoulder on its side) and
   the length left to the segment's end. */
typedef struct SegmentProjection {
    int16_t fraction;
    int16_t lateral_fraction;
    int32_t remaining;
} SegmentProjection;

/* The quarter sine table: entry i = 4096 x sin(i x 90 / 1024 degrees),
   rounded to the nearest. */
const int16_t *quarter_sine_table(void);
/* The sine of a 12-bit angle from the quarter sine table. */
int32_t quarter_sine(int32_t angle);

/* i wrapped into the ring, 0..n - 1 (0 while the ring is empty). */
int32_t track_ring_index(int32_t i);
/* The start segment: the first word of the course's starting-grid table
   (0 while no course scene is installed). */
int32_t course_start_segment(void);

/* 1 when the slice of segment `segment` (between its start line and the
   next segment's) holds the point (x, z), in course units. */
int32_t segment_holds_point(int32_t segment, int32_t x, int32_t z);

/* The segment whose slice holds the point (x at word 0, z at word 2 of a
   32-bit position triple), testing start, start + 1, start - 1, start + 2,
   start - 2 ...; after tries + 1 failed tests, start. */
int32_t find_segment(const int32_t *position, int32_t start, int32_t tries);
/* find_segment of (x >> 2, z >> 2) (x and z in quarter units) from the
   start grid's cell, with 6 tries; cells outside the grid are clamped to
   its first or last. */
int32_t find_segment_at(int32_t x, int32_t z);
/* The same search over the whole ring; -1 when no slice holds the point. */
int32_t track_car_segment(const int32_t *position, int32_t start);
/* The same search for the midpoint of two wheels' points (position triples
   in course units) from the pair's remembered segment; the remembered
   segment when no slice of the ring holds it. */
int32_t find_wheel_segment(const int32_t *first, const int32_t *second, int32_t remembered);

/* Projects (x, z), relative to the segment's centre point, onto the
   segment. A point behind the start line has fraction 0; one beyond the
   segment's length on its side of the road (shorter on the inside of a
   bend) has fraction 1024 and nothing remaining. */
void project_on_segment(int32_t x, int32_t z, int32_t segment, SegmentProjection *out);

/* The point `fraction` / 1024 of the way from segment's centre point to the
   next one's: x, height, z in course units. */
void interp_track_pos(int32_t segment, VECTOR *out, int32_t fraction);
/* The point of the course's centre line `distance` 1024ths of a segment
   (from the car's fraction) ahead of the car in the driving direction; x
   and z in quarter units, the height in course units. */
void course_point_at(const car_record *car, int32_t distance, VECTOR *out);
/* The road heading at a fraction of a segment, smoothed over the two
   segments either side. */
int32_t course_heading_at(int32_t segment, int32_t fraction);
/* The heading from the car to the course point two segments ahead of it,
   moved across the road by the car's lateral position. */
int32_t heading_to_lookahead(const car_record *car);
/* Sets the car's course distance: from the start line to the entry line of
   the car's segment in the driving direction (ahead: counted forwards from
   the start line, else backwards). */
void set_course_distance(car_record *car, int32_t ahead);
/* The camera spot whose segment is nearest the car's on the ring (the
   first of equals); 0 when the course has no spots. */
int32_t nearest_course_spot(const car_record *car);
/* Camera spot i of the course's list copied out (a spot of segment -1
   when i is outside the list). */
course_camera_spot course_spot(int32_t i);
/* The course point of the car for a course key: the road point at the
   key's lateral fraction, the key's course offset behind the car's course
   position; x and z in quarter units, the height plus 4 x the key's height
   offset. */
void course_key_point(const car_record *car, VECTOR *out, const course_camera_spot *key);
/* The heading from segment's point to the previous segment's: kind 0 along
   the path points, any other kind along the centre points. */
int32_t path_heading(int32_t segment, int32_t kind);

#ifdef __cplusplus
}

#include <stddef.h>

static_assert(sizeof(track_segment) == 60, "track segment record");
static_assert(sizeof(course_camera_spot) == COURSE_SPOT_BYTES &&
                  offsetof(course_camera_spot, pitch) == 16 && offsetof(course_camera_spot, roll_cut) == 32 &&
                  offsetof(course_camera_spot, screen_distance) == 40 && offsetof(course_camera_spot, kind) == 48 &&
                  offsetof(course_camera_spot, segment) == COURSE_SPOT_SEGMENT,
              "course camera spot");
static_assert(offsetof(track_segment, x) == 8 && offsetof(track_segment, height) == 16 &&
                  offsetof(track_segment, heading) == 18 && offsetof(track_segment, cross_slope) == 22 &&
                  offsetof(track_segment, half_width_negative) == 24 &&
                  offsetof(track_segment, half_width_positive) == 26 && offsetof(track_segment, length) == 28 &&
                  offsetof(track_segment, frame_heading) == 30 && offsetof(track_segment, end_skew) == 32 &&
                  offsetof(track_segment, start_skew) == 34 && offsetof(track_segment, course_offset) == 36,
              "track segment words");
static_assert(offsetof(track_segment, surface_positive) == 40 && offsetof(track_segment, surface_negative) == 42 &&
                  offsetof(track_segment, shoulder_positive) == 44 &&
                  offsetof(track_segment, shoulder_negative) == 46 &&
                  offsetof(track_segment, outer_slope_positive) == 48 &&
                  offsetof(track_segment, kerb_width_positive) == 52 &&
                  offsetof(track_segment, kerb_slope_positive) == 56 &&
                  offsetof(track_segment, kerb_slope_negative) == 58,
              "track segment road sides");
static_assert(offsetof(track_segment, length) == TRACK_SEGMENT_LENGTH, "segment length");
static_assert(sizeof(CoursePathPoint) == COURSE_PATH_POINT_BYTES, "path point");
static_assert(sizeof(CourseTables) == 72, "course tables: 16 header bytes, seven pointers");
#endif
