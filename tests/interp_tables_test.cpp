// Frame interpolation's memory of primitives: tagging and copying identities
// (also through the graphics library's real DrawOTag), the drop rules of the
// address tables, "ids" and the ring, serial wraps, address pairs, the camera
// shift, the resets and the table-full warning; and a seeded random sequence
// of calls under table pressure checked against a model.
#include <gtest/gtest.h>
#include <string.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "gpu_recorder.h"
#include "nubo/host_interp.h"
#include "nubo/libgpu_backend.h"
#include "platform/frame_interp.h"
#include "platform/frame_interp_impl.h"
#include "sdk/libgpu.h"
#include "test_util.h"

// The renderer's answer that the switch reads: the GPU renderer draws.
static int32_t g_cpu_rasterizer;
extern "C" int32_t Nubo_VideoUsesCpuRasterizer(void) { return g_cpu_rasterizer; }

namespace {

const uint64_t kFibonacci = 0x9E3779B97F4A7C15ull;

// The multiplier's inverse mod 2^64 (Newton's iteration doubles the correct
// low bits each step).
uint64_t FibonacciInverse() {
    uint64_t x = kFibonacci;
    for (int i = 0; i < 6; ++i) x *= 2 - kFibonacci * x;
    return x;
}

// A tag whose "ids" home is `home` (bits 40..55 of tag x the multiplier).
uint64_t TagWithHome(uint32_t home, uint32_t n) {
    return FibonacciInverse() * (((uint64_t)home << 40) | ((uint64_t)n << 1 | 1));
}

const void *Ptr(uint64_t a) { return (const void *)(uintptr_t)a; }
uint64_t Addr(const void *p) { return (uint64_t)(uintptr_t)p; }

uint32_t Drops(int32_t table) { return g_interp_drops.dropped[table]; }

// n keys of the address tables that share one home way.
std::vector<uint64_t> KeysSharingHome(int n) {
    std::vector<uint64_t> keys;
    const uint32_t home = InterpAddrHome(0x500000);
    for (uint64_t k = 0x500000; (int)keys.size() < n; k += 8)
        if (InterpAddrHome(k) == home) keys.push_back(k);
    return keys;
}

// The live record that "ids" holds for a tag, or -1.
int32_t RecordOfTag(uint64_t tag) {
    for (const InterpIdEntry &e : g_interp_ids)
        if (e.serial != 0 && e.tag == tag && InterpEntryLive(e.slot, e.serial)) return (int32_t)e.slot;
    return -1;
}

// The push's identity look-up done the long way: every way of every table
// searched; the queue's entry, else a tag entry of this frame, else the
// address pair's.
const InterpAddrEntry *IdentityByFullSearch(uint64_t key) {
    if (key == 0) return nullptr;
    const InterpAddrEntry *const tables[3] = {g_interp_queue, g_interp_tags, g_interp_addresses};
    const InterpAddrEntry *found[3] = {};
    for (int t = 0; t < 3; ++t)
        for (uint32_t w = 0; w < INTERP_ADDR_WAYS && !found[t]; ++w) {
            const InterpAddrEntry *e = &tables[t][(InterpAddrHome(key) + w) & INTERP_TABLE_MASK];
            if (e->key == key) found[t] = e;
        }
    if (found[0]) return found[0];
    if (found[1] && found[1]->stamp == g_interp.frame_number) return found[1];
    return found[2];
}

// The live record an address table leads to from key, or -1.
int32_t RecordOf(int32_t table, uint64_t key) {
    const InterpAddrEntry *e = InterpAddrLookup(table, key);
    return e && InterpEntryLive(e->slot, e->serial) ? (int32_t)e->slot : -1;
}

class InterpTables : public ::testing::Test {
protected:
    void SetUp() override {
        g_cpu_rasterizer = 0;
        Nubo_GpuSetFrameInterpolation(1);
        InterpResetAll();
        memset(&g_interp_drops, 0, sizeof g_interp_drops);
        g_interp.seed_pending = 0;
        InterpSetCountersForTest(0, 10);
    }
    void TearDown() override { Nubo_GpuSetFrameInterpolation(0); }
};

TEST_F(InterpTables, TaggingAnswersTheFrameItNamesOnlyWhileOn) {
    static uint32_t words[4];
    EXPECT_EQ(Nubo_GpuTagPrimitive(words, 7, 0), 11u);
    EXPECT_EQ(Nubo_GpuTagPrimitive(nullptr, 7, 0), 0u);
    Nubo_GpuSetFrameInterpolation(0);
    EXPECT_EQ(Nubo_GpuGetFrameInterpolation(), 0);
    EXPECT_EQ(Nubo_GpuTagPrimitive(&words[1], 8, 0), 0u);
    EXPECT_EQ(RecordOf(INTERP_TABLE_TAGS, Addr(&words[1])), -1);
    // The CPU rasterizer keeps the feature off whatever is asked.
    g_cpu_rasterizer = 1;
    Nubo_GpuSetFrameInterpolation(1);
    EXPECT_EQ(InterpRequestedState(), 1);
    EXPECT_EQ(Nubo_GpuGetFrameInterpolation(), 0);
}

TEST_F(InterpTables, AnAddressTaggedTwiceEndsOnTheSecondTag) {
    static uint32_t words[4];
    Nubo_GpuTagPrimitive(words, 0x111, 2);
    Nubo_GpuTagPrimitive(words, 0x222, 4);
    const int32_t first = RecordOfTag(0x111), second = RecordOfTag(0x222);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(RecordOf(INTERP_TABLE_TAGS, Addr(words)), second);
    const InterpAddrEntry *e = InterpAddrLookup(INTERP_TABLE_TAGS, Addr(words));
    EXPECT_EQ(e->stamp, 11u);
    EXPECT_EQ(e->flags, 4);
    EXPECT_EQ(g_interp_pairs[second].tag, 0x222u);
    EXPECT_EQ(g_interp_pairs[second].tagged, 1);
    EXPECT_EQ(g_interp_pairs[second].tag_stamp, 11u);
    // The same tag again reuses its record.
    Nubo_GpuTagPrimitive(&words[2], 0x111, 0);
    EXPECT_EQ(RecordOf(INTERP_TABLE_TAGS, Addr(&words[2])), first);
}

TEST_F(InterpTables, CopiesCarryOnlyTagsOfTheFrameBeingDrawn) {
    static uint32_t game[8];
    static uint64_t queue[8];
    Nubo_GpuTagPrimitive(game, 0x333, 5); // built in frame 10, drawn in 11
    InterpCopyTag(game, queue);           // still frame 10: the tag names the next one
    EXPECT_EQ(RecordOf(INTERP_TABLE_QUEUE, Addr(queue)), -1);
    Nubo_GpuBeginInterpolationFrame();
    InterpCopyTag(game, queue);
    const int32_t r = RecordOfTag(0x333);
    EXPECT_EQ(RecordOf(INTERP_TABLE_QUEUE, Addr(queue)), r);
    EXPECT_EQ(InterpAddrLookup(INTERP_TABLE_QUEUE, Addr(queue))->flags, 5);
    // Next frame the queue item holds an unknown, untagged word: its old
    // mapping no longer leads to the record.
    Nubo_GpuBeginInterpolationFrame();
    InterpCopyTag(&game[4], queue);
    EXPECT_EQ(RecordOf(INTERP_TABLE_QUEUE, Addr(queue)), -1);
    // An address pair is carried with flags 0.
    InterpPairAddresses(&game[6], &game[7]);
    InterpCopyTag(&game[6], &queue[6]);
    EXPECT_EQ(RecordOf(INTERP_TABLE_QUEUE, Addr(&queue[6])), RecordOf(INTERP_TABLE_ADDRESSES, Addr(&game[7])));
    EXPECT_EQ(InterpAddrLookup(INTERP_TABLE_QUEUE, Addr(&queue[6]))->flags, 0);
    // Nothing is carried while interpolation is off.
    Nubo_GpuTagPrimitive(game, 0x444, 0);
    Nubo_GpuBeginInterpolationFrame();
    Nubo_GpuSetFrameInterpolation(0);
    InterpCopyTag(game, &queue[1]);
    EXPECT_EQ(InterpAddrLookup(INTERP_TABLE_QUEUE, Addr(&queue[1])), nullptr);
}

TEST_F(InterpTables, AddressTableDropRules) {
    const std::vector<uint64_t> keys = KeysSharingHome(5);
    // The "tags" table: the entry in the home way is overwritten silently
    // when written two frames ago, with a drop when written in this or the
    // previous frame.
    struct Case {
        uint32_t frames_between;
        uint32_t drops;
    } const cases[] = {{0, 1}, {1, 1}, {2, 0}};
    for (const Case &c : cases) {
        SetUp();
        for (int i = 0; i < 4; ++i) Nubo_GpuTagPrimitive(Ptr(keys[i]), 0x1000 + i, 0);
        InterpSetCountersForTest(g_interp.serial, 10 + c.frames_between);
        Nubo_GpuTagPrimitive(Ptr(keys[4]), 0x2000, 0);
        EXPECT_EQ(Drops(INTERP_TABLE_TAGS), c.drops) << c.frames_between;
        EXPECT_EQ(RecordOf(INTERP_TABLE_TAGS, keys[4]), RecordOfTag(0x2000));
        EXPECT_EQ(InterpAddrLookup(INTERP_TABLE_TAGS, keys[0]), nullptr) << "the home way was taken";
        EXPECT_NE(InterpAddrLookup(INTERP_TABLE_TAGS, keys[1]), nullptr);
    }
    // "addresses": a live entry in the home way counts a drop; a dead one
    // (its record's slot reused) does not.
    SetUp();
    for (int i = 0; i < 4; ++i) InterpAddrInsert(INTERP_TABLE_ADDRESSES, keys[i], 3, 0); // dead: serial 0
    InterpAddrInsert(INTERP_TABLE_ADDRESSES, keys[4], 3, 0);
    EXPECT_EQ(Drops(INTERP_TABLE_ADDRESSES), 0u);
    InterpPairAddresses(Ptr(keys[0]), Ptr(keys[1]));
    InterpPairAddresses(Ptr(keys[2]), Ptr(keys[3]));
    InterpPairAddresses(Ptr(keys[4]), Ptr(0x900000));
    EXPECT_EQ(Drops(INTERP_TABLE_ADDRESSES), 1u);
    EXPECT_GE(RecordOf(INTERP_TABLE_ADDRESSES, keys[4]), 0);
}

TEST_F(InterpTables, IdsDropWhenAllProbesFromTheHomeAreLive) {
    static uint32_t words[65];
    const uint32_t home = 0x1234;
    for (uint32_t i = 0; i < 64; ++i) Nubo_GpuTagPrimitive(&words[i], TagWithHome(home, i), 0);
    EXPECT_EQ(Drops(INTERP_TABLE_IDS), 0u);
    Nubo_GpuTagPrimitive(&words[64], TagWithHome(home, 64), 0);
    EXPECT_EQ(Drops(INTERP_TABLE_IDS), 1u);
    EXPECT_EQ(g_interp_ids[home].tag, TagWithHome(home, 64));
    EXPECT_EQ(RecordOf(INTERP_TABLE_TAGS, Addr(&words[64])), (int32_t)g_interp_ids[home].slot);
    EXPECT_EQ(RecordOfTag(TagWithHome(home, 1)), RecordOf(INTERP_TABLE_TAGS, Addr(&words[1])));

    // Many distinct tags in one frame: records are reused around the ring and
    // the "ids" entries of reused records are taken again.
    SetUp();
    static uint32_t many[20000];
    std::mt19937_64 rng(87);
    for (uint32_t &w : many) Nubo_GpuTagPrimitive(&w, rng(), 0);
    EXPECT_EQ(Drops(INTERP_TABLE_IDS), 0u);
}

TEST_F(InterpTables, TaggedAllocationPassesOverRecordsDrawnLately) {
    // Ring slots 1..n hold live tagged records last drawn in frame `last`.
    struct Case {
        uint32_t busy, last;
        uint32_t want_slot, want_drops;
    } const cases[] = {
        {64, 10, 65, 0}, // 64 busy in a row: the 65th try is free
        {65, 9, 65, 1},  // 65 busy (previous frame): the 65th is taken all the same
        {65, 8, 1, 0},   // drawn two frames ago: not busy
        {3, 10, 4, 0},
    };
    for (const Case &c : cases) {
        SetUp();
        for (uint32_t s = 1; s <= c.busy; ++s) {
            g_interp_pairs[s].serial = s;
            g_interp_pairs[s].tagged = 1;
            g_interp_pairs[s].last_frame = c.last;
        }
        static uint32_t word;
        Nubo_GpuTagPrimitive(&word, 0xABC, 0);
        EXPECT_EQ(RecordOfTag(0xABC), (int32_t)c.want_slot) << c.busy << " " << c.last;
        EXPECT_EQ(Drops(INTERP_TABLE_PAIRS), c.want_drops) << c.busy << " " << c.last;
    }
}

TEST_F(InterpTables, SerialsWrapAroundTheRingAndTheCounter) {
    InterpSetCountersForTest(16383, 10);
    InterpPairAddresses(Ptr(0x1000), Ptr(0x2000));
    EXPECT_EQ(RecordOf(INTERP_TABLE_ADDRESSES, 0x1000), 0);
    EXPECT_EQ(g_interp_pairs[0].serial, 16384u);
    InterpSetCountersForTest(0xFFFFFFFFu, 10);
    InterpPairAddresses(Ptr(0x3000), Ptr(0x4000));
    EXPECT_EQ(g_interp.serial, 1u);
    EXPECT_EQ(RecordOf(INTERP_TABLE_ADDRESSES, 0x3000), 1);
    // A pair over a record drawn lately counts a "pairs" drop.
    g_interp_pairs[2].serial = 2;
    g_interp_pairs[2].last_frame = 9;
    InterpPairAddresses(Ptr(0x5000), Ptr(0x6000));
    EXPECT_EQ(Drops(INTERP_TABLE_PAIRS), 1u);
}

TEST_F(InterpTables, AddressPairs) {
    InterpPairAddresses(Ptr(0x1000), nullptr);
    InterpPairAddresses(nullptr, Ptr(0x1000));
    EXPECT_EQ(g_interp.serial, 0u);
    EXPECT_EQ(g_interp.seed_pending, 0);
    InterpPairAddresses(Ptr(0x1000), Ptr(0x2000));
    EXPECT_EQ(g_interp.seed_pending, 1) << "the first allocation after a full reset";
    const int32_t r = RecordOf(INTERP_TABLE_ADDRESSES, 0x1000);
    ASSERT_GE(r, 0);
    EXPECT_EQ(RecordOf(INTERP_TABLE_ADDRESSES, 0x2000), r);
    EXPECT_EQ(g_interp_pairs[r].key_a, 0x1000u);
    EXPECT_EQ(g_interp_pairs[r].key_b, 0x2000u);
    EXPECT_EQ(g_interp_pairs[r].camera_layer, 0);
    InterpEnsurePair(Ptr(0x1000), Ptr(0x2000));
    EXPECT_EQ(g_interp.serial, 1u) << "already one live record";
    InterpEnsurePairMarked(Ptr(0x1000), Ptr(0x3000));
    EXPECT_EQ(g_interp.serial, 2u);
    EXPECT_EQ(g_interp_pairs[RecordOf(INTERP_TABLE_ADDRESSES, 0x1000)].camera_layer, 1);
    InterpPairAddressesMarked(Ptr(0x4000), Ptr(0x5000));
    EXPECT_EQ(g_interp_pairs[RecordOf(INTERP_TABLE_ADDRESSES, 0x4000)].camera_layer, 1);
}

TEST_F(InterpTables, CameraShift) {
    g_interp_pairs[5].last_frame = 9;
    EXPECT_EQ(InterpCameraShift(10, 10), 0); // no earlier call
    EXPECT_EQ(g_interp.shift_active, 0);
    InterpSetCountersForTest(g_interp.serial, 11);
    EXPECT_EQ(InterpCameraShift(42, -22), 32);
    EXPECT_EQ(g_interp.shift_active, 1);
    EXPECT_EQ(g_interp.shift_half_x, 16.0f);
    EXPECT_EQ(g_interp.shift_half_y, -16.0f);
    EXPECT_EQ(g_interp_pairs[5].last_frame, 9u);
    EXPECT_EQ(InterpCameraShift(43, -22), 0) << "a second call in one frame";
    EXPECT_EQ(g_interp.shift_active, 0);
    InterpSetCountersForTest(g_interp.serial, 12);
    EXPECT_EQ(InterpCameraShift(43, 11), 0) << "a jump of 33";
    EXPECT_EQ(g_interp.shift_active, 0);
    EXPECT_EQ(g_interp_pairs[5].last_frame, 0u) << "the jump reset the frame state";
    InterpSetCountersForTest(g_interp.serial, 14);
    EXPECT_EQ(InterpCameraShift(44, 11), 0) << "a frame was skipped";
}

TEST_F(InterpTables, Resets) {
    static uint32_t words[2];
    Nubo_GpuTagPrimitive(words, 0x55, 0);
    InterpPairAddresses(Ptr(0x1000), Ptr(0x2000));
    Nubo_GpuBeginInterpolationFrame();
    InterpCopyTag(words, Ptr(0x7000));
    for (InterpRecord &r : g_interp_pairs) r.last_frame = 10;
    InterpResetFrameState();
    for (const InterpRecord &r : g_interp_pairs) ASSERT_EQ(r.last_frame, 0u);
    for (const InterpAddrEntry &e : g_interp_queue) ASSERT_EQ(e.key, 0u);
    EXPECT_GE(RecordOfTag(0x55), 0);
    EXPECT_GE(RecordOf(INTERP_TABLE_TAGS, Addr(words)), 0);
    EXPECT_GE(RecordOf(INTERP_TABLE_ADDRESSES, 0x1000), 0);
    InterpResetAll();
    for (const InterpRecord &r : g_interp_pairs) ASSERT_EQ(r.serial, 0u);
    for (const InterpAddrEntry &e : g_interp_addresses) ASSERT_EQ(e.key, 0u);
    for (const InterpAddrEntry &e : g_interp_tags) ASSERT_EQ(e.key, 0u);
    for (const InterpIdEntry &e : g_interp_ids) ASSERT_EQ(e.serial, 0u);
    // The frame number wraps to 1 with the records' frames cleared.
    InterpSetCountersForTest(7, 0xFFFFFFFFu);
    g_interp_pairs[3].last_frame = 0xFFFFFFFFu;
    Nubo_GpuBeginInterpolationFrame();
    EXPECT_EQ(g_interp.frame_number, 1u);
    EXPECT_EQ(g_interp_pairs[3].last_frame, 0u);
}

TEST_F(InterpTables, TableFullWarningOncePerTableAndRun) {
    kvtest::LogCapture log;
    for (int n = 0; n < 3; ++n) InterpEvict(INTERP_TABLE_EDGE_REFS);
    InterpSetCountersForTest(0, 12);
    InterpEvict(INTERP_TABLE_LINES);
    InterpEvict(INTERP_TABLE_LINES);
    InterpEvict(13);
    InterpEvict(-1);
    EXPECT_EQ(Drops(INTERP_TABLE_EDGE_REFS), 3u);
    EXPECT_EQ(Drops(INTERP_TABLE_LINES), 2u);
    ASSERT_EQ(log.Lines().size(), 2u);
    const std::string prefix = "[W][nubo/src/platform/frame_interp_impl:";
    const std::string refs = "][InterpEvict] interpolation table edge-refs full at frame 10: entries dropped "
                             "(NUBO_INTERP_STATS counts them per frame)";
    const std::string lines = "][InterpEvict] interpolation table lines full at frame 12: entries dropped "
                              "(NUBO_INTERP_STATS counts them per frame)";
    EXPECT_EQ(log.Lines()[0].rfind(prefix, 0), 0u) << log.Lines()[0];
    EXPECT_NE(log.Lines()[0].find(refs), std::string::npos) << log.Lines()[0];
    EXPECT_NE(log.Lines()[1].find(lines), std::string::npos) << log.Lines()[1];
    // The frame begin restarts the counts, not the one-time flags.
    Nubo_GpuBeginInterpolationFrame();
    InterpEvict(INTERP_TABLE_LINES);
    EXPECT_EQ(Drops(INTERP_TABLE_LINES), 1u);
    EXPECT_EQ(log.Lines().size(), 2u);
}

// What the push's look-up must answer: the queue's entry, else a tag entry
// stamped with this frame, else the address pair's entry; each found in any
// of its four ways from the key's home (the tables share homes), also where
// the ways run over the end of the table.
TEST_F(InterpTables, IdentityLookUpPrefersQueueThenThisFramesTagThenAddresses) {
    // keys sharing one home way: near the table's start, and at its last
    // entry (their ways wrap round)
    auto keys_at = [](uint32_t home) {
        std::vector<uint64_t> keys;
        for (uint64_t k = 0x500000; keys.size() < 4; k += 8)
            if (InterpAddrHome(k) == home) keys.push_back(k);
        return keys;
    };
    struct Case {
        const char *what;
        int way;           // the way the key takes in every table holding it (others fill the ways before it)
        bool queue, tag, addresses;
        int32_t tag_stamp; // relative to this frame
        int32_t want;      // 0 queue, 1 tags, 2 addresses, -1 none
    } const cases[] = {
        {"queue only", 0, true, false, false, 0, 0},
        {"queue before tag", 2, true, true, true, 0, 0},
        {"tag of this frame", 3, false, true, true, 0, 1},
        {"tag of the next frame", 1, false, true, true, 1, 2},
        {"tag of the last frame, no pair", 1, false, true, false, -1, -1},
        {"addresses in the last way", 3, false, false, true, 0, 2},
        {"nothing", 2, false, false, false, 0, -1},
    };
    for (const uint32_t home : {InterpAddrHome(0x500000), (uint32_t)INTERP_TABLE_MASK}) {
        const std::vector<uint64_t> keys = keys_at(home);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            SCOPED_TRACE(home);
            SetUp();
            const uint64_t key = keys[(size_t)c.way];
            InterpAddrEntry *found[3] = {};
            const int32_t tables[3] = {INTERP_TABLE_QUEUE, INTERP_TABLE_TAGS, INTERP_TABLE_ADDRESSES};
            const bool holds[3] = {c.queue, c.tag, c.addresses};
            for (int t = 0; t < 3; ++t) {
                if (!holds[t]) continue;
                for (int w = 0; w < c.way; ++w) InterpAddrInsert(tables[t], keys[(size_t)w], 1, 1);
                found[t] = InterpAddrInsert(tables[t], key, 2 + (uint32_t)t, 7);
                ASSERT_EQ(found[t], &(t == 0   ? g_interp_queue
                                      : t == 1 ? g_interp_tags
                                               : g_interp_addresses)[(home + (uint32_t)c.way) & INTERP_TABLE_MASK]);
            }
            if (found[1]) found[1]->stamp = g_interp.frame_number + (uint32_t)c.tag_stamp;
            const InterpAddrEntry *want = c.want < 0 ? nullptr : found[c.want];
            EXPECT_EQ(InterpIdentityEntry(key), want);
            for (int t = 0; t < 3; ++t) EXPECT_EQ(InterpAddrLookup(tables[t], key), found[t]) << t;
        }
    }
    EXPECT_EQ(InterpIdentityEntry(0), nullptr);
}

