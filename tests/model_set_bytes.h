// Byte builders of model sets as the game loads them from the disc (the
// cars' and the menus' 3D objects): a header {u32 model count, vertex table
// offset, normal table offset, one offset per model}, the vertex and normal
// tables (8 bytes an entry: i16 x, y, z, unused) and the models, each a run
// of packets {u32 header: kind | item count << 16, then the items} ended by
// a 0 word. Drawers add 4 to the header: a packet of kind k draws with row
// (k + 4) & 7. Also the box "car": models 0-9 built from boxes, using all
// eight rows, with flat face normals and a 15-bit texture page of the
// picture kit; and its installation into a model-set slot.
#pragma once

#include <stdint.h>

#include <vector>

#include "game_data.h"

namespace kvmodel {

using kvdata::Bytes;

struct Vec {
    int16_t x, y, z;
};

// One quad; which fields are written depends on its packet's row.
struct Item {
    uint16_t v[4] = {0, 0, 0, 0};      // a, b, c (first triangle), d
    uint16_t n[4] = {0, 0, 0, 0};      // lit rows 2, 3, 6, 7
    uint32_t colour = 0;               // rows 0, 2, 4, 6 (command byte on top)
    uint32_t tex0 = 0, tex1 = 0;       // textured rows: uv0 | CLUT << 16, uv1 | page << 16
    uint16_t uv2 = 0, uv3 = 0;
    int8_t bias = 0;
    uint16_t surface = 0;              // rows 3 and 7, at +30: a car part list's command byte << 1 and mask bits
};

// A packet: the header's kind (the low 16 bits) and its items.
struct Run {
    uint16_t kind;
    std::vector<Item> items;
};
using Model = std::vector<Run>;

// The row a drawer uses for a header kind, and the kind of a row.
inline int RowOf(uint16_t kind) { return (kind + 4) & 7; }
inline uint16_t KindOf(int row) { return (uint16_t)((row + 4) & 7); }
// Item bytes of a row (16, 24, 24, 32 for rows 0-3 and again for 4-7).
size_t ItemBytes(int row);
// Where a row's bias byte lies in its item.
size_t BiasByte(int row);

Bytes ModelSet(const std::vector<Vec> &vertices, const std::vector<Vec> &normals, const std::vector<Model> &models);
// The byte of model m's first packet header in a built set.
size_t ModelAt(const Bytes &set, int m);

// ---- boxes ----
// Vertices 8 of a box of half sizes (w, h, l) about (x, y, z), vertex i at
// (i & 1 ? +w : -w, i & 2 ? +h : -h, i & 4 ? +l : -l); y points down.
void AddBox(std::vector<Vec> &vertices, Vec centre, Vec half);
// The six face normals, unit length (4096): -x, +x, -y (up), +y, -z, +z.
std::vector<Vec> FaceNormals();
enum Face { FACE_LEFT, FACE_RIGHT, FACE_TOP, FACE_BOTTOM, FACE_BACK, FACE_FRONT, FACES };
// A face of the box whose first vertex is `first`, in the quad order that
// faces a viewer outside it (the first triangle turns clockwise on screen),
// with the face's normal on every corner.
Item BoxFace(uint16_t first, Face face);

// ---- the box car ----
// Models 0-9: 3 the body (row 7, textured; surface word 0x78, a plain
// gouraud textured quad in a car part list), 0 the cabin (row 6), 9 the
// floor (row 4), 6 a turning fin (row 5, raw texture), 7 and 8 the hubs
// (row 6), 4 and 5 the wheels (row 4), 1 the mid band's second model (rows 2
// and 3, depth-cued), 2 the far model (rows 0 and 1, depth-cued). The
// textured faces read a 15-bit page at VRAM (PAGE_X, 0).
enum { PAGE_X = 512, BOX_CAR_MODELS = 10 };
Bytes BoxCar(int models = BOX_CAR_MODELS);

// Installs a built set into model-set slot `slot` through reloc_block (the
// bytes must outlive the slot's use).
void Install(Bytes &set, uint32_t slot, int32_t file_number = 900);

} // namespace kvmodel
