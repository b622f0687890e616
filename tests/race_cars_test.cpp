// Eight computer cars placed on the generated course's grid and pushed
// round the ring with scripted velocities through the whole race frame:
// they stay on the ring with rising course distances, and two runs give
// byte-identical records. Then damaged courses and cars as a table: zero
// lengths, widths, skews of a right angle, a lap of 0, zero car dimensions,
// slots and places out of range run through the race frame without a trap
// or a write past the eight slots (the sanitizer build runs them too).
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "cars_on_road_fixture.h"
#include "frontend/startup.h"
#include "game/core/game_maths.h"
#include "game/race/car_body.h"
#include "game/race/car_collisions.h"
#include "game/race/car_road.h"
#include "game/race/race_frame.h"
#include "test_course.h"

namespace {

constexpr int kCars = 8;
constexpr int kFrames = 2000;

struct RaceCarsTest : ::testing::Test {
    kvroad::SavedWords saved;

    void SetUp() override {
        memset(player_cars, 0, sizeof player_cars);
        memset(cpu_cars, 0, sizeof cpu_cars);
        for (int s = 0; s < 4; s++) car_spec[s] = kvroad::CarData();
        region_id = 0;
    }

    // The cars on the grid in slots 0..7 (places 1..7, then 0).
    static void Grid() {
        memset(cpu_cars, 0, sizeof cpu_cars);
        GameModeType = 1;
        for (int k = 0; k < kCars; k++) {
            car_record &car = cpu_cars[k];
            car.flags = (uint16_t)(k + 2);
            setup_cpu_car(&car);
            car.driver.cpu.block.top_speed256 = 2190 * 256;
            race_cars[k] = &car;
        }
        NumCars = kCars;
    }

