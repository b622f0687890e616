// The preferences record (every user setting), its defaults, the push of a
// record into the runtime, and the preferences file korvane.toml.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One analog axis' response: the first four values of the runtime's analog curve. */
typedef struct PrefAxis {
    float deadzone;   /* 0 to 0.99 */
    float saturation; /* 0.01 to 1 */
    float linearity;  /* -2 to 2 */
    float scaling;    /* 0.01 to 10 */
} PrefAxis;

enum { PREFS_BUTTON_COUNT = 16, PREFS_ADDRESS_SIZE = 256, PREFS_IMAGE_SIZE = 4096 };

/* Every setting of the system; 4,604 bytes, all integers 32-bit signed. */
typedef struct preferences {
    int32_t internal_resolution;   /* 1 to 8; above 1 even */
    int32_t fullscreen;            /* 0 window, 1 fullscreen */
    int32_t fullscreen_field_rate; /* 1: exclusive display mode at the game's field rate */
    int32_t vsync;                 /* 0 auto, 1 on, 2 off */
    int32_t disable_dithering;
    int32_t antialiasing;
    int32_t texture_filtering;
    int32_t geometry_correction;
    int32_t frame_interpolation;
    int32_t widescreen;             /* 0 classic 4:3, 1 widescreen */
    int32_t video_timing;           /* 0 PAL (50 Hz), 1 NTSC (60 Hz) */
    int32_t extended_draw_distance;
    int32_t volume;                 /* 0 to 100 */
    int32_t mute;
    int32_t controller_1;           /* controller kind of port 1, 0 to 3 */
    int32_t controller_2;           /* controller kind of port 2 */
    int32_t force_feedback;
    PrefAxis steering;
    PrefAxis throttle;
    PrefAxis brake;
    int32_t mode;                     /* link: 0 off, 1 host, 2 join */
    int32_t port;                     /* link: 1 to 65535 */
    char address[PREFS_ADDRESS_SIZE]; /* link: host name or address to join */
    char image[PREFS_IMAGE_SIZE];     /* disc: path of the last chosen CUE sheet */
    int32_t keyboard[PREFS_BUTTON_COUNT];   /* SDL scancode per console button */
    int32_t controller[PREFS_BUTTON_COUNT]; /* SDL gamepad button per console button */
} preferences;

/* One controller kind: its word in the file, its label in the menu, its console id. */
typedef struct ControllerKind {
    const char *key;
    const char *label;
    int32_t id;
} ControllerKind;

enum { PREFS_CONTROLLER_KIND_COUNT = 4 };
extern const ControllerKind controller_kinds[PREFS_CONTROLLER_KIND_COUNT];
/* The console buttons by index, as the file and the menu name them ("l2" ... "left"). */
extern const char *const binding_button_keys[PREFS_BUTTON_COUNT];

/* ---- The record ---- */

/* Builds the default record once (later calls do nothing). */
void prefs_init_defaults(void);
/* The default record, built first when needed. */
const preferences *prefs_defaults(void);
/* Pushes the record into the runtime; the window's fullscreen state only when
   apply_fullscreen is non-zero. */
void prefs_apply(const preferences *record, int32_t apply_fullscreen);

int32_t prefs_controller_kind(int32_t controller_id);
const char *prefs_controller_key(int32_t kind);
int32_t prefs_controller_id(int32_t kind);
const char *prefs_controller_label(int32_t kind);
const char *binding_button_key(int32_t button);

/* ---- The file ---- */

/* Settles where the file lives; 1 with the path kept, 0 when there is none. */
int prefs_locate(void);
/* The preferences file path ("" when there is no location). */
const char *prefs_path(void);
/* 1 and the folder of the path with its last separator, else 0 and "". */
int prefs_dir(char *buffer, size_t size);
/* Defaults, then the file when there is a location; the result of prefs_locate. */
int prefs_load(preferences *record);
/* 0 when the file cannot be opened (record untouched), else 1 after every line. */
int prefs_parse(preferences *record, const char *path);

int prefs_parse_int(const char *value, int32_t *destination);
int prefs_parse_float(const char *value, float *destination, float minimum, float maximum);
/* A quoted word of at most 15 characters into a 16-byte buffer. */
int prefs_parse_string(const char *value, char *destination);

/* Writes the record to target through "<target>.<pid>.tmp"; 1 when it is in
   place. Text of the old target that the writer would not write back is kept
   as "<target>.bak" first (no save when that fails). */
int prefs_write(const preferences *record, const char *target);
/* Why the last failed prefs_write, prefs_save or prefs_save_to failed (the
   system's error text, or what was in the way), for a log line. */
const char *prefs_write_error(void);
/* Removes "<target>.<pid>.tmp" and "<target>.bak.<pid>.tmp" files whose
   process is gone (left by a save that was killed); the count removed. */
int prefs_remove_stale_temporary_files(const char *target);
/* prefs_write to the preferences path; 0 when there is no location. */
int prefs_save(const preferences *record);
/* prefs_write to path; 0 for a null or empty path. */
int prefs_save_to(const preferences *record, const char *path);
/* The text as a double-quoted string with \\, \", \n, \r and \t escapes. */
void toml_write_string(FILE *file, const char *text);

#ifdef __cplusplus
}

static_assert(sizeof(PrefAxis) == 16, "PrefAxis is four floats");
static_assert(sizeof(preferences) == 4604, "the preferences record is 4,604 bytes");
static_assert(offsetof(preferences, extended_draw_distance) == 44);
static_assert(offsetof(preferences, volume) == 48);
static_assert(offsetof(preferences, force_feedback) == 64);
static_assert(offsetof(preferences, steering) == 68);
static_assert(offsetof(preferences, throttle) == 84);
static_assert(offsetof(preferences, brake) == 100);
static_assert(offsetof(preferences, mode) == 116);
static_assert(offsetof(preferences, port) == 120);
static_assert(offsetof(preferences, address) == 124);
static_assert(offsetof(preferences, image) == 380);
static_assert(offsetof(preferences, keyboard) == 4476);
static_assert(offsetof(preferences, controller) == 4540);
#endif
