// The serial port over the link cable (see the header). Transmitted bytes
// leave as raw-byte link messages one character time apart; received bytes
// enter the FIFO at the pace of the line. Both sides exchange a small line
// state (DTR, RTS, the running read window and how much was consumed) from
// which each side predicts the other's DTR toggles, so that the chunk
// handshake costs no network round trip per chunk.
#include "nubo/libcomb.h"

#include <sched.h>
#include <string.h>

#include "nubo/host_os.h"
#include "nubo/kernel.h"
#include "nubo/link_net.h"
#include "nubo/nubo_log.h"

namespace {

constexpr int kFifoSize = 8;
constexpr int kRingSize = 4096;
constexpr int kEventSlots = 1024;
constexpr uint32_t kBaudBase = 2073600;
// A synchronous transfer without a time-out callback gives up after this long,
// so that a silent peer never freezes the game.
constexpr uint64_t kUnattendedWaitUs = 5000000;
// The time that one poll of a blocked synchronous transfer stands for, in
// nanoseconds, when the time-out callback is told how many polls have passed.
// Without anybody at the other end of the link it is the console's own pass
// of the wait (which also charges that much), so a transfer over a cable
// that went dead ends as soon as on the console. With a partner it is longer:
// on a PC the partner's machine or the network may hold it up for a second
// and more, so the game's bounds (25,000 polls, 99,999 polls) give it one
// and four seconds.
constexpr uint64_t kConsolePollNs = 944;
constexpr uint64_t kLinkedPollNs = 40000;
// A waiting transfer sleeps at most this long between two looks at the port
// (the link's events wake it at once), and lets the window's events in (a
// closed window, SIGTERM or SIGINT end the program) at least this often.
constexpr uint32_t kWaitSleepUs = 1000;
constexpr uint64_t kWaitEventsUs = 20000;

enum : uint16_t {
    kCtlTxEnable = 0x001,
    kCtlDtr = 0x002,
    kCtlRxEnable = 0x004,
    kCtlAck = 0x010,
    kCtlRts = 0x020,
    kCtlReset = 0x040,
    kCtlLevel = 0x300,
    kCtlTxIrq = 0x400,
    kCtlRxIrq = 0x800,
};

// What a side's latest clear-to-send question found since its request-to-send
// last changed.
enum : uint8_t { kCallNotAsked = 0, kCallFoundUp = 1, kCallFoundDown = 2 };

struct RemoteLine {
    int32_t dtr, rts, window_valid, chunk;
    int32_t consumed, window_start, window_end;
    uint8_t call;
};

struct LineRecord {
    uint8_t flags, chunk, call;
    int32_t consumed, window_start, window_end;
    int32_t chunks_read, bytes_lost;
};

struct Arrival {
    uint8_t byte;
    uint64_t time_ns;
};

struct SioNetEvent {
    int32_t type;
    uint8_t payload[255];
    int32_t length;
    uint64_t arrival_us;
};

struct SioPort {
    NuboOsMutex *event_lock;
    NuboOsCond *wake; // posted by the link's events: a waiting transfer looks again
    uint16_t control, mode, reload;
    int32_t errors;
    int32_t interrupt_flag;
    uint8_t fifo[kFifoSize];
    int32_t fifo_count;
    int32_t holding_full, shifting, transmit_blocked;
    uint8_t holding_byte, shift_byte;
    uint64_t holding_time, shift_end;
    uint16_t programmed_control, programmed_mode, programmed_reload;
    int32_t async_read_active;
    uint8_t *async_read_destination;
    int32_t async_read_left, async_read_window_start, async_read_window_end;
    int32_t async_write_active;
    const uint8_t *async_write_source;
    int32_t async_write_left, async_write_dsr_level;
    int32_t sync_read_active, sync_read_window_start, sync_read_window_end;
    uint8_t *sync_read_destination;
    int32_t sync_read_left;
    SioTimeoutCallback timeout_callback;
    int32_t connected;
    RemoteLine remote;
    int32_t bytes_sent, bytes_received, chunks_read, bytes_lost;
    Arrival ring[kRingSize];
    int32_t ring_head, ring_count;
    uint64_t last_arrival;
    LineRecord last_sent;
    int32_t force_line_state;
    uint64_t scheduled_us; // 0: no timed worker
    int32_t advancing;
    // Two calls that crossed (see Nubo_SioCallsCrossed).
    int32_t rts_noted;  // request-to-send as last noted
    uint8_t call;       // kCall*: our latest clear-to-send question since then
    int32_t crossed;    // the other's answer to its question found our line down too
    int32_t gives_way;  // this end gives way when calls cross
};

SioPort g_sio;

struct EventQueue {
    SioNetEvent events[kEventSlots];
    int32_t count, head, worker_pending;
};
EventQueue g_events;

void Worker(void);

uint64_t NowNs() { return Nubo_KernelNowUs() * 1000u; }

int32_t ChunkOfControl(uint16_t control) { return 1 << ((control & kCtlLevel) >> 8); }

// One character on the line in nanoseconds, from the live mode and reload.
uint64_t CharacterNs() {
    static const uint64_t dividers[4] = {1, 1, 16, 64};
    const uint64_t reload = g_sio.reload ? g_sio.reload : 1;
    const uint64_t divider = dividers[g_sio.mode & 3];
    const uint64_t data_bits = 5 + ((g_sio.mode >> 2) & 3);
    const uint64_t parity = (g_sio.mode & 0x10) ? 2 : 0;
    const uint32_t stop = (g_sio.mode >> 6) & 3;
    const uint64_t stop_half_bits = stop == 2 ? 3 : stop == 3 ? 4 : 2;
    const uint64_t half_bits = 2 + 2 * data_bits + parity + stop_half_bits;
    return reload * divider * half_bits * 1000000000ull / 67737600ull;
}

int64_t Consumed() { return (int64_t)g_sio.bytes_received - g_sio.fifo_count; }

void EmptyFifoAsLost() {
    g_sio.bytes_lost += g_sio.fifo_count;
    g_sio.fifo_count = 0;
}

void TransmitterIdle() {
    g_sio.holding_full = 0;
    g_sio.shifting = 0;
    g_sio.transmit_blocked = 0;
}

void ResetPort() {
    g_sio.control = g_sio.mode = g_sio.reload = 0;
    g_sio.errors = 0;
    EmptyFifoAsLost();
    TransmitterIdle();
}

void WriteControl(uint32_t value) {
    if (value & kCtlReset) {
        ResetPort();
        return;
    }
    g_sio.control = (uint16_t)(value & ~(uint32_t)(kCtlAck | kCtlReset));
    if (value & kCtlAck) g_sio.errors = 0;
}

// ---- The other side's lines ----

int32_t Dsr() {
    if (!g_sio.connected) return 0;
    const RemoteLine &r = g_sio.remote;
    if (r.window_valid && r.chunk > 0) {
        const int64_t sent = (g_sio.bytes_sent < r.window_end ? (int64_t)g_sio.bytes_sent : (int64_t)r.window_end) -
                             r.window_start;
        int64_t taken = (int64_t)r.consumed - r.window_start;
        if (taken < 0) taken = 0;
        if (sent > taken) {
            const int64_t toggles = sent / r.chunk - taken / r.chunk;
            return r.dtr != (int32_t)(toggles & 1);
        }
    }
    return r.dtr ? 1 : 0;
}

bool RemoteAcceptsByte() {
    const RemoteLine &r = g_sio.remote;
    return r.rts && (!r.window_valid || g_sio.bytes_sent < r.window_end);
}

int32_t Cts() { return g_sio.connected && RemoteAcceptsByte() ? 1 : 0; }

// A byte goes onto the line, and leaves it for the other port, only while
// that port reads: its request-to-send up with a read window that the byte
// falls in. A request-to-send without a read behind it is a signal (the
// link battle's lines, a start handshake, a port reset that restores the
// programmed lines for a moment); a byte sent on it would land in a FIFO
// that nobody reads, and the next port reset there would throw it away
// while this side waited for the DTR turn that takes it, or a later read
// would take it ahead of the block it was resent in.
bool LineOpen() {
    const RemoteLine &r = g_sio.remote;
    return (g_sio.control & kCtlTxEnable) && g_sio.connected && r.rts && r.window_valid &&
           g_sio.bytes_sent < r.window_end;
}

uint32_t Status() {
    uint32_t s = 0;
    if (!g_sio.holding_full) s |= SIO_STAT_TX_READY;
    if (g_sio.fifo_count > 0) s |= SIO_STAT_RX_READY;
    if (!g_sio.holding_full && !g_sio.shifting) s |= SIO_STAT_TX_DONE;
    s |= (uint32_t)g_sio.errors & 0x38u;
    if (Dsr()) s |= SIO_STAT_DSR;
    if (Cts()) s |= SIO_STAT_CTS;
    if (g_sio.interrupt_flag) s |= SIO_STAT_IRQ;
    return s;
}

// ---- Line state ----

LineRecord CurrentLine() {
    LineRecord rec = {};
    int32_t start = 0, end = 0, window = 0;
    if (g_sio.sync_read_active) {
        window = 1;
        start = g_sio.sync_read_window_start;
        end = g_sio.sync_read_window_end;
    } else if (g_sio.async_read_active && (g_sio.control & kCtlRxIrq)) {
        window = 1;
        start = g_sio.async_read_window_start;
        end = g_sio.async_read_window_end;
    }
    rec.flags = (uint8_t)(((g_sio.control & kCtlDtr) ? 1 : 0) | ((g_sio.control & kCtlRts) ? 2 : 0) | (window ? 4 : 0));
    rec.chunk = window ? (uint8_t)ChunkOfControl(g_sio.programmed_control) : 0;
    rec.call = g_sio.call;
    rec.consumed = (int32_t)Consumed();
    rec.window_start = start;
    rec.window_end = end;
    rec.chunks_read = g_sio.chunks_read;
    rec.bytes_lost = g_sio.bytes_lost;
    return rec;
}

void PutLe32(uint8_t *p, int32_t v) {
    const uint32_t u = (uint32_t)v;
    p[0] = (uint8_t)u;
    p[1] = (uint8_t)(u >> 8);
    p[2] = (uint8_t)(u >> 16);
    p[3] = (uint8_t)(u >> 24);
}

int32_t GetLe32(const uint8_t *p) {
    return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}

void SendLineState() {
    if (!g_sio.connected) return;
    const LineRecord rec = CurrentLine();
    const LineRecord &last = g_sio.last_sent;
    const bool changed = rec.flags != last.flags || rec.chunk != last.chunk || rec.call != last.call ||
                         rec.consumed != last.consumed ||
                         rec.window_start != last.window_start || rec.window_end != last.window_end ||
                         rec.chunks_read != last.chunks_read || rec.bytes_lost != last.bytes_lost;
    if (!changed && !g_sio.force_line_state) return;
    uint8_t payload[16] = {};
    payload[0] = rec.flags;
    payload[1] = rec.chunk;
    payload[2] = rec.call;
    PutLe32(payload + 4, rec.consumed);
    PutLe32(payload + 8, rec.window_start);
    PutLe32(payload + 12, rec.window_end);
    if (Nubo_LinkSend(LINK_MSG_LINE_STATE, payload, 16)) {
        g_sio.last_sent = rec;
        g_sio.force_line_state = 0;
    }
}

// The other side's record, checked: a chunk size other than 1, 2, 4 or 8 means no window.
RemoteLine DecodeLine(const uint8_t *p) {
    RemoteLine r = {};
    r.dtr = p[0] & 1;
    r.rts = (p[0] >> 1) & 1;
    r.chunk = p[1] == 1 || p[1] == 2 || p[1] == 4 || p[1] == 8 ? p[1] : 0;
    r.window_valid = (p[0] & 4) && r.chunk ? 1 : 0;
    r.consumed = GetLe32(p + 4);
    r.window_start = GetLe32(p + 8);
    r.window_end = GetLe32(p + 12);
    r.call = p[2] == kCallFoundUp || p[2] == kCallFoundDown ? p[2] : (uint8_t)kCallNotAsked;
    return r;
}

// A change of our request-to-send starts a new call: what the last question
// found and any crossing belong to the one before.
void NoteRts() {
    const int32_t rts = (g_sio.control & kCtlRts) ? 1 : 0;
    if (rts == g_sio.rts_noted) return;
    g_sio.rts_noted = rts;
    g_sio.call = kCallNotAsked;
    g_sio.crossed = 0;
}

// The other side's records arrive in the order it sent them: one that shows
// its line up and its question having found ours down, while our own question
// since our line rose found its line down, means that both asked before
// either learnt of the other's call.
void NoteCrossing() {
    NoteRts();
    if (g_sio.rts_noted && g_sio.call == kCallFoundDown && g_sio.remote.rts && g_sio.remote.call == kCallFoundDown)
        g_sio.crossed = 1;
}

// ---- Network events ----

bool TakeEvent(SioNetEvent *out) {
    if (!g_sio.event_lock) return false;
    Nubo_OsMutexLock(g_sio.event_lock);
    const bool any = g_events.count > 0;
    if (any) {
        *out = g_events.events[g_events.head];
        g_events.head = (g_events.head + 1) % kEventSlots;
        g_events.count--;
    }
    Nubo_OsMutexUnlock(g_sio.event_lock);
    return any;
}

void ClearArrivals() {
    g_sio.ring_head = g_sio.ring_count = 0;
    g_sio.last_arrival = 0;
}

void DrainEvents() {
    SioNetEvent e;
    while (TakeEvent(&e)) {
        switch (e.type) {
        case SIO_NET_CONNECTED: {
            // Both sides count from the same start: the windows move with the counters.
            const int32_t shift = (int32_t)(-Consumed());
            g_sio.async_read_window_start += shift;
            g_sio.async_read_window_end += shift;
            g_sio.sync_read_window_start += shift;
            g_sio.sync_read_window_end += shift;
            EmptyFifoAsLost();
            g_sio.bytes_sent = g_sio.bytes_received = 0;
            g_sio.connected = 1;
            ClearArrivals();
            g_sio.remote = RemoteLine{};
            g_sio.force_line_state = 1;
            g_sio.gives_way = e.length >= 1 && e.payload[0] == 1 ? 1 : 0;
            g_sio.crossed = 0;
            break;
        }
        case SIO_NET_DISCONNECTED:
            g_sio.connected = 0;
            ClearArrivals();
            g_sio.remote = RemoteLine{};
            g_sio.crossed = 0;
            break;
        case SIO_NET_LINE_STATE:
            if (g_sio.connected && e.length >= 16) {
                g_sio.remote = DecodeLine(e.payload);
                NoteCrossing();
            }
            break;
        case SIO_NET_RAW: {
            if (!g_sio.connected) break;
            const uint64_t character = CharacterNs();
            const uint64_t stamp = e.arrival_us * 1000u;
            const int32_t n = e.length < 0 ? 0 : e.length > 255 ? 255 : e.length;
            for (int32_t i = 0; i < n; ++i) {
                if (g_sio.ring_count >= kRingSize) {
                    g_sio.bytes_received++;
                    g_sio.bytes_lost++;
                    continue;
                }
                const uint64_t paced = g_sio.last_arrival + character;
                const uint64_t at = paced > stamp ? paced : stamp;
                g_sio.ring[(g_sio.ring_head + g_sio.ring_count) % kRingSize] = Arrival{e.payload[i], at};
                g_sio.ring_count++;
                g_sio.last_arrival = at;
            }
            break;
        }
        default:
            break;
        }
    }
}

// ---- Interrupt service ----

void Deliver(uint32_t spec) { DeliverEvent(SIO_EVENT_CLASS, spec); }

bool ReceiveCondition() {
    return g_sio.async_read_active && (g_sio.control & kCtlRxIrq) && g_sio.fifo_count >= ChunkOfControl(g_sio.control);
}

bool TransmitCondition() {
    return g_sio.async_write_active && (g_sio.control & kCtlTxIrq) && !g_sio.holding_full &&
           Dsr() == g_sio.async_write_dsr_level;
}

void Advance();

// Moves up to one chunk from the FIFO into dst (room bytes at most); 0xFF
// stands for each byte the FIFO lacks. Returns the bytes written to dst.
int32_t TakeChunk(uint8_t *dst, int32_t room, int32_t chunk) {
    const int32_t have = g_sio.fifo_count < chunk ? g_sio.fifo_count : chunk;
    const int32_t n = chunk < room ? chunk : room;
    for (int32_t i = 0; i < n; ++i) dst[i] = i < have ? g_sio.fifo[i] : 0xFF;
    memmove(g_sio.fifo, g_sio.fifo + have, (size_t)(g_sio.fifo_count - have));
    g_sio.fifo_count -= have;
    return n;
}

// A synchronous read takes each chunk as soon as it is complete, also while
// its caller waits between polls, so that a reader that is late by a few
// characters on a busy host loses nothing to the 8-byte FIFO.
void SyncTake() {
    if (!g_sio.sync_read_active) return;
    const int32_t chunk = ChunkOfControl(g_sio.control);
    while (g_sio.sync_read_left > 0 && !(g_sio.errors & 0x38)) {
        const int32_t want = chunk < g_sio.sync_read_left ? chunk : g_sio.sync_read_left;
        if (g_sio.fifo_count < want) return;
        const int32_t n = TakeChunk(g_sio.sync_read_destination, g_sio.sync_read_left, chunk);
        g_sio.sync_read_destination += n;
        g_sio.sync_read_left -= n;
        g_sio.control ^= kCtlDtr;
        g_sio.chunks_read++;
    }
}

void HandToHolding(uint8_t byte) {
    Advance();
    g_sio.holding_byte = byte;
    g_sio.holding_full = 1;
    g_sio.holding_time = NowNs();
    Advance();
}

void ServiceInterrupt() {
    g_sio.interrupt_flag = 1;
    if (g_sio.errors & 0x38) {
        EmptyFifoAsLost();
        g_sio.async_read_active = 0;
        g_sio.errors = 0;
        TransmitterIdle();
        g_sio.control = 0;
        g_sio.mode = g_sio.programmed_mode;
        g_sio.reload = g_sio.programmed_reload;
        g_sio.interrupt_flag = 0;
        Deliver(SIO_EVENT_ERROR);
        return;
    }
    if (g_sio.async_read_active && g_sio.async_read_left > 0 && g_sio.fifo_count > 0) {
        const int32_t chunk = ChunkOfControl(g_sio.control);
        const int32_t n = TakeChunk(g_sio.async_read_destination, g_sio.async_read_left, chunk);
        g_sio.async_read_destination += n;
        g_sio.async_read_left -= chunk < g_sio.async_read_left ? chunk : g_sio.async_read_left;
        if (g_sio.async_read_left == 0) {
            // The read has what it asked for: like a synchronous read's end,
            // request-to-send drops, so that the other side sends nothing
            // more until the next read asks for it.
            g_sio.async_read_active = 0;
            g_sio.control &= (uint16_t)~(kCtlRts | kCtlRxIrq);
            Deliver(SIO_EVENT_READ_DONE);
        }
        g_sio.control ^= kCtlDtr;
        g_sio.chunks_read++;
    }
    if (g_sio.async_write_active && !g_sio.holding_full && Dsr() == g_sio.async_write_dsr_level) {
        if (g_sio.async_write_left > 0) {
            g_sio.async_write_dsr_level ^= 1;
            HandToHolding(*g_sio.async_write_source++);
            g_sio.async_write_left--;
            g_sio.control |= kCtlTxIrq;
        } else {
            g_sio.async_write_active = 0;
            Deliver(SIO_EVENT_WRITE_DONE);
        }
    }
    g_sio.control &= (uint16_t)~(kCtlAck | kCtlReset);
    g_sio.errors = 0;
    g_sio.interrupt_flag = 0;
}

// ---- The port's clock step ----

void RunTransmitter(uint64_t now) {
    for (;;) {
        if (!g_sio.shifting && g_sio.holding_full) {
            if (!LineOpen()) {
                g_sio.transmit_blocked = 1;
                return;
            }
            const uint64_t start = g_sio.transmit_blocked ? now
                                   : g_sio.shift_end > g_sio.holding_time ? g_sio.shift_end
                                                                          : g_sio.holding_time;
            g_sio.transmit_blocked = 0;
            g_sio.shift_byte = g_sio.holding_byte;
            g_sio.holding_full = 0;
            g_sio.shifting = 1;
            g_sio.shift_end = start + CharacterNs();
        }
        if (g_sio.shifting && now >= g_sio.shift_end) {
            // A read that closed while the byte was on the line (its window
            // full, or given up) does not get it: the byte waits for the next.
            if (!LineOpen()) {
                g_sio.transmit_blocked = 1;
                return;
            }
            g_sio.shifting = 0;
            if (Nubo_LinkSend(LINK_MSG_RAW, &g_sio.shift_byte, 1)) g_sio.bytes_sent++;
            continue;
        }
        return;
    }
}

void Advance() {
    if (g_sio.advancing) return;
    g_sio.advancing = 1;
    DrainEvents();
    const uint64_t now = NowNs();
    while (g_sio.ring_count > 0 && g_sio.ring[g_sio.ring_head].time_ns <= now) {
        if (ReceiveCondition()) ServiceInterrupt();
        SyncTake();
        const uint8_t byte = g_sio.ring[g_sio.ring_head].byte;
        g_sio.ring_head = (g_sio.ring_head + 1) % kRingSize;
        g_sio.ring_count--;
        g_sio.bytes_received++;
        if (!(g_sio.control & kCtlRxEnable)) {
            g_sio.bytes_lost++;
        } else if (g_sio.fifo_count >= kFifoSize) {
            g_sio.bytes_lost++;
            g_sio.errors |= SIO_STAT_OVERRUN;
        } else {
            g_sio.fifo[g_sio.fifo_count++] = byte;
        }
    }
    for (int i = 0; i < 8 && ReceiveCondition(); ++i) ServiceInterrupt();
    SyncTake();
    RunTransmitter(now);
    g_sio.advancing = 0;
}

void Reschedule() {
    uint64_t due = 0;
    if (g_sio.ring_count > 0) due = g_sio.ring[g_sio.ring_head].time_ns;
    // A byte held on the line waits for the other side's next line state.
    if (g_sio.shifting && !g_sio.transmit_blocked && (due == 0 || g_sio.shift_end < due)) due = g_sio.shift_end;
    if (due) {
        const uint64_t due_us = (due + 999) / 1000;
        if (due_us != g_sio.scheduled_us) {
            if (g_sio.scheduled_us) Nubo_KernelCancel(Worker);
            g_sio.scheduled_us = due_us;
            Nubo_KernelPostAt(due_us, Worker);
        }
    } else if (g_sio.scheduled_us) {
        Nubo_KernelCancel(Worker);
        g_sio.scheduled_us = 0;
    }
    if (ReceiveCondition() || TransmitCondition()) Nubo_KernelPost(Worker);
}

bool ErrorsWhileTransferring() {
    return (g_sio.errors & 0x38) && (g_sio.async_read_active || g_sio.async_write_active);
}

void Worker(void) {
    Nubo_KernelLock();
    if (g_sio.event_lock) {
        Nubo_OsMutexLock(g_sio.event_lock);
        g_events.worker_pending = 0;
        Nubo_OsMutexUnlock(g_sio.event_lock);
    }
    g_sio.scheduled_us = 0; // a timed run has happened or is replaced below
    Advance();
    for (int i = 0; i < 64; ++i) {
        if (!ErrorsWhileTransferring() && !ReceiveCondition() && !TransmitCondition()) break;
        ServiceInterrupt();
    }
    Reschedule();
    SendLineState();
    Nubo_KernelUnlock();
}

// ---- Synchronous waits ----

enum WaitFor { kWaitTxIdle, kWaitTxReady, kWaitDsrChange, kWaitSyncRead };

bool Holds(WaitFor what, int32_t level, int32_t want) {
    switch (what) {
    case kWaitTxIdle: return !g_sio.holding_full && !g_sio.shifting;
    case kWaitTxReady: return !g_sio.holding_full;
    case kWaitDsrChange: return Dsr() != level;
    case kWaitSyncRead: return g_sio.sync_read_left < want || (g_sio.errors & 0x38);
    }
    return true;
}

// The clock of a transfer's wait: the host's, or the emulated one where the
// kernel runs on it (there every pass of the wait moves it on).
uint64_t WaitClockUs() { return Nubo_IsVideoClock() ? Nubo_KernelNowUs() : Nubo_OsNowUs(); }

// Between two looks at the port: on the host's clock a sleep until the next
// byte is due on the line, the link brings an event, or kWaitSleepUs has
// passed; on the emulated clock the other threads get their turn.
void WaitPass() {
    if (Nubo_IsVideoClock() || !g_sio.wake) {
        sched_yield();
        return;
    }
    Nubo_KernelLock();
    const uint64_t due_us = g_sio.scheduled_us;
    Nubo_KernelUnlock();
    const uint64_t now_us = Nubo_KernelNowUs();
    if (due_us && due_us <= now_us + kWaitSleepUs) {
        sched_yield(); // a byte is due on the line within the sleep's granularity
        return;
    }
    Nubo_OsCondWait(g_sio.wake, kWaitSleepUs);
}

// Waits (the kernel lock held on entry and exit, released between passes);
// false on a time-out, after the time-out event. The time-out callback is
// asked once for every poll's time that has passed (kConsolePollNs or
// kLinkedPollNs, by whether the link has a partner), with the number of
// polls so far.
bool Wait(WaitFor what, int32_t direction, int32_t level, int32_t want) {
    int32_t polls = 0;
    const uint64_t started = WaitClockUs();
    uint64_t counted_ns = 0, last = started, events_at = Nubo_OsNowUs();
    for (;;) {
        Advance();
        if (Holds(what, level, want)) return true;
        SendLineState();
        Reschedule();
        const SioTimeoutCallback callback = g_sio.timeout_callback;
        const uint64_t poll_ns = g_sio.connected ? kLinkedPollNs : kConsolePollNs;
        Nubo_KernelUnlock();
        Nubo_ChargeNanoseconds(kConsolePollNs);
        const uint64_t now = WaitClockUs();
        counted_ns += (now - last) * 1000u;
        last = now;
        bool go_on = true;
        if (!callback) {
            go_on = now - started < kUnattendedWaitUs;
        } else {
            for (; go_on && counted_ns >= poll_ns; counted_ns -= poll_ns)
                go_on = polls == INT32_MAX || callback(direction, ++polls) != 0;
        }
        if (!go_on) {
            Nubo_KernelLock();
            Deliver(SIO_EVENT_TIMEOUT);
            return false;
        }
        if (Nubo_OsNowUs() - events_at >= kWaitEventsUs) {
            events_at = Nubo_OsNowUs();
            Nubo_OsHearQuit();
        }
        WaitPass();
        Nubo_KernelLock();
    }
}

int32_t SyncWrite(const uint8_t *data, int32_t count) {
    int32_t written = 0;
    const int32_t chunk = ChunkOfControl(g_sio.programmed_control);
    while (written < count) {
        if (!Wait(kWaitTxIdle, 2, 0, 0)) return written;
        const int32_t level = Dsr();
        int32_t in_chunk = 0;
        while (in_chunk < chunk && written < count) {
            // The holding register takes one byte at a time.
            if (!Wait(kWaitTxReady, 2, 0, 0)) return written;
            HandToHolding(data[written]);
            ++written;
            ++in_chunk;
        }
        if (in_chunk == chunk && !Wait(kWaitDsrChange, 2, level, 0)) return written - 1;
    }
    return written;
}

void EndSyncRead() {
    g_sio.control &= (uint16_t)~(kCtlAck | kCtlRts | kCtlReset);
    g_sio.sync_read_active = 0;
}

int32_t SyncRead(uint8_t *buffer, int32_t count) {
    const int64_t consumed = Consumed();
    g_sio.sync_read_window_start = (int32_t)consumed;
    g_sio.sync_read_window_end = (int32_t)(consumed + count);
    g_sio.control = (uint16_t)((g_sio.control | kCtlRts) & ~(kCtlAck | kCtlReset));
    g_sio.sync_read_destination = buffer;
    g_sio.sync_read_left = count;
    g_sio.sync_read_active = 1;
    while (g_sio.sync_read_left > 0) {
        if (g_sio.errors & 0x38) {
            EmptyFifoAsLost();
            TransmitterIdle();
            g_sio.errors = 0;
            g_sio.control &= (uint16_t)~(kCtlAck | kCtlRts | kCtlReset);
            g_sio.mode = g_sio.programmed_mode;
            g_sio.reload = g_sio.programmed_reload;
            Deliver(SIO_EVENT_ERROR);
            break;
        }
        // Waits for the next chunk (taken by the clock step as it completes).
        if (!Wait(kWaitSyncRead, 1, 0, g_sio.sync_read_left)) break;
    }
    const int32_t read = count - g_sio.sync_read_left;
    g_sio.sync_read_left = 0;
    EndSyncRead();
    return read;
}

} // namespace

