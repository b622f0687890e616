// The console kernel: events, interrupts and hooks, critical sections, the
// runtime's raised events and posted or timed callbacks, the interrupt thread
// "nubo_irq", the emulated clock and its cycle charging, the root counters
// and the random-number generator.
//
// There is no emulated processor. What the console does in an interrupt runs
// here as a plain call on whichever thread dispatches it, always with the
// recursive kernel lock held and never two at a time.
#include "nubo/kernel.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

#include "nubo/host_audio.h"
#include "nubo/host_os.h"
#include "nubo/nubo_log.h"

namespace {

// Work reaches handlers as pending interrupt bits, raised events, posted callbacks, or root
// counters and timed callbacks that fall due. KernelTimerPass serves the deadlines and then lets
// KernelDispatch drain the rest, while in_interrupt and critical hold back nested dispatches. Both
// run on the interrupt thread or, where there is none, on threads that poll; next_deadline tells
// them when a pass is worthwhile. Time is either the scaled host clock or a sample clock, for
// which charged cycles become microseconds for the audio clock and mixed samples move the time on.
// The synchronisation objects are made on first use, so no start call is needed.
constexpr int kEventSlots = 16;
constexpr int kTimedSlots = 16;
constexpr int kPostedSlots = 16;
constexpr int kRaisedSlots = 32;
constexpr int kVBlankHooks = 8;
constexpr int kInterrupts = 11;
constexpr int kDmaChannels = 7;

constexpr uint32_t kInterruptCycles = 2850;     // cost of one dispatched interrupt
constexpr uint64_t kCounterResyncUs = 200000;   // a counter this far behind restarts
constexpr uint64_t kNoDeadlineUs = 0x7FFFFFFF;  // next deadline when nothing is due
constexpr uint64_t kSampleRate = 44100;

// A function has at most one entry, because Nubo_KernelPostAt moves an existing one. Deadlines are
// in the microseconds of Nubo_KernelNowUs.
struct TimedCallback {
    uint64_t deadline;
    NuboCallback fn;
};

// A full period lasts period + period_fraction / clock microseconds. A period of 0 marks a counter
// that was never set, and the timer pass and GetRCnt skip it.
struct RootCounter {
    uint64_t period_start;
    uint64_t deadline;
    uint32_t period;
    uint32_t period_fraction;
    // Fractions carried from earlier periods, in units of 1 / clock microsecond; stays below
    // clock, so one extra microsecond per period is enough.
    uint32_t fraction_accumulator;
    uint32_t clock;
    // Counts per microsecond times 32768, rounded down, so that GetRCnt can multiply and shift
    // instead of dividing.
    uint32_t rate;
    // One more than the highest value GetRCnt returns; 0x10000 for a free-running counter.
    uint32_t target;
    // Non-zero when the timer pass must step the counter; otherwise its value is only worked out
    // on reading.
    uint32_t interrupt;
};

// The state is atomic because TestEvent and WaitEvent consume a mark without the lock. The other
// fields are filled in while the slot is free, before the state changes.
struct KernelEvent {
    std::atomic<uint32_t> state;
    uint32_t event_class;
    uint32_t spec;
    uint32_t mode;
    NuboCallback handler;
};

struct RaisedEvent {
    uint32_t event_class;
    uint32_t spec;
};

struct KernelState {
    // Timed callbacks (unordered).
    int32_t timed_count;
    TimedCallback timed[kTimedSlots];
    // Cycle accounting. The remainders belong to the charging thread; they
    // are atomics only so that ResetCallback may clear them from elsewhere.
    std::atomic<uint64_t> cycle_remainder;
    // The time up to which wall-clock charges have been spent, so that successive short charges
    // add up instead of each starting at the current microsecond.
    std::atomic<uint64_t> realtime_target_ns;
    // Charged nanoseconds that do not yet make a whole microsecond; below 1000 between charges.
    std::atomic<uint64_t> ns_accumulator;
    // Cycles charged while the lock was held, and dispatch costs. They wait for a charge made
    // without the lock or for Nubo_KernelTakeDeferredCycles.
    std::atomic<uint32_t> deferred_cycles;
    // Clock. Pause and speed changes bump clock_sequence around their writes
    // (odd while writing) so that lock-free readers see a consistent set.
    std::atomic<uint64_t> time_offset;
    // The time reported while paused, and the point from which the clock goes on afterwards.
    std::atomic<uint64_t> frozen_time;
    std::atomic<int32_t> paused;
    // What is left of samples x 1,000,000 after division by the sample rate, always below 44100;
    // without it the clock would fall behind.
    uint32_t sample_remainder;
    std::atomic<uint64_t> sample_clock;
    std::atomic<uint32_t> clock_sequence;
    // Vblank hooks.
    NuboCallback vblank_hooks[kVBlankHooks];
    // Posted callbacks (FIFO) under their own mutex.
    std::atomic<int32_t> posted_count;
    NuboCallback posted[kPostedSlots];
    NuboOsMutex *posted_mutex;
    // Raised events (FIFO). The count, the pending interrupts and the
    // enable mask change under the lock; they are atomics so that a poll may
    // look for waiting work without it.
    std::atomic<int32_t> raised_count;
    RaisedEvent raised[kRaisedSlots];
    // Earliest root-counter or timed deadline.
    std::atomic<uint64_t> next_deadline;
    RootCounter counters[3];
    uint32_t saved_mask;
    // Bit n stands for interrupt n. Being a single bit, it merges several requests made before a
    // dispatch into one.
    std::atomic<uint32_t> pending_mask;
    // 0 not set up, 1 nubo_irq runs, -1 no thread (the waiting threads poll).
    std::atomic<int32_t> irq_state;
    // Claimed by the first caller of EnsureIrqThread and not given back, so the set-up runs once.
    std::atomic<int32_t> irq_starting;
    std::atomic<NuboOsCond *> irq_wake;
    std::atomic<NuboOsCond *> event_wake;
    // Set while handlers run. The lock is recursive and would not itself stop a handler from
    // starting a second dispatch.
    std::atomic<int32_t> in_interrupt;
    std::atomic<int32_t> critical;
    // Kernel lock.
    uint32_t lock_depth;
    // Thread id of the lock's holder, 0 when it is free.
    std::atomic<uint64_t> owner;
    std::atomic<NuboOsMutex *> mutex;
    // Threads inside WaitEvent's loop; Deliver signals only when there are some.
    std::atomic<int32_t> waiters;
    KernelEvent events[kEventSlots];
};

KernelState g_k;

// Kernel words kept in initialised data.
std::atomic<int32_t> g_speed{1};
// -1 until the environment has been read, then 0 or 1 for the rest of the run.
std::atomic<int32_t> g_video_clock{-1};
NuboCallback g_handlers[kInterrupts] = {DefaultVBlankHandler};
uint32_t g_config_words[4] = {1, 1, 1, 1};
int32_t g_callbacks_on = 1;
std::atomic<uint32_t> g_enable_mask{1};
std::atomic<uint32_t> g_rand_seed{0x24040001u};
std::atomic<int32_t> g_video_mode{0};  // 1 PAL, 0 NTSC

// Device-completion callbacks (outside the kernel lock; main thread).
std::atomic<NuboDmaCallback> g_dma_callbacks[kDmaChannels];
std::atomic<uint32_t> g_dma_pending{0};
// Set while one call of Nubo_DmaDone runs callbacks, so that a completion reported from a callback
// does not nest.
std::atomic<int32_t> g_dma_running{0};

std::atomic<int32_t> g_init_spin{0};
NuboOsMutex *g_made_mutex;  // the kernel mutex, published once all four objects exist

// Checks once without and once inside a spin lock, so that the objects are made once even when
// several threads arrive together. The spin lock needs no system object, which matters because
// none exists yet.
void KernelInit() {
    if (g_k.mutex.load(std::memory_order_acquire)) return;
    int32_t expected = 0;
    while (!g_init_spin.compare_exchange_weak(expected, 1, std::memory_order_acquire)) expected = 0;
    if (!g_k.mutex.load(std::memory_order_relaxed)) {
        // Whatever could be made is kept; a failure leaves the kernel mutex
        // unpublished so that the next operation tries the rest again.
        if (!g_made_mutex) g_made_mutex = Nubo_OsMutexCreate();
        if (!g_k.posted_mutex) g_k.posted_mutex = Nubo_OsMutexCreate();
        if (!g_k.irq_wake.load()) g_k.irq_wake.store(Nubo_OsCondCreate());
        if (!g_k.event_wake.load()) g_k.event_wake.store(Nubo_OsCondCreate());
        if (!g_made_mutex || !g_k.posted_mutex || !g_k.irq_wake.load() || !g_k.event_wake.load())
            NUBO_LOGE("cannot create the kernel synchronisation objects");
        else
            g_k.mutex.store(g_made_mutex, std::memory_order_release);
    }
    g_init_spin.store(0, std::memory_order_release);
}

// Reliable without the lock: only the calling thread ever stores its own id, so no other thread
// can turn the answer from false to true or back.
bool OwnsLock() { return g_k.owner.load(std::memory_order_acquire) == Nubo_OsThreadId(); }

void Lock() { Nubo_KernelLock(); }
void Unlock() { Nubo_KernelUnlock(); }

void SignalIrq() {
    NuboOsCond *wake = g_k.irq_wake.load();
    if (wake) Nubo_OsCondSignal(wake);
}

// Work refused here stays queued. The drain under way, ExitCriticalSection or a later pass picks
// it up.
bool CanDispatch() { return !g_k.in_interrupt.load() && !g_k.critical.load(); }

// ---- Clock -------------------------------------------------------------

uint64_t HostUs() { return Nubo_OsNowUs(); }

// Makes the sequence odd. Writers hold the kernel lock, so two of them cannot overlap, and they
// must read the old time first, because RealTimeNowUs spins while the number is odd.
void ClockWriteBegin() { g_k.clock_sequence.fetch_add(1, std::memory_order_acq_rel); }
void ClockWriteEnd() { g_k.clock_sequence.fetch_add(1, std::memory_order_release); }

// Emulated time is host time x speed - offset: host 1000 at speed 2 with offset 500 gives 1500.
// The result counts only if the sequence number was even and did not change during the reads;
// otherwise speed and offset might belong to different settings.
uint64_t RealTimeNowUs() {
    for (;;) {
        uint32_t seq = g_k.clock_sequence.load(std::memory_order_acquire);
        if (seq & 1u) continue;
        uint64_t now;
        if (g_k.paused.load(std::memory_order_acquire)) {
            now = g_k.frozen_time.load(std::memory_order_acquire);
        } else {
            uint64_t speed = (uint64_t)g_speed.load(std::memory_order_acquire);
            now = HostUs() * speed - g_k.time_offset.load(std::memory_order_acquire);
        }
        if (g_k.clock_sequence.load(std::memory_order_acquire) == seq) return now;
    }
}

// ---- Interrupt thread --------------------------------------------------

bool KernelTimerPass();

// Process exit: the interrupt thread finishes the handler it runs and ends;
// the exit waits for it briefly (never when the exit comes from a handler on
// the interrupt thread itself).
std::atomic<int32_t> g_irq_stop{0};
std::atomic<int32_t> g_irq_ended{0};
std::atomic<uint64_t> g_irq_thread_id{0};

// Sets the flag before signalling, so a woken thread finds it. The wait is limited to half a
// second, because a handler that does not return must not hold up the exit.
void StopIrqThread() {
    g_irq_stop.store(1);
    SignalIrq();
    if (g_irq_thread_id.load() == Nubo_OsThreadId()) return;
    const uint64_t start = Nubo_OsNowUs();
    while (!g_irq_ended.load() && Nubo_OsNowUs() - start < 500000) {
        SignalIrq();
        usleep(1000);
    }
}

// Each round serves what is due and then sleeps until the next deadline. A signal ends the sleep
// early, so that new timers and posted callbacks are seen.
void IrqThreadMain() {
    g_irq_thread_id.store(Nubo_OsThreadId());
    for (;;) {
        if (g_irq_stop.load()) break;
        bool any = KernelTimerPass();
        while (!any && !g_irq_stop.load()) {
            // Without any deadline only a signal can bring work; the pass after it also runs
            // posted callbacks.
            Nubo_OsCondWait(g_k.irq_wake.load(), NUBO_OS_WAIT_FOREVER);
            any = KernelTimerPass();
        }
        if (g_irq_stop.load()) break;
        uint64_t now = Nubo_KernelNowUs();
        uint64_t next = g_k.next_deadline.load();
        if (now < next) {
            uint64_t wait = next - now;
            // The cap keeps the wait within 32 bits and below NUBO_OS_WAIT_FOREVER, which would
            // otherwise turn a long wait into an endless one.
            if (wait > kNoDeadlineUs) wait = kNoDeadlineUs;
            Nubo_OsCondWait(g_k.irq_wake.load(), (uint32_t)wait);
        }
    }
    g_irq_ended.store(1);
}

// The first caller decides for good between a thread and polling. A concurrent caller returns at
// once and may still find irq_state 0. In the audio-clocked mode there is no thread, since time
// moves only when samples are mixed.
void EnsureIrqThread() {
    if (g_k.irq_state.load() != 0) return;
    int32_t expected = 0;
    if (!g_k.irq_starting.compare_exchange_strong(expected, 1)) return;
    KernelInit();
    if (Nubo_IsVideoClock()) {
        g_k.irq_state.store(-1);
    } else if (!g_k.mutex.load()) {
        g_k.irq_state.store(-1);
    } else {
        Nubo_OsAtShutdown(StopIrqThread);
        g_k.irq_state.store(Nubo_OsThreadStart(IrqThreadMain, "nubo_irq") == 0 ? 1 : -1);
    }
}

// ---- Delivery and dispatch ----------------------------------------------

// The caller holds the kernel lock.
void Deliver(uint32_t event_class, uint32_t spec) {
    bool marked = false;
    for (int i = 0; i < kEventSlots; ++i) {
        KernelEvent &ev = g_k.events[i];
        // An event that is already marked no longer matches, so repeated deliveries before it is
        // tested leave a single mark.
        if (ev.state.load() != NUBO_EV_ACTIVE || ev.event_class != event_class || ev.spec != spec) continue;
        if (ev.mode == NUBO_EV_MODE_MARK) {
            uint32_t active = NUBO_EV_ACTIVE;
            if (ev.state.compare_exchange_strong(active, NUBO_EV_ALREADY)) marked = true;
        } else if (ev.mode == NUBO_EV_MODE_CALL) {
            // Runs at once with the lock held, so a handler that blocks keeps every other thread
            // out of the kernel.
            if (ev.handler) ev.handler();
        }
    }
    // The mark is set before the waiters are counted, while WaitEvent counts itself before it
    // checks the mark. In either order one side notices the other.
    if (marked && g_k.waiters.load() > 0) {
        NuboOsCond *wake = g_k.event_wake.load();
        if (wake) Nubo_OsCondSignal(wake);
    }
}

// The lock is held here, so the cost is only noted; a later charge turns it into time.
void AddDispatchCost() {
    if (Nubo_IsVideoClock()) g_k.deferred_cycles.fetch_add(kInterruptCycles);
}

// Runs pending interrupts, raised events and posted callbacks; the caller
// holds the kernel lock.
void KernelDispatch() {
    // Set for the whole drain: what a handler raises or unmasks is queued and picked up by this
    // loop instead of being dispatched inside the handler.
    g_k.in_interrupt.store(1);
    for (;;) {
        // Enabled interrupts come first, then one raised event, then posted callbacks. After each
        // interrupt or raised event the search starts again here.
        uint32_t due = g_k.pending_mask & g_enable_mask;
        if (due) {
            // The lowest number wins: with due = 0x30, interrupt 4 runs before interrupt 5.
            int n = __builtin_ctz(due);
            // Cleared before the handler runs, so a request made during the handler is kept for
            // another round.
            g_k.pending_mask &= ~(1u << n);
            AddDispatchCost();
            if (n == 0) {
                Deliver(0xF2000003u, 0x0002);
                Deliver(0xF0000001u, 0x1000);
            } else if (n >= 4 && n <= 6) {
                // Interrupts 4 to 6 belong to root counters 0 to 2, so n = 5 delivers the event of
                // counter 1.
                Deliver(NUBO_RCNT_BASE + (uint32_t)(n - 4), 0x0002);
            }
            if (g_handlers[n]) g_handlers[n]();
            continue;
        }
        if (g_k.raised_count > 0) {
            RaisedEvent ev = g_k.raised[0];
            // The entry leaves the queue before delivery, because a handler may raise further
            // events, which are appended at the new count.
            const int32_t left = --g_k.raised_count;
            memmove(&g_k.raised[0], &g_k.raised[1], sizeof(RaisedEvent) * (size_t)left);
            Deliver(ev.event_class, ev.spec);
            continue;
        }
        if (g_k.posted_count.load() < 1) break;
        for (;;) {
            Nubo_OsMutexLock(g_k.posted_mutex);
            int32_t count = g_k.posted_count.load();
            if (count < 1) {
                Nubo_OsMutexUnlock(g_k.posted_mutex);
                break;
            }
            NuboCallback fn = g_k.posted[0];
            memmove(&g_k.posted[0], &g_k.posted[1], sizeof(NuboCallback) * (size_t)(count - 1));
            g_k.posted_count.store(count - 1);
            // Released before the call, so that the callback may itself use Nubo_KernelPost and
            // other threads can post meanwhile.
            Nubo_OsMutexUnlock(g_k.posted_mutex);
            if (!fn) break;  // a null entry restarts at the interrupts
            fn();
        }
    }
    g_k.in_interrupt.store(0);
}

void DispatchIfAllowed() {
    if (CanDispatch()) KernelDispatch();
}

// Steps counter n over its due periods; returns whether it has a deadline.
void RunCounter(int n, uint64_t now) {
    RootCounter &rc = g_k.counters[n];
    // More than 200,000 microseconds behind, the backlog is dropped without an interrupt. A
    // counter with a period of 1000 that is 300,000 late would otherwise run its handler some 300
    // times in a row.
    if (now > rc.deadline && now - rc.deadline > kCounterResyncUs) {
        rc.period_start = now;
        rc.deadline = now + rc.period;
        rc.fraction_accumulator = 0;
        return;
    }
    const uint32_t enable_bit = 1u << (n + 4);
    // The period and deadline are read afresh each round, because the handler may set the counter
    // anew. Since now stays fixed, periods that fall due meanwhile are left to the next pass.
    while (rc.period != 0 && now >= rc.deadline) {
        rc.period_start = rc.deadline;
        rc.deadline += rc.period;
        // Adds a microsecond whenever the fractions make a whole one. With clock 15732, period 63
        // and fraction 8884, the first step takes 63 and leaves 8884; the second reaches 17768,
        // takes 64 and leaves 2036.
        if (rc.fraction_accumulator + rc.period_fraction >= rc.clock) {
            rc.deadline += 1;
            rc.fraction_accumulator = rc.fraction_accumulator + rc.period_fraction - rc.clock;
        } else {
            rc.fraction_accumulator += rc.period_fraction;
        }
        if (g_enable_mask & enable_bit) {
            // The delivery below also settles a request left over from a time when the interrupt
            // was masked.
            g_k.pending_mask &= ~enable_bit;
            AddDispatchCost();
            Deliver(NUBO_RCNT_BASE + (uint32_t)n, 0x0002);
            if (g_handlers[n + 4]) g_handlers[n + 4]();
        } else {
            // Left pending for the dispatcher; the remaining due periods pass silently.
            g_k.pending_mask |= enable_bit;
        }
    }
}

// One pass over the root counters and the timed callbacks; reports whether
// any deadline exists.
bool KernelTimerPass() {
    Lock();
    // Read once and after the lock is taken, so a wait for the lock does not make the time stale
    // and all deadlines are judged against the same moment.
    const uint64_t now = Nubo_KernelNowUs();
    g_k.in_interrupt.store(1);
    for (int n = 0; n < 3; ++n) {
        const RootCounter &rc = g_k.counters[n];
        // A counter without the interrupt flag is not stepped; GetRCnt wraps its value by a modulo
        // instead.
        if (rc.period != 0 && rc.interrupt) RunCounter(n, now);
    }
    // The list is searched again for each callback, since the one just run may have added, moved
    // or cancelled entries. They therefore run in order of deadline.
    while (g_k.timed_count > 0) {
        int best = 0;
        for (int i = 1; i < g_k.timed_count; ++i)
            if (g_k.timed[i].deadline < g_k.timed[best].deadline) best = i;
        if (now < g_k.timed[best].deadline || g_k.critical.load()) break;
        NuboCallback fn = g_k.timed[best].fn;
        // The last entry fills the gap before the call, so the callback can schedule itself again
        // with Nubo_KernelPostAt.
        g_k.timed_count--;
        g_k.timed[best] = g_k.timed[g_k.timed_count];
        if (fn) fn();
    }
    // The deadlines as the handlers left them (one may have restarted a
    // counter already stepped).
    bool have_counter = false;
    uint64_t earliest_counter = 0;
    for (const RootCounter &rc : g_k.counters) {
        if (rc.period == 0 || !rc.interrupt) continue;
        if (!have_counter || rc.deadline < earliest_counter) earliest_counter = rc.deadline;
        have_counter = true;
    }
    bool have_timed = g_k.timed_count > 0;
    uint64_t earliest_timed = 0;
    for (int i = 0; i < g_k.timed_count; ++i)
        if (i == 0 || g_k.timed[i].deadline < earliest_timed) earliest_timed = g_k.timed[i].deadline;
    uint64_t next;
    if (have_counter && have_timed)
        next = earliest_counter < earliest_timed ? earliest_counter : earliest_timed;
    else if (have_counter)
        next = earliest_counter;
    else if (have_timed)
        next = earliest_timed;
    else
        next = now + kNoDeadlineUs;
    g_k.in_interrupt.store(0);
    // Published before the dispatch below, so that a handler there which posts an earlier deadline
    // lowers this value and is not overwritten by it.
    g_k.next_deadline.exchange(next);
    if (!g_k.critical.load()) KernelDispatch();
    Unlock();
    // Describes the state before the dispatch. A timer armed by it signals the interrupt thread,
    // so a wait begun on this answer ends at once.
    return have_counter || have_timed;
}

// ---- Charging ----------------------------------------------------------

void ChargeMicroseconds(uint64_t ns) {
    // The argument is in nanoseconds; only whole microseconds go to the audio clock. With 700 left
    // over, a charge of 1500 makes 2200: 2 microseconds are passed on and 200 are kept.
    uint64_t acc = g_k.ns_accumulator.load(std::memory_order_relaxed) + ns;
    if (acc >= 1000) {
        // Stored before the audio clock is advanced, so that a charge made during that call starts
        // from the right remainder.
        g_k.ns_accumulator.store(acc % 1000, std::memory_order_relaxed);
        Nubo_AudioClockAdvance(acc / 1000);
    } else {
        g_k.ns_accumulator.store(acc, std::memory_order_relaxed);
    }
}

void ConvertCycles(uint32_t cycles) {
    // The remainder is in units of 1 / NUBO_CPU_HZ nanosecond, so no part of a cycle is lost. Even
    // the largest 32-bit cycle count gives about 4.3e18, which fits in 64 bits.
    uint64_t total = (uint64_t)cycles * 1000000000ull + g_k.cycle_remainder.load(std::memory_order_relaxed);
    g_k.cycle_remainder.store(total % NUBO_CPU_HZ, std::memory_order_relaxed);
    ChargeMicroseconds(total / NUBO_CPU_HZ);
}

// ---- Root-counter table -------------------------------------------------

struct CounterSource {
    uint32_t clock;
    uint32_t rate;
    // Whole microseconds that 65,536 counts take; free_fraction is the rest in units of 1 / clock.
    uint32_t free_period;
    uint32_t free_fraction;
};

// Worked out: 65,536 x 1,000,000 / 33,868,800 is 1934, remainder 33,740,800. The rate is 33.8688 x
// 32768, rounded down to 1109812.
constexpr CounterSource kSystemClock = {33868800u, 1109812u, 1934u, 33740800u};
constexpr CounterSource kDotClock = {6711647u, 219927u, 9764u, 3478692u};
constexpr CounterSource kHBlankNtsc = {15732u, 515u, 4165776u, 11968u};
constexpr CounterSource kHBlankPal = {15620u, 511u, 4195646u, 9480u};
constexpr CounterSource kSystemDiv8 = {4233600u, 138726u, 15479u, 4105600u};

// The caller holds the kernel lock. The first deadline is a whole number of microseconds away,
// since the carried fraction is dropped.
void RestartCounter(RootCounter &rc, uint64_t now) {
    rc.period_start = now;
    rc.fraction_accumulator = 0;
    rc.deadline = now + rc.period;
    g_k.next_deadline.exchange(now);  // the interrupt thread recomputes it
}

}  // namespace

