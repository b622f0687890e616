// Frame interpolation inside its module: the ring of primitive records, the
// four hash tables that lead from an identity to a record, the per-frame drop
// counters and the interpolation state that the module's files share. The
// rest of the runtime sees only platform/frame_interp.h and nubo/host_interp.h.
//
// Everything here runs on the main thread; nothing is locked. Records are
// never freed one by one: an entry names a record by slot and serial and is
// live only while that record still carries the serial.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum {
    INTERP_RING_RECORDS = 16384,   // the ring "pairs"
    INTERP_RING_MASK = 0x3FFF,     // slot of serial s: s & mask
    INTERP_TABLE_ENTRIES = 65536,  // each address table and "ids"
    INTERP_TABLE_MASK = 0xFFFF,
    INTERP_ADDR_WAYS = 4,          // ways of an address lookup from its home
    INTERP_ID_PROBES = 64,         // linear probes of "ids" from its home
    INTERP_ALLOC_TRIES = 65,       // ring slots a tagged allocation may look at
    INTERP_MAX_VERTICES = 6,
};

// The interpolation's tables by index: the index of a drop counter, of a
// one-time warning flag and of the name in the warning.
enum InterpTable {
    INTERP_TABLE_ADDRESSES = 0,
    INTERP_TABLE_TAGS = 1,
    INTERP_TABLE_QUEUE = 2,
    INTERP_TABLE_IDS = 3,
    INTERP_TABLE_PAIRS = 4,
    INTERP_TABLE_STORE = 5,
    INTERP_TABLE_ORDER = 6,
    INTERP_TABLE_FIELD = 7,
    INTERP_TABLE_EDGES = 8,
    INTERP_TABLE_EDGE_REFS = 9,
    INTERP_TABLE_PENDING = 10,
    INTERP_TABLE_JUNCTIONS = 11,
    INTERP_TABLE_LINES = 12,
    INTERP_TABLE_COUNT = 13,
};

struct InterpPoint {
    float x, y, w;
};
struct InterpMotion {
    float dx, dy;
};

// One primitive's memory from one game frame to the next.
struct InterpRecord {
    uint64_t key_a;        // first host address of an address pair (0 otherwise)
    uint64_t key_b;        // second host address of such a pair
    uint32_t serial;       // 0 = free
    uint32_t last_frame;   // frame in which the primitive was last drawn (0 = never)
    uint32_t vertex_count; // 1..6 of that draw
    uint8_t camera_layer;  // moves with the whole-picture camera shift
    uint8_t tagged;        // belongs to an identity tag
    uint32_t midpoint_valid;
    InterpPoint midpoint[INTERP_MAX_VERTICES]; // the positions in the midpoint of the last draw
    uint8_t hidden;        // the last draw was shown in the midpoint only
    uint32_t motion_frame; // frame in which the motion was measured
    InterpMotion motion[INTERP_MAX_VERTICES];
    uint64_t attribute_hash; // texture attributes of the last draw
    InterpPoint position[INTERP_MAX_VERTICES];
    float depth[INTERP_MAX_VERTICES]; // 0 = unknown
    uint64_t tag;
    uint32_t tag_stamp;    // the frame that the last tagging of this tag named
    uint32_t store_frame;  // frame of the copy into the vertex store
    uint32_t store_first;  // its first vertex in the store of that frame's parity
    uint8_t store_vertices;
    uint8_t store_indices;
    uint8_t store_index_list[INTERP_MAX_VERTICES];
    int16_t area_origin_x, area_origin_y, area_width, area_height; // drawing area at the store
    uint32_t chain_frame;  // frame for which the ghost chain was built
    uint32_t ghost_chain;  // slot + 1 of the first vanished record redrawn after this one (0 none)
    uint32_t chain_next;   // slot + 1 of the next record in a ghost chain (0 end)
};

