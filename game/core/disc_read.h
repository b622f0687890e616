// The disc read machine: every read of the game's files while it runs, one
// request at a time, stepped once a frame by the frame loop so that screens
// keep moving while sectors arrive; its recovery from failed reads and from
// an opened disc shell; the disc file table that the pack file's directory
// fills; and the one-shot request latch through which loaders hand a car
// package, a course or the result picture to the code that reads it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "sdk/libcd.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    DISC_FILES = 969,            /* entries of the disc file table */
    CD_SECTOR_BYTES = 2048,
    CD_READ_MODE = 0x80,         /* double speed, 2048-byte sectors */
    CD_SHELL_OPEN = 0x10,        /* drive status bit */
    CD_STATES = 12,
    CD_READ_FAILURE_LIMIT = 10,  /* failures in a row of one read before the game gives up */
    RESULT_PICTURE_X = 832,      /* the result screens' picture in VRAM */
    RESULT_PICTURE_Y = 0,
    RESULT_PICTURE_WIDTH = 128,
    RESULT_PICTURE_HEIGHT = 180,
};

/* One file of the pack: its first sector on the disc and its length. */
typedef struct DiscFileEntry {
    CdlLOC position;
    int32_t sectors;
} DiscFileEntry;

/* Filled from the pack file's header (game/core/pack_file.h). Entries from
   disc_file_count on were not in the last header; an entry marked in
   disc_file_bad had a start or end the header could not hold, and is never
   read. */
extern DiscFileEntry disc_file_table[DISC_FILES];
extern int32_t disc_file_count;
extern uint8_t disc_file_bad[DISC_FILES];

/* The read under way. */
typedef struct CdRequest {
    int32_t bytes_read;      /* 0 from the start of a read until it ends; then sectors x 2048 */
    int32_t file;            /* -1 when no read is pending */
    CdlLOC position;         /* where the read starts */
    int32_t sector_offset;   /* sectors skipped from the file's start */
    int32_t sector_count;
    int32_t state;           /* 0 idle, 1..11 (see cd_states) */
    uint8_t *buffer;
    int32_t retry_counter;   /* settle counter of state 4 */
    int32_t last_sync;       /* CdSync(1) of this frame */
    uint8_t result[8];       /* command parameter and result bytes; byte 0 the drive status */
    int32_t failures;        /* failed attempts in a row of this read */
} CdRequest;
extern CdRequest cd_request;

/* The CD library as the read machine and the pack loader reach it; the
   SDK's calls unless a test puts its own in. */
typedef struct CdCalls {
    int32_t (*CdSync)(int32_t mode, uint8_t *result);
    int32_t (*CdControl)(uint8_t com, const uint8_t *param, uint8_t *result);
    int32_t (*CdControlF)(uint8_t com, const uint8_t *param);
    int32_t (*CdControlB)(uint8_t com, const uint8_t *param, uint8_t *result);
    int32_t (*CdRead)(int32_t sectors, uint32_t *buffer, int32_t mode);
    int32_t (*CdReadSync)(int32_t mode, uint8_t *result);
    CdlLOC *(*CdIntToPos)(int i, CdlLOC *p);
    int (*CdPosToInt)(const CdlLOC *p);
    CdlFILE *(*CdSearchFile)(CdlFILE *file, const char *path);
} CdCalls;
extern CdCalls cd_calls;
extern const CdCalls cd_sdk_calls;

/* The handler of each state; slot 0 is never dispatched. */
extern void (*const cd_states[CD_STATES])(void);

/* Starts a whole-file read into work memory; 1 when started, 0 while the
   machine is busy (nothing changes). A file the table does not hold, a bad
   or empty entry, or a read that does not fit work memory ends the program
   with a message naming the file. */
int32_t cd_read_file(int32_t file, void *buffer);
/* The same into one of the game's fixed buffers of `capacity` bytes. */
int32_t cd_read_file_sized(int32_t file, void *buffer, size_t capacity);
/* Starts a read of `count` sectors from sector `offset` of the file. */
int32_t cd_read_extent(int32_t file, int32_t offset, int32_t count, void *buffer);
int32_t cd_read_extent_sized(int32_t file, int32_t offset, int32_t count, void *buffer, size_t capacity);
/* 0 while a read runs, its size in bytes once done (kept until the next read). */
int32_t cd_read_bytes(void);
/* One step of the machine; once a frame, from the frame loop. Returns 0. */
int32_t cd_read_update(void);

/* The request latch. */
typedef struct RequestLatch {
    int32_t state;       /* 0 free, 1 requested, 2 being read by its consumer */
    int32_t file_code;   /* car package file number */
    int32_t maker, team, car;
    int32_t full_set;    /* the set flag: 0 the reduced car package; n > 0 the full one, in colour choice n - 1 */
    int32_t slot;        /* the car slot (selection row) to install into */
    int32_t course;
} RequestLatch;
extern RequestLatch request_latch;

enum {
    CAR_PACKAGE_REDUCED = 18,   /* first reduced car package */
    CAR_PACKAGE_FULL = 338,     /* first full car package */
    CAR_PACKAGE_LAST = 657,
};

/* Each returns 1 when the latch took the request, 0 when it is not free. */
int32_t request_file(int32_t maker, int32_t team, int32_t car, int32_t full_set, int32_t slot);
int32_t request_course(int32_t course);
int32_t request_load(void);

/* Loader step: reads the result picture (group 0 file 0) at cd_read_ptr and
   uploads it; 0 while working, 1 when done, 2 when nothing is latched. */
int32_t load_result_picture(void);

#ifdef __cplusplus
}
#endif
