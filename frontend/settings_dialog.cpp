// The CUE file dialog: the menu's request, its answer and the check of the
// chosen path, and the start-up's modal chooser. SDL may call the dialog's
// completion on another thread; the two sides meet only in three atomic
// integers and the path, which is read after its request's id shows in
// settings_dialog_done.
#include <SDL3/SDL.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "frontend/settings_menu.h"

std::atomic<int32_t> settings_dialog_busy{0};
std::atomic<int32_t> settings_dialog_serial{0};
std::atomic<int32_t> settings_dialog_done{0};
char settings_dialog_path[SETTINGS_DIALOG_PATH_SIZE];

const SDL_DialogFileFilter settings_dialog_filter = {"Korvane (Europe) CUE image", "cue"};

namespace {

int32_t g_pending; // the menu's open request; 0 when none (main thread only)

// Drivers on which no one can answer a dialog: an unattended run must never wait for one.
bool Unattended() {
    const char *driver = SDL_GetCurrentVideoDriver();
    return !driver || strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0;
}

void SystemDialog(SDL_DialogFileCallback callback, void *userdata, SDL_Window *window,
                  const SDL_DialogFileFilter *filters, int filter_count, const char *default_location,
                  bool allow_many) {
    if (Unattended()) {
        static const char *const kNone[] = {nullptr};
        callback(userdata, kNone, -1); // answered as a cancel
        return;
    }
    SDL_ShowOpenFileDialog(callback, userdata, window, filters, filter_count, default_location, allow_many);
}

SettingsOpenDialog g_show = SystemDialog;

void SDLCALL DialogAnswered(void *userdata, const char *const *files, int) {
    settings_file_dialog_done((int32_t)(intptr_t)userdata, files);
}

// Claims the dialog and shows it: the request's id, or 0 when another dialog is open.
int32_t OpenDialog(SDL_Window *parent) {
    int32_t idle = 0;
    if (!settings_dialog_busy.compare_exchange_strong(idle, 1)) return 0;
    const int32_t id = settings_dialog_serial.fetch_add(1) + 1;
    g_show(DialogAnswered, (void *)(intptr_t)id, parent, &settings_dialog_filter, 1, nullptr, false);
    return id;
}

// The part after the last "\" or "/".
const char *FileNamePart(const char *path) {
    const char *name = path;
    for (const char *p = path; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

} // namespace

void settings_set_open_dialog(SettingsOpenDialog show) { g_show = show ? show : SystemDialog; }

extern "C" void settings_file_dialog_done(int32_t id, const char *const *files) {
    if (id == settings_dialog_serial.load()) {
        settings_dialog_path[0] = '\0';
        if (files && files[0]) {
            const size_t length = strnlen(files[0], SETTINGS_DIALOG_PATH_SIZE);
            if (length < SETTINGS_DIALOG_PATH_SIZE) memcpy(settings_dialog_path, files[0], length + 1);
        }
        settings_dialog_done.store(id);
    }
    settings_dialog_busy.store(0);
}

extern "C" void settings_validate_cue_choice(SettingsMenuState *state, const char *path) {
    state->dialog_request = 0;
    state->redraw = 1;
    if (!path || !path[0]) {
        snprintf(state->notice, sizeof state->notice, "No image chosen.");
        return;
    }
    const size_t length = strlen(path);
    if (length < 4 || strcasecmp(path + length - 4, ".cue") != 0) {
        snprintf(state->notice, sizeof state->notice, "Choose the CUE file of the image, not its BIN.");
        return;
    }
    if (length >= sizeof state->prefs.image) {
        snprintf(state->notice, sizeof state->notice, "That path is too long.");
        return;
    }
    if (state->image_check) {
        char message[SETTINGS_NOTICE_SIZE] = "";
        if (!state->image_check(path, message, sizeof message)) {
            snprintf(state->notice, sizeof state->notice, "%s", message);
            return;
        }
    }
    // The record's text may lack its terminator; the path is shorter than the field.
    if (strncmp(path, state->prefs.image, sizeof state->prefs.image) != 0) {
        memcpy(state->prefs.image, path, length + 1);
        state->save_request = 1;
        state->apply_request = 1;
        state->redraw = 1;
    }
    snprintf(state->notice, sizeof state->notice, "%.120s is used from the next start.", FileNamePart(path));
}

extern "C" void settings_dialog_start(SettingsMenuState *state, SDL_Window *window) {
    if (!state->dialog_request || g_pending) return;
    const int32_t id = OpenDialog(window);
    if (!id) {
        g_pending = 0;
        state->dialog_request = 0;
        state->redraw = 1;
        snprintf(state->notice, sizeof state->notice, "A file dialog is still open. Close it, then choose again.");
        return;
    }
    g_pending = id;
}

extern "C" void settings_dialog_poll(SettingsMenuState *state) {
    if (!g_pending || settings_dialog_done.load() != g_pending) return;
    g_pending = 0;
    settings_validate_cue_choice(state, settings_dialog_path[0] ? settings_dialog_path : nullptr);
}

extern "C" void settings_dialog_abandon(void) {
    if (!g_pending) return;
    settings_dialog_serial.fetch_add(1); // its late answer no longer matches
    g_pending = 0;
}

extern "C" int choose_cue_file_dialog(char *path, size_t size) {
    if (!path || size == 0) return 0;
    if (!SDL_InitSubSystem(SDL_INIT_VIDEO)) return 0;
    const int32_t id = OpenDialog(nullptr);
    if (!id) return 0;
    while (settings_dialog_done.load() != id) {
        SDL_PumpEvents();
        SDL_Delay(10);
    }
    const size_t length = strlen(settings_dialog_path);
    if (length == 0 || length >= size) return 0;
    memcpy(path, settings_dialog_path, length + 1);
    return 1;
}
