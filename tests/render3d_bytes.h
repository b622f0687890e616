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

// ---- course items ----
// One record of any of the fifteen item kinds of a course section block,
// little-endian. Only the fields the kind has are written:
// kinds 0, 1, 4, 5: corners, tex0-2, flags, levels, far colour, edge
//   colour, colours 0-3 (at 48), window (kinds 1, 5, at 64);
// kinds 2, 3, 6, 7: corners, tex0-2, flags, levels, edge colour (40), colour
//   0 (44), window (kinds 3, 7, at 48);
// kind 8: corners (offsets from the origin), tex0-2, flags (with `bias` as
//   the signed high byte), origin z (38), x, y (40), colour 0 (44);
// kinds 9, 10: corners 0-2, the z word of corner 2 (16: z, bit 16 the half
//   texture from flags bit 0, bits 24-31 the bias), tex0 (20), tex1 (24),
//   u, v of corner 2 from tex2's low half (28), levels (30), far colour
//   (32), edge colour (36), colours 0-2 (40), window (kind 10, at 52);
// kinds 11, 12: corners, the normals packed like the corners (24), tex0-2
//   (48), flags (60), levels (62), edge colour (64), window (kind 12, 68);
// kinds 13, 14: corners, normal 0 as the face normal (24: x, y; 28: z),
//   tex0-2 (32), flags (44), levels (46), edge colour (48), window (kind
//   14, 52).
// The corner block: +0 x, y of corner 0; +4 z of corners 0 and 1; +8 x, y of
// corner 1; +12 x, y of corner 2; +16 z of corners 2 and 3; +20 x, y of
// corner 3.
struct ItemPoint {
    int16_t x = 0, y = 0, z = 0;
};
struct CourseItem {
    int32_t kind = 0;
    ItemPoint corners[4];
    uint32_t tex0 = 0, tex1 = 0, tex2 = 0;
    uint16_t flags = 0;                      // bit 0 the half texture
    uint8_t bias = 0;                        // the flags' high byte
    uint16_t levels = 0;
    uint32_t far_colour = 0, edge_colour = 0;
    uint32_t colours[4] = {};
    ItemPoint origin;                        // kind 8
    ItemPoint normals[4];                    // kinds 11 to 14
    uint32_t window = 0;
};
Bytes CourseItemRecord(const CourseItem &item);
// The record size of each kind.
size_t CourseItemBytes(int32_t kind);

// A section block whose section s holds the items sections[s] (any kinds,
// any order): each kind's array holds its records in section order and each
// section's pair {count, first} of kind k names its own; every section sees
// every section in every octant. The table and the further table are small
// patterns; bytes 0-15 and 76-79 of each section are a pattern too.
SectionBlock ItemSectionBlock(const std::vector<std::vector<CourseItem>> &sections);

} // namespace kvdata
