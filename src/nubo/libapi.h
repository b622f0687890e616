// The console kernel library's services besides events and interrupts: the
// controller buffers, system errors, directory search (used on memory cards),
// file deletion, card formatting and the memory helpers, each charging the
// console's cost in CPU cycles.
#pragma once

#include <stdint.h>

#include "nubo/host_file.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Registers the two controller buffers (zeroed over their lengths); 1. */
int32_t InitPAD(uint8_t *bufA, int32_t lenA, uint8_t *bufB, int32_t lenB);
/* The registered buffer of port 0..1 and its length (null when missing). */
uint8_t *Nubo_PadBuffer(int32_t port, int32_t *length);
void SystemError(char c, int32_t code);
ConsoleDirEntry *firstfile(const char *path, ConsoleDirEntry *entry);
ConsoleDirEntry *nextfile(ConsoleDirEntry *entry);
/* Deletes the host file of a console path: 1, else 0. */
int32_t erase(const char *path);
/* Empties a card's folder. */
int32_t format(const char *path);

/* The kernel library's memory helpers and random numbers (the game's
   psx_bzero, psx_memset, psx_rand and psx_srand stand on them). */
void kernel_bzero(void *buffer, int32_t n);
void *kernel_memset(void *buffer, int32_t value, int32_t n);
void *kernel_memcpy(void *destination, const void *source, int32_t n);
int32_t kernel_rand(void);
void kernel_srand(uint32_t seed);

/* A second controller start-up: starts the host gamepad subsystem; 1. */
int32_t Nubo_PadStart(void);
/* Port 0..1's 34-byte reply into buffer (building the field's frames when the
   tick has not); 34, or 0 for a bad port or a missing buffer. */
int32_t Nubo_PadReadPort(int32_t port, uint8_t *buffer);

#ifdef __cplusplus
}
#endif
