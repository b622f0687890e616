// The boot and title flow: the first job of the frame loop, the start-up
// logo that fades in and out while the sound set and the save data load,
// the picture show after the grand prix's last event, the picture screen
// between grand-prix events, the epilogue title, and the job that does
// nothing.
#include "game/ui/title_flow.h"

#include <string.h>

#include "game/core/disc_read.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/job_table.h"
#include "game/core/loaders.h"
#include "game/core/pack_file.h"
#include "game/core/scene_setup.h"
#include "game/core/work_memory.h"
#include "game/game_globals.h"
#include "game/race/controls.h"
#include "game/render3d/lit_model.h"
#include "game/render3d/view_record.h"
#include "game/saves/save_data.h"
#include "game/sound/sound.h"
#include "game/ui/card_dialog.h"
#include "game/ui/main_menu.h"
#include "game/ui/menu_frame.h"
#include "game/ui/prim2d.h"
#include "game/ui/screen_neighbours.h"
#include "game/ui/title_backdrop.h"
#include "game/ui/screen_setups.h"
#include "sdk/libgpu.h"

namespace {

// Runs the boot and title-flow screens as frame-loop jobs, where an init function sets a state
// variable and enters the job whose run function advances it once a frame. The start-up logo waits
// on the loaders. The picture show and the picture screen read their files, bring images up on a
// frame schedule, wait for the confirm button and fade out, and the epilogue title runs the
// backdrop until its course is loaded. They share cd_read_ptr, prim_cursor and screen_fade, and
// screen_fade counts differently in the two picture screens, so each init must set its own
// starting value.
constexpr int32_t kEdgeConfirm = 2;
constexpr int32_t kMenuFrameFlags = 0x1000C;

bool Japanese() { return region_id == 1; }
bool Confirm() { return pad_records[0].edges[kEdgeConfirm] != 0; }

// A brightness channel 0..128 moving by its step.
struct Channel {
    int32_t level, step;
};

// The step survives at either end and only the clamp holds the level there, so a channel leaves
// its end as soon as the step changes sign. At step 4 it takes 32 frames to go from 0 to 128.
void StepChannel(Channel &c, int32_t top) {
    c.level += c.step;
    if (c.level < 0) c.level = 0;
    if (c.level > top) c.level = top;
}

// The bar: brightness, length fraction 0..4096 and step. A rising step
// lengthens it at full brightness; a falling one darkens it.
struct Bar {
    int32_t level, fraction, step;
};

// The sign of the step picks the field that moves. A step of 512 reaches the full 4096 in 8
// frames; a step of -4 takes brightness from 128 to 0 in 32 and leaves the length alone. Step 0
// freezes both.
void StepBar(Bar &b) {
    if (b.step > 0) {
        b.level = 128;
        b.fraction += b.step;
        if (b.fraction > 4096) b.fraction = 4096;
    } else if (b.step < 0) {
        b.level += b.step;
        if (b.level < 0) b.level = 0;
    }
}

uint32_t Packed(int32_t x, int32_t y) { return (uint32_t)(uint16_t)x | (uint32_t)y << 16; }

void DrawModeWord(int32_t entry, int32_t page) {
    prim_cursor = (uint8_t *)add_drawmode(ot_entry(cur_ot, OT_ENTRIES, entry), prim_cursor, page);
}

// ---- picture show ----

struct PictureShow {
    int32_t frame;
    Channel channels[10];
    Bar bar;
    Channel light;      // 0..4096
    int32_t turn;
    SVECTOR angles;
    int32_t travel;     // 4096..0
    const uint8_t *model;
};

PictureShow show;
int32_t show_state;
uint8_t *show_files[3];

// The files of the series: n + 1 (images), 20 (one image), n + 10 (the
// model). A series index outside 0..8 (card or replay data) reads series 0.
int32_t ShowFile(int32_t which) {
    int32_t n = SelectionState.series;
    if (n > 8) n = 0;
    // Series 3 reads files 4, 20 and 13.
    const int32_t numbers[3] = {n + 1, 20, n + 10};
    return get_pack_file_no(0, numbers[which]);
}

constexpr int32_t kJapaneseShowFrames[10] = {8, 32, 52, 64, 76, 88, 100, 112, 124, 148};
constexpr int16_t kShowModelRect[4] = {96, 48, 128, 160};   // ours: the model's screen window

void ShowLoad() {
    // States 0 to 5 pair up by file: even ones request a read, odd ones wait for it. State 3
    // therefore waits for file 1.
    const int32_t which = show_state / 2;
    if ((show_state & 1) == 0) {
        show_files[which] = cd_read_ptr;
        // A refused request leaves the state alone, so it is tried again next frame.
        if (cd_read_file(ShowFile(which), cd_read_ptr)) ++show_state;
        return;
    }
    const int32_t bytes = cd_read_bytes();
    if (bytes == 0) return;
    // Moves the read pointer past this file, rounded up to 8 bytes, so the next one cannot
    // overwrite it; 1001 bytes take up 1008.
    cd_read_ptr = work_room(show_files[which], (size_t)bytes, "picture show file") + ((bytes + 7) & ~7);
    if (which == 0) load_tex_images(show_files[0]);
    if (which == 1) load_tex_image(show_files[1]);
    ++show_state;
    if (which == 2) {
        setup_draw_context(3);
        show = PictureShow{};
        show.travel = 4096;
        show.model = show_files[2];
        // The lit model is drawn only when it passes its check.
        const bool sound = validate_lit_model(show.model, (size_t)bytes) == nullptr;
        extra_model = sound ? show.model : nullptr;
        extra_model_bytes = sound ? (size_t)bytes : 0;
        show_state = 6;
    }
}

void ShowFrame() {
    if (show_state == 6) {
        if (Japanese()) {
            for (int32_t i = 0; i < 10; ++i)
                if (show.frame == kJapaneseShowFrames[i]) show.channels[i].step = 4;
            if (show.frame == 136) show.bar.step = 512;
            // The last channel starts at frame 148 and gets its 32nd step at frame 179, so the
            // confirm button is not read until every image is at full brightness. The shorter
            // schedule below works the same way: 32 + 31 = 63.
            if (show.frame > 179) {
                set_menu_guide(1, 1, 0);
                show_state = 7;
            }
        } else {
            if (show.frame == 8) show.channels[0].step = 4;
            if (show.frame == 32) show.channels[1].step = 4;
            if (show.frame > 63) show_state = 7;
        }
    } else if (screen_fade == 0 && Confirm()) {
        for (Channel &c : show.channels) c.step = -4;
        show.bar.step = -4;
        if (Japanese()) show.light.step = -64;
        screen_fade = 4;
    }
    show.turn -= 4;
    ++show.frame;
    const int32_t channels = Japanese() ? 10 : 2;
    for (int32_t i = 0; i < channels; ++i) StepChannel(show.channels[i], 128);
    StepBar(show.bar);
    StepChannel(show.light, 4096);
    if (show.travel > 0) show.travel -= 32;
    if (show.travel < 0) show.travel = 0;
    for (int32_t i = 0; i < channels; ++i) draw_opening_sprite(show.channels[i].level, 37 + i);
    DrawModeWord(1, 0x2A);
    if (Japanese()) draw_bar_tile(show.bar.level, 216, Packed(32, 264), show.bar.fraction);
    if (show.light.level != 0) {
        show.angles.vy = (int16_t)show.turn;
        MATRIX m = {};
        RotMatrix(&show.angles, &m);
        m.t[2] = 1024 + show.travel / 2;
        const int32_t position[3] = {m.t[0], m.t[1], m.t[2]};
        if (extra_model) draw_tall_image(position, &m, kShowModelRect, show.light.level >> 4);
    }
    DrawModeWord(OT_FIRST, 0);
}

// ---- picture screen ----

struct PictureScreen {
    int32_t frame;
    Channel channels[9];
    Bar bar;
    Channel sparkle;
    int32_t sparkle_counter;
};

PictureScreen picture;
int32_t picture_state;
uint8_t *picture_file;

constexpr int32_t kJapanesePictureFrames[7] = {8, 32, 52, 64, 76, 88, 100};

void PictureSchedule() {
    if (Japanese()) {
        for (int32_t i = 0; i < 7; ++i)
            if (picture.frame == kJapanesePictureFrames[i]) picture.channels[i].step = 4;
        if (picture.frame == 112) picture.bar.step = 512;
        if (picture.frame == 124) picture.channels[7].step = 4;
        // As in the picture show, the limit is the frame on which the last channel, started at
        // 124, reaches 128.
        if (picture.frame > 155) picture_state = 8;
    } else {
        if (picture.frame == 8) picture.channels[0].step = 4;
        if (picture.frame == 32) picture.channels[1].step = 4;
        if (picture.frame > 63) picture_state = 8;
    }
}

void PictureLeave() {
    set_menu_guide(1, 1, 0);
    // Counts down, unlike the picture show's fade. The initial -1 means no exit has been asked
    // for; confirm sets 64, and the overlay then grows by 4 a frame from 4 to 256. While it runs
    // the button is not read, so the fade cannot restart.
    if (screen_fade > 0) {
        --screen_fade;
        prim_cursor = (uint8_t *)add_screen_fade(cur_ot, (64 - screen_fade) * 4, 0x40);
        if (screen_fade == 0) enter_job(0x0103);
    } else if (Confirm()) {
        screen_fade = 64;
        // The music fade is given the same 64 as the screen fade, so both are set going together.
        cd_music_fade(0, 64);
    }
}

void PictureDraw() {
    // The Japanese layout uses channel 7 as well, which the schedule starts separately from its
    // table of seven.
    const int32_t channels = Japanese() ? 8 : 2;
    for (int32_t i = 0; i < channels; ++i) StepChannel(picture.channels[i], 128);
    StepChannel(picture.sparkle, 128);
    StepBar(picture.bar);
    for (int32_t i = 0; i < channels; ++i) draw_opening_sprite(picture.channels[i].level, 47 + i);
    draw_sparkle_cells(picture.sparkle.level, picture.sparkle_counter++);
    if (Japanese()) draw_bar_tile(picture.bar.level, 240, Packed(32, 232), picture.bar.fraction);
    DrawModeWord(1, 0x2A);
    update_ui_frame(kMenuFrameFlags);
    ++picture.frame;
}

// ---- epilogue ----

int32_t epilogue_state;

// The European layout's black 320 x 512 tile behind the start-up logo. A
// packet linked into an entry is drawn before those linked there earlier,
// so the tile goes in after the logo's sprites: linked first, it would be
// drawn over them and hide the logo.
void BlackBehindTheLogo() {
    if (Japanese()) return;
    prim_cursor = (uint8_t *)add_tile(ot_entry(cur_ot, OT_ENTRIES, 0), prim_cursor, 0, 0, 320, 256, 0, 0, 0);
    prim_cursor = (uint8_t *)add_tile(ot_entry(cur_ot, OT_ENTRIES, 0), prim_cursor, 0, 256, 320, 256, 0, 0, 0);
}

} // namespace

