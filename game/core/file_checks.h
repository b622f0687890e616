// Checks of the game's files as they lie in memory after a read. A course,
// a scene, a computer-driver file or a car package holds offsets and counts
// that say where its parts lie; each one is checked against the length of
// the file before anything is read through it, and a file that fails ends
// the program with a message naming the file and the field, never with a
// read or a write outside it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "game/core/reloc.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Ends the program: "File N of the game's data file \Q9.BIN;1 is damaged:
   <field>." with the field formatted as printf does. */
[[noreturn]] void file_damaged(LoadedFile file, const char *format, ...) __attribute__((format(printf, 2, 3)));

/* The `bytes` bytes at byte `offset` of the file, or the end of the program
   naming `what` when they do not lie inside it. A part of unknown size is
   asked for with 1 byte: its first byte must be the file's. A part starts
   on a 4-byte boundary of the file (its words are read in place). */
uint8_t *file_part(LoadedFile file, uint64_t offset, uint64_t bytes, const char *what);

/* Part k of a file that begins with a table of 32-bit offsets from its own
   start (word k the offset of part k): its address, which must lie inside
   the file, else the end of the program naming the entry. */
uint8_t *file_offset_part(LoadedFile file, int32_t k);

/* The offset of `at` from the file's start (`at` must lie in the file). */
uint64_t file_offset(LoadedFile file, const void *at);

/* The bytes from `at` (which must lie in the file) to the file's end. */
uint32_t file_rest(LoadedFile file, const void *at);

/* Little-endian words of loaded data, at any alignment. */
uint32_t file_u32(const void *at);
int32_t file_i32(const void *at);
int16_t file_i16(const void *at);
uint16_t file_u16(const void *at);
void file_put_u16(void *at, uint16_t value);

#ifdef __cplusplus
}
#endif
