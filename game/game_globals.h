// The game variables that start-up settles before the frame loop: the
// running release, its region row, the video timing, the memory-card file
// names of the game's saves and the draw-distance switch of the preferences.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One release's row of the game's region table. */
typedef struct RegionRow {
    int32_t region_id;            /* 0 European, 1 Japanese */
    const char *boot_name;        /* boot file name in SYSTEM.CNF */
    const char *disc_serial;
    const char *description;
    int32_t video_60hz;           /* 1 when the release runs at 60 Hz */
    int32_t picture_height;       /* lines of the game's screens */
    uint16_t file_group_bases[6]; /* first file of each group of the packed data file */
} RegionRow;

enum { GAME_CARD_NAME_COUNT = 5, GAME_CARD_NAME_SIZE = 21 };

extern int32_t region_id;                 /* 0 European, 1 Japanese */
extern const RegionRow *region_record;    /* the running release's row */
extern int32_t video_60hz;                /* 1 at 60 Hz (NTSC timing) */
/* The game's five memory-card file names; their first 12 characters hold the
   region's product code. */
extern char game_card_names[GAME_CARD_NAME_COUNT][GAME_CARD_NAME_SIZE];
/* 1 when the course, mirror, car and light code draw farther, else 0. */
extern int32_t draw_distance_extended;

#ifdef __cplusplus
}
#endif
