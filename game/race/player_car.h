// The controlled cars' driving: each frame a car driven by a control record
// (a player's, a recorded or a received one) turns that record into gears,
// steering and drive. The drivetrain turns the pedals into engine speed
// through the gear's torque curve, the engine into a drive force, and moves
// the car in one of its handling states: grip, drift or the standing-start
// wheelspin. For the two player cars it also drives the Dialon's force, the
// tyre sound and the engine figures that the HUD and the engine sound read.
#pragma once

#include <stdint.h>

#include "game/race/car_record.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Handling states of a controlled car. */
enum {
    HANDLING_GRIP = 0,
    HANDLING_DRIFT_ENTRY = 1,   /* drifting, grip smoothed more slowly */
    HANDLING_DRIFT = 2,
    HANDLING_WHEELSPIN = 4,     /* the standing start; every car begins a race in it */
};

/* Words of a car's parameter record (signed 32-bit, word k at byte 4 k). */
enum {
    CAR_PARAM_GRIP_BASE = 0,
    CAR_PARAM_DRIFT_ROAD_PULL = 1,
    CAR_PARAM_DRIFT_DAMPING_FLOOR = 2,
    CAR_PARAM_STEER_LOAD = 3,       /* divides |steer| into the engine's load */
    CAR_PARAM_STEER_FACTOR = 4,     /* 1000 = 1.0 */
    CAR_PARAM_DRIVE_TYPE = 5,       /* 0 or below drift type, positive grip type */
    CAR_PARAM_BRAKE_LOAD = 6,
    CAR_PARAM_DRIFT_SPEED_KEEP = 7,
    CAR_PARAM_DRIFT_HEADING = 8,    /* divides the direction's turn towards the yaw in a drift */
    CAR_PARAM_ROLL_STEER_CAP = 9,
    CAR_PARAM_ROLL_STEER_FACTOR = 10,
    CAR_PARAM_TOP_SPEED = 11,       /* the Dialon's force scales with speed up to 8 x this */
    CAR_PARAM_PITCH_GRIP = 12,
    CAR_PARAM_GRIP_TURN = 13,
    CAR_PARAM_FOLLOW = 14,          /* divides the roll rate into the direction's follow divisor */
    CAR_PARAM_DRIFT_SPIN = 15,      /* divides the steer into the drift's spin */
    CAR_PARAM_WORDS = 16,
};

/* A gear table: a signed 32-bit gear count, then row g (1..count) at
   60 x g bytes from the table's start, of signed 16-bit words. */
enum {
    GEAR_ROW_BYTES = 60,
    GEAR_RATIO = 4,          /* bytes of a row: drive = ratio x engine speed */
    GEAR_SPEED_RATIO = 6,    /* speed = rpm x speed ratio x 7.3 / 10,000 at grip */
    GEAR_TORQUE = 8,         /* 21 torque points for 0, 500, ... 10,000 rpm */
    GEAR_TORQUE_POINTS = 21,
    GEAR_UP_SPEED = 56,
    GEAR_DOWN_SPEED = 58,
};

enum {
    ENGINE_RPM_MAX = 15000,
    ENGINE_START_RPM = 6500,   /* the rev limiter's line at the start */
};

/* Per player 0 and 1: the engine speed the HUD's needle and the engine
   sound show, and 1 while the engine is under load. */
extern int16_t PlayerDisplayRpm[2];
extern int16_t PlayerThrottleLoad[2];

/* Drives the car from the control record of control slot `slot`. */
void player_car_control(car_record *car, int32_t slot);
/* Manual or automatic gear change. */
void player_gear_change(car_record *car, int32_t slot);
/* The steering angle, the heading target it moves and, for the player
   cars, the Dialon's force. */
void player_steering(car_record *car, int32_t slot);
/* Pedals, grip, engine speed, drive and speed, then the handler of the
   car's handling state. */
void player_drivetrain(car_record *car);
/* The handlers of the grip, drift and wheelspin states. */
void car_grip_step(car_record *car);
void car_drift_step(car_record *car);
void car_wheelspin_step(car_record *car);
/* The drive into speed, and the direction of travel following the yaw. */
void car_direction_step(car_record *car);
/* The start's rev limiter: an engine above 6,500 rpm turns its excess into
   wheelspin. Called once for the player's car when the racing begins. */
void car_rev_limit(car_record *car);

#ifdef __cplusplus
}
#endif
