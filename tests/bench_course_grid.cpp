// 1,000 near course quads a frame, each projected, classified and drawn as
// a (2, 2) gouraud grid with its crack lines, tags on as with 60 Hz
// interpolation (the primitive area is started again every 100 quads: it
// holds about 250 such grids).
#include <benchmark/benchmark.h>

#include <stdint.h>

#include "game/core/frame_loop.h"
#include "game/interp/interp_tags.h"
#include "game/render3d/course_grid.h"
#include "game/render3d/course_item_draw.h"
#include "game/render3d/course_items.h"
#include "game/render3d/view_record.h"
#include "nubo/libgte.h"

namespace {

uint32_t Xy(int32_t x, int32_t y) { return (uint16_t)x | (uint32_t)(uint16_t)y << 16; }

void BM_ThousandNearQuadsAsGrids(benchmark::State &state) {
    MATRIX m = {};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = 4096;
    SetRotMatrix(&m);
    SetTransMatrix(&m);
    SetGeomOffset(160, 120);
    SetGeomScreen(290);
    Nubo_GteWriteControl(30, 1024);
    view_record.viewport = ViewRect{0, 0, 320, 240};
    view_record.detail_level = 6;
    view_record.depth_limit = 32767;
    view_record.mirror_flag = 0;
    cur_frame = &draw_buffer[0];
    cur_ot = cur_frame->ot[0];
    CourseDrawState &s = course_draw_state;
    s.view = &view_record;
    s.clut = 0x7C00;
    s.tpage = 0x15;
    object_tag = COURSE_ITEM_OBJECT_TAG;
    const CourseTexRecord tex = {0x7C000000, 0x00150040, 0x4000, 0x4040};
    for (auto _ : state) {
        for (int i = 0; i < 1000; i++) {
            if (i % 100 == 0) {   // a frame's area holds about 250 such grids: start it again
                ClearOTagR(cur_ot, OT_ENTRIES);
                s.cursor = cur_frame->prim_area;
            }
            const int32_t x = -150 + (i % 30) * 10, z = 600 + (i % 7) * 40;
            s.tag_flags = 0;
            s.part = 0;
            object_identity = (uint64_t)i;
            if (!project_quad_words(Xy(x, -60), (uint32_t)z | (uint32_t)z << 16, Xy(x + 40, -60), Xy(x, 60),
                                    (uint32_t)z | (uint32_t)z << 16, Xy(x + 40, 60), 0, 0x00102030))
                continue;
            QuadClass out;
            if (!classify_projected_quad(0, 2 | 2 << 5, &out)) continue;
            for (int c = 0; c < 4; c++) s.corners[c].colour = 0x3C808080;
            subdivide_gouraud_quad(2, 2, &tex);
        }
        benchmark::DoNotOptimize(s.cursor);
    }
    object_tag = 0;
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ThousandNearQuadsAsGrids)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
