// What the nine mode modules share: the data snapshot that gives a module's
// static data its first-load values each time the module is entered again,
// the table of the game kinds (race job, result rows, result job) and the
// screen environment set-up that every screen calls at its entry.
#pragma once

#include <stdint.h>

#include "game/modes/modes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One static object of a module: its address and its length in bytes. */
typedef struct SnapshotRegion {
    void *address;
    uint64_t length;
} SnapshotRegion;

typedef struct SnapshotTable {
    const SnapshotRegion *regions;
    uint64_t count;
} SnapshotTable;

/* A module's snapshot list: its region tables, fixed when the program is
   built, and the saved image, null until the first call. */
typedef struct SnapshotList {
    const SnapshotTable *const *tables;
    uint64_t count;
    uint8_t *image;
} SnapshotList;

/* The snapshot operation of every module: the first call saves every region,
   table by table and region by region, into one image (one byte when the
   regions hold nothing); every later call copies the image back over the
   regions. When the image cannot be allocated the program ends through the
   fatal-error path with a message naming the module. */
void snapshot_module(SnapshotList *list, const char *module);

/* One kind of race (GameModeType): the race frame job that the race set-up
   enters, the result rows that the result set-up fills (null: none) and the
   result job after them; jobs as high byte mode, low byte state. */
typedef struct GameModeKind {
    uint16_t race_job;
    void (*result_rows)(void);
    uint16_t result_job;
} GameModeKind;

enum { GAME_MODE_KINDS = 7 };
extern const GameModeKind game_mode_kinds[GAME_MODE_KINDS];

/* The ranges of the screen position that the options page offers, by region
   layout (0 European, 1 Japanese); setup_screen_env clamps the options'
   position into them. */
typedef struct ScreenPositionRange {
    int32_t x_min, x_max, y_min, y_max;
} ScreenPositionRange;
extern const ScreenPositionRange screen_position_ranges[2];

#ifdef __cplusplus
}
#endif
