// Frame interpolation's memory of primitives: the ring of records, the tables
// that lead to them from host addresses, queue items and identity tags, the
// tagging and copying of identities, address pairs, the drop counters with
// their one-time warnings, the camera shift and the two resets.
#include <string.h>

#include "nubo/nubo_log.h"
#include "platform/frame_interp.h"
#include "platform/frame_interp_impl.h"

InterpState g_interp = {.finished_row = -1};
InterpRecord g_interp_pairs[INTERP_RING_RECORDS];
InterpAddrEntry g_interp_addresses[INTERP_TABLE_ENTRIES];
InterpAddrEntry g_interp_tags[INTERP_TABLE_ENTRIES];
InterpAddrEntry g_interp_queue[INTERP_TABLE_ENTRIES];
InterpIdEntry g_interp_ids[INTERP_TABLE_ENTRIES];
InterpDropCounters g_interp_drops;

const char *const kInterpTableNames[INTERP_TABLE_COUNT] = {
    "addresses", "tags", "queue", "ids", "pairs", "store", "order",
    "field", "edges", "edge-refs", "pending", "junctions", "lines",
};

static const uint64_t kFibonacci = 0x9E3779B97F4A7C15ull; // 2^64 / golden ratio
static const int32_t kCameraShiftStep = 32;                // pixels between two frames' calls
static const uint32_t kQueueAhead = 8;                     // ways of the queue asked for ahead of a look-up

static InterpAddrEntry *AddrTable(int32_t table) {
    switch (table) {
    case INTERP_TABLE_ADDRESSES: return g_interp_addresses;
    case INTERP_TABLE_TAGS: return g_interp_tags;
    default: return g_interp_queue;
    }
}

static uint64_t Address(const void *p) { return (uint64_t)(uintptr_t)p; }

// --- drops ------------------------------------------------------------------

void InterpEvict(int32_t table) {
    if (table < 0 || table >= INTERP_TABLE_COUNT) return;
    g_interp_drops.dropped[table]++;
    if (g_interp_drops.warned[table]) return;
    g_interp_drops.warned[table] = 1;
    Nubo_Log(NUBO_LOG_WARN, "nubo/src/platform/frame_interp_impl", __LINE__, "InterpEvict",
             "interpolation table %s full at frame %u: entries dropped (NUBO_INTERP_STATS counts them per frame)",
             kInterpTableNames[table], g_interp.frame_number);
}

// --- address tables -----------------------------------------------------------

uint32_t InterpAddrHome(uint64_t key) {
    const uint64_t o = key - Address(g_interp_addresses);
    return (uint32_t)((o >> 2) ^ (o >> 16) ^ (o >> 30)) & INTERP_TABLE_MASK;
}

// The entry of key in a table from its home way on. A key sits in the first
// way that was empty when it was entered, and entries are only overwritten,
// never emptied one by one (a table is cleared whole), so an empty way ends
// the search.
static inline InterpAddrEntry *Probe(InterpAddrEntry *t, uint32_t home, uint64_t key) {
    for (uint32_t w = 0; w < INTERP_ADDR_WAYS; ++w) {
        InterpAddrEntry *e = &t[(home + w) & INTERP_TABLE_MASK];
        if (e->key == key) return e;
        if (e->key == 0) return nullptr;
    }
    return nullptr;
}

// The three tables share their home ways, so the key's home is found once.
const InterpAddrEntry *InterpIdentityEntry(uint64_t key) {
    if (key == 0) return nullptr;
    const uint32_t home = InterpAddrHome(key);
    // The renderer's next packets follow this one in its queue, and a key a
    // few words on has its home a few ways on: the queue's ways a little
    // ahead are asked for now, for the next primitives' look-ups.
    __builtin_prefetch(&g_interp_queue[(home + kQueueAhead) & INTERP_TABLE_MASK]);
    if (const InterpAddrEntry *e = Probe(g_interp_queue, home, key)) return e;
    const InterpAddrEntry *e = Probe(g_interp_tags, home, key);
    if (e && e->stamp == g_interp.frame_number) return e;
    return Probe(g_interp_addresses, home, key);
}

