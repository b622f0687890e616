// The loading job's set-up entries of the team choice, the race results, the
// car show and the mode entry (see the header).
#include "game/core/setup_routines.h"

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/loaders.h"
#include "game/core/race_init.h"
#include "game/core/work_memory.h"
#include "game/modes/modes.h"
#include "game/race/camera.h"
#include "game/race/car_record.h"
#include "game/render3d/view_record.h"
#include "game/sound/sound.h"
#include "game/ui/card_dialog.h"
#include "game/ui/menu_frame.h"
#include "game/ui/screen_setups.h"
#include "game/ui/selection_rows.h"
#include "game/ui/stripe_icon_intro.h"

namespace {

// The mode's race-screen rows after a race, and the job that shows them.
struct ResultRow {
    void (*rows)(void);
    uint16_t next_job;
};
constexpr ResultRow kResultRows[7] = {
    {time_attack_race_rows, 0x0136}, {grand_prix_race_rows, 0x0130}, {versus_race_rows, 0x013A},
    {versus_race_rows, 0x013A},      {serial_link_race_rows, 0x013E}, {nullptr, 0x0103},
    {extra_trial_race_rows, 0x0153},
};
constexpr uint16_t kMainMenuJob = 0x0103;

constexpr uint16_t kModeEntryJobs[9] = {0x0105, 0x0131, 0x0137, 0x0127, 0x0149, 0x0147, 0x0201, 0x014E, 0x013B};
constexpr uint16_t kModeEntryOther = 0x0131;
constexpr uint16_t kMenuModeCard = 5;

} // namespace

extern "C" void setup_team_choice(void) {
    setup_screen_env(0, 0, 0, 2);
    vsync_target = 128;
    for (int32_t n = 0; n < 4; ++n) init_icon_sprite(n, -2, 0, 0);
    SelectedTeamIndex = 2;
    SelectionRows[0][0] = 2;
    SelectedMakerIndex = 0;
    seq_start(0);
    if (icon_sprite_pool && icon_sprite_count > 0) {
        const icon_sprite &icon = icon_sprite_pool[0];
        init_stripe_box(icon.stripe, icon.x, icon.y, icon.width, icon.height, 0, 0);
    }
    init_area_window(0, 12, 304, 296, 88, 0, 0);
    if (area_window_pool && area_window_count > 0) area_window_pool[0].start = 1;
    init_widget(0, 12, 72, 240, 32, 0, 0, 4, 2, 0);
    message_record.entry = 1;
    message_record.state11 = 0;
    ModeFrame = 0;
    setup_next_job = 0x0108;
    screen_fade = 0;
}

extern "C" void setup_race_results(void) {
    setup_screen_env(0, 0, 0, 2);
    vsync_target = 128;
    pop_to_menu_counter = 0;
    ModeFrame = 0;
    screen_transition.state = TRANSITION_DONE;
    sound_free_race_banks();
    if (GameModeType >= 7) {
        setup_next_job = kMainMenuJob;
        return;
    }
    const ResultRow &row = kResultRows[GameModeType];
    if (row.rows) row.rows();
    setup_next_job = row.next_job;
}

extern "C" void init_car_show(void) {
    setup_draw_context(5);
    reset_job_counters();
    setup_course_camera(1);
    car_record &car = player_cars[0];
    reset_car_record(&car);
    car.yaw = 2560;
    car.y = 10;
    car.z = 308;
    init_report_window();
    init_widget(0, 24, 88, 68, 32, 0, 0, 1, 0, 83);
    init_widget(1, 116, 88, 28, 32, 5, 0, 1, 0, 55);
    init_widget(2, 116, 128, 28, 32, 5, 0, 1, 0, 56);
    ScreenFrame = 0;
    ModeFrame = 0;
    setup_next_job = 0x0122;
    vsync_target = 128;
    init_track_grid();
}

extern "C" void setup_mode_entry(void) {
    setup_next_job = menu_mode < 9 ? kModeEntryJobs[menu_mode] : kModeEntryOther;
    if (menu_mode == kMenuModeCard) card_dialog_kind = 0;
}
