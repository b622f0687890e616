// The link battle's session during a race (see the header): the serial
// device, the start handshake, the packet exchange with its receive ring and
// sequence rule, and the link-error check at the end of each race frame.
//
// The serial error event's handler runs on the runtime's interrupt thread; it
// touches only link_error_events and link_rx_pending, which are read and
// written atomically here.
#include "game/modes/serial_link/serial_link_session.h"

#include <stddef.h>
#include <string.h>

#include "frontend/startup.h"
#include "game/core/frame_loop.h"
#include "game/core/job_table.h"
#include "game/game_globals.h"
#include "game/race/race_control.h"
#include "nubo/kernel.h"
#include "nubo/libcomb.h"
#include "nubo/link_net.h"
#include "nubo/nubo_file.h"
#include "nubo/nubo_log.h"
#include "sdk/libgpu.h"

static_assert(sizeof(LinkPacket) == LINK_PACKET_BYTES, "the packet is 12 bytes on the cable");
static_assert(offsetof(LinkPacket, controls) == 4, "the control records start at byte 4");

extern "C" {
LinkSession link_session = {
    .link_rx_ring = {},
    .link_rx_packet = {},
    .link_tx_packet = {},
    .link_tx_seq = 0,
    .link_rx_last = 0,
    .link_rx_slot = 0,
    .link_rx_prev_slot = 7,
    .link_checksum_error = 0,
    .link_local_flags = 0,
    .link_local_flags_used = 0,
    .link_remote_flags = 0,
    .link_rx_pending = 0,
    .link_tx_state = LINK_TX_IDLE,
    .link_rx_missed = 0,
    .link_tx_failures = 0,
    .link_error_events = 0,
    .link_read_handle = -1,
    .link_write_handle = -1,
    .link_read_event = -1,
    .link_error_event = -1,
    .link_failed = 0,
    .link_packets_sent = 0,
    .link_packets_received = 0,
    .link_peer_racing = 0,
    .link_started_us = 0,
};
}

