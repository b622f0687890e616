// The game's one-time start-up (see the header): run by the frame loop
// before its first frame, in a fixed order, and independent of any earlier
// run; saved progress is loaded later from the memory card by the title.
#include "game/core/total_init.h"

#include <string.h>

#include "frontend/startup.h"
#include "game/core/frame_loop.h"
#include "game/core/implementer_data.h"
#include "game/core/pack_file.h"
#include "game/core/race_init.h"
#include "game/core/work_memory.h"
#include "game/game_globals.h"
#include "game/race/car_record.h"
#include "game/race/controls.h"
#include "game/race/course.h"
#include "game/race/cpu_setup.h"
#include "game/race/race_order.h"
#include "game/race/small_routines.h"
#include "game/render3d/course_items.h"
#include "game/render3d/lighting.h"
#include "game/render3d/view_record.h"
#include "game/saves/card_access.h"
#include "game/sound/sound.h"
#include "game/ui/selection_rows.h"
#include "game/ui/text.h"
#include "nubo/kernel.h"
#include "nubo/libgte.h"
#include "nubo/pad.h"
#include "sdk/libcard.h"
#include "sdk/libcd.h"
#include "sdk/libgpu.h"
#include "sdk/libsnd.h"

extern "C" {
// Entry 0 is 0x0000, which the console's GPU treats as transparent. init_emblem sets every pixel
// to 0, so a blank emblem draws nothing until pixels are written.
const uint16_t blank_emblem_colours[16] = {
    0x0000, 0x7FFF, 0x03FF, 0x7C1F, 0x001F, 0x7FE0, 0x03E0, 0x7C00,
    0x0000, 0x4210, 0x0210, 0x4010, 0x0010, 0x4200, 0x0200, 0x4000,
};
// Paired by index with default_car_classes when init_counters builds the lists, so the two tables
// must keep the same length and order: code 119 at index 2 goes with class 2.
const int16_t default_car_codes[8] = {39, 79, 119, 159, 199, 239, 279, 319};
const uint8_t default_car_classes[8] = {1, 1, 2, 2, 2, 2, 3, 3};
}

namespace {

constexpr uint32_t kInitEmblemCycles = 2119;
constexpr uint32_t kInitCountersCycles = 4752;
constexpr char kDefaultEntryName[] = "TAVRO!!!";
constexpr uint8_t kDefaultResult[4] = {5, 5, 0, 0};  // each result slot of a new entry record
constexpr uint16_t kJapanese = 1;
constexpr int32_t kCardChannelsPerPort = 16;

} // namespace

extern "C" void init_cd_data(void) {
    CdSetDebug(1);
    load_pack_file();
    // The cursor goes to the bottom of work memory; total_init later lets init_memory_pools move
    // it above the screen pools.
    cd_read_ptr = work_base;
}

extern "C" void init_gamepads(void) {
    memset(pad_records, 0, sizeof pad_records);
    memset(pad_motors, 0, sizeof pad_motors);
    // The clear above leaves scheme at 0, so the -1 for no controller seen has to be written after
    // it.
    for (pad_record &pad : pad_records) pad.scheme = -1;
    // The pad driver keeps these two buffers and fills them by itself once communication starts,
    // so they must stay in place for the whole run.
    PadInitDirect(pad_receive[0], pad_receive[1]);
    PadStartCom();
}

extern "C" void init_play_options(void) {
    GameOptions &o = game_options;
    memset(&o, 0, sizeof o);
    for (TwirlonSettings &t : o.twirlon) {
        t.play = 1;
        t.range = 1;
        t.layout = 0;
    }
    // The four 16-bit words 1, 2, 1, 2 over the Dialon bytes of both ports.
    const int16_t dialon_words[4] = {1, 2, 1, 2};
    // The length comes from the destination, so the dialon field must not outgrow the 8 bytes of
    // dialon_words. On a little-endian machine the bytes land as 1, 0, 2, 0, 1, 0, 2, 0.
    memcpy(o.dialon, dialon_words, sizeof o.dialon);
    o.music_volume = 16;
    o.effect_volume = 16;
    o.screen_y = region_id == kJapanese ? 0 : 16;
}

