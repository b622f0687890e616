// The serial link module: the link battle's car and course choice, its session
// and frame exchange, race frame and results.
// Everything of the module that changes while it runs lives in one record,
// which the module's snapshot copies whole: each entry into the module starts
// from the values the record had when the module was first loaded.
#include "game/modes/mode_common.h"

namespace {

// The module's mutable static data.
struct SerialLinkState {
};

SerialLinkState g_state;

const SnapshotRegion kRegions[] = {{&g_state, sizeof g_state}};
const SnapshotTable kTable = {kRegions, 1};
const SnapshotTable *const kTables[] = {&kTable};
SnapshotList g_snapshot = {kTables, 1, nullptr};

} // namespace

extern "C" void serial_link_snapshot(void) { snapshot_module(&g_snapshot, "serial_link"); }
