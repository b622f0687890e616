// The grand prix's entry screen (jobs 1.15 and 1.16) and its drawers.
#include "game/ui/entry_screen.h"

#include <string.h>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/implementer_data.h"
#include "game/core/loaders.h"
#include "game/core/race_init.h"
#include "game/core/scene_setup.h"
#include "game/core/work_memory.h"
#include "game/game_globals.h"
#include "game/race/camera.h"
#include "game/race/car_record.h"
#include "game/race/controls.h"
#include "game/render3d/cloth_flag.h"
#include "game/render3d/dot_logo.h"
#include "game/render3d/view_record.h"
#include "game/saves/save_data.h"
#include "game/sound/sound.h"
#include "game/ui/area_window.h"
#include "game/ui/car_showcase.h"
#include "game/ui/menu_frame.h"
#include "game/ui/menu_packets.h"
#include "game/ui/prim2d.h"
#include "game/ui/screen_setups.h"
#include "game/ui/selection_panels.h"
#include "game/ui/text.h"
#include "nubo/libgte.h"

namespace {

using namespace menu_packets;

constexpr uint16_t kRunJob = 0x0110, kRaceJob = 0x0111, kShowcaseJob = 0x0121;
// The restart value lies above every frame threshold used here, so a wrapped counter repeats
// neither the window layout nor the fade-in. 4096 and the 0x80000 it replaces are both multiples
// of 64, which keeps the strip's pulse in phase.
constexpr int32_t kModeFrameLimit = 0x7FFFF, kModeFrameRestart = 4096;
constexpr int32_t kEdgeConfirm = 2;
constexpr int32_t kFadeFrames = 32, kFadePage = 0x45;
constexpr int32_t kJapanese = 1;
constexpr int32_t kScreenWidth = 320, kScreenHeight = 512, kScreenHeightJapanese = 480;
constexpr CVECTOR kDark = {8, 8, 8, 0};
constexpr int32_t kPage = 74, kClutHeader = 11817, kClutLabel = 11816;
constexpr int32_t kStripY = 400, kStripFirstX = 44, kMarkWidth = 8, kMarkHeight = 28, kGrey = 128;
constexpr int32_t kFlagFromLevel = 4, kGaugeAfter = 60;
constexpr int32_t kWordRightStep = 144;

// The values of job_arg in the run job. Without a new car the path is kWait, kLeave, kFadeOut;
// with one, kLobbyData and kLobbyWait come between kWait and kLeave.
enum : int32_t { kWait = 0, kLeave = 1, kLobbyData = 3, kLobbyWait = 4, kFadeOut = 5 };

struct EntryState {
    uint8_t *saved_cursor;   // the work position kept across the showcase's loads
};
EntryState g_entry;

int32_t ScreenHeight() { return region_id == kJapanese ? kScreenHeightJapanese : kScreenHeight; }
// Picks the frame count for the video rate so that both last equally long: 180 or 150 frames are 3
// seconds, 450 or 375 are 7.5 seconds.
int32_t Frames60(int32_t at60, int32_t at50) { return video_60hz ? at60 : at50; }
bool Confirm() { return pad_records[0].edges[kEdgeConfirm] != 0; }
bool NewCar() { return SelectionState.panel_state == ENTRY_NEW_CAR; }

// The scene's lights: set 2 and three times the value above level 6, else
// set (level - 1) / 2; the value by opponent band. A level or band outside
// its range takes the nearest.
void SetupLights() {
    static const int32_t kBandValue[4] = {30, 25, 20, 15};
    int32_t level = SelectionState.level, band = SelectionState.opponent_band;
    level = level < 0 ? 0 : level > 15 ? 15 : level;
    band = band > 3 ? 3 : band;
    const int32_t value = kBandValue[band];
    if (level > 6) init_bg_lights(2, value * 3);
    else init_bg_lights((level - 1) / 2, value);
}

// A full-screen rectangle, as four quarters: a tile is at most 511 lines.
void FullScreen(P_TAG *entry, CVECTOR c) {
    prim_cursor = (uint8_t *)add_tile4(entry, prim_cursor, 0, 0, kScreenWidth, ScreenHeight(), c.r, c.g, c.b);
}

void LayOutWindows() {
    for (int32_t n = 0; n < ENTRY_WINDOWS; n++) {
        const int16_t *w = entry_windows[n];
        init_area_window(n, w[0], w[1], w[2], w[3], 0, AREA_WINDOW_FREE);
        // The pool may hold fewer windows than the table has rows, so direct access stops at its
        // count.
        if (n >= area_window_count) continue;
        area_window &a = area_window_pool[n];
        a.state = (n == 1 || n == 7) ? AREA_WINDOW_FROM_MIDDLE : AREA_WINDOW_PREPARE;
        a.start = 1;
    }
}

// Links a drawing area that clips to the window's current rectangle. It must be called after the
// primitives it is to clip, since later links into an entry are drawn first.
void WindowArea(int32_t n) {
    if (n >= area_window_count) return;
    const area_window &a = area_window_pool[n];
    Area(&cur_ot[0], a.x, a.y, a.width, a.height);
}

} // namespace

