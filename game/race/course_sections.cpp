// Course sections, course tables and visibility (see the header). Every
// section number a view looks up is checked against the installed block's
// section count before it indexes the visibility index or the depth table;
// the visible-section list never holds more than its room.
#include "game/race/course_sections.h"

#include <stddef.h>
#include <string.h>

#include "game/core/course_install.h"
#include "game/core/file_checks.h"
#include "game/core/game_words.h"
#include "game/core/implementer_data.h"
#include "game/game_globals.h"
#include "game/race/camera.h"
#include "game/race/course.h"
#include "game/render3d/course_items.h"
#include "game/sound/sound.h"
#include "game/widescreen.h"
#include "nubo/nubo_log.h"

extern "C" {
CourseSectionBlock course_section_block;
VisibleSections visible_sections;
const visibility_list *visible_list;
const uint8_t course_order_table[8] = {0, 4, 2, 1, 6, 3, 5, 7};
}

namespace {

constexpr int32_t kAlwaysDrawnHeader = 2;   // the count byte and a byte not read

// One mark per section number while a list is gathered; every mark is
// cleared again before the list is handed on.
struct SectionState {
    uint64_t marks[VISIBLE_SECTIONS_MAX / 64];
};
SectionState g_sections;

bool Marked(uint32_t s) { return (g_sections.marks[s >> 6] >> (s & 63)) & 1; }
void Mark(uint32_t s) { g_sections.marks[s >> 6] |= (uint64_t)1 << (s & 63); }
void Unmark(uint32_t s) { g_sections.marks[s >> 6] &= ~((uint64_t)1 << (s & 63)); }

// The section number of entry k of the visible list; past the marks for an
// entry that lies outside the installed block's sections.
uint32_t ListedSection(int32_t k) {
    const ptrdiff_t s = visible_sections.sections[k] - course_section_block.sections;
    return s >= 0 && s < VISIBLE_SECTIONS_MAX ? (uint32_t)s : (uint32_t)VISIBLE_SECTIONS_MAX;
}

void MarkListed(int32_t count) {
    for (int32_t k = 0; k < count; k++)
        if (const uint32_t s = ListedSection(k); s < VISIBLE_SECTIONS_MAX) Mark(s);
}

void UnmarkListed(int32_t count) {
    for (int32_t k = 0; k < count; k++)
        if (const uint32_t s = ListedSection(k); s < VISIBLE_SECTIONS_MAX) Unmark(s);
}

// Appends the list's sections not yet marked (marking them) while the
// visible list holds fewer than `limit` and at most `looks` of the list's
// entries have been looked at.
void AddUnmarked(const visibility_list *list, int32_t &count, int32_t limit, uint32_t looks) {
    if (list == nullptr) return;
    const uint32_t n = list[0] < looks ? list[0] : looks;
    for (uint32_t i = 0; i < n && count < limit; i++) {
        const uint16_t s = visibility_list_section(list, i);
        if (Marked(s)) continue;
        Mark(s);
        visible_sections.sections[count++] = &course_section_block.sections[s];
    }
}

// The octant beside the view's, on the side of its yaw within its octant.
int32_t SideOctant(const ViewPosition *view) {
    const int32_t o = camera_heading_octant(view);
    return view->yaw & 0x100 ? (o + 7) & 7 : (o + 1) & 7;
}

// The block's further table as the always-drawn list, when it is one.
const uint8_t *AlwaysDrawnList(const uint8_t *table, int32_t sections, LoadedFile file) {
    const uint64_t at = file_offset(file, table);
    const uint64_t count = table[0];
    if (at + kAlwaysDrawnHeader + 2 * count > file.length) {
        NUBO_LOG(NUBO_LOG_WARN,
                 "file %d: the course's always-drawn list (%u sections) runs past the file; no section is drawn "
                 "from everywhere",
                 (int)file.number, (unsigned)count);
        return nullptr;
    }
    for (uint64_t i = 0; i < count; i++) {
        const uint16_t s = file_u16(table + kAlwaysDrawnHeader + 2 * i);
        if (s >= (uint32_t)sections) {
            NUBO_LOG(NUBO_LOG_WARN,
                     "file %d: the course's always-drawn list names section %u of its %d; no section is drawn from "
                     "everywhere",
                     (int)file.number, (unsigned)s, (int)sections);
            return nullptr;
        }
    }
    return table;
}

} // namespace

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
    // Every section's items of every kind lie in the block: the item
    // handlers read them without checks.
    if (const char *why = validate_course_items(b, file.length - at))
        file_damaged(file, "the course section block's %s", why);
    // A course whose further table holds no always-drawn list has none.
    const uint8_t *always = AlwaysDrawnList(further, count, file);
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
    out.always_drawn = always;
}

// ---- course tables ------------------------------------------------------------------------------------------------

// The course install reads the same block with its checks; this installer
// takes a block as it lies in memory.
extern "C" void set_course_tables(const void *block) {
    const uint8_t *b = (const uint8_t *)block;
    memcpy(course_tables.counts, b, sizeof course_tables.counts + sizeof course_tables.unused);
    for (int k = 0; k < COURSE_TABLES; k++) course_tables.tables[k] = b + file_i32(b + 16 + 4 * k);
}

