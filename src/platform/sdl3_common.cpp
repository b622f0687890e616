// Hook slots, window title and the SDL event watches of the video layer.
#include "platform/sdl3_common.h"

#include <math.h>
#include <stdio.h>

#include "nubo/host_audio.h"
#include "nubo/nubo_log.h"
#include "platform/presentation.h"
#include "platform/sdl3_atlas.h"
#include "platform/sdl3_gpu.h"
#include "platform/sdl3_widescreen.h"

// Keeps the callback slots, window title, application flags and fullscreen state that the video
// layer shares. Two SDL event watches write atomic flags, and the Take functions and plain getters
// hand them to whoever polls. Fullscreen requests run through SetFullScreen or ApplyFullscreenMode
// into SelectFullscreenMode, which looks for a display mode near g_display.field_rate. That rate
// is set by Sdl3Common_InstallAppEventWatch, so mode matching depends on that call having run. A
// finished mode change and a return to the foreground both raise g_timing_reset.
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
// 1 while audio that was playing before the background switch still has to be resumed.
static SDL_AtomicInt g_resume_audio;
static SDL_AtomicInt g_pixel_size_changed;
// 0 means that there is no game window, and the watch then ignores every size event.
static SDL_AtomicU32 g_game_window_id; // read by the pixel-size watch
static bool g_lifecycle_watch_added;

// Fullscreen state.
static bool g_field_rate_switch;
// Stands until VideoSetWindowedSize or a fullscreen change stores another size.
static int32_t g_windowed_w = 1280, g_windowed_h = 960;
// Own copy of the chosen mode, because the list that SDL returns is freed before the mode is used.
static SDL_DisplayMode g_fullscreen_mode;

// The returned hook may be null. A caller that chains itself in keeps it, calls it from its own
// hook and can put it back later.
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
    // A hook set after start-up would otherwise miss the device, since VideoHooksCallDevice may
    // already have run. A null hook just empties the slot.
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

// Reading does not clear the request; it stays until the lifecycle watch is installed or removed.
extern "C" int32_t Nubo_VideoQuitRequested(void) {
    return SDL_GetAtomicInt(&g_quit_requested) ? 1 : 0;
}

extern "C" void Nubo_VideoRequestQuit(void) {
    SDL_SetAtomicInt(&g_quit_requested, 1);
}

const char *VideoWindowTitle(void) {
    return g_window_title;
}

// Null when no hook is set, so the caller has to test the result, unlike with the two
// VideoHooksCall functions, which test the slot themselves.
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
    // The audio state has to be sampled before the pause below, or it would read as paused each
    // time and sound would not come back. Audio that was already paused gives 0 and stays paused
    // on return.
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
        // The first background event has normally done the work already. Running EnterBackground
        // again would sample the audio that it paused itself and overwrite g_resume_audio with 0,
        // so this branch only repeats the pause. The other branch covers a second event that
        // arrives without the first.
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
        // SDL_SetAtomicInt returns the old value, so reading and clearing are one step and a
        // repeated foreground event does not resume audio twice.
        if (SDL_SetAtomicInt(&g_resume_audio, 0) == 1)
            Nubo_AudioResume();
        break;
    default:
        break;
    }
    // SDL ignores what an event watch returns; the event reaches the queue either way.
    return true;
}

static bool SDLCALL WindowPixelSizeWatch(void *, SDL_Event *event) {
    // The watch can run on another thread, so it compares a stored id instead of reading
    // g_video.window. The type is tested first because event->window is meaningful only for window
    // events.
    const SDL_WindowID id = SDL_GetAtomicU32(&g_game_window_id);
    if (event->type == SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED && id != 0 && event->window.windowID == id)
        SDL_SetAtomicInt(&g_pixel_size_changed, 1);
    return true;
}

void Sdl3Common_InstallAppEventWatch(void) {
    VideoPresentationStart();
    SDL_SetAtomicInt(&g_quit_requested, 0);
    SDL_SetAtomicInt(&g_background, 0);
    SDL_SetAtomicInt(&g_timing_reset, 0);
    SDL_SetAtomicInt(&g_resume_audio, 0);
    // Adding the watch twice would run it twice for each event. After a failure the flag stays
    // false, so the next install tries again.
    if (!g_lifecycle_watch_added) {
        if (SDL_AddEventWatch(AppLifecycleWatch, nullptr))
            g_lifecycle_watch_added = true;
        else
            NUBO_LOGW("failed to install SDL lifecycle event watch: %s", SDL_GetError());
    }
    // Kept to detect a real change of rate: a second install finds the same value and leaves the
    // display mode alone.
    const double previous = g_display.field_rate;
    g_display.field_rate = 59.81733341206013;
    // One million divided by the rate above, so the period is in microseconds. The two values have
    // to change together.
    g_display.field_period = 16717.56233450527;
    g_display.rate_start_ns = SDL_GetTicksNS();
    if (previous != g_display.field_rate && g_video.window && g_video.window_fullscreen && g_field_rate_switch)
        ApplyFullscreenMode();
    ConfigureVSync(g_display.field_rate);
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
    // The id is stored before the watch goes in, and is refreshed even if the watch is already
    // there, so a new window is followed without a second watch.
    SDL_SetAtomicU32(&g_game_window_id, g_video.window ? SDL_GetWindowID(g_video.window) : 0);
    if (!g_video.pixel_watch_added && SDL_AddEventWatch(WindowPixelSizeWatch, nullptr))
        g_video.pixel_watch_added = true;
}