// =========================================================================
// Lock and critical sections

extern "C" void Nubo_KernelLock(void) {
    KernelInit();
    const uint64_t me = Nubo_OsThreadId();
    if (g_k.owner.load(std::memory_order_acquire) == me) {
        // A plain integer suffices, as only the thread that owns the lock touches the depth.
        g_k.lock_depth++;
        return;
    }
    Nubo_OsMutexLock(g_k.mutex.load());
    g_k.owner.store(me, std::memory_order_release);
    g_k.lock_depth = 1;
}

extern "C" void Nubo_KernelUnlock(void) {
    // A call from a thread that does not own the lock changes nothing.
    if (!OwnsLock() || g_k.lock_depth == 0) return;
    if (--g_k.lock_depth == 0) {
        // Cleared while the mutex is still held; done afterwards, it could wipe out the id of the
        // next owner.
        g_k.owner.store(0, std::memory_order_release);
        Nubo_OsMutexUnlock(g_k.mutex.load());
    }
}

// Keeps the kernel lock until ExitCriticalSection, which shuts out the interrupt thread. Where the
// caller already owns the lock, in a handler or a second section, nothing happens, so sections do
// not nest and the first exit ends them.
extern "C" void EnterCriticalSection(void) {
    if (OwnsLock()) return;
    Lock();
    g_k.critical.store(1);
}

