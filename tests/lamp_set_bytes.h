// A generated lamp set for the box car (tests/model_set_bytes.h): streak
// shapes at the front and rear corners, lens, brake and tail quads, two halo
// points, a flame core and four flame meshes, held in a small byte heap with
// its triple table, as a car package's lamp set is after relocation.
#pragma once

#include <stdint.h>
#include <string.h>

#include <array>
#include <vector>

#include "game/core/reloc.h"
#include "game/render3d/car_lamps.h"

namespace kvlamp {

// A small byte heap for the lamp set: vertex arrays and lists.
struct LampSetBytes {
    std::vector<uint8_t> heap = std::vector<uint8_t>(8192);
    size_t used = 0;
    alignas(8) uint8_t table_bytes[8 + 12 * 24] = {};
    RelocTripleTable *table = (RelocTripleTable *)table_bytes;

    uint8_t *Put(const void *data, size_t n) {
        uint8_t *at = heap.data() + used;
        memcpy(at, data, n);
        used += (n + 7) & ~(size_t)7;
        return at;
    }
    uint8_t *Vertices(const std::vector<std::array<int16_t, 3>> &v) {
        std::vector<int16_t> w;
        for (auto &p : v) w.insert(w.end(), {p[0], p[1], p[2], 0});
        return Put(w.data(), w.size() * 2);
    }
    // A list: header (count << 16 | kind), the items, an end word.
    uint8_t *List(uint16_t kind, const std::vector<std::vector<uint8_t>> &items) {
        std::vector<uint8_t> b(4);
        const uint32_t header = (uint32_t)items.size() << 16 | kind;
        memcpy(b.data(), &header, 4);
        for (auto &i : items) b.insert(b.end(), i.begin(), i.end());
        b.insert(b.end(), 4, 0);
        return Put(b.data(), b.size());
    }
};

inline std::vector<uint8_t> Streak(uint16_t r0, uint16_t r1, uint16_t r2, uint16_t c, int8_t bias = 0) {
    std::vector<uint8_t> b(12, 0);
    const uint16_t v[4] = {r0, r1, r2, c};
    memcpy(b.data(), v, 8);
    b[9] = (uint8_t)bias;
    return b;
}
inline std::vector<uint8_t> Quad(uint16_t a, uint16_t b_, uint16_t c, uint16_t d) {
    std::vector<uint8_t> b(LAMP_QUAD_BYTES, 0);
    const uint16_t v[4] = {a, b_, c, d};
    memcpy(b.data(), v, 8);
    const uint32_t clut = 0x7FC00000u, page = 0x00080000u;
    memcpy(b.data() + 12, &clut, 4);
    memcpy(b.data() + 16, &page, 4);
    return b;
}
inline std::vector<uint8_t> Face(uint16_t a, uint16_t b_, uint16_t c, uint16_t d, uint16_t colour) {
    std::vector<uint8_t> b(FLAME_FACE_BYTES, 0);
    const uint16_t v[8] = {a, b_, c, d, colour, colour, (uint16_t)(colour + 1), (uint16_t)(colour + 1)};
    memcpy(b.data(), v, 16);
    return b;
}

// The box car's lamps, seen from behind (the camera looks along +z): a
// streak shape of three rims around a centre at each rear corner (clockwise
// on screen from behind), the same at the front, lens, brake and tail
// quads as squares, two halo points, and a flame core and four meshes at
// the exhaust.
struct BoxCarLamps {
    LampSetBytes b;
    void Build() {
        b.used = 0;
        memset(b.table_bytes, 0, sizeof b.table_bytes);
        auto corner = [&](int16_t z) {
            return b.Vertices({{-130, 0, z}, {-100, -30, z}, {-70, 0, z}, {-100, 0, z},
                               {70, 0, z}, {100, -30, z}, {130, 0, z}, {100, 0, z}});
        };
        auto streaks = [&] { return b.List(4, {Streak(0, 1, 2, 3), Streak(4, 5, 6, 7)}); };
        auto square = [&](int16_t x, int16_t y, int16_t z) {
            return b.Vertices({{(int16_t)(x - 20), (int16_t)(y - 20), z}, {(int16_t)(x + 20), (int16_t)(y - 20), z},
                               {(int16_t)(x - 20), (int16_t)(y + 20), z}, {(int16_t)(x + 20), (int16_t)(y + 20), z}});
        };
        const int16_t back = -210, front = 210;
        uint8_t *halo_points;
        {
            int16_t p[8] = {-100, 0, front, 0, 100, 0, front, 0};
            std::vector<uint8_t> h(4 + 16);
            const uint32_t header = 2u << 16;
            memcpy(h.data(), &header, 4);
            memcpy(h.data() + 4, p, 16);
            halo_points = b.Put(h.data(), h.size());
        }
        auto &t = *b.table;
        t.count = 12;
        t.entries[LAMP_SET_HALOS] = {b.Vertices({{0, 0, 0}}), 0, 0, halo_points};
        t.entries[LAMP_SET_HEAD_STREAK] = {corner(front), 8, 0, streaks()};
        t.entries[LAMP_SET_LENS] = {square(-100, 0, front), 4, 0, b.List(1, {Quad(0, 1, 2, 3)})};
        t.entries[LAMP_SET_BRAKE_QUADS] = {square(0, -60, back), 4, 0, b.List(1, {Quad(0, 1, 2, 3)})};
        t.entries[LAMP_SET_TAIL_STREAK] = {corner(back), 8, 0, streaks()};
        t.entries[LAMP_SET_TAIL_QUADS] = {square(100, 0, back), 4, 0, b.List(1, {Quad(0, 1, 2, 3)})};
        t.entries[LAMP_SET_UNUSED] = {b.Vertices({{0, 0, 0}}), 0, 0, b.List(0, {})};
        t.entries[LAMP_SET_FLAME_CORE] = {square(0, 40, back - 20), 4, 0, b.List(1, {Quad(0, 1, 2, 3)})};
        for (int m = 0; m < 4; m++)
            t.entries[LAMP_SET_FLAME_MESHES + m] = {square(0, 40, (int16_t)(back - 40 - 10 * m)), 4, 0,
                                                    b.List(2, {Face(0, 1, 2, 3, (uint16_t)m)})};
    }
};

} // namespace kvlamp
