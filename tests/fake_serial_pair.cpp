// Two serial devices on one cable for the race session's tests (see the header).
#include "fake_serial_pair.h"

#include <string.h>

#include <deque>

#include "game/core/frame_loop.h"
#include "game/game_globals.h"
#include "game/modes/serial_link/serial_link_session.h"
#include "game/race/controls.h"
#include "game/race/race_control.h"
#include "nubo/kernel.h"
#include "nubo/libcomb.h"
#include "nubo/link_net.h"
#include "nubo/nubo_file.h"
#include "sdk/libgpu.h"

// The words the session shares with the game core, as the test's own. A
// test on the mode harness (FAKE_SERIAL_PAIR_ON_MODE_HARNESS) has the game
// core's words from the harness and links the runtime's kernel and graphics
// library: there the fakes of their calls take the names the linker's wrap
// gives them.
#ifdef FAKE_SERIAL_PAIR_ON_MODE_HARNESS
#define FAKE_RUNTIME(name) __wrap_##name
#else
#define FAKE_RUNTIME(name) name
extern "C" {
int32_t race_phase;
int32_t video_60hz;
uint16_t job_mode;
uint16_t job_state;
uint16_t job_arg;
int32_t ModeFrame;
}
#endif
extern "C" {
car_control link_out_controls[2];
car_control link_own_controls[2];
car_control link_peer_controls[2];
}

// A field passes on the kernel's clock too: the session's waits for the
// other console are bounded by that clock (on the mode harness it is the
// emulated one; elsewhere the cable keeps its own).
#ifdef FAKE_SERIAL_PAIR_ON_MODE_HARNESS
static void PassAField() { Nubo_ChargeNanoseconds(video_60hz ? 16683333 : 20000000); }
#else
static uint64_t g_fields_50hz, g_fields_60hz; // fields passed at each rate
// Fields are counted per rate and converted as a total, so rounding does not pile up: three fields
// at 60 Hz give 50000 us, where adding 16666 each time would give 49998. Reset leaves these
// counters alone, so the clock does not run backwards between tests.
static void PassAField() { ++(video_60hz ? g_fields_60hz : g_fields_50hz); }
extern "C" uint64_t Nubo_KernelNowUs(void) { return 1000000 + g_fields_50hz * 20000 + g_fields_60hz * 1000000 / 60; }
#endif

