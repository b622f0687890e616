// Precise vertices: the address cache and its ageing, the copy hooks, the
// switches and statistics, the double-precision projection, the INTPL ring
// and the precise NCLIP sign; and the whole flow from RTPS to the renderer's
// lookup.
#include <gtest/gtest.h>

#include <SDL3/SDL_log.h>

#include <cstring>
#include <string>
#include <vector>

#include "nubo/gte_regs.h"
#include "nubo/libgte.h"
#include "nubo/nubo_log.h"
#include "nubo/pgxp.h"

namespace {

std::vector<std::string> g_log;
void Capture(void *, int, SDL_LogPriority, const char *message) { g_log.push_back(message); }

uint32_t XY(int x, int y) { return ((uint32_t)y << 16) | ((uint32_t)x & 0xFFFF); }

struct PgxpTest : ::testing::Test {
    void SetUp() override
    {
        SDL_SetLogOutputFunction(Capture, nullptr);
        g_log.clear();
        Nubo_PgxpSetEnabled(0); // clears the caches
        Nubo_PgxpSetEnabled(1);
        Nubo_PgxpSetStoreOutputs(0);
        Nubo_PgxpSetPreciseCulling(1);
        Nubo_PgxpSetNclipOverride(0);
        Nubo_PgxpSetIntplPrecision(0);
        Nubo_PgxpSetAcceptMarked(0);
        Nubo_PgxpStatsEnable(0);
        memset(PgxpSxySlots, 0, sizeof(PgxpVertex) * 3);
        g_gte = GteRegisters{};
        Nubo_PgxpBeginFrame();
    }
    void TearDown() override { Nubo_PgxpSetEnabled(0); }
    // Identity rotation, translation, H, offsets.
    void Camera(int tx, int ty, int tz, int h = 1000, int ofx = 0, int ofy = 0)
    {
        MATRIX m = {};
        m.m[0][0] = m.m[1][1] = m.m[2][2] = 4096;
        m.t[0] = tx;
        m.t[1] = ty;
        m.t[2] = tz;
        SetRotMatrix(&m);
        SetTransMatrix(&m);
        SetGeomScreen(h);
        SetGeomOffset(ofx, ofy);
    }
    static PgxpVertex Vertex(uint32_t sxy, float x, float y, float depth)
    {
        return PgxpVertex{sxy, (int32_t)PgxpFrame, 0, x, y, depth};
    }
};

// Ten distinct words of a buffer that share one cache set.
std::vector<uint32_t *> SameSet(std::vector<uint32_t> &buffer, size_t count)
{
    buffer.assign(1 << 21, 0);
    std::vector<uint32_t *> out;
    const uint32_t set = PgxpAddrSetOf(&buffer[0]);
    for (size_t i = 0; i < buffer.size() && out.size() < count; i++)
        if (PgxpAddrSetOf(&buffer[i]) == set) out.push_back(&buffer[i]);
    return out;
}

TEST_F(PgxpTest, StoreAndLookupByAddressAndValue)
{
    uint32_t word = XY(10, 20);
    PgxpVertex v = Vertex(word, 10.25f, 20.75f, 300.0f);
    PgxpStoreAddr(&word, &v);
    float x = 0, y = 0, d = 0;
    EXPECT_EQ(Nubo_PgxpLookup(&word, word, &x, &y, &d), 1);
    EXPECT_FLOAT_EQ(x, 10.25f);
    EXPECT_FLOAT_EQ(y, 20.75f);
    EXPECT_FLOAT_EQ(d, 300.0f);
    x = -7;
    EXPECT_EQ(Nubo_PgxpLookup(&word, XY(11, 20), &x, &y, &d), 0);
    EXPECT_EQ(x, -7.0f) << "outputs untouched on a miss";
    // A record of another frame is not stored; a null word is ignored.
    PgxpVertex old = v;
    old.frame = (int32_t)PgxpFrame - 1;
    uint32_t other = 0;
    PgxpStoreAddr(&other, &old);
    EXPECT_EQ(Nubo_PgxpLookup(&other, old.sxy, &x, &y, &d), 0);
    PgxpStoreAddr(nullptr, &v);
    // Two stores to one address leave one entry, the second, in way 0.
    PgxpVertex second = Vertex(XY(1, 2), 1.5f, 2.5f, 10.0f);
    PgxpStoreAddr(&word, &second);
    const uint32_t set = PgxpAddrSetOf(&word);
    int entries = 0;
    for (int w = 0; w < 8; w++) entries += PgxpAddrWay(set, w).address == (uint64_t)(uintptr_t)&word;
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(PgxpAddrWay(set, 0).word, XY(1, 2));
    EXPECT_EQ(Nubo_PgxpLookup(&word, word, &x, &y, &d), 0);
}

TEST_F(PgxpTest, AgeingPinningAndCopies)
{
    uint32_t src = XY(5, 6), prim = 0, item = 0, dst2 = 0;
    PgxpVertex v = Vertex(src, 5.5f, 6.25f, 99.0f);
    PgxpStoreAddr(&src, &v);
    prim = src;
    Nubo_PgxpCopy(&src, &prim, prim);
    item = prim;
    Nubo_PgxpCopyPinned(&prim, &item, item);
    Nubo_PgxpBeginFrame();
    float x, y, d;
    EXPECT_EQ(Nubo_PgxpLookup(&src, src, &x, &y, &d), 0) << "unpinned entries die with the frame";
    EXPECT_EQ(Nubo_PgxpLookup(&prim, prim, &x, &y, &d), 0);
    ASSERT_EQ(Nubo_PgxpLookup(&item, item, &x, &y, &d), 1) << "pinned entries live on";
    EXPECT_FLOAT_EQ(x, 5.5f);
    // A copy from the pinned entry makes an entry of the new frame.
    dst2 = item;
    Nubo_PgxpCopy(&item, &dst2, dst2);
    const uint32_t set = PgxpAddrSetOf(&dst2);
    EXPECT_EQ(PgxpAddrWay(set, 0).address, (uint64_t)(uintptr_t)&dst2);
    EXPECT_EQ(PgxpAddrWay(set, 0).frame, (int32_t)PgxpFrame);
    EXPECT_EQ(PgxpAddrWay(set, 0).pinned, 0);
    // A copy whose source is missing invalidates the destination; a null
    // source is missing.
    uint32_t nowhere = 12345;
    Nubo_PgxpCopy(&nowhere, &dst2, dst2);
    EXPECT_EQ(Nubo_PgxpLookup(&dst2, dst2, &x, &y, &d), 0);
    Nubo_PgxpCopy(&item, &dst2, dst2);
    ASSERT_EQ(Nubo_PgxpLookup(&dst2, dst2, &x, &y, &d), 1);
    Nubo_PgxpCopy(nullptr, &dst2, dst2);
    EXPECT_EQ(Nubo_PgxpLookup(&dst2, dst2, &x, &y, &d), 0);
    // ... including a pinned one.
    Nubo_PgxpCopyPinned(&nowhere, &item, item);
    EXPECT_EQ(Nubo_PgxpLookup(&item, item, &x, &y, &d), 0);
}

TEST_F(PgxpTest, FullSetDropsOldestAndWarnsOncePerRun)
{
    std::vector<uint32_t> buffer;
    std::vector<uint32_t *> words = SameSet(buffer, 11);
    ASSERT_EQ(words.size(), 11u);
    for (int i = 0; i < 9; i++) {
        PgxpVertex v = Vertex((uint32_t)i, (float)i, 0, 1);
        PgxpStoreAddr(words[i], &v);
    }
    float x, y, d;
    EXPECT_EQ(PgxpLookupAddr(words[0], 0, &x, &y, &d), 0) << "the first is dropped";
    for (int i = 1; i < 9; i++) EXPECT_EQ(PgxpLookupAddr(words[i], (uint32_t)i, &x, &y, &d), 1);
    int warnings = 0;
    for (const std::string &l : g_log)
        warnings += l.find("PGXP address cache set full: a precise vertex of this frame was dropped") != std::string::npos;
    EXPECT_EQ(warnings, 1);
    EXPECT_NE(g_log.back().find("PgxpStoreAddr"), std::string::npos);
    // A later drop in the run stays silent.
    PgxpVertex v = Vertex(10, 10, 0, 1);
    PgxpStoreAddr(words[10], &v);
    EXPECT_EQ(PgxpLookupAddr(words[1], 1, &x, &y, &d), 0);
    EXPECT_EQ(g_log.size(), 1u);
}

TEST_F(PgxpTest, StoreTakesLowestDeadWay)
{
    std::vector<uint32_t> buffer;
    std::vector<uint32_t *> w = SameSet(buffer, 5);
    ASSERT_EQ(w.size(), 5u);
    uint32_t source = XY(1, 1);
    PgxpVertex v = Vertex(source, 1, 1, 1);
    PgxpStoreAddr(&source, &v);
    *w[0] = source;
    Nubo_PgxpCopyPinned(&source, w[0], source); // pinned P1
    PgxpStoreAddr(w[1], &v);                   // dead after the frame
    *w[2] = source;
    Nubo_PgxpCopyPinned(&source, w[2], source); // pinned P2
    const uint32_t set = PgxpAddrSetOf(w[0]);
    ASSERT_EQ(PgxpAddrWay(set, 0).address, (uint64_t)(uintptr_t)w[2]);
    ASSERT_EQ(PgxpAddrWay(set, 1).address, (uint64_t)(uintptr_t)w[1]);
    ASSERT_EQ(PgxpAddrWay(set, 2).address, (uint64_t)(uintptr_t)w[0]);
    Nubo_PgxpBeginFrame();
    PgxpVertex n = Vertex(7, 7, 7, 7);
    PgxpStoreAddr(w[3], &n);
    EXPECT_EQ(PgxpAddrWay(set, 0).address, (uint64_t)(uintptr_t)w[3]);
    EXPECT_EQ(PgxpAddrWay(set, 1).address, (uint64_t)(uintptr_t)w[2]);
    EXPECT_EQ(PgxpAddrWay(set, 2).address, (uint64_t)(uintptr_t)w[0]) << "ways behind the dead one keep their places";
    EXPECT_EQ(PgxpAddrWay(set, 2).pinned, 1);
}

TEST_F(PgxpTest, SwitchesStatsAndFrameWrap)
{
    uint32_t word = XY(3, 4);
    PgxpVertex v = Vertex(word, 3.1f, 4.1f, 50);
    PgxpStoreAddr(&word, &v);
    float x, y, d;
    // Switching off clears everything: nothing is found after switching on again.
    Nubo_PgxpSetEnabled(0);
    Nubo_PgxpSetEnabled(1);
    EXPECT_EQ(Nubo_PgxpLookup(&word, word, &x, &y, &d), 0);
    // Statistics: off counts nothing; the lookup with the facility off counts nothing.
    PgxpStoreAddr(&word, &v);
    EXPECT_EQ(Nubo_PgxpLookup(&word, word, &x, &y, &d), 1);
    PgxpStats s;
    Nubo_PgxpStatsTake(&s);
    EXPECT_EQ(s.lookup_hit, 0u);
    Nubo_PgxpStatsEnable(1);
    EXPECT_EQ(PgxpLookupAddr(nullptr, 0, &x, &y, &d), 0);
    EXPECT_EQ(Nubo_PgxpLookup(&word, word, &x, &y, &d), 1);
    Nubo_PgxpSetEnabled(0);
    EXPECT_EQ(Nubo_PgxpLookup(&word, word, &x, &y, &d), 0);
    Nubo_PgxpSetEnabled(1);
    Nubo_PgxpStatsTake(&s);
    EXPECT_EQ(s.lookup_miss, 1u);
    EXPECT_EQ(s.lookup_hit, 1u);
    Nubo_PgxpStatsTake(nullptr);
    Nubo_PgxpStatsTake(&s);
    EXPECT_EQ(s.lookup_miss, 0u);
    Nubo_PgxpStatsEnable(0);
    // Marked values: a miss unless accepted, then 2.
    Nubo_PgxpSetMarking(1);
    Nubo_PgxpStoreValue(&word, word, 1, 2, 3);
    EXPECT_EQ(Nubo_PgxpLookup(&word, word, &x, &y, &d), 0);
    Nubo_PgxpSetAcceptMarked(1);
    EXPECT_EQ(Nubo_PgxpLookup(&word, word, &x, &y, &d), 2);
    Nubo_PgxpBeginFrame(); // clears marking
    Nubo_PgxpStoreValue(&word, word, 1, 2, 3);
    EXPECT_EQ(Nubo_PgxpLookup(&word, word, &x, &y, &d), 1);
    // The frame number wraps to 1 and the cache starts empty.
    PgxpFrame = 0xFFFFFFFFu;
    Nubo_PgxpStoreValue(&word, word, 1, 2, 3);
    Nubo_PgxpCopyPinned(&word, &word, word);
    Nubo_PgxpBeginFrame();
    EXPECT_EQ(PgxpFrame, 1u);
    EXPECT_EQ(PgxpAddrWay(PgxpAddrSetOf(&word), 0).address, 0u);
    EXPECT_EQ(Nubo_PgxpLookup(&word, word, &x, &y, &d), 0);
}

TEST_F(PgxpTest, FlowFromProjectionToQueueItem)
{
    Camera(0, 0, 3000, 1000, 160, 120);
    Nubo_GteWriteData(0, XY(100, 50));
    Nubo_GteWriteData(1, 0);
    Nubo_GteCommand(0x180001);
    uint32_t scratch = 0, prim = 0, item = 0;
    Nubo_GteStoreData(14, &scratch);
    EXPECT_EQ(scratch, XY(193, 136));
    prim = scratch;
    Nubo_PgxpCopy(&scratch, &prim, prim);
    item = prim;
    Nubo_PgxpCopyPinned(&prim, &item, item);
    Nubo_PgxpBeginFrame();
    float x, y, d;
    ASSERT_EQ(Nubo_PgxpLookup(&item, item, &x, &y, &d), 1);
    EXPECT_FLOAT_EQ(x, (float)(160 + 100.0 / 3.0));
    EXPECT_FLOAT_EQ(y, (float)(120 + 50.0 / 3.0));
    EXPECT_FLOAT_EQ(d, 3000.0f);
    EXPECT_EQ(Nubo_PgxpLookup(&item, item + 1, &x, &y, &d), 0) << "a changed word misses";
    EXPECT_EQ(Nubo_PgxpLookup(&prim, prim, &x, &y, &d), 0) << "the unpinned source is gone";
    // A register load of the stored word brings the precise value back into a slot.
    Nubo_PgxpBeginFrame();
    uint32_t again = 0;
    Nubo_GteCommand(0x180001);
    Nubo_GteStoreData(15, &again);
    Nubo_GteLoadData(12, &again);
    EXPECT_EQ(PgxpSxySlots[0].sxy, again);
    EXPECT_EQ(PgxpSxySlots[0].frame, (int32_t)PgxpFrame);
    EXPECT_FLOAT_EQ(PgxpSxySlots[0].x, (float)(160 + 100.0 / 3.0));
    uint32_t unknown = XY(1, 1);
    Nubo_GteLoadData(12, &unknown);
    EXPECT_EQ(PgxpSxySlots[0].frame, 0) << "a miss clears the slot";
}

// A word stored or copied again, frame after frame, is written over its own
// entry: the new entry takes the new mark and is never pinned.
TEST_F(PgxpTest, WordsWrittenAgainTakeTheNewMarkAndNoPin)
{
    Camera(0, 0, 3000, 1000, 160, 120);
    Nubo_GteWriteData(0, XY(100, 50));
    Nubo_GteWriteData(1, 0);
    uint32_t scratch = 0;
    float x, y, d;
    for (int marking : {1, 0, 1, 0}) {
        Nubo_PgxpSetMarking(marking);
        Nubo_GteCommand(0x180001);
        Nubo_GteStoreData(14, &scratch);
        Nubo_GteStoreData(14, &scratch);
        const PgxpAddrEntry &e = PgxpAddrWay(PgxpAddrSetOf(&scratch), 0);
        ASSERT_EQ(e.address, (uint64_t)(uintptr_t)&scratch);
        EXPECT_EQ(e.marked, marking);
        EXPECT_EQ(e.pinned, 0);
        Nubo_PgxpSetAcceptMarked(0);
        EXPECT_EQ(Nubo_PgxpLookup(&scratch, scratch, &x, &y, &d), marking ? 0 : 1) << marking;
        Nubo_PgxpSetAcceptMarked(1);
        EXPECT_EQ(Nubo_PgxpLookup(&scratch, scratch, &x, &y, &d), marking ? 2 : 1) << marking;
        EXPECT_FLOAT_EQ(x, (float)(160 + 100.0 / 3.0));
        EXPECT_FLOAT_EQ(d, 3000.0f);
    }
    // Copies from a pinned entry, the second over the first.
    uint32_t item = scratch, prim = scratch;
    Nubo_PgxpCopyPinned(&scratch, &item, item);
    Nubo_PgxpCopy(&item, &prim, prim);
    Nubo_PgxpCopy(&item, &prim, prim);
    const PgxpAddrEntry &e = PgxpAddrWay(PgxpAddrSetOf(&prim), 0);
    ASSERT_EQ(e.address, (uint64_t)(uintptr_t)&prim);
    EXPECT_EQ(e.pinned, 0);
    EXPECT_EQ(e.marked, 0);
    Nubo_PgxpBeginFrame();
    EXPECT_EQ(Nubo_PgxpLookup(&item, item, &x, &y, &d), 1);
    EXPECT_EQ(Nubo_PgxpLookup(&prim, prim, &x, &y, &d), 0) << "the unpinned copy dies with the frame";
}

TEST_F(PgxpTest, ProjectionFunctionsStoreTheirOutputs)
{
    Camera(0, 0, 3000, 1000, 160, 120);
    SVECTOR v[4] = {{100, 50, 0, 0}, {-100, 50, 0, 0}, {0, -90, 0, 0}, {30, 30, 0, 0}};
    uint32_t s[4] = {};
    int32_t p, flag;
    float x, y, d;
    RotTransPers(&v[0], &s[0], &p, &flag);
    EXPECT_EQ(Nubo_PgxpLookup(&s[0], s[0], &x, &y, &d), 0) << "store outputs off";
    Nubo_PgxpSetStoreOutputs(1);
    RotTransPers(&v[0], &s[0], &p, &flag);
    ASSERT_EQ(Nubo_PgxpLookup(&s[0], s[0], &x, &y, &d), 1);
    EXPECT_FLOAT_EQ(x, (float)(160 + 100.0 / 3.0));
    // Four vertices: each word carries its own vertex, the fourth from the extra RTPS.
    RotTransPers4(&v[0], &v[1], &v[2], &v[3], &s[0], &s[1], &s[2], &s[3], &p, &flag);
    const float want_x[4] = {160 + 100.0f / 3, 160 - 100.0f / 3, 160, 170};
    for (int k = 0; k < 4; k++) {
        ASSERT_EQ(Nubo_PgxpLookup(&s[k], s[k], &x, &y, &d), 1) << k;
        EXPECT_NEAR(x, want_x[k], 1e-3) << k;
    }
    // A back face writes and stores nothing.
    uint32_t b[3] = {0, 0, 0};
    int32_t otz;
    EXPECT_LE(RotAverageNclip3(&v[1], &v[0], &v[2], &b[0], &b[1], &b[2], &p, &otz, &flag), 0);
    EXPECT_EQ(Nubo_PgxpLookup(&b[0], 0, &x, &y, &d), 0);
}

TEST_F(PgxpTest, PreciseProjectionCases)
{
    PgxpVertex r;
    Camera(0, 0, 3000);
    PgxpProjectVertex(&r, 1, 0, 100, 0, 0, 33, 0);
    EXPECT_FLOAT_EQ(r.x, 100.0f / 3.0f);
    EXPECT_EQ(r.y, 0.0f);
    EXPECT_EQ(r.depth, 3000.0f);
    EXPECT_EQ(r.sxy, XY(33, 0));
    Camera(0, 0, 1000);
    PgxpProjectVertex(&r, 1, 0, 101, 51, 0, 101, 51);
    EXPECT_EQ(r.x, 101.0f);
    EXPECT_EQ(r.y, 51.0f);
    // On the screen bound: the integer point plus 0.5, counted once as a clip.
    Nubo_PgxpStatsEnable(1);
    PgxpProjectVertex(&r, 1, 0, 1023, 0, 0, 1023, 0);
    EXPECT_EQ(r.x, 1023.5f);
    EXPECT_EQ(r.y, 0.5f);
    // Far off: rejected as disagreeing.
    PgxpProjectVertex(&r, 1, 0, 500, 0, 0, 400, 0);
    EXPECT_EQ(r.x, 400.5f);
    PgxpStats s;
    Nubo_PgxpStatsTake(&s);
    EXPECT_EQ(s.xy_clip, 1u);
    EXPECT_EQ(s.xy_disagree, 1u);
    EXPECT_EQ(s.matrix_integer, 2u);
    ASSERT_EQ(s.sample_count, 2u);
    EXPECT_EQ(s.samples[0].reason_bits, 1u);
    EXPECT_EQ(s.samples[1].reason_bits, 2u);
    EXPECT_EQ(s.samples[1].px, 500.0f);
    Nubo_PgxpStatsEnable(0);
    // H >= 2 Z: the overflow factor; depth Z, or 1.0 below 1.
    Camera(0, 0, 400);
    PgxpProjectVertex(&r, 1, 0, 10, 0, 0, 19, 0);
    EXPECT_FLOAT_EQ(r.x, (float)(10 * 1.9999847412109375));
    EXPECT_EQ(r.depth, 400.0f);
    Camera(0, 0, 0);
    PgxpProjectVertex(&r, 1, 0, 10, 0, 0, 19, 0);
    EXPECT_EQ(r.depth, 1.0f);
    // Behind the eye: factor of overflow, depth 1.
    Camera(0, 0, -50);
    PgxpProjectVertex(&r, 1, 0, 10, 0, 0, 19, 0);
    EXPECT_EQ(r.depth, 1.0f);
    EXPECT_FLOAT_EQ(r.x, (float)(10 * 1.9999847412109375));
    // sf = 0 scales X and Y by 4096 before the clamp, not Z.
    Camera(0, 0, 2000);
    PgxpProjectVertex(&r, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(r.depth, 2000.0f);
    Camera(1, 0, 8192000);
    PgxpProjectVertex(&r, 0, 0, 0, 0, 0, 62, 0);
    EXPECT_FLOAT_EQ(r.x, 4096.0f * 1000.0f / 65535.0f); // depth capped at 65535
    // lm = 1: a negative X becomes 0 before the divide.
    Camera(-30, 0, 1000);
    PgxpProjectVertex(&r, 1, 1, 0, 0, 0, 0, 0);
    EXPECT_EQ(r.x, 0.0f);
    PgxpProjectVertex(&r, 1, 0, 0, 0, 0, -30, 0);
    EXPECT_EQ(r.x, -30.0f);
}

// RTPT makes its three precise vertices together; each must equal the
// one-vertex projection of its own vertex, whatever its neighbours are.
// Every ordered triple of a few boundary vertices runs under three
// cameras: behind the eye, Z = 0, H = 2Z exactly and one past it, X, Y and
// Z beyond their clamps, fractional sums from an uneven rotation, points
// beyond the screen bound and far from their integer point.
TEST_F(PgxpTest, RtptVerticesEqualTheOneVertexProjectionInEveryPlace)
{
    struct Camera3 {
        int16_t m[3][3];
        int32_t t[3];
        uint16_t h;
        int32_t ofx, ofy;
    };
    const Camera3 cameras[3] = {
        {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {0, 0, 0}, 200, 0, 0},
        {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}, {30000, -30000, 60000}, 300, 160, 120},
        {{{4095, 7, -13}, {5, 4093, 11}, {-3, 9, 4091}}, {-17, 23, 900}, 331, -40, 25},
    };
    const SVECTOR vertices[] = {
        {10, -7, -5, 0},     {10, 3, 0, 0},      {10, 3, 100, 0},      {10, 3, 101, 0},
        {-3000, 2000, 150, 0}, {20, 10, 1, 0},   {7, -9, 30000, 0},    {5000, -5000, 10000, 0},
        {-32768, 32767, -32768, 0}, {333, -251, 777, 0},
    };
    const int n = (int)(sizeof vertices / sizeof vertices[0]);
    int checked = 0, overflow = 0, rejected = 0;
    // Each camera three times: plain, with INTPL precision on (an empty
    // ring) and with statistics on (the vertices one by one).
    for (int pass = 0; pass < 9; pass++) {
        const Camera3 &c = cameras[pass % 3];
        Nubo_PgxpSetIntplPrecision(pass / 3 == 1);
        Nubo_PgxpStatsEnable(pass / 3 == 2);
        for (int r = 0; r < 3; r++)
            for (int k = 0; k < 3; k++) g_gte.rt.m[r][k] = c.m[r][k];
        for (int r = 0; r < 3; r++) g_gte.rt.t[r] = c.t[r];
        g_gte.h = c.h;
        g_gte.ofx = c.ofx;
        g_gte.ofy = c.ofy;
        for (int a = 0; a < n; a++)
            for (int b = 0; b < n; b++)
                for (int e = 0; e < n; e++) {
                    const SVECTOR in[3] = {vertices[a], vertices[b], vertices[e]};
                    for (int k = 0; k < 3; k++) g_gte.v[k] = in[k];
                    Nubo_GteCommand(0x280030);
                    for (int k = 0; k < 3; k++) {
                        const uint32_t sxy = g_gte.sxy[k];
                        PgxpVertex want;
                        PgxpProjectVertex(&want, 1, 0, in[k].vx, in[k].vy, in[k].vz, GteSx(sxy), GteSy(sxy));
                        ASSERT_EQ(0, memcmp(&want, &PgxpSxySlots[k], sizeof want))
                            << "pass " << pass << " vertices " << a << " " << b << " " << e << " place " << k
                            << ": x " << PgxpSxySlots[k].x << " want " << want.x << ", y " << PgxpSxySlots[k].y
                            << " want " << want.y << ", depth " << PgxpSxySlots[k].depth << " want " << want.depth;
                        checked++;
                        overflow += want.depth <= 1.0f;
                        rejected += want.x == (float)GteSx(sxy) + 0.5f;
                    }
                }
    }
    Nubo_PgxpStatsEnable(0);
    Nubo_PgxpSetIntplPrecision(0);
    EXPECT_EQ(checked, 9 * n * n * n * 3);
    EXPECT_GT(overflow, 0);
    EXPECT_GT(rejected, 0);
    // Two by hand (first camera, H = 200): Z = 100 meets H >= 2Z, so X is
    // scaled by the overflow factor; Z = 101 divides.
    g_gte.rt = MATRIX{};
    g_gte.rt.m[0][0] = g_gte.rt.m[1][1] = g_gte.rt.m[2][2] = 4096;
    g_gte.h = 200;
    g_gte.ofx = g_gte.ofy = 0;
    g_gte.v[0] = SVECTOR{10, 3, 100, 0};
    g_gte.v[1] = SVECTOR{10, 3, 101, 0};
    g_gte.v[2] = SVECTOR{10, -7, -5, 0};
    Nubo_GteCommand(0x280030);
    EXPECT_EQ(PgxpSxySlots[0].x, (float)(10 * 1.9999847412109375));
    EXPECT_EQ(PgxpSxySlots[0].depth, 100.0f);
    EXPECT_EQ(PgxpSxySlots[1].x, (float)(10 * (200.0 / 101.0)));
    EXPECT_EQ(PgxpSxySlots[1].y, (float)(3 * (200.0 / 101.0)));
    EXPECT_EQ(PgxpSxySlots[2].depth, 1.0f) << "behind the eye";
}

TEST_F(PgxpTest, IntplRingFeedsTheProjection)
{
    Nubo_PgxpSetIntplPrecision(1);
    Nubo_GteWriteData(8, 1000);
    Nubo_GteWriteData(9, 100);
    Nubo_GteWriteControl(21, 200);
    Nubo_GteCommand(0x980011);
    ASSERT_EQ(Nubo_GteReadData(9), 124u);
    Camera(0, 0, 1000);
    Nubo_GteWriteData(0, 124);
    Nubo_GteWriteData(1, 0);
    Nubo_GteCommand(0x180001);
    EXPECT_EQ(PgxpSxySlots[2].x, 124.4140625f);
    Nubo_PgxpBeginFrame();
    Nubo_GteCommand(0x180001);
    EXPECT_EQ(PgxpSxySlots[2].x, 124.0f);
    // A saturating INTPL appends nothing (its double result would be 115.97);
    // nor does an INTPL with precision off.
    Nubo_GteWriteData(8, 1);
    Nubo_GteWriteData(9, 100);
    Nubo_GteWriteControl(21, 0x10000);
    Nubo_GteCommand(0x980011);
    ASSERT_NE(Nubo_GteReadControl(31) & GTE_FLAG_B1, 0u);
    ASSERT_EQ(Nubo_GteReadData(9), 107u);
    Nubo_GteWriteData(0, 107);
    Nubo_GteCommand(0x180001);
    EXPECT_EQ(PgxpSxySlots[2].x, 107.0f);
    Nubo_PgxpSetIntplPrecision(0);
    Nubo_GteWriteData(8, 1000);
    Nubo_GteWriteData(9, 100);
    Nubo_GteWriteControl(21, 200);
    Nubo_GteCommand(0x980011);
    Nubo_PgxpSetIntplPrecision(1);
    Nubo_GteWriteData(0, 124);
    Nubo_GteCommand(0x180001);
    EXPECT_EQ(PgxpSxySlots[2].x, 124.0f);
}

TEST_F(PgxpTest, NclipTakesThePreciseSign)
{
    // Three integer points on a line; the precise ones enclose an area of 0.5.
    const uint32_t w[3] = {XY(0, 0), XY(1, 1), XY(2, 2)};
    const float px[3] = {0.0f, 1.0f, 1.5f}, py[3] = {0.0f, 1.0f, 2.0f};
    auto Load = [&] {
        for (int k = 0; k < 3; k++) {
            Nubo_GteWriteData(12 + k, w[k]);
            PgxpSxySlots[k] = Vertex(w[k], px[k], py[k], 100);
        }
    };
    Load();
    Nubo_GteCommand(0x1400006);
    EXPECT_EQ((int32_t)Nubo_GteReadData(24), 0) << "the override is off";
    Nubo_PgxpSetNclipOverride(1);
    Nubo_GteCommand(0x1400006);
    const float a = (py[1] - py[2]) * px[0] + (py[2] - py[0]) * px[1] + (py[0] - py[1]) * px[2];
    ASSERT_GT(a, 0.0001f);
    EXPECT_EQ((int32_t)Nubo_GteReadData(24), 1);
    EXPECT_EQ(Nubo_GteReadControl(31), 0u);
    Nubo_PgxpSetPreciseCulling(0);
    Nubo_GteCommand(0x1400006);
    EXPECT_EQ((int32_t)Nubo_GteReadData(24), 0);
    Nubo_PgxpSetPreciseCulling(1);
    PgxpSxySlots[1].frame--;
    Nubo_GteCommand(0x1400006);
    EXPECT_EQ((int32_t)Nubo_GteReadData(24), 0) << "a slot of an earlier frame";
    // NormalClip of words that are not the last projected: the integer sign.
    Load();
    EXPECT_EQ(NormalClip(w[0], w[2], w[1]), 0);
    EXPECT_EQ(NormalClip(w[0], w[1], w[2]), 1);
    // Address-based forms.
    uint32_t m0 = w[0], m1 = w[1], m2 = w[2];
    Nubo_PgxpStoreValue(&m0, m0, px[0], py[0], 1);
    Nubo_PgxpStoreValue(&m1, m1, px[1], py[1], 1);
    Nubo_PgxpStoreValue(&m2, m2, px[2], py[2], 1);
    EXPECT_EQ(Nubo_PgxpNclip3(&m0, m0, &m1, m1, &m2, m2, 0), 1);
    EXPECT_EQ(Nubo_PgxpNclip3(&m0, m0, &m2, m2, &m1, m1, 0), -1);
    EXPECT_EQ(Nubo_PgxpNclip3(&m0, m0 + 1, &m1, m1, &m2, m2, 0), 0);
    uint32_t m3 = XY(3, 3);
    Nubo_PgxpStoreValue(&m3, m3, 3.0f, 3.0f, 1);
    EXPECT_EQ(Nubo_PgxpNclip4(&m0, m0, &m1, m1, &m2, m2, &m3, m3, 0), 1);
    EXPECT_EQ(Nubo_PgxpNclip4(&m0, m0, &m2, m2, &m1, m1, &m3, m3, 5), -1);
}

} // namespace
