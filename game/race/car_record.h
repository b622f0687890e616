// The car record: one car of a race or of a menu screen's view, with its
// position at three precisions, its angles and wheel points, its place on
// the course, its speed and engine state, hits and jumps, and the driving
// state of a controlled or a computer-driven car. Thirteen records live for
// the whole run: the two player cars and the eleven computer cars.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A profile of a computer car's drift: six words {total, frames, start,
   middle, rise, fall}. */
typedef struct DriftProfile {
    int32_t total, frames, start, middle, rise, fall;
} DriftProfile;

enum { CPU_GEARS = 6 }; /* gears whose bounds and powers a computer car keeps */

/* Words of a car driven by a control record: steering and gears. */
typedef struct ControlledCarWords {
    int32_t handling;           /* 0 grip, 1 and 2 drifting, 4 spin */
    int16_t grip;
    int16_t timed_grip, timed_grip_limit;
    int16_t throttle_off;       /* frames with the accelerator lifted, 0..60 */
    int32_t drift_start_direction;
    int32_t drift_energy;
    int16_t drift_damping;
    int16_t yaw_rate_divisor;
    int32_t drift_spin;
    int32_t drift_push;
    int32_t drift_lateral;
    int32_t wheelspin;
    int32_t drive;              /* gear ratio x engine speed: the engine-load word that hits lower */
    int16_t slip_timer;
    int16_t slip_rpm;
    int16_t shift_carry;
    int16_t scrape_level;       /* the drive cut: a wall or car hit sets it; torque counts only at 0 */
    int32_t drift_threshold;
    int32_t rpm;                /* 0..15,000 */
    int16_t accelerator, brake; /* 0..256 */
    int16_t accelerator_state, brake_state;
    int16_t brake_ramp;         /* a held brake button's ramp, 0..115 (read_car_input) */
    int32_t drive_force_limit;  /* from the last gear-table entry (race set-up) */
    int16_t drift_mark;         /* 1 from a drift's start */
    int16_t control_words[4];   /* 4, 1, 4, 1 at the race set-up */
    int32_t spec_limit;         /* the car data's limit word, at least 10,000 */
    int32_t rate_word;          /* 120 at 60 Hz, 100 at 50 Hz */
} ControlledCarWords;

/* A computer car's parameter block: the values the rubber band blends
   between the car's slow row and the fast row every frame. */
typedef struct CpuParamBlock {
    int32_t top_speed256;             /* speed x 256 */
    int32_t gear_powers[CPU_GEARS];   /* x 4: speed x 256 added a frame in each gear */
    int16_t upshift_speeds[CPU_GEARS];
    int16_t steer_max;                /* the steering limit at a standstill */
    int16_t limit_speed;              /* speed / 8 from which the limit is 16 */
} CpuParamBlock;

/* Words of a computer-driven car. */
typedef struct CpuCarWords {
    int16_t target_x, target_z;     /* to the target point */
    int16_t path_mode;              /* 0 the path points, 10 the lane */
    int16_t lane_previous, lane_target, lane_measured;
    int16_t lane_change, lane_step;
    int16_t overtake_state, overtake_timer;
    int32_t throttle;               /* speed x 256 added a frame */
    int16_t throttle_on, braking;
    int32_t speed256;
    CpuParamBlock block;            /* top speed, gear powers and bounds, steering pair */
    int16_t recovery_frames;        /* after a wall contact: 16, or 32 when reversing */
    int16_t recovery_flag;          /* 1 after a wall contact */
    int32_t recovery_speed;         /* |speed| x 256 at the wall contact */
    int32_t gear_count;
    int16_t shift_request, shift_delay;   /* the start delay runs as a shift delay */
    int16_t shift_last;             /* the direction of the last shift: -1 down */
    int16_t engine_speed;           /* 0..10,240 */
    int16_t idle_state, idle_target, idle_step;
    int16_t engine_settled, engine_drop;
    int16_t heading_error, steering, steering_smoothed, steering_max;
    int16_t boost_frames, boost_length, boost_length_abs, boost_factor;
    int16_t reach_limit;            /* the gap to a player from which the car holds its lane (negative) */
    int16_t rubber_scale;           /* 1024 = 1.0 */
    int32_t boost_speed;            /* the speed a boost drives towards */
    int32_t road_speed;             /* across the road, for the lane choice */
    int32_t bend, bend_max, bend_left, bend_right; /* the curve scan along the path */
    int32_t bend_lane;              /* the curve scan along the centre line */
    int16_t drift_allowed, drift_state, drift_frame, drift_frames;
    int32_t yaw_offset[2];          /* 4096ths */
    DriftProfile yaw_profile, steer_profile;
    int16_t steer_profile_frame;
    int16_t drift_exit_segment, drift_exit_middle;
    int16_t skid_level, skid_tone;
    int16_t spare_cpu;
    int32_t steer_accumulator;      /* the wheel steer of a drift, 4096ths */
    int32_t drift_rate;
    int32_t path_timer;             /* frames until the car returns from its lane to the path */
} CpuCarWords;

