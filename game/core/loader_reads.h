// What the screen loaders share to read their files: the read they started
// (its file number and where it lands), and the file once it has arrived.
// Only the loaders' own sources include this.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "game/core/reloc.h"

namespace loader_reads {

enum : int32_t {
    kRecordsGroup = 0,   // pictures and tables of the records and result screens
    kScreenGroup = 1,    // screen art, texts, mode modules
    kSoundGroup = 2,     // sound banks, scene, lobby and result data
};

// True in the Japanese release.
bool Japanese();
// The pack number of file n of a group.
int32_t File(int32_t group, int32_t n);

// Starts a whole-file read of `number` at `at` (in work memory, or a fixed
// buffer of `capacity` bytes); false while the machine is busy.
bool ReadWhole(int32_t number, uint8_t *at, size_t capacity = 0);
// Starts a read of `count` sectors from sector `offset` of `number`.
bool ReadRun(int32_t number, int32_t offset, int32_t count, uint8_t *at, size_t capacity = 0);
// The file of the last read once it has arrived (false while it runs).
bool Arrived(LoadedFile &file);

// p rounded up to a multiple of 4.
uint8_t *AlignUp4(const void *p);
// The byte after a file, rounded up to a multiple of 4.
uint8_t *After(const LoadedFile &file);

} // namespace loader_reads
