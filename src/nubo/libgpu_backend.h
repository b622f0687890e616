// The runtime's GPU back end: the graphics library's function table, the GP0
// queue and its decoder, and the GP1 display commands.
//
// The game's packet chains are copied into one fixed queue of 64-bit items
// (low half a GP0 word) and decoded on the game thread when the queue is
// flushed (DrawSync, a full queue, every VRAM transfer, every block write).
// The address of a queue item keys the precise-vertex and interpolation
// records of the word it holds, so items stay where they were written until
// the flush.
#pragma once

#include <stdint.h>

#include "sdk/libgpu.h"

enum {
    GPU_QUEUE_ITEMS = 16384,
    GPU_MERGE_MARKER = 0x005A4D50, // "PMZ\0": MargePrim's mark of a joined packet
};

// A function queued through addque/addque2: fn(argument, parameter).
typedef int32_t (*GpuQueueFn)(void *arg, uintptr_t param);

// The graphics library's back-end table: a name and 15 slots.
struct GpuFunctionTable {
    const char *name;
    int32_t (*addque)(GpuQueueFn fn, void *arg, int32_t size, uintptr_t param);  // fn(arg, size)
    int32_t (*addque2)(GpuQueueFn fn, void *arg, int32_t size, uintptr_t param); // fn(arg, param)
    GpuQueueFn clr;                 // (rect, colour): rectangle fill
    int32_t (*ctl)(uint32_t word);  // one GP1 command
    int32_t (*cwb)(void *body, int32_t count);
    GpuQueueFn cwc;                 // (chain, -): enqueue a packet chain
    GpuQueueFn drs;                 // (rect, destination): VRAM to memory
    GpuQueueFn dws;                 // (rect, source): memory to VRAM
    int32_t (*exeque)(void);
    int32_t (*getctl)(int32_t index);
    int32_t (*otc)(P_TAG *table, int32_t count);
    int32_t (*param)(int32_t value);
    int32_t (*reset)(int32_t mode);
    uint32_t (*status)(void);
    int32_t (*sync)(int32_t mode);
};

// Writes the name "nubo" and the runtime's 15 operations into the table.
void InstallGpuBackend(GpuFunctionTable *table);

struct GpuQueue {
    uint64_t items[GPU_QUEUE_ITEMS];
    int32_t count;
};
// The one queue (tests and the GPU dump read it).
GpuQueue *GetGpuQueue(void);

// The static end packet: next 0xFFFFFF, count 4, four GP0 no-ops.
struct GpuEndPacket {
    P_TAG tag;
    uint64_t items[4];
};
extern const GpuEndPacket GpuStaticEndPacket;

// Appends a whole chain to the queue, flushing when it fills.
void GPU_Enqueue(P_TAG *chain);
int32_t GPU_EnqueueOT(P_TAG *chain);
// Decodes one packet body at once (0 for count <= 0, -1 for a null body or a
// count above the queue's size).
int32_t GPU_WriteBlock(void *body, int32_t count);
int32_t GPU_ClearRect(RECT *rect, uint32_t colour);
int32_t GPU_LoadImage(const RECT *rect, const uint16_t *source);
int32_t GPU_StoreImage(const RECT *rect, uint16_t *destination);
void TransferVramRect(const RECT *rect, uint16_t *buffer, int32_t store);
int32_t GPU_ClearOTagR(P_TAG *table, int32_t n);
int32_t GPU_ExeQue(void);
int32_t GPU_Sync(int32_t mode);
int32_t GPU_AddQue(GpuQueueFn fn, void *arg, int32_t size, uintptr_t param);
int32_t GPU_AddQue2(GpuQueueFn fn, void *arg, int32_t size, uintptr_t param);
// Decodes `count` queue items.
void DispatchPackets(uint64_t *items, int32_t count);

// The packet form rule: 1 when a packet of `count` elements whose body starts
// at `body` is in the 32-bit form (first word's code 0x20..0x7F or the merge
// marker among the first `count` words), 0 for the 64-bit form.
int32_t GpuPacketIs32Bit(const void *body, uint64_t count);

// 1 when `bytes` bytes at p (8-byte aligned) can be read as game data: the
// checks that keep a corrupted link from crashing a walk. `new_walk` starts a
// new cache of pages known to be readable.
int32_t GpuMemoryReadable(const void *p, uint64_t bytes, int32_t new_walk);

// A handler of a GP0 command byte that has no decoder of its own: returns the
// number of items that it used.
typedef int32_t (*GpuCommandHookFn)(uint64_t *items, int32_t count, void *user);

#ifdef __cplusplus
extern "C" {
#endif
void Nubo_GpuWriteGP0(uint32_t word);
void Nubo_GpuDisplayCommand(uint32_t word);
int32_t Nubo_GpuSetCommandHook(int32_t command, GpuCommandHookFn fn, void *user);
int32_t Nubo_GpuAddCommandHook(int32_t command, GpuCommandHookFn fn, void *user);
#ifdef __cplusplus
}
#endif
