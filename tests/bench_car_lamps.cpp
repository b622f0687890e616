// Eight cars with their lamps on and braking in one view, drawn once a
// frame after a few frames of motion (head and tail streaks held), into a
// cleared ordering table.
#include <benchmark/benchmark.h>

#include <string.h>

#include "game/core/car_package.h"
#include "game/core/frame_loop.h"
#include "game/race/car_record.h"
#include "game/render3d/car_lamps.h"
#include "game/render3d/view_record.h"
#include "lamp_set_bytes.h"
#include "nubo/libgte.h"

namespace {

// Gives the lamp instances empty point buffers, places eight cars in front of one view and draws
// their lamps through a single frame lambda. The same lambda serves the untimed first frames and
// the timed loop, so both do the same steps. What the lamp code keeps between frames lives in the
// instances and their buffers, while the packet area and the ordering table start afresh in each
// frame.
constexpr int32_t kCentre = 0x20000;

void BM_EightCarsLampsOneView(benchmark::State &state) {
    static kvlamp::BoxCarLamps lamps;
    lamps.Build();
    // Sixteen buffers for each of sixteen instances: 0 to 3 hold head points, 4 to 7 tail points
    // and 8 to 15 brake points. They are static because the instances keep pointers to them after
    // the return.
    static uint8_t buffers[16][16][LAMP_SCREEN_POINTS * LAMP_SAVED_POINT_BYTES];
    static uint8_t spec[CAR_DATA_BYTES];
    const uint32_t colour = 0x00C0E0FF;
    memcpy(spec + CAR_DATA_LAMP_COLOUR, &colour, 4);
    for (int s = 0; s < 4; s++) car_spec[s] = spec;
    for (int i = 0; i < 16; i++) {
        car_lamp_instance &l = car_lamp_instances[i];
        // Clears whatever an earlier call of this function left in the instance; the pointers must
        // be set after it.
        memset(&l, 0, sizeof l);
        l.lamp_set = lamps.b.table;
        for (int r = 0; r < 4; r++) l.head_points[r] = buffers[i][r], l.tail_points[r] = buffers[i][4 + r];
        for (int r = 0; r < 8; r++) l.brake_points[r] = buffers[i][8 + r];
    }
    InitGeom();
    cur_frame = &draw_buffer[0];
    cur_ot = cur_frame->ot[0];
    view_record_t *v = setup_draw_context(5);
    v->position.x = kCentre, v->position.y = -100, v->position.z = kCentre;
    v->camera_matrix = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 0}};
    SetGeomOffset(160, 128);
    SetGeomScreen(290);
    car_record cars[8];
    int32_t positions[8][3];
    for (int i = 0; i < 8; i++) {
        memset(&cars[i], 0, sizeof cars[i]);
        cars[i].model_set = (int16_t)(2 * (i & 3));
        positions[i][0] = kCentre + 300 * ((i % 3) - 1);
        positions[i][1] = 0;
        // Car 7 stands at kCentre + 800 + 1050, so the row runs from 800 to 1850 ahead of the
        // camera.
        positions[i][2] = kCentre + 800 + 150 * i;
    }
    MATRIX m = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 0}};
    auto frame = [&] {
        prim_hud_reserved = 0;
        prim_cursor = cur_frame->prim_area;
        ClearOTagR(cur_ot, OT_ENTRIES);
        for (int i = 0; i < 8; i++) {
            // A new copy for each car keeps the two matrix arguments separate objects that start
            // out equal.
            MATRIX r = m;
            draw_car_lamps(&cars[i], positions[i], &m, &r, cars[i].model_set, LAMPS_ON | LAMPS_BRAKING, 0);
        }
    };
    // Untimed frames, so that the measurement does not begin with the instances still zeroed by
    // the set-up.
    for (int f = 0; f < 4; f++) frame();
    for (auto _ : state) {
        frame();
        benchmark::DoNotOptimize(prim_cursor);
    }
    state.SetItemsProcessed(state.iterations() * 8);
    state.counters["packet_bytes"] = (double)(prim_cursor - cur_frame->prim_area);
}
BENCHMARK(BM_EightCarsLampsOneView);

} // namespace
