// Byte builders of model sets and the box car (see model_set_bytes.h; the
// installation into a slot, which needs the game, is in model_set_bytes.cpp).
#include "model_set_bytes.h"

namespace kvmodel {

size_t ItemBytes(int row) {
    static const size_t kBytes[4] = {16, 24, 24, 32};
    return kBytes[row & 3];
}

size_t BiasByte(int row) {
    static const size_t kBias[4] = {13, 21, 21, 29};
    return kBias[row & 3];
}

namespace {

void PutItem(Bytes &b, int row, const Item &it) {
    const size_t start = b.size();
    for (uint16_t v : it.v) kvdata::Append16(b, v);
    switch (row & 3) {
    case 0:   // flat: colour, bias at +13
        kvdata::Append32(b, it.colour);
        kvdata::Append32(b, 0);
        break;
    case 1:   // textured: CLUT/UV 0, page/UV 1, UV 2, UV 3, bias at +21
        kvdata::Append32(b, it.tex0);
        kvdata::Append32(b, it.tex1);
        kvdata::Append16(b, it.uv2);
        kvdata::Append16(b, it.uv3);
        kvdata::Append32(b, 0);
        break;
    case 2:   // lit: normals, colour, bias at +21
        for (uint16_t n : it.n) kvdata::Append16(b, n);
        kvdata::Append32(b, it.colour);
        kvdata::Append32(b, 0);
        break;
    case 3:   // lit textured: normals, CLUT/UV 0, page/UV 1, UV 2, UV 3, bias at +29
        for (uint16_t n : it.n) kvdata::Append16(b, n);
        kvdata::Append32(b, it.tex0);
        kvdata::Append32(b, it.tex1);
        kvdata::Append16(b, it.uv2);
        kvdata::Append16(b, it.uv3);
        kvdata::Append16(b, 0);
        kvdata::Append16(b, it.surface);
        break;
    }
    b[start + BiasByte(row)] = (uint8_t)it.bias;
}

void PutVecs(Bytes &b, const std::vector<Vec> &vs) {
    for (const Vec &v : vs) {
        kvdata::Append16(b, (uint16_t)v.x);
        kvdata::Append16(b, (uint16_t)v.y);
        kvdata::Append16(b, (uint16_t)v.z);
        kvdata::Append16(b, 0);
    }
}

} // namespace

Bytes ModelSet(const std::vector<Vec> &vertices, const std::vector<Vec> &normals, const std::vector<Model> &models) {
    Bytes b;
    kvdata::Append32(b, (uint32_t)models.size());
    b.resize(12 + 4 * models.size(), 0);
    kvdata::Put32(b, 4, (uint32_t)b.size());
    PutVecs(b, vertices);
    kvdata::Put32(b, 8, (uint32_t)b.size());
    PutVecs(b, normals);
    for (size_t m = 0; m < models.size(); m++) {
        kvdata::Put32(b, 12 + 4 * m, (uint32_t)b.size());
        for (const Run &run : models[m]) {
            kvdata::Append32(b, (uint32_t)run.kind | (uint32_t)run.items.size() << 16);
            for (const Item &it : run.items) PutItem(b, RowOf(run.kind), it);
        }
        kvdata::Append32(b, 0);
    }
    return b;
}

size_t ModelAt(const Bytes &set, int m) { return kvdata::Get32(set, 12 + 4 * (size_t)m); }

void AddBox(std::vector<Vec> &vertices, Vec c, Vec h) {
    for (int i = 0; i < 8; i++)
        vertices.push_back({(int16_t)(c.x + (i & 1 ? h.x : -h.x)), (int16_t)(c.y + (i & 2 ? h.y : -h.y)),
                            (int16_t)(c.z + (i & 4 ? h.z : -h.z))});
}

std::vector<Vec> FaceNormals() {
    return {{-4096, 0, 0}, {4096, 0, 0}, {0, -4096, 0}, {0, 4096, 0}, {0, 0, -4096}, {0, 0, 4096}};
}

Item BoxFace(uint16_t first, Face face) {
    // Corners a, b, c, d as a viewer outside the face sees them: top left,
    // top right, bottom left, bottom right (y down on screen).
    static const uint16_t kCorners[FACES][4] = {
        {4, 0, 6, 2},   // left, seen from -x
        {1, 5, 3, 7},   // right
        {1, 0, 5, 4},   // top, seen from above with the car's front down the screen
        {2, 3, 6, 7},   // bottom
        {0, 1, 2, 3},   // back, seen from -z
        {5, 4, 7, 6},   // front
    };
    Item it;
    for (int k = 0; k < 4; k++) {
        it.v[k] = (uint16_t)(first + kCorners[face][k]);
        it.n[k] = (uint16_t)face;
    }
    return it;
}

namespace {

// Every face of the box at `first` with one row's fields.
Run BoxRun(int row, uint16_t first, uint32_t colour, uint32_t tex_base_u) {
    Run run{KindOf(row), {}};
    const uint16_t page = PAGE_X / 64 | 2 << 7;   // 15-bit texels, semi-transparency mode 0
    for (int f = 0; f < FACES; f++) {
        Item it = BoxFace(first, (Face)f);
        it.colour = colour;
        const uint32_t u = tex_base_u + 16u * (uint32_t)f, v = 8u * (uint32_t)f;
        it.tex0 = u | v << 8;
        it.tex1 = (u + 15) | v << 8 | (uint32_t)page << 16;
        it.uv2 = (uint16_t)(u | (v + 15) << 8);
        it.uv3 = (uint16_t)((u + 15) | (v + 15) << 8);
        run.items.push_back(it);
    }
    return run;
}

} // namespace

Bytes BoxCar(int models) {
    std::vector<Vec> v;
    // Boxes in model units (y down, the front towards +z).
    AddBox(v, {0, -50, 0}, {150, 40, 300});       // 0 body
    AddBox(v, {0, -120, -30}, {110, 30, 140});    // 8 cabin
    AddBox(v, {0, -8, 0}, {140, 4, 280});         // 16 floor
    AddBox(v, {0, -110, -300}, {12, 40, 30});     // 24 fin
    AddBox(v, {0, 0, 0}, {20, 45, 45});           // 32 wheel about the hub's origin
    AddBox(v, {0, 0, 0}, {26, 16, 16});           // 40 hub
    AddBox(v, {0, -60, 0}, {150, 60, 300});       // 48 the mid and far shells

    std::vector<Model> m(BOX_CAR_MODELS);
    // Body: lit textured; drawn through a car part list, its quads are
    // plain gouraud textured quads (command 0x3C) without a reflection.
    m[3] = {BoxRun(7, 0, 0, 0)};
    for (Item &it : m[3][0].items) it.surface = 0x3C << 1;
    m[0] = {BoxRun(6, 8, 0x38C0A060, 0)};                        // cabin: lit
    m[9] = {BoxRun(4, 16, 0x28303030, 0)};               // floor: flat
    m[6] = {BoxRun(5, 24, 0, 96)};                               // fin: raw texture
    m[7] = m[8] = {BoxRun(6, 40, 0x38808080, 0)};                // hubs: lit
    m[4] = m[5] = {BoxRun(4, 32, 0x28202020, 0)};                // wheels: flat
    Run mid_lit = BoxRun(2, 48, 0x38C06040, 0), mid_tex = BoxRun(3, 48, 0, 0);
    m[1] = {Run{mid_lit.kind, {mid_lit.items.begin(), mid_lit.items.begin() + 4}},
            Run{mid_tex.kind, {mid_tex.items.begin() + 4, mid_tex.items.end()}}};
    Run far_flat = BoxRun(0, 48, 0x2860C0C0, 0), far_tex = BoxRun(1, 48, 0, 0);
    m[2] = {Run{far_flat.kind, {far_flat.items.begin(), far_flat.items.begin() + 4}},
            Run{far_tex.kind, {far_tex.items.begin() + 4, far_tex.items.end()}}};
    m.resize((size_t)models);
    return ModelSet(v, FaceNormals(), m);
}

} // namespace kvmodel