extern "C" void ExitCriticalSection(void) {
    // In a handler the critical flag is not set, so a matching pair of calls there leaves the
    // handler's lock alone.
    if (!OwnsLock() || !g_k.critical.load()) return;
    g_k.critical.store(0);
    // Runs what was held back during the section before other threads can take the lock.
    if (!g_k.in_interrupt.load()) KernelDispatch();
    Unlock();
}

// The flag alone would also be set while another thread runs a handler; ownership ties the answer
// to the caller.
extern "C" int32_t CheckCallback(void) { return OwnsLock() && g_k.in_interrupt.load() ? 1 : 0; }

// =========================================================================
// Events

extern "C" int32_t OpenEvent(uint32_t event_class, uint32_t spec, uint32_t mode, NuboCallback handler) {
    Lock();
    int32_t result = -1;
    // Takes the lowest free slot; with all 16 in use the result stays -1.
    for (int i = 0; i < kEventSlots; ++i) {
        KernelEvent &ev = g_k.events[i];
        if (ev.state.load() != NUBO_EV_FREE) continue;
        ev.event_class = event_class;
        ev.spec = spec;
        ev.mode = mode;
        ev.handler = handler;
        // Stored last, so the slot is complete before it counts as used. The event matches no
        // delivery until EnableEvent is called.
        ev.state.store(NUBO_EV_DISABLED);
        result = (int32_t)(NUBO_EVENT_HANDLE_BASE | (uint32_t)i);
        break;
    }
    Unlock();
    return result;
}