// An entry of "addresses", "tags" and "queue".
struct InterpAddrEntry {
    uint64_t key;    // host address; 0 = empty
    uint32_t slot;   // record slot
    uint32_t serial; // record serial
    uint32_t stamp;  // tags: the frame the tag names
    int32_t flags;   // tags and queue: the tag's flags word
};
static_assert(sizeof(InterpAddrEntry) == 24, "address table entry");

// An entry of "ids".
struct InterpIdEntry {
    uint64_t tag;
    uint32_t slot;
    uint32_t serial; // 0 = empty
};
static_assert(sizeof(InterpIdEntry) == 16, "id table entry");

// Entries dropped in the current frame, per table, and the one-time flags of
// the table-full warning (set on the first drop of the run, never cleared).
struct InterpDropCounters {
    uint32_t dropped[INTERP_TABLE_COUNT];
    uint8_t warned[INTERP_TABLE_COUNT];
};

// The primitive classes of the per-frame statistics, in the order the
// statistics line prints them.
enum InterpClass {
    INTERP_CLASS_PAIRED = 0,
    INTERP_CLASS_NEW = 1,
    INTERP_CLASS_MISMATCH = 2,
    INTERP_CLASS_FRAMEONLY = 3,
    INTERP_CLASS_MIDONLY = 4,
    INTERP_CLASS_VANISHED = 5,
    INTERP_CLASS_GHOST = 6,
    INTERP_CLASS_REPLACED = 7,
    INTERP_CLASS_COUNT = 8,
};
enum { INTERP_SYNC_REASONS = 7 };

// The picture region of a frame: the current values, and what each frame
// parity keeps of its last one.
struct InterpRegion {
    int32_t x, previous_row, current_row, width, height;
    uint32_t frame; // 0 = none
};
struct InterpSavedRegion {
    int32_t x, row, width, height;
    uint32_t frame;
};

// Counts of one frame, cleared by the frame begin after the statistics line.
struct InterpFrameStats {
    uint32_t count[INTERP_CLASS_COUNT];
    double area[INTERP_CLASS_COUNT];
    uint32_t syncs[INTERP_SYNC_REASONS]; // by InterpSyncReason
    uint32_t early_syncs;
    uint32_t exposed, holes;
};

struct SDL_GPUTexture;

// The state the module's files share.
struct InterpState {
    int32_t requested;          // last value given to Nubo_GpuSetFrameInterpolation
    int32_t effective;          // interpolation is on
    uint32_t frame_number;      // InterpFrameNumber: the frame being recorded; 0 before the first
    uint32_t serial;            // InterpSerial: allocations so far, 0 before the first
    int32_t records_in_use;     // a record was allocated since the last full reset
    int32_t seed_pending;       // the first-use flag: the target must be refilled before use
    // The midpoint side's per-frame words that the frame-state reset clears.
    int32_t next_frame_tracked;
    int32_t midpoint_ready;
    int32_t finished_row;       // -1 unknown
    uint32_t tracked_primitives;
    uint32_t present_counter;
    int32_t present_now;
    int32_t shown;              // the picture on screen is a midpoint
    uint64_t midpoints_presented;
    // Running counts of this frame and the previous frame's copies.
    uint32_t primitives, candidates, pairs;
    uint32_t last_primitives, last_candidates, last_pairs;
    // The whole-picture camera shift.
    int32_t shift_active;
    int32_t shift_x, shift_y;   // position of the last call
    uint32_t shift_frame;       // frame of the last call, 0 none
    float shift_half_x, shift_half_y;
    // The interpolation target, the internal scale it was made at (0 none)
    // and a texture of an admission that could not finish.
    SDL_GPUTexture *target;
    uint32_t target_scale;
    SDL_GPUTexture *retired;
    // An admission failed while 60 Hz presentation is asked for: the frame
    // begin tries again.
    int32_t admission_retry;
    InterpRegion region;
    InterpSavedRegion saved_region[2]; // by frame parity
    InterpFrameStats stats;
    int32_t ghost_cut;                 // the ghost build found a cut
    uint32_t ghost_chain_first;        // chain due before the first primitive (slot + 1)
    uint32_t ghost_chain_next;         // chain due after the current primitive (slot + 1)
    uint32_t store_count[2];           // vertex store, by frame parity
    uint32_t order_count[2];           // drawing order, by frame parity
    int32_t logged_requested, logged_effective; // last presentation line
    // The frame vertex archive's committed part (vertices and indices of the
    // flushed batches that wait for the midpoint picture) and the CLUT loads
    // since the last midpoint picture.
    uint32_t committed, committed_indices;
    uint32_t clut_loads;
    uint32_t motion_placed;            // primitives placed by extrapolation or the camera shift
};

