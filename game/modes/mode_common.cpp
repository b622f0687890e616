// The mode modules' common part (see the header): the snapshot operation and
// the screen environment set-up.
#include "game/modes/mode_common.h"

#include <stdlib.h>
#include <string.h>

#include "frontend/startup.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/game_globals.h"
#include "nubo/libgte.h"
#include "nubo/nubo_log.h"
#include "sdk/libgpu.h"

namespace {

constexpr int32_t kJapaneseLayout = 1;         // region_id of the Japanese release
constexpr int32_t kFieldHeightEuropean = 256;  // lines of one field
constexpr int32_t kFieldHeightJapanese = 240;
constexpr int32_t kCentreX = 160;              // projection centre x: half the 320-pixel picture
constexpr int32_t kScreenDistance = 290;       // projection plane distance
constexpr int32_t kWidth = 320;
constexpr int32_t kWidth24 = 480;              // VRAM columns of a 320-pixel line in 24-bit colour
constexpr int32_t kScreenAreaHeight = 256;     // lines of the display's screen area
constexpr int32_t kFlagClear = 1;              // clear the drawing area to the background colour
constexpr int32_t kFlagTwoFields = 2;          // an interlaced picture twice the field height
constexpr int32_t kFlag24Bit = 4;              // 24-bit display

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

} // namespace

extern "C" {

const ScreenPositionRange screen_position_ranges[2] = {
    {-10, 10, 0, 32},  // European layout
    {-15, 15, 0, 16},  // Japanese layout
};

void snapshot_module(SnapshotList *list, const char *module) {
    if (list->image) {
        const uint8_t *from = list->image;
        for (uint64_t t = 0; t < list->count; ++t) {
            const SnapshotTable *table = list->tables[t];
            for (uint64_t r = 0; r < table->count; ++r) {
                memcpy(table->regions[r].address, from, (size_t)table->regions[r].length);
                from += table->regions[r].length;
            }
        }
        return;
    }
    uint64_t bytes = 0;
    for (uint64_t t = 0; t < list->count; ++t) {
        const SnapshotTable *table = list->tables[t];
        for (uint64_t r = 0; r < table->count; ++r) bytes += table->regions[r].length;
    }
    uint8_t *image = (uint8_t *)malloc(bytes ? (size_t)bytes : 1);
    if (!image)
        fatal_errorf("The %s mode cannot keep its first-load state: %llu bytes could not be allocated.",
                     module ? module : "?", (unsigned long long)(bytes ? bytes : 1));
    uint8_t *to = image;
    for (uint64_t t = 0; t < list->count; ++t) {
        const SnapshotTable *table = list->tables[t];
        for (uint64_t r = 0; r < table->count; ++r) {
            memcpy(to, table->regions[r].address, (size_t)table->regions[r].length);
            to += table->regions[r].length;
        }
    }
    list->image = image;
}

void setup_screen_env(int32_t red, int32_t green, int32_t blue, int32_t flags) {
    const bool japanese = region_id == kJapaneseLayout;
    int32_t field = japanese ? kFieldHeightJapanese : kFieldHeightEuropean;
    if (region_record && region_record->picture_height > 0) field = region_record->picture_height;
    const bool two_fields = (flags & kFlagTwoFields) != 0;
    const int32_t height = two_fields ? field * 2 : field;
    const int32_t y1 = two_fields ? 0 : field;
    const int32_t width = (flags & kFlag24Bit) ? kWidth24 : kWidth;

    SetGeomOffset(kCentreX, height / 2);
    SetGeomScreen(kScreenDistance);

    // The screen position comes from the memory card: held to the options
    // page's ranges whatever the card says.
    const ScreenPositionRange &range = screen_position_ranges[japanese ? 1 : 0];
    const int32_t screen_x = Clamp(game_options.screen_x, range.x_min, range.x_max);
    const int32_t screen_y = Clamp(game_options.screen_y, range.y_min, range.y_max);
    if (screen_x != game_options.screen_x || screen_y != game_options.screen_y)
        NUBO_LOGW("screen position (%d, %d) is outside the options' ranges: (%d, %d) used",
                  (int)game_options.screen_x, (int)game_options.screen_y, (int)screen_x, (int)screen_y);

    // Each buffer shows the area the other one draws into; with two fields
    // both draw into and show the same area.
    SetDefDrawEnv(&draw_buffer[0].draw_env, 0, 0, width, height);
    SetDefDrawEnv(&draw_buffer[1].draw_env, 0, y1, width, height);
    SetDefDispEnv(&draw_buffer[0].disp_env, 0, y1, width, height);
    SetDefDispEnv(&draw_buffer[1].disp_env, 0, 0, width, height);
    for (DrawBuffer &b : draw_buffer) {
        DRAWENV &d = b.draw_env;
        d.dtd = 1;
        d.tw = {0, 0, 0, 0};
        d.isbg = (flags & kFlagClear) ? 1 : 0;
        d.r0 = (uint8_t)red;
        d.g0 = (uint8_t)green;
        d.b0 = (uint8_t)blue;
        DISPENV &s = b.disp_env;
        s.screen.x = (int16_t)screen_x;
        s.screen.y = (int16_t)screen_y;
        if (!japanese) {
            s.disp.h = (int16_t)height;
            s.isinter = two_fields ? 1 : 0;
            s.screen.h = kScreenAreaHeight;
        }
        if (flags & kFlag24Bit) {
            s.isrgb24 = 1;
            s.disp.w = (int16_t)(width * 2 / 3);
        }
    }
}

} // extern "C"
