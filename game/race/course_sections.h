// Course sections, course tables and visibility: the course is cut into
// sections of five segments, each listing its course items by kind and, per
// heading octant, the sections that can be seen from it. The section block
// comes with the course data; installing it checks it against its file and
// points the section words at its parts. The seven course tables give
// per-segment values (jump strengths, reverb, lighting row, road-side
// flags, the final-lap zone); the depth table limits how far the course is
// drawn. For each view the sections to draw are gathered here.
#pragma once

#include <stdint.h>

#include "game/core/reloc.h"
#include "game/race/car_record.h"
#include "game/render3d/view_record.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    COURSE_ITEM_KINDS = 15,
    COURSE_SECTION_BYTES = 80,
    SECTION_BLOCK_HEADER_BYTES = 80,   /* the visibility index follows */
    HEADING_OCTANTS = 8,
    SEGMENTS_PER_SECTION = 5,
    VISIBLE_SECTIONS_MAX = 65536,      /* room of the visible-section list */
    VIEW_SECTIONS_MAX = 255,           /* sections of a view outside the extended drawing */
    SIDE_LIST_LOOKS = 256,             /* entries of the side list looked at */
    COURSE_TABLE_JUMPS = 0,            /* 0 and 1: jump strengths by driving direction */
    COURSE_TABLE_REVERB = 2,
    COURSE_TABLE_LIGHT_ROW = 3,
    COURSE_TABLE_ROADSIDE = 4,
    COURSE_TABLE_FINAL_LAP = 6,
};

/* One section (80 bytes, read in place): per item kind k the pair {count,
   first} of its items at byte 16 + 4k; the other bytes are not read. Named
   with `struct` only: `course_section` is also the block's installer. */
struct course_section {
    uint8_t unread_0[16];
    struct {
        uint16_t count;
        uint16_t first;
    } items[COURSE_ITEM_KINDS];
    uint8_t unread_76[4];
};

/* The installed section block. */
typedef struct CourseSectionBlock {
    const uint8_t *block;                  /* its first byte: the visibility offsets count from it */
    int32_t count;                         /* sections */
    const uint8_t *table;                  /* the block's course table (offset at byte 8) */
    struct course_section *sections;       /* offset at byte 12 */
    const uint8_t *items[COURSE_ITEM_KINDS]; /* the item array of each kind (offsets at 16 + 4k) */
    const uint8_t *further_table;          /* offset at byte 76 */
    const uint8_t *visibility;             /* block + 80: per section and octant the offset of its list */
    /* The sections drawn from everywhere: the further table when it holds
       such a list (a count byte, a byte not read, then that many 16-bit
       section numbers, each below the section count); else null. */
    const uint8_t *always_drawn;
} CourseSectionBlock;
extern CourseSectionBlock course_section_block;

/* The sections to draw for the current view: a count in the first 8-byte
   slot, then the sections (at most 255 outside the extended drawing). */
typedef struct VisibleSections {
    int32_t count;
    int32_t unused;
    struct course_section *sections[VISIBLE_SECTIONS_MAX];
} VisibleSections;
extern VisibleSections visible_sections;

/* A visibility list as the section block holds it: a u32 count, then that
   many u16 section numbers. */
typedef uint32_t visibility_list;
static inline uint16_t visibility_list_section(const visibility_list *list, uint32_t i) {
    return ((const uint16_t *)(list + 1))[i];
}
/* The list the last visible-section list was built from (null: none). */
extern const visibility_list *visible_list;

/* The course's order of play: entry n AND 7 is the course of index n. */
extern const uint8_t course_order_table[8];

/* Installs the section block at `block` inside `file`: its header offsets,
   the section array, the visibility index and every visibility list (a u32
   count, then that many u16 section numbers, each below the section count)
   and every section's course items of every kind (validate_course_items)
   must lie in the file, else the program ends naming the file and the
   field. */
void course_section(const void *block, LoadedFile file);

/* Installs a course tables block lying in memory: its 16 header bytes (the
   seven counts) and the seven tables at the block's start plus the signed
   32-bit offsets at bytes 16, 20, ..., 40. */
void set_course_tables(const void *block);
/* The value of course table `type` (0..6) for a segment: the exact tables
   (0, 1, 6) the entry of that segment, the range tables (2 to 5) the entry
   whose range holds it; -1 when none does, 0 for a type outside 0..6. The
   tables' keys descend. */
int32_t lookup_course_table(int32_t type, int32_t segment);
/* The sound's reverb depth for the car's place on the course. */
void course_reverb(const car_record *car);
/* The course of index n (0..7 the normal courses, from 8 the reverse ones,
   which also sets ReverseCourse). */
int32_t course_from_index(int32_t n);

/* The segment a view looks from: the segment of the car the camera rides
   on (car 0 or 1), else the segment found at the view's position. */
int32_t view_segment(const ViewPosition *view, int32_t car);
/* out[0] the section of a segment, out[1] the heading of a yaw relative to
   the segment's, 0..4095. */
void view_section_heading(int32_t segment, int32_t yaw, int32_t out[2]);
/* The section of the current view's segment. */
int32_t get_view_section(const ViewPosition *view);
/* The octant of the view's yaw, 0..7: octant 0 centred on yaw 0, each 512
   wide. */
int32_t camera_heading_octant(const ViewPosition *view);
/* The visibility list of a section and an octant; null for a section
   outside the block. */
const visibility_list *section_visibility_list(int32_t section, int32_t octant);
/* The list of the view's section and octant, and of the octant beside it on
   the side of the yaw within its octant. */
const visibility_list *view_visibility_list(const ViewPosition *view);
const visibility_list *view_side_list(const ViewPosition *view);
/* Builds visible_sections for a view: its visibility list (at most 255),
   with a widescreen side margin the side list's sections not yet listed,
   with the extended drawing every section's lists of the view's octants. */
void camera_visible_sections(const ViewPosition *view);
/* Adds the course's always-drawn sections not yet listed. */
void camera_extra_sections(void);
/* Sets the view record's depth limit from the course's depth table (the
   default limit for a negative entry). */
void view_depth_limit(void);

#ifdef __cplusplus
}

#include <stddef.h>

static_assert(sizeof(struct course_section) == 80, "course section record");
static_assert(offsetof(VisibleSections, sections) == 8, "visible sections: the count's slot, then pointers");
#endif