// ---- Entry points ----

void SioEventLockInit(void) {
    if (!g_sio.event_lock) g_sio.event_lock = Nubo_OsMutexCreate();
    if (!g_sio.wake) g_sio.wake = Nubo_OsCondCreate();
}

void Queue(int32_t type, const void *payload, int32_t length) {
    if (!g_sio.event_lock) return;
    const uint8_t *bytes = (const uint8_t *)payload;
    if (length < 0 || (length > 0 && !bytes)) length = 0;
    int32_t offset = 0;
    do {
        const int32_t piece = length - offset > 255 ? 255 : length - offset;
        bool post = false, dropped = false;
        Nubo_OsMutexLock(g_sio.event_lock);
        if (g_events.count >= kEventSlots) {
            dropped = true;
        } else {
            SioNetEvent &e = g_events.events[(g_events.head + g_events.count) % kEventSlots];
            e.type = type;
            e.length = piece;
            if (piece > 0) memcpy(e.payload, bytes + offset, (size_t)piece);
            e.arrival_us = Nubo_KernelNowUs();
            g_events.count++;
            post = !g_events.worker_pending;
            g_events.worker_pending = 1;
        }
        Nubo_OsMutexUnlock(g_sio.event_lock);
        if (dropped) NUBO_LOG_ONCE(NUBO_LOG_WARN, "link: dropped a network event");
        if (post) Nubo_KernelPost(Worker);
        if (g_sio.wake) Nubo_OsCondSignal(g_sio.wake);
        offset += piece;
    } while (offset < length);
}

