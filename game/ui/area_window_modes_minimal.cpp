// Stand-ins for the area-window renderers of the garage module until its
// screens exist: each draws no content and returns the
// packet it was given, so windows of those kinds show their title and frame
// only. The garage's own renderers replace these; delete this file when
// they have landed.
#include "game/ui/area_window.h"

extern "C" {
void *garage_window_slot5(P_TAG *, void *packet, int32_t, const AreaWindowTables *) { return packet; }
}
