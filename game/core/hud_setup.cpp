// The race HUD's set-up (see the header): the view positions, the fixed
// sprite block from the HUD layout tables, and the start object's tables.
#include "game/core/hud_setup.h"

#include "game/core/common_record.h"
#include "game/core/frame_loop.h"
#include "game/core/work_memory.h"
#include "game/game_globals.h"
#include "game/race/link_battle.h"
#include "game/ui/race_hud.h"

namespace {

enum {
    kKindGrandPrix = 1,
    kKindVersus = 2,
    kKindVersusSplit = 3,
    kKindLink = 4,
    kKindExtraTrial = 6,
    kLinkPairCount = 2,                 // a link battle of one car a side keeps the single view
    kDepthObjectEntry = 351,            // the start object's second private table
};

constexpr uint16_t kHudClut = 0x7EF8;

constexpr IconTemplateRow Row(int16_t x, int16_t y, int16_t width, int16_t height, uint8_t u, uint8_t v) {
    return {x, y, width, height, u, 0, v, 0, kHudClut, 0, 0};
}

// The single view of the grand prix.
constexpr IconTemplateRow kGrandPrixRows[8] = {
    Row(12, 14, 56, 12, 0, 204),  Row(230, 14, 84, 12, 56, 204), Row(12, 26, 24, 24, 0, 216),
    Row(32, 26, 8, 24, 184, 192), Row(44, 32, 16, 16, 192, 200), Row(232, 80, 44, 8, 64, 180),
    Row(231, 28, 12, 12, 144, 168), Row(64, 14, 20, 12, 0, 180),
};

// The split views, view 0's six rows then view 1's (European layout).
constexpr IconTemplateRow kSplitRowsEuropean[12] = {
    Row(12, 14, 56, 12, 0, 204),   Row(64, 14, 20, 12, 0, 180),   Row(12, 26, 24, 24, 0, 216),
    Row(32, 26, 8, 24, 184, 192),  Row(44, 32, 16, 16, 192, 200), Row(232, 24, 44, 8, 64, 180),
    Row(12, 142, 56, 12, 0, 204),  Row(64, 142, 20, 12, 0, 180),  Row(12, 154, 24, 24, 0, 216),
    Row(32, 154, 8, 24, 184, 192), Row(44, 160, 16, 16, 192, 200), Row(232, 152, 44, 8, 64, 180),
};

// The split views of the Japanese layout.
constexpr IconTemplateRow kSplitRowsJapanese[12] = {
    Row(12, 14, 56, 12, 0, 204),   Row(64, 14, 20, 12, 0, 180),   Row(12, 26, 24, 24, 0, 216),
    Row(32, 26, 8, 24, 184, 192),  Row(44, 32, 16, 16, 192, 200), Row(232, 24, 44, 8, 64, 180),
    Row(12, 134, 56, 12, 0, 204),  Row(64, 134, 20, 12, 0, 180),  Row(12, 146, 24, 24, 0, 216),
    Row(32, 146, 8, 24, 184, 192), Row(44, 152, 16, 16, 192, 200), Row(232, 144, 44, 8, 64, 180),
};

// The other single views, both layouts.
constexpr IconTemplateRow kSingleRows[4] = {
    Row(6, 14, 100, 12, 0, 192), Row(230, 14, 84, 12, 56, 204), Row(231, 28, 12, 12, 144, 168),
    Row(10, 28, 12, 12, 144, 168),
};

bool Japanese() { return region_id == 1; }

bool SingleView(int32_t kind) {
    return kind <= kKindGrandPrix || kind > kKindLink || (kind == kKindLink && LinkPlayerCount == kLinkPairCount);
}

void SetPositions(HudView &v, int32_t speed_x, int32_t speed_y, int32_t gear_x, int32_t gear_y, int32_t needle_x,
                  int32_t needle_y) {
    v.speed_x = (int16_t)speed_x;
    v.speed_y = (int16_t)speed_y;
    v.gear_x = (int16_t)gear_x;
    v.gear_y = (int16_t)gear_y;
    v.needle_x = (int16_t)needle_x;
    v.needle_y = (int16_t)needle_y;
}

void SetSlots(HudView &v, int32_t table) {
    for (int half = 0; half < 2; ++half) v.slot[half] = &draw_buffer[half].ot[table][0];
}

} // namespace

extern "C" void init_hud_view(int32_t kind) {
    if (SingleView(kind)) {
        HudView &v = hud_view[0];
        SetSlots(v, 0);
        const int32_t b = Japanese() ? 190 : 206;
        SetPositions(v, 262, b + 24, 290, b + 14, 274, b);
        return;
    }
    SetSlots(hud_view[0], 1);
    SetSlots(hud_view[1], 1);
    const int32_t b0 = Japanese() ? 96 : 104;
    SetPositions(hud_view[0], 252, b0 - 16, 296, b0 - 30, 252, b0);
    const int32_t b1 = Japanese() ? 216 : 232;
    SetPositions(hud_view[1], 252, b1 - 16, 290, b1 - 30, 252, b1);
}

extern "C" void init_hud_sprites(int32_t kind) {
    const IconTemplateRow *split = Japanese() ? kSplitRowsJapanese : kSplitRowsEuropean;
    const IconTemplateRow *rows = kSingleRows;
    int32_t count = 4;
    switch (kind) {
    case kKindGrandPrix: rows = kGrandPrixRows, count = 8; break;
    case kKindVersus:
    case kKindVersusSplit: rows = split, count = 12; break;
    case kKindLink: rows = split, count = LinkPlayerCount == kLinkPairCount ? 6 : 12; break;
    case kKindExtraTrial: rows = split, count = 6; break;
    default: break;
    }
    for (uint32_t half = 0; half < 2; ++half) {
        SPRT *block = hud_sprite_block(half);
        for (int32_t r = 0; r < count; ++r) {
            init_icon_template(&block[r], &rows[r]);
            if (r > 0) {
                // Linked in directly after the previous packet, so the chain's end
                // keeps the link that packet 0 had.
                block[r].tag.next = block[r - 1].tag.next;
                block[r - 1].tag.next = (uint64_t)(uintptr_t)&block[r];
            }
        }
    }
    for (int32_t r = 0; r < count; ++r) hud_sprite_x[r] = rows[r].x;
}

extern "C" void set_depth_object_ots(void) {
    P_TAG **ots = common_record.depth_object_ots;
    ots[0] = &draw_buffer[0].ot[1][0];
    ots[1] = &draw_buffer[1].ot[1][0];
    ots[2] = &draw_buffer[0].ot[1][kDepthObjectEntry];
    ots[3] = &draw_buffer[1].ot[1][kDepthObjectEntry];
}
