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

#ifdef __cplusplus
}

static_assert(sizeof(SPRT) * HUD_SPRITES == 384, "the HUD's sprite block fills the area's last 384 bytes");
static_assert(sizeof(HudView) == 32, "HUD view record");
#endif
