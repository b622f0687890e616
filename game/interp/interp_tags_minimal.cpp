// Stand-in for the game's primitive tags until the interpolation's identity
// tags exist: with interpolation never active here, no primitive is tagged,
// no object reports a changed look and no view keeps a camera history.
// Delete this file when the real tags land.
#include "game/interp/interp_tags.h"

extern "C" int32_t interp_tag_prim(const void *, uint64_t, uint32_t, int32_t) { return 0; }

extern "C" int32_t interp_tag_changed(uint64_t, uint32_t, uint32_t, uint32_t *, uint32_t *) { return 0; }

extern "C" void interp_view_cut(int32_t, const int32_t *, const int32_t *) {}