namespace fakesio {
namespace {

constexpr int kFiles = 16;
constexpr int kEvents = 16;
constexpr uint32_t kReadDone = 0x0400;

struct InFlight {
    uint8_t bytes[LINK_PACKET_BYTES];
    // The tick (g.now) from which the packet may be delivered.
    uint64_t due;
};

struct Port {
    bool dtr = false, rts = false;
    bool read_open = false;
    // The reader's own buffer, filled later by Deliver, so it must stay valid until the read
    // completes or is cancelled.
    uint8_t *read_destination = nullptr;
    std::deque<InFlight> inbox; // packets on the way to this side
    bool writes_blocked = false;
    int32_t last_wait_steps = 0;
    bool error_pending = false;
    SioTimeoutCallback callback = nullptr;
    int display_mask = 1;
    int32_t baud = 0, level = 0;
    int vsyncs = 0;
    std::vector<std::string> control_log;
    std::vector<std::vector<uint8_t>> written;
};

// What each side keeps while the other runs.
struct Saved {
    // The code under test keeps its state in globals, of which there is one set for two consoles;
    // each side's copy rests here while the other side runs.
    LinkSession session;
    car_control out[2], own[2], peer[2];
    uint16_t job_mode, job_state, job_arg;
    int32_t mode_frame, race_phase;
};

struct EventSlot {
    // fired stays set until TestEvent reads it, so a completion is not lost if nobody polls at
    // that moment.
    bool open = false, enabled = false, fired = false;
    int side = 0;
    uint32_t spec = 0;
    NuboCallback handler = nullptr;
};

struct FileSlot {
    bool open = false;
    int side = 0;
    int32_t flags = 0;
};

struct Pair {
    Port port[2];
    Saved saved[2];
    EventSlot events[kEvents];
    FileSlot files[kFiles];
    int current = 0;
    uint64_t now = 0;
    // Decides what happens to each accepted write; when empty, the default Fate applies.
    std::function<Fate(int, const uint8_t *)> fate;
    std::function<void(int)> vsync_hook;
    int fail_file = 0, fail_event = 0, files_opened = 0, events_opened = 0;
    int32_t link_state = LINK_STATUS_CONNECTED;
};

// The whole cable. Calls act on the side in g.current, so a test switches with Activate, runs that
// side's code, and moves packet time on with Tick.
Pair g;

Saved Pristine() {
    Saved s = {};
    s.session = LinkSession{};
    s.session.link_rx_prev_slot = 7;
    // Closed handles must be -1, since 0 is the first handle file_open gives out.
    s.session.link_read_handle = s.session.link_write_handle = -1;
    s.session.link_read_event = s.session.link_error_event = -1;
    return s;
}

// Save and Load must cover the same words: one missing from either would leak from one console
// into the other.
void Save(Saved &s) {
    s.session = link_session;
    memcpy(s.out, link_out_controls, sizeof s.out);
    memcpy(s.own, link_own_controls, sizeof s.own);
    memcpy(s.peer, link_peer_controls, sizeof s.peer);
    s.job_mode = job_mode;
    s.job_state = job_state;
    s.job_arg = job_arg;
    s.mode_frame = ModeFrame;
    s.race_phase = race_phase;
}

void Load(const Saved &s) {
    link_session = s.session;
    memcpy(link_out_controls, s.out, sizeof s.out);
    memcpy(link_own_controls, s.own, sizeof s.own);
    memcpy(link_peer_controls, s.peer, sizeof s.peer);
    job_mode = s.job_mode;
    job_state = s.job_state;
    job_arg = s.job_arg;
    ModeFrame = s.mode_frame;
    race_phase = s.race_phase;
}

Port &Me() { return g.port[g.current]; }
Port &Other() { return g.port[1 - g.current]; }

// The current side's pending serial error: its handler runs now.
void RunErrors() {
    Port &p = Me();
    if (!p.error_pending) return;
    // Cleared before the handlers run, so a handler that comes back here does not start itself
    // again. With no enabled handler the error is simply used up.
    p.error_pending = false;
    for (EventSlot &e : g.events)
        if (e.open && e.enabled && e.side == g.current && e.spec == 0x8000 && e.handler) e.handler();
}

// Hands the current side's open read the first packet that is due.
void Deliver() {
    Port &p = Me();
    // Only the front packet is looked at, so order on the cable holds: with the front due at tick
    // 5 and the next at 3, nothing arrives at tick 4.
    if (!p.read_open || p.inbox.empty() || p.inbox.front().due > g.now) return;
    memcpy(p.read_destination, p.inbox.front().bytes, LINK_PACKET_BYTES);
    p.inbox.pop_front();
    // One read takes one packet; the next packet waits in the inbox until file_read is called
    // again.
    p.read_open = false;
    for (EventSlot &e : g.events)
        if (e.open && e.enabled && e.side == g.current && e.spec == kReadDone) e.fired = true;
}

EventSlot *EventOf(uint32_t handle) {
    // A handle is the base in the top byte with the slot index in the low 16 bits. A closed slot
    // gives null, as a foreign handle does.
    if ((handle & 0xFF000000u) != NUBO_EVENT_HANDLE_BASE) return nullptr;
    const uint32_t i = handle & 0xFFFFu;
    return i < (uint32_t)kEvents && g.events[i].open ? &g.events[i] : nullptr;
}

FileSlot *FileOf(int32_t handle) {
    return handle >= 0 && handle < kFiles && g.files[handle].open ? &g.files[handle] : nullptr;
}

} // namespace

void Reset() {
    g = Pair();
    g.saved[0] = g.saved[1] = Pristine();
    // Side 0 is current after a reset, so its fresh state goes into the globals at once; side 1's
    // is loaded by its first Activate.
    Load(g.saved[0]);
}

void Activate(int side) {
    if (side == g.current) return;
    // The order matters: the outgoing globals are saved before the switch, and errors raised
    // meanwhile run only after the load, so that the handler sees its own side's session.
    Save(g.saved[g.current]);
    g.current = side;
    Load(g.saved[side]);
    RunErrors();
}

int Current() { return g.current; }
// Ticks time the packets only; the clock that PassAField moves is separate.
void Tick() { ++g.now; }
uint64_t Now() { return g.now; }
void SetFate(std::function<Fate(int, const uint8_t *)> fate) { g.fate = std::move(fate); }

// Puts a packet straight into the inbox: no open read is needed, no fate is applied and Written
// does not show it. The packet must have LINK_PACKET_BYTES bytes.
void Inject(int to_side, const uint8_t *packet, int delay) {
    InFlight f;
    memcpy(f.bytes, packet, LINK_PACKET_BYTES);
    f.due = g.now + (uint64_t)delay;
    g.port[to_side].inbox.push_back(f);
}

const std::vector<std::vector<uint8_t>> &Written(int from_side) { return g.port[from_side].written; }

void SetLines(int side, bool dtr, bool rts) {
    g.port[side].dtr = dtr;
    g.port[side].rts = rts;
}
bool Rts(int side) { return g.port[side].rts; }
bool Dtr(int side) { return g.port[side].dtr; }
bool ReadOpen(int side) { return g.port[side].read_open; }
void BlockWrites(int side, bool blocked) { g.port[side].writes_blocked = blocked; }
int32_t LastWaitSteps(int side) { return g.port[side].last_wait_steps; }

void SerialError(int side) {
    Port &p = g.port[side];
    // An error costs the side its open read and the packet at the front. For the side that is not
    // running, the handler waits until Activate.
    p.read_open = false;
    if (!p.inbox.empty()) p.inbox.pop_front();
    p.error_pending = true;
    if (side == g.current) RunErrors();
}

void FailOpen(int nth_file, int nth_event) {
    // Counted from 1 over the opens since Reset, not since this call; 0 fails none, because the
    // counters are raised before they are compared.
    g.fail_file = nth_file;
    g.fail_event = nth_event;
}

int OpenFiles() {
    int n = 0;
    for (const FileSlot &f : g.files) n += f.open;
    return n;
}

int OpenEvents() {
    int n = 0;
    for (const EventSlot &e : g.events) n += e.open;
    return n;
}

void SetLinkState(int32_t state) { g.link_state = state; }
void OnVSync(std::function<void(int)> hook) { g.vsync_hook = std::move(hook); }
int VSyncs(int side) { return g.port[side].vsyncs; }
void PassFields(int n) {
    // Moves the clock without a VSync, so neither the field counts nor the hook are touched.
    for (int i = 0; i < n; ++i) PassAField();
}
int DisplayMask(int side) { return g.port[side].display_mask; }
int32_t Baud(int side) { return g.port[side].baud; }
int32_t ReceiveLevel(int side) { return g.port[side].level; }
bool WaitCallbackSet(int side) { return g.port[side].callback != nullptr; }
std::vector<std::string> &ControlLog(int side) { return g.port[side].control_log; }

} // namespace fakesio

