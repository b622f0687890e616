// The game's common record: one 4,576-byte record shared by the loaders,
// the race set-up, the race-sound words, the course scene and the menu
// objects. Its fields belong to those families; the free ranges below are
// theirs to lay out as they are built.
//
// This record is also the race's work record: a replay file keeps its bytes
// [0, 80), [112, 192), [232, 256) and [1064, 1172) as the race context and
// puts them back when the replay plays, and a played replay leaves its word
// at byte 1068 as it was. What lies in those ranges must therefore be plain
// values that mean the same in another run: no pointer lives there (the
// static_asserts below keep it so).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "game/core/scene_records.h"
#include "sdk/libgpu.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct CourseTables CourseTables;

/* The menu backdrop's dot logo: it stands at the origin with these angles
   (4096 a turn) and scale (4096 = 1.0). */
typedef struct DotLogoObject {
    int16_t pitch, yaw, roll, spare;
    int32_t scale;
} DotLogoObject;

enum {
    COMMON_RECORD_BYTES = 4576,
};

typedef struct CommonRecord {
    uint16_t grid_order[8];           /* 0: word k the car number that starts at grid place k */
    /* 16: the race's sounds, filled by the race set-up for the race loader */
    int32_t race_bank_row;            /* 16: the second sound-bank row of the race */
    int32_t engine_files[3];          /* 20: engine files of the first car, the second car (-1 none), the opponents */
    uint8_t race_words_32[120];       /* 32..151: race and loader values */
    uint8_t race_context[32];         /* 152..183: cleared at race start, its word at 180 set to -1 */
    uint8_t race_words_184[72];       /* 184..255: race values */
    /* The installed course scene (from 256: outside the ranges a replay keeps). */
    const CourseTables *course_tables; /* 256: the course tables record */
    const uint8_t *scene_part1;        /* 264 */
    const uint8_t *start_positions;    /* 272: start segment, eight positions and headings */
    const uint8_t *intro_keys;         /* 280: scene part 3, the race introduction's camera key tables */
    const uint8_t *scene_part3_2560;   /* 288: scene part 3 + 2,560 */
    const uint8_t *start_objects;      /* 296: scene part 3 + 2,592, the grand prix's start objects
                                          (start_object_table_offset) */
    const uint8_t *scene_part3_3104;   /* 304: scene part 3 + 3,104 */
    /* 312: the start object's private ordering tables: entry 0 of ordering
       table 1 of each half, then entry 351 of each */
    P_TAG *depth_object_ots[4];
    EntryLightRecord *entry_lights_ptr; /* 344: names the entry screen's light record for its drawers */
    uint8_t free_352[1064 - 352];      /* 352..1063: free, for pointers and records */
    uint8_t race_words_1064[108];      /* 1064..1171: race values; the word at 1068 outlives a replay */
    uint8_t free_1172[4];
    /* The menus' 3D scenes (from 1176). */
    EntryLightRecord entry_lights;     /* 1176 */
    BackdropLightRecord backdrop_lights; /* 1536 */
    BackdropModeState backdrop_mode;   /* 1968 */
    BackdropPathState backdrop_path;   /* 2088 */
    BackdropPathKeys backdrop_keys;    /* 2168 */
    BackdropTimeline backdrop_timeline; /* 2224 */
    DotLogoObject dot_logo;            /* 2272 */
    uint8_t free_2284[COMMON_RECORD_BYTES - 2284];
} CommonRecord;

extern CommonRecord common_record;

#ifdef __cplusplus
}

static_assert(sizeof(CommonRecord) == COMMON_RECORD_BYTES, "common record");
static_assert(offsetof(CommonRecord, race_bank_row) == 16 && offsetof(CommonRecord, engine_files) == 20,
              "race-sound words");
static_assert(offsetof(CommonRecord, race_context) == 152 && offsetof(CommonRecord, race_words_184) == 184,
              "race context at 152");
// Every pointer lies between the replay's ranges [232, 256) and [1064, 1172), or
// after the last of them.
static_assert(offsetof(CommonRecord, course_tables) == 256 && offsetof(CommonRecord, start_objects) == 296 &&
                  offsetof(CommonRecord, scene_part3_3104) == 304 &&
                  offsetof(CommonRecord, depth_object_ots) == 312 && offsetof(CommonRecord, race_words_1064) == 1064,
              "scene pointers outside the replay's race context");
static_assert(offsetof(CommonRecord, entry_lights_ptr) == 344 && offsetof(CommonRecord, free_352) == 352,
              "menu scene pointers outside the replay's race context");
static_assert(offsetof(CommonRecord, entry_lights) == 1176 && offsetof(CommonRecord, backdrop_lights) == 1536 &&
                  offsetof(CommonRecord, backdrop_mode) == 1968 && offsetof(CommonRecord, backdrop_path) == 2088 &&
                  offsetof(CommonRecord, backdrop_keys) == 2168 && offsetof(CommonRecord, backdrop_timeline) == 2224,
              "menu scene records after the replay's race context");
static_assert(sizeof(DotLogoObject) == 12 && offsetof(CommonRecord, dot_logo) == 2272, "dot logo object");
#endif
