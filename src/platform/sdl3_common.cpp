// Hook slots, window title and the SDL event watches of the video layer.
#include "platform/sdl3_common.h"

#include <stdio.h>

#include "nubo/nubo_log.h"
#include "platform/sdl3_audio.h"
#include "platform/sdl3_gpu.h"
#include "platform/video_present_minimal.h"

struct VideoHooks {
    VideoEventHook event;
    VideoSecondEventHook second_event;
    VideoPresentHook present;
    VideoReleaseHook release;
    VideoDeviceHook device;
    VideoOverlayHook overlay;
    VideoFailureHook failure;
};

static VideoHooks g_hooks;
static char g_window_title[256] = "Korvane";

static SDL_AtomicInt g_quit_requested;
static SDL_AtomicInt g_background;
static SDL_AtomicInt g_timing_reset;
static SDL_AtomicInt g_resume_audio;
static SDL_AtomicInt g_pixel_size_changed;
static bool g_lifecycle_watch_added;

extern "C" VideoEventHook Nubo_VideoSetEventHook(VideoEventHook hook) {
    VideoEventHook previous = g_hooks.event;
    g_hooks.event = hook;
    return previous;
}

extern "C" VideoSecondEventHook Nubo_VideoSetSecondEventHook(VideoSecondEventHook hook) {
    VideoSecondEventHook previous = g_hooks.second_event;
    g_hooks.second_event = hook;
    return previous;
}

extern "C" VideoPresentHook Nubo_VideoSetPresentHook(VideoPresentHook hook) {
    VideoPresentHook previous = g_hooks.present;
    g_hooks.present = hook;
    return previous;
}

extern "C" VideoReleaseHook Nubo_VideoSetReleaseHook(VideoReleaseHook hook) {
    VideoReleaseHook previous = g_hooks.release;
    g_hooks.release = hook;
    return previous;
}

extern "C" VideoDeviceHook Nubo_VideoSetDeviceHook(VideoDeviceHook hook) {
    VideoDeviceHook previous = g_hooks.device;
    g_hooks.device = hook;
    if (hook && g_video.window && g_video.device)
        hook(g_video.window, g_video.device);
    return previous;
}

extern "C" VideoOverlayHook Nubo_VideoSetOverlayHook(VideoOverlayHook hook) {
    VideoOverlayHook previous = g_hooks.overlay;
    g_hooks.overlay = hook;
    return previous;
}

extern "C" VideoFailureHook Nubo_VideoSetFailureHook(VideoFailureHook hook) {
    VideoFailureHook previous = g_hooks.failure;
    g_hooks.failure = hook;
    return previous;
}

extern "C" SDL_Window *Nubo_VideoGetWindow(void) {
    return g_video.window;
}

extern "C" int32_t Nubo_VideoQuitRequested(void) {
    return SDL_GetAtomicInt(&g_quit_requested) ? 1 : 0;
}

extern "C" void Nubo_VideoRequestQuit(void) {
    SDL_SetAtomicInt(&g_quit_requested, 1);
}

const char *VideoWindowTitle(void) {
    return g_window_title;
}

VideoFailureHook VideoHooksGetFailure(void) {
    return g_hooks.failure;
}

VideoEventHook VideoHooksGetEvent(void) {
    return g_hooks.event;
}

VideoSecondEventHook VideoHooksGetSecondEvent(void) {
    return g_hooks.second_event;
}

VideoPresentHook VideoHooksGetPresent(void) {
    return g_hooks.present;
}

VideoOverlayHook VideoHooksGetOverlay(void) {
    return g_hooks.overlay;
}

void VideoHooksCallDevice(SDL_Window *window, SDL_GPUDevice *device) {
    if (g_hooks.device)
        g_hooks.device(window, device);
}

void VideoHooksCallRelease(void) {
    if (g_hooks.release)
        g_hooks.release();
}

static void EnterBackground(void) {
    SDL_SetAtomicInt(&g_resume_audio, Nubo_AudioIsPaused() ? 0 : 1);
    SDL_SetAtomicInt(&g_background, 1);
    Nubo_AudioPause();
}

// Runs on the thread that delivers the event; touches only atomics and the
// audio pause, which guards itself.
static bool SDLCALL AppLifecycleWatch(void *, SDL_Event *event) {
    switch (event->type) {
    case SDL_EVENT_TERMINATING:
        SDL_SetAtomicInt(&g_quit_requested, 1);
        Nubo_AudioPause();
        break;
    case SDL_EVENT_WILL_ENTER_BACKGROUND:
        EnterBackground();
        break;
    case SDL_EVENT_DID_ENTER_BACKGROUND:
        if (SDL_GetAtomicInt(&g_background) == 1) {
            SDL_SetAtomicInt(&g_background, 1);
            Nubo_AudioPause();
        } else {
            EnterBackground();
        }
        break;
    case SDL_EVENT_DID_ENTER_FOREGROUND:
        SDL_SetAtomicInt(&g_background, 0);
        SDL_SetAtomicInt(&g_timing_reset, 1);
        if (SDL_SetAtomicInt(&g_resume_audio, 0) == 1)
            Nubo_AudioResume();
        break;
    default:
        break;
    }
    return true;
}

static bool SDLCALL WindowPixelSizeWatch(void *, SDL_Event *event) {
    if (event->type == SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED && g_video.window &&
        event->window.windowID == SDL_GetWindowID(g_video.window))
        SDL_SetAtomicInt(&g_pixel_size_changed, 1);
    return true;
}

void Sdl3Common_InstallAppEventWatch(void) {
    VideoPresentationStart();
    SDL_SetAtomicInt(&g_quit_requested, 0);
    SDL_SetAtomicInt(&g_background, 0);
    SDL_SetAtomicInt(&g_timing_reset, 0);
    SDL_SetAtomicInt(&g_resume_audio, 0);
    if (!g_lifecycle_watch_added) {
        if (SDL_AddEventWatch(AppLifecycleWatch, nullptr))
            g_lifecycle_watch_added = true;
        else
            NUBO_LOGW("failed to install SDL lifecycle event watch: %s", SDL_GetError());
    }
    VideoResetFieldRate();
}

void Sdl3Common_RemoveAppEventWatch(void) {
    if (g_lifecycle_watch_added)
        SDL_RemoveEventWatch(AppLifecycleWatch, nullptr);
    g_lifecycle_watch_added = false;
    SDL_SetAtomicInt(&g_quit_requested, 0);
    SDL_SetAtomicInt(&g_background, 0);
    SDL_SetAtomicInt(&g_timing_reset, 0);
    SDL_SetAtomicInt(&g_resume_audio, 0);
}

void Sdl3Common_AddPixelSizeWatch(void) {
    SDL_SetAtomicInt(&g_pixel_size_changed, 0);
    if (!g_video.pixel_watch_added && SDL_AddEventWatch(WindowPixelSizeWatch, nullptr))
        g_video.pixel_watch_added = true;
}

void Sdl3Common_RemovePixelSizeWatch(void) {
    if (g_video.pixel_watch_added)
        SDL_RemoveEventWatch(WindowPixelSizeWatch, nullptr);
    g_video.pixel_watch_added = false;
}

bool Sdl3Common_TakePixelSizeChanged(void) {
    return SDL_SetAtomicInt(&g_pixel_size_changed, 0) != 0;
}

bool Sdl3Common_TakeTimingReset(void) {
    return SDL_SetAtomicInt(&g_timing_reset, 0) != 0;
}

bool Sdl3Common_InBackground(void) {
    return SDL_GetAtomicInt(&g_background) != 0;
}
