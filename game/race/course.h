// The course: its ring of track segments with the start grid that the
// searches begin from, and the seven course tables read from the course
// scene. The course install sets these words for every race.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    TRACK_SEGMENT_BYTES = 60,
    TRACK_SEGMENT_LENGTH = 28,    /* byte of a segment's signed 16-bit length */
    TRACK_GRID_CELLS = 32 * 32,
    COURSE_TABLES = 7,
};

typedef struct track_segment track_segment;

/* The installed course's segment ring; null while no course is installed. */
extern track_segment *track_segments;
extern int32_t track_segment_count;
extern const int16_t *track_grid;            /* 32 x 32 cells of start segments */
extern int32_t lap_length;                   /* the sum of the segment lengths */
extern const uint8_t *track_segments_end;    /* the byte after the last segment */

/* The course tables: seven signed 16-bit counts (then 2 bytes not read), as
   the course scene's tables block has them, and the seven tables. Tables 0,
   1 and 6 hold 4-byte entries, tables 2 to 5 8-byte entries. */
typedef struct CourseTables {
    int16_t counts[COURSE_TABLES];
    uint16_t unused;
    const uint8_t *tables[COURSE_TABLES];
} CourseTables;
extern CourseTables course_tables;

#ifdef __cplusplus
}

static_assert(sizeof(CourseTables) == 72, "course tables: 16 header bytes, seven pointers");
#endif
