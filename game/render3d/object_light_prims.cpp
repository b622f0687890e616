// The additive light triangles and quads of the track objects' light
// effects (see object_lights.h).
#include "game/render3d/object_lights.h"

#include "game/core/frame_loop.h"
#include "game/interp/interp_tags.h"
#include "game/render3d/draw_words.h"
#include "game/render3d/view_record.h"
#include "nubo/pgxp.h"

namespace {

// The top bytes are GP0 commands for gouraud shaded, semi-transparent shapes; the low 24 bits are
// left free for the first corner's colour.
enum : uint32_t { TRIANGLE_COMMAND = 0x32000000, QUAD_COMMAND = 0x3A000000, TRIANGLE_PART = 3, QUAD_PART = 4 };

void PutPoint(uint32_t *dst, uint32_t *src) {
    *dst = *src;
    Nubo_PgxpCopy(src, dst, *src);
}

// One light primitive of n points (3 or 4) at its entry with the additive
// draw-mode word linked behind it in the same room, so that it comes first.
template <int N>
void LightItems(const SVECTOR (*points)[N], const uint32_t (*colours)[N], size_t stride, int32_t count,
                int32_t mode) {
    // The mode deepens the shift: with detail_level 2, mode 0 divides the average by 4 and mode 1
    // by 8.
    const int32_t shift = (view_record.detail_level + mode) & 31;
    const uint32_t words = 2 * N;
    // Room for two packets, the primitive and the one-word draw mode, is taken at once, so either
    // both are linked or neither is.
    const size_t room = sizeof(P_TAG) + 4 * words + sizeof(P_TAG) + 4;
    for (int32_t i = 0; i < count; i++) {
        // Points and colours sit inside larger items, so both pointers advance by the size of a
        // whole item.
        SVECTOR *p = (SVECTOR *)((const uint8_t *)points + stride * (size_t)i);
        const uint32_t *c = (const uint32_t *)((const uint8_t *)colours + stride * (size_t)i);
        uint32_t sxy[4] = {};
        int32_t interp = 0, flag = 0;
        const int32_t average = N == 3 ? RotAverage3(&p[0], &p[1], &p[2], &sxy[0], &sxy[1], &sxy[2], &interp, &flag)
                                       : RotAverage4(&p[0], &p[1], &p[2], &p[3], &sxy[0], &sxy[1], &sxy[2], &sxy[3],
                                                     &interp, &flag);
        const int32_t depth = average >> shift;
        if (depth < 1 || depth > LIGHT_DEPTH_LIMIT) continue;
        uint8_t *at = (uint8_t *)prim_alloc(room);
        if (!at) return;
        const int32_t entry = mode == LIGHT_MODE_FAR ? LIGHT_FAR_ENTRY : depth + LIGHT_DEPTH_BIAS;
        uint32_t *w = render3d::Link(at, entry, words);
        for (int k = 0; k < N; k++) {
            // Only the first colour word carries a command; the others go in as they are.
            w[2 * k] = k == 0 ? (c[0] & 0xFFFFFF) | (N == 3 ? TRIANGLE_COMMAND : QUAD_COMMAND) : c[k];
            PutPoint(&w[2 * k + 1], &sxy[k]);
        }
        // Link this after the primitive: in the reverse order the shape would be drawn before its
        // blend mode is set.
        uint32_t *m = render3d::Link(at + sizeof(P_TAG) + 4 * words, entry, 1);
        m[0] = LIGHT_ADDITIVE_MODE;
        // Item 2 of 8 in mode 1 gives 0x10802. The fields stay apart while the item number and the
        // count are below 256.
        if (object_tag != 0)
            interp_tag_prim(w, (uint64_t)(uint32_t)(i | count << 8 | mode << 16), N == 3 ? TRIANGLE_PART : QUAD_PART,
                            0);
    }
}

} // namespace

extern "C" {

void light_triangles(const LightTriangle *items, int32_t count, int32_t mode) {
    // Tested before the address of the first item's members is formed; a count of 0 or less draws
    // nothing.
    if (!items) return;
    LightItems<3>(&items[0].p, &items[0].colour, sizeof(LightTriangle), count, mode);
}

void draw_object_quads(const LightQuad *items, int32_t count, int32_t mode) {
    if (!items) return;
    LightItems<4>(&items[0].p, &items[0].colour, sizeof(LightQuad), count, mode);
}

} // extern "C"
