// Operating-system services for the runtime: named threads, a monotonic
// microsecond clock, thread ids, a recursive mutex and a binary wake-up signal.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct NuboOsMutex NuboOsMutex; /* a recursive mutex */
typedef struct NuboOsCond NuboOsCond;   /* a binary wake-up signal */

#define NUBO_OS_WAIT_FOREVER 0xFFFFFFFFu

/* Starts a detached, high-priority thread running entry(); 0, or -1 with a warning. */
int Nubo_OsThreadStart(void (*entry)(void), const char *name);
/* Microseconds of the monotonic clock. */
uint64_t Nubo_OsNowUs(void);
/* The calling thread's id. */
uint64_t Nubo_OsThreadId(void);

NuboOsMutex *Nubo_OsMutexCreate(void);
void Nubo_OsMutexLock(NuboOsMutex *mutex);
void Nubo_OsMutexUnlock(NuboOsMutex *mutex);

NuboOsCond *Nubo_OsCondCreate(void);
/* Posts the signal unless a wake-up is already pending. */
void Nubo_OsCondSignal(NuboOsCond *signal);
/* Waits for the signal (consuming it) or for the timeout; NUBO_OS_WAIT_FOREVER waits without one.
   Other timeouts round up to whole milliseconds; 0 does not wait. */
void Nubo_OsCondWait(NuboOsCond *signal, uint32_t microseconds);

#ifdef __cplusplus
}
#endif
