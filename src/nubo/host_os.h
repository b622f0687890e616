// Operating-system services for the runtime: named threads, a monotonic
// microsecond clock, thread ids, a recursive mutex and a binary wake-up signal.
// Implemented by the host's back end (platform/sdl3_os.cpp).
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

/* Lets the window's events in when called on the main thread, as the frame
   loop's event pump does (where that pump is linked): a quit asked for by a
   closed window, SIGTERM or SIGINT ends the program there. For the runtime's
   waits that hold the game's thread longer than a field. */
void Nubo_OsHearQuit(void);
/* Registers a function that stops something the runtime started (a thread,
   the audio device); Nubo_OsExit runs them, newest first. At most 32. */
void Nubo_OsAtShutdown(void (*stop)(void));
/* Ends the process: runs the shutdown functions once, flushes the standard
   streams and the log, then exits without running static destructors beside
   threads that may still be live. */
[[noreturn]] void Nubo_OsExit(int status);

#ifdef __cplusplus
}
#endif