extern InterpState g_interp;
extern InterpRecord g_interp_pairs[INTERP_RING_RECORDS];
extern InterpAddrEntry g_interp_addresses[INTERP_TABLE_ENTRIES];
extern InterpAddrEntry g_interp_tags[INTERP_TABLE_ENTRIES];
extern InterpAddrEntry g_interp_queue[INTERP_TABLE_ENTRIES];
extern InterpIdEntry g_interp_ids[INTERP_TABLE_ENTRIES];
extern InterpDropCounters g_interp_drops;

// The table names of the warning and the statistics line, by index.
extern const char *const kInterpTableNames[INTERP_TABLE_COUNT];

// An entry names a live record when its serial is that record's serial.
inline bool InterpEntryLive(uint32_t slot, uint32_t serial) {
    return serial != 0 && slot < INTERP_RING_RECORDS && g_interp_pairs[slot].serial == serial;
}

// Asks for all the lines of a record at once (the ring is not aligned to
// whole lines: its last bytes, which the tracking and the ghosts' checks
// read first, may lie on a line of their own). A hint: nothing changes.
inline void InterpPrefetchRecord(uint32_t slot) {
    const char *record = reinterpret_cast<const char *>(&g_interp_pairs[slot & INTERP_RING_MASK]);
    for (size_t line = 0; line < sizeof(InterpRecord); line += 64) __builtin_prefetch(record + line);
    __builtin_prefetch(record + sizeof(InterpRecord) - 1);
}

// Home way of a key address in the three address tables.
uint32_t InterpAddrHome(uint64_t key);
// The way of `table` (0 addresses, 1 tags, 2 queue) that holds key; null when
// absent (key 0 is never held).
InterpAddrEntry *InterpAddrLookup(int32_t table, uint64_t key);
// The entry a packet's identity key leads to: the queue's, else the tags'
// stamped with this frame, else the addresses'; null when none holds it
// (the record it names may be dead).
const InterpAddrEntry *InterpIdentityEntry(uint64_t key);
// Asks for the record that the queue holds for key, when its entry is at
// hand (a hint for the memory: nothing changes).
void InterpPrefetchQueuedRecord(uint64_t key);
// Inserts key with a record's slot and serial (stamp and flags 0), dropping
// an old entry when all four ways are taken; the entry written, or null for
// key 0.
InterpAddrEntry *InterpAddrInsert(int32_t table, uint64_t key, uint32_t slot, uint32_t serial);
// Home slot of a tag in "ids".
uint32_t InterpIdHome(uint64_t tag);
// Advances InterpSerial (0xFFFFFFFF wraps to 1) and answers the new serial.
uint32_t InterpNextSerial(void);
// The frame begin's step that the identity tables own: the running counts
// become last frame's and the drop counters restart.
void InterpRollFrameCounts(void);
// Sets the serial counter and the frame number (tests reach the wraps).
void InterpSetCountersForTest(uint32_t serial, uint32_t frame_number);

// --- vertex field, edge index and clipped area -------------------------------

enum {
    INTERP_FIELD_ENTRIES = 65536,   // per grid and frame
    INTERP_GRID_BUCKETS = 4096,     // buckets of the field grids and the edge index
    INTERP_EDGES = 65536,           // edges per frame
    INTERP_EDGE_REFS = 262144,      // cell references per frame
    INTERP_EDGE_CELLS_MAX = 96,     // cells one edge may cover
};

struct InterpXY {
    float x, y;
};