    // Each car steers at the road two segments ahead and moves 18 to 25
    // units a frame (under a segment), faster cars from behind.
    static void Script() {
        for (int k = 0; k < kCars; k++) {
            car_record &car = cpu_cars[k];
            const int32_t h = heading_to_lookahead(&car) & 4095;
            car.heading = (int16_t)h;
            car.yaw = h;
            car.speed = (int16_t)(900 + 40 * k);
            const int32_t v = 18 + k;
            car.velocity_x = rsin(h) * v >> 12;
            car.velocity_z = rcos(h) * v >> 12;
        }
    }
};

TEST_F(RaceCarsTest, EightCarsRoundTheRingTwiceAlike) {
    kvcourse::Install();
    std::vector<car_record> first;
    int32_t car_contacts = 0;
    for (int run = 0; run < 2; run++) {
        Grid();
        psx_srand(7);   // the computer cars' engines idle on random numbers
        std::vector<int32_t> last(kCars);
        for (int k = 0; k < kCars; k++) last[(size_t)k] = cpu_cars[k].course_distance;
        for (int frame = 1; frame <= kFrames; frame++) {
            Script();
            race_update(RACE_UPDATE_DEMO);
            for (int k = 0; k < kCars; k++) {
                ASSERT_NE(cpu_cars[k].flags, 0xFFFF) << k << " at " << frame;
                if (cpu_cars[k].wall_contact & WALL_CONTACT_CAR) car_contacts++;
            }
            if (frame % 100 == 0) {
                for (int k = 0; k < kCars; k++) {
                    EXPECT_GT(cpu_cars[k].course_distance, last[(size_t)k]) << k << " at " << frame;
                    last[(size_t)k] = cpu_cars[k].course_distance;
                }
            }
        }
        // Over a lap each: 2000 frames of 18 units at least.
        for (int k = 0; k < kCars; k++) EXPECT_GT(cpu_cars[k].course_distance, 30000) << k;
        if (run == 0) first.assign(cpu_cars, cpu_cars + kCars);
    }
    for (int k = 0; k < kCars; k++) EXPECT_EQ(memcmp(&first[(size_t)k], &cpu_cars[k], sizeof(car_record)), 0) << k;
    EXPECT_GT(car_contacts, 0);   // the faster cars ran into the slower ones
}

// ---- damaged data ----

enum class Damage {
    kZeroLengths,
    kZeroWidths,
    kRightAngleSkews,
    kParallelRightAngle,
    kLapZero,
    kZeroCar,
    kNoCarData,
    kSlotPastTable,
    kGridPlacePastTable,
};

TEST_F(RaceCarsTest, DamagedCoursesAndCarsNeverTrap) {
    struct Case {
        const char *what;
        Damage damage;
    } cases[] = {
        {"segment lengths 0", Damage::kZeroLengths},
        {"half-widths and shoulders 0", Damage::kZeroWidths},
        {"a start line skewed a right angle", Damage::kRightAngleSkews},
        {"a parallelogram skewed a right angle", Damage::kParallelRightAngle},
        {"a lap of 0", Damage::kLapZero},
        {"car dimensions 0", Damage::kZeroCar},
        {"no car data", Damage::kNoCarData},
        {"a car slot past the table", Damage::kSlotPastTable},
        {"grid places past the table", Damage::kGridPlacePastTable},
    };
    for (const Case &c : cases) {
        std::vector<track_segment> ring = kvroad::Straight(40);
        for (track_segment &s : ring) {
            switch (c.damage) {
            case Damage::kZeroLengths: s.length = 0; break;
            case Damage::kZeroWidths:
                s.half_width_positive = s.half_width_negative = s.shoulder_positive = s.shoulder_negative = 0;
                break;
            case Damage::kRightAngleSkews: s.start_skew = 1024; break;
            case Damage::kParallelRightAngle: s.start_skew = s.end_skew = 1024; break;
            default: break;
            }
        }
        kvroad::UseRing(ring);
        if (c.damage == Damage::kLapZero) lap_length = 0;
        if (c.damage == Damage::kNoCarData) memset(car_spec, 0, sizeof car_spec);
        common_record.start_positions = nullptr;
        GameModeType = 1;
        ReverseCourse = 0;
        memset(cpu_cars, 0, sizeof cpu_cars);
        int16_t guard[ROAD_HEIGHT_SLOTS][CAR_WHEELS];
        memcpy(guard, wheel_road_heights, sizeof guard);
        for (int k = 0; k < kCars; k++) {
            car_record &car = cpu_cars[k];
            car.flags = (uint16_t)(k + 2);
            car.model_set = c.damage == Damage::kZeroCar ? 0 : 2;
            place_car_on_grid(&car, c.damage == Damage::kGridPlacePastTable ? 100 + k : k);
            kvroad::PlaceAt(car, (k % 2) * 30 - 15, 200 + 100 * k);
            car.segment = 2 + k;
            if (c.damage == Damage::kZeroCar) {
                car.wheelbase = car.half_track = 0;
                car.body_height = 0;
                memset(car.contact_offsets, 0, sizeof car.contact_offsets);
            }
            car.speed = 1000;
            car.velocity_z = 30;
            race_cars[k] = &car;
        }
        NumCars = kCars;
        for (int frame = 0; frame < 40; frame++) {
            for (int k = 0; k < kCars; k++) cpu_cars[k].velocity_z = 30;
            race_update(RACE_UPDATE_DEMO);
            if (c.damage == Damage::kSlotPastTable) {
                current_car_slot = 8;
                car_road_position(&cpu_cars[0]);
                car_wheel_step(&cpu_cars[0]);
                current_car_slot = -1;
                car_road_position(&cpu_cars[1]);
            }
            for (int k = 0; k < kCars; k++) {
                car_track_position(&cpu_cars[k]);
                road_side_sound(&cpu_cars[k], 0);
            }
        }
        if (c.damage == Damage::kLapZero)
            for (int k = 0; k < kCars; k++) EXPECT_EQ(cpu_cars[k].lap_position, 0) << c.what;
        if (c.damage == Damage::kSlotPastTable) {
            // Only the racing slots' rows were written.
            memcpy(guard, wheel_road_heights, sizeof guard);
            current_car_slot = 8;
            car_road_position(&cpu_cars[0]);
            EXPECT_EQ(memcmp(guard, wheel_road_heights, sizeof guard), 0) << c.what;
        }
        SUCCEED() << c.what;
    }
}

} // namespace
