// The console kernel as the runtime offers it: events, interrupt handlers,
// vertical-blank hooks, device-completion callbacks, critical sections, the
// runtime's raised events and posted/timed callbacks, the emulated clock with
// its cycle charging, the three root counters, the random-number generator,
// and VSync with the per-field vblank tick.
//
// Threads: the game's thread and the interrupt thread "nubo_irq". One
// recursive kernel lock guards the kernel's state; handlers, hooks and
// callbacks run with it held, never two at a time.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*NuboCallback)(void);
typedef void (*NuboDmaCallback)(int32_t argument);

/* ---- Events ---------------------------------------------------------- */

/* Event handles are 0xF1000000 | slot; root counters 0xF2000000 | counter. */
#define NUBO_EVENT_HANDLE_BASE 0xF1000000u
#define NUBO_RCNT_BASE 0xF2000000u

/* Event slot states. */
#define NUBO_EV_FREE 0x0000u
#define NUBO_EV_DISABLED 0x1000u
#define NUBO_EV_ACTIVE 0x2000u
#define NUBO_EV_ALREADY 0x4000u

/* Event modes: mark the event on delivery, or call its handler. */
#define NUBO_EV_MODE_MARK 0x2000u
#define NUBO_EV_MODE_CALL 0x1000u

int32_t OpenEvent(uint32_t event_class, uint32_t spec, uint32_t mode, NuboCallback handler);
int32_t CloseEvent(uint32_t handle);
int32_t EnableEvent(uint32_t handle);
int32_t DisableEvent(uint32_t handle);
void DeliverEvent(uint32_t event_class, uint32_t spec);
void UnDeliverEvent(uint32_t event_class, uint32_t spec);
int32_t TestEvent(uint32_t handle);
int32_t WaitEvent(uint32_t handle);

/* ---- Lock and critical sections -------------------------------------- */

void Nubo_KernelLock(void);
void Nubo_KernelUnlock(void);
void EnterCriticalSection(void);
void ExitCriticalSection(void);
/* 1 when the caller owns the kernel lock inside interrupt dispatch. */
int32_t CheckCallback(void);

/* ---- Interrupts, hooks, device completions ---------------------------- */

/* Interrupt numbers 0..10 (0 vertical blank, 2 CD-ROM, 4..6 root counters);
   returns the previous handler, or null for a bad number. */
NuboCallback InterruptCallback(int32_t interrupt, NuboCallback handler);
/* Vblank hook slot 4; returns the previous hook. */
NuboCallback VSyncCallback(NuboCallback hook);
/* Any vblank hook slot 0..7; returns the previous hook (null for a bad slot). */
NuboCallback Nubo_SetVBlankHookSlot(int32_t slot, NuboCallback hook);
/* Calls the non-null vblank hooks in slot order. */
void DefaultVBlankHandler(void);
uint32_t Nubo_KernelSetIntrMask(uint32_t mask);
uint32_t Nubo_KernelGetIntrMask(void);
uint32_t Nubo_KernelSetWord(int32_t index, uint32_t value);
int32_t ResetCallback(void);
int32_t StopCallback(void);
int32_t RestartCallback(void);
/* Device channels 0..6; returns the previous callback (null for a bad channel). */
NuboDmaCallback DMACallback(int32_t channel, NuboDmaCallback callback);
/* A device channel completed: runs its callback (argument 1) unless a run is under way. */
void Nubo_DmaDone(int32_t channel);

/* ---- Services for the device models ----------------------------------- */

void Nubo_KernelRaise(uint32_t event_class, uint32_t spec);
void Nubo_KernelPost(NuboCallback callback);
void Nubo_KernelPostAt(uint64_t deadline_us, NuboCallback callback);
void Nubo_KernelCancel(NuboCallback callback);
void Nubo_KernelPoll(void);
void Nubo_KernelRaiseVBlank(void);

/* ---- Emulated time ---------------------------------------------------- */

/* Console CPU clock in Hz. */
#define NUBO_CPU_HZ 33868800u

/* 1 in the audio-clocked mode (NUBO_AUDIO_CLOCK exactly "video"), else 0. */
int32_t Nubo_IsVideoClock(void);
uint64_t Nubo_KernelNowUs(void);
void Nubo_KernelPause(int32_t on);
void Nubo_KernelSetSpeed(int32_t speed);
void Nubo_KernelAdvanceSamples(uint32_t samples);
uint32_t Nubo_KernelSamplesToDeadline(uint32_t samples);

void Nubo_ChargeCycles(uint32_t cycles);
void Nubo_ChargeNanoseconds(uint64_t nanoseconds);
/* A wait that lets that much time pass: in the audio-clocked mode a charge as
   Nubo_ChargeNanoseconds; on the wall clock a sleep (no core kept busy). */
void Nubo_KernelIdleNanoseconds(uint64_t nanoseconds);
int32_t Nubo_KernelChargeDispatch(uint32_t cycles);
uint32_t Nubo_KernelTakeDeferredCycles(void);

/* ---- Root counters ---------------------------------------------------- */

int32_t SetRCnt(uint32_t counter, uint32_t target, int32_t mode);
int32_t ResetRCnt(uint32_t counter);
int32_t GetRCnt(uint32_t counter);
int32_t StartRCnt(uint32_t counter);
int32_t StopRCnt(uint32_t counter);

/* Read-only views for diagnostics and tests. */
typedef struct NuboRootCounterView {
    uint64_t period_start, deadline;
    uint32_t period, period_fraction, fraction_accumulator, clock, rate, target, interrupt;
} NuboRootCounterView;
int32_t Nubo_KernelGetRootCounter(uint32_t counter, NuboRootCounterView *out);
typedef struct NuboClockView {
    uint64_t sample_clock;     /* audio-clocked mode, microseconds */
    uint32_t sample_remainder; /* 1/44,100 us */
    uint64_t next_deadline;
    int32_t irq_state;         /* 0 not set up, 1 thread runs, -1 no thread */
} NuboClockView;
void Nubo_KernelGetClock(NuboClockView *out);

/* ---- Random numbers --------------------------------------------------- */

int32_t Nubo_Rand(void);
void Nubo_Srand(uint32_t seed);
uint32_t Nubo_GetRandSeed(void);

/* ---- VSync and the vblank tick ---------------------------------------- */

int32_t VSync(int32_t mode);
void Nubo_VBlankTick(void);
/* Installs the host's per-vblank hook; returns the previous one. */
NuboCallback Nubo_SetVBlankHook(NuboCallback hook);
/* 1 = PAL, 0 = NTSC; returns the previous mode. */
int32_t SetVideoMode(int32_t mode);
int32_t GetVideoMode(void);
/* Stores the video mode word alone (SetVideoMode also applies it to the
   display); returns the previous mode. */
int32_t Nubo_SetVideoModeWord(int32_t mode);

#ifdef __cplusplus
}
#endif
