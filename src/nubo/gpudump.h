// GPU dump: a trace file ("PSXGPUDUMPv1") of the GP0 words that the command
// stream decodes, the GP1 words and every VRAM upload, after a preamble that
// records the display registers, the whole VRAM and the draw state.
// Game thread only.
#pragma once

#include <stdint.h>

#include "sdk/libgpu.h"

#ifdef __cplusplus
extern "C" {
#endif
// Starts a dump into `path` (a running one is ended first): 0, or -1 when
// the buffer cannot be allocated or the file cannot be opened.
int32_t Nubo_GpuDumpStart(const char *path);
// Ends the dump; with a snapshot path also writes the whole VRAM there as
// 524,288 raw 16-bit pixels. -1 when no dump is open or the snapshot fails.
int32_t Nubo_GpuDumpStop(const char *snapshot_path);
#ifdef __cplusplus
}
#endif

int32_t GpuDumpIsOpen(void);
// Type-0 records of the low halves of n queue items (at most 64 words each).
void DumpGP0Words(const uint64_t *items, int32_t n);
// One upload record (nothing for an empty rectangle).
void DumpLoadImage(const RECT *rect, const uint16_t *pixels);
// Keeps the GP1 state words, resets the draw-state words on a GP1 reset and
// records the word while a dump is open.
void DumpDisplayCommand(uint32_t word);
void WriteTextRecord(uint32_t type, const char *text);
// The GP1 state words, indexed by command 0..8.
const uint32_t *GetGpuDumpDisplayWords(void);
