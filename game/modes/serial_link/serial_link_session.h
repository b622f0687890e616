// The link battle's session during a race: the serial device "sio:" opened
// for it, the start handshake on the control lines, one 12-byte packet each
// way per race frame with the eight-slot receive ring that keeps the two
// consoles in lockstep, and the error rule that ends the battle with
// "LINK ERROR!" (job 1.44).
//
// The control records themselves are the game core's exchange words
// (game/race/controls.h): link_out_controls are the records of this
// console's two cars produced this frame (what the next packet carries),
// link_own_controls the ones its cars drive with (replaced whenever a packet
// went out) and link_peer_controls the other console's, taken from the ring.
#pragma once

#include <stdint.h>

#include "game/race/controls.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The packet as it goes over the cable, 12 bytes, sent and received whole. */
typedef struct LinkPacket {
    uint8_t sequence;          /* bits 0-2: sequence number; bit 7: the sender saw a bad checksum */
    uint8_t checksum;          /* exclusive OR of bytes 4..11 */
    uint8_t race_phase;        /* low byte of the sender's race_phase */
    uint8_t race_flags;        /* LINK_FLAG_* of the sender's frame */
    car_control controls[2];   /* the sender's two cars */
} LinkPacket;

enum {
    LINK_PACKET_BYTES = 12,
    LINK_RING_SLOTS = 8,
    LINK_SEQUENCE_MASK = 7,
    LINK_SEQUENCE_CHECKSUM_ERROR = 0x80,
    LINK_FLAG_PAUSE = 1,       /* race flags, byte 3 */
    LINK_FLAG_MENU_UP = 2,
    LINK_FLAG_MENU_DOWN = 4,
    LINK_MISSED_LIMIT = 6,     /* more frames than this without a packet in or out: a link error */
    LINK_WRITE_WAIT_STEPS = 25000, /* a blocking write gives up after this many wait steps */
    LINK_SESSION_BAUD = 518400,
};

/* link_tx_state */
enum { LINK_TX_IDLE = 0, LINK_TX_DUE = 1, LINK_TX_RETRY = 2 };

typedef struct LinkSession {
    LinkPacket link_rx_ring[LINK_RING_SLOTS]; /* each received packet in the slot of its sequence */
    LinkPacket link_rx_packet;   /* the buffer the outstanding read fills */
    LinkPacket link_tx_packet;   /* the packet being sent */
    uint8_t link_tx_seq;         /* sequence number of the next packet, 0..7 */
    uint8_t link_rx_last;        /* sequence number of the last packet received */
    uint8_t link_rx_slot;        /* the ring slot this frame uses */
    uint8_t link_rx_prev_slot;   /* the slot of the previous race frame (the race frame sets it) */
    uint8_t link_checksum_error; /* the last packet received had a wrong checksum */
    uint8_t link_local_flags;    /* this frame's race flags: byte 3 of the next packet */
    uint8_t link_local_flags_used; /* replaced by link_local_flags whenever a packet went out */
    uint8_t link_remote_flags;   /* byte 3 of this frame's ring slot */
    int32_t link_rx_pending;     /* an asynchronous read is outstanding */
    int32_t link_tx_state;       /* LINK_TX_* */
    int32_t link_rx_missed;      /* race frames in a row without a packet in */
    int32_t link_tx_failures;    /* frames in a row whose packet could not go out */
    int32_t link_error_events;   /* serial error events seen (counted only) */
    int32_t link_read_handle, link_write_handle; /* "sio:" handles; -1 when not open */
    int32_t link_read_event, link_error_event;   /* event handles; -1 when not open */
    int32_t link_failed;         /* the port or the start handshake failed: the first check ends the battle */
    /* Pacing between the two programs (see serial_link_receive_step). */
    int32_t link_packets_sent, link_packets_received; /* of this session */
    int32_t link_peer_racing;    /* the other copy is in its race: seen at the start, or its first packet came */
    uint64_t link_started_us;    /* the kernel clock when the session started (bounds the wait for that) */
} LinkSession;

extern LinkSession link_session;

/* Opens the read-end and error events and "sio:" for writing and for
   asynchronous reading, then enables both events; 0. A part that fails
   marks the session as failed. */
int32_t serial_link_sio_open(void);
/* Display off, the port at `baud` with its receive level and the write
   time-out, the session cleared, then the start handshake with the other
   console; returns with request-to-send down. */
int32_t serial_link_session_start(int32_t baud);
/* Cancels the read, resets the port, closes the events and handles, removes
   the write time-out and leaves data-terminal-ready as the only line up. */
void serial_link_session_close(void);
/* The serial device's wait callback: 0 (give up) for a write (kind 2) once
   its wait steps exceed 24,999, else 1. */
int32_t serial_link_write_timeout(int32_t kind, int32_t count);
/* Handler of the serial error event: counts it and lets the next poll start
   a fresh read. */
void serial_link_error_event(void);
/* 1 a packet arrived (its ring slot chosen), 0 a read was just started, -1 a
   read is outstanding. */
int32_t serial_link_poll_packet(void);
/* Once per race frame before the simulation: this frame's slot and the
   remote words; a packet is then due. */
void serial_link_receive_step(void);
/* 0 clear-to-send down (nothing sent), 1 the 12 bytes went out, 2 the write
   returned another count. */
int32_t serial_link_send_packet(void);
/* Twice per race frame: the due packet, or its one retry. */
void serial_link_send_step(void);
/* At the end of each race frame: a link error closes the session and goes
   to job 1.44. */
void serial_link_check_errors(void);

#ifdef __cplusplus
}
#endif
