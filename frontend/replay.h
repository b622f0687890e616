// Replay files of finished races: the block container (a 128-byte header and
// a list of named blocks, both under CRC-32s), its encoder and checked
// decoder, reading and writing the files, and the block layout that ties a
// file to one build.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Replay operations and the replays folder ---- */

/* Keeps the preferences file path ("" in headless runs), turns the VRAM
   shadow on, hangs the replay hooks into the game and hands the operations
   to the settings menu. */
void replay_install(const char *prefs_file_path);

/* ---- The container ---- */

enum {
    REPLAY_FORMAT = 1,
    REPLAY_HEADER_SIZE = 128,
    REPLAY_MAX_BLOCKS = 64,
    REPLAY_MAX_NAME = 48,              /* characters of a block name */
    REPLAY_MAX_PAYLOAD = 4194304,      /* bytes after the header (4 MiB) */
    REPLAY_TITLE_SIZE = 48,            /* at most 47 characters and a zero */
};

/* The info words of a file's header, by index. */
enum {
    REPLAY_INFO_STAMP = 0,       /* the layout stamp */
    REPLAY_INFO_NTSC = 1,        /* video timing: 1 NTSC (60 Hz), 0 PAL (50 Hz) */
    REPLAY_INFO_MODE_KIND = 2,   /* 0 Time Attack, 1 Grand Prix, 2 and 3 VS Battle, 4 Link Battle, 5 other, 6 Extra Trial */
    REPLAY_INFO_COURSE = 3,      /* course index, 0-based */
    REPLAY_INFO_REVERSE = 4,     /* reverse course flag */
    REPLAY_INFO_CAR = 5,         /* first selection row: its first byte in bits 8-15, its second in bits 0-7 */
    REPLAY_INFO_CARS = 6,        /* cars in the race */
    REPLAY_INFO_RACE_TIME = 7,   /* milliseconds (Time Attack, Grand Prix), else 0xFFFFFFFF */
    REPLAY_INFO_REPLAY_MODE = 8, /* the game's own replay mode word at capture */
    REPLAY_INFO_WORDS = 9,
};

/* What a header says beside its checks. */
typedef struct ReplayInfo {
    uint32_t format;
    uint32_t words[REPLAY_INFO_WORDS];
    uint64_t save_time;              /* seconds since 1970-01-01 UTC */
    char title[REPLAY_TITLE_SIZE];   /* always zero-terminated */
} ReplayInfo;

/* One named block: inside the file image when decoded, the owner's memory when encoding. */
typedef struct ReplayBlock {
    char name[REPLAY_MAX_NAME + 1];
    uint32_t size;
    const uint8_t *data;
} ReplayBlock;

/* A decoded file: the directory of its blocks and the file image they point into,
   owned here and freed with replay_free_blocks. */
typedef struct ReplayImage {
    ReplayInfo info;
    ReplayBlock blocks[REPLAY_MAX_BLOCKS];
    int32_t count;
    uint8_t *image;
} ReplayImage;

/* The reflected CRC-32 (polynomial 0xEDB88320) of zlib; previous is 0 to start, or the result of the piece before. */
uint32_t replay_crc32(const void *data, size_t length, uint32_t previous);
/* The stamp of this build's block layout; files of another layout are refused. */
uint32_t replay_layout_hash(void);

/* A file image of 128 + payload bytes (the caller frees it with free) and its length,
   or null for blocks that the decoder would refuse or when memory runs out. */
uint8_t *replay_encode(const ReplayInfo *info, const ReplayBlock *blocks, int32_t count, size_t *out_length);
/* Checks a 128-byte header: 1 and info filled, or 0 and the message. */
int replay_check_header(const uint8_t *header, uint32_t expected_stamp, ReplayInfo *info, char *message,
                        size_t message_size);
/* Checks a whole file image and lists its blocks (pointing into image; replay->image is not touched):
   1, or 0 and the message. */
int replay_parse_blocks(const uint8_t *image, size_t length, uint32_t expected_stamp, ReplayImage *replay,
                        char *message, size_t message_size);
/* The block of that name, or null. */
const ReplayBlock *replay_find_block(const ReplayImage *replay, const char *name);
/* Frees the file image and zeroes the whole record. */
void replay_free_blocks(ReplayImage *replay);

/* Reads and checks a whole file into replay (zeroed first; on failure nothing stays allocated):
   1, or 0 and the message. */
int replay_read_file(const char *path, uint32_t expected_stamp, ReplayImage *replay, char *message,
                     size_t message_size);
/* Reads and checks only the header: 1, or 0 and the message. */
int replay_read_header(const char *path, uint32_t expected_stamp, ReplayInfo *info, char *message,
                       size_t message_size);
/* Encodes the blocks and writes them to path through "<path>.tmp": 1, or 0 and the message. */
int replay_write_file(const char *path, const ReplayInfo *info, const ReplayBlock *blocks, int32_t count,
                      char *message, size_t message_size);