void InterpPrefetchQueuedRecord(uint64_t key) {
    if (key == 0) return;
    if (const InterpAddrEntry *e = Probe(g_interp_queue, InterpAddrHome(key), key)) InterpPrefetchRecord(e->slot);
}

InterpAddrEntry *InterpAddrLookup(int32_t table, uint64_t key) {
    if (key == 0) return nullptr;
    return Probe(AddrTable(table), InterpAddrHome(key), key);
}

InterpAddrEntry *InterpAddrInsert(int32_t table, uint64_t key, uint32_t slot, uint32_t serial) {
    if (key == 0) return nullptr;
    InterpAddrEntry *t = AddrTable(table);
    const uint32_t home = InterpAddrHome(key);
    // The key's own entry, else the first empty way (the search stops at it).
    InterpAddrEntry *chosen = nullptr;
    for (uint32_t w = 0; !chosen && w < INTERP_ADDR_WAYS; ++w) {
        InterpAddrEntry *e = &t[(home + w) & INTERP_TABLE_MASK];
        if (e->key == key || e->key == 0) chosen = e;
    }
    if (!chosen) {
        chosen = &t[home];
        const bool live = InterpEntryLive(chosen->slot, chosen->serial);
        const bool stale_tag = table == INTERP_TABLE_TAGS && chosen->stamp < g_interp.frame_number;
        if (live && !stale_tag) InterpEvict(table);
    }
    *chosen = InterpAddrEntry{key, slot, serial, 0, 0};
    return chosen;
}

// --- records ------------------------------------------------------------------

uint32_t InterpNextSerial(void) {
    g_interp.serial = g_interp.serial == 0xFFFFFFFFu ? 1u : g_interp.serial + 1u;
    return g_interp.serial;
}

// A live record drawn in this frame or the previous one.
static bool DrawnLately(const InterpRecord &r) {
    return r.serial != 0 && r.last_frame != 0 && (uint64_t)r.last_frame + 1 >= g_interp.frame_number;
}

// The first allocation after a full reset asks for the target to be seeded.
static void NoteAllocation(void) {
    if (g_interp.records_in_use) return;
    g_interp.records_in_use = 1;
    g_interp.seed_pending = 1;
}

// A fresh tagged record; slots of tagged records drawn lately are passed over
// until the 65th, which is taken all the same.
static uint32_t AllocateTagged(uint64_t tag) {
    uint32_t serial = 0, slot = 0;
    for (int32_t tries = 1;; ++tries) {
        serial = InterpNextSerial();
        slot = serial & INTERP_RING_MASK;
        const InterpRecord &r = g_interp_pairs[slot];
        if (!(r.tagged && DrawnLately(r))) break;
        if (tries == INTERP_ALLOC_TRIES) {
            InterpEvict(INTERP_TABLE_PAIRS);
            break;
        }
    }
    NoteAllocation();
    InterpRecord &r = g_interp_pairs[slot];
    r = InterpRecord{};
    r.serial = serial;
    r.tagged = 1;
    r.tag = tag;
    return slot;
}

// --- identity tags ------------------------------------------------------------

uint32_t InterpIdHome(uint64_t tag) { return (uint32_t)((tag * kFibonacci) >> 40) & INTERP_TABLE_MASK; }

