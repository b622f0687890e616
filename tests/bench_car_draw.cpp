// Eight box cars in the near band of the full-screen view, drawn once a
// frame: the viewed car whole and seven others ahead of it, every part
// through the model walker, into a cleared ordering table.
#include <benchmark/benchmark.h>

#include <string.h>

#include "game/core/frame_loop.h"
#include "game/race/car_record.h"
#include "game/render3d/car_draw.h"
#include "game/render3d/lighting.h"
#include "game/render3d/view_record.h"
#include "model_set_bytes.h"
#include "nubo/libgte.h"

namespace {

// Fills global state with four box models, a shared spec, one view, the GTE settings, the lights
// and eight car records, then times whole frames over it. The library may call the function again
// with a larger iteration count, so the set-up is written to run from the start each time, outside
// the timed loop. A timed frame rewinds the packet cursor, clears the ordering table and then
// calls draw_cars.
constexpr int32_t kCentre = 0x20000;

void BM_EightNearCarsOneView(benchmark::State &state) {
    static kvdata::Bytes sets[4];
    for (uint32_t s = 0; s < 4; s++) {
        sets[s] = kvmodel::BoxCar();
        kvmodel::Install(sets[s], s);
    }
    static uint8_t spec[32];
    const int16_t wheel[3] = {40, 0, 50};
    memcpy(spec + CAR_DATA_WHEEL_OFFSET, wheel, sizeof wheel);
    // All four slots share one spec, zero but for its wheel bytes. It is static because car_spec
    // keeps its address after this function returns.
    for (int s = 0; s < 4; s++) car_spec[s] = spec;

    // InitGeom loads default GTE values, so the offset and screen distance have to be set after
    // it.
    InitGeom();
    cur_frame = &draw_buffer[0];
    cur_ot = cur_frame->ot[0];
    view_record_t *v = setup_draw_context(5);
    v->position.x = kCentre, v->position.y = -200, v->position.z = kCentre;
    v->camera_matrix = {{{16384, 0, 0}, {0, 16384, 0}, {0, 0, 16384}}, {0, 0, 0}};
    SetGeomOffset(160, 128);
    SetGeomScreen(290);
    scene_lights.matrix = {{{-2000, -2800, -2000}, {2896, 0, 2896}, {0, 0, 0}}, {0, 0, 0}};
    SetColorMatrix((MATRIX *)&default_colour_matrix);
    SetBackColor(40, 40, 48);

    NumCars = 8;
    for (int i = 0; i < 8; i++) {
        car_record *c = i < 2 ? &player_cars[i] : &cpu_cars[i - 2];
        memset(c, 0, sizeof *c);
        c->model_set = (int16_t)(2 * (i & 3));
        c->quarter_x = kCentre + 600 * ((i % 3) - 1);
        // With the line above this gives three columns in depth order: car 4 has x = kCentre and z
        // = kCentre + 4 * 390 = kCentre + 1560.
        c->quarter_z = kCentre + 4 * (150 + 60 * i);   // D from 150 to 570
        c->suspension_x = c->tracked_x = c->quarter_x;
        c->suspension_z = c->tracked_z = c->quarter_z;
        c->yaw = 300 * i;
        c->wheel_spin = 100 * i;
        race_cars[i] = c;
    }
    for (auto _ : state) {
        prim_hud_reserved = 0;
        prim_cursor = cur_frame->prim_area;
        ClearOTagR(cur_ot, OT_ENTRIES);
        draw_cars(0);
        benchmark::DoNotOptimize(prim_cursor);
    }
    state.SetItemsProcessed(state.iterations() * 8);
    // The cursor is rewound only when an iteration starts, so it still marks the end of the last
    // frame: this is one frame's bytes, not the run's total.
    state.counters["packet_bytes"] = (double)(prim_cursor - cur_frame->prim_area);
}
BENCHMARK(BM_EightNearCarsOneView);

} // namespace
