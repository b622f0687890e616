// Stand-in for the midpoint side of frame interpolation until the midpoint
// drawing and the ghosts exist: no batch is ever queued for
// a midpoint picture, so a sync only counts its reason; the ghost build only
// clears the chains and the cut flag. Each routine here
// goes when its real one lands.
#include "platform/frame_interp.h"
#include "platform/frame_interp_impl.h"

void InterpMidpointSync(int32_t reason) {
    if (reason >= 0 && reason < INTERP_SYNC_REASONS) g_interp.stats.syncs[reason]++;
}

void InterpBuildGhosts(void) {
    g_interp.ghost_chain_first = 0;
    g_interp.ghost_chain_next = 0;
    g_interp.ghost_cut = 0;
}

int32_t InterpHoldsBatches(void) { return 0; }
int32_t InterpPictureTilesHit(int32_t, int32_t, int32_t, int32_t) { return 0; }
int32_t InterpSampledTilesHit(int32_t, int32_t, int32_t, int32_t) { return 0; }
