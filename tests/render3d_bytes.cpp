// Byte builders of the 3D model formats (see the header).
#include "render3d_bytes.h"

namespace kvdata {

// Zeroed block headers are reserved first, so each block's data can be appended and its offset
// patched in as the current size. For one block with two vertices, the headers end at 16, the
// vertex table starts there and the packet list follows at 32. The reserved header word stays 0,
// and a block with no vertices has both offsets equal.
Bytes CourseModel(const std::vector<BackdropBlock> &blocks) {
    Bytes b;
    Append32(b, (uint32_t)blocks.size());
    b.resize(BACKDROP_BLOCKS + BACKDROP_BLOCK_BYTES * blocks.size(), 0);
    for (size_t i = 0; i < blocks.size(); i++) {
        const size_t header = BACKDROP_BLOCKS + BACKDROP_BLOCK_BYTES * i;
        Put32(b, header + BACKDROP_VERTICES, (uint32_t)b.size());
        for (const BackdropVertex &v : blocks[i].vertices) {
            Append16(b, (uint16_t)v.x);
            Append16(b, (uint16_t)v.y);
            Append16(b, (uint16_t)v.z);
            Append16(b, 0);
        }
        Put32(b, header + BACKDROP_PACKETS, (uint32_t)b.size());
        for (const BackdropGroup &g : blocks[i].groups) {
            // The count comes from the group, not from items.size(), so a test can build a header
            // that disagrees with its items. Mode 7 with count 2 gives 0x00020007.
            Append32(b, (uint32_t)g.mode | (uint32_t)g.count << 16);
            for (const std::vector<uint32_t> &item : g.items)
                for (uint32_t w : item) Append32(b, w);
        }
        Append32(b, 0);
    }
    return b;
}

// The count is cut to 16 bits, so 65536 items would wrap to 0.
BackdropGroup Group(uint16_t mode, const std::vector<std::vector<uint32_t>> &items) {
    return BackdropGroup{mode, (uint16_t)items.size(), items};
}

// Reads back the offset that CourseModel patched into the header; `block` is not checked against
// the model's block count.
size_t BackdropPackets(const Bytes &model, int block) {
    return Get32(model, BACKDROP_BLOCKS + BACKDROP_BLOCK_BYTES * (size_t)block + BACKDROP_PACKETS);
}

size_t BackdropVertices(const Bytes &model, int block) {
    return Get32(model, BACKDROP_BLOCKS + BACKDROP_BLOCK_BYTES * (size_t)block + BACKDROP_VERTICES);
}

namespace {
uint32_t Pair(uint16_t a, uint16_t b) { return (uint32_t)a | (uint32_t)b << 16; }
// Going through uint8_t keeps a negative bias from sign-extending into the neighbouring bytes: -1
// at byte 3 gives 0xFF000000, at byte 1 0x0000FF00.
uint32_t Bias(int8_t bias, int byte) { return (uint32_t)(uint8_t)bias << (8 * byte); }
} // namespace

std::vector<uint32_t> BackdropFt4(uint16_t v0, uint16_t v1, uint16_t v2, uint16_t v3, uint32_t colour, uint32_t tex0,
                                  uint32_t tex1, uint32_t uv23, int8_t bias) {
    return {Pair(v0, v1), Pair(v2, v3), colour, tex0, tex1, uv23, Bias(bias, 1)};
}

// The bias shares a word with v2, in byte 3 above the 16-bit index, so this item has no separate
// bias word as the quads do.
std::vector<uint32_t> BackdropG3(uint16_t v0, uint16_t v1, uint16_t v2, uint32_t c0, uint32_t c1, uint32_t c2,
                                 int8_t bias) {
    return {Pair(v0, v1), (uint32_t)v2 | Bias(bias, 3), c0, c1, c2};
}

std::vector<uint32_t> BackdropG4(uint16_t v0, uint16_t v1, uint16_t v2, uint16_t v3, uint32_t c0, uint32_t c1,
                                 uint32_t c2, uint32_t c3, int8_t bias) {
    return {Pair(v0, v1), Pair(v2, v3), c0, c1, c2, c3, Bias(bias, 1)};
}

std::vector<uint32_t> BackdropGt3(uint16_t v0, uint16_t v1, uint16_t v2, uint32_t c0, uint32_t c1, uint32_t c2,
                                  uint32_t tex0, uint32_t tex1, uint16_t uv2, int8_t bias) {
    return {Pair(v0, v1), v2, c0, c1, c2, tex0, tex1, (uint32_t)uv2 | Bias(bias, 3)};
}

// ---- course items ----

namespace {

// Indexed by kind. Each size must equal what CourseItemRecord appends for that kind, because
// ItemSectionBlock divides by it to find record indices.
constexpr size_t kItemBytes[15] = {64, 68, 48, 52, 64, 68, 48, 52, 48, 52, 56, 68, 72, 52, 56};

// Corners 1 and 3 go z first, so that their z shares a word with the z of the corner before and
// each x, y pair fills a word of its own.
void Corners(Bytes &b, const ItemPoint (&c)[4]) {
    const int16_t words[12] = {c[0].x, c[0].y, c[0].z, c[1].z, c[1].x, c[1].y,
                               c[2].x, c[2].y, c[2].z, c[3].z, c[3].x, c[3].y};
    for (int16_t w : words) Append16(b, (uint16_t)w);
}

void Tex(Bytes &b, const CourseItem &i) {
    Append32(b, i.tex0);
    Append32(b, i.tex1);
    Append32(b, i.tex2);
}

void FlagsAndLevels(Bytes &b, const CourseItem &i) {
    // The shift binds before the OR, and the flags' own high byte is dropped: flags 0x0101 with
    // bias 2 give 0x0201.
    Append16(b, (uint16_t)((i.flags & 0xFF) | i.bias << 8));
    Append16(b, i.levels);
}

} // namespace

size_t CourseItemBytes(int32_t kind) { return kItemBytes[kind]; }

// A kind outside 0 to 14 gives an empty record.
Bytes CourseItemRecord(const CourseItem &i) {
    Bytes b;
    const bool window = i.kind == 1 || i.kind == 3 || i.kind == 5 || i.kind == 7 || i.kind == 10 || i.kind == 12 ||
                        i.kind == 14;
    switch (i.kind) {
    case 0: case 1: case 4: case 5:
        Corners(b, i.corners);
        Tex(b, i);
        FlagsAndLevels(b, i);
        Append32(b, i.far_colour);
        Append32(b, i.edge_colour);
        for (uint32_t c : i.colours) Append32(b, c);
        break;
    case 2: case 3: case 6: case 7:
        Corners(b, i.corners);
        Tex(b, i);
        FlagsAndLevels(b, i);
        Append32(b, i.edge_colour);
        Append32(b, i.colours[0]);
        break;
    case 8:
        Corners(b, i.corners);
        Tex(b, i);
        FlagsAndLevels(b, i);
        // The record is 40 bytes long here; cutting it to 38 drops the levels, and origin z takes
        // their place.
        b.resize(38);
        Append16(b, (uint16_t)i.origin.z);
        Append16(b, (uint16_t)i.origin.x);
        Append16(b, (uint16_t)i.origin.y);
        Append32(b, i.colours[0]);
        break;
    case 9: case 10: {
        const ItemPoint *c = i.corners;
        const int16_t words[8] = {c[0].x, c[0].y, c[0].z, c[1].z, c[1].x, c[1].y, c[2].x, c[2].y};
        for (int16_t w : words) Append16(b, (uint16_t)w);
        // The uint16_t cast keeps a negative z out of the upper half: z -1, flags 1 and bias 2
        // give 0x0201FFFF.
        Append32(b, (uint16_t)c[2].z | (uint32_t)(i.flags & 1) << 16 | (uint32_t)i.bias << 24);
        Append32(b, i.tex0);
        Append32(b, i.tex1);
        Append16(b, (uint16_t)i.tex2);
        Append16(b, i.levels);
        Append32(b, i.far_colour);
        Append32(b, i.edge_colour);
        for (int k = 0; k < 3; k++) Append32(b, i.colours[k]);
        break;
    }
    case 11: case 12:
        Corners(b, i.corners);
        Corners(b, i.normals);
        Tex(b, i);
        FlagsAndLevels(b, i);
        Append32(b, i.edge_colour);
        break;
    case 13: case 14:
        Corners(b, i.corners);
        Append16(b, (uint16_t)i.normals[0].x);
        Append16(b, (uint16_t)i.normals[0].y);
        Append16(b, (uint16_t)i.normals[0].z);
        // Pads the normal to 8 bytes, which puts tex0 at 32.
        Append16(b, 0);
        Tex(b, i);
        FlagsAndLevels(b, i);
        Append32(b, i.edge_colour);
        break;
    default:
        return b;
    }
    if (window) Append32(b, i.window);
    return b;
}

// Sections are walked in order and, within each, the kinds, so a section's records of one kind lie
// together in that kind's array. An item whose kind is outside 0 to 14 matches no array and is
// left out.
SectionBlock ItemSectionBlock(const std::vector<std::vector<CourseItem>> &sections) {
    SectionBlock block;
    block.count = (int32_t)sections.size();
    block.table = Pattern(16, 0x31);
    block.further_table = AlwaysDrawnList({});
    block.item_arrays.assign(15, Bytes{});
    for (size_t s = 0; s < sections.size(); s++) {
        Bytes record = Pattern(COURSE_SECTION_RECORD_BYTES, (uint8_t)(0x40 + s));
        for (size_t k = 0; k < 15; k++) {
            uint16_t count = 0;
            // Taken before this section's records are appended, so it is the index of its first
            // one. If section 0 added two kind 0 items, section 1 gets 128 / 64 = 2. A section
            // with none of the kind still stores this index, with count 0.
            const uint16_t first = (uint16_t)(block.item_arrays[k].size() / kItemBytes[k]);
            for (const CourseItem &item : sections[s])
                if ((size_t)item.kind == k) {
                    Append(block.item_arrays[k], CourseItemRecord(item));
                    count++;
                }
            Put16(record, 16 + 4 * k, count);
            Put16(record, 18 + 4 * k, first);
        }
        block.sections.push_back(record);
    }
    // Eight lists for each section, one per octant, each naming all sections: two sections give 16
    // lists of {0, 1}.
    for (size_t v = 0; v < 8 * sections.size(); v++) {
        std::vector<uint16_t> all;
        for (size_t s = 0; s < sections.size(); s++) all.push_back((uint16_t)s);
        block.visibility.push_back(all);
    }
    return block;
}

} // namespace kvdata