/* ---- The block layout ---- */

/* Record sizes and positions that a file's blocks depend on. */
enum {
    REPLAY_CAR_RECORD_SIZE = 816,
    REPLAY_STORAGE_SIZE = 24872,           /* the game's replay storage */
    REPLAY_TRACK_OBJECT_STATE_SIZE = 44,
    REPLAY_RACE_CONTEXT_SIZE = 292,
    REPLAY_SETUP_BLOCK_COUNT = 14,
    REPLAY_STATE_BLOCK_COUNT = 12,
    REPLAY_CAR_LINK_POINTER_0 = 528,       /* the two link pointers of a car record */
    REPLAY_CAR_LINK_POINTER_1 = 536,
    REPLAY_CAR_MODEL_INSTANCE_SIZE = 336,
    REPLAY_CAR_MODEL_INSTANCES = 16,
    REPLAY_CARS = 8,

    REPLAY_TRACK_OBJECTS_MAX = 1024,
    REPLAY_VRAM_MAX = 1261568,             /* bytes of VRAM segments */
    REPLAY_CAR_BUFFERS_MAX = 1048576,      /* bytes of car model instance buffers */
    REPLAY_RECORD_BLOCK_COUNT = 10,        /* the blocks before the race-setup ones */
    REPLAY_BLOCK_COUNT = 36,
};

/* One row of the block layout: the block's name and its size (the largest size for
   the blocks whose size varies). */
typedef struct ReplayBlockRow {
    const char *name;
    uint32_t size;
} ReplayBlockRow;

/* The blocks of a saved replay in file order: the ten record blocks, then the
   race-setup blocks, then the race-state blocks. */
extern const ReplayBlockRow replay_record_blocks[REPLAY_RECORD_BLOCK_COUNT];
extern const ReplayBlockRow replay_setup_blocks[REPLAY_SETUP_BLOCK_COUNT];
extern const ReplayBlockRow replay_state_blocks[REPLAY_STATE_BLOCK_COUNT];

/* ---- Replay operations (replay_ops.cpp) ----
   Each answers 0 or 1 and copies one sentence for the page into the message
   buffer (when it is given). */

/* The operations the settings menu's Replays page calls, in this order. */
typedef struct ReplayMenuOps {
    uint32_t (*can_save)(char *message, size_t size);
    uint32_t (*save)(char *message, size_t size);
    uint32_t (*can_load)(char *message, size_t size);
    uint32_t (*load)(const char *path, char *message, size_t size);
    const char *(*get_folder)(void);
    uint32_t (*layout_hash)(void);
} ReplayMenuOps;

extern const ReplayMenuOps replay_menu_ops;

enum {
    REPLAY_PATH_SIZE = 1024,
    REPLAY_LABEL_SIZE = 96,
    REPLAY_FILE_PATH_SIZE = REPLAY_PATH_SIZE + 256,   /* a saved file: the folder's path and the file's name */
};

/* One row of the list of saved replays. */
typedef struct ReplayListEntry {
    char path[REPLAY_PATH_SIZE];     /* folder and file name joined by '/' */
    /* The race time and the save's date without its year ("1:35.432  11-14 22:18"), or "<name> (unreadable)". */
    char label[REPLAY_LABEL_SIZE];
    ReplayInfo info;
    uint32_t readable;               /* 1 when the header passed every check */
} ReplayListEntry;

/* 1 when the last finished race can be saved; else 0 and why not. */
uint32_t replay_can_save(char *message, size_t size);
/* Saves the last finished race into the replays folder: 1 and "Saved <name>", or 0 and why not. */
uint32_t replay_save(char *message, size_t size);
/* 1 when a replay may be loaded now; else 0 and why not. */
uint32_t replay_can_load(char *message, size_t size);
/* Reads and checks a replay file and leaves it pending for the main menu: 1, or 0 and why not. */
uint32_t replay_load(const char *path, char *message, size_t size);
/* The replays folder, computed and created on first need; null when it cannot be had. */
const char *replay_get_folder(void);

/* The replays folder: KV7_REPLAY_DIR, else beside the preferences file, else
   "replays" in the current folder; created (one level) when missing: 1, or 0. */
int32_t replay_folder(const char *prefs_path, char *out, size_t size);
/* Removes the temporary files "<name>.kv7replay.<pid>.tmp" of a folder whose
   process is gone (a save that was cut short), and those named
   "<name>.kv7replay.tmp" by earlier versions; the number removed. Called
   by replay_install. */
int32_t replay_remove_stale_temporary_files(const char *folder);
/* "<kind>_course<n>[R]_car<a>-<b>_<time>_<date>.kv7replay" of a replay. */
void replay_file_name(const ReplayInfo *info, char *out, size_t size);
/* At most `capacity` rows for the replay files of a folder, the newest
   first; their number. */
int32_t replay_list_folder(const char *folder, uint32_t stamp, ReplayListEntry *entries, int32_t capacity);

#ifdef __cplusplus
}
#endif
