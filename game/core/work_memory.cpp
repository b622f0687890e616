// Work memory and the screen pools (see the header). Nothing is ever freed:
// a screen that starts resets the cursor to an earlier mark and carves its
// pools again, in a fixed order, so every screen gets the same addresses.
#include "game/core/work_memory.h"

#include <stdio.h>
#include <string.h>

#include "frontend/startup.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/loaders.h"
#include "game/core/pack_file.h"
#include "game/game_globals.h"
#include "game/modes/modes.h"
#include "game/race/small_routines.h"
#include "game/render3d/car_parts.h"
#include "nubo/nubo_log.h"

extern "C" {
// The one block behind every screen's files and pools. cd_read_ptr is the carving cursor, while
// screen_mark and work_marks hold positions it can be put back to. Only the start is aligned to 8:
// the carving functions add exact byte sizes without rounding, so the alignment of a later record
// depends on the sizes carved before it.
alignas(8) uint8_t work_memory[WORK_MEMORY_BYTES];
uint8_t *work_base = work_memory;
uint8_t *cd_read_ptr = work_memory;
uint8_t *screen_mark = work_memory;
// Marks start out null. setup_race_results moves the cursor to mark 0 only when the mark is above
// it, so an unset mark changes nothing there.
uint8_t *work_marks[WORK_MARKS];
uint8_t *pool_spare_block;
// Placed at a fixed offset instead of at the cursor, so carving does not move it.
uint8_t *front_text_mark = work_memory + WORK_FRONT_TEXT_OFFSET;

// Each pool is a pointer with a count. Until a count is set it is 0, and InPool then turns away
// every index, so the init functions below do nothing.
area_window *area_window_pool;
int32_t area_window_count;
stripe_box *stripe_box_pool;
int32_t stripe_box_count;
icon_sprite *icon_sprite_pool;
int32_t icon_sprite_count;
intro_item *intro_item_pool;
int32_t intro_item_count;
widget *widget_pool;
int32_t widget_count;
// init_memory_pools sets the count of this pool but does not bind it; the pointer stays unset
// until init_msg_lines runs. A nonzero count alone does not show that the lines can be used.
message_line *message_line_pool;
int32_t message_line_count;
motion_item *motion_item_pool;
int32_t motion_item_count;
}

namespace {

constexpr uint16_t kJapanese = 1;
constexpr int32_t kWindowKind0Height = 150;  // kind 0 outside the Japanese layout
constexpr int32_t kMotionFlags = 0x80040;
// Serves both as the number of cell rows in a flag and as the largest number of texture strips
// init_motion_item accepts.
constexpr int32_t kMotionRows = 6;

// The icon sprites' template rows: rectangle, page, CLUT, u, v, picture count,
// hold and sectors per picture.
struct IconSpriteRow {
    int16_t x, y, width, height, tpage, clut;
    uint8_t u, v, count, hold, sectors;
};
// The two rows differ only in picture count, 3 against 1.
constexpr IconSpriteRow kIconSpriteRows[] = {
    {120, 124, 80, 160, 189, 16360, 48, 0, 3, 60, 8},
    {120, 124, 80, 160, 189, 16360, 48, 0, 1, 60, 8},
};

// The intro items' template rows: position, texture base, CLUT x and row base, two bytes.
struct IntroRow {
    int16_t x, y, texture_x, texture_y, clut_x, clut_row;
    uint8_t bytes[2];
};
// The two rows differ only in texture_y and clut_row.
constexpr IntroRow kIntroRows[] = {
    {16, 72, 640, 0, 640, 234, {0, 0}},
    {16, 72, 640, 256, 640, 244, {0, 0}},
};

// The cloth flags' wave parameters: texture origin and step, page and CLUT as bytes.
constexpr uint8_t kWaveRows[][8] = {
    {180, 0, 76, 128, 10, 0, 42, 46},
    {180, 0, 76, 128, 41, 0, 36, 27},
};

template <typename T, size_t N> constexpr int32_t Rows(const T (&)[N]) { return (int32_t)N; }

// Guards pool indexes and template row numbers alike. Negative values fail, and a count of 0 lets
// none through.
bool InPool(int32_t n, int32_t count) { return n >= 0 && n < count; }

// Binds a pool of `count` records of `size` bytes at `address`, cleared.
int32_t Bind(uint8_t *address, int32_t count, size_t size, const char *what, bool print) {
    const size_t bytes = (size_t)count * size;
    // work_room ends in fatal_error when the records do not fit, so the clear cannot run past the
    // block. The cursor is not moved here: the caller adds the returned byte count.
    memset(work_room(address, bytes, what), 0, bytes);
    if (print) dbg_printf("size = %ld\n", (long)bytes);
    return (int32_t)bytes;
}

} // namespace