/* A car is either driven by a control record or by the computer. */
typedef union DriverWords {
    ControlledCarWords controlled;
    CpuCarWords cpu;
} DriverWords;

enum { CAR_DRIVER_WORDS = 564 }; /* where the driver words start */

/* The flags word. A computer car runs while the word is positive; -1 marks
   a car that has left the course. */
enum {
    CAR_FLAG_CONTROL_SLOT = 0x000F,
    CAR_FLAG_PLAYER_DRIVEN = 0x0010,
    CAR_FLAG_PLAYER_CAR = 0x0100,
    CAR_AIRBORNE_WHEELS = 0x000F,   /* of the airborne word: one bit a wheel */
};

typedef struct car_record {
    int32_t fine_x, fine_y, fine_z, spare12;          /* position x 256 */
    int32_t quarter_x, quarter_y, quarter_z, spare28; /* position x 4; y the body height over the road */
    int32_t x, y, z, spare44;                         /* course units */
    int32_t velocity_x, spare52, velocity_z, spare60;
    int32_t move_x, move_y, move_z, spare76;          /* this frame's move, quarter units */
    int32_t pitch, yaw, roll, spare92;
    int32_t rotated_x, rotated_y, rotated_z, spare108;
    int32_t suspension_x, suspension_y, suspension_z, spare124;
    int16_t drawn_pitch, drawn_yaw, drawn_roll, spare134;
    struct {
        int32_t x, height, z, spare;
    } contact[4];
    int32_t tracked_x, tracked_height, tracked_z, spare212;
    int32_t spare216;
    int16_t bounce_rates[4];    /* the body-sway words: four bounce rates, */
    int16_t compressions[4];    /* then four wheel compressions, -576..192 */
    int32_t drift_anchor;
    int32_t segment;
    int32_t lateral;
    int16_t wheel_segments[4];
    int16_t previous_wheel_segments[4];
    int32_t body_height;        /* 4 x the dimension record's height word */
    int16_t half_track;         /* 2 x the width word + 10 */
    int16_t wheelbase;          /* 40 - the length word */
    struct {
        int16_t x, z;
    } contact_offsets[4];       /* front left, front right, rear left, rear right */
    int16_t corner_angles[2];
    int16_t pitch_samples[16];
    int16_t roll_samples[16];
    int16_t pitch_sum, roll_sum;
    int16_t late_pitch_sum, late_roll_sum;
    int32_t sample_counter;
    int16_t segment_fraction;   /* 0..1024 */
    int16_t lateral_fraction;
    int32_t spare372;
    int32_t wheel_steer;
    int32_t wheel_spin;
    int32_t spare384;
    int32_t course_distance;
    int32_t segment_distance;
    int32_t lap_position;
    int32_t previous_lap_position;
    int16_t sixteenth;
    int16_t spare406;
    int16_t push_x, push_z;
    int16_t push_active;
    int16_t push_frames;
    uint16_t wall_contact;
    int16_t hit_strength;
    uint8_t hit_kind;           /* 1 landing, 2 wall, 8 car */
    uint8_t hit_timer;
    uint8_t spare422;
    uint8_t surface_timer;
    int16_t body_pitch_offset, body_roll_offset;
    int16_t sway_pitch, sway_roll;
    int16_t hit_reaction[4];
    uint16_t airborne_wheels;
    int16_t landing_frames;
    int16_t airborne_frames[4];
    int16_t rise_speed[4];
    int16_t takeoff_height[4];
    int16_t heading;            /* direction of travel */
    int16_t previous_heading;
    int16_t speed;
    int16_t previous_speed;
    int16_t sway_rates[2];
    int32_t drive_force;
    uint16_t flags;             /* low 4 bits control slot, bit 4 player-driven, bit 8 player car */
    int16_t model_set;          /* 2 x the model set (0..3) */
    int16_t absent;             /* -1: takes no part in this frame */
    int16_t direction;          /* 1 against the segment order */
    int16_t road_heading;
    int16_t place;
    uint8_t wheel_surfaces[4];

    /* The driving and engine state. */
    int32_t steer;
    int32_t counter_steer;
    int16_t steer_direction;
    int16_t gear;
    int32_t heading_target;     /* 0..4095 */
    int16_t previous_gear;
    int16_t manual_gearbox;
    int16_t shift_timer;
    int16_t upshift;
    int16_t control_slot;
    int16_t lap_count;
    const uint8_t *params;      /* the car's parameter record */
    uint8_t *gear_table;        /* its gear table */
    int16_t best_lap;
    int16_t wrong_way;
    uint16_t engine_sound_speed;
    uint16_t engine_sound_row;
    int16_t squeal;
    int16_t hud_label;
    int32_t squeal_pitch;
    int32_t squeal_level;
    DriverWords driver;
    uint8_t spare_end[816 - CAR_DRIVER_WORDS - sizeof(DriverWords)];
} car_record;

