// Stand-in for the batch side of frame interpolation until the recording of
// primitives and the midpoint drawing exist: kept in a file of its own so
// that only programs with the GPU draw batch link it. Each routine here goes
// when its real one lands.
#include "platform/interp_batch.h"
#include "platform/sdl3_gpu_draw.h"

// Nothing is recorded: a pushed primitive is only committed to the batch.
void InterpPushPrim(uint32_t vertices, uint32_t indices) { DrawBatchCommit(vertices, indices); }
void InterpTrimPendingLists(void) {}
void InterpPendingCounts(uint32_t *vertices, uint32_t *indices)
{
    *vertices = 0;
    *indices = 0;
}
uint32_t InterpClutLoads(void) { return 0; }
void InterpAddClutLoad(void) {}
int32_t InterpRecordingFrame(void) { return 0; }
void InterpQueueBatch(const PsxVertex *, uint32_t, const uint32_t *, uint32_t, const uint32_t *, uint32_t,
                      SDL_GPUTexture *, SDL_GPUSampler *, uint8_t) {}
