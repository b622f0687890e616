// Memory-card device: presence and format of the two cards, the SDK's card
// requests with their timing (one 128-byte frame a field, ports served in
// turn), completion events, and the waits that card file access costs. The
// card contents themselves are host files in the card folders.
#include "sdk/libcard.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "nubo/host_file.h"
#include "nubo/kernel.h"
#include "nubo/nubo_log.h"
#include "nubo/nubo_path.h"

namespace {

// Microseconds from the card step that ends a transfer to its posted completion. The clock-only
// paths of card_file_transfer add the same delay, so both ways of timing a file agree on it.
constexpr uint64_t kPostedDelayUs = 7863;
constexpr uint32_t kStepCycles = 5400;
constexpr uint32_t kNoCardInitCycles = 74200;

// Requests are written whole before transfers_left makes them visible; the
// fields are atomics because the card step, the game's thread and the posted
// completions may look at them from different threads.
struct CardRequest {
    // Bit 4 selects the port and bits 0 and 1 pass ChannelRefused, but a request with either low
    // bit set ends in a timeout.
    std::atomic<int32_t> channel{0};
    // Non-zero means the port is busy and Queue refuses it. It is held at 1 after the last
    // transfer while a deferred completion is still to be reported.
    std::atomic<int32_t> transfers_left{0};
    // Chooses the events RaiseByMode raises: 1 for both SwCARD and HwCARD, 2 for SwCARD alone, 0
    // for a silent request that its caller waits for.
    std::atomic<int32_t> event_mode{0};
    std::atomic<int32_t> new_card_report{0};
    // Reports the completion on the card step after the last transfer, by way of
    // continuation_port.
    std::atomic<int32_t> completion_next_field{0};
    std::atomic<int32_t> posted_completion{0};
    // Set while the posted callback is outstanding. The card step then leaves the port alone, and
    // a callback that finds it cleared does nothing.
    std::atomic<int32_t> completion_posted{0};
};

struct CardState {
    std::atomic<int32_t> started{0};
    std::atomic<int32_t> last_port{0};
    // Port whose timeout the next card step reports, or -1. Noticing and reporting a timeout thus
    // take two separate steps.
    std::atomic<int32_t> timeout_port{-1};
    std::atomic<int32_t> continuation_port{-1};
    std::atomic<int32_t> accept_port{-1};
    // 0 idle, 1 waiting for the port's turn, 2 turn taken, 3 finished. The move from 2 to 3
    // happens at the start of the next card step.
    std::atomic<int32_t> accept_state{0};
    // Time of the last card step, by which the wait loops tell that vertical blanks have stopped
    // serving the cards.
    std::atomic<uint64_t> last_step_us{0};
    CardRequest request[2];
    std::atomic<int32_t> port_state[2] = {-1, -1};
    std::atomic<int32_t> instant{-1};
    std::atomic<int32_t> trace{-1};
    std::atomic<int32_t> last_channel{0};
};

CardState g_card;

// Accepts 0x00 to 0x03 and 0x10 to 0x13. For example 0x12 passes and PortOf gives port 1, while
// 0x20 or a negative number is refused.
bool ChannelRefused(int32_t chan) { return (chan & ~0x13) != 0; }
int PortOf(int32_t chan) { return (chan >> 4) & 1; }

// The environment is read once and the answer kept, -1 meaning not read yet. Any value but the
// exact word "instant" leaves the timing on.
bool Instant() {
    int32_t v = g_card.instant.load();
    if (v < 0) {
        const char *e = getenv("NUBO_CARD_TIMING");
        v = (e && strcmp(e, "instant") == 0) ? 1 : 0;
        g_card.instant.store(v);
    }
    return v != 0;
}

bool Tracing() {
    int32_t v = g_card.trace.load();
    if (v < 0) {
        const char *e = getenv("NUBO_CARD_TRACE");
        v = (e && e[0] && e[0] != '0') ? 1 : 0;
        g_card.trace.store(v);
    }
    return v != 0;
}

#define CARD_TRACE(...)                                                                                                \
    do {                                                                                                               \
        if (Tracing()) fprintf(stderr, __VA_ARGS__);                                                                   \
    } while (0)

// Port state, read once per port from the environment: 0 no card, 1 ready, 2 unformatted.
int32_t PortState(int port) {
    int32_t v = g_card.port_state[port].load();
    if (v < 0) {
        const char digit = port == 0 ? '1' : '2';
        const char *unplug = getenv("NUBO_CARD_UNPLUG");
        const char *unformatted = getenv("NUBO_CARD_UNFORMATTED");
        if (unplug && strchr(unplug, digit))
            v = 0;
        else if (unformatted && strchr(unformatted, digit))
            v = 2;
        else
            v = 1;
        g_card.port_state[port].store(v);
    }
    return v;
}

uint64_t FieldUs() { return GetVideoMode() == 1 ? 20102u : 16718u; }

// Charges emulated time without running the card step itself, so it suits costs that have no
// request behind them.
void SpendFields(uint64_t fields) {
    for (uint64_t i = 0; i < fields; ++i) Nubo_ChargeNanoseconds(FieldUs() * 1000u);
}

void RaiseByMode(int32_t mode, uint32_t spec) {
    if (mode == 1) {
        Nubo_KernelRaise(SwCARD, spec);
        Nubo_KernelRaise(HwCARD, spec);
    } else if (mode == 2) {
        Nubo_KernelRaise(SwCARD, spec);
    }
}

// Decides the outcome at reporting time, so a port state changed during the request counts. An
// unformatted card is reported as new only to a request that asked for it; other requests get a
// plain completion.
uint32_t CompletionSpec(int port) {
    CardRequest &r = g_card.request[port];
    if ((r.channel.load() & ~0x10) != 0 || PortState(port) == 0) return CARD_EV_TIMEOUT;
    if (r.new_card_report.load() && PortState(port) == 2) return CARD_EV_NEW_CARD;
    return CARD_EV_DONE;
}

void ReportCompletion(int port) {
    CardRequest &r = g_card.request[port];
    // The outcome and mode are read before transfers_left is cleared, because from then on another
    // Queue may overwrite the request. Clearing it before the events are raised lets whoever
    // reacts to them find the port free.
    const uint32_t spec = CompletionSpec(port);
    const int32_t mode = r.event_mode.load();
    r.transfers_left.store(0);
    r.completion_posted.store(0);
    Nubo_KernelChargeDispatch(kStepCycles);
    RaiseByMode(mode, spec);
}

void PostedCompletion(int port) {
    // A reset or a timeout clears the flag, which turns a callback that still arrives into a no-op
    // instead of ending a newer request.
    if (!g_card.request[port].completion_posted.load()) return;
    ReportCompletion(port);
}
void PostedCompletion0(void) { PostedCompletion(0); }
void PostedCompletion1(void) { PostedCompletion(1); }
void (*const kPosted[2])(void) = {PostedCompletion0, PostedCompletion1};

// Completions of file transfers timed by the clock alone. Each transfer gets
// its own entry, so a second transfer never moves the first one's completion:
// the one posted callback raises every completion that is due and is posted
// again for the earliest one left.
struct ClockTimed {
    uint64_t deadline;
    int count; // completions due at this deadline
};
constexpr int kClockTimedMax = 32;
ClockTimed g_clock_timed[kClockTimedMax];
int g_clock_timed_count;

void ClockTimedDone(void);

// Needs the kernel lock held, since it scans the shared table. With no entries left it posts
// nothing.
void PostEarliestClockTimed() {
    if (g_clock_timed_count == 0) return;
    uint64_t earliest = g_clock_timed[0].deadline;
    for (int i = 1; i < g_clock_timed_count; ++i)
        if (g_clock_timed[i].deadline < earliest) earliest = g_clock_timed[i].deadline;
    Nubo_KernelPostAt(earliest, ClockTimedDone);
}

// The due entries are counted and removed under the lock, but their events are raised after it is
// released. The next deadline is posted before that, so completions still waiting keep their
// callback.
void ClockTimedDone(void) {
    Nubo_KernelLock();
    const uint64_t now = Nubo_KernelNowUs();
    int due = 0;
    for (int i = 0; i < g_clock_timed_count;) {
        if (g_clock_timed[i].deadline <= now) {
            due += g_clock_timed[i].count;
            // The last entry fills the hole and i stays put, so the moved entry is checked too.
            // The order of the table therefore carries no meaning.
            g_clock_timed[i] = g_clock_timed[--g_clock_timed_count];
        } else {
            ++i;
        }
    }
    PostEarliestClockTimed();
    Nubo_KernelUnlock();
    for (int i = 0; i < due; ++i) Nubo_KernelRaise(SwCARD, CARD_EV_DONE);
}

void AddClockTimed(uint64_t deadline) {
    Nubo_KernelLock();
    if (g_clock_timed_count < kClockTimedMax) {
        g_clock_timed[g_clock_timed_count++] = {deadline, 1};
    } else {
        // Full: the latest entry takes this completion too, at the later of the two times.
        NUBO_LOG_ONCE(NUBO_LOG_WARN, "too many card transfers in flight: some completions come late");
        ClockTimed *latest = &g_clock_timed[0];
        for (int i = 1; i < g_clock_timed_count; ++i)
            if (g_clock_timed[i].deadline > latest->deadline) latest = &g_clock_timed[i];
        if (deadline > latest->deadline) latest->deadline = deadline;
        // The count keeps one event for each transfer even when several share an entry, so a full
        // table delays completions but loses none.
        ++latest->count;
    }
    PostEarliestClockTimed();
    Nubo_KernelUnlock();
}

// Takes the port for one request, or returns false and changes nothing while an earlier one is
// unfinished. The card step does the rest: it counts transfers down on the port's turns.
bool Queue(int port, int32_t chan, int32_t transfers, int32_t event_mode, int32_t new_card_report,
           int32_t next_field, int32_t posted) {
    CardRequest &r = g_card.request[port];
    if (r.transfers_left.load() != 0) return false;
    r.channel.store(chan);
    r.event_mode.store(event_mode);
    r.new_card_report.store(new_card_report);
    r.completion_next_field.store(next_field);
    r.posted_completion.store(posted);
    r.completion_posted.store(0);
    r.transfers_left.store(transfers);
    g_card.last_channel.store(chan);
    return true;
}

// One wait step: 64 us of emulated time in the audio-clocked mode; on the
// wall clock a sleep of 1 ms, a small part of the field whose vertical blank
// moves the transfers on.
void IdleStep() { Nubo_KernelIdleNanoseconds(Nubo_IsVideoClock() ? 64000u : 1000000u); }

// Waits, spending emulated time a step at a time; when the clock does not
// move or no vertical blank served the cards for 1.5 fields, the step runs here.
template <typename Done>
void WaitUntil(Done done) {
    // Stopping the card system also ends the wait, so a return does not prove that the condition
    // holds.
    while (g_card.started.load() && !done()) {
        const uint64_t before = Nubo_KernelNowUs();
        IdleStep();
        const uint64_t now = Nubo_KernelNowUs();
        // One and a half fields is 25077 us for a 16718 us field. A vertical blank that is merely
        // a little late does not trigger an extra step.
        const uint64_t limit = FieldUs() * 3 / 2;
        if (now == before || now - g_card.last_step_us.load() > limit) {
            card_vblank_step();
            g_card.last_step_us.store(now);
        }
    }
}

void WaitRequest(int port) {
    WaitUntil([port] { return g_card.request[port].transfers_left.load() == 0; });
}

// Callbacks are cancelled before the requests are cleared, so an old completion cannot reach a
// request queued afterwards. The step time is set to now, which keeps the first wait from seeing
// an overdue step. Port states, the last channel and the clock-timed completions are left as they
// are.
void ResetState(int32_t started) {
    Nubo_KernelCancel(kPosted[0]);
    Nubo_KernelCancel(kPosted[1]);
    for (CardRequest &r : g_card.request) {
        r.transfers_left.store(0);
        r.channel.store(0);
        r.event_mode.store(0);
        r.new_card_report.store(0);
        r.completion_next_field.store(0);
        r.posted_completion.store(0);
        r.completion_posted.store(0);
    }
    g_card.accept_port.store(-1);
    g_card.accept_state.store(0);
    g_card.timeout_port.store(-1);
    g_card.continuation_port.store(-1);
    g_card.last_step_us.store(Nubo_KernelNowUs());
    g_card.started.store(started);
}

} // namespace

