// The link lobby's texts: for the other console's two player slots whether
// each accepts an entry, has one or has no player, and the countdown until
// the lobby closes.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The texts of the other console's slots, for this console's side 0 or 1. */
void draw_lobby_text(int32_t side);

#ifdef __cplusplus
}
#endif
