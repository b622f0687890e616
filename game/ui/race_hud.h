// The race HUD's records: where each view's speed, gear and needle stand and
// which ordering-table slot they are drawn into, and the fixed block of HUD
// frame sprites that stays at the end of each half's primitive area for the
// whole race. The race set-up fills them; the HUD drawers read them.
#pragma once

#include <stdint.h>

#include "sdk/libgpu.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    HUD_VIEWS = 2,
    HUD_SPRITES = 12,       /* packets of the fixed sprite block */
};

/* One view's HUD. */
typedef struct HudView {
    P_TAG *slot[2];         /* per frame half: the slot the speed, gear and needle are linked into */
    int16_t speed_x, speed_y;
    int16_t gear_x, gear_y;
    int16_t needle_x, needle_y;   /* also where the engine-speed digits stand */
    int32_t spare;
} HudView;

extern HudView hud_view[HUD_VIEWS];
/* The base x of each sprite of the fixed block, before the widescreen
   shift of the frame. */
extern int16_t hud_sprite_x[HUD_SPRITES];

/* The fixed sprite block of frame half 0 or 1: the last 384 bytes of its
   primitive area, HUD_SPRITES sprite packets in row order. */
SPRT *hud_sprite_block(uint32_t half);

/* ---- the HUD drawers ----
   Each builds its packets at prim_cursor in the half being built, links them
   into an ordering-table slot and leaves prim_cursor after them. `view` is 0
   or 1 and picks hud_view[view] (its slot of the current half: the view
   slot); `split` is 0 for the single view and 1 or 2 for the upper and lower
   view of a split screen. Elements near the right edge move by
   widescreen_edge_offset(1), those near the left edge by (-1). */

enum {
    HUD_TIME_CHARS = 9,     /* "?0=00>000": fixed glyph, minutes, separator, seconds, separator, milliseconds */
    HUD_TIME_LEFT_CHARS = 6, /* "00:00;": minutes, colon, seconds, closing glyph */
};

/* The time drawn last by the lap list, the split display or draw_hud_time. */
extern char hud_time_string[HUD_TIME_CHARS + 1];
/* The remaining race time drawn last. */
extern char time_left_string[HUD_TIME_LEFT_CHARS + 1];

/* The gear, value mod 10, in the alternative digits. */
void draw_hud_gear(int32_t value, int32_t view);
/* The speed 0..999 in three digits, leading zeros drawn. */
void draw_hud_speed(int32_t value, int32_t view);
/* The engine speed in five digits at the needle's place (split screens). */
void draw_hud_rpm_digits(int32_t rpm, int32_t view);
/* The tachometer needle: 0 points down to the left, 10,000 to the right. */
void draw_hud_needle(int32_t rpm, int32_t view);
/* The lap counter: lap (0 before the start line shows 1) of NumLaps. */
void draw_hud_laps(int32_t split, int32_t lap);
/* The lap times of the race's laps and the best lap. */
void draw_hud_lap_list(void);
/* The time attack's split-time comparison; counts the split display's
   timer down and queues its voice phrase unless `draw_only` is set. */
void draw_hud_lap_split(int32_t draw_only);
/* The warning label (the car points against the race). */
void draw_hud_label(int32_t split);
/* The course map with a dot per player-driven car, the view's own on top. */
void draw_hud_course_map(int32_t split);
/* The remaining race time below the lap list; moves the block's sprite 5
   along with it. */
void draw_time_left(int32_t frames);
/* The remaining race time of a view, beside block sprite 5 or 11. */
void draw_time_left_view(int32_t frames, int32_t view);
/* The dial and frame sprites: layouts 0 and 1 the single view, 2 and up
   the split screen (3: the upper view's only). */
void draw_hud_frame(int32_t layout);
/* Links the fixed sprite block of the half being built for a layout. */
void link_hud_sprites(int32_t layout);
/* The place digit (place 0-based) and the number of cars of a view, with
   the grand prix's blink of the place. */
void hud_position_digit(int32_t place, int32_t view);
/* Shows the final-lap mark once the view's car has begun its last lap. */
void hud_final_lap_mark(int32_t split);
/* Writes `ms` into hud_time_string and draws it from character `start`
   (0 the whole string, 1 from the minutes digit). */
void draw_hud_time(int32_t x, int32_t y, int32_t ms, int32_t clut, int32_t start);
/* A lap-time result panel over the whole frame half: the player's place,
   the total time, each lap's time and "PRESS START". */
void draw_lap_result_panel(void);

#ifdef __cplusplus
}

static_assert(sizeof(SPRT) * HUD_SPRITES == 384, "the HUD's sprite block fills the area's last 384 bytes");
static_assert(sizeof(HudView) == 32, "HUD view record");
#endif