namespace {

constexpr uint32_t kSerialEventClass = 0xF000000Bu;
constexpr uint32_t kSpecReadDone = 0x0400;
constexpr uint32_t kSpecSerialError = 0x8000;
constexpr uint32_t kEventPolled = 0x2000;   // marked on delivery, tested by the poll
constexpr uint32_t kEventHandled = 0x1000;  // calls its handler on delivery
constexpr int32_t kSioWrite = 2;
constexpr int32_t kSioReadAsync = 0x8001;
constexpr int32_t kReceiveLevel = 4;        // receive interrupt after 4 bytes
constexpr int32_t kWriteWaitKind = 2;
constexpr int32_t kStatusLinesShift = 7;    // status bit 7 data-set-ready, bit 8 clear-to-send
constexpr int32_t kLineDtrOnly = 1;         // control lines: data-terminal-ready only
// Our bounds on the waits for the other copy, on the kernel clock (ours: two
// consoles keep one pace, two programs on PCs do not, and a count of fields
// or frames is no time on a machine that falls behind). The start handshake
// (the wait itself has none) and the wait for the first packet after it
// allow 30 seconds; a race frame waits for a packet the other copy owes, or
// for its read, up to 3 seconds, which a partner held up by a busy machine
// or a network's latency spike of a second meets. A partner that is gone
// (the link has no peer) ends every one of them at once.
constexpr uint64_t kStartWaitUs = 30000000;
constexpr uint64_t kPartnerWaitUs = 3000000;

LinkSession &S() { return link_session; }


int32_t Pending() { return __atomic_load_n(&link_session.link_rx_pending, __ATOMIC_ACQUIRE); }
void SetPending(int32_t on) { __atomic_store_n(&link_session.link_rx_pending, on, __ATOMIC_RELEASE); }

int32_t ClearToSend() { return psx_comb_control(3, 1, 0); }

uint8_t Checksum(const LinkPacket &p) {
    uint8_t bytes[LINK_PACKET_BYTES];
    memcpy(bytes, &p, sizeof bytes);
    uint8_t x = 0;
    for (int i = 4; i < LINK_PACKET_BYTES; ++i) x ^= bytes[i];
    return x;
}

// The sequence rule: the ring slot whose data this frame uses, from the
// sequence number s of the last packet in and this console's next one.
void ChooseSlot(uint8_t s) {
    LinkSession &l = S();
    const uint8_t c = l.link_tx_seq;
    uint8_t slot;
    if (s == c) {
        slot = (uint8_t)((c + 7) & LINK_SEQUENCE_MASK); // the packet before
    } else if (s == ((c + 1) & LINK_SEQUENCE_MASK)) {
        slot = c;
    } else {
        slot = s;
        // The other console is two behind: this one takes its next number back.
        if (((s + 2) & LINK_SEQUENCE_MASK) == c) l.link_tx_seq = (uint8_t)((s + 1) & LINK_SEQUENCE_MASK);
    }
    l.link_rx_slot = slot;
}

void StartRead() {
    LinkSession &l = S();
    file_read(l.link_read_handle, &l.link_rx_packet, LINK_PACKET_BYTES);
}

// Whether the runtime's link has a peer: once the other copy leaves, the
// link goes back to waiting (or to an error) and the port shows both of the
// other's lines down.
bool PeerConnected() {
    char text[8];
    return Nubo_LinkGetStatusText(text, sizeof text) == LINK_STATUS_CONNECTED;
}

// Waits for the packet the other copy owes, a field a pass (the window keeps
// answering), up to kPartnerWaitUs or until the link has no peer: 1 when it
// came. A wait that ends empty forgives the debt, so that two copies that
// each lost a packet do not wait for each other again.
int32_t AwaitOwedPacket() {
    LinkSession &l = S();
    const uint64_t until = Nubo_KernelNowUs() + kPartnerWaitUs;
    while (PeerConnected() && Nubo_KernelNowUs() < until) {
        VSync(0);
        if (serial_link_poll_packet() == 1) return 1;
    }
    l.link_packets_received = l.link_packets_sent;
    return 0;
}

// Waits until the other console holds request-to-send up (our clear-to-send)
// or its two lines agree. Each pass waits one field, so the window keeps
// answering and a quit request ends the program; the wait ends failed when
// the link has no peer or after our bound. Both lines down agree only while
// the link has a peer: the port drops them when the other copy leaves, and
// that is no answer.
void Handshake() {
    LinkSession &l = S();
    if (ClearToSend()) {
        psx_comb_control(3, 0, 1);
        l.link_peer_racing = 1;
        return;
    }
    psx_comb_control(3, 0, 1);
    if (l.link_failed) return; // the port never opened: nobody to wait for
    const uint64_t until = Nubo_KernelNowUs() + kStartWaitUs;
    for (;;) {
        if (ClearToSend()) {
            l.link_peer_racing = 1;
            return;
        }
        const int32_t lines = (psx_comb_control(0, 0, 0) >> kStatusLinesShift) & 3;
        const bool peer = PeerConnected();
        if (lines == 3 || (lines == 0 && peer)) return;
        if (Nubo_KernelNowUs() >= until || !peer) {
            l.link_failed = 1;
            NUBO_LOG(NUBO_LOG_WARN, "link battle: the other console did not answer at the race start");
            return;
        }
        VSync(0);
    }
}

} // namespace

