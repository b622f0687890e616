// Two consoles' serial devices joined by a cable, in one process, for the
// tests of the link battle's race session (game/modes/serial_link). The fake
// stands where the runtime's serial port, "sio:" files, kernel events, link
// status and VSync would be: the session code calls them as it calls the
// runtime's, and the pair routes each call to the side that is current.
//
// The two sessions take turns: Activate(side) swaps the session's record and
// the exchange words (and the job words) of the side that ran into its slot
// and those of `side` into place, so each side keeps its own state.
//
// On the cable: request-to-send and data-terminal-ready of each side are the
// other's clear-to-send and data-set-ready (status bits 8 and 7); an
// asynchronous 12-byte read raises request-to-send and stays open until a
// packet is delivered into it. A blocking write goes through when the other
// side's read is open and holds nothing yet; otherwise it waits, calling the
// installed wait callback with (2, steps so far) until it answers 0, and
// writes nothing. Packets are delivered after a scriptable delay in ticks, or
// lost, or arrive with one control byte flipped.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

namespace fakesio {

// Back to the start: side 0 current, both sides' records and lines cleared,
// no packets on the way, events and files closed, link connected, tick 0.
void Reset();

// Makes `side` (0 or 1) the current one, swapping the records.
void Activate(int side);
int Current();

// The clock of deliveries: one tick, usually one frame of both sides.
void Tick();
uint64_t Now();

// What happens to the next packets that `from_side` writes: delivered after
// `delay` ticks (0: as soon as the other side looks), lost, or corrupted.
struct Fate {
    int delay = 0;
    bool lost = false;
    bool corrupt = false;
};
// Called for every packet written; the default delivers at once.
void SetFate(std::function<Fate(int from_side, const uint8_t *packet)> fate);

// Puts a packet of 12 bytes on the way to `to_side`, as the other side's
// write would.
void Inject(int to_side, const uint8_t *packet, int delay = 0);
// The packets `from_side` has written so far (12 bytes each).
const std::vector<std::vector<uint8_t>> &Written(int from_side);

// A side's outputs as the other side sees them.
void SetLines(int side, bool dtr, bool rts);
bool Rts(int side);
bool Dtr(int side);
bool ReadOpen(int side);

// Writes from `side` block (the other side's window shut) however its read stands.
void BlockWrites(int side, bool blocked);
// The wait steps of the last blocked write of the current side.
int32_t LastWaitSteps(int side);

// A serial error on `side`: its read ends and the packet on the way is lost;
// the error event's handler runs when that side is current.
void SerialError(int side);

// Opening fails for the n-th "sio:" open (1-based, counting both sides) or
// the n-th event opened; 0: never.
void FailOpen(int nth_file, int nth_event);
// Handles in use (files, events) across both sides.
int OpenFiles();
int OpenEvents();

// The runtime link's state as Nubo_LinkGetStatusText reports it.
void SetLinkState(int32_t state);

// Called at every VSync(0) of the current side, with the count so far.
void OnVSync(std::function<void(int count)> hook);
int VSyncs(int side);
// The fields of a race frame pass on the kernel's clock, as the frame loop's
// VSync makes them (they are not counted as the session's own VSync calls).
void PassFields(int n);
// Display mask, baud rate, receive level and whether the wait callback is set, per side.
int DisplayMask(int side);
int32_t Baud(int side);
int32_t ReceiveLevel(int side);
bool WaitCallbackSet(int side);

// Calls of the serial control of `side`, as "c.s.a".
std::vector<std::string> &ControlLog(int side);

} // namespace fakesio