extern "C" uint32_t Nubo_GpuTagPrimitive(const void *primitive, uint64_t tag, int32_t flags) {
    if (g_interp.effective != 1 || !primitive) return 0;
    const uint32_t home = InterpIdHome(tag);
    InterpIdEntry *fill = nullptr;
    uint32_t slot = 0, serial = 0;
    bool found = false;
    // A record is read only where its liveness decides something: at the
    // tag's own entry, and until the first dead entry is found.
    for (uint32_t k = 0; k < INTERP_ID_PROBES; ++k) {
        InterpIdEntry *e = &g_interp_ids[(home + k) & INTERP_TABLE_MASK];
        if (e->serial != 0 && e->tag == tag) {
            if (InterpEntryLive(e->slot, e->serial)) {
                slot = e->slot;
                serial = e->serial;
                found = true;
            } else {
                fill = e;
            }
            break;
        }
        if (!fill && !InterpEntryLive(e->slot, e->serial)) fill = e;
    }
    if (!found) {
        if (!fill) {
            InterpEvict(INTERP_TABLE_IDS);
            fill = &g_interp_ids[home];
        }
        slot = AllocateTagged(tag);
        serial = g_interp_pairs[slot].serial;
        *fill = InterpIdEntry{tag, slot, serial};
    }
    const uint32_t names = g_interp.frame_number + 1u;
    InterpAddrEntry *e = InterpAddrInsert(INTERP_TABLE_TAGS, Address(primitive), slot, serial);
    if (e) {
        e->stamp = names;
        e->flags = flags;
    }
    g_interp_pairs[slot].tag_stamp = names;
    return names;
}

void InterpTagPrimitiveQuiet(const void *primitive, uint64_t tag) { Nubo_GpuTagPrimitive(primitive, tag, 0); }

void InterpCopyTag(const void *source, const void *item) {
    if (!g_interp.effective) return;
    const uint64_t from = Address(source), to = Address(item);
    if (to == 0) return;
    const InterpAddrEntry *t = InterpAddrLookup(INTERP_TABLE_TAGS, from);
    if (t && InterpEntryLive(t->slot, t->serial) && t->stamp == g_interp.frame_number) {
        const int32_t flags = t->flags;
        InterpAddrEntry *q = InterpAddrInsert(INTERP_TABLE_QUEUE, to, t->slot, t->serial);
        q->flags = flags;
        return;
    }
    const InterpAddrEntry *a = InterpAddrLookup(INTERP_TABLE_ADDRESSES, from);
    if (a && InterpEntryLive(a->slot, a->serial)) {
        InterpAddrInsert(INTERP_TABLE_QUEUE, to, a->slot, a->serial);
        return;
    }
    if (InterpAddrEntry *q = InterpAddrLookup(INTERP_TABLE_QUEUE, to)) q->serial = 0;
}

int32_t InterpQueueFlushed(void) { return 0; }

// --- address pairs ------------------------------------------------------------

static void PairAddresses(const void *a, const void *b) {
    if (!a || !b) return;
    const uint32_t serial = InterpNextSerial();
    const uint32_t slot = serial & INTERP_RING_MASK;
    InterpRecord &r = g_interp_pairs[slot];
    if (DrawnLately(r)) InterpEvict(INTERP_TABLE_PAIRS);
    NoteAllocation();
    r = InterpRecord{};
    r.key_a = Address(a);
    r.key_b = Address(b);
    r.serial = serial;
    InterpAddrInsert(INTERP_TABLE_ADDRESSES, Address(a), slot, serial);
    InterpAddrInsert(INTERP_TABLE_ADDRESSES, Address(b), slot, serial);
}

// The live record that an address leads to through "addresses", or -1.
static int32_t AddressRecord(const void *p) {
    const InterpAddrEntry *e = InterpAddrLookup(INTERP_TABLE_ADDRESSES, Address(p));
    return e && InterpEntryLive(e->slot, e->serial) ? (int32_t)e->slot : -1;
}

static void MarkCameraLayer(const void *a) {
    const int32_t slot = AddressRecord(a);
    if (slot >= 0) g_interp_pairs[slot].camera_layer = 1;
}

void InterpPairAddresses(const void *a, const void *b) { PairAddresses(a, b); }

void InterpPairAddressesMarked(const void *a, const void *b) {
    PairAddresses(a, b);
    MarkCameraLayer(a);
}

