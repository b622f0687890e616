// The console's serial port ("sio:") carried over the link cable: status,
// control and mode words, byte timing at the programmed baud rate, the
// 8-byte receive FIFO and the DTR/DSR chunk handshake.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Installs the port with its defaults (9,600 baud, 8 data bits, two stop bits). */
void AddCOMB(void);
/* The serial port's control call (command, sub-command, argument). */
int32_t _comb_control(int32_t command, int32_t sub_command, int32_t argument);
/* Reads of a "sio:" handle: synchronous: bytes read; asynchronous: 0 when
   started; -1 while an asynchronous read runs. */
int32_t sio_read(void *buffer, int32_t count, int32_t asynchronous);
/* Writes of a "sio:" handle: synchronous: bytes written; asynchronous: 0 when
   started; -1 while an asynchronous write runs. */
int32_t sio_write(const void *data, int32_t count, int32_t asynchronous);

/* Called while a synchronous transfer waits, with (1 read or 2 write, polls so
   far); answering 0 ends the transfer. */
typedef int32_t (*SioTimeoutCallback)(int32_t direction, int32_t polls);
/* Installs the time-out callback for native callers; returns the previous one. */
SioTimeoutCallback Nubo_SioSetTimeoutCallback(SioTimeoutCallback callback);

/* A cable carries both consoles' lines at once, but over the network each
   side learns of the other's lines a moment late: two consoles that raise
   request-to-send together may each find the other's down when they ask
   clear-to-send right after, and both take the role of the first to call.
   1 when that happened to this side's latest call (the other side's answer
   to its own question, found our line down too, has arrived) and this end of
   the link is the one that gives way (the joining end), else 0. The call
   must then be treated as having found the other's line up. */
int32_t Nubo_SioCallsCrossed(void);

/* Status bits. */
enum {
    SIO_STAT_TX_READY = 0x001,
    SIO_STAT_RX_READY = 0x002,
    SIO_STAT_TX_DONE = 0x004,
    SIO_STAT_OVERRUN = 0x010,
    SIO_STAT_DSR = 0x080,
    SIO_STAT_CTS = 0x100,
    SIO_STAT_IRQ = 0x200,
};

/* Events of the serial port: class and specs. */
#define SIO_EVENT_CLASS 0xF000000Bu
enum {
    SIO_EVENT_TIMEOUT = 0x0100,
    SIO_EVENT_READ_DONE = 0x0400,
    SIO_EVENT_WRITE_DONE = 0x0800,
    SIO_EVENT_ERROR = 0x8000,
};

/* Network events that the link thread hands to the port. SIO_NET_CONNECTED
   carries one byte: 1 when this end gives way when two calls cross. */
enum { SIO_NET_CONNECTED = 0, SIO_NET_DISCONNECTED = 1, SIO_NET_LINE_STATE = 2, SIO_NET_RAW = 3 };

#ifdef __cplusplus
}

/* The link thread's side: one received message becomes an event (raw bytes in
   pieces of at most 255), stamped with the kernel clock. */
void Queue(int32_t type, const void *payload, int32_t length);
/* Creates the network event queue's lock when it is missing. */
void SioEventLockInit(void);
#endif
