// Object-model blocks: the signs, buildings and animated pieces that stand
// along a course, loaded with the course as one file of blocks
// (object_model_blocks, published by reloc_object_models). A block is drawn
// in two passes: its vertices are transformed three at a time into
// screen_table and depth_table, then its packet list runs through a set of
// four handlers that build flat quads, textured quads and depth-subdivided
// textured quads from vertex indices into those tables.
//
// The caller loads the object's rotation and translation into the GTE and
// the view's texture_offset first (the track objects' drawing).
//
// File layout (offsets from the file's start): u32 block count N; per block
// 12 bytes {u32 vertex array offset, u32 vertex count, u32 packet list
// offset}. Vertices are 8 bytes {i16 x, y, z, unused}. A packet list is a
// run of 32-bit headers, each followed by its items (bits 0-1 the handler
// kind, bits 16-31 the item count); a header of 0 ends it. Items start with
// four u16 vertex indices a, b, c, d (a, b, c then b, c, d):
//   kind 0 flat quad (16 bytes): +8 colour word, +13 bias;
//   kind 1 textured quad (28 bytes): +8 colour word, +12 CLUT/UV 0,
//     +16 page/UV 1, +20 UV 2, +22 UV 3, +25 bias;
//   kinds 2, 3 subdivided textured quad (32 bytes): as kind 1, then +26
//     level A, +27 level B, +28 drawing-state word (kind 3 scrolls).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "game/render3d/view_record.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    OBJECT_MODEL_VERTICES = 129,         /* a block contributes at most these (43 triples) */
    OBJECT_HANDLER_KINDS = 4,
    OBJECT_HANDLER_ENTRIES = 8,          /* entry = set x 4 + kind; set 1 depth-cues its colours */
    OBJECT_LEVEL_MAX = 12,               /* subdivision levels above are taken as 12 */
    OBJECT_FILE_HEADER_BYTES = 4,
    OBJECT_BLOCK_BYTES = 12,
    OBJECT_VERTEX_BYTES = 8,
    TRACK_OBJECT_DESCRIPTOR_BYTES = 48,   /* the track-object descriptors that name the special blocks */
    OBJECT_ITEM_F4_BYTES = 16,
    OBJECT_ITEM_FT4_BYTES = 28,
    OBJECT_ITEM_SUB_BYTES = 32,
    OBJECT_TEXTURE_WINDOW_CLEAR = 0xE2000000, /* linked behind a subdivided quad's pieces */
    OBJECT_SCROLL_MASK = 0x7F,           /* ScreenFrame bits a scrolling handler adds */
};

/* A handler: draws `count` items from model_draw_state.item onwards and
   leaves the item pointer behind its last item. */
typedef void (*ObjectPrimHandler)(view_record_t *view, uint32_t count);

/* Entries 0-3 colours as stored, 4-7 depth-cued: per set obj_quad_f4,
   obj_quad_ft4, obj_quad_ft4_sub (only CLUT/UV 0 offset) and
   obj_quad_ft4_sub scrolling. */
extern const ObjectPrimHandler prim_handlers[OBJECT_HANDLER_ENTRIES];

/* The transformed block: packed screen points and depths (SZ shifted right
   by the view's detail level). */
extern uint32_t screen_table[OBJECT_MODEL_VERTICES];
extern int16_t depth_table[OBJECT_MODEL_VERTICES];

/* Draws block `block` of object_model_blocks with the depth-cued handlers
   (entries 4-7). A block number outside the table draws nothing. In a
   mirrored view the first row of the GTE rotation and the x translation are
   negated first (and stay so for the rest of the object). */
void draw_object_model_cued(view_record_t *view, int32_t block);
/* The same walk with the colours as stored (entries 0-3); the game's own
   drawing does not use it. */
void draw_object_model(view_record_t *view, int32_t block);

/* The handlers of the two sets. */
void obj_quad_f4(view_record_t *view, uint32_t count);
void obj_quad_f4_cued(view_record_t *view, uint32_t count);
void obj_quad_ft4(view_record_t *view, uint32_t count);
void obj_quad_ft4_cued(view_record_t *view, uint32_t count);
void obj_quad_ft4_sub(view_record_t *view, uint32_t count);
void obj_quad_ft4_sub_cued(view_record_t *view, uint32_t count);
void obj_quad_ft4_sub_scroll(view_record_t *view, uint32_t count);
void obj_quad_ft4_sub_scroll_cued(view_record_t *view, uint32_t count);

/* The quad test of an item: facing (reversed in a mirrored view), not wholly
   beyond one edge of the viewport with its margins, depth index (depth a +
   depth d) >> 3 in 1..447. Writes the four screen points (with their precise
   values) and returns the depth index, or 0 when the quad is dropped. */
int32_t obj_quad_screen(view_record_t *view, const uint8_t *item, uint32_t points[4]);

/* Emits the current subdivided quad (its scratch filled by
   obj_quad_ft4_sub) with levels la, lb and flag word `flags` (0, 2 or 4):
   one quad with part number 0 for (0, 0), else a grid of 2^la strips of 2^lb
   cells. */
void subdivide_quad(view_record_t *view, int32_t la, int32_t lb, int32_t flags);

/* Checks an object-model file of `length` bytes (to the end of the file
   that holds it): the block count and table, each block's vertex array
   (read in threes, so up to the next multiple of three, at most 129
   vertices), its packet list (headers, item counts and sizes) and every
   vertex index (below the block's vertex count and below 129). Of a block
   marked for the special drawers only the list's header is placed. Null
   when sound, else the first damaged field (valid until the next call). */
const char *validate_object_models(const void *file, size_t length);
/* Marks the blocks that the special drawers read, as `count` track-object
   descriptors (48 bytes: model, kind, effect kind, ...) name them: light
   points (the light block, 0, and the flare block), billboards, animated
   blocks, and the sprite pairs (model + 1, + 2) of models with a sprite
   effect. Their lists are no packet lists (one header counting fixed-size
   items, no end word): the install does not walk them and no model walk
   reads them. A count of 0 clears the marks. */
void mark_special_object_blocks(const void *objects, int32_t count);
/* 1 when the block is marked for the special drawers. */
int32_t object_block_special(int32_t block);

#ifdef __cplusplus
}
#endif