// Returns the address unchanged when the bytes fit. There is no return after fatal_error, so the
// function relies on that call not coming back.
extern "C" uint8_t *work_room(uint8_t *address, size_t bytes, const char *what) {
    const uintptr_t start = (uintptr_t)work_memory, end = start + WORK_MEMORY_BYTES, at = (uintptr_t)address;
    const size_t left = at >= start && at <= end ? end - at : 0;
    // Comparing with the space left, instead of adding bytes to the address, keeps a huge size
    // from wrapping round. With 100 bytes left, a request for 100 passes and one for 101 stops the
    // game.
    if (bytes <= left && at >= start) return address;
    char message[224];
    if (at < start || at > end)
        snprintf(message, sizeof message,
                 "Work memory: %zu bytes of %s were to go at an address outside the %d bytes of work memory.",
                 bytes, what ? what : "data", (int)WORK_MEMORY_BYTES);
    else
        snprintf(message, sizeof message,
                 "Work memory is full: %zu bytes of %s do not fit in the %zu bytes left at offset %zu.", bytes,
                 what ? what : "data", left, (size_t)(at - start));
    fatal_error(message);
}

// Returns the old cursor and moves it past the block, with no rounding: at offset 1000, carving 24
// bytes returns offset 1000 and leaves the cursor at 1024. The check comes before the move.
extern "C" uint8_t *work_carve(size_t bytes, const char *what) {
    uint8_t *room = work_room(cd_read_ptr, bytes, what);
    cd_read_ptr = room + bytes;
    return room;
}

extern "C" void init_memory_pools(void) {
    // The counts come first because the bind functions size their pools from these globals.
    area_window_count = AREA_WINDOW_POOL;
    stripe_box_count = STRIPE_BOX_POOL;
    icon_sprite_count = ICON_SPRITE_POOL;
    intro_item_count = INTRO_ITEM_POOL;
    widget_count = WIDGET_POOL;
    message_line_count = MESSAGE_LINE_POOL;
    // The bottom of work memory is left free for the screen files; the pools start above them.
    cd_read_ptr = work_base + WORK_SCREEN_FILES_BYTES;
    work_marks[1] = cd_read_ptr;
    dbg_printf("cd_read_ptr = 0x%lx\n", (unsigned long)(uintptr_t)cd_read_ptr);
    // Each bind function returns the bytes it used, and the cursor steps over them before the next
    // one. Changing the order or a count shifts the address of every pool after it.
    cd_read_ptr += bind_area_windows(cd_read_ptr);
    cd_read_ptr += bind_stripe_boxes(cd_read_ptr);
    cd_read_ptr += bind_icon_sprites(cd_read_ptr);
    cd_read_ptr += bind_intro_items(cd_read_ptr);
    cd_read_ptr += bind_widgets(cd_read_ptr);
    pool_spare_block = work_carve(WORK_POOL_SPARE_BYTES, "the pool spare block");
    // Mark 1 finally lies above all the pools and the spare block, so a cursor put back to it
    // leaves them intact.
    work_marks[1] = cd_read_ptr;
}

// Like the other bind functions, works at the address it is given and leaves the cursor alone.
// Binding again clears the records, so whatever a window held is lost.
extern "C" int32_t bind_area_windows(uint8_t *address) {
    const int32_t bytes = Bind(address, area_window_count, sizeof(area_window), "area windows", true);
    area_window_pool = (area_window *)address;
    return bytes;
}

