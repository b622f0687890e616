// The console SDK's graphics library as the game sees it: VRAM rectangles,
// packet headers and ordering tables, primitive records, draw-state packets,
// drawing and display environments, and the library's functions.
//
// Packets keep the console's layout with 64-bit links: every packet starts
// with a 16-byte P_TAG (next address, element count); drawing primitives
// carry 32-bit GP0 words after it, draw-state packets 64-bit items with one
// GP0 word in each low half.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// A VRAM rectangle in pixels.
typedef struct RECT {
    int16_t x, y, w, h;
} RECT;

// Header of every packet and ordering-table entry. `next` holds the address
// of the next packet; the value 0xFFFFFF ends a chain. `count` is the number
// of body elements that follow the header.
typedef struct P_TAG {
    uint64_t next;
    uint64_t count;
} P_TAG;

#define NUBO_PTAG_END 0xFFFFFFull

#ifdef __cplusplus
}
#endif
