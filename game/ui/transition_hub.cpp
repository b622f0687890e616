// The transition hub and the loading job: every change of screen, and every
// move into or out of a race, passes through the hub (job 1.35), which sets
// the display up and decides how the loading is shown, and the loading job
// (job 1.36), which runs the load script a loader step per completion while
// the title backdrop or the race loading screen is shown, then calls the
// script's set-up routine and enters the job it names. Also the two short
// jobs that lead into the hub after a race (1.23) or hold the results
// screen until confirmed (1.24), and the reset of the screen jobs' counters.
#include <stdint.h>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/implementer_data.h"
#include "game/core/job_table.h"
#include "game/core/loaders.h"
#include "game/core/pack_file.h"
#include "game/core/race_init.h"
#include "game/core/work_memory.h"
#include "game/game_globals.h"
#include "game/modes/modes.h"
#include "game/race/controls.h"
#include "game/race/link_battle.h"
#include "game/race/vibration.h"
#include "game/sound/sound.h"
#include "game/ui/menu_frame.h"
#include "game/ui/prim2d.h"
#include "game/ui/screen_neighbours.h"
#include "game/ui/screen_setups.h"
#include "nubo/kernel.h"
#include "nubo/nubo_log.h"
#include "sdk/libgpu.h"

namespace {

enum : uint16_t {
    kKindTimeAttack = 0,
    kKindGrandPrix = 1,
    kKindLinkBattle = 4,
    kKindAttract = 5,
    kKindExtraTrial = 6,
};

constexpr int32_t kEdgeConfirm = 2;

// Load kinds: how the loading is shown.
enum : uint16_t { kShowBackdrop = 0, kShowRaceLoading = 1, kShowNothing = 2, kShowNothingRace = 3 };

constexpr int32_t kLoadingCycles = 433;

// Ours: a link battle's race that loads for a partner who has gone would show
// "LINK ERROR!" only at the race start, many seconds later; once the cable
// has nobody at its other end (the lines cannot tell while both consoles
// leave the exchange) it stops where no loader step is under way (one just
// finished, or the script has ended) and shows it now. True when it stopped.
bool LinkRaceLostWhileLoading(bool between_steps) {
    if (GameModeType != kKindLinkBattle || load_kind != kShowRaceLoading || !between_steps || link_peer_present())
        return false;
    NUBO_LOGW("link battle: the other console left while the race loaded; the battle stops");
    job_mode = job_link_error >> 8;
    job_state = job_link_error & 0xFF;
    job_arg = 0;
    return true;
}

void LayOutScreen() {
    clear_screen_state();
    init_memory_pools();
}

// The race music of the loading screen, by game kind; kinds that choose
// none show nothing while they load.
void ChooseRaceMusic() {
    SetDispMask(0);
    int32_t index = 9, sub = 0;
    switch (GameModeType) {
    case kKindTimeAttack:
        index = 8;
        break;
    case kKindGrandPrix: {
        // The level comes from card and replay data: only 0..7 index the table.
        const int32_t level = SelectionState.level;
        index = level;
        sub = 3;
        if (level >= 0 && level < 8) sub -= race_music_level_offsets[level];
        break;
    }
    case kKindLinkBattle:
        index = 10;
        break;
    case kKindAttract:
        load_kind = kShowNothingRace;
        return;
    case kKindExtraTrial:
        index = 11 + SelectedMakerIndex;
        break;
    default:
        if (GameModeType > kKindExtraTrial) {
            load_kind = kShowNothingRace;
            return;
        }
        break;
    }
    init_soundtrack(index, sub);
}

// A whole-screen rectangle of one colour at an entry of ordering table 0;
// a rectangle keeps 9 bits of its height, so a taller one is two halves.
void ScreenRect(int32_t entry, int32_t height, int32_t r, int32_t g, int32_t b) {
    const int32_t pieces = height > 511 ? 2 : 1;
    for (int32_t i = 0; i < pieces; ++i)
        prim_cursor = (uint8_t *)add_tile(ot_entry(cur_ot, OT_ENTRIES, entry), prim_cursor, 0, i * height / pieces,
                                          320, height / pieces, r, g, b);
}

} // namespace

