// Stand-in for the icon sprites' sheet binding until the icon sprites exist:
// the four sprites of the pool are pointed at the four sheets. Delete this
// file when the icon sprites land.
#include "game/core/work_memory.h"
#include "game/ui/stripe_icon_intro.h"

extern "C" void set_icon_sheets(uint8_t *sheets) {
    for (int32_t k = 0; k < ICON_SPRITE_POOL && k < icon_sprite_count; ++k)
        icon_sprite_pool[k].pictures = sheets + (size_t)k * ICON_SHEET_BYTES;
}
