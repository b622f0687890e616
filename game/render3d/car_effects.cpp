// The shadow disc and the matrix helper (see the header).
#include "game/render3d/car_effects.h"

#include <string.h>

#include "game/core/frame_loop.h"
#include "game/render3d/draw_words.h"
#include "game/render3d/view_record.h"
#include "nubo/pgxp.h"

namespace {

using render3d::Alloc;
using render3d::LoadVertex;

enum : uint32_t { GTE_SXY0 = 12, GTE_RTPT = 0x280030 };

// The disc's vertices and screen points in the view work area.
struct RingWork {
    SVECTOR vertex[3];
    uint32_t points[3];
};
static_assert(sizeof(RingWork) <= VIEW_WORK_BYTES, "ring work");

} // namespace

extern "C" {

const uint32_t flame_near_words[FLAME_COLOURS] = {
    0x3A184040, 0x3A182B40, 0x3A101040, 0x3A000000, 0x2E101040, 0x420080FF,
};
const uint8_t flame_far_colours[FLAME_COLOURS][3] = {
    {0x6F, 0x73, 0x80}, {0x4F, 0x5B, 0x80}, {0x20, 0x20, 0x40}, {0, 0, 0}, {0x20, 0x20, 0x40}, {0xC0, 0x80, 0xFF},
};

// Goes round the circle in steps of 256 out of 4096 and makes one triangle per step from the fixed
// centre and two rim points. With subtractive blending the grey centre darkens what lies below
// while the black rim takes nothing away, so the edge fades out.
void draw_ring16(int32_t entry) {
    RingWork &w = *(RingWork *)view_work_area.bytes;
    memset(&w.vertex[0], 0, sizeof w.vertex[0]);
    const uint32_t centre = SHADOW_DISC_CENTRE * 0x010101u;
    for (int32_t a = 256; a <= 4096; a += 256) {
        // rsin and rcos return 4096 for 1.0, hence the division. The step a = 1024 ends at (800,
        // 0, 0), where the next step starts, so neighbouring triangles share their rim points and
        // leave no gap.
        w.vertex[1] = {(int16_t)(rsin(a - 256) * SHADOW_DISC_RADIUS / 4096), 0,
                       (int16_t)(rcos(a - 256) * SHADOW_DISC_RADIUS / 4096), 0};
        w.vertex[2] = {(int16_t)(rsin(a) * SHADOW_DISC_RADIUS / 4096), 0,
                       (int16_t)(rcos(a) * SHADOW_DISC_RADIUS / 4096), 0};
        for (uint32_t i = 0; i < 3; i++) LoadVertex(i, w.vertex[i].vx, w.vertex[i].vy, w.vertex[i].vz);
        Nubo_GteCommand(GTE_RTPT);
        for (uint32_t i = 0; i < 3; i++) Nubo_GteStoreData(GTE_SXY0 + i, &w.points[i]);
        uint32_t *p = Alloc(entry, 6);
        if (!p) return;   // the primitive area is full
        p[0] = centre | 0x33000000u;
        p[2] = 0;
        p[4] = 0;
        for (int i = 0; i < 3; i++) {
            p[1 + 2 * i] = w.points[i];
            Nubo_PgxpCopy(&w.points[i], &p[1 + 2 * i], w.points[i]);
        }
    }
    // Linked last, drawn first: the triangles darken what lies beneath.
    if (uint32_t *p = Alloc(entry, 1)) p[0] = SHADOW_DISC_MODE;
}

// The vector is cut to 16 bits per axis before the product, while base is added in full 32 bits.
// The product is complete in r before out is written, so out may be the same array as vector or
// base.
void apply_matrix_add(MATRIX *matrix, const int32_t *base, const int32_t *vector, int32_t *out) {
    SVECTOR v = {(int16_t)vector[0], (int16_t)vector[1], (int16_t)vector[2], 0};
    VECTOR r;
    ApplyMatrix(matrix, &v, &r);
    out[0] = r.vx + base[0];
    out[1] = r.vy + base[1];
    out[2] = r.vz + base[2];
}

} // extern "C"
