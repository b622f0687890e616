// Course sections (see the header).
#include "game/race/course_sections.h"

#include "game/core/file_checks.h"

extern "C" {
CourseSectionBlock course_section_block;
}

extern "C" void course_section(const void *block, LoadedFile file) {
    const uint64_t at = file_offset(file, block);
    const uint8_t *b = file_part(file, at, SECTION_BLOCK_HEADER_BYTES, "the course section block's header");
    const int32_t count = file_i32(b);
    if (count < 0) file_damaged(file, "the course section block's section count (%d) is negative", (int)count);

    // A part named by the header: its first byte must be the file's.
    auto part = [&](uint32_t field, const char *what) {
        const uint32_t offset = file_u32(b + field);
        return file_part(file, at + offset, 1, what);
    };
    const uint8_t *table = part(8, "the course section block's course table");
    uint8_t *sections =
        file_part(file, at + file_u32(b + 12), (uint64_t)count * COURSE_SECTION_BYTES, "the course section array");
    const uint8_t *items[COURSE_ITEM_KINDS];
    for (int k = 0; k < COURSE_ITEM_KINDS; k++) items[k] = part(16 + 4 * (uint32_t)k, "a course item array");
    const uint8_t *further = part(76, "the course section block's second table");
    const uint64_t lists = (uint64_t)count * HEADING_OCTANTS;
    const uint8_t *index = file_part(file, at + SECTION_BLOCK_HEADER_BYTES, lists * 4, "the visibility index");
    for (uint64_t i = 0; i < lists; i++) {
        const uint64_t list = at + file_u32(index + 4 * i);
        const uint8_t *head = file_part(file, list, 4, "a visibility list");
        const uint32_t n = file_u32(head);
        const uint8_t *numbers = file_part(file, list + 4, 2 * (uint64_t)n, "a visibility list's sections");
        for (uint32_t j = 0; j < n; j++) {
            const uint16_t s = file_u16(numbers + 2 * (uint64_t)j);
            if (s >= (uint32_t)count)
                file_damaged(file,
                             "the visibility list of course section %d, octant %d, names section %u of its %d",
                             (int)(i / HEADING_OCTANTS), (int)(i % HEADING_OCTANTS), (unsigned)s, (int)count);
        }
    }

    CourseSectionBlock &out = course_section_block;
    out.block = b;
    out.count = count;
    out.table = table;
    out.sections = (struct course_section *)sections;
    for (int k = 0; k < COURSE_ITEM_KINDS; k++) out.items[k] = items[k];
    out.further_table = further;
    out.visibility = index;
}
