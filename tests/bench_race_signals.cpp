// The race's 2D signals per frame: the start signal in its busiest second
// (bar or digits and the ten lamps) with the pause panel and a Dialon's
// steering meter, and the afterimage's four full-screen pieces, plain and on
// a widened frame.
#include <benchmark/benchmark.h>

#include <stdint.h>

#include "game/core/frame_loop.h"
#include "game/core/game_words.h"
#include "game/game_globals.h"
#include "game/race/controls.h"
#include "game/race/race_control.h"
#include "game/ui/afterimage.h"
#include "game/ui/race_signals.h"

namespace {

void FreshHalf() {
    frame_half = 0;
    cur_frame = &draw_buffer[0];
    cur_ot = cur_frame->ot[0];
    prim_cursor = cur_frame->prim_area;
    ClearOTagR(cur_frame->ot[0], OT_ENTRIES);
    ClearOTagR(cur_frame->ot[1], OT_ENTRIES);
}

void BM_SignalPanelAndMeter(benchmark::State &state) {
    region_id = 0;
    video_60hz = 1;
    GameModeType = 0;
    race_phase = 1;
    pad_records[0].scheme = PAD_SCHEME_DIALON;
    pad_records[0].pressed = 0;
    int32_t n = 0;
    for (auto _ : state) {
        FreshHalf();
        pad_records[0].dial_position = (int16_t)(n % 255 - 127);
        draw_start_signal(&cur_frame->ot[0][0], 90 + 30 + n % 180);
        draw_pause_menu(&cur_frame->ot[0][0], n % 3);
        draw_steer_meter(&cur_frame->ot[0][0], 0);
        benchmark::DoNotOptimize(prim_cursor);
        ++n;
    }
}
BENCHMARK(BM_SignalPanelAndMeter);

void BM_Afterimage(benchmark::State &state) {
    region_id = (int32_t)state.range(0);
    const uint8_t tint[3] = {144, 144, 144};
    for (auto _ : state) {
        FreshHalf();
        draw_afterimage(0, 0, tint, 1, 1);
        benchmark::DoNotOptimize(prim_cursor);
    }
    region_id = 0;
}
BENCHMARK(BM_Afterimage)->Arg(0)->Arg(1);

} // namespace
