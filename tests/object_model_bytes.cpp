// Byte builders of object-model files and track objects (see the header).
#include "object_model_bytes.h"

namespace kvdata {

namespace {

void Add32(Bytes &b, uint32_t v) {
    for (int i = 0; i < 4; i++) b.push_back((uint8_t)(v >> (8 * i)));
}
void Add16(Bytes &b, uint16_t v) {
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}
Bytes Corners(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    Bytes out;
    for (uint16_t v : {a, b, c, d}) Add16(out, v);
    return out;
}
// Each byte is widened to uint32_t before its shift, so a top byte of 0x80 or more never reaches
// the sign bit of an int. The caller must keep at + 3 inside the buffer.
uint32_t Word(const Bytes &b, size_t at) {
    return (uint32_t)b[at] | (uint32_t)b[at + 1] << 8 | (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}

} // namespace

// Works in one pass: the entry table is reserved first, then each block's data is appended and its
// entry patched with the offsets reached.
Bytes ObjectModelFile(const std::vector<ObjBlock> &blocks) {
    Bytes out;
    Add32(out, (uint32_t)blocks.size());
    // Zeroed room for the entries makes out.size() the offset of the first block's data: 4 + 12 =
    // 16 for a file of one block.
    out.resize(OBJ_BLOCKS + OBJ_BLOCK_BYTES * blocks.size());
    for (size_t i = 0; i < blocks.size(); i++) {
        const ObjBlock &b = blocks[i];
        const size_t entry = OBJ_BLOCKS + OBJ_BLOCK_BYTES * i;
        Put32(out, entry, (uint32_t)out.size());
        // The unpadded count: a sign stores 10 here though 12 rows follow.
        Put32(out, entry + 4, (uint32_t)b.vertices.size());
        for (const ObjVertex &v : b.vertices) {
            Add16(out, (uint16_t)v.x);
            Add16(out, (uint16_t)v.y);
            Add16(out, (uint16_t)v.z);
            Add16(out, 0);
        }
        // Two zero words make one 8-byte vertex row. Ten vertices gain two rows; an empty list
        // gains none.
        for (size_t k = b.vertices.size(); k % 3 != 0; k++) Add32(out, 0), Add32(out, 0);
        // Taken after the padding, so the packet list starts behind the last zero row.
        Put32(out, entry + 8, (uint32_t)out.size());
        for (const ObjRun &r : b.runs) {
            // Kind in the low half, item count in the high half. A run of kind 0 without items
            // would give the word 0, the same as the end header.
            Add32(out, r.kind | (uint32_t)r.items.size() << 16);
            for (const Bytes &item : r.items) out.insert(out.end(), item.begin(), item.end());
        }
        Add32(out, 0);
    }
    return out;
}

size_t ObjVertices(const Bytes &file, int block) { return Word(file, OBJ_BLOCKS + OBJ_BLOCK_BYTES * (size_t)block); }
// The result is the offset of the first run's header; its first item starts 4 bytes further on.
size_t ObjPackets(const Bytes &file, int block) {
    return Word(file, OBJ_BLOCKS + OBJ_BLOCK_BYTES * (size_t)block + 8);
}

Bytes ObjF4(uint16_t a, uint16_t b, uint16_t c, uint16_t d, uint32_t colour, int8_t bias) {
    Bytes out = Corners(a, b, c, d);
    Add32(out, colour);
    Add32(out, 0);
    // Corners take bytes 0-7 and the colour 8-11, so the bias is the second byte of the last word.
    // The item is 16 bytes.
    out[13] = (uint8_t)bias;
    return out;
}

Bytes ObjFt4(uint16_t a, uint16_t b, uint16_t c, uint16_t d, uint32_t colour, uint32_t clut_uv0, uint32_t page_uv1,
             uint16_t uv2, uint16_t uv3, int8_t bias) {
    Bytes out = Corners(a, b, c, d);
    Add32(out, colour);
    Add32(out, clut_uv0);
    Add32(out, page_uv1);
    Add16(out, uv2);
    Add16(out, uv3);
    Add32(out, 0);
    // The last word starts at 24, behind the corners, three words and two halves; the item is 28
    // bytes.
    out[25] = (uint8_t)bias;
    return out;
}

Bytes ObjSub(uint16_t a, uint16_t b, uint16_t c, uint16_t d, uint32_t colour, uint32_t clut_uv0, uint32_t page_uv1,
             uint16_t uv2, uint16_t uv3, uint8_t level_a, uint8_t level_b, uint32_t state_word, int8_t bias) {
    Bytes out = ObjFt4(a, b, c, d, colour, clut_uv0, page_uv1, uv2, uv3, bias);
    // The levels fill the two bytes behind the bias that ObjFt4 left 0; the state word then brings
    // the item to 32 bytes.
    out[26] = level_a;
    out[27] = level_b;
    Add32(out, state_word);
    return out;
}

ObjBlock SignBlock(int16_t z, uint16_t page) {
    ObjBlock b;
    // Indices 0-3 are the post and 4-9 the board, in rows of three, so both board quads share
    // vertices 5 and 8.
    b.vertices = {
        // the post
        {-4, 0, z}, {4, 0, z}, {-4, 60, z}, {4, 60, z},
        // the board: two quads side by side
        {-50, -40, z}, {0, -40, z}, {50, -40, z}, {-50, 0, z}, {0, 0, z}, {50, 0, z},
    };
    // The page goes above the second corner's UV, in the high half of page_uv1.
    const uint32_t p = (uint32_t)page << 16;
    b.runs = {
        {0, {ObjF4(0, 1, 2, 3, 0x28606060)}},
        {1, {ObjFt4(4, 5, 7, 8, 0x2C808080, 0x0000, p | 0x003F, 0x1F00, 0x1F3F, -1),
             ObjFt4(5, 6, 8, 9, 0x2C808080, 0x0040, p | 0x007F, 0x1F40, 0x1F7F, -1)}},
    };
    return b;
}

ObjBlock WallBlock(int16_t z, uint16_t page, uint32_t state) {
    ObjBlock b;
    // Two rows of three: the quads share the middle vertices 1 and 4, and six vertices need no
    // padding.
    b.vertices = {{-80, -30, z}, {0, -30, z}, {80, -30, z}, {-80, 30, z}, {0, 30, z}, {80, 30, z}};
    const uint32_t p = (uint32_t)page << 16;
    b.runs = {
        {2, {ObjSub(0, 1, 3, 4, 0x2C808080, 0x2000, p | 0x203F, 0x5F00, 0x5F3F, 2, 1, state)}},
        {3, {ObjSub(1, 2, 4, 5, 0x2C808080, 0x2040, p | 0x207F, 0x5F40, 0x5F7F, 1, 2, state)}},
    };
    return b;
}

track_object ObjectOf(int32_t model, int32_t kind, int32_t effect, int32_t attached, int32_t zone) {
    track_object o{};
    o.model = model;
    o.kind = kind;
    o.effect_kind = effect;
    o.attached_effect = attached;
    o.first_key = zone;
    // 63 sets the low six bits of the mask.
    o.game_kind_mask = 63;
    return o;
}

track_object_state StateAt(int32_t x, int32_t y, int32_t z, int32_t counter, int32_t level, int32_t variant) {
    track_object_state s{};
    s.x = x;
    s.y = y;
    s.z = z;
    s.counter = counter;
    s.level = level;
    s.variant = variant;
    s.active = TRACK_OBJECT_ON;
    return s;
}

} // namespace kvdata