extern "C" {

void card_state_init(void) { ResetState(0); }
void card_state_start(void) { ResetState(1); }
void card_state_stop(void) { ResetState(0); }

void InitCARD(int32_t) {
    EnterCriticalSection();
    card_state_init();
    ExitCriticalSection();
}

int32_t StartCARD(void) {
    EnterCriticalSection();
    card_state_start();
    ExitCriticalSection();
    return 1;
}

int32_t StopCARD(void) {
    card_state_stop();
    return 1;
}

int32_t _bu_init(void) {
    char mapped[4096];
    Nubo_MapPath(mapped, "bu00:*", sizeof mapped);
    Nubo_MapPath(mapped, "bu10:*", sizeof mapped);
    if (Instant() || !g_card.started.load()) return 1;
    for (int port = 0; port < 2; ++port) {
        if (g_card.request[port].transfers_left.load() != 0) continue;
        // Runs 37 silent transfers on channel 0x00 or 0x10. A port gets every other field, so this
        // takes 73 or 74 fields if no other report uses one up. Without a card the request times
        // out early and the fixed cycle cost is added instead.
        Queue(port, port << 4, 37, 0, 1, 0, 0);
        WaitRequest(port);
        if (PortState(port) == 0) Nubo_ChargeCycles(kNoCardInitCycles);
    }
    return 1;
}

// Gives at once the result that the timed path would reach: a low channel bit or a missing card is
// a timeout, and an unformatted card is new only for a directory load.
static uint32_t InstantSpec(int32_t chan, bool directory) {
    const int port = PortOf(chan);
    if ((chan & 3) != 0 || PortState(port) == 0) return CARD_EV_TIMEOUT;
    if (directory && PortState(port) == 2) return CARD_EV_NEW_CARD;
    return CARD_EV_DONE;
}

// Returns 1 when the request was accepted, not when it succeeded; the outcome comes as an event. A
// refused channel or a busy port gives 0. In instant mode the events are raised before the return.
int32_t _card_info(int32_t chan) {
    if (ChannelRefused(chan)) return 0;
    if (Instant()) {
        g_card.last_channel.store(chan);
        RaiseByMode(1, InstantSpec(chan, false));
        return 1;
    }
    return Queue(PortOf(chan), chan, 1, 1, 0, 0, 0) ? 1 : 0;
}

int32_t _card_load(int32_t chan) {
    if (ChannelRefused(chan)) return 0;
    if (Instant()) {
        g_card.last_channel.store(chan);
        RaiseByMode(1, InstantSpec(chan, true));
        return 1;
    }
    // The 36 transfers are followed by one more field before the completion. On an unformatted
    // card the request ends at the port's first turn with the new-card event.
    return Queue(PortOf(chan), chan, 36, 1, 1, 1, 0) ? 1 : 0;
}

// Neither the block number nor the buffer is used: the call has the timing and events of a
// _card_info request and stores no data.
int32_t _card_write(int32_t chan, int32_t, const uint8_t *) { return _card_info(chan); }
int32_t _card_write2(int32_t chan, int32_t block, const uint8_t *buffer) { return _card_write(chan, block, buffer); }

void _new_card(void) {}

int32_t _card_clear(int32_t chan) {
    _new_card();
    return _card_write(chan, 63, nullptr);
}

// Blocks for the whole format, 149 fields or about 2.5 s at 16718 us each, and raises no event.
// The port becomes ready only when my_format returns 1; otherwise its state stays as it was.
int32_t _card_format(int32_t chan) {
    if (chan != 0x00 && chan != 0x10) return 0;
    const int port = PortOf(chan);
    if (PortState(port) == 0) return 0;
    if (!Instant()) SpendFields(149);
    const int32_t result = my_format(port == 0 ? "bu00:" : "bu10:");
    if (result == 1) g_card.port_state[port].store(1);
    return result;
}

int32_t _card_chan(void) { return g_card.last_channel.load(); }

int32_t _card_sector_write(int32_t chan, int32_t, CardFrame *frame) {
    if (frame) {
        uint8_t x = 0;
        // Byte 127 becomes the XOR of the 127 bytes before it. This is done before the channel
        // check, so the caller's frame changes even when the call returns 0.
        for (int i = 0; i < 127; ++i) x ^= frame->bytes[i];
        frame->bytes[127] = x;
    }
    if (ChannelRefused(chan)) return 0;
    const int port = PortOf(chan);
    for (int attempt = 0; attempt < 8; ++attempt) {
        bool ok = true;
        // Each sector costs two silent one-transfer requests, waited for in turn. An attempt fails
        // when the port is already busy, and after eight such attempts the call returns 0.
        for (int half = 0; half < 2 && ok; ++half) {
            if (!Queue(port, chan, 1, 0, 0, 0, 0)) {
                NUBO_LOGE("card read error\n");
                ok = false;
                break;
            }
            WaitRequest(port);
        }
        if (ok) return 1;
    }
    return 0;
}

// Advances the cards by one field and does at most one thing: report a deferred completion, report
// a timeout, or serve one port. The reports return before last_port is flipped, so they use up a
// field without costing the next port its turn.
void card_vblank_step(void) {
    if (!g_card.started.load()) return;
    const uint64_t now = Nubo_KernelNowUs();
    g_card.last_step_us.store(now);
    int32_t expected = 2;
    // Finishes an accept whose turn was taken on the previous step, so it lasts one field beyond
    // that turn.
    g_card.accept_state.compare_exchange_strong(expected, 3);

    const int32_t cont = g_card.continuation_port.exchange(-1);
    if (cont >= 0) {
        ReportCompletion(cont);
        return;
    }
    const int32_t timeout = g_card.timeout_port.exchange(-1);
    if (timeout >= 0) {
        CARD_TRACE("card: vblank port %d times out\n", timeout);
        CardRequest &r = g_card.request[timeout];
        const int32_t mode = r.event_mode.load();
        r.transfers_left.store(0);
        r.completion_posted.store(0);
        Nubo_KernelChargeDispatch(kStepCycles);
        RaiseByMode(mode, CARD_EV_TIMEOUT);
        return;
    }
    const int p = g_card.last_port.load() ^ 1;
    g_card.last_port.store(p);
    CardRequest &r = g_card.request[p];
    CARD_TRACE("card: vblank port %d transfers %d raw %d\n", p, r.transfers_left.load(), g_card.accept_state.load());
    // The accept uses up this turn, so a request queued on the same port waits for the next one,
    // two fields later.
    if (g_card.accept_state.load() == 1 && g_card.accept_port.load() == p) {
        g_card.accept_state.store(2);
        return;
    }
    if (r.transfers_left.load() == 0 || r.completion_posted.load()) return;

    const int32_t chan = r.channel.load();
    // The failure is only noted here. The request stays busy until the next step reports the
    // timeout.
    if ((chan & 3) != 0 || chan > 31 || PortState(p) == 0) {
        g_card.timeout_port.store(p);
        return;
    }
    if (PortState(p) == 2 && r.new_card_report.load()) {
        r.completion_next_field.store(0);
        r.transfers_left.store(0);
    } else {
        // fetch_sub returns the old value, so 36 gives 35 left and the step ends there; a count of
        // 1 gives 0 and goes on to the completion.
        const int32_t left = r.transfers_left.fetch_sub(1) - 1;
        if (left > 0) return;
        if (r.completion_next_field.load()) {
            // Back to 1 so the port still looks busy; at 0, a waiter would return and Queue would
            // accept a request before this one was reported.
            r.transfers_left.store(1);
            g_card.continuation_port.store(p);
            return;
        }
    }
    if (r.posted_completion.load()) {
        r.transfers_left.store(1);
        r.completion_posted.store(1);
        Nubo_KernelPostAt(now + kPostedDelayUs, kPosted[p]);
    } else {
        ReportCompletion(p);
    }
}

int32_t card_port_state(int32_t port) {
    if (port < 0 || port > 1) return 0;
    return PortState(port);
}

// Replaces what the environment said. A negative state makes PortState read the environment again.
void card_set_port_state(int32_t port, int32_t state) {
    if (port >= 0 && port <= 1) g_card.port_state[port].store(state);
}

void card_set_instant(int32_t flag) { g_card.instant.store(flag ? 1 : 0); }

// Only one accept can be open for both ports together; a second start returns 0 until
// card_accept_sync has collected the first. With instant timing or a stopped card system it starts
// out finished.
int32_t card_accept_start(int32_t chan) {
    if (ChannelRefused(chan) || g_card.accept_port.load() != -1) return 0;
    g_card.accept_port.store(PortOf(chan));
    g_card.accept_state.store((Instant() || !g_card.started.load()) ? 3 : 1);
    return 1;
}

// Returns -1 with no accept open, 0 while one is pending and wait is zero, and 1 once it has
// ended. Returning 1 also frees it for the next start.
int32_t card_accept_sync(int32_t wait) {
    if (g_card.accept_port.load() == -1) return -1;
    if (wait)
        WaitUntil([] { return g_card.accept_state.load() == 3; });
    else if (g_card.accept_state.load() != 3)
        return 0;
    // A stopped card system ends the wait at once.
    g_card.accept_port.store(-1);
    g_card.accept_state.store(0);
    return 1;
}

// Costs the wait for the port's turn plus the posted delay, and raises no event. If the port is
// busy it returns without waiting.
void card_access_wait(int32_t chan) {
    if (Instant() || ChannelRefused(chan)) return;
    const int port = PortOf(chan);
    if (Queue(port, chan, 1, 0, 0, 0, 1)) WaitRequest(port);
}

void card_file_transfer(int32_t chan, int32_t bytes, int32_t async) {
    if (Instant()) {
        if (async) Nubo_KernelRaise(SwCARD, CARD_EV_DONE);
        return;
    }
    // Rounds up to whole 128-byte frames and adds one: 8192 bytes give 65, and zero or negative
    // sizes give 1.
    const uint64_t frames = (uint64_t)((bytes < 0 ? 0 : bytes) + 127) / 128 + 1;
    const int port = PortOf(chan);
    if (g_card.started.load() && !ChannelRefused(chan) && g_card.request[port].transfers_left.load() == 0) {
        Queue(port, chan, (int32_t)frames, async ? 2 : 0, 0, 0, 1);
        if (!async) WaitRequest(port);
        return;
    }
    if (async) {
        // Used when the port cannot take a request. The field count is doubled because a port is
        // served every other field: 65 frames take 130 fields plus the posted delay.
        AddClockTimed(Nubo_KernelNowUs() + kPostedDelayUs + 2 * frames * FieldUs());
    } else {
        Nubo_ChargeNanoseconds(kPostedDelayUs * 1000u);
        SpendFields(2 * frames);
    }
}

void card_file_delay(void) {
    if (!Instant()) SpendFields(8);
}

int32_t card_identity(int32_t value) { return value; }

// Makes at most one wait step and returns 1 once the port is free, so the caller can do work
// between steps. Unlike WaitUntil it does not look at whether the card system was started.
int32_t card_wait_step(int32_t port) {
    port &= 1;
    if (g_card.request[port].transfers_left.load() == 0) return 1;
    const uint64_t before = Nubo_KernelNowUs();
    IdleStep();
    const uint64_t now = Nubo_KernelNowUs();
    if (now == before || now - g_card.last_step_us.load() > FieldUs() * 3 / 2) {
        card_vblank_step();
        // Stored here as well because card_vblank_step returns before noting the time when the
        // card system is stopped.
        g_card.last_step_us.store(now);
    }
    return g_card.request[port].transfers_left.load() == 0 ? 1 : 0;
}

void card_wait_done(int32_t port) { WaitRequest(port & 1); }

} // extern "C"
