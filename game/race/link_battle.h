// The link battle: two consoles joined by the link cable race each other.
// Before the race they settle which console is side 1 and which side 0 by the
// serial port's control lines, let their players enter in the lobby, and
// exchange the race settings over the port; the link screens tell the
// players when the link broke or the battle ended.
#pragma once

#include <stdint.h>

#include "nubo/libcomb.h"

#ifdef __cplusplus
extern "C" {
#endif

/* link_state_word */
enum {
    LINK_STATE_START = 0,
    LINK_STATE_WAITING = 1,     /* also: the settings exchange is due (job 1.41) */
    LINK_STATE_CONNECTED = 2,
    LINK_STATE_CLOSING = 3,     /* also: the settings exchange failed (job 1.41) */
    LINK_STATE_TIMED_OUT = 4,
    LINK_STATE_SHORT_WAIT = 10, /* side 0 waits a few frames before it answers */
    LINK_STATE_BROKEN = 0xFFFF,
};

/* LinkEntryState bytes: one per player, side 1's players in bytes 0 and 1,
   side 0's in bytes 2 and 3. */
enum { LINK_ENTRY_ACCEPTING = 0, LINK_ENTRY_ACCEPTED = 1, LINK_ENTRY_NONE = 255 };

enum {
    LINK_BAUD = 518400,
    LINK_LOBBY_FRAMES_60HZ = 600, /* the lobby closes after ten seconds */
    LINK_LOBBY_FRAMES_50HZ = 500,
    LINK_READ_CHECK_LIMIT = 99999, /* polls a blocked transfer waits for the other side */
    /* Tries of the settings exchange's first block while the other console
       has not come to the exchange yet; the last one waits only
       LINK_READ_CHECK_LIMIT polls. */
    LINK_EXCHANGE_TRIES = 4,
    /* Polls a try of that first block waits. The serial port counts a poll
       as 40 microseconds while the link has a partner, so a try waits ten
       seconds for a console that runs behind (and a transfer over a link
       that lost its partner ends at once). */
    LINK_FIRST_BLOCK_CHECK_LIMIT = 250000,
};

extern uint16_t link_state_word;
extern uint8_t LinkEntryState[4];
/* How many cars of the link battle's slots the race set-up put on the grid
   (the slots whose entry was accepted). */
extern int16_t LinkPlayerCount;
extern int32_t link_wait_counter;   /* the short wait of the line handshake, in frames */
extern int32_t link_write_handle;   /* the two "sio:" handles of the settings exchange */
extern int32_t link_read_handle;

/* The serial-port calls of the link routines; they point at the runtime's
   port and file API. */
typedef struct LinkPortOps {
    int32_t (*comb_control)(int32_t command, int32_t sub_command, int32_t argument);
    int32_t (*open)(const char *path, int32_t flags);
    int32_t (*read)(int32_t handle, void *buffer, int32_t count);
    int32_t (*write)(int32_t handle, const void *data, int32_t count);
    int32_t (*close)(int32_t handle);
    SioTimeoutCallback (*set_read_check)(SioTimeoutCallback check);
    int32_t (*peer_linked)(void); /* 1 while the cable has a console at its other end */
    /* 1 when this console's call crossed the other's (each found the other's
       line down) and this console gives way; may be null. */
    int32_t (*calls_crossed)(void);
} LinkPortOps;
extern const LinkPortOps link_port_runtime;
/* Points the link routines at another port (null: the runtime's); returns
   the ports in use before. */
const LinkPortOps *link_set_port(const LinkPortOps *ops);

/* One step of the line handshake: a = 0 in the lobby, where the players
   enter; non-zero where only the connection matters (a = 2 keeps a time-out).
   0 while working, 1 when the other side answered (or the lobby timed out),
   -1 once the link is broken. */
int32_t update_link_state(int32_t a);
/* Connected: the state becomes closing and the lines go to 2. */
void comb_link_start(void);
/* A broken link: lines cleared and job 1.45 ("LINK BATTLE END"); 1, else 0. */
int32_t exit_to_link_end(void);
/* The port for the settings exchange: baud rate, receive level, the two
   "sio:" handles, the read check and a port reset. */
void link_open(void);
/* Closes what link_open opened and resets the port. */
void link_close(void);
/* One block over the open port, size bytes each way: side 1 writes theirs
   and then, with both, reads mine; side 0 reads theirs and then, with both,
   writes mine. 0 when every transfer moved size bytes, else -1 (it stops at
   the first short one). */
int32_t link_transfer(void *mine, void *theirs, int32_t size, int32_t both);
/* The other side's lines: gone (s 0) or ended (s 3) breaks the link, -1;
   answering (s 1) makes the state waiting, 0; otherwise 1 while the state
   is closing, else 0. */
int32_t link_poll(void);
/* 1 while the cable has a console at its other end (the port's peer_linked;
   1 when the port cannot tell), else 0. */
int32_t link_peer_present(void);
/* 1 when a link peer answers on the serial port (status bit 7), else 0. */
int32_t link_cable_present(void);
/* Raises the port's line to the peer. */
void link_signal_on(void);
/* The read check of a blocked transfer: go on (1) for fewer than
   LINK_READ_CHECK_LIMIT polls, then give up (0). */
int32_t link_read_check(int32_t direction, int32_t polls);
/* The same for a try of the settings exchange's first block while the other
   console may still be on its way: LINK_FIRST_BLOCK_CHECK_LIMIT polls. */
int32_t link_first_block_check(int32_t direction, int32_t polls);

#ifdef __cplusplus
}
#endif
