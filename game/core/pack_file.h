// The pack file: the one disc file that holds the game's art, models,
// courses, texts and sound banks; its directory, read at start-up; and the
// loader state that the loader steps share.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Reads the pack file's directory from the disc. */
void load_pack_file(void);

/* The loader step byte of the current loader (0 = start). */
extern uint8_t loader_step;

#ifdef __cplusplus
}
#endif
