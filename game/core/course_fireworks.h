// The fireworks of the course that has them: five effect emitters with
// their particle arrays and, per frame half, their pre-built chains of line
// packets, all in one fixed buffer; the colour-key lists come with the
// course data. The course install sets them up; the course view set-up, the
// track objects and the firework drawer restart the emitters.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "game/core/reloc.h"
#include "sdk/libgpu.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    FIREWORK_EMITTERS = 5,
    FIREWORK_PARTICLES = 255,
    FIREWORK_PARTICLE_BYTES = 36,
    FIREWORK_KEY_LISTS = 9,              /* per table: nine key lists */
    FIREWORK_KEY_TABLE_AT = 98140,       /* byte of the fireworks block's table of 18 offsets */
    FIREWORKS_BUFFER_BYTES = 128904,
    EFFECT_EMITTER_BYTES = 280,
    /* set_active_emitter's flags */
    EMITTER_SET_POSITION = 1,
    EMITTER_SET_KIND = 2,
    EMITTER_RESTART = 4,
};

/* One effect emitter. */
typedef struct effect_emitter {
    uint8_t *particles;                  /* its 255 particles in the fireworks buffer */
    const uint8_t *head_keys;            /* the head and tail colour-key lists */
    const uint8_t *tail_keys;
    LINE_G2 *chain_head[2];              /* per frame half, its chain of 255 line packets */
    LINE_G2 *chain_cursor[2];            /* per frame half, the next packet to fill (null: none yet) */
    int32_t particle_counter;
    int32_t kind;                        /* which key lists a restart takes, 0..8 */
    /* The burst's state; a restart sets these twelve words. */
    int32_t shown;
    int32_t count;
    int32_t groups_per_step;
    int32_t spawned;
    int32_t age;
    int32_t head_step;
    int32_t tail_step;
    int32_t head_speed;
    int32_t tail_speed;
    int32_t start_age;
    int32_t end_age;
    int32_t advance;
    int32_t head_key;                    /* the two key timers */
    int32_t tail_key;
    int32_t centre[3];                   /* x, y, z */
    int32_t position[3];
    int16_t angles[3];                   /* pitch, yaw, roll */
    int16_t pad;
    uint32_t head_ring[16];              /* colour words */
    uint32_t tail_ring[16];
} effect_emitter;

/* The fireworks buffer: the particle arrays from byte 0, the emitter table
   from 45,904, two sets (one per frame half) of five chains of line packets
   from 47,304 and 88,104, row k of a set 8,160 x k further. */
typedef struct FireworksBuffer {
    uint8_t particles[FIREWORK_EMITTERS][FIREWORK_PARTICLES * FIREWORK_PARTICLE_BYTES];
    uint8_t pad[4];
    effect_emitter emitters[FIREWORK_EMITTERS];
    LINE_G2 chains[2][FIREWORK_EMITTERS][FIREWORK_PARTICLES];
} FireworksBuffer;

extern FireworksBuffer fireworks_buffer;
extern effect_emitter *firework_emitters;     /* the emitter table; null until set up */
/* The key lists of the course's fireworks block: [0] the first (head) list of
   each of the nine kinds, [1] the second (tail) list. */
extern const uint8_t *firework_key_lists[2][FIREWORK_KEY_LISTS];
/* The byte after the file that holds the fireworks block: the key lists
   are read up to it. */
extern const uint8_t *firework_data_end;
/* The two words a restart sets for the firework drawer. */
extern uint32_t firework_restart_word;
extern uint16_t firework_restart_half;

/* Sets up the fireworks from the block at `block` inside `file` (its table
   of 18 offsets at byte 98,140 and the lists they name must lie in the
   file): clears the buffer, builds the packet chains and points the key-list
   tables at the block's lists. */
void setup_fireworks(const void *block, LoadedFile file);

/* Flags 1: the row's centre = position (x, y, z; ignored when null); 2: the
   row's kind = kind (when kind is 0 or more); 4: restart the row. A row
   outside 0..4, or a kind above 8, is refused with a warning. */
void set_active_emitter(int32_t row, int32_t flags, const int32_t *position, int32_t kind);

#ifdef __cplusplus
}

static_assert(sizeof(effect_emitter) == EFFECT_EMITTER_BYTES, "effect emitter row");
static_assert(sizeof(LINE_G2) == 32, "line packet");
static_assert(sizeof(FireworksBuffer) == FIREWORKS_BUFFER_BYTES && offsetof(FireworksBuffer, emitters) == 45904 &&
                  offsetof(FireworksBuffer, chains) == 47304 &&
                  offsetof(FireworksBuffer, chains[1]) == 88104 &&
                  offsetof(FireworksBuffer, chains[0][1]) - offsetof(FireworksBuffer, chains[0][0]) == 8160,
              "fireworks buffer layout");
#endif
