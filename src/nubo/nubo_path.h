// Console paths: "bu00:NAME" / "bu10:NAME" memory-card files, "sio:" and host paths.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* hook(destination, console path, size): the mapped length, or negative to decline. */
typedef int (*NuboPathHook)(char *destination, const char *path, int size);

void Nubo_SetPathHook(NuboPathHook hook);
/* Maps a console path into destination; returns the length of the mapped path's
   last component before it was cut to the console's 20-character limit. */
int Nubo_MapPath(char *destination, const char *path, int size);
/* Joins component to path with one backslash; null when the buffer is already full. */
char *Nubo_JoinPath(char *path, const char *component, int size);

/* Memory-card folders: one host folder per card ("bu00", "bu10") in the card base folder. */
/* Sets up the card folders in folder (the preferences folder); 1 when both exist and the mapping is installed. */
int memcard_folder_setup(const char *folder);
/* The path hook of the card folders: maps "buXY:NAME" into the card base folder, or declines with -1. */
int memcard_map_path(char *destination, const char *path, int size);
/* The card folder of a card name ("bu00..."): the base, its first four characters and a backslash. */
char *memcard_folder_path(const char *card, char *destination, int size);
/* Forgets the card base folder and removes the mapping. */
void memcard_folder_reset(void);
/* The card base folder ("" when none is set up). */
const char *memcard_base_folder(void);
/* The number of regular files in a folder given with its trailing separator. */
int count_files_in_folder(const char *folder);

#ifdef __cplusplus
}
#endif
