// Object-model blocks drawn in special ways (declared in
// track_object_effects.h): flashing camera-facing billboards, pulsing
// world-placed quads, screen-aligned sprites, and a small additive flare
// model repeated at each point of a light block. Their packet lists begin
// with a word whose upper 16 bits count the items:
//   billboard and sprite items (32 bytes): u16 corners 0-3, +8 not read,
//     +12 uv0 and CLUT, +16 uv1 and page, +20 uv2 and uv3, +24 phase (i8),
//     +25 bias (i8), +26 centre z, +28 centre x and y (i16);
//   animated items (28 bytes): the same first 26 bytes, placed by their own
//     (course) vertices;
//   light points (8 bytes): i16 x, y, z, a byte not read, bias (i8);
//   flare triangles (20 bytes): u16 vertices 0-2, 16 bits not read, three
//     colour words (the first with its command byte).
// Every count and vertex index is checked against the loaded file and the
// block's vertex table before an item is read: a list that runs past the
// file draws nothing, an item with a corner outside the vertex table is
// left out.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    SPRITE_ITEM_BYTES = 32,
    ANIMATED_ITEM_BYTES = 28,
    LIGHT_POINT_BYTES = 8,
    FLARE_TRIANGLE_BYTES = 20,
    SPRITE_DEPTH_LIMIT = 447,
    LIGHT_POINT_LIMIT = 298,             /* depth (at the detail shift) of the farthest light point */
    LIGHT_POINT_MIRROR_LIMIT = 149,
    FLASH_ENTRIES = 64,
    PULSE_ENTRIES = 64,
    BLINK_ENTRIES = 32,
};

/* Flat textured quad words 0x2C000000 + g x 0x10101 of grey level g:
   billboards flash 16 frames in 64, animated blocks pulse over 64 frames,
   sprites blink over 32. */
extern const uint32_t flash_colours[FLASH_ENTRIES];
extern const uint32_t pulse_colours[PULSE_ENTRIES];
extern const uint32_t blink_colours[BLINK_ENTRIES];

/* Draws the current flare block (model_draw_state: its vertex table and
   packet list, made current and checked by draw_light_points) at the
   current GTE placement into entry `entry` of the current ordering table,
   with the additive draw-mode word linked so that it precedes the
   triangles. The packets come from the primitive area at prim_cursor;
   `work` and `cursor` are not read. Returns the new cursor. */
uint8_t *draw_flare_model(void *work, int32_t entry, uint8_t *cursor);

#ifdef __cplusplus
}
#endif
