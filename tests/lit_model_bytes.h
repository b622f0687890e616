// Generated lit block models (game/render3d/lit_model.h): a builder of the
// container with one block, and a faceted sphere whose bands use all five
// lit modes; the reflection page its mirror-mapped faces read.
#pragma once

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <array>
#include <vector>

#include "frame_picture.h"
#include "game/render3d/lit_model.h"

namespace kvlit {

using Row = std::array<int16_t, 3>;

// One block: rows (vertices and normals) and groups of items.
struct Model {
    std::vector<Row> rows;
    std::vector<uint8_t> list;   // the packet list without its end word

    uint16_t Add(Row r) {
        rows.push_back(r);
        return (uint16_t)(rows.size() - 1);
    }
    void Group(uint16_t mode, const std::vector<std::vector<uint8_t>> &items) {
        const uint32_t header = (uint32_t)items.size() << 16 | mode;
        const uint8_t *h = (const uint8_t *)&header;
        list.insert(list.end(), h, h + 4);
        for (const auto &i : items) list.insert(list.end(), i.begin(), i.end());
    }
    // The container: count 1, the block header, the packet list with its
    // end word, then the rows.
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> b(16);
        const uint32_t list_at = 16, rows_at = 16 + (uint32_t)list.size() + 4;
        const uint32_t header[4] = {1, rows_at, 0, list_at};
        memcpy(b.data(), header, 16);
        b.insert(b.end(), list.begin(), list.end());
        b.insert(b.end(), 4, 0);
        for (const Row &r : rows) {
            const int16_t w[4] = {r[0], r[1], r[2], 0};
            const uint8_t *p = (const uint8_t *)w;
            b.insert(b.end(), p, p + 8);
        }
        return b;
    }
};

// An item: u16 indices, then zero bytes up to `bytes`, the colour word at
// +16 (when not 0), texture words from +20 and the bias byte.
inline std::vector<uint8_t> Item(int bytes, std::initializer_list<uint16_t> indices, uint32_t colour = 0,
                                 std::initializer_list<uint32_t> tex = {}, int8_t bias = 0) {
    std::vector<uint8_t> b((size_t)bytes, 0);
    size_t at = 0;
    for (uint16_t i : indices) memcpy(b.data() + 2 * at++, &i, 2);
    if (colour) memcpy(b.data() + 16, &colour, 4);
    at = 20;
    for (uint32_t t : tex) memcpy(b.data() + at, &t, 4), at += 4;
    const int bias_byte = bytes == 20 ? 17 : bytes == 24 ? 21 : 33;
    b[(size_t)bias_byte] = (uint8_t)bias;
    return b;
}

// Items by mode: the vertex and normal indices (mode 16 one normal).
inline std::vector<uint8_t> Tri9(uint16_t a, uint16_t b, uint16_t c, uint16_t na, uint16_t nb, uint16_t nc) {
    return Item(20, {a, b, c, na, nb, nc});
}
inline std::vector<uint8_t> Quad10(std::array<uint16_t, 4> v, std::array<uint16_t, 4> n) {
    return Item(24, {v[0], v[1], v[2], v[3], n[0], n[1], n[2], n[3]});
}
inline std::vector<uint8_t> Quad13(std::array<uint16_t, 4> v, std::array<uint16_t, 4> n, uint32_t colour) {
    return Item(24, {v[0], v[1], v[2], v[3], n[0], n[1], n[2], n[3]}, colour);
}
inline std::vector<uint8_t> Quad15(std::array<uint16_t, 4> v, std::array<uint16_t, 4> n, uint32_t colour,
                                   std::array<uint32_t, 3> tex) {
    return Item(36, {v[0], v[1], v[2], v[3], n[0], n[1], n[2], n[3]}, colour, {tex[0], tex[1], tex[2]});
}
inline std::vector<uint8_t> Quad16(std::array<uint16_t, 4> v, uint16_t n, uint32_t colour, std::array<uint32_t, 3> tex) {
    return Item(36, {v[0], v[1], v[2], v[3], n}, colour, {tex[0], tex[1], tex[2]});
}

// The 15-bit texture page of the glossy textured bands.
enum { TEXTURE_PAGE_X = 512 };