extern "C" int32_t bind_stripe_boxes(uint8_t *address) {
    const int32_t bytes = Bind(address, stripe_box_count, sizeof(stripe_box), "stripe boxes", true);
    stripe_box_pool = (stripe_box *)address;
    return bytes;
}

extern "C" int32_t bind_icon_sprites(uint8_t *address) {
    const int32_t bytes = Bind(address, icon_sprite_count, sizeof(icon_sprite), "icon sprites", true);
    icon_sprite_pool = (icon_sprite *)address;
    return bytes;
}

extern "C" int32_t bind_intro_items(uint8_t *address) {
    const int32_t bytes = Bind(address, intro_item_count, sizeof(intro_item), "intro items", false);
    intro_item_pool = (intro_item *)address;
    return bytes;
}

extern "C" int32_t bind_widgets(uint8_t *address) {
    const int32_t bytes = Bind(address, widget_count, sizeof(widget), "widgets", true);
    widget_pool = (widget *)address;
    return bytes;
}

// Sets its own count, so it does not depend on init_memory_pools having run; the caller picks the
// address and must step over the returned bytes.
extern "C" int32_t init_msg_lines(uint8_t *address) {
    message_line_count = MESSAGE_LINE_POOL;
    const int32_t bytes = Bind(address, message_line_count, sizeof(message_line), "message lines", false);
    message_line_pool = (message_line *)address;
    return bytes;
}

extern "C" int32_t alloc_motion_items(uint8_t *address, int32_t count) {
    // A count the caller got wrong is checked like any other carve. The
    // items go into work memory or, for the opening, the message buffer.
    const size_t records = count < 0 ? (size_t)WORK_MEMORY_BYTES : (size_t)count;
    const uintptr_t at = (uintptr_t)address, buffer = (uintptr_t)message_buffer;
    // The order of the tests matters: the subtraction is reached only once the address is known to
    // lie inside the buffer, so it cannot go below zero.
    const bool in_buffer = at >= buffer && at < buffer + MESSAGE_BUFFER_BYTES &&
                           records * sizeof(motion_item) <= buffer + MESSAGE_BUFFER_BYTES - at;
    motion_item_count = count;
    motion_item_pool = (motion_item *)address;
    // The buffer has its own bounds test above, so this branch clears the items directly and does
    // not go through work_room, which accepts only addresses in work memory.
    if (in_buffer) {
        memset(address, 0, records * sizeof(motion_item));
        return (int32_t)(records * sizeof(motion_item));
    }
    // Stops a negative count before Bind sees it: for -1, records is WORK_MEMORY_BYTES, and that
    // many items exceed the whole block, so work_room reports it as fatal.
    work_room(address, records * sizeof(motion_item), "motion items");
    return Bind(address, count, sizeof(motion_item), "motion items", false);
}

extern "C" void init_area_window(int32_t n, int32_t x, int32_t y, int32_t width, int32_t height, int32_t extra,
                                 int32_t kind) {
    // An index outside the pool is ignored without a message, as in the other init functions here.
    if (!InPool(n, area_window_count)) return;
    area_window &w = area_window_pool[n];
    w.kind = (int16_t)kind;
    w.start = 0;
    // A window of kind 0 or above gets a tab on top: y moves up and the height grows by the same
    // amount, so the bottom edge stays put. For y 344 and height 60 it remains at 404. Kind 0
    // outside the Japanese layout ignores the caller's height and takes the fixed 150.
    if (w.kind >= 0) {
        y -= AREA_WINDOW_TAB;
        height = w.kind == 0 && region_id != kJapanese ? kWindowKind0Height : height + AREA_WINDOW_TAB;
    }
    // x0 and y0 take the position after the tab shift, not the one the caller passed.
    w.x = w.x0 = (int16_t)x;
    w.y = w.y0 = (int16_t)y;
    w.width = (int16_t)width;
    w.height = (int16_t)height;
    w.state = (int16_t)extra;
}

extern "C" void init_stripe_box(int32_t n, int32_t x, int32_t y, int32_t width, int32_t height, int32_t step,
                                int32_t kind) {
    if (!InPool(n, stripe_box_count)) return;
    stripe_box &b = stripe_box_pool[n];
    b.kind = (int16_t)kind;
    b.state = 0;
    b.x = (int16_t)x;
    b.y = (int16_t)y;
    b.width = (int16_t)width;
    b.height = (int16_t)height;
    b.step = (int16_t)step;
}

