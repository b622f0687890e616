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
// Lamp quads read texels (0, 0)-(15, 15) of the 4-bit additive page at VRAM
// (LAMP_PAGE_X, 0) through the CLUT at (0, LAMP_CLUT_Y).
enum { LAMP_PAGE_X = 768, LAMP_CLUT_Y = 511 };
inline std::vector<uint8_t> Quad(uint16_t a, uint16_t b_, uint16_t c, uint16_t d) {
    std::vector<uint8_t> b(LAMP_QUAD_BYTES, 0);
    const uint16_t v[4] = {a, b_, c, d};
    memcpy(b.data(), v, 8);
    const uint32_t clut = (uint32_t)(LAMP_CLUT_Y << 6) << 16, page = (uint32_t)(LAMP_PAGE_X / 64 | 1 << 5) << 16;
    const uint32_t uv0 = clut, uv1 = page | 15;
    const uint16_t uv2 = 15 << 8, uv3 = 15 << 8 | 15;
    memcpy(b.data() + 12, &uv0, 4);
    memcpy(b.data() + 16, &uv1, 4);
    memcpy(b.data() + 20, &uv2, 2);
    memcpy(b.data() + 22, &uv3, 2);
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
// the exhaust. Where they sit on the car:
struct LampPlaces {
    int16_t back = -210, front = 210;   // the rear and front faces' z
    int16_t y = 0;                      // the lamps' height
    int16_t exhaust_y = 40;             // the flames' height
};
struct BoxCarLamps {
    LampSetBytes b;
    void Build(const LampPlaces &at = {}) {
        b.used = 0;
        memset(b.table_bytes, 0, sizeof b.table_bytes);
        const int16_t y = at.y, top = (int16_t)(y - 30);
        auto corner = [&](int16_t z) {
            return b.Vertices({{-130, y, z}, {-100, top, z}, {-70, y, z}, {-100, y, z},
                               {70, y, z}, {100, top, z}, {130, y, z}, {100, y, z}});
        };
        auto streaks = [&] { return b.List(4, {Streak(0, 1, 2, 3), Streak(4, 5, 6, 7)}); };
        auto square = [&](int16_t cx, int16_t cy, int16_t z) {
            const int16_t l = (int16_t)(cx - 20), r = (int16_t)(cx + 20), u = (int16_t)(cy - 20), d = (int16_t)(cy + 20);
            return b.Vertices({{l, u, z}, {r, u, z}, {l, d, z}, {r, d, z}});
        };
        const int16_t back = at.back, front = at.front, ey = at.exhaust_y;
        uint8_t *halo_points;
        {
            int16_t p[8] = {-100, y, front, 0, 100, y, front, 0};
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
        t.entries[LAMP_SET_LENS] = {square(-100, y, front), 4, 0, b.List(1, {Quad(0, 1, 2, 3)})};
        t.entries[LAMP_SET_BRAKE_QUADS] = {square(0, (int16_t)(y - 60), back), 4, 0, b.List(1, {Quad(0, 1, 2, 3)})};
        t.entries[LAMP_SET_TAIL_STREAK] = {corner(back), 8, 0, streaks()};
        t.entries[LAMP_SET_TAIL_QUADS] = {square(100, y, back), 4, 0, b.List(1, {Quad(0, 1, 2, 3)})};
        t.entries[LAMP_SET_UNUSED] = {b.Vertices({{0, 0, 0}}), 0, 0, b.List(0, {})};
        t.entries[LAMP_SET_FLAME_CORE] = {square(0, ey, (int16_t)(back - 20)), 4, 0, b.List(1, {Quad(0, 1, 2, 3)})};
        // The meshes: crossed tongues (a flat and an upright quad) from the
        // exhaust backwards, longer frame by frame.
        for (int m = 0; m < 4; m++) {
            const int16_t tip = (int16_t)(back - 120 - 40 * m), up = (int16_t)(ey - 14), down = (int16_t)(ey + 14);
            t.entries[LAMP_SET_FLAME_MESHES + m] = {
                b.Vertices({{-14, ey, back}, {14, ey, back}, {-4, ey, tip}, {4, ey, tip},
                            {0, up, back}, {0, down, back}, {0, (int16_t)(ey - 4), tip}, {0, (int16_t)(ey + 4), tip}}),
                8, 0, b.List(2, {Face(0, 1, 2, 3, (uint16_t)m), Face(4, 5, 6, 7, (uint16_t)m)})};
        }
    }
};

} // namespace kvlamp
