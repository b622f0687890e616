// Stand-in for the midpoint side of frame interpolation until the midpoint
// drawing exists: a sync counts its reason, refines the complete pending
// entries and line outlines and discards the committed work without drawing
// it. Each routine here goes when its real one lands.
#include "platform/frame_interp.h"
#include "platform/frame_interp_impl.h"

void InterpMidpointSync(int32_t reason) {
    if (reason >= 0 && reason < INTERP_SYNC_REASONS) g_interp.stats.syncs[reason]++;
    InterpRefinePending(g_interp.committed);
    InterpRefineOutlines(g_interp.committed);
    InterpDiscardCommitted();
}

// Committed batches wait for the midpoint picture.
int32_t InterpHoldsBatches(void) { return g_interp.committed > 0 ? 1 : 0; }
int32_t InterpPictureTilesHit(int32_t, int32_t, int32_t, int32_t) { return 0; }
int32_t InterpSampledTilesHit(int32_t, int32_t, int32_t, int32_t) { return 0; }