struct InterpFieldEntry {
    float x, y;
    float depth;          // 0 = unknown
    float dx, dy;         // midpoint minus position
    int16_t key_x, key_y; // drawing offset in force
    uint32_t next;        // entry number + 1 of the next entry in the bucket, 0 end
};

struct InterpEdge {
    InterpXY previous_a, previous_b;
    InterpXY current_a, current_b;
    InterpXY midpoint_a, midpoint_b;
    float depth_a, depth_b; // in the previous frame
    uint32_t record;        // slot of the primitive's record
    int16_t key_x, key_y;
    uint8_t visible;        // 0 when the primitive shows in the midpoint only
};

struct InterpBucket {
    uint32_t stamp;
    uint32_t head; // entry or reference number + 1; 0 none
};

// One vertex of grid 0 (previous frame's positions) or 1 (current frame's);
// answers its entry number + 1, or 0 when it was not recorded.
uint32_t InterpFieldInsert(int32_t grid, InterpXY position, float depth, int32_t key_x, int32_t key_y,
                           InterpXY midpoint);
// The n vertices of one primitive into a grid, as n InterpFieldInsert calls
// in order would record them (midpoints[i] the midpoint of positions[i]);
// numbers[i] gets each one's entry number + 1, or 0.
void InterpFieldInsertPrimitive(int32_t grid, uint32_t n, const InterpPoint *positions, const float *depths,
                                int32_t key_x, int32_t key_y, const InterpPoint *midpoints, uint32_t *numbers);
// A pair's vertices into both grids: the previous positions into grid 0,
// then the current ones into grid 1, with the same midpoints and offset.
void InterpFieldInsertPair(uint32_t n, const InterpPoint *previous, const float *previous_depths,
                           const InterpPoint *current, const float *current_depths, int32_t key_x, int32_t key_y,
                           const InterpPoint *midpoints, uint32_t *previous_numbers, uint32_t *current_numbers);
// Asks for the buckets InterpFieldInsertPair will read and write for the
// same positions and offset (a hint for the memory: nothing changes). Called
// well ahead of the insert (as soon as the pair is known), the buckets'
// misses overlap the work in between.
void InterpFieldPrefetchPair(uint32_t n, const InterpPoint *previous, const InterpPoint *current, int32_t key_x,
                             int32_t key_y);
// The nearest vertex of the grid under the same drawing offset within 24
// pixels (depths within a quarter of the larger, when both are known): 1 with
// its offset to the midpoint and the squared distance, else 0.
int32_t InterpFieldNearest(int32_t grid, InterpXY position, float depth, int32_t key_x, int32_t key_y,
                           InterpXY *offset, float *distance);
// Records one triangle edge of a paired primitive in the edge index.
void InterpEdgeInsert(InterpXY previous_a, InterpXY previous_b, InterpXY current_a, InterpXY current_b,
                      InterpXY midpoint_a, InterpXY midpoint_b, float depth_a, float depth_b, uint32_t record,
                      int32_t key_x, int32_t key_y, int32_t visible);
// The three edges (0, 1), (1, 2) and (2, 0) of a pair's triangle, whose
// vertices start at previous, current, midpoints and depths (the previous
// frame's), as three InterpEdgeInsert calls in that order.
void InterpEdgeInsertTriangle(const InterpPoint *previous, const InterpPoint *current, const InterpPoint *midpoints,
                              const float *depths, uint32_t record, int32_t key_x, int32_t key_y, int32_t visible);
// The bucket of a 16-pixel cell under a drawing offset.
uint32_t InterpCellBucket(int32_t key_x, int32_t key_y, int32_t cell_x, int32_t cell_y);
// The screen area of a primitive's triangles with its vertices clamped to the
// current drawing area.
double InterpClippedArea(const InterpXY *positions, int32_t count);

