// The race HUD's records (see the header).
#include "game/ui/race_hud.h"

#include "game/core/frame_loop.h"

extern "C" {
HudView hud_view[HUD_VIEWS];
int16_t hud_sprite_x[HUD_SPRITES];

SPRT *hud_sprite_block(uint32_t half) {
    return (SPRT *)(draw_buffer[half & 1].prim_area + HUD_BLOCK_OFFSET);
}
}