// Only the low 16 bits of a handle select the slot; the upper half is not checked.
static KernelEvent *EventOf(uint32_t handle) {
    uint32_t index = handle & 0xFFFFu;
    return index < (uint32_t)kEventSlots ? &g_k.events[index] : nullptr;
}

// Sends no signal: a thread waiting for this event sees the freed slot, and returns 0, when its
// current wait ends.
extern "C" int32_t CloseEvent(uint32_t handle) {
    KernelEvent *ev = EventOf(handle);
    if (!ev) return 0;
    Lock();
    ev->state.store(NUBO_EV_FREE);
    Unlock();
    return 1;
}

// Moves a used slot to the given state (a free slot stays free).
static int32_t SetUsedState(uint32_t handle, uint32_t state) {
    KernelEvent *ev = EventOf(handle);
    if (!ev) return 0;
    Lock();
    uint32_t current = ev->state.load();
    // A failed exchange reloads current. That can happen despite the lock, because TestEvent turns
    // a mark back into ACTIVE without it.
    while (current != NUBO_EV_FREE && !ev->state.compare_exchange_weak(current, state)) {
    }
    Unlock();
    return 1;
}

// Enabling an event that is already marked sets it back to ACTIVE, so an unread mark is lost.
extern "C" int32_t EnableEvent(uint32_t handle) { return SetUsedState(handle, NUBO_EV_ACTIVE); }
extern "C" int32_t DisableEvent(uint32_t handle) { return SetUsedState(handle, NUBO_EV_DISABLED); }