// The parameter names do not match the fields they fill: phase goes to state, kind to
// close_target, length to choice_count and style to kind, while the phase field itself starts at
// 0. The call in init_sub_panels ending in 0, 0, 4, 3, 4 therefore gives state 0, close_target 0,
// four choices, kind 3 and label 4.
extern "C" void init_widget(int32_t n, int32_t x, int32_t y, int32_t width, int32_t height, int32_t phase,
                            int32_t kind, int32_t length, int32_t style, int32_t label) {
    if (!InPool(n, widget_count)) return;
    widget &w = widget_pool[n];
    w.close_target = (uint8_t)kind;
    w.choice_count = (uint8_t)length;
    w.x = (int16_t)x;
    w.y = (int16_t)y;
    w.width = (int16_t)width;
    w.height = (int16_t)height;
    w.state = (uint8_t)phase;
    w.kind = (uint8_t)style;
    w.label = (uint8_t)label;
    w.phase = 0;
    w.counter = 0;
    w.disabled = 0;
    // Only the choices in use are cleared, capped at the array's size; entries beyond them keep
    // their old contents.
    const size_t cleared = (uint8_t)length < sizeof w.choices ? (uint8_t)length : sizeof w.choices;
    memset(w.choices, 0, cleared);
}

// Leaves the pictures pointer untouched, which init_sub_panels relies on when it sets that pointer
// just before calling. The state is stored unsigned, so the usual -2 is read back as 254.
extern "C" void init_icon_sprite(int32_t n, int32_t a, int32_t b, int32_t row) {
    if (!InPool(n, icon_sprite_count) || !InPool(row, Rows(kIconSpriteRows))) return;
    icon_sprite &s = icon_sprite_pool[n];
    const IconSpriteRow &t = kIconSpriteRows[row];
    s.state = (uint8_t)a;
    s.stripe = (uint8_t)b;
    s.x = t.x;
    s.y = t.y;
    s.width = t.width;
    s.height = t.height;
    s.tpage = t.tpage;
    s.clut = t.clut;
    s.u = t.u;
    s.v = t.v;
    s.picture_count = t.count;
    s.hold = t.hold;
    s.sectors = t.sectors;
}

extern "C" void init_intro_item(int32_t n, int32_t a, int32_t b, int32_t row) {
    if (!InPool(n, intro_item_count) || !InPool(row, Rows(kIntroRows))) return;
    intro_item &i = intro_item_pool[n];
    const IntroRow &t = kIntroRows[row];
    // State is signed here, unlike in the icon sprites: the 255 passed by init_report_window
    // becomes -1.
    i.state = (int8_t)a;
    i.stripe = (uint8_t)b;
    i.x = t.x;
    i.y = t.y;
    i.texture_x = t.texture_x;
    i.texture_y = t.texture_y;
    i.clut_x = t.clut_x;
    i.clut_row = t.clut_row;
    memcpy(i.template_bytes, t.bytes, sizeof i.template_bytes);
}