extern "C" void AddCOMB(void) {
    SioEventLockInit();
    Nubo_KernelLock();
    g_sio.programmed_control = g_sio.control = kCtlTxEnable | kCtlRxEnable;
    g_sio.programmed_mode = g_sio.mode = 0xCE;
    g_sio.programmed_reload = g_sio.reload = 216;
    EmptyFifoAsLost();
    g_sio.errors = 0;
    g_sio.interrupt_flag = 0;
    TransmitterIdle();
    g_sio.async_read_active = g_sio.async_write_active = 0;
    g_sio.async_read_left = g_sio.async_write_left = 0;
    g_sio.timeout_callback = nullptr;
    Reschedule();
    Nubo_KernelUnlock();
    Nubo_ChargeCycles(65704);
}

extern "C" SioTimeoutCallback Nubo_SioSetTimeoutCallback(SioTimeoutCallback callback) {
    Nubo_KernelLock();
    const SioTimeoutCallback old = g_sio.timeout_callback;
    g_sio.timeout_callback = callback;
    Nubo_KernelUnlock();
    return old;
}

extern "C" int32_t _comb_control(int32_t command, int32_t sub_command, int32_t argument) {
    Nubo_KernelLock();
    int32_t result = 0;
    switch (command) {
    case 0:
        switch (sub_command) {
        case 0: Advance(); result = (int32_t)Status(); break;
        case 1: result = ((g_sio.control & kCtlDtr) ? 1 : 0) | ((g_sio.control & kCtlRts) ? 2 : 0); break;
        case 2: result = g_sio.programmed_mode; break;
        case 3: result = g_sio.programmed_reload ? (int32_t)(kBaudBase / g_sio.programmed_reload) : 0; break;
        case 4: result = 1; break;
        case 5: result = argument ? g_sio.async_read_left : g_sio.async_write_left; break;
        case 6: result = argument ? g_sio.async_read_active : g_sio.async_write_active; break;
        default: break;
        }
        break;
    case 1:
        switch (sub_command) {
        case 1:
            g_sio.programmed_control = (uint16_t)((g_sio.programmed_control & ~(kCtlDtr | kCtlRts)) |
                                                  ((argument & 1) ? kCtlDtr : 0) | ((argument & 2) ? kCtlRts : 0));
            WriteControl(g_sio.programmed_control);
            break;
        case 2: g_sio.programmed_mode = g_sio.mode = (uint16_t)argument; break;
        case 3:
            if (argument <= 0 || kBaudBase % (uint32_t)argument != 0) {
                result = -1;
                break;
            }
            g_sio.programmed_reload = g_sio.reload = (uint16_t)(kBaudBase / (uint32_t)argument);
            g_sio.errors = 0;
            break;
        case 4: {
            int32_t bits = -1;
            switch (argument) {
            case 1: bits = 0x000; break;
            case 2: bits = 0x100; break;
            case 4: bits = 0x200; break;
            case 8: bits = 0x300; break;
            default: break;
            }
            if (bits < 0) {
                result = argument >= 1 && argument <= 8 ? -1 : 0;
                break;
            }
            g_sio.programmed_control = (uint16_t)((g_sio.programmed_control & ~kCtlLevel) | bits);
            WriteControl(g_sio.programmed_control);
            result = bits;
            break;
        }
        default: break;
        }
        break;
    case 2:
        switch (sub_command) {
        case 0:
            TransmitterIdle();
            EmptyFifoAsLost();
            g_sio.errors = 0;
            g_sio.control = (uint16_t)(g_sio.programmed_control & ~(kCtlAck | kCtlReset));
            g_sio.mode = g_sio.programmed_mode;
            g_sio.reload = g_sio.programmed_reload;
            break;
        case 1: g_sio.errors = 0; break;
        case 2:
            g_sio.async_write_active = 0;
            g_sio.control &= (uint16_t)~kCtlTxIrq;
            break;
        case 3:
            g_sio.async_read_active = 0;
            g_sio.control &= (uint16_t)~(kCtlRts | kCtlRxIrq);
            break;
        default: break;
        }
        break;
    case 3:
        if (sub_command == 0) {
            if (argument)
                g_sio.control |= kCtlRts;
            else
                g_sio.control &= (uint16_t)~kCtlRts;
        } else if (sub_command == 1) {
            Advance();
            result = (int32_t)(Status() & SIO_STAT_CTS);
            NoteRts();
            if (g_sio.rts_noted) g_sio.call = result ? kCallFoundUp : kCallFoundDown;
        }
        break;
    case 4:
        if (sub_command == 0) {
            // A routine's address does not fit the 32-bit argument on this
            // host: 0 removes the callback, and native code installs one with
            // Nubo_SioSetTimeoutCallback. The answer tells whether one was set.
            result = g_sio.timeout_callback ? 1 : 0;
            if (argument == 0)
                g_sio.timeout_callback = nullptr;
            else
                NUBO_LOG_ONCE(NUBO_LOG_WARN, "serial port: a time-out routine cannot be installed by address");
        }
        break;
    default: break;
    }
    NoteRts();
    Reschedule();
    SendLineState();
    Nubo_KernelUnlock();
    return result;
}

