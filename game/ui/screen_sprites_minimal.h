// Stand-in for the maker emblem drawer of the screen sprites (see the .cpp).
#pragma once

#include <stdint.h>

#include "sdk/libgpu.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The emblem n (0..7) at (x, y) after entry from packet on; returns the
   next free packet. */
void *draw_maker_emblem(P_TAG *entry, void *packet, int32_t x, int32_t y, int32_t n);

/* The calls the stand-in saw. */
typedef struct MakerEmblemCall {
    int32_t count, x, y, n;
} MakerEmblemCall;
extern MakerEmblemCall maker_emblem_calls;

#ifdef __cplusplus
}
#endif