using fakesio::g;

extern "C" {

int32_t psx_comb_control(int32_t command, int32_t sub, int32_t argument) {
    fakesio::Port &p = fakesio::Me();
    const fakesio::Port &o = fakesio::Other();
    p.control_log.push_back(std::to_string(command) + "." + std::to_string(sub) + "." + std::to_string(argument));
    // Command and sub-command make one hex number: 0x13 is command 1, sub 3.
    switch (command * 16 + sub) {
    // The lines cross in the cable: a side reads the other side's DTR and RTS here, not its own.
    case 0x00: return (o.dtr ? 0x080 : 0) | (o.rts ? 0x100 : 0);
    case 0x11:
        // Bit 0 is DTR and bit 1 is RTS, so an argument of 3 raises both and 0 drops both.
        p.dtr = (argument & 1) != 0;
        p.rts = (argument & 2) != 0;
        return 0;
    case 0x13: p.baud = argument; return 0;
    case 0x14: p.level = argument; return 0;
    case 0x20: return 0; // the port's receive state: nothing of it is modelled
    case 0x23:
        // Cancels the read without touching the inbox: packets already on the way are still there
        // for the next read.
        p.read_open = false;
        p.rts = false;
        return 0;
    case 0x30: p.rts = argument != 0; return 0;
    case 0x31: return o.rts ? 1 : 0;
    case 0x40:
        // Only the removal is acted on here; a callback is installed through
        // Nubo_SioSetTimeoutCallback.
        if (argument == 0) p.callback = nullptr;
        return 0;
    case 0x50: return 0;
    default: return 0;
    }
}

SioTimeoutCallback Nubo_SioSetTimeoutCallback(SioTimeoutCallback callback) {
    const SioTimeoutCallback old = fakesio::Me().callback;
    fakesio::Me().callback = callback;
    return old;
}

int32_t file_open(const char *path, int32_t flags) {
    if (strcmp(path, "sio:") != 0) return -1;
    // Counted after the path check, so only opens of the serial device move towards the scripted
    // failure.
    if (++g.files_opened == g.fail_file) return -1;
    for (int32_t i = 0; i < fakesio::kFiles; ++i) {
        if (g.files[i].open) continue;
        g.files[i] = fakesio::FileSlot{true, g.current, flags};
        return i;
    }
    return -1;
}

int32_t file_close(int32_t handle) {
    fakesio::FileSlot *f = fakesio::FileOf(handle);
    if (!f) return -1;
    f->open = false;
    return 0;
}

int32_t file_read(int32_t handle, void *buffer, int32_t count) {
    fakesio::FileSlot *f = fakesio::FileOf(handle);
    fakesio::Port &p = fakesio::Me();
    // Reading takes the handle's own side, the exact flags and packet size, and no read already
    // open; anything else is refused with -1 and changes nothing.
    if (!f || f->side != g.current || f->flags != 0x8001 || count != LINK_PACKET_BYTES || p.read_open) return -1;
    p.read_open = true;
    p.read_destination = (uint8_t *)buffer;
    // The read returns at once and raises RTS to show the other side that it can send. The data
    // comes later, when this side polls with TestEvent.
    p.rts = true;
    return 0;
}

int32_t file_write(int32_t handle, const void *data, int32_t count) {
    fakesio::FileSlot *f = fakesio::FileOf(handle);
    fakesio::Port &p = fakesio::Me();
    fakesio::Port &o = fakesio::Other();
    if (!f || f->side != g.current || f->flags != 2 || count != LINK_PACKET_BYTES) return -1;
    p.last_wait_steps = 0;
    // A write gets through only if the other side has a read open and nothing waiting for it. A
    // second write before the first is delivered therefore blocks, even with the read still open.
    if (p.writes_blocked || !o.read_open || !o.inbox.empty()) {
        // Nobody takes the bytes: the write waits until its callback gives up.
        for (int32_t step = 1;; ++step) {
            p.last_wait_steps = step;
            // The callback gets the step count and ends the wait by returning 0; without a
            // callback the write gives up at step 1. Both return 0, which tells a timeout from the
            // full count of a sent packet.
            if (!p.callback || p.callback(2, step) == 0) return 0;
            if (step > 10000000) return 0; // a callback that never gives up
        }
    }
    const uint8_t *bytes = (const uint8_t *)data;
    // Recorded before the fate is applied, so lost and corrupted packets appear here as they were
    // sent.
    p.written.emplace_back(bytes, bytes + count);
    const fakesio::Fate fate = g.fate ? g.fate(g.current, bytes) : fakesio::Fate{};
    if (!fate.lost) {
        fakesio::InFlight in;
        memcpy(in.bytes, bytes, LINK_PACKET_BYTES);
        // Flipping bits 0 and 5 changes the byte whatever its value: 0x00 arrives as 0x21.
        if (fate.corrupt) in.bytes[5] ^= 0x21;
        in.due = g.now + (uint64_t)fate.delay;
        o.inbox.push_back(in);
    }
    // A lost packet also returns the full count: the sender cannot tell the loss from the result.
    return count;
}

int32_t FAKE_RUNTIME(OpenEvent)(uint32_t event_class, uint32_t spec, uint32_t, NuboCallback handler) {
    if (event_class != 0xF000000Bu) return -1;
    if (++g.events_opened == g.fail_event) return -1;
    for (int i = 0; i < fakesio::kEvents; ++i) {
        if (g.events[i].open) continue;
        // The slot is overwritten whole, so no flag of an earlier event survives. The new event
        // starts disabled and gets neither completions nor errors until EnableEvent.
        g.events[i] = fakesio::EventSlot{true, false, false, g.current, spec, handler};
        return (int32_t)(NUBO_EVENT_HANDLE_BASE | (uint32_t)i);
    }
    return -1;
}

int32_t FAKE_RUNTIME(CloseEvent)(uint32_t handle) {
    fakesio::EventSlot *e = fakesio::EventOf(handle);
    if (!e) return 0;
    e->open = false;
    return 1;
}

int32_t FAKE_RUNTIME(EnableEvent)(uint32_t handle) {
    fakesio::EventSlot *e = fakesio::EventOf(handle);
    if (!e) return 0;
    e->enabled = true;
    return 1;
}

int32_t FAKE_RUNTIME(DisableEvent)(uint32_t handle) {
    fakesio::EventSlot *e = fakesio::EventOf(handle);
    if (!e) return 0;
    e->enabled = false;
    return 1;
}

int32_t FAKE_RUNTIME(TestEvent)(uint32_t handle) {
    fakesio::EventSlot *e = fakesio::EventOf(handle);
    // An event of the other side reads as not fired and keeps its flag for when that side runs.
    if (!e || e->side != g.current) return 0;
    // Polling is what drives the port: pending errors run first, then a due packet is delivered,
    // and only then is the flag read, so a packet due now is reported by this same call.
    fakesio::RunErrors();
    fakesio::Deliver();
    const bool fired = e->fired;
    // Reading clears the flag, so each completion is reported once.
    e->fired = false;
    return fired ? 1 : 0;
}


int32_t FAKE_RUNTIME(VSync)(int32_t) {
    PassAField();
    // The clock and the count move before the hook runs, so the hook sees the field as passed. The
    // number it gets is the current side's own count.
    const int n = ++fakesio::Me().vsyncs;
    if (g.vsync_hook) g.vsync_hook(n);
    return 0;
}

void FAKE_RUNTIME(SetDispMask)(int32_t on) { fakesio::Me().display_mask = on; }

int32_t Nubo_LinkGetStatusText(char *buffer, size_t size) {
    // The text is always empty; only the returned state, set by SetLinkState, carries information.
    if (buffer && size) buffer[0] = 0;
    return g.link_state;
}

} // extern "C"
