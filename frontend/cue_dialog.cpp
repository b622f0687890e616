// The modal open-file dialog for CUE sheets.
#include <SDL3/SDL.h>
#include <stdio.h>
#include <string.h>

#include <atomic>

#include "frontend/settings_menu.h"

namespace {

// DialogDone writes path and chosen before it stores done, so the waiting loop may read them once
// it sees done set.
struct DialogAnswer {
    std::atomic<int> done{0};
    int chosen = 0;
    char path[4096] = {};
};

void SDLCALL DialogDone(void *userdata, const char *const *files, int) {
    DialogAnswer *answer = (DialogAnswer *)userdata;
    // A null list (failure), an empty list (cancelled) and a path too long for the buffer all
    // leave chosen at 0; done is stored all the same, or the wait would never end.
    if (files && files[0] && strlen(files[0]) < sizeof answer->path) {
        snprintf(answer->path, sizeof answer->path, "%s", files[0]);
        answer->chosen = 1;
    }
    answer->done.store(1);
}

// Drivers on which no one can answer a dialog: an unattended run must never wait for one.
bool Unattended() {
    const char *driver = SDL_GetCurrentVideoDriver();
    return !driver || strcmp(driver, "offscreen") == 0 || strcmp(driver, "dummy") == 0;
}

} // namespace

extern "C" int choose_cue_file_dialog(char *path, size_t size) {
    if (!path || size == 0) return 0;
    if (!SDL_InitSubSystem(SDL_INIT_VIDEO)) return 0;
    if (Unattended()) return 0;
    static const SDL_DialogFileFilter kFilter[] = {{"CUE sheets", "cue"}};
    DialogAnswer answer;
    SDL_ShowOpenFileDialog(DialogDone, &answer, nullptr, kFilter, 1, nullptr, false);
    // SDL may run the callback from event handling or on another thread, so the loop pumps events
    // and done is atomic. The answer lives in this stack frame, so the function must not return
    // before done is set.
    while (!answer.done.load()) {
        SDL_PumpEvents();
        SDL_Delay(10);
    }
    if (!answer.chosen || strlen(answer.path) >= size) return 0;
    snprintf(path, size, "%s", answer.path);
    return 1;
}
