// Car lamps: the lamp instances that keep, per car slot, palette variant and
// view, the histories of a car's head, tail and brake light streaks and the
// sparks of its exhaust flames. The car package loader binds each instance
// to its slot's lamp set and carves its buffers.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "game/core/reloc.h"
#include "game/race/car_record.h"
#include "nubo/libgte.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    CAR_LAMP_INSTANCES = 16,
    CAR_LAMP_INSTANCE_BYTES = 336,
    CAR_SPARKS = 16,
    CAR_SPARK_BLOCK_BYTES = 256,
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
    int32_t words[2];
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