// Delivers immediately on the calling thread, even inside a critical section, whereas
// Nubo_KernelRaise queues the event.
extern "C" void DeliverEvent(uint32_t event_class, uint32_t spec) {
    Lock();
    Deliver(event_class, spec);
    Unlock();
}

// Takes back marks that nobody has consumed. Events in call mode are left out, as their handlers
// have already run.
extern "C" void UnDeliverEvent(uint32_t event_class, uint32_t spec) {
    Lock();
    for (int i = 0; i < kEventSlots; ++i) {
        KernelEvent &ev = g_k.events[i];
        if (ev.event_class != event_class || ev.spec != spec || ev.mode != NUBO_EV_MODE_MARK) continue;
        uint32_t already = NUBO_EV_ALREADY;
        ev.state.compare_exchange_strong(already, NUBO_EV_ACTIVE);
    }
    Unlock();
}

extern "C" int32_t TestEvent(uint32_t handle) {
    KernelEvent *ev = EventOf(handle);
    if (!ev) return 0;
    uint32_t already = NUBO_EV_ALREADY;
    if (ev->state.compare_exchange_strong(already, NUBO_EV_ACTIVE)) return 1;
    // Without an interrupt thread, a loop around TestEvent is what keeps the timers going. A mark
    // set by this poll is reported by the next call.
    if (g_k.irq_state.load() == -1) Nubo_KernelPoll();
    return 0;
}

extern "C" int32_t WaitEvent(uint32_t handle) {
    KernelEvent *ev = EventOf(handle);
    if (!ev) return 0;
    uint32_t already = NUBO_EV_ALREADY;
    if (ev->state.compare_exchange_strong(already, NUBO_EV_ACTIVE)) return 1;
    // An event that is not enabled could not be marked, so waiting for it would not end.
    if (ev->state.load() != NUBO_EV_ACTIVE) return 0;
    bool reenter = false;
    // A critical section holds the kernel lock, and no other thread could deliver the event. The
    // section is left for the wait and entered again before returning.
    if (OwnsLock() && g_k.critical.load()) {
        ExitCriticalSection();
        reenter = true;
    }
    KernelInit();
    g_k.waiters.fetch_add(1);
    int32_t result;
    for (;;) {
        already = NUBO_EV_ALREADY;
        if (ev->state.compare_exchange_strong(already, NUBO_EV_ACTIVE)) {
            result = 1;
            break;
        }
        // The failed exchange has put the actual state into already; anything but ACTIVE means the
        // event was disabled or closed meanwhile.
        if (already != NUBO_EV_ACTIVE) {
            result = 0;
            break;
        }
        if (g_k.irq_state.load() == -1) {
            Nubo_KernelPoll();
            Nubo_OsCondWait(g_k.event_wake.load(), 1000);
        } else {
            // The signal is binary and may be consumed by a thread waiting for another event; the
            // timeout makes sure this one looks again within about 100 milliseconds.
            Nubo_OsCondWait(g_k.event_wake.load(), 100000);
        }
    }
    g_k.waiters.fetch_sub(1);
    if (reenter) EnterCriticalSection();
    return result;
}

// =========================================================================
// Interrupts, hooks and device completions

extern "C" NuboCallback InterruptCallback(int32_t interrupt, NuboCallback handler) {
    if (interrupt < 0 || interrupt >= kInterrupts) return nullptr;
    // Counter interrupts arise only in timer passes, so something must be set up to run these.
    if (interrupt >= 4 && interrupt <= 6 && handler) EnsureIrqThread();
    Lock();
    NuboCallback old = g_handlers[interrupt];
    g_handlers[interrupt] = handler;
    // Installing a handler also enables the interrupt, and a null one disables it. A request
    // already pending is dispatched to the new handler before the call returns.
    if (handler)
        g_enable_mask |= 1u << interrupt;
    else
        g_enable_mask &= ~(1u << interrupt);
    DispatchIfAllowed();
    Unlock();
    SignalIrq();
    return old;
}

extern "C" NuboCallback Nubo_SetVBlankHookSlot(int32_t slot, NuboCallback hook) {
    if (slot < 0 || slot >= kVBlankHooks) return nullptr;
    Lock();
    NuboCallback old = g_k.vblank_hooks[slot];
    g_k.vblank_hooks[slot] = hook;
    Unlock();
    return old;
}

// Slot 4 of 8, so this hook runs after those in slots 0 to 3.
extern "C" NuboCallback VSyncCallback(NuboCallback hook) { return Nubo_SetVBlankHookSlot(4, hook); }

// Runs the hooks in slot order with the lock held. It is reached through g_handlers[0], so another
// handler installed for interrupt 0 must call it if the hooks are to go on running.
extern "C" void DefaultVBlankHandler(void) {
    for (int i = 0; i < kVBlankHooks; ++i)
        if (g_k.vblank_hooks[i]) g_k.vblank_hooks[i]();
}

extern "C" uint32_t Nubo_KernelSetIntrMask(uint32_t mask) {
    Lock();
    uint32_t old = g_enable_mask;
    // Keeps the 11 bits that have an entry in g_handlers, so the dispatcher cannot index past the
    // table.
    g_enable_mask = mask & 0x7FFu;
    DispatchIfAllowed();
    Unlock();
    return old;
}

extern "C" uint32_t Nubo_KernelGetIntrMask(void) {
    Lock();
    uint32_t mask = g_enable_mask;
    Unlock();
    return mask;
}

extern "C" uint32_t Nubo_KernelSetWord(int32_t index, uint32_t value) {
    if (index < 0 || index > 3) return 0;
    Lock();
    uint32_t old = g_config_words[index];
    g_config_words[index] = value;
    Unlock();
    return old;
}

