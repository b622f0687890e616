// Computer car set-up: the computer cars put on the grid with their driving
// parameters from the course's computer-driver data, the default record
// tables and par times the game starts with, and the two looks at the road
// ahead that the computer cars' driving takes: the curve scan and the score
// of an approach on the car ahead.
#pragma once

#include <stdint.h>

#include "game/race/car_record.h"
#include "nubo/libgte.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    CPU_DRIVER_RECORD_BYTES = 48,
    CPU_DRIVER_CAR_RECORDS = 7,     /* then the team and maker records from record 7 */
    CPU_TEAM_RECORD = 7,
    RIVAL_ROWS = 5,
    RIVAL_NAME_CHARS = 8,
    CPU_RACE_LIMIT = 800,           /* the race limit word outside the grand prix */
};

/* Driving modes of the computer cars, by game kind. */
enum {
    CPU_MODE_SINGLE = 0,            /* time attack, attract race */
    CPU_MODE_TEAM = 1,              /* grand prix, extra trial */
    CPU_MODE_VERSUS = 2,
};

/* The rivals' car codes, in the rival rows' order. */
extern const int16_t rival_car_codes[RIVAL_ROWS];
/* The courses' lap times in milliseconds: lap count e (course_lap_counts)
   pairs with lap time e + 8 and lap count e + 8 with lap time e. */
extern const int32_t course_lap_times[16];

/* The computer cars' set words of the race: the driving mode, the first
   and second pointers to a 48-byte team or maker record of the computer
   driver data (null: none), the race's computer car count and its limit. */
extern int32_t cpu_driving_mode;
extern const uint8_t *cpu_fast_row;
extern const uint8_t *cpu_second_row;
extern int32_t cpu_car_count;
extern int16_t cpu_race_limit;

/* Resets the computer drivers once, at start-up: the default record tables
   (total_record_table and lap_record_table: five rival rows a course choice)
   and the courses' par times (the stored total and best lap of every course
   choice in time_attack_course_times and grand_prix_course_times). */
void init_drivers(void);
/* The race's computer cars: the first n computer records on the grid with
   their driving parameters, and the set words by game kind. */
void InitComCar(int32_t n);

/* The 48-byte record r of the loaded computer-driver data, or null when the
   block does not hold it. */
const uint8_t *cpu_driver_record(int32_t r);

/* The bends of the road ahead of the car along the path points (lane 0) or
   the centre line (lane 10), over at least 512 units: the largest heading
   change x 4096, the sums of the changes to the left (negative) and right;
   returns (right - left) x 4096 / 12. */
int32_t curve_scan(car_record *car, int32_t lane, int32_t *max, int32_t *left, int32_t *right);
/* The score of an attack on the car of progress-order entry `order_index`:
   above 0 when the car may pull out to pass it. Also fills the car's bend
   words and its steering limit. */
int32_t approach_score(car_record *car, int32_t order_index);
/* The point of the road at `lane` (1024ths of the half-width and shoulder,
   its sign the side) `fraction` / 1024 of the way from segment i's start
   line to segment j's, in course units (x and z). */
void cpu_lane_point(int32_t i, int32_t j, int32_t lane, int32_t fraction, VECTOR *out);

#ifdef __cplusplus
}

#endif
