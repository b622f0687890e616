// One frame of track objects carrying every attached light effect (two
// cones, two beams, two short and two long ribbons) and a firework burst at
// its full 255 particles, drawn for the race view and again for the
// rear-view mirror's pass, into a cleared ordering table; the primitive
// area used is reported.
#include <benchmark/benchmark.h>

#include <string.h>

#include <vector>

#include "game/core/course_fireworks.h"
#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/interp/interp_tags.h"
#include "game/race/course.h"
#include "game/race/track_objects.h"
#include "game/render3d/car_lamps.h"
#include "game/render3d/track_object_draw.h"
#include "game/render3d/track_object_effects.h"
#include "game/render3d/view_record.h"
#include "nubo/libgte.h"
#include "object_model_bytes.h"

namespace {

using kvdata::ObjectOf;
using kvdata::StateAt;

const MATRIX kUnit = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 0}};

void Put(std::vector<uint8_t> &b, size_t at, uint32_t v) { memcpy(&b[at], &v, 4); }

void BM_TrackObjectEffectsRaceAndMirror(benchmark::State &state) {
    static track_segment road[1] = {};
    road[0].height = 400;
    track_segments = road;   // no grid: every point finds segment 0
    track_segment_count = 1;
    CourseIndex = 4;
    GameModeType = 1;
    race_paused = 0;
    object_tag = 0;

    InitGeom();
    cur_frame = &draw_buffer[0];
    cur_ot = cur_frame->ot[0];
    view_record_t *v = setup_draw_context(5);
    v->position = ViewPosition{};
    v->camera_matrix = kUnit;
    for (int i = 0; i < 3; i++) v->camera_matrix.m[i][i] = 16384;
    camera_rotation = kUnit;
    camera_rotation_half = kUnit;
    camera_rotation_half.t[2] = 40000;
    SetGeomOffset(160, 120);
    SetGeomScreen(256);

    for (int n = 0; n < 20; n++) light_trail_points[n] = {-190 + 20 * n, 40, 400, 0};
    for (int n = 20; n < 60; n++) light_trail_points[n] = {-200 + 10 * (n - 20), -60 + (n - 20), 500, 0};

    static std::vector<uint8_t> block(FIREWORK_KEY_TABLE_AT + 18 * 4 + 24, 0);
    const size_t table = FIREWORK_KEY_TABLE_AT;
    const uint32_t head = 18 * 4, tail = head + 16;
    for (int j = 0; j < 9; j++) Put(block, table + 8 * j, head), Put(block, table + 8 * j + 4, tail);
    Put(block, table + head, 0x40F0F0), Put(block, table + head + 4, 30), Put(block, table + head + 8, 0xC0);
    Put(block, table + head + 12, 0xFFFFFFFF), Put(block, table + tail, 0x303030);
    Put(block, table + tail + 4, 0xFFFFFFFF);
    setup_fireworks(block.data(), LoadedFile{block.data(), block.size(), 11});
    set_active_emitter(2, EMITTER_SET_KIND | EMITTER_RESTART, nullptr, 0);

    // Kinds 10 (models the course lacks: placed, not drawn) are drawn in
    // both passes.
    static std::vector<track_object> objects;
    static std::vector<track_object_state> states;
    objects.clear();
    states.clear();
    const int32_t effects[8] = {1, 1, 4, 4, 2, 25, 3, 3};
    for (int i = 0; i < 8; i++) {
        objects.push_back(ObjectOf(99, 10, 0, effects[i]));
        states.push_back(StateAt(-1200 + 300 * i, -400, 3000 + 100 * i, 0, 399, 200));
    }
    objects.push_back(ObjectOf(2, 5));
    states.push_back(StateAt(0, 0, 0, 0, 0, 1));
    track_objects = objects.data();
    track_object_states = states.data();
    track_object_count = (uint32_t)objects.size();
    // The burst launched and grown to all its particles.
    for (int f = 0; f < 26 + 32 + 16; f++) draw_firework(v, 2, 1);

    for (auto _ : state) {
        frame_count = (frame_count + 2) & 0xFFFF;   // a new frame of the same half: the burst links its own chain
        prim_hud_reserved = 0;
        prim_cursor = cur_frame->prim_area;
        ClearOTagR(cur_ot, OT_ENTRIES);
        firework_emitters[2].age = firework_emitters[2].start_age + 20;   // stays in full bloom
        v->mirror_flag = 0;
        draw_track_objects(0);
        v->mirror_flag = 1;
        draw_track_objects(2);
        benchmark::DoNotOptimize(prim_cursor);
    }
    state.counters["packet_bytes"] = (double)(prim_cursor - cur_frame->prim_area);
}
BENCHMARK(BM_TrackObjectEffectsRaceAndMirror);

} // namespace
