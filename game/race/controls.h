// Controllers and per-car input: the two converted controller records with
// their ports' state, the button maps that the options fill, and the 4-byte
// control record of every car that the race reads, built from a pad record,
// taken from the recorded input or swapped with the other console in a link
// battle.
#pragma once

#include <stdint.h>

#include "game/race/vibration.h"

#ifdef __cplusplus
extern "C" {
#endif

struct car_record;

/* Button bits of the pad words (1 = pressed). */
enum {
    PAD_LEFT = 0x8000,
    PAD_DOWN = 0x4000,
    PAD_RIGHT = 0x2000,
    PAD_UP = 0x1000,
    PAD_START = 0x0800,
    PAD_R3 = 0x0400,
    PAD_L3 = 0x0200,
    PAD_SELECT = 0x0100,
    PAD_SQUARE = 0x0080,
    PAD_CROSS = 0x0040,
    PAD_CIRCLE = 0x0020,
    PAD_TRIANGLE = 0x0010,
    PAD_R1 = 0x0008,
    PAD_L1 = 0x0004,
    PAD_R2 = 0x0002,
    PAD_L2 = 0x0001,
};

/* Controller ids of the replies. */
enum {
    PAD_KIND_DIGITAL = 0x41,
    PAD_KIND_ANALOG = 0x73,
    PAD_KIND_TWIRLON = 0x23,
    PAD_KIND_DIALON = 0xE3,
    PAD_KIND_MOUSE = 0x12,
};

/* How a pad record drives a car. */
enum {
    PAD_SCHEME_NONE = -1,
    PAD_SCHEME_PAD = 0, /* digital or analog pad */
    PAD_SCHEME_TWIRLON = 1,
    PAD_SCHEME_DIALON = 2,
};

/* One port's controller as the game reads it (92 bytes). */
typedef struct pad_record {
    uint8_t status;           /* 0: this frame's values are valid; 1 neutral */
    uint8_t kind;             /* id byte of the last reply; 0 none */
    uint16_t held;
    uint16_t previous;        /* held of the frame before */
    uint16_t released;
    uint16_t pressed;
    uint16_t repeat;          /* pressed, and every held button every 4th frame of a long hold */
    uint16_t repeat_counter;
    int32_t scheme;           /* PAD_SCHEME_*; -1 after every change of id */
    uint32_t raw_analog;      /* reply bytes 4-7 as received */
    uint8_t motor[2];         /* actuator bytes of an analog pad: small motor on/off, large motor 0..255 */
    uint8_t actuators_ready;
    int16_t extended;         /* 1: the controller has an extended mode table */
    int16_t kind_changed;
    uint16_t steer_raw;       /* 0..255, 128 centre */
    int16_t pedal_i, pedal_ii, pedal_l; /* 0..106 */
    uint32_t edges[4];        /* pressed masked for menus: confirm-or-Start, cancel, confirm, cancel */
    int16_t steer;            /* signed steering */
    uint8_t dial_flag;        /* 1: the controller takes force commands */
    int16_t dial_position;    /* copies of the Dialon's reply */
    uint8_t reply6;
    uint8_t dial_high;
    uint8_t dial_command;     /* sent to the Dialon */
    uint8_t dial_spare;
    uint8_t dial_running;
    uint8_t dial_pending;     /* added into the running byte when a one-shot command is taken back */
    uint8_t dial_request;     /* 0x40, 0x80 ask for one-shot bits 6 and 7; 0x04 the position is latched */
    uint8_t force_level;      /* 0..15 */
    int16_t dial_now, dial_previous;
    int16_t force_active, force_direction; /* direction 0 none, 1 or 2 */
    int32_t idle_state;       /* Dialon: 0 active, 1 warning, 2 idle */
    int32_t idle_counter;
    uint8_t spare88[4];
} pad_record;

/* The state of a port beside its record. */
enum {
    PAD_PORT_VALID = 0,
    PAD_PORT_NONE = 1,     /* no controller */
    PAD_PORT_UNUSABLE = 2, /* a bad, discarded or unknown reply */
};
typedef struct pad_port_state {
    int32_t state;
    uint32_t bad_frames;   /* shifted right each frame, 8 added by a bad frame */
    int32_t countdown;     /* 34 at each bad frame, counted down every other frame */
} pad_port_state;

enum { PAD_RECEIVE_BYTES = 34 }; /* a reply as the pad library leaves it */

extern pad_record pad_records[2];
extern pad_port_state pad_ports[2];
extern uint8_t pad_receive[2][PAD_RECEIVE_BYTES];

/* The slots of a button map row. */
enum {
    BUTTON_STEER_LEFT = 0,
    BUTTON_STEER_RIGHT = 1,
    BUTTON_ACCELERATE = 2,
    BUTTON_BRAKE = 3,
    BUTTON_SHIFT_UP = 4,
    BUTTON_SHIFT_DOWN = 5,
    BUTTON_VIEW = 6,
    BUTTON_ACTION = 7,
    BUTTON_SLOTS = 8,
    BUTTON_LAYOUTS = 8,
    BUTTON_ROWS = 3, /* pad, Twirlon, Dialon */
};

/* The eight layouts of each row, and each port's three rows in use. */
extern const uint16_t button_layouts[BUTTON_ROWS][BUTTON_LAYOUTS][BUTTON_SLOTS];
extern uint16_t button_map[2][BUTTON_ROWS][BUTTON_SLOTS];

/* The settings' tables: twist range (also the digital steering's
   deflection), twist dead zone, dial range and dial dead zone. */
extern const int16_t twist_range[4];
extern const int16_t twist_dead_zone[4];
extern const int16_t dial_range[5];
extern const int16_t dial_dead_zone[4];

/* The digital steering setting 0..3, one for both ports, and the word that
   swaps steering left and right in the car. */
extern int32_t digital_steering;
extern int32_t mirrored_controls;

/* The controller settings of the options record, each checked against its
   range: a value outside it gives the setting's start-up default (and one
   warning). Its storage is an int32_t, so that any number a caller passes
   is a value of the type that the range check sees. */
typedef enum PadSetting : int32_t {
    PAD_SETTING_LAYOUT,          /* pad layout 0..7 */
    PAD_SETTING_TWIST_DEAD_ZONE, /* 0..3 */
    PAD_SETTING_TWIST_RANGE,     /* 0..3 */
    PAD_SETTING_TWIRLON_LAYOUT,  /* 0..7 */
    PAD_SETTING_DIAL_DEAD_ZONE,  /* 0..3 */
    PAD_SETTING_DIAL_RANGE,      /* 0..4 */
    PAD_SETTING_DIAL_FORCE,      /* 0..2 */
    PAD_SETTING_DIALON_LAYOUT,   /* 0..7 */
    PAD_SETTING_DIGITAL_STEERING, /* 0..3, the same for both ports */
    PAD_SETTING_COUNT
} PadSetting;
int32_t pad_setting(int32_t port, PadSetting setting);

/* A car's controls for one frame (4 bytes). */
typedef struct car_control {
    int8_t steer;         /* -127..127; 0 with digital steering */
    uint8_t accelerator;  /* 0..255 */
    uint8_t brake;        /* 0..255 */
    uint8_t flags;        /* CONTROL_* */
} car_control;

enum {
    CONTROL_STEER_LEFT = 0x01,  /* held */
    CONTROL_STEER_RIGHT = 0x02, /* held */
    CONTROL_SHIFT_UP = 0x04,    /* pressed */
    CONTROL_SHIFT_DOWN = 0x08,  /* pressed */
    CONTROL_ACTION = 0x10,      /* slot 7 pressed */
    CONTROL_SOURCE = 0xE0,      /* the steering source: */
    CONTROL_DIGITAL = 0x20,
    CONTROL_TWIRLON = 0x40,
    CONTROL_DIALON = 0x60,
    CONTROL_STICK = 0x80,
};

enum { CAR_CONTROL_SLOTS = 8 };
extern car_control car_controls[CAR_CONTROL_SLOTS];

/* The link battle's exchange: the records this console sends, its own
   records applied in step with the other side, and the records received. */
extern car_control link_out_controls[2];
extern car_control link_own_controls[2];
extern car_control link_peer_controls[2];

/* Fills both ports' button maps from the options record. */
void apply_button_layouts(void);
/* Reads both controllers into their pad records, then runs vibration, the
   dial command and the actuator set-up of each port; once a frame. */
void pad_update(void);
/* The port's pressed buttons masked with the view-change slot of the row of
   its controller; 0 for a port other than 0 and 1. */
uint16_t pad_pressed_action(int32_t port);
/* Writes the control record of slot 0..7 for the car; once per controlled
   car and frame. */
void read_car_input(struct car_record *car, int32_t slot);

#ifdef __cplusplus
}
#include <stddef.h>
static_assert(sizeof(pad_record) == 92 && offsetof(pad_record, scheme) == 16 &&
                  offsetof(pad_record, raw_analog) == 20 && offsetof(pad_record, extended) == 28 &&
                  offsetof(pad_record, steer_raw) == 32 && offsetof(pad_record, edges) == 40 &&
                  offsetof(pad_record, steer) == 56 && offsetof(pad_record, dial_position) == 60 &&
                  offsetof(pad_record, dial_command) == 64 && offsetof(pad_record, force_level) == 69 &&
                  offsetof(pad_record, dial_now) == 70 && offsetof(pad_record, force_direction) == 76 &&
                  offsetof(pad_record, idle_state) == 80 && offsetof(pad_record, idle_counter) == 84,
              "pad record");
static_assert(sizeof(car_control) == 4, "control record");
#endif