// What the edge index holds this frame (the midpoint side walks it).
struct InterpEdgeIndex {
    uint32_t stamp;
    uint32_t count, ref_count;
    InterpEdge edges[INTERP_EDGES];
    struct Ref {
        uint32_t edge, next;
        uint32_t bucket;
    } refs[INTERP_EDGE_REFS];
    InterpBucket buckets[INTERP_GRID_BUCKETS];
};
struct InterpFieldGrid {
    uint32_t stamp, count;
    InterpFieldEntry entries[INTERP_FIELD_ENTRIES];
    InterpBucket buckets[INTERP_GRID_BUCKETS];
};
extern InterpFieldGrid g_interp_field[2];
extern InterpEdgeIndex g_interp_edges;

// Bumped whenever the edge index starts filling anew (what was read of it
// before is stale).
uint32_t InterpEdgeGeneration(void);
uint32_t InterpEdgeKey(int16_t key_x, int16_t key_y);

// Makes every frame-stamped structure of the field and edge index look
// empty (the frame number restarts after a wrap).
void InterpClearFieldStamps(void);

// --- the frame life cycle ---------------------------------------------------------

// Whether a switch read from the environment is on: set, not empty, not
// beginning with "0".
bool InterpSwitchText(const char *value);
// NUBO_INTERP_STATS and NUBO_INTERP_GHOSTS, each read once (the ghosts
// switch is asked for every primitive: its answer is kept where a call
// reads it without a call; -1 until read).
bool InterpStatsOn(void);
extern int32_t g_interp_ghosts_switch;
bool InterpReadGhostsSwitch(void);
inline bool InterpGhostsOn(void) {
    return g_interp_ghosts_switch >= 0 ? g_interp_ghosts_switch == 1 : InterpReadGhostsSwitch();
}
// Test support: the switches are read again at their next use.
void InterpRereadSwitchesForTest(void);
// The ghost chains of the new frame (run by the frame begin).
void InterpBuildGhosts(void);
// fminf and fmaxf without the library call, with the library's answers bit
// for bit: a NaN operand loses (of two NaNs the first is kept), and of two
// equal values (+0 and -0) the second is taken.
inline float InterpMinf(float a, float b) { return a < b || b != b ? a : b; }
inline float InterpMaxf(float a, float b) { return a > b || b != b ? a : b; }
// Interpolation is ready: effective, with a target at the current scale and
// records in use.
bool InterpReady(void);

// --- what the frame life cycle asks of the renderer (frame_interp_gpu.cpp) ----------

// The renderer's counts of the current interpolation frame.
struct InterpRendererCounts {
    uint32_t vertices, indices, batches, primitives;
    uint32_t flushes[6]; // by flush reason: state, overflow, marks, clut, feedback, present
    uint32_t clut_loads;
};

// A GPU device exists.
bool InterpGpuDevice(void);
// Starts the video layer when it never started; false when the renderer has
// stopped, failed or draws with the CPU rasterizer.
bool InterpGpuRunning(void);
// The current internal scale (1 without a scaled target).
uint32_t InterpGpuScale(void);
// The batch holds vertices; flushing it (with flush reason present, or the
// reason already set).
bool InterpGpuBatchHoldsVertices(void);
void InterpGpuFlush(bool present);
// Copies the whole scaled VRAM target into the interpolation target.
void InterpGpuSeed(void);
// Waits until the device is idle (when it exists and has not stopped), then
// releases the retired texture and the target.
void InterpGpuReleaseTargets(void);
// Sets the geometry engine's precise-vertex switches from the renderer's
// settings and the effective interpolation.
void InterpGpuApplyPreciseSwitches(void);
// Brings an area of the interpolation target up to date from VRAM.
void InterpGpuSyncRegion(int32_t x, int32_t y, int32_t w, int32_t h);
// The renderer's drawing area (corners, inclusive) and drawing offset.
struct InterpDrawArea {
    int32_t left, top, right, bottom;
    int32_t offset_x, offset_y;
};
void InterpGpuDrawArea(InterpDrawArea *out);
// InterpClippedArea with the drawing area and offset given.
double InterpClippedAreaIn(const InterpDrawArea &area, const InterpXY *positions, int32_t count);
// The same of points (their w is not used).
double InterpClippedAreaOf(const InterpDrawArea &area, const InterpPoint *positions, int32_t count);
// The renderer's counts of this frame, and their clearing by the frame begin.
void InterpGpuFrameCounts(InterpRendererCounts *out);
void InterpGpuClearFrameCounts(void);