extern "C" {

int32_t serial_link_sio_open(void) {
    LinkSession &l = S();
    l.link_failed = 0;
    l.link_read_event = OpenEvent(kSerialEventClass, kSpecReadDone, kEventPolled, nullptr);
    l.link_error_event = OpenEvent(kSerialEventClass, kSpecSerialError, kEventHandled, serial_link_error_event);
    l.link_write_handle = file_open("sio:", kSioWrite);
    l.link_read_handle = file_open("sio:", kSioReadAsync);
    if (l.link_error_event != -1) EnableEvent((uint32_t)l.link_error_event);
    if (l.link_read_event != -1) EnableEvent((uint32_t)l.link_read_event);
    if (l.link_read_event == -1 || l.link_error_event == -1 || l.link_write_handle < 0 || l.link_read_handle < 0) {
        l.link_failed = 1;
        NUBO_LOG(NUBO_LOG_WARN, "link battle: the serial device could not be opened for the race");
    }
    return 0;
}

int32_t serial_link_session_start(int32_t baud) {
    LinkSession &l = S();
    SetDispMask(0);
    psx_comb_control(1, 3, baud);
    psx_comb_control(1, 4, kReceiveLevel);
    // The runtime takes a routine's address only from native code.
    Nubo_SioSetTimeoutCallback(serial_link_write_timeout);

    memset(l.link_rx_ring, 0, sizeof l.link_rx_ring);
    l.link_rx_packet = LinkPacket{};
    l.link_tx_packet = LinkPacket{};
    l.link_rx_last = l.link_rx_slot = l.link_tx_seq = 0;
    l.link_rx_prev_slot = 7;
    l.link_checksum_error = 0;
    l.link_local_flags = l.link_local_flags_used = l.link_remote_flags = 0;
    SetPending(0);
    l.link_tx_state = LINK_TX_IDLE;
    l.link_rx_missed = l.link_tx_failures = 0;
    __atomic_store_n(&l.link_error_events, 0, __ATOMIC_RELAXED);
    memset(link_out_controls, 0, sizeof link_out_controls);
    memset(link_own_controls, 0, sizeof link_own_controls);
    memset(link_peer_controls, 0, sizeof link_peer_controls);
    l.link_packets_sent = l.link_packets_received = 0;
    l.link_peer_racing = 0;
    l.link_started_us = Nubo_KernelNowUs();

    Handshake();
    psx_comb_control(5, 0, 0);
    VSync(0);
    return psx_comb_control(3, 0, 0);
}

void serial_link_session_close(void) {
    LinkSession &l = S();
    psx_comb_control(2, 3, 0);
    psx_comb_control(2, 0, 0);
    if (l.link_read_event != -1) DisableEvent((uint32_t)l.link_read_event);
    if (l.link_error_event != -1) DisableEvent((uint32_t)l.link_error_event);
    if (l.link_read_handle >= 0) file_close(l.link_read_handle);
    if (l.link_write_handle >= 0) file_close(l.link_write_handle);
    if (l.link_read_event != -1) CloseEvent((uint32_t)l.link_read_event);
    if (l.link_error_event != -1) CloseEvent((uint32_t)l.link_error_event);
    l.link_read_handle = l.link_write_handle = -1;
    l.link_read_event = l.link_error_event = -1;
    SetPending(0);
    Nubo_SioSetTimeoutCallback(nullptr);
    psx_comb_control(1, 1, kLineDtrOnly);
}

int32_t serial_link_write_timeout(int32_t kind, int32_t count) {
    return kind == kWriteWaitKind && count >= LINK_WRITE_WAIT_STEPS ? 0 : 1;
}

void serial_link_error_event(void) {
    __atomic_add_fetch(&link_session.link_error_events, 1, __ATOMIC_RELAXED);
    SetPending(0);
}

int32_t serial_link_poll_packet(void) {
    LinkSession &l = S();
    if (l.link_read_event == -1 || l.link_read_handle < 0) return -1; // nothing open to read through
    if (!TestEvent((uint32_t)l.link_read_event)) {
        if (Pending()) return -1;
        psx_comb_control(2, 0, 0);
        StartRead();
        SetPending(1);
        return 0;
    }
    const LinkPacket in = l.link_rx_packet;
    const uint8_t s = in.sequence & LINK_SEQUENCE_MASK;
    l.link_checksum_error = in.checksum != Checksum(in) ? 1 : 0;
    l.link_rx_last = s;
    ChooseSlot(s);
    l.link_rx_ring[s] = in;
    StartRead();
    return 1;
}

// Pacing between the two programs (ours: two consoles keep the same pace by
// themselves, two programs on a host do not). A copy that gets ahead of the
// other waits for the packet the other one owes it, up to a second, rather
// than counting race frames without one. A copy whose start handshake found
// the other one's lines down may have started while the other still loads
// the race: until the other's first packet comes, neither missing packets
// nor packets that found nobody to read them count, up to the start's bound
// (kStartWaitUs since the session started);
// a link without a peer in that time ends the battle at once.
// The other side's read takes one packet and asks for the next one at its
// next race frame: a packet that finds no read asking for it waits for that,
// a field a pass, up to kPartnerWaitUs or until the link has no peer (pacing
// between the two programs, as below).
static bool AwaitClearToSend() {
    const uint64_t until = Nubo_KernelNowUs() + kPartnerWaitUs;
    while (PeerConnected() && Nubo_KernelNowUs() < until) {
        VSync(0);
        if (ClearToSend()) return true;
    }
    return false;
}

void serial_link_receive_step(void) {
    LinkSession &l = S();
    l.link_tx_state = LINK_TX_DUE;
    int32_t arrived = serial_link_poll_packet();
    if (arrived != 1 && l.link_peer_racing && l.link_packets_sent > l.link_packets_received) arrived = AwaitOwedPacket();
    if (arrived == 1) {
        l.link_rx_missed = 0;
        l.link_packets_received++;
        l.link_peer_racing = 1;
    } else {
        if (l.link_peer_racing) {
            l.link_rx_missed++;
        } else if (!l.link_failed && !PeerConnected()) {
            l.link_failed = 1; // it left before its race started: nobody is coming
            NUBO_LOG(NUBO_LOG_WARN, "link battle: the other console left before its race started");
        } else if (Nubo_KernelNowUs() - l.link_started_us >= kStartWaitUs && !l.link_failed) {
            l.link_failed = 1;
            NUBO_LOG(NUBO_LOG_WARN, "link battle: the other console sent nothing since the race start");
        }
        ChooseSlot(l.link_rx_last);
    }
    const LinkPacket &slot = l.link_rx_ring[l.link_rx_slot];
    memcpy(link_peer_controls, slot.controls, sizeof link_peer_controls);
    l.link_remote_flags = slot.race_flags;
}

int32_t serial_link_send_packet(void) {
    LinkSession &l = S();
    if (!ClearToSend() && !(l.link_peer_racing && AwaitClearToSend())) return 0;
    LinkPacket &p = l.link_tx_packet;
    p.sequence = (uint8_t)(l.link_tx_seq | (l.link_checksum_error == 1 ? LINK_SEQUENCE_CHECKSUM_ERROR : 0));
    memcpy(p.controls, link_out_controls, sizeof p.controls);
    p.checksum = Checksum(p);
    p.race_phase = (uint8_t)race_phase;
    p.race_flags = l.link_local_flags;
    if (l.link_write_handle < 0) return 2;
    return file_write(l.link_write_handle, &p, LINK_PACKET_BYTES) == LINK_PACKET_BYTES ? 1 : 2;
}

void serial_link_send_step(void) {
    LinkSession &l = S();
    if (l.link_tx_state == LINK_TX_IDLE) return;
    if (serial_link_send_packet() == 1) {
        memcpy(link_own_controls, link_out_controls, sizeof link_own_controls);
        l.link_local_flags_used = l.link_local_flags;
        l.link_tx_seq = (uint8_t)((l.link_tx_seq + 1) & LINK_SEQUENCE_MASK);
        l.link_tx_failures = 0;
        l.link_tx_state = LINK_TX_IDLE;
        l.link_packets_sent++;
    } else if (l.link_tx_state == LINK_TX_DUE) {
        l.link_tx_state = LINK_TX_RETRY;
    } else {
        if (l.link_peer_racing) l.link_tx_failures++; // the frame's packet is dropped; its number stays
        l.link_tx_state = LINK_TX_IDLE;
    }
}

void serial_link_check_errors(void) {
    LinkSession &l = S();
    if (l.link_tx_failures <= LINK_MISSED_LIMIT && l.link_rx_missed <= LINK_MISSED_LIMIT &&
        l.link_checksum_error != 1 && !l.link_failed)
        return;
    if (l.link_checksum_error == 1)
        NUBO_LOG(NUBO_LOG_WARN, "link battle: a packet from the other console failed its checksum; the battle stops");
    else if (l.link_rx_missed > LINK_MISSED_LIMIT)
        NUBO_LOG(NUBO_LOG_WARN, "link battle: %d race frames without a packet from the other console; the battle stops",
                 (int)l.link_rx_missed);
    else if (l.link_tx_failures > LINK_MISSED_LIMIT)
        NUBO_LOG(NUBO_LOG_WARN, "link battle: %d race frames whose packet could not go out; the battle stops",
                 (int)l.link_tx_failures);
    l.link_tx_failures = l.link_rx_missed = 0;
    l.link_failed = 0;
    ModeFrame = 0;
    SetPending(0);
    serial_link_session_close();
    job_mode = job_link_error >> 8;   // the job words written here: the session needs no frame loop
    job_state = job_link_error & 0xFF;
    job_arg = 0;
}

} // extern "C"
