// The course backdrop of 2,000 items a frame (500 of each mode, all on
// screen): projection, depth cueing, packets and links, as one race view
// draws it.
#include <benchmark/benchmark.h>

#include <stdint.h>

#include <vector>

#include "game/core/course_install.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/render3d/course_backdrop.h"
#include "game/render3d/view_record.h"
#include "nubo/libgte.h"
#include "render3d_bytes.h"

namespace {

// Builds a course model in memory, has it validated, and times draw_course_blocks over it with a
// fixed camera. The model is built once and kept in a static, since course_model points into its
// bytes while the benchmark runs. Each iteration rewinds the packet cursor and puts back two
// ordering table entries before it draws, so packets do not pile up from frame to frame.
kvdata::Bytes Backdrop() {
    std::vector<kvdata::BackdropVertex> vertices;
    for (int16_t i = 0; i < 64; i++)
        vertices.push_back({(int16_t)(-150 + 5 * i), (int16_t)(-100 + 3 * (i % 40)), (int16_t)(200 + 2 * i)});
    std::vector<std::vector<uint32_t>> ft4, g3, g4, gt3;
    for (uint16_t i = 0; i < 500; i++) {
        // Start indices repeat after 60 items, which keeps the highest, d = 59 + 3 = 62, inside
        // the 64 vertices.
        const uint16_t a = i % 60, b = (uint16_t)(a + 1), c = (uint16_t)(a + 2), d = (uint16_t)(a + 3);
        ft4.push_back(kvdata::BackdropFt4(a, b, c, d, 0x2C808080, 0x7C000000, 0x00150000, 0x3F3F003F));
        g3.push_back(kvdata::BackdropG3(a, b, c, 0x30806040, 0x00406080, 0x00608040));
        g4.push_back(kvdata::BackdropG4(a, b, c, d, 0x38806040, 0x00406080, 0x00608040, 0x00204060));
        gt3.push_back(kvdata::BackdropGt3(a, b, c, 0x34808080, 0x00808080, 0x00808080, 0x7C000000, 0x00150000, 0x3F3F));
    }
    return kvdata::CourseModel({{vertices,
                                 {kvdata::Group(1, ft4), kvdata::Group(7, g3), kvdata::Group(8, g4),
                                  kvdata::Group(11, gt3)}}});
}

void BM_BackdropOf2000Items(benchmark::State &state) {
    static const kvdata::Bytes model = Backdrop();
    // A null result means the model was accepted. The check comes before course_model is set, so
    // the early return leaves nothing to undo.
    if (validate_course_model(model.data(), model.size()) != nullptr) {
        state.SkipWithError("the benchmark's model is refused");
        return;
    }
    course_model = model.data();
    CourseIndex = 0;   // a course with a fade list: segment 228 is half way into a tunnel
    const int16_t scaled[3][3] = {{16384, 0, 0}, {0, 16384, 0}, {0, 0, 16384}};
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) view_record.camera_matrix.m[r][c] = scaled[r][c];
    SetGeomOffset(160, 128);
    SetGeomScreen(256);
    cur_frame = &draw_buffer[0];
    cur_ot = cur_frame->ot[0];
    ClearOTagR(cur_ot, OT_ENTRIES);
    // Saved straight after the clear, while both entries are still empty. Writing them back in
    // each iteration drops the last frame's links, which would otherwise lead into packets being
    // overwritten, without timing a clear of the whole table.
    const P_TAG cleared[2] = {cur_ot[702], cur_ot[703]};
    for (auto _ : state) {
        prim_cursor = cur_frame->prim_area;
        cur_ot[702] = cleared[0];
        cur_ot[703] = cleared[1];
        draw_course_blocks(228);
        benchmark::DoNotOptimize(prim_cursor);
    }
    state.SetItemsProcessed(state.iterations() * 2000);
    // Takes the model out of the global again, so that code run later does not find this
    // benchmark's course installed.
    course_model = nullptr;
}
BENCHMARK(BM_BackdropOf2000Items)->Unit(benchmark::kMicrosecond);

} // namespace
