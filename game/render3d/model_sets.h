// Model sets: the blocks of vertices, normals and quad models that cars and
// the menus' 3D objects are drawn from, and the walker that draws one model
// of the current set through the geometry engine into the frame's ordering
// table. The caller loads the rotation, translation, light matrix, colour
// matrix and back colour first (set_gte_world and the lighting set-ups).
//
// A model is a run of packets: a 32-bit header and its items, a header of 0
// ending the model. The walker adds a row offset (4 for every drawer) to the
// header: bits 0-2 of the sum pick the row of prim_handler_pairs, bits 16-31
// count the items. Every item starts with four u16 vertex indices a, b, c, d
// (a, b, c the first triangle, b, c, d the second).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "game/render3d/view_record.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    MODEL_ROWS = 8,
    MODEL_ROW_OFFSET = 4,          /* what every drawer adds to a packet header */
    MODEL_VERTEX_BYTES = 8,        /* i16 x, y, z and one unused i16; normals alike */
    MODEL_ENTRY_BASE = 128,        /* entry of depth index 0 */
    MODEL_DEPTH_LAST = 447,        /* depth indices 1..447 are drawn */
    MODEL_TAG_MARGIN = 160,        /* pixels kept around the view while tagging */
    MODEL_COLOUR_LIT_GT4 = 0x3C808080, /* lighting colour of the gouraud textured quads of row 7 */
    MODEL_RAW_FT4_COMMAND = 0x2D,  /* opaque raw-texture quad of row 5 */
};

/* A row handler: builds the packet of one quad at `cursor` from its item and
   its four screen points (each copy followed by its precise value), links it
   at entry `entry` + the item's bias of cur_ot, and returns the cursor past
   the packet. `entry` is 128 + the draw's bias + the depth index. */
typedef uint8_t *(*ModelRowHandler)(view_record_t *view, uint8_t *cursor, const uint8_t *item,
                                    const uint32_t points[4], int32_t entry);

typedef struct PrimHandlerPair {
    ModelRowHandler handler;
    uint64_t item_bytes;
} PrimHandlerPair;

/* Rows 0-3 depth-cued (flat, textured, lit, lit textured), rows 4-7 plain
   (flat, raw textured, lit, lit textured). */
extern const PrimHandlerPair prim_handler_pairs[MODEL_ROWS];
/* The GP0 word count of each row's packet (5, 9, 8 or 12). */
extern const uint8_t model_packet_words[MODEL_ROWS];

/* The walker's working state; the object-model walker shares it. */
typedef struct ModelDrawState {
    uint8_t *const *models;        /* the current set's model list */
    const uint8_t *vertices;
    const uint8_t *normals;
    uint64_t count;                /* models in the set; 0 for an empty slot */
    const uint8_t *item;           /* the item being walked */
    uint32_t colour_ft4;           /* working copies of the first-word templates */
    uint32_t colour_gt4;
    int32_t glossy;                /* 1: light intensities to the fourth power */
    int32_t bias;                  /* the draw's ordering bias */
} ModelDrawState;

extern ModelDrawState model_draw_state;

/* Makes slot 0..15 of model_set_table current; an empty slot (or a slot
   outside the table) is a set without models. */
void select_model_set(int32_t slot);
/* Walks model `model` of the current set with row offset 4 and the facing
   test of the first triangle. Returns 0. A model number outside the set
   draws nothing. */
int32_t draw_set_model(view_record_t *view, int32_t model, int32_t glossy, int32_t bias);
/* The same, keeping a quad when either triangle faces the camera. */
int32_t draw_set_model_halves(view_record_t *view, int32_t model, int32_t glossy, int32_t bias);
/* Walks with row offset 0 after mirroring the loaded rotation (first row and
   x translation negated) when the view is the mirror. */
void set_model_mirrored(view_record_t *view, int32_t model, int32_t glossy);

/* Checks a model-set block of `length` bytes (to the end of the file that
   holds it): the header, every model offset, every packet run (row, item
   count and item size) and every vertex and normal index lie inside it.
   Null when it is sound, else the first damaged field, worded to be
   followed by "past the end of ..." (valid until the next call). */
const char *validate_model_set(const void *block, size_t length);
/* The bytes of a block that validate_model_set passed that its walks read:
   from its first byte to the end of the furthest of its header and model
   offsets, its models' packets (under either row offset) and the vertex
   and normal rows that their items name. */
size_t model_set_extent(const void *block);

#ifdef __cplusplus
}
#endif