/* Where the width, length and height words (signed 16-bit) lie in a car's
   dimension record (its car data block). The car package format we read does
   not place them; these offsets are this program's, and the car packages
   that the tests generate put the words there too. */
enum {
    CAR_DIM_WIDTH = 12,
    CAR_DIM_LENGTH = 14,
    CAR_DIM_HEIGHT = 16,
};

extern car_record player_cars[2];   /* cars 0 and 1 */
extern car_record cpu_cars[11];     /* cars 2 to 12 */
extern car_record *race_cars[8];    /* the racing cars in race-slot order */
extern uint16_t NumCars;
extern int32_t current_car_slot;    /* the race slot a car handler serves */
/* Per model set 0..3 its dimension record (the car data block of the car
   package loaded for that set); null until one is loaded. */
extern const uint8_t *car_spec[4];
/* Per race slot 0..7 the car's parameter record, which the race set-up reads. */
extern const uint8_t *car_spec_table[8];
/* Per race slot what the package loader knew of that record: the bytes from
   its start to the end of its package's parts (0 when not known) and the
   package's file number (-1 when not known). set_car_spec clears both. */
extern uint32_t car_spec_bytes[8];
extern int32_t car_spec_files[8];
/* The loaded computer-driver data block and the 48-byte records it holds
   (set_cpu_data_block assumes the seven car records and the four team and
   maker records; the course install sets the count it checked). */
extern const uint8_t *cpu_data_block;
extern int32_t cpu_data_block_records;

/* Clears the record and gives it the model set of a shown car (car 0 set 0,
   every other car set 1; on link side 0 sets 2 and 3, the slots its car
   screen loads into) with that set's dimension words, or words of 0
   while the set has no dimension record yet (a car screen resets its record
   before its car has loaded). */
void reset_car_record(car_record *car);
/* The same model set and dimension words without clearing the record: the
   mode modules call it once a car screen's car has loaded, so that a car
   changed between views stands on its own wheels. */
void set_car_dimensions(car_record *car);
/* Body height, half track, wheelbase and contact offsets from the dimension
   record of model set 0..3, leaving the model-set word as it is. */
void set_car_dimension_words(car_record *car, int32_t set);
void set_car_spec(const uint8_t *record, int32_t slot);
void set_cpu_data_block(const uint8_t *block);

#ifdef __cplusplus
}

static_assert(sizeof(car_record) == 816, "car record");
static_assert(offsetof(car_record, contact) == 136 && offsetof(car_record, body_height) == 264 &&
                  offsetof(car_record, half_track) == 268 && offsetof(car_record, wheelbase) == 270 &&
                  offsetof(car_record, contact_offsets) == 272,
              "car record dimensions");
static_assert(offsetof(car_record, corner_angles) == 288 && offsetof(car_record, sample_counter) == 364 &&
                  offsetof(car_record, wheel_steer) == 376 && offsetof(car_record, course_distance) == 388 &&
                  offsetof(car_record, push_x) == 408 && offsetof(car_record, hit_kind) == 420 &&
                  offsetof(car_record, airborne_wheels) == 440,
              "car record course and hit words");
static_assert(offsetof(car_record, heading) == 468 && offsetof(car_record, speed) == 472 &&
                  offsetof(car_record, drive_force) == 480 && offsetof(car_record, flags) == 484 &&
                  offsetof(car_record, model_set) == 486 && offsetof(car_record, absent) == 488 &&
                  offsetof(car_record, direction) == 490 && offsetof(car_record, road_heading) == 492 &&
                  offsetof(car_record, place) == 494 && offsetof(car_record, wheel_surfaces) == 496 &&
                  offsetof(car_record, steer) == 500,
              "car record heading to wheel surfaces");
// The replay rebuilds these two pointers and stamps their places into its files.
static_assert(offsetof(car_record, params) == 528 && offsetof(car_record, gear_table) == 536,
              "car record link pointers");
static_assert(offsetof(car_record, driver) == CAR_DRIVER_WORDS, "car record driver words");
static_assert(sizeof(CpuParamBlock) == 44 && sizeof(CpuCarWords) <= 816 - CAR_DRIVER_WORDS, "computer car words");
#endif
