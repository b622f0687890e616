// Stand-in for the midpoint side of frame interpolation until the midpoint
// drawing and the ghosts exist: a sync counts its reason, refines the
// complete pending entries and line outlines and discards the committed
// work without drawing it; the ghost build only clears the chains and the cut flag and nothing
// stamps the coverage grid; no ghost is drawn. Each routine here goes when its real one lands.
#include "platform/frame_interp.h"
#include "platform/frame_interp_impl.h"

uint16_t g_interp_coverage[INTERP_COVER_ROWS][INTERP_COVER_COLUMNS];

void InterpMidpointSync(int32_t reason) {
    if (reason >= 0 && reason < INTERP_SYNC_REASONS) g_interp.stats.syncs[reason]++;
    InterpRefinePending(g_interp.committed);
    InterpRefineOutlines(g_interp.committed);
    InterpDiscardCommitted();
}

void InterpDrawGhosts(uint32_t) {}

void InterpBuildGhosts(void) {
    g_interp.ghost_chain_first = 0;
    g_interp.ghost_chain_next = 0;
    g_interp.ghost_cut = 0;
}

// Committed batches wait for the midpoint picture.
int32_t InterpHoldsBatches(void) { return g_interp.committed > 0 ? 1 : 0; }
int32_t InterpPictureTilesHit(int32_t, int32_t, int32_t, int32_t) { return 0; }
int32_t InterpSampledTilesHit(int32_t, int32_t, int32_t, int32_t) { return 0; }
