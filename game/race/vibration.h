// Controller vibration and dial force: the timed patterns of an analog pad's
// two motors, the command byte of the Dialon's force motor, and the actuator
// set-up that registers them with the pad library. Ports are 0 and 1; any
// other port makes a call do nothing.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One port's vibration patterns (24 bytes). */
typedef struct pad_motor {
    int16_t values[2];        /* actuator values */
    int16_t pattern_a;        /* 1-based; 0 off */
    int16_t pattern_b;
    int16_t counter_a, counter_b; /* frames since the pattern started */
    int16_t step_a, step_b;
    int16_t durations[2];     /* actuator durations */
    int16_t changed;
    int16_t spare;
} pad_motor;

extern pad_motor pad_motors[2];

/* One step of a pattern: the two motor values until the end frame, counted
   from the pattern's start. A negative end frame ends the list. */
typedef struct pad_pattern_step {
    uint8_t first;
    uint8_t second;
    int16_t end;
} pad_pattern_step;

enum { PAD_PATTERNS = 3 }; /* patterns per motor; entries 1-3 extended controllers, 4-6 the others */

/* The patterns of motors A and B by number; entry 0 is empty. */
extern const pad_pattern_step *const motor_a_patterns[2 * PAD_PATTERNS + 1];
extern const pad_pattern_step *const motor_b_patterns[2 * PAD_PATTERNS + 1];

/* The three steps pad_update runs for each port after the conversion. */
void pad_step_patterns(int32_t port);
void pad_build_dial_command(int32_t port);
void pad_actuator_setup(int32_t port);

/* Motor 1 starts pattern 0..2 on motor A, motor 2 on motor B; motor 0
   stops motor A. */
void pad_start_pattern(int32_t port, int32_t motor, int32_t pattern);
/* Actuator 0 or 1's value and duration into the port's motor record, its
   changed word cleared; another port or actuator changes nothing and says
   so through the game's debug print. */
void pad_set_motor_value(int32_t port, int32_t actuator, int32_t value, int32_t duration);
/* Clears the port's motor record. */
void pad_clear_motor(int32_t port);
/* Takes the Dialon's force off: level 0, not active, no direction. */
void pad_motor_off(int32_t port);
/* Both ports' force off and motor records cleared. */
void vibration_off_all(void);
/* The Dialon holds its dial: force active at level 15. */
void dial_hold_start(int32_t port);
/* Direction 0 none, 1 or 2; level 0..15. */
void dial_set_force(int32_t port, int32_t direction, int32_t level);
/* Flags 1: one-shot bit 6 (with 2 also bit 7) and a reset of the force;
   2: one-shot bit 7; 4: the dial position latched once. */
void pad_set_actuator(int32_t port, int32_t flags);

#ifdef __cplusplus
}
static_assert(sizeof(pad_motor) == 24, "pad motor record");
static_assert(sizeof(pad_pattern_step) == 4, "pattern step");
#endif
