// The job table: one table of job functions per game mode, indexed by state.
// Slot 0 of every table is null, as are the states no screen uses; the frame
// loop never calls through a null slot.
#include "game/core/job_table.h"

#include <stddef.h>

namespace {

// A function's position in the list is its state number, and the trailing mode.state notes are
// only for readers. Inserting or removing an entry in the middle renumbers each state after it, so
// a retired state should become nullptr in place. The closing nullptr keeps state 7 inside the
// table, though it has no job.
constexpr JobFn kMode0[] = {
    nullptr,
    opening_init, opening_sequence,             // 0.1, 0.2
    picture_show_init, picture_show_run,        // 0.3, 0.4
    picture_screen_init, picture_screen_run,    // 0.5, 0.6
    nullptr,                                    // 0.7
};

// Gaps are held open by nullptr at 19, 20 and 84 to 87. Without the pair after
// grand_prix_update_info, job_replay_start would slide from state 21 to 19 and the later states
// would move with it.
constexpr JobFn kMode1[] = {
    nullptr,
    title, title_wait,                                          // 1.1, 1.2
    main_menu, main_menu_loop,                                  // 1.3, 1.4
    progress_menu_init, progress_menu_run,                      // 1.5, 1.6
    team_choice_init, team_choice_run,                          // 1.7, 1.8
    new_car_enter, newcar,                                      // 1.9, 1.10
    notice_screen_init, notice_screen_run,                      // 1.11, 1.12
    choice_panel_init, choice_panel_run,                        // 1.13, 1.14
    entry_lobby_init, entry_lobby_run,                          // 1.15, 1.16
    grand_prix_info_init, grand_prix_update_info,               // 1.17, 1.18
    nullptr, nullptr,                                           // 1.19, 1.20
    job_replay_start, job_replay_run,                           // 1.21, 1.22
    fade_to_hub,                                                // 1.23
    pop_to_menu,                                                // 1.24
    serial_link_enter_race, serial_link_update_race,            // 1.25, 1.26
    garage_save_menu_init, garage_update_save_menu,             // 1.27, 1.28
    link_lobby_init, link_lobby,                                // 1.29, 1.30
    reload_front_end,                                           // 1.31
    empty_job,                                                  // 1.32
    car_show_run,                                               // 1.33
    car_option_select,                                          // 1.34
    transition_hub,                                             // 1.35
    update_loading,                                             // 1.36
    versus_enter_race, versus_update_race,                      // 1.37, 1.38
    garage, garage_update_top,                                  // 1.39, 1.40
    link_session_exchange,                                      // 1.41
    yes_no_init, yes_no_menu,                                   // 1.42, 1.43
    link_error_screen,                                          // 1.44
    link_end_screen,                                            // 1.45
    grand_prix_enter_race, grand_prix_update_race, grand_prix_update_result,     // 1.46 - 1.48
    job_ta_crs_info, time_attack_update_course, time_attack_update_machine,      // 1.49 - 1.51
    time_attack_enter_race, time_attack_update_race, time_attack_update_result,  // 1.52 - 1.54
    job_vs_car_info, versus_update_machine, versus_update_course, versus_update_result,  // 1.55 - 1.58
    serial_link_screen_init, serial_link_update_car, serial_link_update_course,  // 1.59 - 1.61
    serial_link_update_result,                                                   // 1.62
    job_garage_car_info, garage_update_view, garage_entry_init, garage_update_info,      // 1.63 - 1.66
    garage_update_car_view, garage_update_entry, garage_emblem_init, garage_update_emblem, // 1.67 - 1.70
    card_menu_init, card_menu_run,                                               // 1.71, 1.72
    recode, records_update_menu, records_update_table, records_update_scroll,    // 1.73 - 1.76
    records_update_show_car,                                                     // 1.77
    job_ex_crs_info, extra_trial_update_course, extra_trial_update_machine,      // 1.78 - 1.80
    extra_trial_enter_race, extra_trial_update_race, extra_trial_update_result,  // 1.81 - 1.83
    nullptr, nullptr, nullptr, nullptr,                                          // 1.84 - 1.87
};

// States 10 and 11 are in range but empty, so a lookup of either gives null just as state 12, past
// the end, does.
constexpr JobFn kMode2[] = {
    nullptr,
    options_enter, options_update,              // 2.1, 2.2
    movie_job_start, movie_job_play,            // 2.3, 2.4
    epilogue_logo_init, epilogue_logo_run,      // 2.5, 2.6
    flythrough_update,                          // 2.7
    attract_demo_end, attract_demo_run,         // 2.8, 2.9
    nullptr, nullptr,                           // 2.10, 2.11
};

// The two closing nulls bring the table to eight slots, the length asserted below.
constexpr JobFn kMode3[] = {
    nullptr,
    garage_paint_init,                          // 3.1
    SaveBack, LoadBack,                         // 3.2, 3.3
    garage_edit_enter, garage_update_canvas,    // 3.4, 3.5
    nullptr, nullptr,                           // 3.6, 3.7
};

// Mode 4 has no jobs. The single null slot is there because an array cannot have zero elements,
// and it gives the mode a valid pointer and a size of 1.
constexpr JobFn kMode4[] = {nullptr};

// Takes the array by reference so that N is deduced as its element count; a plain pointer would
// not compile here.
template <size_t N> constexpr uint16_t Count(const JobFn (&)[N]) { return (uint16_t)N; }

// Catches an entry added or dropped by accident: kMode1 ends at state 87, so with slot 0 it must
// hold 88. Two swapped entries keep the count and pass unnoticed.
static_assert(Count(kMode0) == 8 && Count(kMode1) == 88 && Count(kMode2) == 12 && Count(kMode3) == 8,
              "states per mode");

} // namespace

// The order here is the mode number, and it must match the order of the sizes below. The per-mode
// arrays are private to this file and reached from outside through these pointers.
extern "C" const JobFn *const job_table[JOB_MODES] = {kMode0, kMode1, kMode2, kMode3, kMode4};
// Sizes are counted from the arrays themselves, so they follow any change in table length.
extern "C" const uint16_t job_table_size[JOB_MODES] = {Count(kMode0), Count(kMode1), Count(kMode2), Count(kMode3),
                                                        Count(kMode4)};

// Returns null both for a pair outside the tables and for an empty slot inside them, so a caller
// cannot tell the two apart and must test the result before calling it. For example, mode 1 state
// 18 gives grand_prix_update_info, mode 1 state 19 an empty slot, and mode 3 state 8 fails the
// range check.
extern "C" JobFn job_lookup(uint32_t mode, uint32_t state) {
    // The mode must be tested first, because it indexes job_table_size in the second test. Both
    // arguments are unsigned, so a negative number passed in becomes a huge one and is rejected
    // too.
    if (mode >= JOB_MODES || state >= job_table_size[mode]) return nullptr;
    return job_table[mode][state];
}
