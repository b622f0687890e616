// The game's file API: 16 handles over host files, memory-card files and the serial port.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The console's asynchronous open flag. */
#define NUBO_O_ASYNC 0x8000

int32_t file_open(const char *path, int32_t flags);
int32_t file_close(int32_t handle);
int32_t file_read(int32_t handle, void *buffer, int32_t count);
int32_t file_write(int32_t handle, const void *data, int32_t count);
int32_t file_seek(int32_t handle, int32_t offset, int32_t origin);

#ifdef __cplusplus
}
#endif