// ---- through the graphics library ------------------------------------------------

TEST_F(InterpTables, DrawOTagCarriesTagsIntoTheQueue) {
    ResetGraph(0);
    RecReset(true);
    static P_TAG ot[4];
    static POLY_F3 tri[3];
    static POLY_G4 quad;
    ClearOTagR(ot, 4);
    for (POLY_F3 &p : tri) {
        SetPolyF3(&p);
        AddPrim(&ot[1], &p);
    }
    SetPolyG4(&quad);
    AddPrim(&ot[2], &quad);
    auto first_word = [](const void *packet) { return (const void *)((const P_TAG *)packet + 1); };
    // Frame 10 builds the packets: the tags name frame 11.
    EXPECT_EQ(Nubo_GpuTagPrimitive(first_word(&tri[0]), 0xA0, 1), 11u);
    EXPECT_EQ(Nubo_GpuTagPrimitive(first_word(&quad), 0xA1, 6), 11u);
    Nubo_GpuTagPrimitive(first_word(&tri[2]), 0xA2, 0);
    InterpSetCountersForTest(g_interp.serial, 11);
    EXPECT_EQ(Nubo_GpuTagPrimitive(first_word(&tri[2]), 0xA2, 0), 12u); // stamped for another frame
    InterpSetCountersForTest(g_interp.serial, 10);
    Nubo_GpuBeginInterpolationFrame();
    DrawOTag(&ot[3]);
    DrawSync(0);
    // Which queue item holds which source word: the recorder saw the items.
    ASSERT_EQ(Rec().prim_items.size(), 4u);
    struct Want {
        const uint64_t *item;
        int words;
        int32_t record, flags;
    };
    // Far entries first: the quad (slot 2), then the triangles, last added first.
    const Want wants[] = {
        {Rec().prim_items[0], 8, RecordOfTag(0xA1), 6},
        {Rec().prim_items[1], 4, -1, 0}, // tri[2]: its tag names frame 12
        {Rec().prim_items[2], 4, -1, 0}, // tri[1]: untagged
        {Rec().prim_items[3], 4, RecordOfTag(0xA0), 1},
    };
    for (const Want &w : wants) {
        for (int i = 0; i < w.words; ++i) {
            const int32_t want = i == 0 ? w.record : -1;
            EXPECT_EQ(RecordOf(INTERP_TABLE_QUEUE, Addr(&w.item[i])), want) << i;
        }
        if (w.record >= 0) {
            const InterpAddrEntry *e = InterpAddrLookup(INTERP_TABLE_QUEUE, Addr(w.item));
            EXPECT_EQ(e->serial, g_interp_pairs[w.record].serial);
            EXPECT_EQ(e->flags, w.flags);
        }
    }
    // Off: the same drawing carries nothing.
    Nubo_GpuSetFrameInterpolation(0);
    Nubo_GpuTagPrimitive(first_word(&quad), 0xA1, 6);
    RecReset(true);
    DrawOTag(&ot[3]);
    DrawSync(0);
    ASSERT_EQ(Rec().prim_items.size(), 4u);
    for (const uint64_t *item : Rec().prim_items) EXPECT_EQ(RecordOf(INTERP_TABLE_QUEUE, Addr(item)), -1);
}