extern "C" int32_t lookup_course_table(int32_t type, int32_t segment) {
    if (type < 0 || type >= COURSE_TABLES) return 0;
    const uint8_t *table = course_tables.tables[type];
    const int32_t n = course_tables.counts[type];
    if (table == nullptr) return -1;
    const bool exact = type == 0 || type == 1 || type == 6;
    if (!exact && n <= 0) return -1;
    const int32_t size = exact ? 4 : 8;
    // Keys descend: lo ends at the number of entries whose key is at least
    // the segment.
    int32_t lo = 0, hi = n;
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        if (file_i16(table + size * mid) < segment) hi = mid;
        else lo = mid + 1;
    }
    if (exact) {
        const uint8_t *e = table + 4 * (lo > 0 ? lo - 1 : 0);   // an empty table still has entry 0's room
        return file_i16(e) == segment ? file_i16(e + 2) : -1;
    }
    if (lo == 0) return -1;
    const uint8_t *e = table + 8 * (lo - 1);
    const int32_t first = file_i16(e + 2);
    // A range that starts on the ring's last segment wraps across the start.
    const bool inside = first == track_segment_count - 1 ? segment >= 0 : segment >= first;
    return inside ? file_i32(e + 4) : -1;
}

extern "C" void course_reverb(const car_record *car) {
    set_reverb_depth(lookup_course_table(COURSE_TABLE_REVERB, car->segment));
}

extern "C" int32_t course_from_index(int32_t n) {
    ReverseCourse = n > 7 ? 1 : 0;
    return course_order_table[n & 7];
}

// ---- the sections of a view ---------------------------------------------------------------------------------------

extern "C" {

int32_t view_segment(const ViewPosition *view, int32_t car) {
    if (camera_on_car) return player_cars[car ? 1 : 0].segment;
    return find_segment_at(view->x, view->z);
}

void view_section_heading(int32_t segment, int32_t yaw, int32_t out[2]) {
    out[0] = segment / SEGMENTS_PER_SECTION;
    const int32_t heading = track_segments && track_segment_count > 0
                                ? track_segments[track_ring_index(segment)].heading
                                : 0;
    out[1] = (int32_t)(((uint32_t)heading + (uint32_t)yaw - 2048u) & 4095u);
}

int32_t get_view_section(const ViewPosition *view) {
    return view_segment(view, view_camera_car()) / SEGMENTS_PER_SECTION;
}

int32_t camera_heading_octant(const ViewPosition *view) { return (((view->yaw & 4095) + 256) >> 9) & 7; }

const visibility_list *section_visibility_list(int32_t section, int32_t octant) {
    const CourseSectionBlock &b = course_section_block;
    if (b.visibility == nullptr || section < 0 || section >= b.count) return nullptr;
    return (const visibility_list *)(b.block + file_u32(b.visibility + 4 * (HEADING_OCTANTS * section + (octant & 7))));
}

const visibility_list *view_visibility_list(const ViewPosition *view) {
    return section_visibility_list(get_view_section(view), camera_heading_octant(view));
}

const visibility_list *view_side_list(const ViewPosition *view) {
    return section_visibility_list(get_view_section(view), SideOctant(view));
}

void camera_visible_sections(const ViewPosition *view) {
    VisibleSections &v = visible_sections;
    const visibility_list *list = view_visibility_list(view);
    visible_list = list;
    int32_t count = 0;
    if (list != nullptr) {
        const uint32_t n = list[0] < VIEW_SECTIONS_MAX ? list[0] : (uint32_t)VIEW_SECTIONS_MAX;
        for (uint32_t i = 0; i < n; i++)
            v.sections[count++] = &course_section_block.sections[visibility_list_section(list, i)];
    }
    const bool side = widescreen_frame_state.side_margin != 0;
    if (side) {
        MarkListed(count);
        AddUnmarked(view_side_list(view), count, VIEW_SECTIONS_MAX, SIDE_LIST_LOOKS);
        UnmarkListed(count);
    }
    if (draw_distance_extended) {
        MarkListed(count);
        const int32_t octant = camera_heading_octant(view);
        const int32_t beside = SideOctant(view);
        for (int32_t s = 0; s < course_section_block.count && count < VISIBLE_SECTIONS_MAX; s++) {
            AddUnmarked(section_visibility_list(s, octant), count, VISIBLE_SECTIONS_MAX, UINT32_MAX);
            if (side) AddUnmarked(section_visibility_list(s, beside), count, VISIBLE_SECTIONS_MAX, UINT32_MAX);
        }
        UnmarkListed(count);
    }
    v.count = count;
}

void camera_extra_sections(void) {
    const uint8_t *list = course_section_block.always_drawn;
    if (list == nullptr) return;
    int32_t count = visible_sections.count;
    if (count < 0 || count > VISIBLE_SECTIONS_MAX) count = 0;
    MarkListed(count);
    for (uint32_t i = 0; i < list[0] && count < VISIBLE_SECTIONS_MAX; i++) {
        const uint16_t s = file_u16(list + kAlwaysDrawnHeader + 2 * i);
        if (Marked(s)) continue;
        Mark(s);
        visible_sections.sections[count++] = &course_section_block.sections[s];
    }
    UnmarkListed(count);
    visible_sections.count = count;
}

void view_depth_limit(void) {
    const ViewPosition *view = &view_record.position;
    const int32_t s = get_view_section(view);
    const int32_t o = camera_heading_octant(view);
    int32_t d = -1;
    if (course_depth_table != nullptr && s >= 0 && s < course_section_block.count)
        d = course_depth_table[HEADING_OCTANTS * s + o];
    view_record.depth_limit = d < 0 ? view_default_depth_limit : (int16_t)d;
}

} // extern "C"

