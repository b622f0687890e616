// The settings menu in the running program: its installation into the video
// layer's hooks, the scripted keys of unattended runs, and the modal loop that
// shows the menu over the paused game (a GPU overlay in the game window, or a
// window of its own with SDL's 2D renderer) until it closes.
#pragma once

#include <stdint.h>

#include <SDL3/SDL.h>

#include "frontend/settings_input.h"

extern "C" {

/* One scripted key press: the present count it falls due at and its scancode. */
typedef struct ScriptedKey {
    int32_t present;
    int32_t scancode;
} ScriptedKey;

enum { SETTINGS_SCRIPT_MAX = 256 };

/* Reads a KV7_SETTINGS_SCRIPT text (null: unset) into the table of scripted
   keys, which it replaces; the count stored. */
int32_t settings_read_script(const char *text);
int32_t settings_script_key_count(void);
const ScriptedKey *settings_script_keys(void);
/* Presents seen by the present hook, and by the menu's own window while it
   is open (the game presents nothing then). */
uint32_t settings_present_count(void);
/* One present for the scripted keys: counts it and pushes the keys due. */
void settings_script_present(void);
/* A scripted key's scancode by its name (up, down, left, right, tab, enter,
   escape, backspace); -1 for another name. */
int32_t settings_script_scancode(const char *name);
/* Adds keys to the scripted ones while the program runs: the first falls due
   at the next present, each next one `gap` presents later. 0 when the menu is
   not installed or the table has no room for them all (nothing added). */
int32_t settings_script_add(const int32_t *scancodes, int32_t count, int32_t gap);

/* The menu's whole life from opening to closing; returns when it has closed. */
void settings_menu_run(void);
/* 1 from the menu's opening until settings_menu_run returns. */
int settings_menu_running(void);
/* The state of a new opening, from the installed preferences. */
void settings_state_init(SettingsMenuState *state);

/* The hooks settings_menu_install chains into the video layer. */
void settings_device_hook(SDL_Window *window, SDL_GPUDevice *device);
void settings_overlay_hook(SDL_GPUCommandBuffer *command_buffer, SDL_GPURenderPass *pass);
void settings_release_hook(void);
bool settings_event_hook(const SDL_Event *event);
void settings_present_hook(void);

/* Releases the overlay's texture, vertex buffer, sampler and pipeline. */
void settings_release_gpu_objects(void);

/* What the overlay did, for tests: panel uploads submitted, and whether its
   pipeline, sampler, vertex buffer and texture exist. */
typedef struct SettingsOverlayStats {
    uint32_t uploads;
    uint32_t objects_made; /* times the pipeline was made */
    int32_t has_pipeline, has_texture;
    SettingsLayout layout; /* the last layout */
} SettingsOverlayStats;
SettingsOverlayStats settings_overlay_stats(void);

/* The error message box of a failed save; tests record it. Null puts SDL's back. */
typedef void (*SettingsMessageBox)(const char *title, const char *message, SDL_Window *window);
void settings_set_message_box(SettingsMessageBox show);
}
