// The CD-ROM drive model.
//
// Every entry point holds the kernel lock while it touches the drive state;
// the audio fields are changed under the audio lock too (kernel lock first).
// Waits for modelled time are made with the kernel lock left, so that the
// interrupt thread and the audio clock can run meanwhile.
#include "nubo/cdrom.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "nubo/cdaudio.h"
#include "nubo/host_audio.h"
#include "nubo/host_os.h"
#include "nubo/kernel.h"
#include "nubo/nubo_log.h"
#include "nubo/nubo_spu.h"

namespace {

// Modelled work is counted in CPU cycles and the clock in microseconds, so each duration in cycles
// goes through Us before it is added to a time.
constexpr uint64_t kCpuHz = 33868800;
// One sector lasts 33868800 / 150 = 225792 cycles at double speed and 33868800 / 75 = 451584 at
// single speed. These must agree with Rate().
constexpr uint64_t kDoubleSectorCycles = 225792, kSingleSectorCycles = 451584;
constexpr uint32_t kCdEventClass = 0xF0000003, kCdEventSpec = 0x1000;

// The drive as it is at power-on, from the start (the audio thread may look at it first).
CdDriveState PowerOnState();
CdDriveState g_cd = PowerOnState();
// -1 means the environment has not been looked at yet; Tracing() stores its answer here as 0 or 1.
int g_trace = -1;
NuboOsCond *g_sleeper;
// Fraction of a cycle carried from one charge_read_wait call to the next, in thousandths, so it
// stays below 1000 between calls.
uint32_t g_charge_thousandths;
void (*g_read_start_hook)(void);

// Indexed by the command byte, so CD_command must refuse values above 31 before it looks a name
// up.
const char *const kNames[32] = {
    "CdlSync",   "CdlNop",     "CdlSetloc",    "CdlPlay",    "CdlForward",   "CdlBackward", "CdlReadN",   "CdlStandby",
    "CdlStop",   "CdlPause",   "CdlReset",     "CdlMute",    "CdlDemute",    "CdlSetfilter", "CdlSetmode", "CdlGetparam",
    "CdlGetlocL", "CdlGetlocP", "?",           "CdlGetTN",   "CdlGetTD",     "CdlSeekL",    "CdlSeekP",   "?",
    "?",         "?",          "?",            "CdlReadS",   "?",            "?",           "?",          "?",
};

// The revolution size by zone: (last minute of the zone, sectors a revolution).
const int32_t kZones[15][2] = {{0, 8},   {4, 9},   {7, 10},  {11, 11}, {16, 12}, {23, 13}, {27, 14},  {32, 15},
                               {39, 16}, {44, 17}, {52, 18}, {60, 19}, {67, 20}, {74, 21}, {255, 22}};

// The memset gives the callbacks, times and flags their zero state; the fields after it are the
// ones whose idle value is not zero. audio_closed makes the first CdlPlay open a track file,
// current_sector is -1 outside a data callback, and instant_timing -1 makes Instant() consult the
// environment.
CdDriveState PowerOnState() {
    CdDriveState s;
    memset(&s, 0, sizeof s);
    s.set_position = {2, 0, 0, 0};
    s.motor_on = 1;
    s.current_sector = -1;
    s.sync_code = CdlComplete;
    s.audio_closed = 1;
    s.instant_timing = -1;
    return s;
}

// Replaces the whole state, so installed callbacks are dropped and a choice made by cd_set_instant
// is forgotten. The trace flag, the cycle fraction and the read start hook live outside g_cd and
// survive.
void PowerOn() { g_cd = PowerOnState(); }

void Lock() { Nubo_KernelLock(); }
void Unlock() { Nubo_KernelUnlock(); }

// The environment is read once and the answer is kept in the drive state until cd_set_instant or a
// power-on changes it.
bool Instant() {
    if (g_cd.instant_timing < 0) {
        const char *v = getenv("NUBO_CD_TIMING");
        g_cd.instant_timing = v && strcmp(v, "instant") == 0 ? 1 : 0;
    }
    return g_cd.instant_timing == 1;
}

bool Tracing() {
    if (g_trace < 0) g_trace = getenv("NUBO_CD_TRACE") ? 1 : 0;
    return g_trace == 1;
}

uint64_t Now() { return Nubo_KernelNowUs(); }
// Sectors per second. It follows the mode byte, so positions computed from elapsed time change
// meaning as soon as CdlSetmode stores a new speed.
uint64_t Rate() { return (g_cd.mode & CdlModeSpeed) ? 150 : 75; }
uint64_t SectorCycles() { return (g_cd.mode & CdlModeSpeed) ? kDoubleSectorCycles : kSingleSectorCycles; }
// Rounds to the nearest microsecond: 225792 cycles are 6666.67 us and give 6667. The 64-bit
// product holds up to about 1.8e13 cycles.
uint64_t Us(uint64_t cycles) { return (cycles * 1000000ull + kCpuHz / 2) / kCpuHz; }
uint64_t SectorUs() { return Us(SectorCycles()); }
// a - b, or 0 when b is later.
uint64_t Since(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }

bool Active() { return g_cd.reading || g_cd.audio_playing || g_cd.xa_streaming; }

// Two decimal digits in one byte, valid for 0 to 99: 47 becomes 0x47.
uint8_t Bcd(int v) { return (uint8_t)((v / 10) * 16 + v % 10); }
int FromBcd(uint8_t b) { return (b >> 4) * 10 + (b & 15); }

// Keeps the low five bits and works the activity bits out again from the times, setting at most
// one of seek, play and read. The standby bit is added here but not removed; stopping and opening
// the lid clear it.
void UpdateStatusBits(uint64_t now) {
    uint8_t s = (uint8_t)(g_cd.status & 0x1F);
    if (g_cd.motor_on && !g_cd.lid_open) s |= CdlStatStandby;
    if (Active()) {
        // The seek bit stays up until the first sector has passed, one sector longer than the head
        // movement itself.
        if (!Instant() && now < g_cd.first_sector_time)
            s |= CdlStatSeek;
        else if (g_cd.audio_playing && !g_cd.reading && !g_cd.xa_streaming)
            s |= CdlStatPlay;
        else
            s |= CdlStatRead;
    } else if (!Instant() && now < g_cd.seek_end_time) {
        s |= CdlStatSeek;
    }
    g_cd.status = s;
}

// The head while a read or audio runs.
int32_t ActiveHead(uint64_t t) {
    // Before the first sector has passed, the head counts as standing on the target. After that it
    // moves by whole sectors: target 1000 at double speed, 20000 us later, gives 20000 * 150 /
    // 1000000 = 3, so 1003.
    if (t < g_cd.first_sector_time) return g_cd.seek_target;
    const uint64_t n = (t - g_cd.first_sector_time) * Rate() / 1000000ull;
    const int64_t h = (int64_t)g_cd.seek_target + (int64_t)n;
    return h > INT32_MAX ? INT32_MAX : (int32_t)h;
}

// The order of the tests matters: a stopped motor reads as sector 0, and a seek still under way
// reads as its target even when a read is active.
int32_t HeadAt(uint64_t t) {
    if (!g_cd.motor_on) return 0;
    if (t < g_cd.seek_end_time) return g_cd.seek_target;
    if (Active()) return ActiveHead(t);
    // An idle head keeps circling over one revolution of r sectors starting at l. With head_sector
    // 1000, head_mode 2, head_phase 992 and r = 8, l is 994; at head_time the result is 1000, then
    // 1001, then back to 994.
    const int32_t r = cd_revolution_size(g_cd.head_sector);
    int64_t l = (int64_t)g_cd.head_sector + g_cd.head_mode - r;
    if (l < 0) l = 0;
    const uint64_t n = Since(t, g_cd.head_time) * Rate() / 1000000ull;
    int64_t g = ((int64_t)(n % (uint64_t)r) + g_cd.head_phase - l) % r;
    // The remainder takes the sign of the dividend, so a phase below l comes out negative and has
    // to be lifted into 0..r-1.
    if (g < 0) g += r;
    return (int32_t)(l + g);
}

// Freezes a moving head into the idle model that HeadAt uses. It must run while the activity flags
// are still set, because it does nothing once Active() is false.
void UpdateHeadPosition(uint64_t t) {
    if (!Active()) return;
    const int32_t d = ActiveHead(t);
    if (g_cd.reading) {
        const int32_t r = cd_revolution_size(d);
        g_cd.head_sector = d;
        g_cd.head_phase = d < r ? 0 : d - r;
        g_cd.head_mode = 2;
    } else {
        g_cd.head_sector = d;
        g_cd.head_phase = d > 0 ? d : 0;
        g_cd.head_mode = 0;
    }
    g_cd.head_time = t;
    // A seek end left in the future would make HeadAt keep answering with the old target instead
    // of the position just stored.
    g_cd.seek_end_time = 0;
}

// Times a seek that leads into a read or into play. From sector 0 to 5 with the motor running at
// double speed, the seek takes 1154361 cycles or 34083 us, and the first sector is complete 6667
// us later.
void PlanSeek(uint64_t t, int32_t target) {
    if (Instant()) {
        g_cd.seek_end_time = g_cd.first_sector_time = t;
    } else {
        // A drive still spinning up or changing speed starts the seek when it is ready, not at the
        // acknowledge.
        const uint64_t start = t > g_cd.spin_ready_time ? t : g_cd.spin_ready_time;
        g_cd.seek_end_time = start + Us(seek_time(HeadAt(t), target));
        g_cd.first_sector_time = g_cd.seek_end_time + SectorUs();
    }
    // The target and the motor flag are stored after the timing above, since HeadAt and seek_time
    // need their previous values: a stopped motor adds a second of spin-up.
    g_cd.seek_target = target;
    g_cd.motor_on = 1;
    g_cd.position_pending = 0;
}

// The head position is taken first, because clearing the flags below would lose it. The audio
// fields change under the audio lock, the read fields under the kernel lock the caller holds.
void StopReadAndAudio(uint64_t t_ack) {
    UpdateHeadPosition(t_ack);
    Nubo_AudioLock();
    g_cd.audio_delay_samples = 0;
    g_cd.audio_playing = 0;
    g_cd.xa_streaming = 0;
    Nubo_SpuFlushCdAudio();
    Nubo_AudioUnlock();
    g_cd.reading = 0;
    g_cd.sector_available = 0;
}

// Stores the error for a later cd_sync as well as copying it out. The result pointer may be null,
// as when CdlPause is refused without a buffer.
void ErrorResult(uint8_t *result, int32_t length) {
    memset(g_cd.result_bytes, 0, sizeof g_cd.result_bytes);
    g_cd.result_bytes[0] = (uint8_t)(g_cd.status | CdlStatError);
    g_cd.result_bytes[1] = 0x80;
    g_cd.result_length = length;
    g_cd.sync_code = CdlDiskError;
    if (result) memcpy(result, g_cd.result_bytes, (size_t)length);
}

// Clearing first leaves zeros after the given length, which matters because the sync callback
// receives eight bytes whatever the command returned. The input must not point into result_bytes.
void SetResult(uint8_t *result, const uint8_t *bytes, int32_t length) {
    memset(g_cd.result_bytes, 0, sizeof g_cd.result_bytes);
    memcpy(g_cd.result_bytes, bytes, (size_t)length);
    g_cd.result_length = length;
    g_cd.sync_code = CdlComplete;
    if (result) memcpy(result, bytes, (size_t)length);
}

// Reads a raw sector through the sector source or the track files.
int ReadRaw(int32_t sector, uint8_t *buffer) {
    CdSectorSource source = Nubo_CdGetSectorSource();
    // An installed source replaces the track files completely and is called without taking the
    // audio lock here. A delivery of fewer or more than 2352 bytes counts as a failure.
    if (source) {
        CdSectorRequest request = {sector, CD_RAW_SECTOR_SIZE, buffer};
        return source(&request) == CD_RAW_SECTOR_SIZE ? 0 : -1;
    }
    Nubo_AudioLock();
    const int r = read_sector_unlocked(sector, buffer);
    Nubo_AudioUnlock();
    return r;
}

void DeliveryCallback();

// Keeps a single timer posted for the earliest thing Deliver has to do, so it must be called again
// whenever a callback, the read or the completion time changes. A time of 0 means nothing is due.
void ScheduleDelivery() {
    Nubo_KernelCancel(DeliveryCallback);
    uint64_t t = 0;
    const bool pending = g_cd.completion_pending && g_cd.sync_callback;
    if (g_cd.reading && g_cd.ready_callback && !Instant()) {
        const uint64_t r = Rate();
        // Time of the next sector, rounded up so that Deliver's truncating division already counts
        // it. At 150 sectors a second the first is due after 6667 us, where 6667 * 150 / 1000000
        // is 1; at 6666 us it would still be 0 and the timer would fire too early.
        t = g_cd.read_base_time + (g_cd.delivered * 1000000ull + r + 999999ull) / r;
        if (pending && g_cd.completion_time < t) t = g_cd.completion_time;
    } else if ((g_cd.reading && g_cd.ready_callback) || !g_cd.reading) {
        if (pending) t = g_cd.completion_time;
    }
    if (t) Nubo_KernelPostAt(t, DeliveryCallback);
}

// Runs whatever is due at the present time, with the kernel lock held by the caller and during the
// callbacks too. Callbacks may issue commands that come back here; in_delivery turns such a nested
// call into a no-op.
void Deliver() {
    if (g_cd.in_delivery) return;
    g_cd.in_delivery = 1;
    const uint64_t now = Now();
    UpdateStatusBits(now);
    if (g_cd.completion_pending && now >= g_cd.completion_time) {
        // Cleared before the callback, so that a command the callback issues can leave its own
        // completion pending.
        g_cd.completion_pending = 0;
        if (g_cd.sync_callback) {
            // The callback gets a copy, because a command issued inside it may overwrite
            // result_bytes.
            uint8_t copy[8];
            memcpy(copy, g_cd.result_bytes, sizeof copy);
            g_cd.sync_callback(g_cd.sync_code, copy);
        }
    }
    if (g_cd.reading && g_cd.ready_callback) {
        // Number of sectors that should have been delivered since the read began; the loop below
        // catches up to it.
        uint64_t target = now >= g_cd.read_base_time ? (now - g_cd.read_base_time) * Rate() / 1000000ull : 0;
        // Instant timing hands over at most 600 sectors a call, but a real-time read keeps to the
        // clock so that data and streamed audio stay together.
        if (Instant() && !(g_cd.mode & CdlModeRT)) {
            target = g_cd.delivered + 600;
        } else if (target > g_cd.delivered + 600) {
            // The head has passed the surplus: skip it.
            g_cd.next_sector += (int32_t)(target - g_cd.delivered - 600);
            // With nothing delivered and 1000 sectors due, next_sector moves on by 400 and the
            // loop delivers the remaining 600.
            g_cd.delivered = target - 600;
        }
        // The conditions are tested again for every sector, since a callback may stop the read or
        // remove itself.
        while (g_cd.reading && g_cd.ready_callback && g_cd.delivered < target) {
            g_cd.delivered++;
            // A read command issued inside the callback raises read_generation. Comparing with
            // this value tells whether next_sector and the flags still belong to the read this
            // loop is serving.
            const uint32_t generation = g_cd.read_generation;
            const int32_t l = g_cd.next_sector;
            if (ReadRaw(l, g_cd.sector_buffer) != 0) {
                g_cd.status &= (uint8_t)~CdlStatRead;
                // The read is ended before the callback is told, so the callback can start a new
                // one. It gets a null result here and must not read it.
                g_cd.reading = 0;
                if (g_cd.ready_callback) g_cd.ready_callback(CdlDataEnd, nullptr);
            } else {
                g_cd.next_sector = l + 1;
                // Byte 18 is the submode of the XA subheader and bit 2 marks an audio sector. In
                // real-time mode such sectors are passed over without a callback.
                if (!((g_cd.mode & CdlModeRT) && (g_cd.sector_buffer[18] & 0x04))) {
                    uint8_t result[8] = {g_cd.status, 0, 0, 0, 0, 0, 0, 0};
                    // Points back at the sector on offer, because get_sector_words moves
                    // next_sector on when the sector is taken.
                    g_cd.next_sector = l;
                    g_cd.sector_available = 1;
                    g_cd.get_sector_step = 0;
                    g_cd.current_sector = l;
                    g_cd.ready_callback(CdlDataReady, result);
                    g_cd.current_sector = -1;
                    // Whether the callback took the sector or not, the read continues at l + 1.
                    // After a restart these fields describe the new read and must be left as they
                    // are.
                    if (g_cd.read_generation == generation) {
                        // A sector the callback did not take is dropped.
                        g_cd.sector_available = 0;
                        g_cd.get_sector_step = 0;
                        g_cd.next_sector = l + 1;
                    }
                }
            }
            if (g_cd.read_generation != generation) break;
        }
    }
    g_cd.in_delivery = 0;
    ScheduleDelivery();
}

void DeliveryCallback() {
    Lock();
    Deliver();
    Unlock();
}

// Waits until kernel time t; called without the kernel lock held by this
// call chain, so that timers and the audio clock run meanwhile.
void WaitUntil(uint64_t t, bool charge_budget) {
    // Instant timing has no modelled waits, so callers go straight on to Deliver.
    if (Instant()) return;
    uint64_t now = Now();
    if (now >= t) return;
    // On the video clock nothing sleeps; the modelled time is moved forward instead.
    if (Nubo_IsVideoClock()) {
        uint64_t us = t - now;
        // Deferred cycles count as passing during the wait, not in addition to it: the clock moves
        // by the larger of the two.
        if (charge_budget) {
            const uint64_t budget = Us(Nubo_KernelTakeDeferredCycles());
            if (budget > us) us = budget;
        }
        Nubo_AudioClockAdvance(us);
        // Discards what was deferred while the clock advanced, as that time has been accounted
        // for.
        if (charge_budget) Nubo_KernelTakeDeferredCycles();
        return;
    }
    if (!g_sleeper) g_sleeper = Nubo_OsCondCreate();
    for (;;) {
        Nubo_KernelPoll();
        now = Now();
        if (now >= t) break;
        // Sleeps to 1 ms before the deadline and polls the rest, to avoid oversleeping: with 5000
        // us left it waits 4000. Without a condition object the loop polls all the way.
        if (t - now > 2000 && g_sleeper) Nubo_OsCondWait(g_sleeper, (uint32_t)(t - now - 1000));
    }
}

int32_t PauseCycles(uint64_t t_ack, uint64_t *cycles) {
    // An idle drive has nothing to bring to rest. A drive that has not yet passed its first sector
    // returns -1, which CdlPause reports as an error.
    if (!Active()) {
        *cycles = 27000;
        return 0;
    }
    if (t_ack < g_cd.first_sector_time) return -1;
    const uint64_t r = Rate();
    const uint64_t since = t_ack - g_cd.first_sector_time;
    const int32_t h = ActiveHead(t_ack);
    const int32_t rev = cd_revolution_size(h);
    // The pause lasts until the head has gone round, less the part of the current sector already
    // passed. Reading at double speed in a zone of 8, exactly on a sector boundary, gives 6 *
    // 225792 = 1354752 cycles, or 40 ms. The floor below applies to shorter results.
    const int64_t k = g_cd.reading ? rev - 2 : rev;
    const uint64_t passed = (uint64_t)(h - g_cd.seek_target);
    const uint64_t e = Since(since, passed * 1000000ull / r);
    const int64_t want = k * (int64_t)SectorCycles() - (int64_t)(e * kCpuHz / 1000000ull);
    const int64_t floor = (g_cd.mode & CdlModeSpeed) ? 1000000 : 2000000;
    *cycles = (uint64_t)(want > floor ? want : floor);
    return 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Model functions

extern "C" uint64_t cd_cycles_to_us(uint64_t cycles) { return Us(cycles); }

// Outer zones hold more sectors a revolution. A minute is 4500 sectors and each zone includes its
// last minute: sector 20000 is in minute 4 and gives 9, sector 22500 is in minute 5 and gives 10.
extern "C" int32_t cd_revolution_size(int32_t sector) {
    if (sector <= 0) return 8;
    const int32_t minute = sector / 4500;
    if (minute > 255) return 22;
    for (const auto &z : kZones)
        if (minute <= z[0]) return z[1];
    return 22;
}

// Seek duration in cycles. It depends on the motor flag and speed in the drive state as well as on
// its arguments, so the caller holds the kernel lock and calls it before changing either.
extern "C" uint64_t seek_time(int32_t from, int32_t to) {
    const int64_t p = (int64_t)SectorCycles();
    int64_t x, s, r;
    int64_t f = from;
    if (g_cd.motor_on) {
        x = (int64_t)to - f;
        if (x < 0) x = -x;
        s = 0;
        r = cd_revolution_size(from);
    } else {
        // A stopped drive starts from sector 0 whatever from says, and pays one second to spin up.
        f = 0;
        s = (int64_t)kCpuHz;
        x = to;
        r = 8;
    }
    // A short hop forward just lets the disc turn until the target arrives, counted as at least
    // two sectors.
    if (f < to && x <= r) return (uint64_t)(p * (x > 2 ? x : 2) + s + 25401);
    // A target up to one revolution back is reached by waiting for it to come round again. From
    // 1000 with r = 8, e is 992: sector 995 costs 3 sectors, and 1000 itself costs the full 8.
    const int64_t e = f < r ? 0 : f - r;
    if (f >= to && to >= e) return (uint64_t)(p * (to == e ? 1 : to - e) + s + 25401);
    if (x > 7199) {
        // Single precision, in this order; the build turns off contraction for this file.
        const float xf = (float)x;
        // The divisor is the natural logarithm of 324000 sectors, or 72 minutes, so both terms
        // reach full weight there: 0.34 + 0.05 + 0.51 gives about 0.9 seconds.
        float v = logf(xf) / 12.6884985f;
        v = v * 0.85f;
        v = v * 0.4f;
        v = v + 0.05f;
        float w = xf / 324000.0f;
        w = w * 0.85f;
        w = w * 0.6f;
        v = v + w;
        v = v * 33868800.0f;
        return (uint64_t)(int64_t)v + (uint64_t)s + 25401;
    }
    // Mid-range seeks have two fixed costs, about 51 ms below the threshold and 101 ms from it on.
    // The threshold shrinks outward, from 330 sectors at minute 1 to about 60 at minute 72.
    double m = (double)f / 4500.0;
    if (m < 1) m = 1;
    if (m > 72) m = 72;
    const int64_t threshold = (int64_t)(330.0 - 63.1333 * log(m));
    return (uint64_t)(3412281 + s - (x < threshold ? 1693440 : 0));
}

extern "C" int32_t head_sector_at(uint64_t t) {
    Lock();
    const int32_t h = HeadAt(t);
    Unlock();
    return h;
}

// ---------------------------------------------------------------------------
// Commands

extern "C" int32_t CD_command(uint8_t com, const uint8_t *param, uint8_t *result, int32_t no_wait) {
    Lock();
    // A new command first waits out the previous one and delivers its completion, because the
    // fields set below would overwrite it. The lock is left for the wait.
    const uint64_t previous = g_cd.completion_time;
    Unlock();
    WaitUntil(previous, false);
    Lock();
    Deliver();

    const uint64_t now = Now();
    g_cd.last_command = com;
    // The acknowledge comes 738 us after the command, or 2362 us for a reset. Effects are timed
    // from t_ack, not from now.
    const uint64_t t_ack = now + (Instant() ? 0 : com == CdlReset ? 2362 : 738);
    // The acknowledge is also the default completion; commands that take longer move
    // completion_time later in the switch.
    g_cd.ack_time = g_cd.completion_time = t_ack;
    g_cd.completion_pending = 1;
    UpdateStatusBits(now);

    if (com > 31) {
        NUBO_LOGE("com %X invalid", com);
        Unlock();
        return -1;
    }
    const char *name = kNames[com];
    int32_t ret = 0;
    const int32_t set_sector = CdPosToInt(&g_cd.set_position);
    switch (com) {
    case CdlNop:
        if (g_cd.lid_open) {
            if (result) ErrorResult(result, 4);
            ret = -1;
        } else if (result) {
            const uint8_t bytes[4] = {g_cd.status, 0, 0, 0};
            SetResult(result, bytes, 4);
        }
        break;
    case CdlSetloc:
        if (!param) {
            NUBO_LOG(NUBO_LOG_ERROR, "%s got NULL param", name);
            ret = -2;
            break;
        }
        memcpy(&g_cd.set_position, param, 4);
        // The next play or read seeks to this position; until then the head does not move.
        g_cd.position_pending = 1;
        break;
    case CdlPlay: {
        // Playing again without a new position leaves the running audio untouched.
        if (g_cd.audio_playing && !g_cd.position_pending) break;
        PlanSeek(t_ack, set_sector);
        // Without the audio mode bit the head still seeks, but no sound is started.
        if (!(g_cd.mode & CdlModeDA)) {
            Nubo_Log(NUBO_LOG_WARN, __FILE__, __LINE__, "nubo_play", "CdlModeDA not active, audio will not be played");
            break;
        }
        const bool was_playing = g_cd.audio_playing != 0;
        if (!was_playing) {
            g_cd.reading = 0;
            g_cd.sector_available = 0;
            // Audio that was not closed goes on with the track file and chunk it had; otherwise
            // the file is opened at the set position and the chunk starts afresh.
            if (!g_cd.audio_closed) {
                Nubo_AudioLock();
                g_cd.audio_playing = 1;
                Nubo_AudioUnlock();
            } else if (open_track_at_cd_pos() == 0) {
                Nubo_AudioLock();
                cd_audio_reset_chunk();
                g_cd.audio_closed = 0;
                g_cd.audio_playing = 1;
                Nubo_AudioUnlock();
            }
            if (!g_cd.audio_playing) break;
        }
        if (was_playing) break;
        Nubo_AudioLock();
        // Holds the sound back until the head arrives, in samples at 44.1 kHz: 100000 us become
        // 4410 samples.
        g_cd.audio_delay_samples = g_cd.first_sector_time > now ? (g_cd.first_sector_time - now) * 44100ull / 1000000ull : 0;
        Nubo_AudioUnlock();
        g_cd.status |= CdlStatPlay;
        break;
    }
    case CdlReadN:
    case CdlReadS: {
        if (g_cd.reading) {
            if (!g_cd.position_pending) break;
            const int32_t head = t_ack < g_cd.first_sector_time ? -1 : ActiveHead(t_ack);
            // Setting the position to the sector right after the head keeps the read running
            // without a seek: head at 1003 and a position of 1004 just drop the pending flag.
            if (set_sector == head + 1) {
                g_cd.position_pending = 0;
                break;
            }
        }
        PlanSeek(t_ack, set_sector);
        if (g_cd.mode & CdlModeRT) {
            const int32_t k = Instant() ? 0 : find_xa_sector(set_sector);
            g_cd.reading = 0;
            g_cd.sector_available = 0;
            // With a sector source the streamed audio needs no track file, so the open is skipped.
            if (Nubo_CdGetSectorSource() || open_track_at_cd_pos() == 0) {
                Nubo_AudioLock();
                cd_xa_reset();
                Nubo_SpuFlushCdAudio();
                g_cd.xa_sector = set_sector - 1;
                g_cd.xa_streaming = 1;
                g_cd.audio_playing = 1;
                Nubo_AudioUnlock();
            }
            // The sound starts k sectors after the first one, so the delay covers the seek plus
            // those sectors.
            const uint64_t start = g_cd.first_sector_time + (uint64_t)k * 1000000ull / Rate();
            Nubo_AudioLock();
            g_cd.audio_delay_samples = start > now ? (start - now) * 44100ull / 1000000ull : 0;
            Nubo_AudioUnlock();
        } else {
            // A plain data read ends the audio and marks it closed, which makes a later CdlPlay
            // open the track file again.
            Nubo_AudioLock();
            g_cd.audio_playing = 0;
            g_cd.xa_streaming = 0;
            g_cd.audio_closed = 1;
            Nubo_AudioUnlock();
        }
        g_cd.next_sector = set_sector;
        g_cd.sector_available = 0;
        g_cd.get_sector_step = 0;
        g_cd.reading = 1;
        if (g_read_start_hook) g_read_start_hook();
        // Tells a Deliver loop that is calling back at this moment that its read has been
        // replaced.
        g_cd.read_generation++;
        g_cd.status |= CdlStatRead;
        // Set one sector before the first is complete, so that sector 1 of the count falls due at
        // first_sector_time: 40750 - 6667 = 34083 at double speed. Since() keeps a very early time
        // from wrapping below zero.
        g_cd.read_base_time = Since(g_cd.first_sector_time, SectorUs());
        g_cd.delivered = 0;
        break;
    }
    case CdlStandby:
        // The command completes soon after the acknowledge, while the disc needs a second to reach
        // speed; spin_ready_time makes later seeks wait for that.
        if (!g_cd.motor_on && !Instant()) {
            g_cd.completion_time = t_ack + 11810;
            g_cd.spin_ready_time = t_ack + 1000000;
        }
        g_cd.status |= CdlStatStandby;
        g_cd.motor_on = 1;
        break;
    case CdlStop: {
        // Chosen while motor_on still tells whether the disc was turning.
        const uint64_t d = !g_cd.motor_on ? 207 : (g_cd.mode & CdlModeSpeed) ? 738142 : 383834;
        g_cd.audio_closed = 1;
        // StopReadAndAudio takes the audio lock again inside this one, so that lock must allow
        // nesting. Holding it across the whole block keeps the mixer from using the track file
        // while it is closed.
        Nubo_AudioLock();
        StopReadAndAudio(t_ack);
        CueImage *img = cdimage_state();
        if (img->file) fclose(img->file);
        img->file = nullptr;
        img->file_entry = -1;
        cd_audio_reset_chunk();
        Nubo_AudioUnlock();
        g_cd.status &= (uint8_t)~(CdlStatStandby | CdlStatRead | CdlStatSeek | CdlStatPlay);
        g_cd.motor_on = 0;
        g_cd.seek_end_time = 0;
        if (!Instant()) g_cd.completion_time = t_ack + d;
        break;
    }
    case CdlPause: {
        uint64_t cycles = 0;
        // The duration depends on the running read, so it is worked out before the stop. A refused
        // pause leaves the read or audio going.
        if (!Instant() && PauseCycles(t_ack, &cycles) != 0) {
            ErrorResult(result, 2);
            ret = -1;
            break;
        }
        StopReadAndAudio(t_ack);
        g_cd.status &= (uint8_t)~(CdlStatRead | CdlStatSeek | CdlStatPlay);
        g_cd.completion_time = t_ack + (Instant() ? 0 : Us(cycles));
        break;
    }
    case CdlReset: {
        uint64_t cycles;
        if (!g_cd.motor_on) {
            cycles = 37868800;
        } else {
            // Falling back from double speed adds 0.7 seconds. The mode is already zero when
            // cd_reset_sequence sends the reset, so this flag is what remembers the old speed.
            const uint64_t base = g_cd.speed_reset_pending ? 23708160 : 0;
            const int32_t h = HeadAt(t_ack);
            cycles = base + (h != 0 ? seek_time(h, 0) : 0);
            if (cycles < 4000000) cycles = 4000000;
        }
        g_cd.speed_reset_pending = 0;
        StopReadAndAudio(t_ack);
        g_cd.motor_on = 1;
        g_cd.seek_end_time = 0;
        g_cd.position_pending = 0;
        g_cd.status = (uint8_t)((g_cd.status & 0x1F) | CdlStatStandby);
        g_cd.completion_time = t_ack + (Instant() ? 0 : Us(cycles));
        // Puts the head at the start of the disc, after StopReadAndAudio, which may have stored
        // its last position in the same fields.
        g_cd.head_sector = g_cd.head_phase = 0;
        g_cd.head_mode = 0;
        g_cd.head_time = g_cd.completion_time;
        g_cd.spin_ready_time = g_cd.completion_time;
        break;
    }
    case CdlMute:
    case CdlDemute:
        Nubo_AudioLock();
        g_cd.mute = com == CdlMute;
        Nubo_AudioUnlock();
        break;
    case CdlSetfilter:
        if (!param) {
            NUBO_LOG(NUBO_LOG_ERROR, "%s got NULL param", name);
            ret = -2;
            break;
        }
        Nubo_AudioLock();
        g_cd.filter_file = param[0];
        g_cd.filter_channel = param[1];
        Nubo_AudioUnlock();
        break;
    case CdlSetmode: {
        if (!param) {
            NUBO_LOG(NUBO_LOG_ERROR, "%s got NULL param", name);
            ret = -2;
            break;
        }
        const uint8_t m = param[0];
        if (m & (CdlModeDA | CdlModeRT)) {
            // The audio output starts without the kernel lock; it may run the clock.
            Unlock();
            Nubo_AudioInit();
            Lock();
        }
        // Compared after the lock is taken again, as the mode may have changed while it was left.
        // Going to double speed takes 0.6 seconds and back to single 0.7.
        if (((m ^ g_cd.mode) & CdlModeSpeed) && g_cd.motor_on && !Instant()) {
            const bool to_double = (m & CdlModeSpeed) != 0;
            const uint64_t d = to_double ? 600000 : 700000;
            if (t_ack >= g_cd.spin_ready_time) {
                if (Active() || t_ack < g_cd.seek_end_time) {
                    // A read, audio or seek in progress is delayed as a whole; shifting these
                    // times by the same amount keeps the count of delivered sectors consistent.
                    g_cd.first_sector_time += d;
                    g_cd.read_base_time += d;
                    g_cd.seek_end_time += d;
                } else {
                    g_cd.spin_ready_time = t_ack + d;
                }
            } else if (g_cd.spin_ready_time - t_ack >= (to_double ? 150000u : 175000u)) {
                // The drive was still getting up to speed with at least 150 or 175 ms to go, so
                // the remaining wait is dropped.
                g_cd.spin_ready_time = 0;
            }
        }
        Nubo_AudioLock();
        g_cd.mode = m;
        Nubo_AudioUnlock();
        break;
    }
    case CdlGetlocL: {
        if (!result) {
            NUBO_LOG(NUBO_LOG_ERROR, "%s got NULL result", name);
            ret = -2;
            break;
        }
        Nubo_AudioLock();
        int32_t p = g_cd.xa_streaming ? g_cd.xa_sector : set_sector;
        const uint8_t file = g_cd.filter_file, channel = g_cd.filter_channel;
        Nubo_AudioUnlock();
        CdlLOC loc;
        CdIntToPos(p > 0 ? p : 0, &loc);
        const uint8_t bytes[8] = {loc.minute, loc.second, loc.sector, 1, file, channel, 0, 0};
        SetResult(result, bytes, 8);
        break;
    }
    case CdlGetlocP: {
        Nubo_AudioLock();
        int32_t p = g_cd.xa_streaming ? g_cd.xa_sector : g_cd.reading ? g_cd.next_sector : set_sector;
        if (p < 0) p = 0;
        const CueImage *img = cdimage_state();
        // Without a disc or a matching track the answer is track 1 with the relative position
        // equal to the absolute one.
        const int entry = img->track_count ? cue_find_track(img, p) : -1;
        int32_t q = p, k = 1;
        if (entry >= 0) {
            q = p - img->tracks[entry].start_sector;
            k = img->tracks[entry].number;
        }
        Nubo_AudioUnlock();
        CdlLOC loc;
        CdIntToPos(p, &loc);
        // Track-relative time first, absolute time after it: a relative sector of 5000 is 1
        // minute, 6 seconds and 50 sectors.
        const uint8_t bytes[8] = {Bcd(k), 0x01, Bcd(q / 4500), Bcd((q / 75) % 60), Bcd(q % 75),
                                  loc.minute, loc.second, loc.sector};
        SetResult(result, bytes, 8);
        break;
    }
    case CdlGetTN: {
        if (!result) {
            NUBO_LOG(NUBO_LOG_ERROR, "%s got NULL result", name);
            ret = -2;
            break;
        }
        const CueImage *img = cdimage_state();
        Nubo_AudioLock();
        // Copied under the audio lock, which guards the track table; the checks below then work on
        // a stable value.
        const int32_t count = img->image_open ? img->track_count : 0;
        Nubo_AudioUnlock();
        if (g_cd.lid_open || count == 0) {
            ErrorResult(result, 4);
            ret = -1;
            break;
        }
        const uint8_t bytes[4] = {g_cd.status, 0x01, Bcd(count % 100), 0};
        SetResult(result, bytes, 4);
        break;
    }
    case CdlGetTD: {
        if (!param || !result) {
            NUBO_LOG(NUBO_LOG_ERROR, "%s got NULL param/result", name);
            ret = -2;
            break;
        }
        const CueImage *img = cdimage_state();
        Nubo_AudioLock();
        const bool disc = img->image_open && img->track_count > 0;
        // The track number arrives in BCD and 0 asks for the end of the disc. The range is checked
        // against track_count before the table is indexed.
        const int t = FromBcd(param[0]);
        int64_t s = -1;
        if (disc && t == 0) {
            // The end of the disc: the last track's file ends there, whether the
            // image has one file per track or one file for all of them.
            for (int i = img->track_count - 1; i >= 0; --i) {
                const CueTrack *last = &img->tracks[i];
                if (!last->valid) continue;
                // start_sector - file_sector is where the file begins on the disc. Starting at
                // 10000 with INDEX 01 at 150 in a file of 5000 sectors, the disc ends at 14850.
                s = (int64_t)last->start_sector - last->file_sector + get_file_size_in_sectors(last->path);
                break;
            }
        } else if (disc && t <= img->track_count && img->tracks[t - 1].valid) {
            s = img->tracks[t - 1].start_sector;
        }
        Nubo_AudioUnlock();
        if (g_cd.lid_open || s < 0) {
            ErrorResult(result, 4);
            ret = -1;
            break;
        }
        // Disc times count the two-second lead-in of 150 sectors. Sector 14850 becomes 15000,
        // which is 3 minutes 20 seconds; the sectors within the second are not returned.
        const int64_t p = s + 150;
        const uint8_t bytes[4] = {g_cd.status, Bcd((int)(p / 4500 % 100)), Bcd((int)(p / 75 - (p / 4500) * 60)), 0};
        SetResult(result, bytes, 4);
        break;
    }
    case CdlSeekL:
    case CdlSeekP: {
        const int32_t target = set_sector;
        // Stopping first fixes the head where the read or audio had brought it, and the seek below
        // is timed from there.
        StopReadAndAudio(t_ack);
        g_cd.status &= (uint8_t)~(CdlStatRead | CdlStatPlay);
        uint64_t t = t_ack;
        if (!Instant()) {
            const uint64_t start = t_ack > g_cd.spin_ready_time ? t_ack : g_cd.spin_ready_time;
            t = start + Us(seek_time(HeadAt(t_ack), target));
        }
        g_cd.motor_on = 1;
        g_cd.seek_target = target;
        g_cd.position_pending = 0;
        g_cd.seek_end_time = g_cd.first_sector_time = t;
        g_cd.head_sector = target;
        // The two seeks differ in how the head circles afterwards: the same mode as after a data
        // read, or the one used after audio.
        if (com == CdlSeekL) {
            g_cd.head_phase = target - 2 > 0 ? target - 2 : 0;
            g_cd.head_mode = 2;
        } else {
            g_cd.head_phase = target > 0 ? target : 0;
            g_cd.head_mode = 0;
        }
        g_cd.head_time = t;
        // Unlike a read or play, a seek command completes when the head arrives.
        g_cd.completion_time = t;
        break;
    }
    default:
        break;
    }

    if (Tracing())
        fprintf(stderr, "cd %llu %s pos %d ret %d done %llu seek_end %llu first %llu\n", (unsigned long long)now, name,
                CdPosToInt(&g_cd.set_position), ret, (unsigned long long)g_cd.completion_time,
                (unsigned long long)g_cd.seek_end_time, (unsigned long long)g_cd.first_sector_time);
    // Raised for commands that failed in the switch too, so a program waiting on the event is not
    // left hanging.
    Nubo_KernelRaise(kCdEventClass, kCdEventSpec);
    ScheduleDelivery();
    Unlock();
    // Waits for the acknowledge alone; cd_sync waits for the completion. The lock has to be left
    // first.
    if (!no_wait) WaitUntil(t_ack, false);
    return ret;
}

// ---------------------------------------------------------------------------
// Delivery entry points

extern "C" void deliver_sectors(void) {
    Lock();
    Deliver();
    Unlock();
}

extern "C" void cd_vsync_tick(void) {
    Lock();
    Deliver();
    Unlock();
}

extern "C" void charge_read_wait(void) {
    Lock();
    const bool instant = Instant();
    Unlock();
    if (!instant) {
        // Each poll costs 46.8 cycles: the first call charges 46 and keeps 800 thousandths, the
        // second charges 47 and keeps 600.
        g_charge_thousandths += 46800;
        const uint32_t cycles = g_charge_thousandths / 1000;
        g_charge_thousandths %= 1000;
        Nubo_ChargeCycles(cycles);
    }
    deliver_sectors();
}

extern "C" void cd_clear_read_wait_fraction(void) {
    Lock();
    g_charge_thousandths = 0;
    Unlock();
}

extern "C" void cd_poll_wait(void) {
    Lock();
    const bool instant = Instant();
    Unlock();
    // Each poll moves modelled time on by 2 us, so a loop that only polls still reaches the event
    // it waits for.
    if (!instant) Nubo_ChargeNanoseconds(2000);
    deliver_sectors();
}

extern "C" int32_t cd_sync(int32_t mode, uint8_t *result) {
    Lock();
    // Mode 0 waits for the completion and then delivers it. Any other mode polls once and returns
    // CdlNoIntr while the command is busy, with the result buffer untouched.
    if (mode == 0) {
        const uint64_t t = g_cd.completion_time;
        Unlock();
        WaitUntil(t, true);
        Lock();
        Deliver();
    } else {
        const bool instant = Instant();
        Unlock();
        if (!instant) Nubo_ChargeNanoseconds(2000);
        Lock();
        Deliver();
        if (!Instant() && Now() < g_cd.completion_time) {
            Unlock();
            return CdlNoIntr;
        }
    }
    // The buffer must hold result_length bytes, which is 8 for the position queries.
    if (result) memcpy(result, g_cd.result_bytes, (size_t)g_cd.result_length);
    const int32_t code = g_cd.sync_code;
    Unlock();
    return code;
}

extern "C" int32_t cd_ready(int32_t mode, uint8_t *result) {
    Lock();
    // Polling is for plain reads; with a ready callback or in real-time mode the sectors are
    // handed out by Deliver or the stream, so the answer is 0.
    if (!g_cd.reading || g_cd.ready_callback || (g_cd.mode & CdlModeRT)) {
        Unlock();
        return 0;
    }
    if (!g_cd.sector_available) {
        const uint64_t due = g_cd.read_base_time + (g_cd.delivered + 1) * 1000000ull / Rate();
        if (mode != 0) {
            const bool instant = Instant();
            Unlock();
            if (!instant) Nubo_ChargeNanoseconds(2000);
            Lock();
            Deliver();
            if (!Instant() && Now() < due) {
                Unlock();
                return 0;
            }
        } else {
            Unlock();
            WaitUntil(due, true);
            Lock();
        }
        // The lock was left during the wait, so a command or callback may have ended the read or
        // supplied a sector.
        if (!g_cd.reading || g_cd.ready_callback || g_cd.sector_available) {
            // Something else took the read meanwhile.
            if (!g_cd.sector_available) {
                Unlock();
                return 0;
            }
        } else {
            if (ReadRaw(g_cd.next_sector, g_cd.sector_buffer) != 0) {
                Unlock();
                return CdlDiskError;
            }
            g_cd.delivered++;
            // The sector is offered but next_sector stays; get_sector_words advances it when the
            // data is taken. Until then further calls return 1 without reading again.
            g_cd.sector_available = 1;
            g_cd.get_sector_step = 0;
        }
    }
    if (result) result[0] = g_cd.status;
    Unlock();
    return 1;
}

extern "C" int32_t get_sector_words(void *dst, int32_t words) {
    Lock();
    int32_t ret = -1;
    if (g_cd.sector_available && dst && words >= 0) {
        const int64_t bytes = (int64_t)words * 4;
        // A sector is taken in two calls. The first copies from byte 12, the header, and allows up
        // to 585 words; the second copies from byte 24, the user data, allows up to 582 and
        // releases the sector.
        if (g_cd.get_sector_step == 0) {
            g_cd.get_sector_step = 1;
            if (bytes + 12 <= CD_RAW_SECTOR_SIZE) {
                memcpy(dst, g_cd.sector_buffer + 12, (size_t)bytes);
                ret = 0;
            }
        } else {
            if (bytes + 24 <= CD_RAW_SECTOR_SIZE) {
                memcpy(dst, g_cd.sector_buffer + 24, (size_t)bytes);
                g_cd.next_sector++;
                g_cd.sector_available = 0;
                g_cd.get_sector_step = 0;
                ret = 0;
            } else {
                // An oversized second request fails but keeps the sector, and the step stays above
                // zero so a retry still starts at byte 24.
                g_cd.get_sector_step++;
            }
        }
    }
    Unlock();
    return ret;
}

static void EmptyCdHandler(void) {}

extern "C" int32_t cd_reset_sequence(void) {
    Lock();
    g_cd.last_command = 0;
    // Noted before the mode is cleared, because the reset needs to know that the disc was at
    // double speed.
    if (g_cd.mode & CdlModeSpeed) g_cd.speed_reset_pending = 1;
    Nubo_AudioLock();
    g_cd.mode = 0;
    Nubo_AudioUnlock();
    // Both callbacks go before the commands below, so their completions do not reach the program's
    // old handlers.
    g_cd.ready_callback = nullptr;
    g_cd.sync_callback = nullptr;
    g_cd.status = 0;
    Unlock();
    ResetCallback();
    InterruptCallback(2, EmptyCdHandler);
    uint8_t result[8] = {};
    CD_command(CdlNop, nullptr, result, 0);
    if (result[0] & CdlStatShellOpen) CD_command(CdlNop, nullptr, result, 0);
    if (CD_command(CdlReset, nullptr, nullptr, 0) != 0) return -1;
    // This command first waits for the reset to complete, so the full reset time passes here.
    if (CD_command(CdlDemute, nullptr, nullptr, 0) != 0) return -1;
    Lock();
    const uint64_t t = g_cd.completion_time;
    Unlock();
    WaitUntil(t, true);
    Lock();
    Deliver();
    const int32_t ok = g_cd.sync_code == CdlComplete ? 0 : -1;
    Unlock();
    return ok;
}

extern "C" void report_data_end(void) {
    Lock();
    if (g_cd.ready_callback) g_cd.ready_callback(CdlDataEnd, nullptr);
    Unlock();
    // Raised after the lock is left, once the callback has had its turn.
    Nubo_KernelRaise(kCdEventClass, kCdEventSpec);
}

extern "C" void cd_set_instant(int32_t flag) {
    Lock();
    // Overrides the environment's choice until the next power-on.
    g_cd.instant_timing = flag ? 1 : 0;
    Unlock();
}

extern "C" int32_t cd_instant(void) {
    Lock();
    const int32_t v = Instant() ? 1 : 0;
    Unlock();
    return v;
}

extern "C" void cd_set_shell_open(int32_t flag) {
    Lock();
    if (flag) {
        g_cd.lid_open = 1;
        // lid_open is needed besides the status bits: without it UpdateStatusBits would put the
        // standby bit back while the motor flag is set.
        g_cd.status = (uint8_t)((g_cd.status | CdlStatShellOpen) & ~CdlStatStandby);
    } else {
        g_cd.lid_open = 0;
        g_cd.status = (uint8_t)((g_cd.status | CdlStatStandby) & ~CdlStatShellOpen);
    }
    Unlock();
}

extern "C" CdDriveCallback cd_set_ready_callback(CdDriveCallback callback) {
    Lock();
    CdDriveCallback old = g_cd.ready_callback;
    g_cd.ready_callback = callback;
    // The timer depends on which callbacks exist, so it is worked out again; a read already
    // running starts or stops being delivered at once.
    ScheduleDelivery();
    Unlock();
    return old;
}

extern "C" CdDriveCallback cd_set_sync_callback(CdDriveCallback callback) {
    Lock();
    CdDriveCallback old = g_cd.sync_callback;
    g_cd.sync_callback = callback;
    ScheduleDelivery();
    Unlock();
    return old;
}

extern "C" void cd_set_read_start_hook(void (*hook)(void)) {
    Lock();
    // The hook runs inside CD_command with the kernel lock held, just before the read generation
    // is raised.
    g_read_start_hook = hook;
    Unlock();
}

// Gives out the live state without a lock; the caller must hold the kernel lock, and the audio
// lock as well to change audio fields.
extern "C" CdDriveState *cd_drive_state(void) { return &g_cd; }

extern "C" CdlLOC cd_get_set_position(void) {
    Lock();
    const CdlLOC p = g_cd.set_position;
    Unlock();
    return p;
}

extern "C" void cd_set_set_position(CdlLOC position) {
    Lock();
    g_cd.set_position = position;
    Unlock();
}

extern "C" void cd_park_head(int32_t sector) {
    Lock();
    g_cd.head_sector = sector;
    g_cd.head_phase = sector;
    g_cd.head_mode = 2;
    // The rotation is counted from time zero, so the head's place within its revolution depends on
    // the clock alone.
    g_cd.head_time = 0;
    Unlock();
}

extern "C" void cd_power_on(void) {
    Lock();
    // The timer belongs to the state about to be wiped, so it is cancelled before the reset.
    Nubo_KernelCancel(DeliveryCallback);
    PowerOn();
    Unlock();
}
