// The frame-to-picture check of the game's drawing tests: a frame's ordering
// tables drawn with DrawOTag through the real command stream into the CPU
// rasterizer (the runtime's renderer while NUBO_HEADLESS=1), on a freshly
// reset rasterizer with the test's texture pages uploaded, and a crop of the
// drawn area compared with a small reference picture in tests/scenes/game/
// (KV_UPDATE_REFERENCES=1 writes the references instead; a mismatch writes
// the picture and a diff image into render_out/ under the working folder).
//
// Also the synthetic texture pages and CLUTs (4-, 8- and 15-bit) whose texels
// encode their own (u, v), so that a wrong texture coordinate shows as a
// wrong colour.
//
// Use it from a game test declared with kv_picture_test (cmake/KvModules.cmake),
// after the game has been started (kvgame::Start).
#pragma once

#include <gtest/gtest.h>
#include <stddef.h>
#include <stdint.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "sdk/libgpu.h"

namespace kvpicture {

enum Depth { DEPTH_4 = 0, DEPTH_8 = 1, DEPTH_15 = 2 };

// Pixels to upload: w x h VRAM pixels at (x, y), row by row.
struct Upload {
    RECT rect = {0, 0, 0, 0};
    std::vector<uint16_t> pixels;
};

// A synthetic page of `depth` at VRAM (x, y) (x a multiple of 64, y of 256),
// 256 texels wide and `rows` high. Texel (u, v):
// - 15-bit: 0x8000 | u & 31 | (v & 31) << 5 | (u >> 5 | (v >> 5 & 3) << 3) << 10,
//   which gives u and v back exactly for v below 128;
// - 8-bit: index (u & 15) | (v & 15) << 4;
// - 4-bit: index (u & 3) | (v & 3) << 2;
// the indices through the synthetic CLUT of the same depth.
Upload SyntheticPage(Depth depth, int x, int y, int rows = 256);
// The synthetic CLUT of a depth (16 or 256 colours) at VRAM (x, y), x a
// multiple of 16: entry i = 0x8000 | (i & 15) << 1 | (i >> 4) << 6 | 0x7C00
// for 8 bits, 0x8000 | i << 1 | 0x3C00 for 4 bits (never 0, never the
// transparent texel).
Upload SyntheticClut(Depth depth, int x, int y);
// The colour that texel (u, v) of a synthetic page of `depth` shows (through
// its CLUT), unmodulated.
uint16_t SyntheticTexel(Depth depth, int u, int v);
// The texture-page half-word of a page at (x, y) and the CLUT half-word of a
// CLUT at (x, y), as the GPU reads them (semi-transparency mode 0).
uint16_t PageWord(Depth depth, int x, int y);
uint16_t ClutWord(int x, int y);

// Pages of cells that show their own codes (font pages, picture sheets):
// a 4-bit page whose every cell has a white top and left edge (so where a
// sprite starts and how wide it is shows) and below it the bits of its code
// as bands, bit 0 at the top, in a colour chosen by the code; texel index 0
// is transparent.
struct CellGrid {
    int u, v, w, h;        // the first cell's top-left texel and the cells' size
    int columns, rows;     // cells across and down
    int first;             // the code of the first cell; codes run along the rows
};
// The colour index of texel (lx, ly) of a cell h texels high showing `code`:
// 15 on the edge, 1 + code % 14 on a band of a set bit, else 0.
int CellTexel(int code, int lx, int ly, int h);
// A 4-bit page at VRAM (x, y) (256 x 256 texels) holding the grids.
Upload CellPage(int x, int y, std::initializer_list<CellGrid> grids);
// The 16 colours of the cell pages' CLUT, each with its half-transparency
// bit: 0 transparent, 1..14 colours, 15 white.
extern const uint16_t kCellPalette[16];
// That CLUT at the place a CLUT word names.
Upload CellClut(uint16_t clut_word);

struct Frame {
    const P_TAG *first = nullptr;    // the entry DrawOTag starts from (a table's entry 703)
    const P_TAG *second = nullptr;   // optional: a second table drawn after the first
    RECT area = {0, 0, 320, 256};    // the drawing area in VRAM, which is also the crop
    int16_t offset_x = 0, offset_y = 0; // the drawing offset, relative to the area's top left
    std::vector<Upload> uploads;     // pages and CLUTs, uploaded with LoadImage first
};

// Resets the CPU rasterizer (black VRAM, initial state), uploads the pages,
// puts a drawing environment for the area (no dithering, no clearing), draws
// the tables with DrawOTag, waits for the drawing to end and returns the
// area's pixels row by row.
std::vector<uint16_t> DrawFrame(const Frame &frame);

// Compares a w x h picture with tests/scenes/game/<name>.png.
::testing::AssertionResult MatchesReference(const std::vector<uint16_t> &picture, int w, int h,
                                            const std::string &name);

// Pixel (x, y) of a w-wide picture.
inline uint16_t At(const std::vector<uint16_t> &picture, int w, int x, int y) {
    return picture[(size_t)y * (size_t)w + (size_t)x];
}

// Rows [y, y + h) and columns [x, x + w) of a picture `width` pixels wide.
inline std::vector<uint16_t> Crop(const std::vector<uint16_t> &picture, int width, int x, int y, int w, int h) {
    std::vector<uint16_t> out;
    for (int r = y; r < y + h; ++r) {
        const auto row = picture.begin() + (ptrdiff_t)r * width + x;
        out.insert(out.end(), row, row + w);
    }
    return out;
}

} // namespace kvpicture