extern "C" {

int32_t logo_level;

void title(void) {
    // The display stays dark until startup_logo_step turns it on.
    SetDispMask(0);
    cd_read_ptr = screen_mark;
    init_trans_screen();
    card_dialog_state = 0;
    // Argument 0 is used once here; title_wait then calls with 1 each frame until the result is 1.
    load_save_data(0);
    vsync_target = VSYNC_TARGET_MENU;
    ModeFrame = 0;
    loader_step = 0;
    attract_alternation = 0;
    // title_wait enters this job when the logo is done, so it has to be set before the wait
    // begins.
    next_job = 0x0203;
    enter_job(0x0102);
}

void title_wait(void) {
    // The logo's counter does not move until the sound set is in, so its timing starts from there.
    if (load_sound_set() != 1) return;
    ++ModeFrame;
    const int32_t ready = load_save_data(1) == 1;
    if (startup_logo_step(ready) != 1) return;
    // Read only now because the logo cannot finish before the save data has reported ready.
    set_channel_mode(game_options.mono);
    enter_job(next_job);
}

int32_t startup_logo_step(int32_t ready) {
    const int32_t first = Japanese() ? 2 : 3;
    ++logo_counter;
    // The first one or two frames draw at most the black tiles, with the display still off.
    if (logo_counter < first) {
        BlackBehindTheLogo();
        return 0;
    }
    if (logo_counter == first) {
        SetDispMask(1);
        logo_level = 0;
    }
    int32_t done = 0;
    if (logo_counter <= 85) {
        // Rises by 3 a frame, to 249 in the European layout or 252 in the Japanese one by frame
        // 85; the hold that follows then sets 255.
        logo_level += 3;
    } else if (logo_counter <= 95) {
        logo_level = 255;
    } else if (ready) {
        // Falls from 255 to 0 between frames 96 and 180. The step reports done at frame 182, after
        // the logo has gone.
        logo_level -= 3;
        if (logo_counter > 181) done = 1;
    } else {
        // Undoes this frame's increment, so the counter waits at 95 with the logo fully lit for as
        // long as loading takes.
        --logo_counter;
    }
    if (logo_level < 0) logo_level = 0;
    if (logo_level > 255) logo_level = 255;
    P_TAG *const near = ot_entry(cur_ot, OT_ENTRIES, 0);
    prim_cursor = (uint8_t *)add_sprite_page(near, prim_cursor, 100, 196, 120, 32, 0, 0, 44, 0x3FF0, 0, logo_level);
    prim_cursor = (uint8_t *)add_sprite_page(near, prim_cursor, 220, 196, 8, 16, 0, 32, 44, 0x3FF0, 0, logo_level);
    prim_cursor = (uint8_t *)add_sprite_page(near, prim_cursor, 100, 236, 124, 24, 128, 0, 44, 0x3FB0, 0, logo_level);
    BlackBehindTheLogo();
    return done;
}

void picture_show_init(void) {
    vsync_target = VSYNC_TARGET_MENU;
    init_memory_pools();
    set_menu_guide(0, 1, 0);
    update_ui_frame(kMenuFrameFlags);
    RECT area = {448, 0, 128, 320};
    ClearImage2(&area, 0, 0, 0);
    show_state = 0;
    screen_fade = 0;
    enter_job(0x0004);
}

void picture_show_run(void) {
    update_ui_frame(kMenuFrameFlags);
    if (screen_fade > 0) {
        // Starts at the 4 set by ShowFrame and passes 255 on the 63rd frame. The early return then
        // keeps the show from drawing after the next job has been entered.
        screen_fade += 4;
        if (screen_fade > 255) {
            reset_job_counters();
            enter_job(0x010B);
            return;
        }
        prim_cursor = (uint8_t *)add_screen_fade(cur_ot, screen_fade, 0x40);
    }
    if (show_state < 6)
        ShowLoad();
    else
        ShowFrame();
}

void picture_screen_init(void) {
    picture_state = 0;
    screen_fade = -1;
    enter_job(0x0006);
}

// Leads into the same job as picture_screen_init, with the mode's frame count cleared and one menu
// frame drawn first.
void reload_front_end(void) {
    ModeFrame = 0;
    update_ui_frame(kMenuFrameFlags);
    picture_state = 0;
    screen_fade = -1;
    enter_job(0x0006);
}

void picture_screen_run(void) {
    switch (picture_state) {
    case 0:
        // cd_read_ptr is not moved past this file, so the next read may overwrite it. That is fine
        // because the data is used once, for the image upload in state 2.
        picture_file = cd_read_ptr;
        if (cd_read_file(get_pack_file_no(0, 21), cd_read_ptr)) picture_state = 1;
        return;
    case 1:
        if (cd_read_bytes() != 0) picture_state = 2;
        return;
    case 2:
        // The music is started only after the file read has finished.
        cd_music_init();
        cd_music_select(0, 36);
        cd_music_play(0);
        load_tex_images(picture_file);
        picture = PictureScreen{};
        // The sparkle rises from the first drawn frame, outside the schedule, and is full after 16
        // frames.
        picture.sparkle.step = 8;
        picture_state = 7;
        break;
    case 7:
        PictureSchedule();
        break;
    default:
        PictureLeave();
        // PictureLeave may just have entered the next job, in which case this one must not draw
        // another frame.
        if (job_state != 6) return;
        break;
    }
    PictureDraw();
}

void empty_job(void) {}

void epilogue_logo_init(void) {
    SetDispMask(0);
    epilogue_state = 0;
    init_fade_logo(0);
    // Kind 0 selects the EPILOGUE banner.
    start_logo_effects(0);
    cd_read_ptr = screen_mark;
    re_init_loader();
    enter_job(0x0206);
}

void epilogue_logo_run(void) {
    // Stepped before the switch, so a backdrop frame has already been built when state 0 turns the
    // display on.
    const int32_t backdrop = title_backdrop_step();
    switch (epilogue_state) {
    case 0:
        SetDispMask(1);
        epilogue_state = 1;
        break;
    case 1:
        if (load_intro_course() == 1) {
            epilogue_state = 2;
            // From here title_backdrop_step counts 20 frames and then returns 2, which the default
            // case waits for. The music is only selected here, not played.
            backdrop_end();
            cd_music_init();
            cd_music_select(0, 37);
        }
        break;
    default:
        if (backdrop == 2) {
            SetDispMask(0);
            epilogue_state = 0;
            enter_job(0x0207);
        }
        break;
    }
}

} // extern "C"
