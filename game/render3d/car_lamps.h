// Car lamps: the lamp instances that keep, per car slot, palette variant and
// view, the histories of a car's head, tail and brake light streaks and the
// sparks of its exhaust flames, and their drawing: head lamps with halos and
// streaks, lenses, tail and brake lamps, the beacon and the exhaust flames.
// The car package loader checks each lamp set (validate_lamp_set), binds each
// instance to its slot's lamp set and carves its buffers.
//
// A lamp set is the car package's triple table: entry 0's list the halo
// points {i16 x, y, z, i8 unused, i8 bias}; entries 1 and 4 the head and tail
// streak shapes (vertices, count, 12-byte streak items {u16 rim 0..2, centre;
// bias at +9}); entries 2, 3 and 5 the lens, brake and tail quads (28-byte
// items {u16 a, b, c, d; +12 CLUT/UV 0, +16 page/UV 1, +20 UV 2, +22 UV 3;
// bias at +25}); entry 7 the flame core (vertices, count, one lamp quad);
// entries 8-11 the flame meshes (16-byte faces {u16 a, b, c, d, four flame
// colour indices}). Every list starts with a header word holding its count
// in the high half.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "game/core/reloc.h"
#include "game/render3d/car_effects.h"
#include "game/race/car_record.h"
#include "game/race/race_control.h" /* race_paused: lamp levels and histories hold */
#include "nubo/libgte.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    CAR_LAMP_INSTANCES = 16,
    CAR_LAMP_INSTANCE_BYTES = 336,
    CAR_SPARKS = 16,
    CAR_SPARK_BLOCK_BYTES = 256,
    LAMP_SCREEN_POINTS = 192,        /* the largest shape a lamp set may hold */
    LAMP_SAVED_POINT_BYTES = 8,      /* a vertex, a screen point {xy, z} */
    LAMP_QUAD_BYTES = 28,
    FLAME_FACE_BYTES = 16,
    LAMPS_ON = 1,
    LAMPS_BRAKING = 2,
    CAR_LAMP_BEACON_KIND = 3,
    CAR_DATA_LAMP_COLOUR = 18,       /* u32 colour word in the car data block (this program's layout),
                                        after the dimension words */
    MODEL_DEPTH_LIMIT = 447,
};

/* Lamp-set entries. */
enum {
    LAMP_SET_HALOS = 0,
    LAMP_SET_HEAD_STREAK = 1,
    LAMP_SET_LENS = 2,
    LAMP_SET_BRAKE_QUADS = 3,
    LAMP_SET_TAIL_STREAK = 4,
    LAMP_SET_TAIL_QUADS = 5,
    LAMP_SET_UNUSED = 6,
    LAMP_SET_FLAME_CORE = 7,
    LAMP_SET_FLAME_MESHES = 8,       /* to 11, one per frame in turn */
};

/* One spark of the exhaust flames; positions with 4 fraction bits. */
typedef struct car_spark {
    int32_t life;
    int16_t x, y, z;
    int16_t velocity_z, velocity_x, velocity_y;
} car_spark;

/* A lamp instance. Its 18 pointers (the lamp set, the four head-ring, four
   tail-ring and eight brake-ring buffers of saved points, the sparks) are
   this run's; everything else is plain state that a replay may copy. Each
   ring keeps its entries' levels beside its buffers. */
typedef struct car_lamp_instance {
    const RelocTripleTable *lamp_set;   /* the slot's lamp set (its car package's triple table) */
    int32_t flame_intensity;            /* the exhaust flames' depth-cue factor */
    int32_t word1;
    int32_t halo_level;
    int32_t head_count;                 /* entries held in the head ring, 0..4 */
    int32_t head_index;                 /* newest entry, 0..3 */
    struct {
        int16_t level;
        int16_t kept_cue;
    } head_levels[4];
    int32_t tail_count;
    uint8_t *head_points[4];            /* 8 bytes per head streak vertex */
    int32_t tail_index;
    int16_t tail_levels[4];
    int32_t streak_state;               /* 0 none, 1 recording, 2 fading */
    uint8_t *tail_points[4];            /* 8 bytes per tail streak vertex */
    int32_t tail_level;
    int32_t brake_level;
    int32_t brake_count;
    int32_t brake_index;
    int32_t streak_flag;
    int32_t streak_origin[3];
    int16_t brake_levels[8];
    uint8_t *brake_points[8];           /* turned tail streak shapes */
    car_spark *sparks;                  /* 16 sparks, lamp kind 2 only */
    uint8_t spare[CAR_LAMP_INSTANCE_BYTES - 248];
} car_lamp_instance;

