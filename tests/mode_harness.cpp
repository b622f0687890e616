// The mode harness's fakes of the game-core, 3D and menu services and its
// frame driver (see mode_harness.h). Each fake is declared by the real
// service's own header, so a fake that drifts from its service does not
// compile; its state is plain and public to the tests through the game's
// own records (the pools, the pad records, the job words).
#include "mode_harness.h"

#include <gtest/gtest.h>

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>

#include "frontend/startup.h"
#include "frontend/disc_check.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/loaders.h"
#include "game/core/race_init.h"
#include "game/core/course_install.h"
#include "game/core/work_memory.h"
#include "game/game_globals.h"
#include "game/core/car_package.h"
#include "game/race/camera.h"
#include "game/race/car_body.h"
#include "game/race/controls.h"
#include "game/race/course.h"
#include "game/race/grand_prix.h"
#include "game/race/player_car.h"
#include "game/race/race_control.h"
#include "game/race/race_frame.h"
#include "game/race/race_laps.h"
#include "game/race/race_order.h"
#include "game/race/replay_input.h"
#include "game/race/track_objects.h"
#include "game/race/vibration.h"
#include "game/render3d/car_draw.h"
#include "game/render3d/car_parts.h"
#include "game/render3d/course_backdrop.h"
#include "game/render3d/course_render.h"
#include "game/render3d/rear_mirror.h"
#include "game/render3d/track_object_draw.h"
#include "game/render3d/view_record.h"
#include "game/sound/sound.h"
#include "game/ui/main_menu.h"
#include "game/ui/menu_frame.h"
#include "game/ui/message_line.h"
#include "game/ui/prim2d.h"
#include "game/ui/race_hud.h"
#include "game/ui/race_signals.h"
#include "game/ui/screen_setups.h"
#include "game/ui/stripe_icon_intro.h"
#include "game/ui/text.h"
#include "game/ui/widget.h"
#include "game/race/car_body.h"
#include "game/race/course_sections.h"
#include "game/race/race_setup.h"
#include "game/race/small_routines.h"
#include "game/saves/record_code.h"
#include "game/saves/save_data.h"
#include "game/ui/card_dialog.h"
#include "game/ui/course_map.h"
#include "game/ui/help_text.h"
#include "game/ui/selection_panels.h"
#include "game/ui/selection_rows.h"
#include "sdk/libgpu.h"

