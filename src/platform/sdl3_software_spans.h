// The CPU rasterizer's row drawers: one specialised loop per mode
// combination (texture depth, raw or modulated, flat or gouraud, dithered or
// not, plain or with semi-transparency and mask checks) that walks a
// primitive's rows and draws each span eight pixels at a time with SSE2, or
// with AVX2 for the 32-bit work where the CPU has it.
// They give exactly the pixels of the rasterizer's per-pixel rules
// (sdl3_software.cpp), which chooses them per primitive.
#pragma once

#include <stdint.h>

// What a primitive's spans share, set once per primitive.
struct SoftwareSpanConsts {
    uint16_t *vram;         // the rasterizer's VRAM (1024 x 512, 8 pixels of padding after it)
    const uint16_t *clut;   // the CLUT cache (256 entries)
    const uint16_t *page;   // the texture page's first row
    uint32_t page_x;        // the page's first column
    uint32_t and_u, and_v, or_u, or_v;  // texture window
    uint16_t r, g, b;       // flat colour channels, 0..255
    uint16_t set_mask;      // 0x8000 with the set-mask flag, else 0
    int32_t check_mask;     // not plain: keep pixels whose bit 15 is set
    int32_t semi;           // not plain: blend (textured: texels with bit 15 only)
    int32_t semi_mode;      // 0..3
};

// The rows of one triangle (or rectangle) and its attribute planes. Row y
// (the VRAM row is y mod 512) spans from the left edge's integer part up to
// but not including the right edge's, cut to the drawing area's columns.
// Attribute values are 20.12 fixed point kept modulo 2^32: the caller hands
// the rows to a drawer only when every drawn pixel's colour values lie
// inside 32 bits (texture coordinates only use their low 20 bits).
struct SoftwareRows {
    int32_t y0, y1;               // rows y0 <= y < y1
    int32_t y_lower;              // the row from which the short edge is the lower one
    int32_t xmin, xend;           // columns xmin <= x < xend (xend <= 1024)
    int32_t long_left;            // the long edge is the left one
    int64_t long_x, long_step;    // long edge on row y0 (32.32) and its step per row
    int64_t short_x, short_step;  // short edge on row y0 and its step
    int64_t lower_x, lower_step;  // lower short edge on row y_lower and its step
    // Eight entries each, the last three unused: the set-up stores them as
    // whole vectors (a masked store holds back the loads that follow it).
    uint32_t value[8];            // r, g, b, u, v at column 0 of row y0
    uint32_t step_x[8];           // their steps per column
    uint32_t step_y[8];           // and per row
};

// Draws the rows. Pixels up to 7 columns past a span are read and written
// back unchanged.
typedef void (*SoftwareRowsFn)(const SoftwareSpanConsts &c, const SoftwareRows &rows);

// The drawer for a mode: depth -1 untextured, 0 4-bit, 1 8-bit, 2 15-bit;
// plain means no semi-transparency and no mask check. Null when the build
// has no vector unit (the caller draws pixel by pixel).
SoftwareRowsFn SoftwareRowsFor(int depth, bool raw, bool gouraud, bool dither, bool plain);

// An unscaled sprite's rows y0 <= y < y1 (VRAM row y mod 512), columns
// x0 <= x < x1, whose texels run on one by one along a row: u is the
// texel of column x0 (u + x1 - x0 <= 256, the texture window not in the
// way), v the texture row of row y0 before the window.
struct SoftwareSprite {
    int32_t y0, y1, x0, x1;
    uint32_t u, v;
};

typedef void (*SoftwareSpriteFn)(const SoftwareSpanConsts &c, const SoftwareSprite &s);

// A drawer for such sprites of a 4-bit page with no semi-transparency and
// no mask check (raw or modulated, never dithered): a row's eight texels
// come from one read of VRAM. Null where there is none (the caller uses
// the row drawers): below level 2 and for other modes.
SoftwareSpriteFn SoftwareSpriteFor(int depth, bool raw, bool plain);

// Which drawers SoftwareRowsFor hands out from now on: 3 those with
// AVX-512 (VL and BW), 2 those with AVX2, 1 the SSE2 ones (the highest the
// CPU has is the default), 0 none (every primitive drawn pixel by pixel).
// A level the build or CPU lacks falls to the highest there is; returns the level in effect. Tests hold the levels
// to one another with it.
int SoftwareRowsSetLevel(int level);
// The level in effect (the rasterizer sets triangles up with AVX2 from
// level 2 on).
int SoftwareRowsLevel();
