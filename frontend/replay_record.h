// The replay record and the game hooks: everything the game's own after-race
// replay needs at the moment it starts, captured from every finished race, and
// for a replay loaded from a file put back at the same moments so that the
// game's replay jobs play the loaded race. The record's parts are the blocks
// of a replay file (frontend/replay.h).
//
// Game main thread only: the hooks run inside the frame loop, and the
// settings menu that loads and saves replays runs while the loop waits.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "frontend/replay.h"
#include "game/core/frame_loop.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    REPLAY_SETUP_SLOT_BYTES = 4224,   /* room of one race-setup variable */
    REPLAY_STATE_SLOT_BYTES = 1024,   /* room of one race-state variable */
    REPLAY_SAVE_AREA_LAST = REPLAY_STORAGE_SIZE - REPLAY_CAR_RECORD_SIZE, /* 24,056: last offset of a save area */
};

/* One finished race, or one replay file being checked or played. */
typedef struct ReplayRecord {
    /* In replay_recording 1 when the last finished race may be saved; in
       replay_staging and replay_pending 1 once a loaded file was accepted. */
    uint32_t valid;
    ReplayInfo info;
    uint8_t storage[REPLAY_STORAGE_SIZE];          /* ReplayStorage, link pointers zeroed */
    uint32_t saved_race_state;                     /* SavedRaceState */
    uint32_t replay_length;                        /* ReplayLength, frames */
    int32_t snapshot_offsets[REPLAY_CARS];         /* save area of each car inside the storage; -1 none */
    uint32_t snapshot_links[REPLAY_CARS];          /* bit 0, bit 1: link pointer 0, 1 was the live car's */
    uint32_t seed;                                 /* rand */
    uint8_t race_context[REPLAY_RACE_CONTEXT_SIZE];
    uint32_t track_object_count;                   /* 0..1024 */
    uint8_t track_object_states[REPLAY_TRACK_OBJECTS_MAX * REPLAY_TRACK_OBJECT_STATE_SIZE];
    uint8_t setup[REPLAY_SETUP_BLOCK_COUNT][REPLAY_SETUP_SLOT_BYTES];  /* a block's bytes begin its slot */
    uint8_t state[REPLAY_STATE_BLOCK_COUNT][REPLAY_STATE_SLOT_BYTES];
    uint32_t vram_length;
    uint8_t vram[REPLAY_VRAM_MAX];                 /* segments {u16 y, x, count; pixels} */
    uint32_t car_buffers_length;
    uint8_t car_buffers[REPLAY_CAR_BUFFERS_MAX];   /* per car model instance: words, copy, arrays, extra */
    /* The replay file that holds this race (it was saved there or loaded
       from there); empty while none does. */
    char file[REPLAY_FILE_PATH_SIZE];
} ReplayRecord;

/* The player's own race set-up and race-work word, kept while a loaded
   replay plays. */
typedef struct ReplaySetupBackup {
    uint8_t setup[REPLAY_SETUP_BLOCK_COUNT][REPLAY_SETUP_SLOT_BYTES];
    uint32_t race_word;                            /* the race work record's word at byte 1068 */
} ReplaySetupBackup;

/* One game variable that a race-setup or race-state block holds. */
typedef struct ReplayGameVariable {
    const char *name;                              /* the block's name */
    void *variable;
    uint32_t size;
} ReplayGameVariable;

/* The last finished race; a file being checked; an accepted file, waiting or playing. */
extern ReplayRecord replay_recording;
extern ReplayRecord replay_staging;
extern ReplayRecord replay_pending;

/* Set at the replay's start, cleared once the frame hook has worked at its first frame. */
extern uint32_t replay_armed;
/* A loaded replay waits to be applied. */
extern uint32_t replay_load_pending;
/* A loaded replay runs. */
extern uint32_t replay_playing;
extern ReplaySetupBackup replay_setup_backup;

/* The game variables of the race-setup and race-state blocks, in the order of
   the block layout's tables. */
extern const ReplayGameVariable replay_setup_variables[REPLAY_SETUP_BLOCK_COUNT];
extern const ReplayGameVariable replay_state_variables[REPLAY_STATE_BLOCK_COUNT];

/* The table the front end hangs into the game's job_hook word. */
extern const ReplayGameHooks replay_game_hooks;

/* Slot 0: every frame before the job. Captures the race state at the first
   frame of the game's replay, or puts a loaded replay's back; applies a
   pending load at the main menu's loop. */
void replay_hook_frame(const ReplayGameHooks *table, uint16_t state);
/* Slot 1: the replay's start, before the game restores its race. */
void replay_hook_replay_start(void);
/* Slot 2: the end of the replay's closing fade; 1 when a loaded replay ended
   (the player's set-up is back and the main menu comes next), else 0. */
int32_t replay_hook_replay_end(void);

/* The car model instances into replay_recording's car buffers. */
void replay_snapshot_car_slots(void);
/* replay_pending's car buffers into the instances whose sizes agree. */
void replay_restore_car_slots(void);

/* The mode name of a mode kind: "Time Attack", "Grand Prix", "VS Battle",
   "Link Battle", "Extra Trial", "Race" for 5 and any other. */
const char *replay_mode_name(uint32_t kind);

/* A race's name as the game names its course: "<mode>, <course name>
   <course number>[ reverse]", the number the course's place in the course
   order (as the course emblems show it), e.g. "Grand Prix, COAST 2"; a
   course index outside the game's courses gives "<mode>, course <index + 1>". */
void replay_race_title(const ReplayInfo *info, char *out, size_t size);

/* ---- Checks of the values a replay file brings (replay_checks.cpp) ---- */

/* The first field of the record's race set-up and race state that lies
   outside the range the game relies on, or null when all are in range. */
const char *replay_check_fields(const ReplayRecord *record);
/* The first field of a saved car record (at a save area of the record) that
   does not fit the course and cars now loaded, or null. */
const char *replay_check_cars(const ReplayRecord *record);
/* 1 when every saved track object state fits the loaded course's objects
   (current key among its descriptor's keys, active word -1, 0 or 1). */
int32_t replay_track_states_fit(const ReplayRecord *record);

#ifdef __cplusplus
}
#endif