/* Records 4 x slot to 4 x slot + 3 belong to car slot 0..3. */
extern car_lamp_instance car_lamp_instances[CAR_LAMP_INSTANCES];

typedef struct LampScreenPoint {
    uint32_t xy;
    int32_t z;
} LampScreenPoint;
typedef LampScreenPoint LampScreenPoint_t;

/* The drawing state of the car whose lamps are drawn. */
typedef struct LampState {
    car_record *car;
    int32_t flags;                      /* bit 0 lamps on, bit 1 braking */
    uint32_t mirror_mask;               /* 0x80000000 in the mirror view: faces pass with NCLIP ^ mask > 0 */
    int32_t base;                       /* the car's entry: 128 + its bias */
    MATRIX matrix;                      /* the car's matrix and view-space position */
    VECTOR position;
    uint32_t lamp_colour;               /* the car's lamp colour word */
    uint32_t colour;                    /* the colour word of the current primitives */
    uint32_t flame[FLAME_COLOURS];      /* this frame's flame colours */
    int32_t kept_cue;                   /* the depth cue of the last kept transform */
    int32_t jitter[3];                  /* the flame core's shaken translation */
} LampState;

extern LampState lamp_state;
extern LampScreenPoint lamp_screen_table[LAMP_SCREEN_POINTS];

/* The instance of a car's model-set word (2 x slot + palette bit) with the
   view's extra bit and mirror flag, kept inside the slot's four records;
   -1 for a word that names no slot. */
int32_t car_lamp_instance_number(int32_t model_word, int32_t extra, int32_t mirror);

/* The lamps' mode word: h = (value >> 4) & 255. With value & 0xF80 clear
   and h not 0 the afterimage is shown with row (h - 1) & 3 of its
   parameters, else it is hidden; the brake streaks of every lamp instance
   are allowed while h is above 4. */
void set_lamp_mode(int32_t value);

/* Projects n vertices (8 bytes each) in threes into lamp_screen_table;
   keep_cue stores the depth cue in lamp_state.kept_cue. */
void transform_lamp_points(const uint8_t *vertices, int32_t n, int32_t keep_cue);
/* The streak items of a list between a newer and an older screen shape. */
void draw_lamp_streaks(const uint8_t *list, const LampScreenPoint *newer, const LampScreenPoint *older,
                       uint32_t newer_colour, uint32_t older_colour, const void *entry);
/* Lamp quads from lamp_screen_table in lamp_state.colour. */
void draw_lamp_quads(const uint8_t *list);
/* Additive halos around each halo point in lamp_state.colour. */
void draw_lamp_halos(const uint8_t *list);
void draw_lamp_beacon(car_lamp_instance *lamp);
void draw_flame_sparks(car_spark *sparks, LampState *lamp, int32_t speed);
void draw_flame_quads(const uint8_t *vertices, int32_t count, const uint8_t *list, LampState *lamp);
void draw_flame_core(const uint8_t *vertices, const uint8_t *core, LampState *lamp);
/* The exhaust flames: colours by engine speed, sparks, a mesh and the core. */
void flame_colours(car_lamp_instance *instance, LampState *lamp);

/* Checks a lamp set relocated inside the `length` bytes at `start`: lists,
   counts, indices and shapes no larger than lamp_screen_table. Null when it
   is sound, else the damaged field (valid until the next call). */
const char *validate_lamp_set(const RelocTripleTable *set, const void *start, size_t length);

/* A car's lamps in the current view, before its parts: advances the lamp
   levels and the view's streak histories and draws the lamps at the car's
   placement (position, matrix with the camera's, car rotation), or only
   advances them when position is null. lamp_word: the model-set word plus
   view_lamp_extra; lamp_flags: bit 0 lamps on, bit 1 braking; bias: the
   car's ordering bias. */
void draw_car_lamps(car_record *car, const int32_t *position, MATRIX *matrix, MATRIX *rotation, int32_t lamp_word,
                    int32_t lamp_flags, int32_t bias);

#ifdef __cplusplus
}

static_assert(sizeof(car_spark) == 16, "spark record");
static_assert(sizeof(car_lamp_instance) == CAR_LAMP_INSTANCE_BYTES, "lamp instance");
static_assert(offsetof(car_lamp_instance, lamp_set) == 0 && offsetof(car_lamp_instance, head_points) == 48 &&
                  offsetof(car_lamp_instance, brake_points) == 176 && offsetof(car_lamp_instance, sparks) == 240,
              "lamp instance pointers");
#endif
