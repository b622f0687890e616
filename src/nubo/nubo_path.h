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

#ifdef __cplusplus
}
#endif