// Has an effect only after StopCallback; otherwise it returns 0. Events, root counters and timed
// callbacks are left as they are.
extern "C" int32_t ResetCallback(void) {
    Lock();
    if (g_callbacks_on) {
        Unlock();
        return 0;
    }
    g_k.cycle_remainder.store(0);
    g_k.ns_accumulator.store(0);
    g_k.realtime_target_ns.store(0);
    g_handlers[0] = DefaultVBlankHandler;
    for (int i = 1; i < kInterrupts; ++i) g_handlers[i] = nullptr;
    for (int i = 0; i < kVBlankHooks; ++i) g_k.vblank_hooks[i] = nullptr;
    g_enable_mask = 1;
    g_k.pending_mask = 0;
    g_callbacks_on = 1;
    Unlock();
    return 1;
}

extern "C" int32_t StopCallback(void) {
    Lock();
    int32_t result = 0;
    if (g_callbacks_on) {
        g_k.pending_mask = 0;
        // Saved only on the change from on to off. A second stop returns 0 and so cannot replace
        // the saved mask with the 0 set here.
        g_k.saved_mask = g_enable_mask;
        g_enable_mask = 0;
        g_callbacks_on = 0;
        result = 1;
    }
    Unlock();
    return result;
}

extern "C" int32_t RestartCallback(void) {
    Lock();
    int32_t result = 0;
    if (!g_callbacks_on) {
        g_callbacks_on = 1;
        g_enable_mask = g_k.saved_mask;
        // Requests that arrived while everything was masked are still pending and run now.
        DispatchIfAllowed();
        result = 1;
    }
    Unlock();
    return result;
}

extern "C" NuboDmaCallback DMACallback(int32_t channel, NuboDmaCallback callback) {
    if (channel < 0 || channel >= kDmaChannels) return nullptr;
    return g_dma_callbacks[channel].exchange(callback);
}

extern "C" void Nubo_DmaDone(int32_t channel) {
    if (channel < 0 || channel >= kDmaChannels) return;
    g_dma_pending.fetch_or(1u << channel);
    if (g_dma_running.exchange(1)) return;  // the run under way picks it up
    for (;;) {
        uint32_t pending = g_dma_pending.load();
        if (!pending) break;
        int n = __builtin_ctz(pending);
        // Cleared before the callback, so that a transfer which the callback starts and which
        // finishes at once is seen in the next round.
        g_dma_pending.fetch_and(~(1u << n));
        NuboDmaCallback cb = g_dma_callbacks[n].load();
        if (cb) cb(1);
    }
    g_dma_running.store(0);
}

// =========================================================================
// Services for the device models

extern "C" void Nubo_KernelRaise(uint32_t event_class, uint32_t spec) {
    Lock();
    // A full queue drops the new event and keeps the older ones in order.
    if (g_k.raised_count >= kRaisedSlots) {
        NUBO_LOGW("dropped event %08X/%04X", event_class, spec);
    } else {
        const int32_t count = g_k.raised_count.load();
        g_k.raised[count].event_class = event_class;
        g_k.raised[count].spec = spec;
        g_k.raised_count.store(count + 1);
    }
    DispatchIfAllowed();
    Unlock();
}

// Takes only the queue's own mutex, so the caller does not wait for a running handler. The
// callback runs later, on whichever thread dispatches next, and the same function may be queued
// more than once.
extern "C" void Nubo_KernelPost(NuboCallback callback) {
    KernelInit();
    if (!g_k.posted_mutex) return;
    Nubo_OsMutexLock(g_k.posted_mutex);
    int32_t count = g_k.posted_count.load();
    if (count >= kPostedSlots) {
        Nubo_OsMutexUnlock(g_k.posted_mutex);
        NUBO_LOGW("dropped a posted interrupt");
    } else {
        g_k.posted[count] = callback;
        g_k.posted_count.store(count + 1);
        Nubo_OsMutexUnlock(g_k.posted_mutex);
    }
    EnsureIrqThread();
    SignalIrq();
}

// The function pointer identifies the timer: posting it again moves its deadline, earlier or
// later, instead of adding a second one.
extern "C" void Nubo_KernelPostAt(uint64_t deadline_us, NuboCallback callback) {
    EnsureIrqThread();
    Lock();
    int found = -1;
    for (int i = 0; i < g_k.timed_count; ++i)
        if (g_k.timed[i].fn == callback) {
            found = i;
            break;
        }
    if (found >= 0) {
        // Moved later, the callback may have been the earliest: the next
        // poll works the next deadline out again.
        if (deadline_us > g_k.timed[found].deadline) g_k.next_deadline.exchange(0);
        g_k.timed[found].deadline = deadline_us;
    } else if (g_k.timed_count >= kTimedSlots) {
        NUBO_LOGE("timed interrupt queue full (%d callbacks)", kTimedSlots);
        log_flush();
        abort();
    } else {
        g_k.timed[g_k.timed_count].deadline = deadline_us;
        g_k.timed[g_k.timed_count].fn = callback;
        g_k.timed_count++;
    }
    if (deadline_us < g_k.next_deadline.load()) g_k.next_deadline.exchange(deadline_us);
    Unlock();
    SignalIrq();
}

// From another thread, taking the lock first waits for a handler that is running, so the callback
// is neither queued nor running afterwards unless it is posted again.
extern "C" void Nubo_KernelCancel(NuboCallback callback) {
    Lock();
    for (int i = 0; i < g_k.timed_count; ++i) {
        if (g_k.timed[i].fn != callback) continue;
        g_k.timed_count--;
        g_k.timed[i] = g_k.timed[g_k.timed_count];
        g_k.next_deadline.exchange(0);  // the next poll works it out again
        break;
    }
    Unlock();
}

// Work a pass would dispatch although no deadline is due: posted callbacks,
// raised events left for later, enabled interrupts pending.
static bool DispatchWaiting() {
    return g_k.posted_count.load() > 0 || g_k.raised_count.load() > 0 ||
           (g_k.pending_mask.load() & g_enable_mask.load()) != 0;
}

extern "C" void Nubo_KernelPoll(void) {
    // A thread that holds the lock is in a handler or a critical section, where no pass may start.
    // State 0 means that nothing has needed timers yet.
    if (g_k.irq_state.load() == 0 || OwnsLock()) return;
    // Before the next deadline a pass with nothing to dispatch changes
    // nothing: the audio-clocked mode, which polls around every mixed
    // chunk, skips it as the real-time mode does.
    if (Nubo_KernelNowUs() < g_k.next_deadline.load() && (!Nubo_IsVideoClock() || !DispatchWaiting())) return;
    KernelTimerPass();
}

extern "C" void Nubo_KernelRaiseVBlank(void) {
    // Timers that are already due run first, so handlers see them before the vertical blank that
    // follows.
    Nubo_KernelPoll();
    Lock();
    g_k.pending_mask |= 1u;
    DispatchIfAllowed();
    Unlock();
}

// =========================================================================
// Emulated time

extern "C" int32_t Nubo_IsVideoClock(void) {
    int32_t flag = g_video_clock.load(std::memory_order_acquire);
    if (flag >= 0) return flag;
    const char *value = getenv("NUBO_AUDIO_CLOCK");
    int32_t read = (value && strcmp(value, "video") == 0) ? 1 : 0;
    int32_t expected = -1;
    // If two threads read the environment together, the first stored value stands and both return
    // it.
    g_video_clock.compare_exchange_strong(expected, read);
    return g_video_clock.load();
}

