// The course item handlers and the loop they share: each handler walks the
// visible sections and hands every record of its kind to its step; the
// check of a section block's item ranges, made once when the course is
// installed, is what lets the loop read records without checks.
#include <stdarg.h>
#include <stdio.h>

#include "game/core/file_checks.h"
#include "game/interp/interp_tags.h"
#include "game/render3d/course_item_draw.h"
#include "game/render3d/course_items.h"
#include "nubo/libgte.h"

namespace {

// Turns a handler call into one step call per record: a handler names its kind, the kind's table
// row gives the record size and pass set-up, and the loop follows each listed section's pair into
// that kind's array. Handlers and steps share the global draw state and the GTE registers, so what
// one handler leaves there is what the next one finds. The loop tests no range itself, so the
// block check has to pass before any handler runs.
constexpr uint32_t kGteFarColour = 21;                    // RFC; GFC and BFC follow
constexpr uint64_t kIdentitySeed = 0x9E3779B97F4A7C15ull;
constexpr uint64_t kIdentityPrime = 0x100000001B3ull;
constexpr uint32_t kBlockSectionCount = 0, kBlockSections = 12;

struct ItemCheckState {
    char why[200];                                        // the last damaged field
};
ItemCheckState g_check;

// The format attribute lets the compiler check the arguments against the text, which is why
// callers cast their fixed-width values to plain types.
const char *Damaged(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Cuts a long text to fit and still terminates it. The result is never null, so a caller can
// return it directly as its failure value.
const char *Damaged(const char *format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(g_check.why, sizeof g_check.why, format, args);
    va_end(args);
    return g_check.why;
}

} // namespace

extern "C" {

// The value depends on the record's words alone, not on its address, section or kind number, so
// equal records of one kind share an identity.
uint64_t course_item_identity(const void *record, int32_t kind) {
    const CourseItemKind &k = course_item_kind[kind];
    const uint8_t *const bytes = (const uint8_t *)record;
    uint64_t h = kIdentitySeed;
    for (int32_t at = 0; at < k.record_bytes; at += 4) {
        // The skip is a byte offset, so -1 never matches. For kind 7 the word at byte 48 is passed
        // over, and two records differing only there get the same identity.
        if (at == k.identity_skip) continue;
        h = (h ^ file_u32(bytes + at)) * kIdentityPrime;
    }
    return h;
}

// Neither `kind` nor the pairs are checked here. `kind` must be 0 to 14, and the sections must
// belong to the installed block.
void course_item_loop(const VisibleSections *list, int32_t kind, course_item_step step) {
    const CourseItemKind &k = course_item_kind[kind];
    CourseDrawState &state = course_draw_state;
    // The subdivision steps blend towards the far colour registers.
    if (k.depth_cued)
        for (uint32_t i = 0; i < 3; i++) Nubo_GteWriteControl(kGteFarColour + i, (uint32_t)state.kept_far_colour[i]);
    const uint8_t *const array = course_section_block.items[kind];
    for (int32_t i = 0; i < list->count; i++) {
        const struct course_section *section = list->sections[i];
        const uint32_t count = section->items[kind].count;
        // `first` counts records, not bytes: for kind 2 (48 bytes), first = 10 starts 480 bytes
        // into the array.
        const uint8_t *record = array + (size_t)section->items[kind].first * (size_t)k.record_bytes;
        for (uint32_t n = 0; n < count; n++, record += k.record_bytes) {
            // With no tag set, the identity and these fields keep their old values, so a step may
            // rely on them only while tagging.
            if (object_tag != 0) {
                object_identity = course_item_identity(record, kind);
                state.part = 0;
                state.line_count = 0;
                state.tag_flags = 0;
                state.near = 0;
            }
            // Slots start at 1, so the first listed section is slot 1 and no record gets slot 0.
            step(record, i + 1);
        }
    }
}

// Each check makes the next read possible: header size, then section array, then array offsets,
// then the pairs. It stops at the first damaged field.
const char *validate_course_items(const void *block, size_t length) {
    const uint8_t *const b = (const uint8_t *)block;
    const uint64_t size = length;
    if (b == nullptr || size < SECTION_BLOCK_HEADER_BYTES)
        return Damaged("header (%u bytes) runs past its %llu bytes", (unsigned)SECTION_BLOCK_HEADER_BYTES,
                       (unsigned long long)size);
    const int32_t sections = file_i32(b + kBlockSectionCount);
    // Must come before the size test: widened to 64 bits, a negative count would turn huge and the
    // product could wrap round to a small sum that passes.
    if (sections < 0) return Damaged("section count (%d) is negative", (int)sections);
    const uint64_t sections_at = file_u32(b + kBlockSections);
    if (sections_at + (uint64_t)sections * COURSE_SECTION_BYTES > size)
        return Damaged("section array (%d sections at byte %llu) runs past its %llu bytes", (int)sections,
                       (unsigned long long)sections_at, (unsigned long long)size);
    uint64_t arrays[COURSE_ITEM_KINDS];
    for (int32_t k = 0; k < COURSE_ITEM_KINDS; k++) {
        // The table's pair offset serves twice: in the block header it locates the array's offset,
        // in a section the {count, first} pair.
        arrays[k] = file_u32(b + course_item_kind[k].pair_offset);
        // An offset equal to the size passes, since an empty array may sit at the very end; any
        // pair with items in it then fails the range test below.
        if (arrays[k] > size)
            return Damaged("item array of kind %d (at byte %llu) lies past its %llu bytes", (int)k,
                           (unsigned long long)arrays[k], (unsigned long long)size);
        // Records are read in place as structs with 32-bit fields. Every record size is a multiple
        // of 4, so an aligned start keeps all records of the array aligned.
        if (arrays[k] % 4 != 0)
            return Damaged("item array of kind %d (at byte %llu) is not on a 4-byte boundary", (int)k,
                           (unsigned long long)arrays[k]);
    }
    for (int32_t s = 0; s < sections; s++) {
        const uint8_t *const section = b + sections_at + (uint64_t)s * COURSE_SECTION_BYTES;
        for (int32_t k = 0; k < COURSE_ITEM_KINDS; k++) {
            const uint8_t *const pair = section + course_item_kind[k].pair_offset;
            const uint32_t count = file_u16(pair), first = file_u16(pair + 2);
            const uint64_t bytes = (uint64_t)course_item_kind[k].record_bytes;
            // An empty pair passes whatever its `first`, and the message's first + count - 1
            // cannot underflow. With kind 0 at byte 1000, first 10 and count 5, the end is 1000 +
            // 15 * 64 = 1960, so 1960 bytes pass and 1959 fail.
            if (count != 0 && arrays[k] + ((uint64_t)first + count) * bytes > size)
                return Damaged("section %d's %u items of kind %d (records %u to %u of %llu bytes at byte %llu) run "
                               "past its %llu bytes",
                               (int)s, count, (int)k, first, first + count - 1, (unsigned long long)bytes,
                               (unsigned long long)arrays[k], (unsigned long long)size);
        }
    }
    return nullptr;
}

// ---- the handlers ---------------------------------------------------------------------------------------------------

void draw_course_gouraud_quads(const VisibleSections *list) { course_item_loop(list, 0, draw_course_gouraud_quad_item); }
// The kind number and the step must agree: the number sets the stride through the array, the step
// reads each record by that kind's layout.
void draw_course_gouraud_quads_tw(const VisibleSections *list) {
    course_item_loop(list, 1, draw_course_gouraud_quad_tw_item);
}
void draw_course_flat_quads(const VisibleSections *list) { course_item_loop(list, 2, draw_course_flat_quad_item); }
void draw_course_flat_quads_tw(const VisibleSections *list) { course_item_loop(list, 3, draw_course_flat_quad_tw_item); }
void draw_course_cued_gouraud_quads(const VisibleSections *list) {
    course_item_loop(list, 4, draw_course_cued_gouraud_quad_item);
}
void draw_course_cued_gouraud_quads_tw(const VisibleSections *list) {
    course_item_loop(list, 5, draw_course_cued_gouraud_quad_tw_item);
}
void draw_course_cued_flat_quads(const VisibleSections *list) {
    course_item_loop(list, 6, draw_course_cued_flat_quad_item);
}
void draw_course_cued_flat_quads_tw(const VisibleSections *list) {
    course_item_loop(list, 7, draw_course_cued_flat_quad_tw_item);
}
// The billboards turn the GTE to the camera's tilt around their loop.
void draw_course_billboards(const VisibleSections *list) {
    billboard_gte_enter();
    course_item_loop(list, 8, draw_course_billboard_item);
    // Needed before the next handler: in the normal and lit lists the triangles follow directly
    // and expect the course transform back in the GTE.
    billboard_gte_leave();
}
void draw_course_triangles(const VisibleSections *list) { course_item_loop(list, 9, draw_course_triangle_item); }
void draw_course_triangles_tw(const VisibleSections *list) { course_item_loop(list, 10, draw_course_triangle_tw_item); }
void draw_course_lit_quads(const VisibleSections *list) { course_item_loop(list, 11, draw_course_lit_quad_item); }
void draw_course_lit_quads_tw(const VisibleSections *list) { course_item_loop(list, 12, draw_course_lit_quad_tw_item); }
void draw_course_face_lit_quads(const VisibleSections *list) {
    course_item_loop(list, 13, draw_course_face_lit_quad_item);
}
void draw_course_face_lit_quads_tw(const VisibleSections *list) {
    course_item_loop(list, 14, draw_course_face_lit_quad_tw_item);
}
// The night course draws its kind 2 and 3 items lit by the headlight.
void draw_course_night_quads(const VisibleSections *list) { course_item_loop(list, 2, draw_course_night_quad_item); }
// Reads the same kind 3 records as the flat windowed handler, with the same identities; only the
// step differs.
void draw_course_night_quads_tw(const VisibleSections *list) {
    course_item_loop(list, 3, draw_course_night_quad_tw_item);
}

} // extern "C"
