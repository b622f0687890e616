// Memory-card access: the card system's start-up, the status of the card in
// each port, its directory, and the state machines that move the save
// images one step a frame. Every card operation is asynchronous: a call
// starts it and its end arrives as a card event, which the next steps look
// for. Card folders are outside input: a directory that holds a huge file, an
// odd name or a sub-folder still gives a status within its codes, and no
// read or write passes the work buffer.
#pragma once

#include <stdint.h>

#include "nubo/host_file.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    CARD_PORTS = 2,
    CARD_NAME_BYTES = 21,            /* a card file name of up to 20 characters and its NUL */
    CARD_DIR_ENTRIES = 15,           /* a card holds 15 blocks, so at most 15 files */
    CARD_BLOCK_BYTES = 8192,
    /* Status bytes: 0..15 a formatted card with that many blocks in use. */
    CARD_BLOCKS = 15,
    CARD_STATUS_UNFORMATTED = 20,
    CARD_STATUS_NONE = 30,
    CARD_STATUS_ERROR = 40,          /* a card error or a time-out */
    CARD_STATUS_NEW = 50,            /* a new card under test */
    CARD_STATUS_OTHER = 60,
    CARD_STATUS_UNCHECKED = 90,      /* no check done yet */
    /* Answers of card_save and card_load: 1..3 busy. */
    CARD_SAVE_DONE = 4,
    CARD_SAVE_FAILED = 5,
    CARD_LOAD_DONE = 4,
    CARD_LOAD_FAILED = 5,
    CARD_LOAD_BAD_DATA = 6,          /* read whole, but the image's checks refused it */
    /* Answers of get_in_card_event. */
    CARD_EVENT_NONE = 0,
    CARD_EVENT_DONE = 1,
    CARD_EVENT_ERROR = 2,
    CARD_EVENT_TIMEOUT = 3,
    CARD_EVENT_NEW_CARD = 4,
    /* Card states that the accept request notes. */
    CARD_ACCEPT_NO_CARD = 1,
    CARD_ACCEPT_CARD = 2,
};

/* Per port the status byte the screens read, and whether the card was
   changed. */
extern uint8_t card_status[CARD_PORTS];
extern uint8_t card_changed[CARD_PORTS];
/* Per port the result of the last status step that poll_card ran (0 while a
   cycle runs, the cycle's result on the step that ends it). */
extern int32_t card_poll_result[CARD_PORTS];
/* The last directory listing, and per port the number of files it had. */
extern ConsoleDirEntry card_dir[CARD_DIR_ENTRIES];
extern int32_t card_dir_count[CARD_PORTS];

/* The file that the save and load machines work on. */
typedef struct CardFile {
    char name[CARD_NAME_BYTES];
    uint16_t save_kind;              /* see save_data.h */
    uint8_t save_state;
    uint8_t create;                  /* the save creates the file */
    uint16_t save_retries;
    uint16_t load_state;
    uint16_t load_retries;
} CardFile;
extern CardFile card_file;

/* The record of a card check (the accept request): its first word becomes
   CARD_STATUS_UNCHECKED when the check is done. */
typedef struct CardCheckRecord {
    int32_t words[4];
} CardCheckRecord;

/* Starts the card system once: the card library, both card devices, the
   eight card events; both status bytes unchecked. */
void card_start(void);

/* The first of the card events done, error, time-out and new card that
   fired (CARD_EVENT_*, and it is taken), else CARD_EVENT_NONE. */
int32_t get_in_card_event(void);

/* One step of the port's status machine: 0 while a cycle runs, the cycle's
   result on the step after its end (-1 no card, -2 and -3 unformatted,
   -4 error or time-out, 1 and 3 a formatted card, 2 and 4 a new card). */
int32_t card_status_step(int32_t port, int32_t slot);

/* One status step and the decision of the port's status byte; reset 1
   clears the result counters afterwards. */
void poll_card(int32_t port, int32_t slot, int32_t reset);

/* Lists the card's files into card_dir: their number, 0 when the listing
   fails, at most CARD_DIR_ENTRIES. */
int32_t card_list_files(int32_t port, int32_t slot);

/* The free blocks left by the first `count` files of the listing, 0..15. */
int32_t card_free_blocks(int32_t count);

/* 1 when one of the first `count` files of the listing is `name`. */
int32_t card_file_exists(int32_t count, const char *name);

/* Logs the files of the port's card that the game did not write, from the
   listing just made of its first `count` files (and any the listing had no
   room for): their names and sizes, the blocks they take and the card's
   folder, so that a card full of them can be made room on. Nothing when
   the card holds none. */
void card_log_other_files(int32_t port, int32_t count);

/* Start a read, a read of `size` bytes from `offset`, or a write of a card
   file; the transfer's end is the card event. 0, or -1 when the file could
   not be opened, read or written whole (a write that fails leaves the card
   file as it was). The buffer must lie in the card work buffer. */
int32_t card_read_file(int32_t port, int32_t slot, const char *name, uint8_t *buffer, int32_t blocks);
int32_t card_read_part(int32_t port, int32_t slot, const char *name, uint8_t *buffer, int32_t size, int32_t offset);
int32_t card_write_file(int32_t port, int32_t slot, const char *name, const uint8_t *buffer, int32_t blocks,
                        int32_t create);

/* Saves or loads card_file on the card in `port`: start above 0 starts
   (card_save: 1 creates the file, 2 writes over it), otherwise one step.
   Answers 1..3 busy, then CARD_SAVE_DONE / CARD_SAVE_FAILED, or
   CARD_LOAD_DONE / CARD_LOAD_FAILED / CARD_LOAD_BAD_DATA. */
int32_t card_save(int32_t start, int32_t port);
int32_t card_load(int32_t start, int32_t port);

/* Reads the value of mark file `index` (0..2) from the card in port 0: run 0
   starts, run 1 steps. Answers 0 busy, 2 on the step the value arrives and 3
   after, -1 no file or a failed read, -2 no usable card. */
int32_t read_card(int32_t run, int32_t index);

/* Reads the three grand-prix records of the game file on the card in the
   dialog's port into the work buffer: run 0 starts, run 1 steps. Answers 0
   busy, 1 read, -1 no file, no usable card or a failed read. */
int32_t card_read_progress(int32_t run);

/* The new-card accept request: starts it (1), or 0 while another is
   pending; and polls it: -1 nothing pending, 0 running (waited for when
   no_wait is 0), 1 done with the card state noted at its start in
   *state_out (CARD_ACCEPT_*). */
int32_t start_card_check(int32_t channel, CardCheckRecord *record);
int32_t card_accept_poll(int32_t no_wait, CardCheckRecord *record, int32_t *state_out);

#ifdef __cplusplus
}
static_assert(sizeof(ConsoleDirEntry) == 48, "a directory entry as the listing fills it");
#endif