extern "C" {

uint8_t *hub_mark;
int32_t pop_to_menu_counter;

void reset_job_counters(void) {
    loader_step = 0;
    load_step = 0;
    ScreenFrame = 0;
}

void transition_hub(void) {
    ModeFrame = 0;
    vsync_target = VSYNC_TARGET_MENU;
    if (hub_mark) cd_read_ptr = hub_mark;
    switch (load_script) {
    case 0:
        setup_screen_env(0, 0, 0, 1);
        load_kind = kShowRaceLoading;
        cd_read_ptr = work_marks[0];
        ChooseRaceMusic();
        break;
    case 1:
    case 4:
        setup_screen_env(8, 8, 8, 2);
        load_kind = kShowNothing;
        LayOutScreen();
        break;
    case 6:
        SetDispMask(0);
        sound_all_off();
        setup_screen_env(8, 8, 8, 3);
        load_kind = kShowNothing;
        LayOutScreen();
        break;
    case 10:
        if (GameModeType != kKindAttract) {
            setup_screen_env(0, 0, 0, 1);
            load_kind = kShowRaceLoading;
            cd_read_ptr = screen_mark;
            ChooseRaceMusic();
        } else {
            setup_screen_env(0, 0, 0, 2);
            load_kind = kShowBackdrop;
            title_backdrop_step();
        }
        break;
    default:
        setup_screen_env(0, 0, 0, 2);
        load_kind = kShowBackdrop;
        LayOutScreen();
        title_backdrop_step();
        break;
    }
    load_step = 0;
    loader_step = 0;
    ScreenFrame = 0;
    enter_job(0x0124);
}

void update_loading(void) {
    Nubo_ChargeCycles(kLoadingCycles);
    if (ModeFrame++ == 1) SetDispMask(1);
    if (GameModeType == kKindLinkBattle) update_link_state(1);
    int32_t shown = 0;
    if (load_kind == kShowRaceLoading)
        shown = update_music_title(ModeFrame);
    else if (load_kind == kShowBackdrop)
        shown = title_backdrop_step();
    // A script that ends where it starts (no loader steps) goes to its
    // set-up at once; otherwise the set-up comes on a later frame.
    bool ended = load_step < 0;
    const int8_t step_before = load_step;
    if (!ended) {
        const bool empty = load_step == 0 && load_script < LOAD_SCRIPTS && load_scripts[load_script][0] < 0;
        run_load_script();
        ended = empty;
    }
    if (LinkRaceLostWhileLoading(ended || load_step != step_before)) return;
    if (ended) {
        const bool ready = load_kind == kShowRaceLoading ? shown == 1 : load_kind == kShowBackdrop ? shown == 2 : true;
        if (ready) enter_load_setup();
    }
    if (job_mode != 1) ScreenRect(OT_FIRST, region_id == 1 ? 480 : 512, 0, 0, 0);
}

void fade_to_hub(void) {
    switch (job_arg) {
    case 0:
        SetDispMask(0);
        sound_all_off();
        for (int32_t port = 0; port < 2; ++port) {
            pad_clear_motor(port);
            pad_motor_off(port);
            pad_records[port].motor[0] = pad_records[port].motor[1] = 0;
        }
        vsync_target = VSYNC_TARGET_MENU;
        job_arg = 1;
        break;
    case 1:
        job_arg = 2;
        break;
    default:
        load_script = 6;
        enter_job(0x0123);
        break;
    }
    ScreenRect(0, region_id == 1 ? 240 : 256, 8, 8, 8);
}

void pop_to_menu(void) {
    ++ModeFrame;
    update_ui_frame(1);
    const bool confirm = pad_records[0].edges[kEdgeConfirm] != 0;
    const bool timed_out = ModeFrame == (video_60hz ? 540 : 450);
    if (!confirm && !timed_out) return;
    if (pop_to_menu_counter == 0) {
        ModeFrame = 0;
        pop_to_menu_counter = 1;
        return;
    }
    if (!confirm) return;
    ModeFrame = 0;
    reset_job_counters();
    enter_job(0x010B);
}

} // extern "C"