extern "C" uint64_t Nubo_KernelNowUs(void) {
    if (Nubo_IsVideoClock()) return g_k.sample_clock.load(std::memory_order_acquire);
    return RealTimeNowUs();
}

extern "C" void Nubo_KernelPause(int32_t on) {
    if (Nubo_IsVideoClock()) return;
    Lock();
    const bool paused = g_k.paused.load() != 0;
    if (on && !paused) {
        // Must come before ClockWriteBegin, since this read would spin on an odd sequence number.
        uint64_t now = RealTimeNowUs();
        ClockWriteBegin();
        g_k.frozen_time.store(now);
        g_k.paused.store(1);
        ClockWriteEnd();
    } else if (!on && paused) {
        ClockWriteBegin();
        // Chosen so that the clock resumes at the frozen time: host 9000 at speed 2 and frozen
        // time 5000 give 13,000, and at host 9100 the clock reads 18,200 - 13,000 = 5200.
        g_k.time_offset.store(HostUs() * (uint64_t)g_speed.load() - g_k.frozen_time.load());
        g_k.paused.store(0);
        ClockWriteEnd();
    }
    Unlock();
    SignalIrq();
}

extern "C" void Nubo_KernelSetSpeed(int32_t speed) {
    if (Nubo_IsVideoClock() || speed < 1) return;
    Lock();
    if (g_k.paused.load()) {
        // The frozen time stays valid, and the new speed enters the offset when the pause ends.
        g_speed.store(speed);
    } else {
        uint64_t now = RealTimeNowUs();
        ClockWriteBegin();
        g_speed.store(speed);
        // Keeps the time continuous. Going from speed 1 to 2 at host 1000 and time 1000 gives
        // offset 1000; at host 1100 the time is 1200, twice the host's progress.
        g_k.time_offset.store((uint64_t)speed * HostUs() - now);
        ClockWriteEnd();
    }
    Unlock();
    SignalIrq();
}

extern "C" void Nubo_KernelAdvanceSamples(uint32_t samples) {
    if (!Nubo_IsVideoClock()) return;
    // One sample is 22 microseconds with remainder 29,800; the second then yields 23 with
    // remainder 15,500.
    uint64_t c = (uint64_t)samples * 1000000ull + g_k.sample_remainder;
    g_k.sample_remainder = (uint32_t)(c % kSampleRate);
    g_k.sample_clock.fetch_add(c / kSampleRate, std::memory_order_acq_rel);
    Nubo_KernelPoll();
}

extern "C" uint32_t Nubo_KernelSamplesToDeadline(uint32_t samples) {
    if (!Nubo_IsVideoClock()) return samples;
    // Serves what is already due, so that next_deadline below normally lies ahead.
    Nubo_KernelPoll();
    if (g_k.irq_state.load() == 0) return samples;
    const uint64_t clock = g_k.sample_clock.load();
    const uint64_t next = g_k.next_deadline.load();
    // Still due, for instance because the caller holds the lock: one sample at a time keeps the
    // mixer moving.
    if (clock >= next) return 1;
    uint64_t distance = next - clock;
    // Far deadlines allow the whole request; this also keeps the product below in range.
    if (distance > (uint64_t)samples * 1000000ull / kSampleRate + 1) return samples;
    // Rounds up to the first sample that reaches the deadline: 100 microseconds without remainder
    // are 4.41 samples, so 5 are allowed. Rounding down would stop short of it.
    uint64_t d = distance * kSampleRate - g_k.sample_remainder + 999999ull;
    uint64_t allowed = d / 1000000ull;
    if (allowed < 1) allowed = 1;
    return allowed < samples ? (uint32_t)allowed : samples;
}

extern "C" void Nubo_ChargeCycles(uint32_t cycles) {
    if (!Nubo_IsVideoClock()) return;
    // Under the lock the polls made while the clock advances do nothing, so timers would be passed
    // over. The cycles are set aside until a charge without the lock.
    if (OwnsLock()) {
        g_k.deferred_cycles.fetch_add(cycles);
        return;
    }
    ConvertCycles(cycles);
    // Converting time can itself dispatch interrupts, which add their own cost, so this repeats
    // until nothing is left.
    for (;;) {
        uint32_t budget = g_k.deferred_cycles.exchange(0);
        if (!budget) break;
        ConvertCycles(budget);
    }
}

extern "C" void Nubo_ChargeNanoseconds(uint64_t nanoseconds) {
    // Earlier deferred cycles are put aside and restored at the end, while those added during this
    // charge are dropped. The cost of interrupts thus does not lengthen the requested time.
    const uint32_t aside = g_k.deferred_cycles.exchange(0);
    if (Nubo_IsVideoClock()) {
        ChargeMicroseconds(nanoseconds);
    } else {
        const uint64_t now_ns = Nubo_KernelNowUs() * 1000ull;
        uint64_t base = g_k.realtime_target_ns.load(std::memory_order_relaxed);
        // Continues from the previous target if that still lies ahead, by at most a second. With
        // now at 4,999,000 and the old target at 5,000,000, a charge of 2000 ends at 5,002,000.
        if (base < now_ns || base > now_ns + 1000000000ull) base = now_ns;
        const uint64_t target = base + nanoseconds;
        g_k.realtime_target_ns.store(target, std::memory_order_relaxed);
        for (;;) {
            const uint64_t now = Nubo_KernelNowUs();
            if (now * 1000ull >= target) break;
            // This wait spins, so it also serves timers that fall due, except under the lock.
            if (g_k.irq_state.load() != 0 && !OwnsLock() && now >= g_k.next_deadline.load()) KernelTimerPass();
        }
    }
    g_k.deferred_cycles.exchange(0);
    if (Nubo_IsVideoClock() && aside) g_k.deferred_cycles.fetch_add(aside);
}

extern "C" void Nubo_KernelIdleNanoseconds(uint64_t nanoseconds) {
    if (Nubo_IsVideoClock()) {
        Nubo_ChargeNanoseconds(nanoseconds);
        return;
    }
    // On the wall clock the time passes by itself: sleep through it. The
    // interrupt thread serves the timers meanwhile; without one, they are
    // served here at their deadlines, as a charge does.
    const uint64_t target = Nubo_KernelNowUs() + nanoseconds / 1000u;
    for (;;) {
        const uint64_t now = Nubo_KernelNowUs();
        if (now >= target) break;
        uint64_t wake = target;
        if (g_k.irq_state.load() == -1 && !OwnsLock()) {
            const uint64_t deadline = g_k.next_deadline.load();
            if (now >= deadline) {
                KernelTimerPass();
                continue;
            }
            // Sleeps only up to the timer: with the target 20,000 away and a deadline 12,000 away,
            // it wakes at 12,000, runs the pass and then sleeps the rest.
            if (deadline < wake) wake = deadline;
        }
        usleep((useconds_t)(wake - now));
    }
}

