// The serial link module: the link battle's car and course choice, its session
// and frame exchange, race frame and results.
// Everything of the module that changes while it runs lives in one record,
// which the module's snapshot copies whole: each entry into the module starts
// from the values the record had when the module was first loaded.
#include "game/modes/mode_common.h"
#include "game/modes/serial_link/serial_link_session.h"

namespace {

// The module's mutable static data.
struct SerialLinkState {
};

SerialLinkState g_state;

// The record, the race session with its receive ring and the exchange words
// that the game core's per-car input shares with the session.
const SnapshotRegion kRegions[] = {
    {&g_state, sizeof g_state},
    {&link_session, sizeof link_session},
    {link_out_controls, sizeof link_out_controls},
    {link_own_controls, sizeof link_own_controls},
    {link_peer_controls, sizeof link_peer_controls},
};
const SnapshotTable kTable = {kRegions, sizeof kRegions / sizeof kRegions[0]};
const SnapshotTable *const kTables[] = {&kTable};
SnapshotList g_snapshot = {kTables, 1, nullptr};

} // namespace

extern "C" void serial_link_snapshot(void) { snapshot_module(&g_snapshot, "serial_link"); }
