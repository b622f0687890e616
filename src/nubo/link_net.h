// The link cable over TCP: one copy of the program hosts (waits on a port),
// the other joins; the "nubo_link" thread owns the connection, checks the
// hello of both sides, measures the round trip and carries the serial port's
// messages.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Message types on the stream: type byte, payload length byte, payload. */
enum {
    LINK_MSG_HELLO = 1,
    LINK_MSG_LINE_STATE = 2,
    LINK_MSG_RAW = 3,
    LINK_MSG_PING = 4,
    LINK_MSG_PONG = 5,
    LINK_MSG_REFUSAL = 6,
};

enum { LINK_OFF = 0, LINK_HOST = 1, LINK_JOIN = 2 };
enum { LINK_STATUS_OFF = 0, LINK_STATUS_WAITING = 1, LINK_STATUS_CONNECTED = 2, LINK_STATUS_ERROR = 3 };
enum { LINK_DEFAULT_PORT = 47400 };

/* 0; -1 for a port outside 1..65535, a mode above 2 or join without an address. */
int32_t Nubo_LinkConfigure(int32_t mode, const char *address, int32_t port, const char *identity);
/* An added delay in milliseconds for every message sent. */
void Nubo_LinkSetDelay(int32_t milliseconds);
/* 1 when the message was sent or queued; 0 when not connected, never
   configured, or the payload is longer than 255 bytes. */
int32_t Nubo_LinkSend(int32_t type, const void *payload, int32_t length);
/* The status (0 off, 1 waiting or connecting, 2 connected, 3 error) and its text. */
int32_t Nubo_LinkGetStatusText(char *buffer, size_t size);
/* Round trip in microseconds and raw payload bytes sent and received since the
   last accepted hello; each pointer may be null. */
void Nubo_LinkGetStats(uint32_t *round_trip_us, int32_t *raw_sent, int32_t *raw_received);
/* The words that the status texts give for a socket error number
   ("the port is in use", "nobody answers at that address", ...). */
void Nubo_LinkErrorText(int32_t error, char *buffer, size_t size);

#ifdef __cplusplus
}
#endif