// A sphere of radius r about the origin in eight bands of sixteen facets,
// seen from -z: the polar caps as reflection triangles (9), then bands of
// reflection quads (10), normal-lit quads (13), glossy textured quads (15)
// and flat glossy textured quads (16). Normals at the vertices; mode 16's at
// the facet's middle.
inline Model Sphere(int r) {
    Model m;
    constexpr int kBands = 8, kSlices = 16;
    const double pi = 3.14159265358979323846;
    auto dir = [&](double lat, double lon) {
        return std::array<double, 3>{sin(lat) * cos(lon), -cos(lat), sin(lat) * sin(lon)};
    };
    // Vertex (b, s) and its normal at index 2 * ((kSlices + 1) * b + s) and + 1.
    for (int b = 0; b <= kBands; b++)
        for (int s = 0; s <= kSlices; s++) {
            const auto d = dir(pi * b / kBands, 2 * pi * s / kSlices);
            m.Add({(int16_t)lround(r * d[0]), (int16_t)lround(r * d[1]), (int16_t)lround(r * d[2])});
            m.Add({(int16_t)lround(4096 * d[0]), (int16_t)lround(4096 * d[1]), (int16_t)lround(4096 * d[2])});
        }
    auto v = [&](int b, int s) { return (uint16_t)(2 * ((kSlices + 1) * b + s)); };
    auto n = [&](int b, int s) { return (uint16_t)(v(b, s) + 1); };
    const uint16_t clut = kvpicture::ClutWord(0, 480), page = kvpicture::PageWord(kvpicture::DEPTH_15, TEXTURE_PAGE_X, 0);
    for (int b = 0; b < kBands; b++) {
        std::vector<std::vector<uint8_t>> items;
        uint16_t mode = 0;
        for (int s = 0; s < kSlices; s++) {
            // Corners: 0 upper left, 1 upper right, 2 lower left, 3 lower right as seen from outside.
            const std::array<uint16_t, 4> q = {v(b, s), v(b, s + 1), v(b + 1, s), v(b + 1, s + 1)};
            const std::array<uint16_t, 4> qn = {n(b, s), n(b, s + 1), n(b + 1, s), n(b + 1, s + 1)};
            const uint32_t u0 = (uint32_t)(16 * s), v0 = (uint32_t)(8 * b), u1 = u0 + 15, v1 = v0 + 7;
            const std::array<uint32_t, 3> tex = {u0 | v0 << 8 | (uint32_t)clut << 16, u1 | v0 << 8 | (uint32_t)page << 16,
                                                 u0 | v1 << 8 | (u1 | v1 << 8) << 16};
            if (b == 0) {
                mode = LIT_MODE_REFLECT_TRIANGLE;
                items.push_back(Tri9(q[0], q[3], q[2], qn[0], qn[3], qn[2]));
            } else if (b == kBands - 1) {
                mode = LIT_MODE_REFLECT_TRIANGLE;
                items.push_back(Tri9(q[0], q[1], q[2], qn[0], qn[1], qn[2]));
            } else if (b <= 2) {
                mode = LIT_MODE_REFLECT_QUAD;
                items.push_back(Quad10(q, qn));
            } else if (b == 3) {
                mode = LIT_MODE_NORMAL_QUAD;
                items.push_back(Quad13(q, qn, 0x38A08060));
            } else if (b <= 5) {
                mode = LIT_MODE_GLOSSY_QUAD;
                items.push_back(Quad15(q, qn, 0x3C808080, tex));
            } else {
                mode = LIT_MODE_GLOSSY_FLAT;
                const auto d = dir(pi * (b + 0.5) / kBands, 2 * pi * (s + 0.5) / kSlices);
                const uint16_t middle = m.Add({(int16_t)lround(4096 * d[0]), (int16_t)lround(4096 * d[1]),
                                               (int16_t)lround(4096 * d[2])});
                items.push_back(Quad16(q, middle, 0x2C808080, tex));
            }
        }
        m.Group(mode, items);
    }
    return m;
}

// The reflection page: a 4-bit page at VRAM (384, 0), 128 x 128 texels, in
// rings of its 16 colours around (64, 64), and its CLUT at (384, 128) a
// ramp from dark blue to white.
inline std::vector<kvpicture::Upload> ReflectionPage() {
    kvpicture::Upload page, clut;
    page.rect = {384, 0, 32, 128};
    for (int v = 0; v < 128; v++)
        for (int q = 0; q < 32; q++) {
            uint16_t word = 0;
            for (int k = 0; k < 4; k++) {
                const int u = 4 * q + k, du = u - 64, dv = v - 64;
                const int ring = 15 - (int)sqrt((double)(du * du + dv * dv)) / 6;
                word |= (uint16_t)((ring > 1 ? ring : 1) << 4 * k);
            }
            page.pixels.push_back(word);
        }
    clut.rect = {384, 128, 16, 1};
    for (int i = 0; i < 16; i++) {
        const int c = 2 * i + 1;
        clut.pixels.push_back((uint16_t)(0x8000 | (c > 8 ? c - 8 : 0) | (c > 4 ? c - 4 : 0) << 5 | c << 10));
    }
    return {page, clut};
}

} // namespace kvlit