namespace {

// The call that finds WIDGET_START spends itself on the change to WIDGET_OPENING, so draw_widget
// needs 1 + 16 = 17 calls to bring a fresh widget to WIDGET_OPEN.
constexpr int32_t kSlideSteps = 16;    // a widget slides in or out over 16 steps
constexpr int32_t kIntroSteps = 30;    // an intro item comes, goes or fades over 30 frames
constexpr int32_t kGlowSteps = 30;     // a message row glows in or out over 30 calls
// With a button pressed on frame 0 the counter starts at 0, so frame 34 is the first to take it
// past 33 and repeat. It then restarts at 30 and passes 33 again on frame 38, then 42.
constexpr uint16_t kRepeatDelay = 33;    // an unchanged hold repeats once its counter passes this
constexpr uint16_t kRepeatRestart = 30;  // ... and then every fourth frame
// Frames lets this one job run with no entry in the job table; any other job without a function
// there fails the test.
constexpr uint16_t kParkedJob = 0x0120;  // 1.32, the job that does nothing
constexpr int16_t kHelpTypingCalls = 12; // a help text types in over 12 calls

// Everything a test scripts and everything the fakes record sits in this one object, so Reset
// clears it by assigning a fresh one: job table, log, buttons, pad kinds, loader count, freeze and
// random values go together.
struct Harness {
    // The key is the whole job word, the mode in the high byte and the state in the low byte, as
    // Frames builds it from job_mode and job_state.
    std::map<uint16_t, JobFn> jobs;
    std::vector<std::string> log;
    // Held buttons stay down from frame to frame until Hold changes them, while the presses below
    // last one frame: Frames joins the two for the pad and then clears the press.
    uint16_t hold[2] = {0, 0};
    uint16_t press[2] = {0, 0};
    uint8_t kind[2] = {PAD_KIND_DIGITAL, PAD_KIND_DIGITAL};
    // One count is shared by the loaders that go through LoaderStep, whichever of them is called.
    // The default of 1 makes the very first call report that it is done.
    int32_t loader_calls_needed = 1;
    int32_t loader_calls = 0;
    bool frozen = false;
    std::vector<int32_t> random;       // psx_rand's next answers
    size_t random_next = 0;
};
Harness g_h;

// The screen pools, bound by init_memory_pools.
area_window g_area_windows[AREA_WINDOW_POOL];
stripe_box g_stripe_boxes[STRIPE_BOX_POOL];
icon_sprite g_icon_sprites[ICON_SPRITE_POOL];
intro_item g_intro_items[INTRO_ITEM_POOL];
widget g_widgets[WIDGET_POOL];
message_line g_message_lines[MESSAGE_LINE_POOL];

// The attribute lets the compiler check the arguments against the format. It stands on a separate
// declaration because GCC does not take it in this place on a definition.
void Note(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The log is the harness's main evidence: tests compare its entries as plain text, so changing a
// format here or in a fake changes what they must expect. An entry is cut at 255 characters.
void Note(const char *format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    g_h.log.emplace_back(line);
}

// Reset leaves the pool counts at 0, so until the pools are bound this refuses any index and the
// null pool pointers are not followed.
bool InPool(int32_t n, int32_t count) { return n >= 0 && n < count; }

// The game's pad update on a scripted port: edges from the frame before,
// repeats after a long hold, the menus' confirm and cancel masks.
void PadUpdate(int port, uint16_t held) {
    pad_record &r = pad_records[port];
    r.status = 0;
    r.kind = g_h.kind[port];
    r.scheme = PAD_SCHEME_PAD;
    // The old value must be saved before held is overwritten, since both edges are differences
    // between the two. Going from 0x0001 to 0x0003 gives pressed 0x0002 and released 0; staying at
    // 0x0003 gives no edge.
    r.previous = r.held;
    r.held = held;
    r.released = (uint16_t)(r.previous & ~held);
    r.pressed = (uint16_t)(held & ~r.previous);
    r.repeat = r.pressed;
    // Any change of the buttons, a second one joining a held one included, takes the other branch
    // and starts the delay again from 0.
    if (held == r.previous) {
        if (++r.repeat_counter > kRepeatDelay) {
            r.repeat = held;
            r.repeat_counter = kRepeatRestart;
        }
    } else {
        r.repeat_counter = 0;
    }
    // These masks come from pressed and not from repeat, so a long hold confirms or cancels once,
    // however often it repeats for the cursor.
    r.edges[0] = r.pressed & (PAD_START | PAD_CIRCLE);
    r.edges[1] = r.pressed & PAD_CROSS;
    r.edges[2] = r.pressed & PAD_CIRCLE;
    r.edges[3] = r.pressed & PAD_CROSS;
}

// The count is not put back when a load ends. With three calls needed the answers are 0, 0, 1 and
// then 1 for any later load, until LoaderCalls or Reset starts the count again.
int32_t LoaderStep(const char *name) {
    ++g_h.loader_calls;
    const int32_t done = g_h.loader_calls >= g_h.loader_calls_needed ? 1 : 0;
    Note("%s -> %d", name, (int)done);
    return done;
}

} // namespace

// ---- job words, frame record and the game's words ----
extern "C" {
// From here the harness defines the game's own global words, with C linkage, so the modes under
// test and the tests read and write the same storage. Reset puts back the ones it lists.
DrawBuffer draw_buffer[2];
int32_t frame_count;
uint32_t frame_half;
DrawBuffer *cur_frame = &draw_buffer[0];
P_TAG *cur_ot = draw_buffer[0].ot[0];
// This is the entry count of the table cur_ot points at, so code that moves one must keep the
// other in step; Frames sets both again at the start of a frame.
int32_t cur_ot_entries = OT_ENTRIES;
uint8_t *prim_cursor = draw_buffer[0].prim_area;
uint32_t second_ot_on;
int32_t vsync_target = VSYNC_TARGET_MENU;
uint32_t prim_hud_reserved;
uint16_t job_mode;
uint16_t job_state;
uint16_t job_arg;
int32_t ModeFrame;
uint16_t next_job;
uint16_t setup_next_job;
const ReplayGameHooks *job_hook;

uint16_t GameModeType;
int32_t NumLaps;
int32_t computer_level;
int16_t CourseIndex;
int16_t ReverseCourse;
int32_t ScreenFrame;
uint16_t SelectedTeamIndex;
uint16_t SelectedMakerIndex;
int16_t slot_cursor;
int16_t SelectedCourseChoice;
int16_t SelectedCarIndex;
int16_t car_variant;
SelectionRecord SelectionState;
SelectionRecord progress_slots[3];
GameOptions game_options;
EntryRecord player_entry;
uint8_t gallery_unlocks[9];
int32_t all_complete_flag;
char name_slots[4][12];
EmblemRecord CustomEmblemBuffers[2];
EmblemRecord garage_emblem;
EmblemRecord *emblem_picture;
const uint8_t *loaded_emblem_file;  // none loaded unless a test sets it
size_t loaded_emblem_bytes;
CarListEntry selection_car_table[4][CAR_LIST_ENTRIES];
const char *const *team_names;
const char *const *team_initials;
const char *const *maker_names;
int16_t link_side = -1;
uint16_t message_panel_kind;
uint16_t menu_mode;
int32_t logo_counter;
int16_t report_window_word;
int16_t screen_fade;
uint16_t load_script;
int16_t PlayerCourseChoices[4][2];

pad_record pad_records[2];
int16_t menu_cursor;

uint8_t work_memory[WORK_MEMORY_BYTES] __attribute__((aligned(8)));
uint8_t *work_base = work_memory;
uint8_t *cd_read_ptr = work_memory;
uint8_t *screen_mark = work_memory;
uint8_t *work_marks[WORK_MARKS];
uint8_t *pool_spare_block;
uint8_t *front_text_mark;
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
message_line *message_line_pool;
int32_t message_line_count;

void enter_job(uint16_t job) {
    // The job word is split into its two bytes, so 0x0120 becomes mode 1 and state 32. The
    // argument is cleared on the way, which is why a caller that wants one sets it after this
    // call.
    job_mode = (uint16_t)(job >> 8);
    job_state = (uint16_t)(job & 0xFF);
    job_arg = 0;
}

void *prim_alloc(size_t bytes) {
    // Sizes are rounded up to 8 bytes so that the cursor keeps its alignment: a request for 20
    // bytes takes 24.
    bytes = (bytes + 7) & ~(size_t)7;
    uint8_t *end = cur_frame->prim_area + PRIM_AREA_BYTES;
    // The end belongs to cur_frame, so prim_cursor must lie in that same buffer; Frames moves both
    // together. A request that does not fit gets null and leaves the cursor where it was, so a
    // smaller one may still succeed.
    if (prim_cursor + bytes > end) return nullptr;
    void *p = prim_cursor;
    prim_cursor += bytes;
    return p;
}

P_TAG *ot_entry(P_TAG *table, int32_t count, int32_t index) {
    // An index outside the table is held to its ends: with 8 entries, -3 gives entry 0 and 12
    // gives entry 7. The count must be at least 1, or the upper limit itself would fall before the
    // table.
    if (index < 0) index = 0;
    if (index >= count) index = count - 1;
    return table + index;
}

// A fatal error as the program reports it, without the message box.
void fatal_error(const char *message) {
    fprintf(stderr, "korvane-pc: %s\n", message ? message : "");
    // The flush comes first because _exit leaves at once, without flushing the C streams or
    // running exit handlers and static destructors. The exit code is 1.
    fflush(stderr);
    _exit(1);
}

// The message is built in a fixed buffer, so it is cut at 511 characters, and the call does not
// return because fatal_error ends the process.
void fatal_errorf(const char *format, ...) {
    char message[512];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    fatal_error(message);
}

// ---- work memory and the screen pools ----
void init_memory_pools(void) {
    memset(g_area_windows, 0, sizeof g_area_windows);
    // The free mark is written after the clearing, so update_area_window passes over each window
    // until init_area_window gives it a kind.
    for (area_window &w : g_area_windows) w.kind = AREA_WINDOW_FREE;
    memset(g_stripe_boxes, 0, sizeof g_stripe_boxes);
    memset(g_icon_sprites, 0, sizeof g_icon_sprites);
    memset(g_intro_items, 0, sizeof g_intro_items);
    memset(g_widgets, 0, sizeof g_widgets);
    // Pointers and counts are bound together, as InPool trusts the count before an entry is
    // touched. The message lines are not among them: init_msg_lines binds those.
    area_window_pool = g_area_windows;
    area_window_count = AREA_WINDOW_POOL;
    stripe_box_pool = g_stripe_boxes;
    stripe_box_count = STRIPE_BOX_POOL;
    icon_sprite_pool = g_icon_sprites;
    icon_sprite_count = ICON_SPRITE_POOL;
    intro_item_pool = g_intro_items;
    intro_item_count = INTRO_ITEM_POOL;
    widget_pool = g_widgets;
    widget_count = WIDGET_POOL;
    // The first bytes of work memory are left for the screen files. Later work_carve calls take
    // their room from behind them, and the mark keeps the place where that room begins.
    cd_read_ptr = work_base + WORK_SCREEN_FILES_BYTES;
    work_marks[1] = cd_read_ptr;
    Note("init_memory_pools");
}

// The address is ignored, as the lines live in the harness's own array. The size of that array is
// returned as the number of bytes taken.
int32_t init_msg_lines(uint8_t *) {
    memset(g_message_lines, 0, sizeof g_message_lines);
    message_line_pool = g_message_lines;
    message_line_count = MESSAGE_LINE_POOL;
    Note("init_msg_lines");
    return (int32_t)sizeof g_message_lines;
}

uint8_t *work_room(uint8_t *address, size_t bytes, const char *what) {
    // A range that leaves work memory fails the test but does not stop it, and the address is
    // handed back either way. A range that ends exactly at the end of work memory is accepted.
    EXPECT_TRUE(address >= work_memory && address + bytes <= work_memory + WORK_MEMORY_BYTES) << what;
    return address;
}

uint8_t *work_carve(size_t bytes, const char *what) {
    // Room is handed out by moving one pointer forward, and nothing is given back singly;
    // init_memory_pools and Reset set the pointer to its start again. Sizes are not rounded, so
    // alignment is up to the caller.
    uint8_t *p = cd_read_ptr;
    EXPECT_LE(p + bytes, work_memory + WORK_MEMORY_BYTES) << what;
    cd_read_ptr += bytes;
    return p;
}

void init_area_window(int32_t n, int32_t x, int32_t y, int32_t width, int32_t height, int32_t extra, int32_t kind) {
    // The call is logged before the index is checked, so a test sees calls on entries outside the
    // pool too. The same order holds in the other element fakes.
    Note("init_area_window(%d, %d, %d, %d, %d, %d, 0x%x)", (int)n, (int)x, (int)y, (int)width, (int)height,
         (int)extra, (unsigned)kind);
    if (!InPool(n, area_window_count)) return;
    area_window &w = area_window_pool[n];
    w.kind = (int16_t)kind;
    w.start = 0;
    w.x = w.x0 = (int16_t)x;
    w.y = w.y0 = (int16_t)y;
    w.width = (int16_t)width;
    w.height = (int16_t)height;
    // The extra argument is the step the window starts from: 0 plays the whole opening, and
    // AREA_WINDOW_OPEN would show it open from the start.
    w.state = (int16_t)extra;
    w.counter = 0;
}

void init_stripe_box(int32_t n, int32_t x, int32_t y, int32_t width, int32_t height, int32_t step, int32_t kind) {
    Note("init_stripe_box(%d)", (int)n);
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

void init_widget(int32_t n, int32_t x, int32_t y, int32_t width, int32_t height, int32_t phase, int32_t kind,
                 int32_t length, int32_t style, int32_t label) {
    Note("init_widget(%d, %d, %d, %d, %d, %d, %d, %d, %d, %d)", (int)n, (int)x, (int)y, (int)width, (int)height,
         (int)phase, (int)kind, (int)length, (int)style, (int)label);
    if (!InPool(n, widget_count)) return;
    widget &w = widget_pool[n];
    memset(&w, 0, sizeof w);
    // The parameter names and the fields do not match one to one: kind becomes close_target,
    // length becomes choice_count, phase becomes state, and style becomes the widget's kind. The
    // log keeps the order of the parameters.
    w.close_target = (uint8_t)kind;
    w.choice_count = (uint8_t)length;
    w.x = (int16_t)x;
    w.y = (int16_t)y;
    w.width = (int16_t)width;
    w.height = (int16_t)height;
    w.state = (uint8_t)phase;
    w.kind = (uint8_t)style;
    w.label = (uint8_t)label;
}

void init_icon_sprite(int32_t n, int32_t a, int32_t b, int32_t row) {
    Note("init_icon_sprite(%d, %d, %d, %d)", (int)n, (int)a, (int)b, (int)row);
    if (!InPool(n, icon_sprite_count)) return;
    icon_sprite &s = icon_sprite_pool[n];
    // The state set here stays until other code changes it, as update_icon_sprite does not step
    // it. The row goes to the log and nowhere else.
    s.state = (uint8_t)a;
    s.stripe = (uint8_t)b;
    s.counter = 0;
}

void init_intro_item(int32_t n, int32_t a, int32_t b, int32_t row) {
    Note("init_intro_item(%d, %d, %d, %d)", (int)n, (int)a, (int)b, (int)row);
    if (!InPool(n, intro_item_count)) return;
    intro_item &i = intro_item_pool[n];
    // The cast matters: the callers' 255 becomes -1 in the signed byte, the state that waits for
    // the stripe box given in b.
    i.state = (int8_t)a;
    i.stripe = (uint8_t)b;
    i.counter = 0;
}

void init_report_window(void) {
    Note("init_report_window");
    // The calls made here leave their own log entries after init_report_window, in this order.
    set_model_clut(25);
    report_window_word = 0;
    init_area_window(0, 16, 344, 288, 60, 0, 0x103);
    init_stripe_box(0, 16, 72, 288, 288, 0, 0);
    // With 255 the item waits for stripe box 0, made just above. If nothing else steps that box,
    // it is ready on the fifth update, the item starts moving on the sixth and rests after 30
    // more, so update_intro_item first returns 2 on call 36.
    init_intro_item(0, 255, 0, 1);
}

// ---- the screen elements, one step a call ----
int32_t draw_widget(int32_t n) {
    Note("draw_widget(%d)", (int)n);
    // A frozen widget is still logged, so a test can count the draws while the state stands still.
    // The answer is 1 in every case and says nothing about the widget.
    if (!InPool(n, widget_count) || g_h.frozen) return 1;
    widget &w = widget_pool[n];
    switch (w.state) {
    case WIDGET_START:
        w.state = WIDGET_OPENING;
        w.counter = 0;
        w.choices[0] = 0;
        break;
    case WIDGET_OPENING:
        if (++w.counter >= kSlideSteps) w.state = WIDGET_OPEN, w.counter = 0;
        break;
    case WIDGET_CLOSING:
        // A widget with a close_target ends in WIDGET_CLOSED_KEPT, any other in WIDGET_CLOSED.
        // Both are resting states here, so more draws change nothing.
        if (++w.counter >= kSlideSteps) w.state = w.close_target ? WIDGET_CLOSED_KEPT : WIDGET_CLOSED, w.counter = 0;
        break;
    // One call turns the pause into the wait and 16 more end it, so WIDGET_RESULT is reached on
    // the 17th call.
    case WIDGET_RESULT_PAUSE: w.state = WIDGET_RESULT_WAIT; w.counter = 0; break;
    case WIDGET_RESULT_WAIT:
        if (++w.counter >= kSlideSteps) w.state = WIDGET_RESULT, w.counter = 0;
        break;
    default: break;
    }
    return 1;
}

void update_area_window(int32_t n) {
    Note("update_area_window(%d)", (int)n);
    if (!InPool(n, area_window_count) || g_h.frozen) return;
    area_window &w = area_window_pool[n];
    if (w.kind == AREA_WINDOW_FREE) return;
    // The state itself is the step counter. It climbs to AREA_WINDOW_OPEN and rests; nothing here
    // takes it on to AREA_WINDOW_SINK, so the code that closes the window must set that, and the
    // count then runs to AREA_WINDOW_CLOSED.
    if (w.state < AREA_WINDOW_OPEN || (w.state >= AREA_WINDOW_SINK && w.state < AREA_WINDOW_CLOSED)) ++w.state;
}

int32_t update_stripe_box(int32_t n) {
    Note("update_stripe_box(%d)", (int)n);
    if (!InPool(n, stripe_box_count)) return 0;
    stripe_box &b = stripe_box_pool[n];
    // A new box starts at 0 and reports 1 from its fifth update on. When two callers step the same
    // box in a frame, as an intro item waiting for it can, it opens twice as fast.
    if (!g_h.frozen && b.state < 5) ++b.state;
    return b.state >= 5 ? 1 : 0;
}

int32_t update_icon_sprite(int32_t n) {
    Note("update_icon_sprite(%d)", (int)n);
    if (!InPool(n, icon_sprite_count)) return 0;
    // The answer is a plain test of the state, under 128 or not, and freezing makes no difference
    // to it.
    return icon_sprite_pool[n].state < 128 ? 1 : 0;
}

// -1 waiting for its stripe box, 0 start, 1 coming in, 2 shown, 3 going,
// 5 gone, 6 fading out, 7 waiting:
// 0 waiting or hidden, 1 animating, 2 resting fully visible.
int32_t update_intro_item(int32_t n) {
    Note("update_intro_item(%d)", (int)n);
    if (!InPool(n, intro_item_count)) return 0;
    intro_item &i = intro_item_pool[n];
    // Freezing also skips the step of the stripe box an item waits for, so no update_stripe_box
    // entry comes from here while frozen.
    if (!g_h.frozen) {
        switch (i.state) {
        case -1: if (update_stripe_box(i.stripe) == 1) i.state = 0; break;
        case 0: i.state = 1; i.counter = 0; break;
        case 1: if (++i.counter >= kIntroSteps) i.state = 2; break;
        case 3: if (++i.counter >= kIntroSteps) i.state = 5; break;
        case 6: if (++i.counter >= kIntroSteps) i.state = 7; break;
        default: break;
        }
    }
    // The answer is taken after the step, so the call that completes the coming in already returns
    // 2, and the call that completes a going or a fade already returns 0.
    switch (i.state) {
    case 2: return 2;
    case 0: case 1: case 3: case 6: return 1;
    default: return 0;
    }
}

void set_message_line(int32_t n, int32_t slot, int32_t state, int32_t flag, int32_t text) {
    Note("set_message_line(%d, %d, %d, %d, %d)", (int)n, (int)slot, (int)state, (int)flag, (int)text);
    if (!InPool(n, message_line_count)) return;
    message_line &m = message_line_pool[n];
    // Clearing the line also sets its mode to 0, which shows all letters at once. A mode for
    // letter by letter must therefore be set after this call and before result_row_anim reaches
    // state 2.
    memset(&m, 0, sizeof m);
    m.state = (uint8_t)state;
    m.flag = (uint8_t)flag;
    m.x = 17;
    // Slots are 28 lines apart, beginning at 96, so slot 2 lies at 96 + 56 = 152.
    m.y = (int16_t)(slot * 28 + 96);
    m.palette = MESSAGE_LINE_PALETTE;
    // The range check looks at the low byte alone, while the whole number goes into the text:
    // 0x105 is checked as 5 and, if that is in range, written as TEXT 261. A negative number
    // leaves the text empty.
    if (text >= 0 && (text & 0xFF) < MESSAGE_TEXT_COUNT) snprintf(m.text, sizeof m.text, "TEXT %d", (int)text);
}

void set_message_line_style(int32_t n, int32_t colour, int32_t b) {
    Note("set_message_line_style(%d, %d, %d)", (int)n, (int)colour, (int)b);
}

// The message rows' states: 0 start, 1 glowing in (30 calls), 2 letters
// about to show: 3 revealed a letter a call (modes 1..255), 4 all 22 at once
// (mode 0 or from 256), 255 hidden (negative mode); 8 glowing out (30 calls),
// then 9 gone.
void result_row_anim(int32_t n) {
    Note("result_row_anim(%d)", (int)n);
    if (!InPool(n, message_line_count) || g_h.frozen) return;
    message_line &m = message_line_pool[n];
    switch (m.state) {
    case 0:
        m.state = 1;
        m.counter = 0;
        break;
    case 1:
    case 8:
        if (++m.counter >= kGlowSteps) {
            // States 1 and 8 share the counter and the length. A new row spends its first call on
            // entering state 1 and the next 30 glowing, so it stands in state 2 after call 31.
            m.state = m.state == 1 ? 2 : 9;
            m.counter = 0;
        }
        break;
    case 2:
        m.letters_shown = 0;
        // Call 32 of a new row makes this choice. Mode 0 shows all letters on that same call,
        // while mode 5 shows none yet and adds the first on call 33. State 3 is kept even when the
        // last letter is out.
        m.state = m.mode < 0 ? 255 : m.mode >= 1 && m.mode <= 255 ? 3 : 4;
        if (m.state == 4) m.letters_shown = MESSAGE_LINE_LETTERS;
        break;
    case 3:
        if (m.letters_shown < MESSAGE_LINE_LETTERS) ++m.letters_shown;
        break;
    default: break;
    }
}

// ---- menu frame and 2D ----
int32_t update_ui_frame(int32_t flags) {
    Note("update_ui_frame(0x%x)", (unsigned)flags);
    return 0;
}
void set_menu_guide(int32_t a, int32_t b, int32_t c) { Note("set_menu_guide(%d, %d, %d)", (int)a, (int)b, (int)c); }
ScreenTransition screen_transition;
void clear_screen_state(void) { Note("clear_screen_state"); }
void set_menu_scene(int32_t on) { Note("set_menu_scene(%d)", (int)on); }
int32_t menu_backdrop_step(void) {
    Note("menu_backdrop_step");
    return 0;
}
void reset_job_counters(void) {
    // ScreenFrame is the one word cleared here; ModeFrame keeps its value.
    ScreenFrame = 0;
    Note("reset_job_counters");
}
// The 2D builders name the ordering table of their entry (0 or 1) and the
// entry where it matters.
int TableOf(const P_TAG *entry) {
    // An entry that is not in the current frame's second table counts as table 0, even when it
    // lies in neither table.
    return entry >= cur_frame->ot[1] && entry < cur_frame->ot[1] + OT_ENTRIES ? 1 : 0;
}
void *add_screen_fade(P_TAG *entry, int32_t level, int32_t page) {
    // The level is logged as held to 0..255, so 300 appears as 255 and -5 as 0, and a test does
    // not see how far outside it was.
    Note("add_screen_fade(%d, %d, %d)", TableOf(entry), (int)(level < 0 ? 0 : level > 255 ? 255 : level), (int)page);
    // No primitive is built and the cursor stays put. The fakes that take a packet likewise hand
    // the same one back, so drawing through them uses up none of the primitive area.
    return prim_cursor;
}
void *add_tile(P_TAG *, void *packet, int32_t x, int32_t y, int32_t w, int32_t h, int32_t r, int32_t g, int32_t b) {
    Note("add_tile(%d, %d, %d, %d, %d, %d, %d)", (int)x, (int)y, (int)w, (int)h, (int)r, (int)g, (int)b);
    return packet;
}
// Weak: a test with its own fake of these keeps it.
__attribute__((weak)) void *draw_poly_ft3(P_TAG *, void *packet, const int32_t x[3], const int32_t y[3],
                                          const int32_t u[3], const int32_t v[3], int32_t page, int32_t clut,
                                          int32_t semi, int32_t brightness) {
    Note("draw_poly_ft3(%d %d, %d %d, %d %d; %d %d, %d %d, %d %d; 0x%x, 0x%x, %d, %d)", (int)x[0], (int)y[0],
         (int)x[1], (int)y[1], (int)x[2], (int)y[2], (int)u[0], (int)v[0], (int)u[1], (int)v[1], (int)u[2],
         (int)v[2], (unsigned)page, (unsigned)clut, (int)semi, (int)brightness);
    return packet;
}
__attribute__((weak)) void *add_tile_semi(P_TAG *, void *packet, int32_t x, int32_t y, int32_t w, int32_t h,
                                          int32_t r, int32_t g, int32_t b) {
    Note("add_tile_semi(%d, %d, %d, %d, %d, %d, %d)", (int)x, (int)y, (int)w, (int)h, (int)r, (int)g, (int)b);
    return packet;
}
__attribute__((weak)) void *add_hgradient_quad(const RECT *rect, const CVECTOR *left, const CVECTOR *right,
                                               int32_t slot) {
    Note("add_hgradient_quad(%d, %d, %d, %d, %d %d %d, %d %d %d)", (int)rect->x, (int)rect->y, (int)rect->w,
         (int)rect->h, (int)left->r, (int)left->g, (int)left->b, (int)right->r, (int)right->g, (int)right->b);
    return prim_cursor;
}
// The help text types its message in over kHelpTypingCalls calls once its
// number changes (or the restart mark is set), then shows it whole (state
// 4); the skip leaves it one call short of whole.
__attribute__((weak)) void update_help_text(int32_t x, int32_t y, help_text *help) {
    Note("update_help_text(%d, %d, %d)", (int)x, (int)y, (int)help->text_id);
    // A new number starts the typing again even while frozen. The call that notices it also counts
    // as the first step when not frozen, so the text is whole on the twelfth call.
    if (help->text_id != help->shown_id) {
        help->shown_id = help->text_id;
        help->state = 1;
        help->revealed = 0;
    }
    if (g_h.frozen || help->state == 4) return;
    if (++help->revealed >= kHelpTypingCalls) help->state = 4;
}
__attribute__((weak)) void skip_list_to_end(help_text *help) {
    // Skipping needs a text still typing, already taken up by update_help_text, and a fresh Start
    // or Circle on the first pad. A press on the frame where the number changes does nothing if
    // this runs before the update.
    if (help->state == 4 || help->text_id != help->shown_id || !(pad_records[0].edges[0])) return;
    Note("skip_list_to_end");
    play_se(3);
    // With 11 of 12 steps counted the next update completes the text, in the same frame when the
    // update comes after the skip.
    help->revealed = kHelpTypingCalls - 1;
}
void *add_area(P_TAG *entry, void *packet, int32_t x, int32_t y, int32_t w, int32_t h) {
    // The entry is logged as its index in the table TableOf names, so a test can check the drawing
    // order as well as the place.
    Note("add_area(%d, %d, %d, %d, %d, %d)", TableOf(entry), (int)(entry - cur_frame->ot[TableOf(entry)]), (int)x,
         (int)y, (int)w, (int)h);
    return packet;
}
void *add_text(P_TAG *, void *packet, int32_t x, int32_t y, const char *text, int32_t clut, int32_t kind,
               int32_t flags) {
    Note("add_text(%d, %d, \"%s\", 0x%x)", (int)x, (int)y, text ? text : "", (unsigned)clut);
    return packet;
}

// ---- loaders ----
int32_t load_car(int32_t n, int32_t count) { return LoaderStep("load_car"); }
int32_t load_track_ring(void) { return LoaderStep("load_track_ring"); }
int32_t load_results(void) { return LoaderStep("load_results"); }
// The image number is not logged, nor are the arguments of load_car, so these calls can be told
// from one another by name and order alone.
int32_t load_extra_image(int32_t n) { return LoaderStep("load_extra_image"); }
int32_t load_icon_sheets(void) { return LoaderStep("load_icon_sheets"); }
int32_t load_messages(void) { return LoaderStep("load_messages"); }
int32_t load_ui_tables(void) { return LoaderStep("load_ui_tables"); }

// The console's random numbers: the test's values in turn, then 0.
int psx_rand(void) {
    // Running out of values is not an error: further calls give 0, so a test must count the draws
    // itself through the log.
    const int32_t v = g_h.random_next < g_h.random.size() ? g_h.random[g_h.random_next++] : 0;
    Note("psx_rand -> %d", (int)v);
    return v;
}
void psx_srand(uint32_t seed) { Note("psx_srand(%u)", (unsigned)seed); }
// ---- sound ----
void play_se(int32_t n) { Note("play_se(%d)", (int)n); }
void sound_fade(int32_t level, int32_t frames) { Note("sound_fade(%d, %d)", (int)level, (int)frames); }
void cd_music_play(int32_t repeat) { Note("cd_music_play(%d)", (int)repeat); }
void cd_music_select(int32_t row, int32_t track) { Note("cd_music_select(%d, %d)", (int)row, (int)track); }
void sound_pause_all(void) { Note("sound_pause_all"); }
void sound_resume_all(void) { Note("sound_resume_all"); }
void sound_all_off(void) { Note("sound_all_off"); }
void snd_engine_start(void) { Note("snd_engine_start"); }
void snd_channel_set_engine(int32_t speed, int32_t row, int32_t channel) {
    Note("snd_channel_set_engine(%d, %d, %d)", (int)speed, (int)row, (int)channel);
}
void play_start_cues(int32_t frame) { Note("play_start_cues(%d)", (int)frame); }
int32_t sound_voice_queue(int32_t phrase, int32_t restart) {
    Note("sound_voice_queue(%d, %d)", (int)phrase, (int)restart);
    return 0;
}
void seq_start(int32_t n) { Note("seq_start(%d)", (int)n); }
void cd_music_init(void) { Note("cd_music_init"); }
void cd_music_fade(int32_t level, int32_t frames) { Note("cd_music_fade(%d, %d)", (int)level, (int)frames); }

// ---- the race engine's words and steps ----
int32_t race_phase;
uint8_t race_paused;
int8_t pause_choice;
int32_t RaceTimeRemaining;
int32_t TotalRaceTime = -1;
int32_t letterbox_height;
RaceIntroState race_intro;
int16_t PlayerDisplayRpm[2];
int16_t PlayerThrottleLoad[2];
uint32_t RaceVoiceFlags;
car_record player_cars[2];
car_record cpu_cars[11];
car_record *race_cars[8];
uint16_t NumCars;
OrderEntry order_slots[8];
OrderEntry *race_order[8];
int32_t lap_length;
int32_t lap_cue_flag = -1;
ViewScratch view_scratch;

void race_update(int32_t type) { Note("race_update(%d)", (int)type); }
void race_sort_order(void) { Note("race_sort_order"); }
// In this and the similar car fakes 1 means the second player's car and 0 means any other, a
// computer car included. set_car_view_window is finer and logs -1 for a car that is not a
// player's.
void race_lap_times(car_record *car) { Note("race_lap_times(%d)", car == &player_cars[1] ? 1 : 0); }
void race_final_lap_cue(car_record *car) { Note("race_final_lap_cue(%d)", car == &player_cars[1] ? 1 : 0); }
void race_pause_menu(int32_t kind) { Note("race_pause_menu(%d)", (int)kind); }
void race_leave(int32_t kind) { Note("race_leave(%d)", (int)kind); }
void race_finish(void) { Note("race_finish"); }
int32_t race_intro_sequence(car_record *) {
    Note("race_intro_sequence");
    // The fake does not advance the intro: it returns 0 until race_intro.done is set by the test
    // or the code under test, and 2 from then on.
    return race_intro.done ? 2 : 0;
}
void race_demo_car(car_record *car) { Note("race_demo_car(%d)", car == &player_cars[1] ? 1 : 0); }
void track_objects_update(int32_t view) { Note("track_objects_update(%d)", (int)view); }
void car_rev_limit(car_record *car) { Note("car_rev_limit(%d)", car == &player_cars[1] ? 1 : 0); }
void reset_car_anims(void) { Note("reset_car_anims"); }
void save_car_states(void) { Note("save_car_states"); }
void gp_record_progress(void) { Note("gp_record_progress"); }
void vibration_off_all(void) { Note("vibration_off_all"); }
void init_race_pads(void) { Note("init_race_pads"); }
int32_t car_progress(const car_record *car) {
    // The sum is made in 64 bits because two large 32-bit distances could overflow a signed
    // addition; the result is then cut back to 32 bits.
    return (int32_t)((int64_t)car->course_distance + car->segment_distance);
}

// ---- the race HUD ----
void draw_hud_lap_list(void) { Note("draw_hud_lap_list"); }
void draw_time_left(int32_t frames) { Note("draw_time_left(%d)", (int)frames); }
void draw_time_left_view(int32_t frames, int32_t view) {
    Note("draw_time_left_view(%d, %d)", (int)frames, (int)view);
}
void draw_hud_needle(int32_t rpm, int32_t view) { Note("draw_hud_needle(%d, %d)", (int)rpm, (int)view); }
void draw_hud_rpm_digits(int32_t rpm, int32_t view) { Note("draw_hud_rpm_digits(%d, %d)", (int)rpm, (int)view); }
void draw_hud_frame(int32_t layout) { Note("draw_hud_frame(%d)", (int)layout); }
void draw_hud_speed(int32_t value, int32_t view) { Note("draw_hud_speed(%d, %d)", (int)value, (int)view); }
void draw_hud_gear(int32_t value, int32_t view) { Note("draw_hud_gear(%d, %d)", (int)value, (int)view); }
void hud_position_digit(int32_t place, int32_t view) { Note("hud_position_digit(%d, %d)", (int)place, (int)view); }
void draw_hud_laps(int32_t split, int32_t lap) { Note("draw_hud_laps(%d, %d)", (int)split, (int)lap); }
void draw_hud_course_map(int32_t split) { Note("draw_hud_course_map(%d)", (int)split); }
void hud_final_lap_mark(int32_t split) { Note("hud_final_lap_mark(%d)", (int)split); }
void link_hud_sprites(int32_t layout) { Note("link_hud_sprites(%d)", (int)layout); }
void draw_hud_lap_split(int32_t draw_only) { Note("draw_hud_lap_split(%d)", (int)draw_only); }
void draw_hud_label(int32_t split) { Note("draw_hud_label(%d)", (int)split); }

// The race signals name the ordering table they draw into: 0 or 1.
int32_t draw_start_signal(P_TAG *slot, int32_t count) {
    // Here, and in the pause menu and steering meter fakes, 1 needs exactly the first entry of the
    // second table. Any later entry of that table is logged as 0, unlike in TableOf.
    Note("draw_start_signal(%d, %d)", slot == &cur_frame->ot[1][0] ? 1 : 0, (int)count);
    return 0;
}
void draw_pause_menu(P_TAG *slot, int32_t row) {
    Note("draw_pause_menu(%d, %d)", slot == &cur_frame->ot[1][0] ? 1 : 0, (int)row);
}
void draw_steer_meter(P_TAG *slot, int32_t split) {
    Note("draw_steer_meter(%d, %d)", slot == &cur_frame->ot[1][0] ? 1 : 0, (int)split);
}
void draw_split_divider(int32_t vertical) { Note("draw_split_divider(%d)", (int)vertical); }

// ---- 3D ----
void render_race_course(int32_t view) { Note("render_race_course(%d)", (int)view); }
void draw_course(int32_t view) { Note("draw_course(%d)", (int)view); }
void draw_cars(int32_t view) { Note("draw_cars(%d)", (int)view); }
void draw_track_objects(int32_t mode) { Note("draw_track_objects(%d)", (int)mode); }
void race_rear_mirror(int32_t frame) { Note("race_rear_mirror(%d)", (int)frame); }
void draw_car_lit(car_record *, int32_t brightness) { Note("draw_car_lit(%d)", (int)brightness); }
void set_model_clut(int32_t page) { Note("set_model_clut(%d)", (int)page); }
void setup_viewport(int32_t view) { Note("setup_viewport(%d)", (int)view); }
void camera_update_matrix(void) { Note("camera_update_matrix"); }
// The cameras move the view's camera one unit along x a call and leave the
// car's index in z, so a test sees which camera a view kept.
void camera_follow(const car_record *car) {
    Note("camera_follow");
    ++view_record.position.x;
    view_record.position.z = car == &player_cars[1] ? 1 : 0;
}
void camera_start_orbit(car_record *car, int32_t step) {
    Note("camera_start_orbit(%d)", (int)step);
    ++view_record.position.x;
    view_record.position.z = car == &player_cars[1] ? 1 : 0;
}
void setup_course_camera(int32_t row) { Note("setup_course_camera(%d)", (int)row); }
void set_car_view_window(const car_record *car) {
    Note("set_car_view_window(%d)", car == &player_cars[1] ? 1 : car == &player_cars[0] ? 0 : -1);
}

// ---- selection screens, car lists and records ----
RecordEntry total_record_table[RECORD_TABLE_ENTRIES];
RecordEntry lap_record_table[RECORD_TABLE_ENTRIES];
int32_t lap_times[RACE_LAPS];
uint16_t card_dialog_kind;
uint16_t card_slot_cursor;
int32_t mark_table[MARK_FILES] = {-1, -1, -1};
int32_t mark_value;
EmblemRecord mark_pictures[2];
int16_t entrant_cursor;
CarListEntry versus_car_lists[2][2][CAR_LIST_ENTRIES];
CarListEntry link_car_lists[2][2][CAR_LIST_ENTRIES];
uint8_t SelectionRows[SELECTION_ROWS][4];

// The code is a number in mixed steps: row 2, 3, 5 gives 320 + 120 + 5 = 445. It can be taken
// apart again as long as the second byte is below 4 and the third below 40.
int32_t pack_car_code(const uint8_t *row) { return row[0] * 160 + row[1] * 40 + row[2]; }
void unpack_car_code(uint8_t *row, int32_t code) {
    row[0] = (uint8_t)(code / 160);
    // The last digit may be taken modulo 40 straight from the code because 160 is a multiple of
    // 40: 445 gives 445 / 160 = 2, 125 / 40 = 3 and 445 % 40 = 5.
    row[1] = (uint8_t)(code % 160 / 40);
    row[2] = (uint8_t)(code % 40);
}
// The course of a choice is choice & 7 here (the game orders its courses
// through a table).
int32_t course_from_index(int32_t n) {
    // Asking for a course also sets the direction, so a lookup changes ReverseCourse each time.
    // Choice 10 gives course 2 in reverse; choice 2 gives the same course forwards.
    ReverseCourse = n > 7 ? 1 : 0;
    return n & 7;
}
int32_t count_slots(const CarListEntry *list) {
    // The count ends at the first code of -1, so entries behind a gap are not counted.
    int32_t n = 0;
    while (n < 8 && list[n].code != -1) ++n;
    // The ninth entry is read when the first eight are all filled, so such a list must have nine.
    // It counts if it holds GARAGE_BONUS_CAR; any other value there leaves the answer at 8.
    if (n == 8) return list[8].code == GARAGE_BONUS_CAR ? 9 : 8;
    return n;
}
void draw_course_marker(void) { Note("draw_course_marker"); }
void draw_course_info(int32_t choice, int32_t mode) { Note("draw_course_info(%d, %d)", (int)choice, (int)mode); }
void draw_select_arrows(int32_t x, int32_t y, int32_t half_width, int32_t style, int32_t value, int32_t minimum,
                        int32_t maximum) {
    Note("draw_select_arrows(%d, %d, %d, %d, %d, %d, %d)", (int)x, (int)y, (int)half_width, (int)style, (int)value,
         (int)minimum, (int)maximum);
}
void draw_spec_grid(int32_t row) { Note("draw_spec_grid(%d)", (int)row); }
void draw_result_title(int32_t step) { Note("draw_result_title(%d)", (int)step); }
void draw_result_backdrop(void) { Note("draw_result_backdrop"); }
void seq_fade_to(int32_t level, int32_t frames) { Note("seq_fade_to(%d, %d)", (int)level, (int)frames); }
void seq_silence(void) { Note("seq_silence"); }
int32_t dbg_printf(const char *format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // The finished text is passed as an argument and not as the format, so a percent sign in it is
    // not read as a conversion.
    Note("dbg_printf(%s)", line);
    return 1;
}
view_record_t *setup_draw_context(int32_t detail) {
    Note("setup_draw_context(%d)", (int)detail);
    return &view_record;
}
void reset_car_record(car_record *car) {
    memset(car, 0, sizeof *car);
    Note("reset_car_record(%d)", car == &player_cars[1] ? 1 : 0);
}
void set_car_dimensions(car_record *car) { Note("set_car_dimensions(%d)", car == &player_cars[1] ? 1 : 0); }
void car_update_pose(car_record *car) { Note("car_update_pose(%d)", car == &player_cars[1] ? 1 : 0); }
void race_init_with_next_job(void) { Note("race_init_with_next_job"); }
// A code of the layout's length whose letters spell the arguments' low bits
// ('A' + bits), logged with them.
int32_t encode_rank_code(int32_t course, int32_t car_code, int32_t time, int32_t flag, int32_t language,
                         char *destination) {
    Note("encode_rank_code(%d, %d, %d, %d, %d)", (int)course, (int)car_code, (int)time, (int)flag, (int)language);
    // The Japanese release has its own code length, so the region must be set before the call. The
    // destination needs room for that many letters and the closing zero.
    const int32_t letters = region_id == 1 ? RANK_CODE_LETTERS_JAPANESE : RANK_CODE_LETTERS;
    const uint32_t bits = (uint32_t)(course * 31 + car_code * 7 + time + flag + language);
    // Each letter comes from the same number shifted one bit further. Course 1, car code 2, time
    // 100 and zeros for the rest give 31 + 14 + 100 = 145, and the letters begin P (145 % 26 =
    // 15), U (72 % 26 = 20), K (36 % 26 = 10).
    for (int32_t k = 0; k < letters; ++k) destination[k] = (char)('A' + (bits >> k) % 26);
    destination[letters] = 0;
    return 0;
}

} // extern "C"

namespace kvmode {

// Call this before each test's own set-up, since it drops the job table, the scripted input and
// the log. The words not listed below, such as NumCars, computer_level and game_options, keep what
// an earlier test left in them.
void Reset() {
    g_h = Harness{};
    memset(draw_buffer, 0, sizeof draw_buffer);
    frame_count = 0;
    frame_half = 0;
    cur_frame = &draw_buffer[0];
    cur_ot = draw_buffer[0].ot[0];
    cur_ot_entries = OT_ENTRIES;
    prim_cursor = draw_buffer[0].prim_area;
    second_ot_on = 0;
    vsync_target = VSYNC_TARGET_MENU;
    // The words are set directly, without enter_job. Starting on the parked job lets frames run
    // before a test has entered a job of its own.
    job_mode = (uint16_t)(kParkedJob >> 8);
    job_state = (uint16_t)(kParkedJob & 0xFF);
    job_arg = 0;
    ModeFrame = 0;
    ScreenFrame = 0;
    next_job = setup_next_job = 0;
    GameModeType = 0;
    NumLaps = 0;
    CourseIndex = ReverseCourse = 0;
    screen_fade = 0;
    memset(&SelectionState, 0, sizeof SelectionState);
    race_phase = 0;
    race_paused = 0;
    pause_choice = 0;
    RaceTimeRemaining = 0;
    TotalRaceTime = -1;
    menu_cursor = 0;
    letterbox_height = 0;
    memset(&race_intro, 0, sizeof race_intro);
    memset(PlayerDisplayRpm, 0, sizeof PlayerDisplayRpm);
    memset(PlayerThrottleLoad, 0, sizeof PlayerThrottleLoad);
    RaceVoiceFlags = 0;
    memset(player_cars, 0, sizeof player_cars);
    memset(race_cars, 0, sizeof race_cars);
    memset(order_slots, 0, sizeof order_slots);
    // The order starts as slot 0 to slot 7; the pointers must be valid even with the slots
    // themselves cleared.
    for (int i = 0; i < 8; ++i) race_order[i] = &order_slots[i];
    lap_length = 0;
    lap_cue_flag = -1;
    memset(&view_scratch, 0, sizeof view_scratch);
    memset(pad_records, 0, sizeof pad_records);
    memset(total_record_table, 0, sizeof total_record_table);
    memset(lap_record_table, 0, sizeof lap_record_table);
    memset(gallery_unlocks, 0, sizeof gallery_unlocks);
    for (int32_t &t : lap_times) t = -1;
    card_dialog_kind = 0;
    card_slot_cursor = 0;
    for (int32_t &m : mark_table) m = -1;
    mark_value = 0;
    memset(mark_pictures, 0, sizeof mark_pictures);
    memset(SelectionRows, 0, sizeof SelectionRows);
    // The pools are unbound and their counts set to 0, so a mode that forgets init_memory_pools or
    // init_msg_lines finds no elements instead of those of the test before.
    area_window_pool = nullptr;
    stripe_box_pool = nullptr;
    icon_sprite_pool = nullptr;
    intro_item_pool = nullptr;
    widget_pool = nullptr;
    message_line_pool = nullptr;
    area_window_count = stripe_box_count = icon_sprite_count = intro_item_count = widget_count =
        message_line_count = 0;
    cd_read_ptr = work_base;
    SetRelease(0, 0);
}

void SetRelease(int32_t region, int32_t hz60) {
    // Any region but 1 is taken as 0. The record is looked up from the word just stored, so the
    // two always agree after this call; the frame rate is set apart from them.
    region_id = region == 1 ? 1 : 0;
    region_record = region_row(region_id);
    video_60hz = hz60 ? 1 : 0;
}

// A second function for the same job replaces the first. An empty function counts as no entry, so
// Frames reports a failure when it gets to that job.
void Job(uint16_t job, JobFn fn) { g_h.jobs[job] = fn; }

void Enter(uint16_t job, uint16_t arg) {
    // enter_job clears job_arg, so the argument has to be stored after it.
    enter_job(job);
    job_arg = arg;
}

// The new buttons replace the held ones, so 0 lets go of everything, while Press adds to what is
// already waiting for the next frame.
void Hold(int port, uint16_t buttons) { g_h.hold[port & 1] = buttons; }
void Press(int port, uint16_t buttons) { g_h.press[port & 1] |= buttons; }
void PadKind(int port, uint8_t kind) { g_h.kind[port & 1] = kind; }

void Frames(int n) {
    for (int i = 0; i < n; ++i) {
        for (int port = 0; port < 2; ++port) {
            // The pads come before the job, so a button given between two Frames calls is seen as
            // an edge by the very next job run.
            PadUpdate(port, (uint16_t)(g_h.hold[port] | g_h.press[port]));
            g_h.press[port] = 0;
        }
        // The buffer follows the frame count before it is raised: frame 0 draws into buffer 0,
        // frame 1 into buffer 1, frame 2 into buffer 0 again.
        frame_half = (uint32_t)frame_count & 1;
        cur_frame = &draw_buffer[frame_half];
        cur_ot = cur_frame->ot[0];
        cur_ot_entries = OT_ENTRIES;
        ClearOTagR(cur_frame->ot[0], OT_ENTRIES);
        ClearOTagR(cur_frame->ot[1], OT_ENTRIES);
        // The area is handed out anew each frame, so a packet lasts until its buffer comes round
        // again two frames later.
        prim_cursor = cur_frame->prim_area;
        // The job is read once before it runs. When it enters another job, that one runs in the
        // next frame, and the log line names the job that ran, not the one it chose.
        const uint16_t job = (uint16_t)(job_mode << 8 | (job_state & 0xFF));
        Note("job %d.%d", (int)job_mode, (int)job_state);
        auto it = g_h.jobs.find(job);
        if (it != g_h.jobs.end() && it->second) {
            it->second();
        } else if (job != kParkedJob) {
            // A job outside the table marks the test as failed but the frames go on, so a wrong
            // turn in the job order can bring the same failure once a frame.
            ADD_FAILURE() << "no job " << (int)job_mode << "." << (int)job_state << " in the test's job table";
        }
        ++frame_count;
    }
}

void LoaderCalls(int n) {
    g_h.loader_calls_needed = n;
    // The calls made so far are forgotten, so the next load needs the full n calls; with n of 1 or
    // less it is done at once.
    g_h.loader_calls = 0;
}

void Freeze(bool frozen) { g_h.frozen = frozen; }
void RandomValues(const std::vector<int32_t> &values) {
    // The list is copied and read from its start, so values left over from an earlier script are
    // dropped.
    g_h.random = values;
    g_h.random_next = 0;
}

// This is the live log and not a copy: a reference kept by a test goes on growing with later
// frames and is emptied by ClearLog or Reset.
std::vector<std::string> &Log() { return g_h.log; }
void ClearLog() { g_h.log.clear(); }

// Put the bracket in the prefix to pick out one call: draw_time_left also finds
// draw_time_left_view, while draw_time_left( does not.
std::vector<std::string> Calls(const std::string &prefix) {
    std::vector<std::string> out;
    for (const std::string &s : g_h.log)
        if (s.compare(0, prefix.size(), prefix) == 0) out.push_back(s);
    return out;
}

std::string Joined() {
    std::string out;
    for (const std::string &s : g_h.log) {
        if (!out.empty()) out += "; ";
        out += s;
    }
    return out;
}

std::string JoinedOf(std::initializer_list<const char *> prefixes) {
    std::string out;
    // The result keeps the order of the log, whatever the order of the prefixes. An entry that
    // fits several prefixes is added once, because the search stops at the first match.
    for (const std::string &s : g_h.log)
        for (const char *prefix : prefixes)
            if (s.rfind(prefix, 0) == 0) {
                out += (out.empty() ? "" : "; ") + s;
                break;
            }
    return out;
}

uint16_t JobNow() { return (uint16_t)(job_mode << 8 | job_state); }

void IdleJobs(std::initializer_list<uint16_t> jobs) {
    for (uint16_t job : jobs) Job(job, [] {});
}

void Tap(uint16_t buttons) {
    Press(0, buttons);
    // The second frame lets the buttons go. Without it a second tap would find them still down and
    // make no new press edge.
    Frames(2);
}

void Taps(uint16_t buttons, int n) {
    for (int i = 0; i < n; ++i) Tap(buttons);
}

int FramesUntilJob(uint16_t job, int limit) {
    for (int n = 1; n <= limit; ++n) {
        // At least one frame is run, so a job that is current at the start does not count by
        // itself. The answer is the number of frames run, or -1 when the limit passes first.
        Frames(1);
        if (JobNow() == job) return n;
    }
    return -1;
}

bool Logged(const std::string &call) { return Count(call) > 0; }

int Count(const std::string &call) {
    int n = 0;
    // The whole entry must match, arguments included, so play_se(1) does not count play_se(12);
    // Calls is the one that takes a prefix.
    for (const std::string &s : g_h.log) n += s == call ? 1 : 0;
    return n;
}

} // namespace kvmode