void Sdl3Common_RemovePixelSizeWatch(void) {
    // Cleared first, so that an event arriving before the removal no longer matches.
    SDL_SetAtomicU32(&g_game_window_id, 0);
    if (g_video.pixel_watch_added)
        SDL_RemoveEventWatch(WindowPixelSizeWatch, nullptr);
    g_video.pixel_watch_added = false;
}

bool Sdl3Common_TakePixelSizeChanged(void) {
    // One atomic exchange: a change that arrives between a separate read and clear would be lost.
    return SDL_SetAtomicInt(&g_pixel_size_changed, 0) != 0;
}

bool Sdl3Common_TakeTimingReset(void) {
    return SDL_SetAtomicInt(&g_timing_reset, 0) != 0;
}

// A plain read that leaves the flag set; returning to the foreground clears it.
bool Sdl3Common_InBackground(void) {
    return SDL_GetAtomicInt(&g_background) != 0;
}

// --- window and fullscreen ------------------------------------------------------------

extern "C" void Nubo_VideoSetWindowTitle(const char *title) {
    // Titles are cut to 255 bytes plus the terminator, and null becomes an empty title. The text
    // is stored even without a window, so VideoWindowTitle can supply it later.
    snprintf(g_window_title, sizeof g_window_title, "%s", title ? title : "");
    if (g_video.window)
        SDL_SetWindowTitle(g_video.window, g_window_title);
}

extern "C" uint64_t Nubo_VideoGetWindowSize(void) {
    if (!g_video.window)
        return 0;
    int w = 0, h = 0;
    SDL_GetWindowSize(g_video.window, &w, &h);
    // Width sits in the low 32 bits and height in the high 32: 1280x960 gives 0x000003C000000500.
    // The casts to uint32_t stop a sign extension from spilling into the other half. A result of 0
    // means no window.
    return (uint64_t)(uint32_t)w | ((uint64_t)(uint32_t)h << 32);
}

extern "C" void Nubo_VideoNothing(void) {}

void VideoSetWindowedSize(int32_t w, int32_t h) {
    g_windowed_w = w;
    g_windowed_h = h;
}

void VideoGetWindowedSize(int32_t *w, int32_t *h) {
    *w = g_windowed_w;
    *h = g_windowed_h;
}

// The margin is strict and scales with the rate: at 59.817 it is about 0.598, so 60.0 passes and
// 59.0 does not.
static bool WithinOnePercent(double refresh, double rate) {
    return fabs(refresh - rate) < 0.01 * rate;
}