extern "C" int32_t Nubo_KernelChargeDispatch(uint32_t cycles) {
    const int32_t video = Nubo_IsVideoClock();
    if (video) g_k.deferred_cycles.fetch_add(cycles);
    return video;
}

extern "C" uint32_t Nubo_KernelTakeDeferredCycles(void) { return g_k.deferred_cycles.exchange(0); }

// =========================================================================
// Root counters

extern "C" int32_t SetRCnt(uint32_t counter, uint32_t target, int32_t mode) {
    const uint32_t n = counter & 0xFFFFu;
    if (n > 2) return 0;
    EnsureIrqThread();
    Lock();
    const CounterSource *src;
    // Bit 0 of the mode selects the system clock for all three counters; otherwise each has its
    // own source. The video mode is looked at only here, so a later change needs another SetRCnt.
    if (mode & 1)
        src = &kSystemClock;
    else if (n == 0)
        src = &kDotClock;
    else if (n == 1)
        src = GetVideoMode() == 1 ? &kHBlankPal : &kHBlankNtsc;
    else
        src = &kSystemDiv8;
    RootCounter &rc = g_k.counters[n];
    rc.clock = src->clock;
    rc.rate = src->rate;
    const uint32_t counts = target & 0xFFFFu;
    // A target of 0 means the full range of 65,536 counts.
    if (counts == 0) {
        rc.target = 0x10000u;
        rc.period = src->free_period;
        rc.period_fraction = src->free_fraction;
    } else {
        // counts x 1,000,000 / clock in 32-bit steps: 1,000,000 = 15,625 x 64.
        const uint32_t scaled = counts * 15625u;
        // All products fit in 32 bits: counts x 15,625 stays below 1.03e9 and r x 64 below 2.17e9.
        // For one count at 15,732 Hz, q is 0 and r is 15,625, which gives a period of 63 and a
        // fraction of 8884.
        const uint32_t q = scaled / rc.clock;
        const uint32_t r = scaled % rc.clock;
        rc.target = counts;
        rc.period = q * 64u + (r * 64u) / rc.clock;
        rc.period_fraction = (r * 64u) % rc.clock;
        // Limits a counter to one interrupt per 32 microseconds. A target of 1000 on the system
        // clock would give 29 and is raised to 32.
        if (rc.period <= 31) {
            rc.period = 32;
            rc.period_fraction = 0;
        }
    }
    rc.interrupt = (mode & 0x1000) ? 1u : 0u;
    RestartCounter(rc, Nubo_KernelNowUs());
    Unlock();
    SignalIrq();
    return 1;
}

extern "C" int32_t ResetRCnt(uint32_t counter) {
    const uint32_t n = counter & 0xFFFFu;
    if (n > 2) return 0;
    Lock();
    RestartCounter(g_k.counters[n], Nubo_KernelNowUs());
    Unlock();
    SignalIrq();
    return 1;
}

extern "C" int32_t GetRCnt(uint32_t counter) {
    const uint32_t n = counter & 0xFFFFu;
    if (n > 2) return 0;
    Lock();
    const RootCounter &rc = g_k.counters[n];
    int32_t result = 0;
    if (rc.period != 0) {
        const uint64_t now = Nubo_KernelNowUs();
        const uint64_t elapsed = now > rc.period_start ? now - rc.period_start : 0;
        // After 1000 microseconds on the system clock: 1000 x 1,109,812 / 32768 = 33,868 counts.
        // With the table's periods the product stays below 2^32.
        const uint32_t c = ((uint32_t)(elapsed % rc.period) * rc.rate) >> 15;
        // Needed where the period was raised or carries a fraction: a target of 1000 with period
        // 32 works out to 1049 at 31 microseconds and reads 999.
        result = (int32_t)(c < rc.target ? c : rc.target - 1);
    }
    Unlock();
    return result;
}

extern "C" int32_t Nubo_KernelGetRootCounter(uint32_t counter, NuboRootCounterView *out) {
    const uint32_t n = counter & 0xFFFFu;
    if (n > 2 || !out) return 0;
    Lock();
    const RootCounter &rc = g_k.counters[n];
    out->period_start = rc.period_start;
    out->deadline = rc.deadline;
    out->period = rc.period;
    out->period_fraction = rc.period_fraction;
    out->fraction_accumulator = rc.fraction_accumulator;
    out->clock = rc.clock;
    out->rate = rc.rate;
    out->target = rc.target;
    out->interrupt = rc.interrupt;
    Unlock();
    return 1;
}

extern "C" void Nubo_KernelGetClock(NuboClockView *out) {
    if (!out) return;
    out->sample_clock = g_k.sample_clock.load();
    out->sample_remainder = g_k.sample_remainder;
    out->next_deadline = g_k.next_deadline.load();
    out->irq_state = g_k.irq_state.load();
}

static int32_t SetCounterEnable(uint32_t counter, bool on) {
    const uint32_t n = counter & 0xFFFFu;
    if (n > 3) return 0;
    // Number 3 stands for the vertical blank, bit 0; counters 0 to 2 use bits 4 to 6. A masked
    // counter with its interrupt flag set keeps stepping, and its missed periods show up as one
    // interrupt once it is enabled.
    const uint32_t bit = n == 3 ? 1u : 1u << (n + 4);
    Lock();
    if (on)
        g_enable_mask |= bit;
    else
        g_enable_mask &= ~bit;
    if (on) DispatchIfAllowed();
    Unlock();
    SignalIrq();
    return 1;
}

extern "C" int32_t StartRCnt(uint32_t counter) {
    const uint32_t n = counter & 0xFFFFu;
    if (n > 3) return 0;
    SetCounterEnable(counter, true);
    // Number 3 is enabled as well, although the answer is 0.
    return n == 3 ? 0 : 1;
}

extern "C" int32_t StopRCnt(uint32_t counter) { return SetCounterEnable(counter, false); }

// =========================================================================
// Random numbers

extern "C" int32_t Nubo_Rand(void) {
    // The seed wraps modulo 2^32 and the result is its bits 16 to 30, so 0 to 32767. Seed 1
    // becomes 1,103,527,590 and yields 16,838.
    const uint32_t seed = g_rand_seed.load(std::memory_order_relaxed) * 1103515245u + 12345u;
    g_rand_seed.store(seed, std::memory_order_relaxed);
    // The charge may run interrupts, so the new seed is stored before it and a handler that draws
    // a number continues the sequence.
    Nubo_ChargeCycles(433);
    return (int32_t)((seed >> 16) & 0x7FFFu);
}

extern "C" void Nubo_Srand(uint32_t seed) {
    g_rand_seed.store(seed, std::memory_order_relaxed);
    Nubo_ChargeCycles(119);
}

extern "C" uint32_t Nubo_GetRandSeed(void) { return g_rand_seed.load(std::memory_order_relaxed); }

// =========================================================================
// Video mode word (SetVideoMode applies it to the display as well)

extern "C" int32_t Nubo_SetVideoModeWord(int32_t mode) { return g_video_mode.exchange(mode); }

extern "C" int32_t GetVideoMode(void) { return g_video_mode.load(); }
