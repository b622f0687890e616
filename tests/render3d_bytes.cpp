// Byte builders of the 3D model formats (see the header).
#include "render3d_bytes.h"

namespace kvdata {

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
            Append32(b, (uint32_t)g.mode | (uint32_t)g.count << 16);
            for (const std::vector<uint32_t> &item : g.items)
                for (uint32_t w : item) Append32(b, w);
        }
        Append32(b, 0);
    }
    return b;
}

BackdropGroup Group(uint16_t mode, const std::vector<std::vector<uint32_t>> &items) {
    return BackdropGroup{mode, (uint16_t)items.size(), items};
}

size_t BackdropPackets(const Bytes &model, int block) {
    return Get32(model, BACKDROP_BLOCKS + BACKDROP_BLOCK_BYTES * (size_t)block + BACKDROP_PACKETS);
}

size_t BackdropVertices(const Bytes &model, int block) {
    return Get32(model, BACKDROP_BLOCKS + BACKDROP_BLOCK_BYTES * (size_t)block + BACKDROP_VERTICES);
}

namespace {
uint32_t Pair(uint16_t a, uint16_t b) { return (uint32_t)a | (uint32_t)b << 16; }
uint32_t Bias(int8_t bias, int byte) { return (uint32_t)(uint8_t)bias << (8 * byte); }
} // namespace

std::vector<uint32_t> BackdropFt4(uint16_t v0, uint16_t v1, uint16_t v2, uint16_t v3, uint32_t colour, uint32_t tex0,
                                  uint32_t tex1, uint32_t uv23, int8_t bias) {
    return {Pair(v0, v1), Pair(v2, v3), colour, tex0, tex1, uv23, Bias(bias, 1)};
}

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

} // namespace kvdata
