// Byte builders of the 3D model formats that the game reads from the disc,
// little-endian with every offset counted from the start of the block that
// holds it, beginning with the course backdrop model. Layouts are written
// from the game's own description of its files; tests that damage a file
// find its fields through the offsets given here.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "game_data.h"

namespace kvdata {

// ---- the course backdrop model ----
// i32 block count; per block 12 bytes {vertex table offset, reserved,
// packet list offset}; then each block's vertex table (8 bytes a vertex:
// i16 x, y, z, unused) and its packet list (groups of a header word, mode
// in bits 0-15 and item count in bits 16-31, followed by the items; a 0 word
// ends the list).
struct BackdropVertex {
    int16_t x, y, z;
};
struct BackdropGroup {
    uint16_t mode;
    uint16_t count;                          // the header's count (0 counts as one item)
    std::vector<std::vector<uint32_t>> items;
};
struct BackdropBlock {
    std::vector<BackdropVertex> vertices;
    std::vector<BackdropGroup> groups;       // the end word follows them
};
Bytes CourseModel(const std::vector<BackdropBlock> &blocks);
// A group whose count is its number of items.
BackdropGroup Group(uint16_t mode, const std::vector<std::vector<uint32_t>> &items);
enum : size_t {
    BACKDROP_BLOCKS = 4,         // the first block's header
    BACKDROP_BLOCK_BYTES = 12,
    BACKDROP_VERTICES = 0,       // inside a block's header
    BACKDROP_PACKETS = 8,
};
// The offset of block b's packet list or vertex table in a built model.
size_t BackdropPackets(const Bytes &model, int block);
size_t BackdropVertices(const Bytes &model, int block);

// Items of the four modes (vertex indices, colour words with the GP0
// command byte in byte 3, texture words as the GPU reads them, a signed
// ordering-table bias).
// Mode 1, textured quad of one colour: tex0 = uv0 | CLUT << 16, tex1 = uv1 |
// page << 16, uv23 = uv2 | uv3 << 16.
std::vector<uint32_t> BackdropFt4(uint16_t v0, uint16_t v1, uint16_t v2, uint16_t v3, uint32_t colour, uint32_t tex0,
                                  uint32_t tex1, uint32_t uv23, int8_t bias = 0);
// Mode 7, gouraud triangle.
std::vector<uint32_t> BackdropG3(uint16_t v0, uint16_t v1, uint16_t v2, uint32_t c0, uint32_t c1, uint32_t c2,
                                 int8_t bias = 0);
// Mode 8, gouraud quad.
std::vector<uint32_t> BackdropG4(uint16_t v0, uint16_t v1, uint16_t v2, uint16_t v3, uint32_t c0, uint32_t c1,
                                 uint32_t c2, uint32_t c3, int8_t bias = 0);
// Mode 11, gouraud textured triangle: tex0 = uv0 | CLUT << 16, tex1 = uv1 |
// page << 16, uv2 in bits 0-15 of the last word.
std::vector<uint32_t> BackdropGt3(uint16_t v0, uint16_t v1, uint16_t v2, uint32_t c0, uint32_t c1, uint32_t c2,
                                  uint32_t tex0, uint32_t tex1, uint16_t uv2, int8_t bias = 0);

} // namespace kvdata