// --- coarse depth maps, expose map and probe (frame_interp_depth.cpp) ----------------

struct PsxVertex;

enum {
    INTERP_DEPTH_COLUMNS = 256, // 4 x 4-pixel cells over 1024 x 512 pixels
    INTERP_DEPTH_ROWS = 128,
    INTERP_DEPTH_MIDPOINT = 2,  // map 0 and 1: the real frames by parity; 2: the midpoint
};

// One cell: the nearest depth drawn into it in its frame.
struct InterpDepthCell {
    float depth;
    uint32_t frame; // the cell belongs to this frame only
};
struct InterpDepthMap {
    InterpDepthCell cells[INTERP_DEPTH_ROWS][INTERP_DEPTH_COLUMNS];
};
extern InterpDepthMap g_interp_depth[3];
// 1 for an exposed cell of the current region (written by InterpExposeMap).
extern uint8_t g_interp_expose[INTERP_DEPTH_ROWS][INTERP_DEPTH_COLUMNS];

// How a primitive's positions reach the picture: the drawing offset added,
// the horizontal squeeze x' = (x - centre) x squeeze + centre when squeeze is
// not 1, and the clip rectangle. The rasters read its words in pairs, so
// every view is aligned for that, wherever it is kept.
struct alignas(16) InterpDepthView {
    float offset_x, offset_y;
    float squeeze, centre;
    float clip_left, clip_top, clip_right, clip_bottom;
};
static_assert(sizeof(InterpDepthView) == 32, "depth view is eight floats");

// Rasterizes one opaque primitive of the current frame into the real map of
// its parity or the midpoint map: its vertex i is vertices[first + i] with
// depth depths[first + i] (depths may be null: no depth), its triangles the
// local indices (0..5) in threes. use_precise takes the precise position of
// a vertex with a positive w.
void InterpDepthRaster(bool midpoint, const InterpDepthView *view, const PsxVertex *vertices, const float *depths,
                       const uint8_t *indices, uint32_t index_count, uint32_t first, bool use_precise);
// The same with the primitive's own vertices and depths (own[i] is its vertex
// i, own_depths[i] its depth; own_depths may be null); how holds the map
// and the precise positions as bits.
enum : uint32_t { INTERP_DEPTH_TO_MIDPOINT = 1, INTERP_DEPTH_PRECISE = 2 };
void InterpDepthRasterOwn(const InterpDepthView *view, const PsxVertex *own, const float *own_depths,
                          const uint8_t *indices, uint32_t index_count, uint32_t how);
// The interpolation's code is plain C++, the reference. Three steps have a
// fast twin in SSE2 lanes that gives the same bits: the depth raster, the
// junction repair's first test of a block of edge references, and the
// commit's archive copy, which also copies the vertices to the vertex
// store's next place on the same pass (the store then takes them by
// counting them). The one place a path is chosen: the plain code, or the
// fast one (the start). Answers the path in use, which g_interp_paths
// holds.
enum InterpPaths { INTERP_PATHS_PLAIN, INTERP_PATHS_FAST };
extern InterpPaths g_interp_paths;
InterpPaths InterpUsePaths(InterpPaths wanted);
// Asks for the cells that a small opaque primitive at these packed positions
// (the drawing offset not added) covers in this frame's real and midpoint
// maps, ahead of its rasters; slot is its record (-1: none), whose state
// tells whether the midpoint raster is likely to follow. Changes nothing.
void InterpDepthPrefetch(const PsxVertex *vertices, uint32_t count, int32_t offset_x, int32_t offset_y,
                         int32_t slot);
