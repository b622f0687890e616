// Which CUE sheet is the disc, whether it holds a supported release of the
// game, and which release runs: region, picture height, file groups, card
// file names and 60 Hz timing. The release is identified by the boot file
// name on the BOOT line of the disc's SYSTEM.CNF.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "frontend/disc_setup_ops.h"
#include "game/game_globals.h"

#ifdef __cplusplus
extern "C" {
#endif

struct preferences;

/* Results of the release check. */
enum {
    DISC_CHECK_OK = 0,
    DISC_CHECK_UNREADABLE = 1,
    DISC_CHECK_NOT_GAME_DISC = 2,
    DISC_CHECK_UNSUPPORTED = 3,
    DISC_CHECK_OTHER_GAME = 4,
};

/* One known release, looked up by its exact boot file name. */
typedef struct ReleaseRow {
    const char *boot_name;
    const char *description;
    int32_t supported;
} ReleaseRow;

enum { RELEASE_COUNT = 3, REGION_ROW_COUNT = 2 };
extern const ReleaseRow release_table[RELEASE_COUNT];
extern const RegionRow region_rows[REGION_ROW_COUNT];

/* Fills a raw 2352-byte sector of the image at path; 0 on success. */
typedef int (*DiscSectorReader)(const char *path, int32_t sector, uint8_t *buffer);

/* Settles the disc image: the given path, the record's image, or one asked
   for through ops (remembered in the record). Null with *status 0 when there
   is none or the user cancelled, null with the check's status (message in
   the buffer) when a headless run's image is refused. */
const char *choose_disc_image(const disc_setup_ops *ops, struct preferences *record, const char *path,
                              int32_t interactive, int32_t *status, char *message, size_t size);
/* DISC_CHECK_* with a message in the buffer for every non-zero result. */
int32_t disc_check_image(const char *path, char *message, size_t size);
/* The verdict for a boot file name (null when none was found). */
int32_t disc_check_message(const char *name, char *message, size_t size);
/* 0 and the boot file name; 1 when the image cannot be read; 2 when it has no boot name. */
int32_t disc_read_boot_name(const char *path, char *name, size_t size);
int32_t disc_read_system_cnf(DiscSectorReader reader, const char *path, char *name, size_t size);
/* 1 and the upper-cased boot file name of the text's BOOT line, else 0. */
int32_t disc_parse_boot_line(const char *text, size_t length, char *name, size_t size);
/* A raw sector of another image, without disturbing the drive's disc. */
int disc_read_sector(const char *path, int32_t sector, uint8_t *buffer);

/* The region id of the matching region row (case-insensitive), or null. */
const int32_t *region_from_boot_name(const char *name);
/* Settles region_id, region_record, video_60hz and the card names; returns video_60hz. */
int32_t region_apply(int32_t region, int32_t want_60hz);
/* Puts the Japanese product code into the card file names when region_id is 1. */
void region_card_names(void);
/* 1 when the running release has one video timing whatever the preferences
   ask (the Japanese release runs at 60 Hz), else 0. */
int32_t region_timing_fixed(void);
/* Whether KV7_VIDEO chose this run's video timing over the preferences:
   start-up notes it when it settles the timing. */
void region_note_timing_from_environment(int32_t chosen);
int32_t region_timing_from_environment(void);
const ReleaseRow *disc_find_release(const char *name);
const RegionRow *region_row(int32_t index);

#ifdef __cplusplus
}
#endif