void InterpEnsurePair(const void *a, const void *b) {
    const int32_t ra = AddressRecord(a);
    if (ra >= 0 && ra == AddressRecord(b)) return;
    PairAddresses(a, b);
}

void InterpEnsurePairMarked(const void *a, const void *b) {
    InterpEnsurePair(a, b);
    MarkCameraLayer(a);
}

// --- camera shift ---------------------------------------------------------------

int32_t InterpCameraShift(int32_t x, int32_t y) {
    const int64_t dx = (int64_t)x - g_interp.shift_x, dy = (int64_t)y - g_interp.shift_y;
    const bool last_frame = g_interp.shift_frame != 0 && (uint64_t)g_interp.shift_frame + 1 == g_interp.frame_number;
    int32_t answer = 0;
    g_interp.shift_active = 0;
    g_interp.shift_half_x = g_interp.shift_half_y = 0.0f;
    if (last_frame && dx >= -kCameraShiftStep && dx <= kCameraShiftStep && dy >= -kCameraShiftStep &&
        dy <= kCameraShiftStep) {
        g_interp.shift_active = 1;
        g_interp.shift_half_x = (float)dx * 0.5f;
        g_interp.shift_half_y = (float)dy * 0.5f;
        answer = (int32_t)dx;
    } else if (last_frame) {
        InterpResetFrameState();
    }
    g_interp.shift_x = x;
    g_interp.shift_y = y;
    g_interp.shift_frame = g_interp.frame_number;
    return answer;
}

// --- state and counts -------------------------------------------------------------

extern "C" int32_t Nubo_GpuGetFrameInterpolation(void) { return g_interp.effective; }

int32_t InterpRequestedState(void) { return g_interp.requested; }

void InterpStatsGet(uint32_t *primitives, uint32_t *candidates, uint32_t *pairs) {
    if (primitives) *primitives = g_interp.last_primitives;
    if (candidates) *candidates = g_interp.last_candidates;
    if (pairs) *pairs = g_interp.last_pairs;
}

void InterpSetShown(int32_t shown) {
    g_interp.shown = shown ? 1 : 0;
    if (shown) g_interp.midpoints_presented++;
}

uint64_t InterpMidpointsPresented(void) { return g_interp.midpoints_presented; }

void InterpRollFrameCounts(void) {
    g_interp.last_primitives = g_interp.primitives;
    g_interp.last_candidates = g_interp.candidates;
    g_interp.last_pairs = g_interp.pairs;
    g_interp.primitives = g_interp.candidates = g_interp.pairs = 0;
    memset(g_interp_drops.dropped, 0, sizeof g_interp_drops.dropped);
}

void InterpSetCountersForTest(uint32_t serial, uint32_t frame_number) {
    g_interp.serial = serial;
    g_interp.frame_number = frame_number;
}

// --- resets ---------------------------------------------------------------------

void InterpResetFrameState(void) {
    for (InterpRecord &r : g_interp_pairs) r.last_frame = 0;
    memset(g_interp_queue, 0, sizeof g_interp_queue);
    g_interp.next_frame_tracked = 0;
    g_interp.midpoint_ready = 0;
    g_interp.finished_row = -1;
    g_interp.tracked_primitives = 0;
    g_interp.present_counter = 0;
    g_interp.present_now = 0;
    g_interp.shift_active = 0;
    g_interp.shift_frame = 0;
    g_interp.shift_half_x = g_interp.shift_half_y = 0.0f;
}

void InterpResetAll(void) {
    InterpResetFrameState();
    memset(g_interp_addresses, 0, sizeof g_interp_addresses);
    memset(g_interp_tags, 0, sizeof g_interp_tags);
    memset(g_interp_ids, 0, sizeof g_interp_ids);
    memset(g_interp_pairs, 0, sizeof g_interp_pairs);
    g_interp.records_in_use = 0;
}
