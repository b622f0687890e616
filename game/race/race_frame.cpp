// The race frame (see the header): controls and computer cars by update
// type, the eleven handlers over the racing cars with the course-surface step
// between slots 6 and 7, and the computer cars' wall reaction.
#include "game/race/race_frame.h"

#include "game/core/game_words.h"
#include "game/game_globals.h"
#include "game/race/car_body.h"
#include "game/race/car_collisions.h"
#include "game/race/car_motion.h"
#include "game/race/car_road.h"
#include "game/race/controls.h"
#include "game/race/cpu_driving.h"
#include "game/race/player_car.h"

extern "C" const car_handler car_update_handlers[CAR_HANDLER_SLOTS + 1] = {
    car_wheel_spin_step,      // 0
    car_suspension_step,      // 1
    car_push_back_step,       // 2
    car_motion_step,          // 3
    car_course_distance_step, // 4
    car_contact_points,       // 5
    car_onto_segment,         // 6
    car_collisions,           // 7
    car_hit_reaction,         // 8
    car_road_position,        // 9
    car_wheel_step,           // 10
    nullptr,
};

namespace {

constexpr int32_t kSurfaceAfterSlot = 7;   // the surface step runs before this slot
constexpr int16_t kAbsent = -1;
constexpr int32_t kJapaneseRegion = 1;
constexpr uint16_t kLinkBattle = 4;

constexpr int32_t kWallPathFrames = 10;
constexpr int16_t kRecoveryFrames = 16;
constexpr int16_t kRecoveryFramesReversing = 32;

// The racing car of a slot, or null when it takes no part in this frame.
car_record *PresentCar(int32_t slot) {
    car_record *car = race_cars[slot];
    return car && car->absent != kAbsent ? car : nullptr;
}

// One handler over every present car in slot order; NumCars is read again
// after each call, as a handler may end the race for a car.
void RunHandler(car_handler handler) {
    for (int32_t slot = 0; slot < race_car_count(); slot++) {
        car_record *car = PresentCar(slot);
        if (!car) continue;
        current_car_slot = slot;
        handler(car);
    }
}

void ControlCar(int32_t slot) {
    if (slot >= race_car_count() || !race_cars[slot]) return;
    read_car_input(race_cars[slot], slot);
    player_car_control(race_cars[slot], slot);
}

// Whose controls an update type reads and whether the computer cars run.
enum class Controls { kNone, kCar0, kCars01, kEveryCar };
struct UpdateType {
    Controls controls;
    bool cpu_cars;
};
constexpr UpdateType kUpdateTypes[] = {
    {Controls::kCar0, false},    // 0 time attack: as any other value
    {Controls::kCar0, true},     // 1 grand prix
    {Controls::kCars01, false},  // 2 versus
    {Controls::kCars01, true},   // 3 versus with computer cars
    {Controls::kEveryCar, false}, // 4 link battle
    {Controls::kNone, true},     // 5 attract demonstration
    {Controls::kCar0, true},     // 6 extra trial
};
constexpr UpdateType kOtherType = {Controls::kCar0, false};

const UpdateType &UpdateTypeOf(int32_t type) {
    return type >= 0 && type < (int32_t)(sizeof kUpdateTypes / sizeof kUpdateTypes[0]) ? kUpdateTypes[type]
                                                                                       : kOtherType;
}

void RunControls(Controls controls) {
    switch (controls) {
    case Controls::kNone:
        break;
    case Controls::kCar0:
        ControlCar(0);
        break;
    case Controls::kCars01:
        ControlCar(0);
        ControlCar(1);
        break;
    case Controls::kEveryCar:
        // Every car's record first (the link battle's local and remote
        // controls), then the driving of every present car.
        for (int32_t slot = 0; slot < race_car_count(); slot++)
            if (race_cars[slot]) read_car_input(race_cars[slot], slot);
        for (int32_t slot = 0; slot < race_car_count(); slot++)
            if (car_record *car = PresentCar(slot)) player_car_control(car, slot);
        break;
    }
}

} // namespace

extern "C" int32_t race_car_count(void) {
    return NumCars < MAX_RACE_CARS ? (int32_t)NumCars : (int32_t)MAX_RACE_CARS;
}

extern "C" void race_update(int32_t update_type) {
    const UpdateType &type = UpdateTypeOf(update_type);
    RunControls(type.controls);
    if (type.cpu_cars) cpu_cars_update();

    for (int32_t i = 0; i < kSurfaceAfterSlot; i++) RunHandler(car_update_handlers[i]);
    RunHandler(car_surface_step);
    for (int32_t i = kSurfaceAfterSlot; i < CAR_HANDLER_SLOTS; i++) RunHandler(car_update_handlers[i]);

    const bool react = region_id == kJapaneseRegion ? GameModeType != kLinkBattle : type.cpu_cars;
    if (react) cpu_wall_reaction();
}

extern "C" void cpu_wall_reaction(void) {
    for (car_record &car : cpu_cars) {
        if ((int16_t)car.flags <= 0) continue;
        CpuCarWords &cpu = car.driver.cpu;
        if (cpu.recovery_frames > 0) cpu.recovery_frames--;
        else cpu.recovery_frames = 0;
        if (car.wall_contact == 0) {
            cpu.recovery_frames = 0;
            continue;
        }
        // Hold the lane the car is in now.
        cpu.lane_previous = cpu.lane_target;
        car_track_position(&car);
        cpu.path_timer = kWallPathFrames;
        cpu.lane_target = car.lateral_fraction;
        cpu.recovery_flag = 1;
        cpu.recovery_frames = car.speed < 0 ? kRecoveryFramesReversing : kRecoveryFrames;
        cpu.recovery_speed = (car.speed < 0 ? -(int32_t)car.speed : car.speed) * 256;
    }
}