// ---- bad input -------------------------------------------------------------------

// Tags, copies, frame begins, pairs and resets in a seeded random order, with
// addresses of any value (few enough to collide often), null and repeated
// tags. After every call the model's expectations hold: a tagged address
// leads to a live record of its tag; a copy carries exactly a tag of this
// frame; the push's look-up finds what a search of every way finds; no ring
// slot holds a serial of another slot.
TEST_F(InterpTables, RandomCallsUnderPressureKeepTheModel) {
    std::mt19937_64 rng(0x87);
    std::vector<uint64_t> pool;
    for (int i = 0; i < 300; ++i) pool.push_back(i == 0 ? 0 : i < 150 ? rng() : 0x400000 + 8 * (rng() % 4096));
    struct Tagged {
        uint64_t tag;
        uint32_t stamp;
    };
    std::map<uint64_t, Tagged> model; // address -> last tag given to it
    for (int step = 0; step < 100000; ++step) {
        const uint32_t op = (uint32_t)(rng() % 1000);
        const uint64_t a = pool[rng() % pool.size()], b = pool[rng() % pool.size()];
        if (op < 550) {
            const uint64_t tag = rng() % 3 ? rng() % 50000 : rng();
            const uint32_t names = Nubo_GpuTagPrimitive(Ptr(a), tag, (int32_t)(rng() & 15));
            if (a == 0) {
                ASSERT_EQ(names, 0u);
                continue;
            }
            ASSERT_EQ(names, g_interp.frame_number + 1);
            model[a] = {tag, names};
            const int32_t r = RecordOf(INTERP_TABLE_TAGS, a);
            ASSERT_GE(r, 0);
            ASSERT_EQ(g_interp_pairs[r].tag, tag);
        } else if (op < 850) {
            const uint64_t item = 0x800000 + 8 * (rng() % 512);
            InterpCopyTag(Ptr(a), Ptr(item));
            const auto m = model.find(a);
            const InterpAddrEntry *t = InterpAddrLookup(INTERP_TABLE_TAGS, a);
            const bool carried = m != model.end() && m->second.stamp == g_interp.frame_number && t &&
                                 InterpEntryLive(t->slot, t->serial);
            const int32_t q = RecordOf(INTERP_TABLE_QUEUE, item);
            if (carried) {
                ASSERT_EQ(q, (int32_t)t->slot);
                ASSERT_EQ(g_interp_pairs[q].tag, m->second.tag);
            } else if (RecordOf(INTERP_TABLE_ADDRESSES, a) < 0) {
                ASSERT_EQ(q, -1);
            }
        } else if (op < 930) {
            Nubo_GpuBeginInterpolationFrame();
        } else if (op < 990) {
            if (op & 1)
                InterpEnsurePairMarked(Ptr(a), Ptr(b));
            else
                InterpPairAddresses(Ptr(a), Ptr(b));
        } else if (op < 999) {
            InterpResetFrameState();
        } else {
            InterpResetAll();
            model.clear();
        }
        for (const uint64_t key : {a, b, 0x800000 + 8 * (uint64_t)(step % 512)})
            ASSERT_EQ(InterpIdentityEntry(key), IdentityByFullSearch(key)) << step;
        if (step % 5000 == 0) {
            for (uint32_t s = 0; s < INTERP_RING_RECORDS; ++s)
                ASSERT_TRUE(g_interp_pairs[s].serial == 0 || (g_interp_pairs[s].serial & INTERP_RING_MASK) == s);
        }
    }
}

} // namespace