extern "C" {

// Each row is x, y, width, height. Windows 2 to 6 are the ones draw_row_labels handles from
// draw_entry_screen; window 6 gets only the line.
const int16_t entry_windows[ENTRY_WINDOWS][4] = {
    {36, 48, 254, 50}, {40, 400, 240, 30}, {36, 344, 254, 22}, {40, 376, 42, 18},
    {112, 376, 42, 18}, {184, 376, 94, 18}, {36, 332, 254, 4}, {40, 80, 240, 320},
};
// The gap before each mark, added to the mark's width of 8. The first value is not used, as mark 0
// sits at the fixed start; the marks fall at x 44, 72, 116, 144, 188, 216, 240 and 268.
const int16_t entry_strip_offsets[ENTRY_STRIP_MARKS] = {4, 20, 36, 20, 36, 20, 16, 20};

// Marks below the level are steady grey, the mark at the level pulses, and later ones are not
// drawn. Level 3 gives grey marks at 44, 72 and 116 and a pulsing one at 144. Above 7 the whole
// strip is grey, and a negative level draws nothing.
void draw_event_strip(void) {
    const int32_t n = SelectionState.level;
    if (n < 0) return;
    const int32_t grey_marks = n > 7 ? ENTRY_STRIP_MARKS : n;
    int32_t x = kStripFirstX;
    for (int32_t k = 0; k < ENTRY_STRIP_MARKS; k++) {
        if (k > 0) x += kMarkWidth + entry_strip_offsets[k];
        if (k > grey_marks || (k == grey_marks && n > 7)) break;
        int32_t level = kGrey;
        // rsin has 4096 steps to the circle and a peak of 4096, so the pulse repeats every 64
        // frames and stays between 127 and 255, inside a byte.
        if (k == grey_marks) level = 191 + rsin(ModeFrame * 64) / 64;
        Tile(&cur_ot[0], x, kStripY, kMarkWidth, kMarkHeight, CVECTOR{(uint8_t)level, (uint8_t)level, (uint8_t)level, 0},
             false);
    }
}

// Draws five windows from first on: a line at the bottom of each, and a label in the first four.
// Row 18 reads pieces 144 to 147 of the region's table. A cell holds u, v, width and height, and
// width 0 means no label.
void draw_row_labels(int32_t row, int32_t first) {
    const int32_t layout = region_id == kJapanese ? 1 : 0;
    for (int32_t n = first; n <= first + 4; n++) {
        if (n < 0 || n >= area_window_count) continue;
        const area_window &a = area_window_pool[n];
        // The line is 248 wide even in the narrow windows; the drawing area linked at the end of
        // the loop cuts it to size.
        Tile(&cur_ot[0], a.x, a.y + a.height - 2, 248, 2, kDark, false);
        const int32_t piece = row * 8 + n - first;
        if (n < first + 4 && row >= 0 && row < ENTRY_LABEL_ROWS) {
            const uint8_t *cell = entry_row_labels[layout][piece];
            if (cell[2] != 0)
                prim_cursor = (uint8_t *)add_sprite_page(&cur_ot[0], prim_cursor, a.x, a.y, cell[2], cell[3], cell[0],
                                                          cell[1], kPage, kClutLabel, 0, 128);
        }
        WindowArea(n);
    }
}

void draw_entry_screen(int32_t frame) {
    // The run job raises ModeFrame before drawing, so its first frame is 1. That frame only lays
    // the windows out; stepping and drawing them start with frame 2.
    if (job_arg == kWait && frame <= 1) {
        LayOutWindows();
        return;
    }
    for (int32_t n = 0; n < ENTRY_WINDOWS; n++) update_area_window(n);
    // Being linked before the other packets of this function, this is drawn after them and
    // restores the full-screen drawing area that the window areas narrowed.
    Area(&cur_ot[0], 0, 0, kScreenWidth, ScreenHeight());
    Tile(&cur_ot[0], 36, 96, 248, 2, kDark, false);
    if (area_window_count > 0) {
        const area_window &w = area_window_pool[0];
        prim_cursor = (uint8_t *)add_sprite_page(&cur_ot[0], prim_cursor, w.x + 24, w.y, 28, 32, 124, 60, kPage,
                                                  kClutHeader, 0, 128);
        prim_cursor = (uint8_t *)add_sprite_page(&cur_ot[0], prim_cursor, w.x + 56, w.y, 168, 32, 0, 0, kPage,
                                                  kClutLabel, 0, 128);
    }
    // Linked last, drawn first: the header and the line under it are drawn
    // inside window 0's drawing area, as each row label inside its own;
    // without it they would be drawn inside window 2's, the area drawn just
    // before them, and never show.
    WindowArea(0);
    draw_row_labels(18, 2);
    if (area_window_count > 1) {
        const area_window &w = area_window_pool[1];
        prim_cursor = (uint8_t *)draw_word_sprites(14, &cur_ot[0], prim_cursor, w.x, w.y, 128);
        prim_cursor = (uint8_t *)draw_word_sprites(16, &cur_ot[0], prim_cursor, w.x, w.y, 128);
        prim_cursor = (uint8_t *)draw_word_sprites(15, &cur_ot[0], prim_cursor, w.x + kWordRightStep, w.y, 128);
        prim_cursor = (uint8_t *)draw_word_sprites(17, &cur_ot[0], prim_cursor, w.x + kWordRightStep, w.y, 128);
    }
    draw_event_strip();
    // The word pictures and the strip lie in window 1, below window 7's
    // drawing area: they are drawn inside window 1's.
    WindowArea(1);
    WindowArea(7);

    if (SelectionState.level >= kFlagFromLevel) {
        camera_update_matrix();
        // The projection centre follows the region's screen height, and these settings have to be
        // in place before the flag is projected.
        SetGeomOffset(kScreenWidth / 2, ScreenHeight() / 2);
        SetGeomScreen(256);
        Area(&cur_ot[1], 0, 0, kScreenWidth, ScreenHeight());
        draw_wave_flag(0, &cur_ot[1], 1);
    }
    if (frame > kGaugeAfter) {
        const bool open = area_window_count > 0 && area_window_pool[0].state == AREA_WINDOW_OPEN;
        // The gauge starts at frame 61 with the value 2 and grows by 2 a frame. It gets 0 as long
        // as window 0 is not fully open.
        draw_lobby_gauge(open ? frame * 2 - 120 : 0);
    }
}

void draw_entry_background(int32_t frame) {
    CVECTOR c = {255, 189, 0, 0};
    // Fades in from the dark grey the init job fills the screen with. Frame 0 gives exactly (8, 8,
    // 8), frame 1 gives (15, 13, 7) and frame 31 (247, 183, 0); the formula would reach the final
    // (255, 189, 0) at frame 32, where the constant takes over.
    if (frame < kFadeFrames) {
        const int32_t f = frame < 0 ? 0 : frame;
        c.r = (uint8_t)((f * 247 + 256) / 32);
        c.g = (uint8_t)((f * 181 + 256) / 32);
        c.b = (uint8_t)((32 - f) / 4);
    }
    FullScreen(&cur_ot[ENTRY_BACKGROUND_ENTRY], c);
}

void entry_lobby_init(void) {
    alloc_motion_items(message_buffer, 1);
    init_motion_item(0, 0, 3, 240, 160);
    ViewPosition &view = view_record.position;
    memset(&view, 0, sizeof view);
    view.pitch = 1024;
    if (motion_item_count > 0) {
        motion_item &flag = motion_item_pool[0];
        flag.z = 26;
        flag.angle_x = 96;
        flag.angle_y = -272;
        flag.angle_z = -352;
    }
    advance_progress();
    ModeFrame = 0;
    ScreenFrame = 0;
    vsync_target = 128;
    reset_job_counters();
    // Clears a cursor kept from an earlier visit, so the fade-out cannot restore an old position.
    g_entry = EntryState{};
    // Only the new-car path loads data here, so only it resets the pools and moves the read
    // position to hub_mark, if that is set. Otherwise cd_read_ptr stays as the previous screen
    // left it.
    if (NewCar()) {
        init_track_grid();
        clear_screen_state();
        init_memory_pools();
        if (hub_mark) cd_read_ptr = hub_mark;
    }
    menu_frame_state.state = 0;
    FullScreen(&cur_ot[0], kDark);
    enter_job(kRunJob);
}

void entry_lobby_run(void) {
    if (++ModeFrame > kModeFrameLimit) ModeFrame = kModeFrameRestart;
    const int32_t frame = ModeFrame;
    switch (job_arg) {
    case kWait:
        if (!NewCar()) {
            // Confirm is ignored for the first 3 seconds, and after 7.5 seconds the screen leaves
            // by itself.
            if (frame >= Frames60(180, 150) && (Confirm() || frame >= Frames60(450, 375))) job_arg = kLeave;
        } else if (load_car(0, 1)) {
            reset_car_record(&player_cars[0]);
            // Taken after the car has loaded and before the lobby data, so restoring it later
            // keeps the car and lets the showcase overwrite the lobby data.
            g_entry.saved_cursor = cd_read_ptr;
            SetupLights();
            set_load_target(cd_read_ptr);
            job_arg = kLobbyData;
        }
        break;
    case kLobbyData:
        // The loader is called again each frame until it reports success; the screen keeps drawing
        // meanwhile.
        if (load_netlobby(SelectedTeamIndex, SelectedMakerIndex)) job_arg = kLobbyWait;
        break;
    case kLobbyWait:
        // The time is counted from the start of the screen, not from the end of loading. If
        // loading took longer than 7.5 seconds, the screen leaves on the first frame in this
        // state.
        if (Confirm() || frame >= Frames60(450, 375)) {
            cd_music_init();
            cd_music_select(0, 1);
            job_arg = kLeave;
        }
        break;
    // Takes one frame to set the fade up; the first step down happens on the next call.
    case kLeave:
        job_arg = kFadeOut;
        screen_fade = kFadeFrames;
        break;
    case kFadeOut:
        --screen_fade;
        // The strength runs from 8 on the first step, with screen_fade at 31, to 256 on the last,
        // with screen_fade at 0.
        prim_cursor = (uint8_t *)add_screen_fade(cur_ot, (kFadeFrames - screen_fade) * 8, kFadePage);
        // Linked after the fade and therefore drawn before it, so the fade covers the whole screen
        // and not just the last window's area.
        Area(&cur_ot[0], 0, 0, kScreenWidth, ScreenHeight());
        if (screen_fade <= 0) {
            if (!NewCar()) {
                enter_job(kRaceJob);
            } else {
                // The pools are reset first and the saved position is put back afterwards; the
                // other way round, the reset could undo it. The music selected in kLobbyWait
                // starts only now, once the screen is dark.
                init_memory_pools();
                if (g_entry.saved_cursor) cd_read_ptr = g_entry.saved_cursor;
                cd_music_play(0);
                showcase_reset();
                enter_job(kShowcaseJob);
                // The pools now belong to the showcase: the entry screen's
                // windows are not stepped in them.
                return;
            }
        }
        break;
    default:
        break;
    }
    draw_entry_screen(frame);
    draw_entry_background(frame);
}

} // extern "C"