// NUBO_INTERP_PROBE holds a usable setting (read once): the answer kept in
// g_interp_probe_on (-1 until read), read inline on every primitive's path.
extern int32_t g_interp_probe_on;
bool InterpProbeRead(void);
inline bool InterpProbeOn(void) {
    const int32_t on = g_interp_probe_on;
    return on >= 0 ? on != 0 : InterpProbeRead();
}
// Logs a "[probe]" line for a primitive of the current frame when it covers
// the probe pixel in the real (" own") or midpoint (" mid") vertices, or for
// every primitive in the log-all mode. tag is its record's tag, flags the
// found-vertex bits of a refinement (else 0); depths, when not null, are the
// real batch's depths of its vertices.
void InterpProbeLog(const void *source, const PsxVertex *real, const PsxVertex *midpoint, uint32_t vertex_count,
                    const char *label, uint64_t tag, uint32_t flags, const float *depths);
// Whether the point lies inside the shape's first triangle (when that is not
// degenerate) or its second; edges count as inside.
bool InterpProbeHit(const PsxVertex *vertices, uint32_t vertex_count, float x, float y);
// Test support: NUBO_INTERP_PROBE and NUBO_INTERP_EXPOSE_DUMP are read again
// at their next use.
void InterpRereadProbeForTest(void);

// --- recording (interp_batch.cpp) ---------------------------------------------------

enum {
    INTERP_ARCHIVE_VERTICES = 262144, // frame vertex archive
    INTERP_DEPTH_ARCHIVE_LIMIT = 131072, // batch indices whose depths are archived
    INTERP_STORE_VERTICES = 32768,    // vertex store, per parity
    INTERP_ORDER_ENTRIES = 16384,     // drawing order, per parity
    INTERP_PENDING_ENTRIES = 16384,
    INTERP_JUNCTION_ENTRIES = 16384,
    INTERP_COVER_COLUMNS = 128,       // ghost coverage grid of 8 x 8 cells
    INTERP_COVER_ROWS = 64,
};

// An entry of the pending list: a primitive whose archive vertices get their
// final midpoint positions from the vertex field when the midpoint is drawn.
struct InterpPendingPrim {
    uint32_t record;       // record slot
    uint32_t first_vertex; // archive index of its first vertex
    uint8_t kind;          // 0 previous positions (grid 0), 1 current positions (grid 1)
    uint8_t vertex_count;
    uint8_t index_count;
    uint8_t indices[INTERP_MAX_VERTICES]; // local to the primitive
    int16_t key_x, key_y;  // drawing offset
    InterpXY position[INTERP_MAX_VERTICES];
    float depth[INTERP_MAX_VERTICES];
    float squeeze[8];      // offset x, y, squeeze, centre, clip left, top, right, bottom
    uint8_t refined;       // its final positions were given (each entry is refined once)
};

// An entry of the "junctions" list: a pair whose vertices may be moved onto
// a neighbour's edge when the midpoint is drawn.
struct InterpJunctionPrim {
    uint32_t record;
    uint32_t first_vertex;
    uint32_t field[INTERP_MAX_VERTICES][2]; // vertex-field entry + 1 in grid 0 and grid 1 (0 none)
    uint8_t vertex_count;
    int16_t key_x, key_y;
    uint8_t visible;
    InterpXY previous[INTERP_MAX_VERTICES];
    InterpXY current[INTERP_MAX_VERTICES];
    float depth[INTERP_MAX_VERTICES];
};

// The ghost coverage grid: a cell carries the low 16 bits of the frame
// number (1 for 0) when a ghost of that frame covers it.
extern uint16_t g_interp_coverage[INTERP_COVER_ROWS][INTERP_COVER_COLUMNS];
// Appends a pending entry (false, with a "pending" drop, when the list is full).
bool InterpPendingAppend(int32_t kind, uint32_t slot, uint32_t first_vertex, uint32_t vertex_count,
                         const InterpPoint *positions, const float *depths, const uint8_t *indices,
                         uint32_t index_count, int32_t key_x, int32_t key_y);
// Draws one ghost chain (first record slot + 1) after the current primitive.
void InterpDrawGhosts(uint32_t first);
// Test support: the recording's switches are read again at their next use.
void InterpBatchRereadSwitchesForTest(void);

