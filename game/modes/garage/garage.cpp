// The garage module: the garage menu, car information and name entry, car
// change, paint and emblem choice, and the emblem editor.
// Everything of the module that changes while it runs lives in one record,
// which the module's snapshot copies whole: each entry into the module starts
// from the values the record had when the module was first loaded.
#include "game/modes/garage/garage_state.h"
#include "game/modes/mode_common.h"

extern "C" {
GarageState garage_state;
}

namespace {

const SnapshotRegion kRegions[] = {{&garage_state, sizeof garage_state}};
const SnapshotTable kTable = {kRegions, 1};
const SnapshotTable *const kTables[] = {&kTable};
SnapshotList g_snapshot = {kTables, 1, nullptr};

} // namespace

extern "C" void garage_snapshot(void) { snapshot_module(&g_snapshot, "garage"); }
