// The course backdrop: the distant scenery of a course, a block model drawn
// around the camera with the camera's rotation and no translation into the
// two farthest ordering-table entries, darkened towards black inside tunnels
// and cut to fewer blocks on some stretches (two per-course lists keyed by
// the ring segment of the view), and the check of a loaded model.
//
// Model layout (little-endian, offsets from the model's start): i32 block
// count n; per block 12 bytes: vertex table offset, a reserved word, packet
// list offset. A vertex is 8 bytes {i16 x, y, z, unused}. A packet list is
// groups of a header word (mode in bits 0-15, item count in bits 16-31, 0
// counting as 1) followed by the items; a header word of 0 ends it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    BACKDROP_MODE_FT4 = 1,            /* textured quad, one colour: 7 words */
    BACKDROP_MODE_G3 = 7,             /* gouraud triangle: 5 words */
    BACKDROP_MODE_G4 = 8,             /* gouraud quad: 7 words */
    BACKDROP_MODE_GT3 = 11,           /* gouraud textured triangle: 8 words */
    BACKDROP_ENTRY = 702,             /* entry of bias 0; 703 is drawn first */
    BACKDROP_OBJECT_TAG = 0x2000000,
    COURSE_LIST_COURSES = 12,         /* entries of the per-course lists */
    COURSE_LIST_END = 4096,           /* segment of every list's last pair */
    FADE_BLACK = 4096,
};

/* One pair of a per-course list: from the previous pair's segment up to
   this one. */
typedef struct CourseListPair {
    int16_t segment;
    int16_t value;
} CourseListPair;

/* Per CourseIndex (null: no list): the backdrop's fade level 0..4096 and
   the number of its blocks drawn, by segment. */
extern const CourseListPair *const course_fade_table[COURSE_LIST_COURSES];
extern const CourseListPair *const course_block_counts[COURSE_LIST_COURSES];

/* Draws the backdrop for view 0..6: the segment of the view's own car while
   the camera follows a car (the second player's for the lower and the right
   half, the first player's for the others), else the segment under the
   camera. */
void draw_course(int32_t view);
/* Draws the backdrop as seen from a segment of the course ring. */
void draw_course_blocks(int32_t segment);

/* The fade level and the block count of the backdrop at a segment of the
   running course (CourseIndex); the model's count is the default. */
int32_t course_fade_level(int32_t segment);
int32_t course_block_count(int32_t segment, int32_t model_blocks);

/* Checks a model of `length` loaded bytes: block headers, packet lists up
   to their end word (or the first unknown mode, where drawing stops), item
   sizes and vertex indices. Null when it may be drawn, else the field that
   is damaged (valid until the next call). */
const char *validate_course_model(const void *block, size_t length);

#ifdef __cplusplus
}
#endif
