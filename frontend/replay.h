// Replay files of finished races.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* Keeps the preferences file path ("" in headless runs) and turns the VRAM shadow on. */
void replay_install(const char *prefs_file_path);

#ifdef __cplusplus
}
#endif
