// Lit block models: the shiny model of the opening, the picture show and the
// records screens (`extra_model`), kept in the course backdrop's block-model
// container (course_backdrop.h) with five lit packet modes: reflection-mapped
// triangles (9) and quads (10), quads lit by their normals (13), and textured
// quads with four (15) or one (16) glossy colours. Normals are rows of the
// block's vertex table (unit length 4096), named by index like vertices.
//
// Items (little-endian, u16 vertex and normal indices, signed bias byte):
//   9: 20 bytes: vertices 0-2, normals 0-2, bias at +17
//  10: 24 bytes: vertices 0-3, normals 0-3, bias at +21
//  13: 24 bytes: vertices 0-3, normals 0-3, colour word +16, bias at +21
//  15: 36 bytes: vertices 0-3, normals 0-3, colour word +16, CLUT/UV 0 +20,
//      page/UV 1 +24, UV 2 +28, UV 3 +30, bias at +33
//  16: 36 bytes: as 15 with one normal at +8
// A group of any other mode ends the block's walk.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "nubo/libgte.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    LIT_MODE_REFLECT_TRIANGLE = 9,
    LIT_MODE_REFLECT_QUAD = 10,
    LIT_MODE_NORMAL_QUAD = 13,
    LIT_MODE_GLOSSY_QUAD = 15,
    LIT_MODE_GLOSSY_FLAT = 16,
    LIT_REFLECTION_PAGE = 0x0006,    /* 4-bit page at VRAM (384, 0) */
    LIT_REFLECTION_CLUT = 0x2018,    /* CLUT at VRAM (384, 128) */
    LIT_DEPTH_LAST = 447,
};

/* The loaded lit model (null: none) and its length. */
extern const uint8_t *extra_model;
extern size_t extra_model_bytes;

/* The constant lights of lit models, turned into the model's frame. */
extern const MATRIX lit_model_lights;

/* The screen points the last item stored (quad_on_screen reads them). */
extern uint32_t lit_screen_points[4];

/* 0 when the four points of lit_screen_points all lie beyond one border of
   the 320-wide screen or of its height (480 lines in the Japanese layout,
   512 otherwise), else 1. */
int32_t quad_on_screen(void);

/* Places the model at position (three i32) with rotation (4096 = 1.0):
   lights turned into the model's frame, the rotation's second row doubled
   for the tall screen, then block 0 of extra_model. */
void draw_lit_model(const int32_t *position, const MATRIX *rotation);
/* Walks block n's packet list of a lit model into cur_ot. */
void draw_lit_block(const uint8_t *model, int32_t n);

/* Checks a lit model of `length` loaded bytes: block headers, packet lists
   up to their end word or first unlisted mode, item sizes, vertex and
   normal indices. Null when it may be drawn, else the damaged field (valid
   until the next call). */
const char *validate_lit_model(const void *block, size_t length);

#ifdef __cplusplus
}
#endif