extern "C" void init_motion_item(int32_t n, int32_t row, int32_t tiles, int32_t width, int32_t height) {
    if (!InPool(n, motion_item_count) || !InPool(row, Rows(kWaveRows))) return;
    // A flag is one to six strips across; any other count would leave no cells.
    if (tiles < 1 || tiles > kMotionRows) {
        NUBO_LOG_ONCE(NUBO_LOG_WARN, "a cloth flag of %d texture strips is left as it was (1 to 6 work)", (int)tiles);
        return;
    }
    motion_item &m = motion_item_pool[n];
    // Columns per strip, by whole division: 1 strip gives 18, 2 give 9, 3 give 6, and 4 to 6 give
    // 3. More than 6 strips would give 0 and make the divisions below fail, hence the range test
    // above.
    const int32_t d = (kMotionRows / tiles) * 3;
    m.flags = kMotionFlags;
    m.tiles = (int16_t)tiles;
    m.columns = (uint8_t)d;
    m.rows = kMotionRows;
    // Spacing is the width over all columns of all strips: width 180 with 2 strips is 180 / (2 x
    // 9) = 10. The remainder is dropped, so a width that does not divide evenly gives a slightly
    // narrower flag.
    m.column_spacing = (int16_t)(width / (tiles * d));
    m.row_spacing = (int16_t)(height / kMotionRows);
    const uint8_t *w = kWaveRows[row];
    m.u0 = w[0];
    m.v0 = w[1];
    // Texture steps round down too: the 76 of row 0 over 9 columns gives 8, and 128 over 6 rows
    // gives 21.
    m.du = (uint8_t)(w[2] / d);
    m.dv = (uint8_t)(w[3] / kMotionRows);
    // Page and CLUT are stored low byte first: 42 and 46 in row 0 make 42 + 46 x 256 = 11818.
    m.tpage = (uint16_t)(w[4] | w[5] << 8);
    m.clut = (uint16_t)(w[6] | w[7] << 8);
}

extern "C" void init_icon_template(SPRT *packet, const IconTemplateRow *row) {
    // Four words follow the packet's tag: colour with code, position, texture position with CLUT,
    // and size.
    setlen(packet, 4);
    // Both codes draw a textured rectangle of free size with the texture's own colours, so the
    // packet's colour bytes need not be set; 0x67 adds semi-transparency.
    setcode(packet, row->flag ? 0x67 : 0x65);
    packet->x0 = row->x;
    packet->y0 = row->y;
    packet->u0 = row->u;
    packet->v0 = row->v;
    packet->clut = row->clut;
    packet->w = row->width;
    packet->h = row->height;
}

extern "C" void init_report_window(void) {
    set_model_clut(25);
    report_window_word = 0;
    // Kind 0x103 is above 0, so the window gets the tab but keeps its own height in every region.
    init_area_window(0, 16, 344, 288, 60, 0, 0x103);
    init_stripe_box(0, 16, 72, 288, 288, 0, 0);
    init_intro_item(0, 255, 0, 1);
}

extern "C" void init_sub_panels(int32_t first) {
    for (int32_t k = 0; k < 4; ++k) {
        const int32_t n = first + k;
        if (!InPool(n, icon_sprite_count)) continue;
        icon_sprite &s = icon_sprite_pool[n];
        // The sheet comes from sprite k, not n. With first at 0 they are the same sprite, whose
        // pointer moves on by four sheets; with another first, sprites 0 to 3 lend their sheets to
        // the later ones.
        uint8_t *const sheet = icon_sprite_pool[k].pictures;
        // A missing sheet stays null, since adding the offset to null would make a pointer that
        // looks valid.
        s.pictures = sheet ? sheet + 4 * (size_t)ICON_SHEET_BYTES : nullptr;
        init_icon_sprite(n, -2, 0, 0);
        // Each sprite waits on the stripe box laid out for it below; left at
        // the template's box 0, the four would wait on one box and the
        // other three boxes would be laid out for nothing.
        s.stripe = (uint8_t)n;
        // Takes its rectangle from the sprite, so it must follow init_icon_sprite, which copies
        // that from the template.
        init_stripe_box(n, s.x, s.y, s.width, s.height, 0, 0);
    }
    init_area_window(0, 12, 304, 296, 88, 0, 0);
    init_widget(0, 40, 72, 192, 32, 0, 0, 4, 3, 4);
    // Must follow init_area_window, which sets start back to 0.
    if (InPool(0, area_window_count)) area_window_pool[0].start = 1;
    // The front-end panel record's two state bytes.
    front_text_mark[8] = 1;
    front_text_mark[11] = 0;
    ModeFrame = 0;
    loader_step = 0;
    // The next load writes from the screen's mark onward, over whatever was carved above it.
    cd_read_ptr = screen_mark;
}

extern "C" void init_trans_screen(void) {
    // Blanked first so that the change of screen environment is not seen; whoever shows the next
    // picture has to turn the display on.
    SetDispMask(0);
    setup_screen_env(0, 0, 0, 3);
    vsync_target = VSYNC_TARGET_MENU;
    logo_counter = 0;
}
