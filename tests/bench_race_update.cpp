// The race frame with eight cars on the generated course: the player's car
// and seven computer cars of a grand prix, racing; one race_update per
// iteration, restarted from the grid every 3,000 frames.
#include <benchmark/benchmark.h>

#include <string.h>

#include <vector>

#include "frontend/startup.h"
#include "game/core/common_record.h"
#include "game/core/game_words.h"
#include "game/race/car_record.h"
#include "game/race/car_road.h"
#include "game/race/cpu_setup.h"
#include "game/race/race_control.h"
#include "game/race/race_frame.h"
#include "game_data.h"
#include "test_course.h"

namespace {

// Builds computer-driver data in memory, installs it with the car specs, course and grid order in
// the game's globals, and times race_update on them. The benchmark function does this one-time
// work first, then calls Start, which is called again at each restart. Start itself sets only the
// cars, their pointers, the count and the phase.
kvdata::Bytes Block() {
    std::vector<kvdata::CpuDriver> rows;
    for (int r = 0; r < 11; r++) {
        kvdata::CpuDriver d;
        // Rises by 10 a row, from 1400 at r = 0 to 1500 at r = 10.
        d.top_speed = 1400 + 10 * r;
        d.gears = 4;
        const int16_t powers[6] = {900, 700, 520, 400, 300, 200};
        const int16_t bounds[6] = {500, 900, 1250, 1500, 1600, 1700};
        for (int k = 0; k < 6; k++) {
            d.scaled[k] = powers[k];
            d.plain[k] = bounds[k];
        }
        d.plain[6] = 80;
        d.plain[7] = 220;
        d.value_38 = -2000;
        d.value_40 = 1900;
        d.value_44 = 1024;
        d.value_46 = 1;
        rows.push_back(d);
    }
    return kvdata::CpuDataFile(rows);
}

void Start() {
    memset(player_cars, 0, sizeof player_cars);
    reset_car_record(&player_cars[0]);
    player_cars[0].flags = 0x110;
    place_car_on_grid(&player_cars[0], 7);
    InitComCar(7);
    race_cars[0] = &player_cars[0];
    // Shifted by one because slot 0 holds the player: cpu_cars[6] lands in race_cars[7], the last
    // of NumCars.
    for (int k = 0; k < 7; k++) race_cars[k + 1] = &cpu_cars[k];
    NumCars = 8;
    race_phase = 2;
}

void BM_RaceUpdateEightCars(benchmark::State &state) {
    // Static, since the game is handed raw pointers into these buffers, which must outlive the
    // call.
    static const kvdata::Bytes block = Block();
    static const std::vector<kvdata::Bytes> specs(4, kvdata::CarDataBlock(0, 3, 20, 30, 40));
    for (int s = 0; s < 4; s++) car_spec[s] = specs[(size_t)s].data();
    kvcourse::Install();
    GameModeType = 1;
    const uint16_t order[8] = {1, 2, 3, 4, 5, 6, 7, 0};
    memcpy(common_record.grid_order, order, sizeof order);
    set_cpu_data_block(block.data());
    psx_srand(1);
    Start();
    int frame = 0;
    for (auto _ : state) {
        race_update(RACE_UPDATE_GRAND_PRIX);
        // Counts across iterations; the clock stops around Start so that its cost stays out of the
        // result.
        if (++frame == 3000) {
            state.PauseTiming();
            Start();
            frame = 0;
            state.ResumeTiming();
        }
    }
    // One item is a whole frame, not one car.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RaceUpdateEightCars);

} // namespace