extern "C" int32_t Nubo_SioCallsCrossed(void) {
    Nubo_KernelLock();
    Advance();
    NoteRts();
    const int32_t crossed = g_sio.connected && g_sio.crossed && g_sio.gives_way ? 1 : 0;
    Nubo_KernelUnlock();
    return crossed;
}

extern "C" int32_t sio_read(void *buffer, int32_t count, int32_t asynchronous) {
    if (count < 0 || (count > 0 && !buffer)) return -1;
    Nubo_KernelLock();
    int32_t result = -1;
    if (g_sio.async_read_active) {
        result = -1;
    } else if (asynchronous) {
        const int64_t consumed = Consumed();
        g_sio.async_read_destination = (uint8_t *)buffer;
        g_sio.async_read_left = count;
        g_sio.async_read_window_start = (int32_t)consumed;
        g_sio.async_read_window_end = (int32_t)(consumed + count);
        g_sio.control |= kCtlRts | kCtlRxIrq;
        g_sio.async_read_active = 1;
        NoteRts();
        if (count == 0) {
            g_sio.async_read_active = 0;
            Deliver(SIO_EVENT_READ_DONE);
        }
        Reschedule();
        SendLineState();
        result = 0;
    } else {
        result = SyncRead((uint8_t *)buffer, count);
        NoteRts();
        Reschedule();
        SendLineState();
    }
    Nubo_KernelUnlock();
    return result;
}

extern "C" int32_t sio_write(const void *data, int32_t count, int32_t asynchronous) {
    if (count < 0 || (count > 0 && !data)) return -1;
    Nubo_KernelLock();
    int32_t result = -1;
    if (g_sio.async_write_active) {
        result = -1;
    } else if (asynchronous) {
        Advance();
        g_sio.async_write_source = (const uint8_t *)data;
        g_sio.async_write_left = count;
        g_sio.async_write_dsr_level = Dsr();
        g_sio.control |= kCtlTxIrq;
        g_sio.async_write_active = 1;
        Reschedule();
        result = 0;
    } else {
        result = SyncWrite((const uint8_t *)data, count);
        Reschedule();
        SendLineState();
    }
    Nubo_KernelUnlock();
    return result;
}
