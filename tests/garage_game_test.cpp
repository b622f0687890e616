// The garage's screens in the whole game on the real runtime: the menu's
// widgets, the standard window with its intro item and stripe box, the
// area windows' own state machine (opening on the start flag, closing to
// state 11), the menu cursor and the name entry's windows drawn by their
// renderers, from the garage menu through car information and the name entry
// into the card dialog. The car's load step answers at once (the generated
// disc holds no car packages); the pads are set by hand before each call of
// the job.
#include <gtest/gtest.h>

#include <string.h>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/job_table.h"
#include "game/core/work_memory.h"
#include "game/race/controls.h"
#include "game/saves/save_data.h"
#include "game/ui/area_window.h"
#include "game/ui/card_dialog.h"
#include "game/ui/stripe_icon_intro.h"
#include "game/ui/widget.h"
#include "game_harness.h"

extern "C" {
int32_t __wrap_load_car(int32_t, int32_t) { return 1; }
}

namespace {

uint16_t Job() { return (uint16_t)(job_mode << 8 | job_state); }

void SetJob(uint16_t job) {
    job_mode = (uint16_t)(job >> 8);
    job_state = (uint16_t)(job & 0xFF);
    job_arg = 0;
}

// One call of the current job on fresh tables with the pad's words for it.
void RunJob(uint16_t pressed = 0, bool confirm = false) {
    pad_record &pad = pad_records[0];
    pad.pressed = pad.repeat = pressed;
    memset(pad.edges, 0, sizeof pad.edges);
    if (confirm) pad.edges[0] = PAD_START;
    kvgame::FreshTables();
    const JobFn fn = job_lookup(job_mode, job_state);
    ASSERT_NE(fn, nullptr);
    fn();
}

// Calls the job until `done` holds or `limit` calls were made.
template <typename Done> void RunUntil(Done done, int limit = 400) {
    for (int i = 0; i < limit && !done(); ++i) RunJob();
}

TEST(GarageGame, MenuCarInformationAndNameEntryIntoTheCardDialog) {
    kvgame::SetRelease(0, 0);
    kvgame::Start();
    for (int i = 0; i < CAR_LIST_ENTRIES; ++i) garage_list[i] = CarListEntry{-1, 0, 0};
    garage_list[0] = CarListEntry{45, 0, 0};
    garage_list[1] = CarListEntry{19, 0, 0};
    memcpy(player_entry.name, "DRIVER\0\0\0\0\0", sizeof player_entry.name);

    SetJob(0x0127);
    RunJob();
    ASSERT_EQ(Job(), 0x0128);
    RunUntil([] { return widget_pool[0].state == WIDGET_OPEN; });
    ASSERT_EQ(widget_pool[0].state, WIDGET_OPEN);
    RunJob(0, true);  // car information
    RunUntil([] { return Job() != 0x0128; });
    ASSERT_EQ(Job(), 0x013F);
    RunJob();
    ASSERT_EQ(Job(), 0x0140);

    // The intro item waits for the stripe box, fades the car in; the window
    // opens with the shown car.
    RunUntil([] {
        return intro_item_pool[0].state == 2 && area_window_pool[0].state == AREA_WINDOW_OPEN &&
               widget_pool[0].state == WIDGET_OPEN;
    });
    ASSERT_EQ(intro_item_pool[0].state, 2);
    ASSERT_EQ(area_window_pool[0].state, AREA_WINDOW_OPEN);

    // The second car (car 19): paint is refused and the cursor shows it so.
    RunJob(PAD_RIGHT);
    EXPECT_EQ(intro_item_pool[0].state, 6);
    RunUntil([] { return intro_item_pool[0].state == 2; });
    RunJob(PAD_DOWN);
    RunJob(PAD_DOWN);
    RunJob();
    EXPECT_EQ(widget_pool[2].disabled, 1);
    EXPECT_EQ(widget_pool[2].choices[0], 4);

    // Save: the screen closes and fades into the name entry.
    RunJob(PAD_UP);
    RunJob(0, true);
    RunUntil([] { return Job() != 0x0140; });
    ASSERT_EQ(Job(), 0x011B);
    RunJob();
    ASSERT_EQ(Job(), 0x011C);
    RunUntil([] { return area_window_pool[0].state == AREA_WINDOW_OPEN && area_window_pool[1].state == AREA_WINDOW_OPEN; });
    ASSERT_EQ(area_window_pool[1].state, AREA_WINDOW_OPEN);
    // The grid's renderer builds its 40 characters, three labels, rule and
    // bars: at least a sprite packet each.
    kvgame::FreshTables();
    uint8_t *const start = prim_cursor;
    const uint8_t *const end = (const uint8_t *)name_grid_window(cur_ot, start, 0, area_window_tables[0]);
    EXPECT_GE(end - start, (40 + 3 + 5) * 24);

    // Up to the bottom row, right twice to the end entry, confirm.
    RunJob(PAD_UP);
    RunJob(PAD_RIGHT);
    RunJob(PAD_RIGHT);
    RunJob(0, true);
    EXPECT_EQ(std::string(player_entry.name), "DRIVER  ");
    RunUntil([] { return Job() != 0x011C; });
    EXPECT_EQ(Job(), 0x0147);
    EXPECT_EQ(card_dialog_kind, 5);
    SetJob(0x0120);
}

} // namespace
