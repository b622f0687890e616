// Course sections: the course is cut into sections of five segments, each
// listing its course items by kind and, per heading octant, the sections
// that can be seen from it. The section block comes with the course data;
// installing it checks it against its file and points the section words at
// its parts.
#pragma once

#include <stdint.h>

#include "game/core/reloc.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    COURSE_ITEM_KINDS = 15,
    COURSE_SECTION_BYTES = 80,
    SECTION_BLOCK_HEADER_BYTES = 80,   /* the visibility index follows */
    HEADING_OCTANTS = 8,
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
} CourseSectionBlock;
extern CourseSectionBlock course_section_block;

/* Installs the section block at `block` inside `file`: its header offsets,
   the section array, the visibility index and every visibility list (a u32
   count, then that many u16 section numbers, each below the section count)
   must lie in the file, else the program ends naming the file and the
   field. */
void course_section(const void *block, LoadedFile file);

#ifdef __cplusplus
}

static_assert(sizeof(struct course_section) == 80, "course section record");
#endif
