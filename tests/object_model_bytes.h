// Byte builders of the course's object-model file and of track objects for
// the drawing tests: blocks of vertices and packet runs of the four item
// kinds, a sign of flat and textured quads and a wall of subdivided quads,
// and descriptors and states of track objects. Little-endian, offsets from
// the file's start.
#pragma once

#include <stdint.h>

#include <vector>

#include "game/race/track_objects.h"
#include "game_data.h"

namespace kvdata {

struct ObjVertex {
    int16_t x, y, z;
};
// One packet run: its kind (0..3) and its items, each a whole item's bytes.
struct ObjRun {
    uint32_t kind;
    std::vector<Bytes> items;
};
struct ObjBlock {
    std::vector<ObjVertex> vertices;
    std::vector<ObjRun> runs;             // the 0 header follows them
};
// The file: u32 count, 12-byte block entries, then per block its vertices
// and its packet list. Vertices are padded with zero rows up to a multiple
// of three (the transform reads whole triples).
Bytes ObjectModelFile(const std::vector<ObjBlock> &blocks);
// Where block b's entry, vertex array and packet list lie in a built file.
enum : size_t { OBJ_BLOCKS = 4, OBJ_BLOCK_BYTES = 12 };
size_t ObjVertices(const Bytes &file, int block);
size_t ObjPackets(const Bytes &file, int block);

// Items (indices a, b, c, d; colour words with the command byte on top).
Bytes ObjF4(uint16_t a, uint16_t b, uint16_t c, uint16_t d, uint32_t colour, int8_t bias = 0);
Bytes ObjFt4(uint16_t a, uint16_t b, uint16_t c, uint16_t d, uint32_t colour, uint32_t clut_uv0, uint32_t page_uv1,
             uint16_t uv2, uint16_t uv3, int8_t bias = 0);
Bytes ObjSub(uint16_t a, uint16_t b, uint16_t c, uint16_t d, uint32_t colour, uint32_t clut_uv0, uint32_t page_uv1,
             uint16_t uv2, uint16_t uv3, uint8_t level_a, uint8_t level_b, uint32_t state_word, int8_t bias = 0);

// A sign facing the camera down +z at depth z (model units): a flat grey
// post (kind 0) under a textured board of two quads (kind 1) of the 15-bit
// synthetic page `page`.
ObjBlock SignBlock(int16_t z, uint16_t page);
// A wall at depth z: a row of two subdivided quads, the left of kind 2
// (levels 2, 1), the right of kind 3 (levels 1, 2, scrolling), textured
// from the 15-bit synthetic page `page`, with drawing-state word `state`.
ObjBlock WallBlock(int16_t z, uint16_t page, uint32_t state);

// A descriptor: model, kind, effect kind, attached effect; word 9 (the sound
// zone of the ambience kinds) and the rest 0, game-kind mask 63.
track_object ObjectOf(int32_t model, int32_t kind, int32_t effect = 0, int32_t attached = 0, int32_t zone = 0);
// An active state at (x, y, z) with counter, level and variant.
track_object_state StateAt(int32_t x, int32_t y, int32_t z, int32_t counter = 0, int32_t level = 0,
                           int32_t variant = 0);

} // namespace kvdata
