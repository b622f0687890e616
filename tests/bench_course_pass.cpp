// A whole course pass of the generated test course's items (installed as
// course 7, so that every kind is drawn): every one of its 300 sections
// visible, about 3,300 items a view, from a camera above a straight, with
// and without the in-between frames' tagging. The primitive-area bytes one
// pass uses are reported.
#include <benchmark/benchmark.h>

#include <stdint.h>

#include "game/core/frame_loop.h"
#include "sdk/libgpu.h"
#include "game/game_globals.h"
#include "game/interp/interp_tags.h"
#include "game/race/camera.h"
#include "game/race/course_sections.h"
#include "game/render3d/course_render.h"
#include "game/render3d/lighting.h"
#include "game/render3d/view_record.h"
#include "test_course.h"

namespace {

void BM_CoursePassOfAboutThreeThousandItems(benchmark::State &state) {
    kvcourse::Install(false, 7, kvcourse::ITEMS);
    cur_frame = &draw_buffer[0];
    cur_ot = cur_frame->ot[0];
    setup_draw_context(6);
    const kvdata::TrackSegment &t = kvcourse::TestCourse().segments[20];
    const kvcourse::Point p = kvcourse::PointOn(20, 0, 0);
    view_record.position = ViewPosition{(int32_t)(4 * p.x), 4 * (t.height - 30), (int32_t)(4 * p.z), 0, 60,
                                        (4096 - t.heading) & 4095, 0};
    camera_update_matrix();
    setup_viewport(VIEW_FULL_SCREEN);
    view_depth_limit();
    setup_scene_lights();
    setup_scene_transform();
    visible_sections.count = kvcourse::kSections;
    for (int32_t s = 0; s < kvcourse::kSections; s++) visible_sections.sections[s] = &course_section_block.sections[s];
    interp_enabled = (uint32_t)state.range(0);
    int64_t bytes = 0;
    for (auto _ : state) {
        ClearOTagR(cur_ot, OT_ENTRIES);
        prim_cursor = cur_frame->prim_area;
        uint8_t *const end = draw_course_model(&view_record, &visible_sections, 7);
        bytes = end - cur_frame->prim_area;
        benchmark::DoNotOptimize(end);
    }
    interp_enabled = 0;
    state.counters["prim_bytes"] = (double)bytes;
    state.SetItemsProcessed(state.iterations() * 3300);
}
BENCHMARK(BM_CoursePassOfAboutThreeThousandItems)->Arg(0)->Arg(1)->ArgName("tagging")->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
