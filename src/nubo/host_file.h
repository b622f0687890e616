// Host file layer: opens host files by UTF-8 name, maps the console's open
// flags, lists folders for the console's directory calls and empties card
// folders. Console paths go through Nubo_MapPath first; console-style
// backslashes become '/' on this host. Implemented by the host's back end
// (platform/plat_win.cpp).
#pragma once

#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The console's open flags. */
enum {
    NUBO_O_READ = 0x0001,
    NUBO_O_WRITE = 0x0002,
    NUBO_O_APPEND = 0x0100,
    NUBO_O_CREATE = 0x0200,
    NUBO_O_TRUNC = 0x0400,
};

/* The console's directory entry, filled by the listing calls; the game reads it directly. */
typedef struct ConsoleDirEntry {
    char name[20]; /* not terminated when the name has 20 characters or more */
    int32_t attributes;
    int32_t size;
    struct ConsoleDirEntry *next;
    int32_t system;
    uint8_t reserved[4];
} ConsoleDirEntry;

/* A host path for a UTF-8 path (backslashes become '/'), on the SDL heap; null on failure. */
char *nubo_wpath(const char *path);
/* The host open-flag value for console open flags (see nubo_open). */
int nubo_host_open_flags(int console_flags);

FILE *nubo_fopen(const char *path, const char *mode);
/* As nubo_fopen ("r", "w" or "a", with "b" after it), for a plain
   file only: a FIFO, a device, a folder or a link to one is refused at once
   with errno ENODEV (or EISDIR), and never waited on. "w" truncates only a
   plain file. */
FILE *nubo_fopen_regular(const char *path, const char *mode);
int nubo_fseek(FILE *file, int64_t offset, int origin);
int64_t nubo_ftell(FILE *file);

int nubo_open(const char *console_path, int console_flags);
int nubo_close(int fd);
int32_t nubo_lseek(int fd, int32_t offset, int origin);
int nubo_read(int fd, void *buffer, unsigned count);
int nubo_write(int fd, const void *data, unsigned count);

/* The names directly inside a host folder (no recursion), in one SDL allocation
   that the caller frees with SDL_free, or null. */
char **nubo_folder_names(const char *host_folder, int *count);

ConsoleDirEntry *nubo_firstfile(const char *console_path, ConsoleDirEntry *entry);
ConsoleDirEntry *nubo_nextfile(ConsoleDirEntry *entry);
void populate_entry(ConsoleDirEntry *entry, const char *name);
int nubo_erase(const char *console_path);
int my_format(const char *console_path);

#ifdef __cplusplus
}
#endif
