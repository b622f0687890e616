// The pack file: the one disc file that holds the game's art, models,
// courses, texts and sound banks; its directory, read at start-up and after
// the disc shell was opened; file numbers by group; the routines that upload
// pictures and open sound banks from loaded files; the mode-module load hook;
// and the loader state that the loader steps share.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "game/core/reloc.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    PACK_HEADER_SECTORS = 2,   /* read to learn the directory */
    FILE_GROUPS = 5,
    SOUND_BANK_ROWS = 7,
};

/* The pack file's name on the disc. */
extern const char pack_file_path[];

/* Reads the pack file's header and fills the disc file table (blocking).
   The pack missing from the disc, or a header that cannot be read, ends the
   program with a message naming it. */
void load_pack_file(void);

/* The file number of file n of a group (bases of the running release);
   -1 for a group outside 0..4. */
int32_t get_pack_file_no(int32_t group, int32_t n);

/* Upload a TIM image (CLUT block when flagged, pixel block when its width
   and height are above 0), each followed by DrawSync(0). */
void load_tex_image(const void *image);
/* Uploads every image of an image list; returns the size word that ended it. */
int32_t load_tex_images(const void *list);
/* The same for a picture or an image list inside a loaded file: every block
   must lie inside the file, else the program ends naming the file. */
void load_file_image(const void *image, LoadedFile file);
int32_t load_file_images(const void *list, LoadedFile file);

/* One row of the sound-bank table: the bank's file of group 2, its
   sound-RAM address and its bank slot. */
typedef struct SoundBankRow {
    int32_t file;
    uint32_t address;
    int32_t slot;
} SoundBankRow;
extern const SoundBankRow sound_bank_table[SOUND_BANK_ROWS];

/* Loader steps (0 while working, 1 when done; progress in loader phase word
   1, cleared when done). The title's bank pair: its header file (group 2
   file 17) into the given fixed buffer of `capacity` bytes, its body (file
   18) at loader_ptr. */
int32_t load_sound_bank_pair(void *header_buffer, size_t capacity);
/* The bank of a table row from a file of offsets at loader_ptr: header and
   body by part (below 0 counts as 0); with a part above 0 also the music
   data pointer. loader_ptr moves past the file. */
int32_t load_bank_row(int32_t row, int32_t part);

/* A mode module's file: calls its snapshot and returns 1; 0 for any other
   number. The second argument and the size are not read. */
int32_t overlay_load(int32_t file, int32_t unused, int32_t size);

/* The loader state. */
extern uint8_t loader_step;        /* the screen loaders' step byte (0 = start) */
extern uint8_t loader_index;       /* the screen loaders' index byte */
extern int32_t loader_phase[2];    /* the race and scene loaders' phases; [1] the sub-loaders' */
extern int32_t loader_count[2];
extern uint8_t *loader_ptr;        /* where the next file of a multi-file load goes */

/* Clears the phases and counters and sets loader_ptr to cd_read_ptr. */
void re_init_loader(void);

#ifdef __cplusplus
}
#endif
