// The race HUD per frame: a full single view (speed, gear, needle, lap
// counter, lap list, time left, frame sprites, the fixed block) and a versus
// split screen (both views' digits, lap counters, course maps, place digits
// and times left, the frame sprites and the block with its drawing area).
#include <benchmark/benchmark.h>

#include <stdint.h>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/core/hud_setup.h"
#include "game/game_globals.h"
#include "game/race/car_record.h"
#include "game/race/race_control.h"
#include "game/race/race_laps.h"
#include "game/ui/race_hud.h"

namespace {

void FreshHalf() {
    frame_half = 0;
    cur_frame = &draw_buffer[0];
    cur_ot = cur_frame->ot[0];
    prim_cursor = cur_frame->prim_area;
    ClearOTagR(cur_frame->ot[0], OT_ENTRIES);
    ClearOTagR(cur_frame->ot[1], OT_ENTRIES);
}

void BM_SingleViewHud(benchmark::State &state) {
    FreshHalf();
    region_id = 0;
    video_60hz = 1;
    GameModeType = 0;
    race_phase = 2;
    NumLaps = 5;
    for (int i = 0; i < 5; ++i) lap_times[i] = 80000 + 1234 * i;
    best_lap_time = 80000;
    init_hud_view(0);
    init_hud_sprites(0);
    int32_t n = 0;
    for (auto _ : state) {
        FreshHalf();
        draw_hud_speed(n % 300, 0);
        draw_hud_gear(n % 6, 0);
        draw_hud_needle(n * 37 % 10000, 0);
        draw_hud_laps(0, 2);
        draw_hud_lap_list();
        draw_time_left(36000 - n % 36000);
        draw_hud_frame(0);
        link_hud_sprites(0);
        benchmark::DoNotOptimize(prim_cursor);
        ++n;
    }
}
BENCHMARK(BM_SingleViewHud);

void BM_SplitScreenHud(benchmark::State &state) {
    FreshHalf();
    region_id = 0;
    video_60hz = 1;
    GameModeType = 2;
    race_phase = 2;
    NumLaps = 3;
    static car_record cars[2] = {};
    cars[0].flags = cars[1].flags = 0x10;
    race_cars[0] = &cars[0];
    race_cars[1] = &cars[1];
    NumCars = 2;
    init_hud_view(2);
    init_hud_sprites(2);
    int32_t n = 0;
    for (auto _ : state) {
        FreshHalf();
        for (int v = 0; v < 2; ++v) {
            draw_hud_speed(n % 300, v);
            draw_hud_gear(n % 6, v);
            draw_hud_rpm_digits(n * 37 % 12000, v);
            draw_hud_laps(v + 1, 1 + n % 3);
            draw_hud_course_map(v + 1);
            hud_position_digit(v, v);
            draw_time_left_view(36000 - n % 36000, v);
        }
        draw_hud_frame(2);
        link_hud_sprites(2);
        benchmark::DoNotOptimize(prim_cursor);
        ++n;
    }
}
BENCHMARK(BM_SplitScreenHud);

} // namespace