// Returns an index into modes, or -1 both when the desktop mode already fits and when nothing
// fits. With a 144 Hz desktop and a rate of 59.817, modes at 60.0 and 59.94 both qualify, and
// 59.94 wins with a distance of 0.123 against 0.183. Size and pixel density must equal the
// desktop's, so only the refresh rate changes. On a tie the earlier mode stays.
int32_t PickFieldRateMode(const SDL_DisplayMode *desktop, const SDL_DisplayMode *const *modes, int32_t count,
                          double rate) {
    if (WithinOnePercent(desktop->refresh_rate, rate))
        return -1;
    int32_t best = -1;
    double best_distance = 0.0;
    for (int32_t i = 0; i < count; i++) {
        const SDL_DisplayMode *m = modes[i];
        if (m->w != desktop->w || m->h != desktop->h || m->pixel_density != desktop->pixel_density ||
            !WithinOnePercent(m->refresh_rate, rate))
            continue;
        double distance = fabs(m->refresh_rate - rate);
        if (best < 0 || distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return best;
}

// The exclusive mode at the field rate, or none.
static const SDL_DisplayMode *FindFieldRateMode(void) {
    SDL_DisplayID display = g_video.window ? SDL_GetDisplayForWindow(g_video.window) : 0;
    if (!display)
        display = SDL_GetPrimaryDisplay();
    const SDL_DisplayMode *desktop = SDL_GetDesktopDisplayMode(display);
    if (!desktop)
        return nullptr;
    int count = 0;
    SDL_DisplayMode **modes = SDL_GetFullscreenDisplayModes(display, &count);
    const SDL_DisplayMode *found = nullptr;
    if (modes) {
        int32_t i = PickFieldRateMode(desktop, modes, count, g_display.field_rate);
        if (i >= 0) {
            // Copied before SDL_free below, which releases the modes along with the list. The
            // returned pointer is to shared storage that the next successful search overwrites.
            g_fullscreen_mode = *modes[i];
            found = &g_fullscreen_mode;
        }
        SDL_free(modes);
    }
    return found;
}

// Selects the fullscreen mode: the field-rate mode when the switch is on
// (desktop fullscreen when there is none or it is refused). false when no
// mode could be selected.
static bool SelectFullscreenMode(void) {
    if (g_field_rate_switch) {
        const SDL_DisplayMode *m = FindFieldRateMode();
        // A null mode asks SDL for desktop fullscreen, so finding no match is not an error here.
        if (SDL_SetWindowFullscreenMode(g_video.window, m)) {
            if (m)
                NUBO_LOGI("fullscreen at %dx%d %.3f Hz", m->w, m->h, m->refresh_rate);
            return true;
        }
        NUBO_LOGW("failed to select the fullscreen mode: %s", SDL_GetError());
        // With no mode found, the refused call was already the desktop request, and repeating it
        // would gain nothing.
        if (!m)
            return false;
    }
    if (SDL_SetWindowFullscreenMode(g_video.window, nullptr))
        return true;
    // With the switch on, the refusal was already logged above.
    if (!g_field_rate_switch)
        NUBO_LOGW("failed to select the fullscreen mode: %s", SDL_GetError());
    return false;
}

void ApplyFullscreenMode(void) {
    if (!g_video.window || !SelectFullscreenMode())
        return;
    // Window changes in SDL may finish later; this waits for them before the timing is marked for
    // a restart.
    SDL_SyncWindow(g_video.window);
    SDL_SetAtomicInt(&g_timing_reset, 1);
}

static void SetFullScreen(bool on) {
    if (!g_video.window || on == g_video.window_fullscreen)
        return;
    g_video.window_fullscreen = on;
    if (on) {
        // The mode is chosen before the window enters fullscreen, so that it goes straight into
        // it.
        if (!SelectFullscreenMode()) {
            NUBO_LOGW("failed to select desktop fullscreen: %s", SDL_GetError());
            return;
        }
        if (!SDL_SetWindowFullscreen(g_video.window, true)) {
            NUBO_LOGW("failed to enter fullscreen: %s", SDL_GetError());
            return;
        }
        NUBO_LOGI("entered fullscreen");
    } else {
        SDL_SetWindowFullscreen(g_video.window, false);
        NUBO_LOGI("returned to windowed mode");
    }
    SDL_SetAtomicInt(&g_timing_reset, 1);
    // Without this wait the size read below could still be the one from before the switch.
    SDL_SyncWindow(g_video.window);
    int w = 0, h = 0;
    SDL_GetWindowSize(g_video.window, &w, &h);
    g_windowed_w = w;
    g_windowed_h = h;
}

extern "C" int32_t Nubo_VideoSetFullscreen(int32_t on) {
    // No window counts as windowed: a request to leave succeeds, a request to enter fails.
    if (!g_video.window)
        return on ? 0 : 1;
    // The system can change the state by itself. SetFullScreen returns early when the flag equals
    // the request, so a stale flag would swallow the call.
    g_video.window_fullscreen = (SDL_GetWindowFlags(g_video.window) & SDL_WINDOW_FULLSCREEN) != 0;
    SetFullScreen(on != 0);
    // Success is judged by the window's actual state, not by whether calls failed on the way.
    bool now = (SDL_GetWindowFlags(g_video.window) & SDL_WINDOW_FULLSCREEN) != 0;
    return now == (on != 0) ? 1 : 0;
}

extern "C" void Nubo_VideoSetFullscreenFieldRate(int32_t on) {
    bool value = on != 0;
    bool changed = value != g_field_rate_switch;
    g_field_rate_switch = value;
    if (changed && g_video.window && g_video.window_fullscreen)
        ApplyFullscreenMode();
}

extern "C" int32_t Nubo_VideoGetFullscreenFieldRate(void) {
    return g_field_rate_switch ? 1 : 0;
}

extern "C" int32_t Nubo_VideoCanMatchFieldRate(void) {
    if (!g_video.window)
        return 0;
    // Finding no mode is ambiguous, because the search also comes back empty when the desktop
    // already runs near the rate. The desktop is therefore tested separately below, and counts as
    // a match.
    if (FindFieldRateMode())
        return 1;
    SDL_DisplayID display = SDL_GetDisplayForWindow(g_video.window);
    if (!display)
        display = SDL_GetPrimaryDisplay();
    const SDL_DisplayMode *desktop = SDL_GetDesktopDisplayMode(display);
    return desktop && WithinOnePercent(desktop->refresh_rate, g_display.field_rate) ? 1 : 0;
}
