// Controllers and per-car input: the two converted controller records, the
// vibration state of each port, the ports' receive buffers and the
// per-frame update.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One port's controller as the game reads it. */
typedef struct pad_record {
    uint8_t status;           /* 0: this frame's values are valid */
    uint8_t kind;             /* id byte of the last reply; 0 none */
    uint16_t held;
    uint16_t previous;
    uint16_t released;
    uint16_t pressed;
    uint16_t repeat;
    uint16_t repeat_counter;
    uint8_t spare14[2];
    int32_t scheme;           /* -1 none or unknown, 0 pad, 1 Twirlon, 2 Dialon */
    uint32_t raw_analog;
    uint8_t motor[2];         /* actuator bytes sent to an analog pad */
    uint8_t actuators_ready;
    uint8_t spare27;
    int16_t extended;         /* 1: the controller has an extended mode table */
    int16_t kind_changed;
    uint16_t steer_raw;       /* 0..255, 128 centre */
    int16_t pedal_i, pedal_ii, pedal_l;
    uint32_t edges[4];        /* confirm-or-Start, cancel, confirm, cancel */
    int16_t steer;            /* -128..127 */
    uint8_t dial_flag;
    uint8_t spare59;
    int16_t dial_position;
    uint8_t reply6;
    uint8_t dial_high;
    uint8_t dial_actuator[6]; /* command, spare, running, pending, request, force level */
    int16_t dial_now, dial_previous;
    int16_t force_active, force_direction;
    uint8_t spare78[2];
    int32_t idle_state;
    int32_t idle_counter;
    int32_t request;
} pad_record;

/* One port's vibration patterns. */
typedef struct pad_motor {
    int16_t values[2];
    int16_t pattern_a, pattern_b;
    int16_t counter_a, counter_b;
    int16_t step_a, step_b;
    int16_t durations[2];
    int16_t changed;
    int16_t spare;
} pad_motor;

enum { PAD_RECEIVE_BYTES = 34 }; /* a reply as the pad library leaves it */

extern pad_record pad_records[2];
extern pad_motor pad_motors[2];
extern uint8_t pad_receive[2][PAD_RECEIVE_BYTES];

/* Reads both controllers into their pad records; once a frame, from the frame loop. */
void pad_update(void);
/* Fills both ports' button maps from the options record. */
void apply_button_layouts(void);

#ifdef __cplusplus
}
#include <stddef.h>
static_assert(sizeof(pad_record) == 92 && offsetof(pad_record, scheme) == 16 && offsetof(pad_record, edges) == 40 &&
                  offsetof(pad_record, idle_state) == 80,
              "pad record");
static_assert(sizeof(pad_motor) == 24, "pad motor record");
#endif