// Lays out a complete 4-bit TIM picture in memory: header, colour block, then pixel block. The
// sizes and positions depend on one another, so a change to the picture's dimensions must be
// carried through all of them.
extern "C" void init_emblem(EmblemRecord *picture) {
    Nubo_ChargeCycles(kInitEmblemCycles);
    picture->id = 0x10;
    picture->flags = 8;
    // The block length counts its own 12-byte header: 12 + 16 colours of 2 bytes = 44.
    picture->clut_bytes = 44;
    picture->clut_x = 640;
    // Row 64 is the first one below the picture, which covers rows 0 to 63 at the same x, so the
    // colours do not overlap the pixels in video memory.
    picture->clut_y = 64;
    picture->clut_width = 16;
    picture->clut_height = 1;
    memcpy(picture->colours, blank_emblem_colours, sizeof picture->colours);
    // Again with the 12-byte header: 12 + 16 x 64 words of 2 bytes = 2060. Sixteen video memory
    // words hold 64 pixels of 4 bits, so the picture is 64 by 64.
    picture->pixel_bytes = 2060;
    picture->x = 640;
    picture->y = 0;
    picture->width = 16;
    picture->height = 64;
    memset(picture->pixels, 0, sizeof picture->pixels);
}

extern "C" void init_counters(void) {
    memset(selection_car_table, 0, sizeof selection_car_table);
    Nubo_ChargeCycles(kInitCountersCycles);
    for (CarListEntry(&list)[CAR_LIST_ENTRIES] : selection_car_table) {
        for (int i = 0; i < 8; ++i) list[i] = CarListEntry{default_car_codes[i], 0, default_car_classes[i]};
        // Code -1 stands right behind the eight default cars, so CAR_LIST_ENTRIES must be at least
        // 9. Entries past it stay zero from the clear above.
        list[8] = CarListEntry{-1, 0, 0};
    }
    track_segments = nullptr;
    for (const uint8_t *&list : course_object_lists) list = nullptr;
    set_light_table(nullptr, 0);
    frame_count = 0;
    ScreenFrame = 0;
}

extern "C" int32_t card_format_slot(int32_t port, int32_t card) {
    // Each port owns sixteen card channels: port 1, slot 2 becomes channel 18.
    return _card_format(port * kCardChannelsPerPort + card);
}

extern "C" int32_t total_init(void) {
    // 1-4: the console libraries.
    dbg_printf("total_init\n");
    if (region_id == kJapanese) SetVideoMode(0);
    CdInit();
    init_cd_data();
    SsInit();
    sound_init();
    cd_music_init();
    ResetGraph(0);
    SetGraphDebug(0);
    // The display stays blanked from here; nothing later in this function turns it on again.
    SetDispMask(0);
    InitGeom();
    // 5-8: cards, controllers, options, serial port, view, pacing.
    card_start();
    init_gamepads();
    init_play_options();
    apply_button_layouts();
    psx_add_comb();
    psx_comb_control(1, 1, 0);
    setup_draw_context(5);
    vsync_target = VSYNC_TARGET_MENU;
    second_ot_on = 0;
    NumLaps = 2;
    // 9-13: the records kept across screens.
    memset(&player_entry, 0, sizeof player_entry);
    memset(SelectionRows, 0, sizeof SelectionRows);
    memset(&SelectionState, 0, sizeof SelectionState);
    // The clear leaves level at 0, which is not the same as an empty selection, so the empty mark
    // is written afterwards.
    SelectionState.level = SELECTION_EMPTY;
    memset(order_slots, 0, sizeof order_slots);
    // Order starts as the identity: place i points at slot i.
    for (int i = 0; i < 8; ++i) race_order[i] = &order_slots[i];
    memset(player_cars, 0, sizeof player_cars);
    for (uint8_t(&slot)[4] : player_entry.results) memcpy(slot, kDefaultResult, sizeof slot);
    menu_mode = 0;
    link_side = -1;
    // Must come after player_entry is cleared and before the loop below, which copies this name
    // into each name slot.
    copy_string(player_entry.name, kDefaultEntryName, sizeof player_entry.name);
    for (char(&name)[12] : name_slots) copy_string(name, player_entry.name, sizeof name);
    team_names = team_name_texts;
    team_initials = team_initial_texts;
    maker_names = maker_name_texts;
    // 14-17: work memory and the screen pools.
    cd_read_ptr = work_base;
    screen_mark = work_base;
    init_memory_pools();
    message_panel_kind = 0;
    GameModeType = 0;
    front_text_mark = work_base + WORK_FRONT_TEXT_OFFSET;
    for (SelectionRecord &slot : progress_slots) slot.level = SELECTION_EMPTY;
    // 18-21: drivers, counters, emblems, order and racing cars.
    init_drivers();
    init_counters();
    init_emblem(&CustomEmblemBuffers[0]);
    init_emblem(&CustomEmblemBuffers[1]);
    init_emblem(&garage_emblem);
    emblem_picture = &CustomEmblemBuffers[0];
    init_order_slots();
    init_car_slots(1);
    // Mode 3 resets the drawing engine but keeps the display settings made so far; its result is
    // also this function's return value.
    return ResetGraph(3);
}
