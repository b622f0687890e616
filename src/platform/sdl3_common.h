// The video layer's outward face: the hook slots that the front end chains
// itself into, the window title, and the SDL event watches for the
// application's life cycle and the window's pixel size.
#pragma once

#include <stdint.h>

#include <SDL3/SDL.h>

extern "C" {
typedef bool (*VideoEventHook)(const SDL_Event *event);
typedef void (*VideoSecondEventHook)(const SDL_Event *event);
typedef void (*VideoPresentHook)(void);
typedef void (*VideoReleaseHook)(void);
typedef void (*VideoDeviceHook)(SDL_Window *window, SDL_GPUDevice *device);
typedef void (*VideoOverlayHook)(SDL_GPUCommandBuffer *command_buffer, SDL_GPURenderPass *pass);
typedef void (*VideoFailureHook)(const char *message);

// Each setter stores the new hook and returns the previous one.
VideoEventHook Nubo_VideoSetEventHook(VideoEventHook hook);
VideoSecondEventHook Nubo_VideoSetSecondEventHook(VideoSecondEventHook hook);
VideoPresentHook Nubo_VideoSetPresentHook(VideoPresentHook hook);
VideoReleaseHook Nubo_VideoSetReleaseHook(VideoReleaseHook hook);
// Also calls the hook at once when the window and the device exist.
VideoDeviceHook Nubo_VideoSetDeviceHook(VideoDeviceHook hook);
VideoOverlayHook Nubo_VideoSetOverlayHook(VideoOverlayHook hook);
VideoFailureHook Nubo_VideoSetFailureHook(VideoFailureHook hook);

SDL_Window *Nubo_VideoGetWindow(void);
// 1 once a quit was requested (terminate event or the window's close request).
int32_t Nubo_VideoQuitRequested(void);
// Sets the quit request (the event pump does on SDL's quit event).
void Nubo_VideoRequestQuit(void);
}

// Records the start values, clears the application atomics and adds the
// lifecycle watch (once per run).
void Sdl3Common_InstallAppEventWatch(void);
void Sdl3Common_RemoveAppEventWatch(void);
// The game window's pixel-size watch (added by the start, removed at quit).
void Sdl3Common_AddPixelSizeWatch(void);
void Sdl3Common_RemovePixelSizeWatch(void);
// Reads and clears the application atomics.
bool Sdl3Common_TakePixelSizeChanged(void);
bool Sdl3Common_TakeTimingReset(void);
bool Sdl3Common_InBackground(void);

const char *VideoWindowTitle(void);
VideoFailureHook VideoHooksGetFailure(void);
VideoEventHook VideoHooksGetEvent(void);
VideoSecondEventHook VideoHooksGetSecondEvent(void);
VideoPresentHook VideoHooksGetPresent(void);
VideoOverlayHook VideoHooksGetOverlay(void);
void VideoHooksCallDevice(SDL_Window *window, SDL_GPUDevice *device);
void VideoHooksCallRelease(void);

// The window's size outside fullscreen (recorded at the first showing and
// after each fullscreen change).
void VideoSetWindowedSize(int32_t w, int32_t h);
void VideoGetWindowedSize(int32_t *w, int32_t *h);
