// Threads, clock, recursive mutex and wake-up signal over SDL3.
#include "nubo/host_os.h"

#include <SDL3/SDL.h>

#include "nubo/nubo_log.h"

#include <stdio.h>
#include <stdlib.h>

typedef void (*ThreadEntry)(void);

static int ThreadMain(void *data) {
    SDL_SetCurrentThreadPriority(SDL_THREAD_PRIORITY_HIGH);
    ThreadEntry entry = (ThreadEntry)data;
    entry();
    return 0;
}

extern "C" int Nubo_OsThreadStart(void (*entry)(void), const char *name) {
    SDL_Thread *thread = SDL_CreateThread(ThreadMain, name, (void *)entry);
    if (!thread) {
        NUBO_LOGW("cannot start thread %s: %s", name ? name : "", SDL_GetError());
        return -1;
    }
    SDL_DetachThread(thread);
    return 0;
}

extern "C" uint64_t Nubo_OsNowUs(void) { return SDL_GetTicksNS() / 1000u; }

// The input back end's event pump (platform/sdl3_input.cpp), where it is linked.
extern "C" void RemoveGamepad(void) __attribute__((weak));

extern "C" void Nubo_OsHearQuit(void) {
    if (RemoveGamepad && SDL_WasInit(SDL_INIT_EVENTS) && SDL_IsMainThread()) RemoveGamepad();
}

extern "C" uint64_t Nubo_OsThreadId(void) { return (uint64_t)SDL_GetCurrentThreadID(); }

extern "C" NuboOsMutex *Nubo_OsMutexCreate(void) { return (NuboOsMutex *)SDL_CreateMutex(); }
extern "C" void Nubo_OsMutexLock(NuboOsMutex *mutex) { SDL_LockMutex((SDL_Mutex *)mutex); }
extern "C" void Nubo_OsMutexUnlock(NuboOsMutex *mutex) { SDL_UnlockMutex((SDL_Mutex *)mutex); }

extern "C" NuboOsCond *Nubo_OsCondCreate(void) { return (NuboOsCond *)SDL_CreateSemaphore(0); }

extern "C" void Nubo_OsCondSignal(NuboOsCond *signal) {
    static SDL_SpinLock lock;
    SDL_Semaphore *sem = (SDL_Semaphore *)signal;
    if (!sem) return;
    // The check and the post are one step, so at most one wake-up is ever pending.
    SDL_LockSpinlock(&lock);
    if (SDL_GetSemaphoreValue(sem) == 0) SDL_SignalSemaphore(sem);
    SDL_UnlockSpinlock(&lock);
}

extern "C" void Nubo_OsCondWait(NuboOsCond *signal, uint32_t microseconds) {
    SDL_Semaphore *sem = (SDL_Semaphore *)signal;
    if (!sem) return;
    if (microseconds == NUBO_OS_WAIT_FOREVER) {
        SDL_WaitSemaphore(sem);
        return;
    }
    Sint32 ms = (Sint32)(((uint64_t)microseconds + 999u) / 1000u);
    SDL_WaitSemaphoreTimeout(sem, ms);
}

static void (*g_shutdown[32])(void);
static int g_shutdown_count;
static SDL_AtomicInt g_exiting;

extern "C" void Nubo_OsAtShutdown(void (*stop)(void)) {
    static SDL_SpinLock lock;
    SDL_LockSpinlock(&lock);
    if (stop && g_shutdown_count < 32) g_shutdown[g_shutdown_count++] = stop;
    SDL_UnlockSpinlock(&lock);
}

extern "C" void Nubo_OsExit(int status) {
    // Only the first caller stops things; a second thread that also wants to
    // end the process waits for it here.
    if (SDL_AtomicIncRef(&g_exiting) == 0) {
        for (int i = g_shutdown_count - 1; i >= 0; --i) g_shutdown[i]();
    } else {
        for (;;) SDL_Delay(1000);
    }
    fflush(stdout);
    fflush(stderr);
    log_flush();
    _Exit(status);
}
