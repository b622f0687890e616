// Memory-card access: the card system's start-up, the status of the card in
// each port, its directory, and the state machines that move the save
// images one step a frame.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    CARD_PORTS = 2,
    CARD_NAME_BYTES = 21,            /* a card file name of up to 20 characters and its NUL */
    /* Status bytes: 0..15 a formatted card with that many blocks in use. */
    CARD_STATUS_UNFORMATTED = 20,
    CARD_STATUS_NONE = 30,
    CARD_STATUS_ERROR = 40,
    CARD_STATUS_NEW = 50,            /* a new card under test */
    CARD_STATUS_OTHER = 60,
    CARD_STATUS_UNCHECKED = 90,      /* no check done yet */
    CARD_BLOCKS = 15,
    /* Answers of card_load. */
    CARD_LOAD_DONE = 4,
    CARD_LOAD_FAILED = 5,
    CARD_LOAD_BAD_DATA = 6,
};

/* Per port the status byte the screens read, and whether the card was
   changed. */
extern uint8_t card_status[CARD_PORTS];
extern uint8_t card_changed[CARD_PORTS];
/* Per port the number of files of its last directory listing. */
extern int32_t card_dir_count[CARD_PORTS];

/* The file that the save and load machines work on. */
typedef struct CardFile {
    char name[CARD_NAME_BYTES];
    uint8_t save_kind;
    uint8_t save_state;
    uint8_t create;
    uint16_t save_retries;
    uint16_t load_state;
    uint16_t load_retries;
} CardFile;
extern CardFile card_file;

/* Starts the card system once: the card library, both card devices and the
   eight card events. */
void card_start(void);

/* One step of the port's status machine and the decision of its status
   byte; reset 1 clears the result counters afterwards. */
void poll_card(int32_t port, int32_t slot, int32_t reset);

/* 1 when one of the first `count` files of the last listing is `name`. */
int32_t card_file_exists(int32_t count, const char *name);

/* Loads card_file from the card in `port`: start above 0 starts, otherwise
   one step; 1..3 busy, CARD_LOAD_DONE, CARD_LOAD_FAILED or CARD_LOAD_BAD_DATA. */
int32_t card_load(int32_t start, int32_t port);

#ifdef __cplusplus
}
#endif