// --- ghosts and the pending refinement (frame_interp_ghosts.cpp) ----------------------

// Gives the pending entries not yet refined whose vertices all lie below
// committed_vertices of the archive their final midpoint positions, in queue
// order, from the motion of the nearest vertices of the field (and enters
// them into the field and the midpoint depth map); answers how many it
// refined. An entry is refined once, however often the lists are compacted.
uint32_t InterpRefinePending(uint32_t committed_vertices);
// NUBO_INTERP_FIELD (on unless it begins with "0"), read once; and its
// rereading at the next use (test support).
bool InterpFieldRefineOn(void);
void InterpRereadFieldForTest(void);
// The coverage grid's mark of the current frame: the low 16 bits of its
// number, 1 for 0.
uint16_t InterpCoverMark(void);

// --- lines (frame_interp_lines.cpp) ---------------------------------------------------

enum {
    INTERP_LINE_RECORDS = 4096, // InterpLineList
    INTERP_LINE_KEY = 0x100,    // a line's record keeps vertex count + this as its vertex count
};

// A line record (an outline): a tracked line or polyline drawn as one quad
// per segment, whose quads' midpoint copies the midpoint drawing moves.
struct InterpOutline {
    uint32_t first_vertex; // archive index of its first quad vertex
    uint32_t end_vertex;   // archive index behind its last quad vertex
    uint8_t kind;          // 1 unpaired: looked up in grid 1; 0 paired: grid 0
    uint8_t point_count;
    int16_t key_x, key_y;  // drawing offset
    InterpXY position[INTERP_MAX_VERTICES]; // looked up in the kind's grid
    InterpXY midpoint[INTERP_MAX_VERTICES]; // recorded midpoint positions
    InterpXY real[INTERP_MAX_VERTICES];     // this frame's integer positions
};

struct InterpLineList {
    InterpOutline lines[INTERP_LINE_RECORDS + 1]; // the one being built may sit behind the last
    uint32_t count;
    int32_t building; // index of the record being built, -1 none
};
extern InterpLineList g_interp_lines;

// Lines whose first vertex lies below the committed count w.
uint32_t InterpCompleteLines(uint32_t w);
// Moves the midpoint copies of the complete lines below w onto the vertex
// field's motion (or their recorded midpoints).
void InterpRefineOutlines(uint32_t w);
// The lines below w are done with; the rest move to the front with w
// subtracted from their marks.
void InterpCompactLines(uint32_t w);
// Lines of the open batch (first vertex at or past the committed count) go
// with it.
void InterpTrimLines(uint32_t committed);

// --- the midpoint picture (frame_interp_sync.cpp, frame_interp_draw.cpp) ----------------

enum {
    INTERP_DRAW_RUNS = 8192,          // flushed batches queued for the midpoint picture
    INTERP_RUN_SLOTS = 16384,         // their draw-state entries, all runs together
    INTERP_COMMITTED_INDICES = 0x60000,
};

// NUBO_INTERP_JUNCTIONS (on unless it begins with "0"), read once.
bool InterpJunctionsOn(void);
// T-junction repair of the first `count` junction entries against this
// frame's edge index, with the base distance `base` in pixels; answers the
// vertices moved onto a neighbour's midpoint edge.
uint32_t InterpRepairJunctions(uint32_t count, float base);

// What the sync asks of the renderer (frame_interp_draw.cpp).
// Vertices of the open batch (mirrored behind the committed part of the archive).
uint32_t InterpGpuOpenVertices(void);
// Geometry correction or the precision effect is applied.
bool InterpGpuPreciseSettings(void);
// Draws the queued runs into the interpolation target; false when the GPU
// has failed (now or before).
bool InterpGpuDrawQueued(void);
// Forgets the queued runs, their draw states and tile masks.
void InterpGpuClearQueue(void);
// Runs queued now.
uint32_t InterpQueuedRuns(void);
// Test support: NUBO_INTERP_JUNCTIONS is read again and the early-sync
// warnings may be logged again.
void InterpSyncRereadSwitchesForTest(void);
