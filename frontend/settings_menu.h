// The settings menu drawn over the paused game, and the CUE file dialog.
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct preferences;

/* Keeps the live preferences record and the start-up disc path for the life of the process. */
void settings_menu_install(struct preferences *live, char *disc_path);
/* A modal open-file dialog for CUE sheets: 1 with the chosen path in the buffer,
   0 when it was cancelled, failed or the path does not fit. */
int choose_cue_file_dialog(char *path, size_t size);

#ifdef __cplusplus
}
#endif
