// Randomised property checks of the geometry coprocessor: the projection
// fast paths against the general steps, the FLAG summary bit, a long sweep
// of random registers and command words (run under the sanitizers by the
// sanitizer build), and a seeded command run whose every result, precise
// vertices included, is pinned to the hash it gave when recorded.
#include <gtest/gtest.h>

#include <cstring>

#include "nubo/gte_regs.h"
#include "nubo/libgte.h"
#include "nubo/pgxp.h"
#include "output_hash.h"

namespace {

struct Rng {
    uint64_t s;
    uint64_t Next()
    {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint32_t Below(uint32_t n) { return (uint32_t)(Next() % n); }
};

// Values that reach the interesting paths: boundaries, small numbers,
// plausible 3D magnitudes and plain noise.
uint32_t Value(Rng &r)
{
    static const uint32_t kEdges[] = {0,          1,          0xFFFFFFFF, 0x7FFF,     0x8000,     0xFFFF,
                                      0x10000,    0x7FFFFFFF, 0x80000000, 0x7FFF8000, 0x80007FFF, 4096,
                                      0xFFFFF000, 1023,       1024,       0xFFFFFC00, 65535,      0x1000000};
    switch (r.Below(6)) {
    case 0: return kEdges[r.Below(sizeof kEdges / sizeof kEdges[0])];
    case 1: return (uint32_t)(int32_t)((int)r.Below(8193) - 4096);
    case 2: return ((uint32_t)(int32_t)((int)r.Below(8193) - 4096) << 16) | (r.Below(8193) - 4096u) % 0x10000u;
    case 3: return r.Below(0x10000);
    default: return (uint32_t)r.Next();
    }
}

void Randomize(Rng &r, int count)
{
    for (int i = 0; i < count; i++) {
        uint32_t reg = r.Below(64);
        if (reg < 32) Nubo_GteWriteData(reg, Value(r));
        else Nubo_GteWriteControl(reg - 32, Value(r));
    }
}

// A projection-friendly scene: rotation near the identity, moderate
// translation, H in the usual range, depth mostly in front.
void Scene(Rng &r)
{
    for (uint32_t reg = 0; reg < 5; reg++) Nubo_GteWriteControl(reg, Value(r) & 0x1FFF1FFF);
    Nubo_GteWriteControl(5, (uint32_t)((int)r.Below(4001) - 2000));
    Nubo_GteWriteControl(6, (uint32_t)((int)r.Below(4001) - 2000));
    Nubo_GteWriteControl(7, (uint32_t)((int)r.Below(70000) - 2000));
    Nubo_GteWriteControl(26, 100 + r.Below(1200));
    for (uint32_t reg = 0; reg < 6; reg++) Nubo_GteWriteData(reg, Value(r));
}

void Snapshot(uint32_t out[64])
{
    for (uint32_t reg = 0; reg < 32; reg++) {
        out[reg] = Nubo_GteReadData(reg);
        out[32 + reg] = Nubo_GteReadControl(reg);
    }
}

const uint8_t kCommands[] = {0x00, 0x01, 0x06, 0x0C, 0x10, 0x11, 0x12, 0x13, 0x14, 0x16, 0x1A, 0x1B,
                             0x1C, 0x1E, 0x20, 0x28, 0x29, 0x2A, 0x2D, 0x2E, 0x30, 0x3D, 0x3E, 0x3F};

bool IsCommand(uint32_t op)
{
    for (uint8_t c : kCommands)
        if (c == op) return true;
    return false;
}

// Runs `word` through the dispatch (which may take a fast path) and, from
// the same registers, through `general`; the registers after each into
// fast and general. The registers are left as the general steps left them.
void RunBothWays(uint32_t word, void (*general_steps)(uint32_t), uint32_t fast[64], uint32_t general[64])
{
    GteRegisters saved;
    memcpy(&saved, &g_gte, sizeof saved);
    Nubo_GteCommand(word);
    Snapshot(fast);
    memcpy(&g_gte, &saved, sizeof saved);
    general_steps(word);
    Snapshot(general);
}

TEST(GteRandom, FastPathsEqualGeneralPaths)
{
    Rng r{12345};
    memset(&g_gte, 0, sizeof g_gte);
    uint32_t fast[64], general[64];
    int divided = 0;
    for (int i = 0; i < 1000000; i++) {
        if (i % 4 == 0) Scene(r);
        else Randomize(r, 3);
        // Any word with sf = 1 and lm = 0 takes the fast path.
        const bool rtpt = r.Below(2) != 0;
        uint32_t word = ((uint32_t)r.Next() & ~0x3Fu & ~(1u << 10)) | (1u << 19);
        word |= rtpt ? 0x30 : r.Below(2);
        RunBothWays(word, rtpt ? GTE_RTPTGeneral : GTE_RTPSGeneral, fast, general);
        if ((fast[63] & (GTE_FLAG_E | GTE_FLAG_D)) == 0) divided++;
        ASSERT_EQ(0, memcmp(fast, general, sizeof fast)) << "case " << i << " word " << std::hex << word;
    }
    // The scenes reach the division often enough to mean something.
    EXPECT_GT(divided, 100000);
}

// The lighting family with sf = 1 and lm = 1 takes a fast path; any other
// bits of the word may be set. Every register must come out as the general
// steps leave it.
TEST(GteRandom, LightingFastPathsEqualGeneralPaths)
{
    static const uint8_t kLighting[] = {0x1E, 0x20, 0x1B, 0x3F, 0x13, 0x16, 0x1C};
    Rng r{777};
    memset(&g_gte, 0, sizeof g_gte);
    uint32_t fast[64], general[64];
    uint32_t raised = 0;
    for (int i = 0; i < 500000; i++) {
        Randomize(r, 2 + (int)r.Below(6));
        uint32_t word = ((uint32_t)r.Next() & ~0x3Fu) | (1u << 19) | (1u << 10);
        word |= kLighting[r.Below(sizeof kLighting)];
        RunBothWays(word, GTE_LightGeneral, fast, general);
        raised |= general[63];
        ASSERT_EQ(0, memcmp(fast, general, sizeof fast)) << "case " << i << " word " << std::hex << word;
    }
    // The cases reach the saturation and overflow rules of every stage.
    EXPECT_EQ(raised & 0xFFF80000u, 0xFFF80000u) << std::hex << raised;
}

TEST(GteRandom, FlagSummaryOverTenMillionCommands)
{
    Rng r{987654321};
    memset(&g_gte, 0, sizeof g_gte);
    uint32_t raised = 0;
    for (int i = 0; i < 10000000; i++) {
        if (i % 1024 == 0) Randomize(r, 64);
        else if (i % 8 == 0) Scene(r);
        else Randomize(r, 2);
        uint32_t word = (uint32_t)r.Next();
        if (r.Below(8) != 0) word = (word & ~0x3Fu) | kCommands[r.Below(sizeof kCommands)];
        const uint32_t op = word & 0x3F;
        const uint32_t before = Nubo_GteReadControl(31);
        Nubo_GteCommand(word);
        const uint32_t flag = Nubo_GteReadControl(31);
        if (!IsCommand(op)) {
            ASSERT_EQ(flag, before) << "no-op slot " << op;
            continue;
        }
        raised |= flag;
        ASSERT_EQ((flag >> 31) != 0, (flag & GTE_FLAG_SUMMARY_MASK) != 0)
            << "case " << i << " word " << std::hex << word << " flag " << flag;
        ASSERT_EQ(flag & 0xFFFu, 0u) << "bits 0-11 are never raised";
    }
    // Every flag bit from 12 to 31 came up somewhere in the sweep.
    EXPECT_EQ(raised, 0xFFFFF000u);
}

// RTPS and RTPT make their precise vertices from the engine's own sums
// (RTPT's three at once); each must equal the double-precision projection
// of its vertex field for field, for any sf and lm, random registers and
// scenes, with statistics on now and then and with vertices that an INTPL
// result in the ring turns into doubles.
TEST(GteRandom, PreciseProjectionsEqualTheDoubleProjection)
{
    Rng r{2024};
    memset(&g_gte, 0, sizeof g_gte);
    Nubo_PgxpSetEnabled(1);
    Nubo_PgxpSetIntplPrecision(1);
    int kept = 0, rejected = 0, from_ring = 0;
    for (int i = 0; i < 300000; i++) {
        if (i % 64 == 0) Nubo_PgxpBeginFrame();
        if (i % 1024 == 0) Nubo_PgxpStatsEnable(r.Below(8) == 0);
        if (i % 4 == 0) Scene(r);
        else Randomize(r, 3);
        if (r.Below(8) == 0) {
            // INTPL with sf = 1; a vertex register then holds its result.
            Nubo_GteCommand(0x80011);
            const uint32_t k = r.Below(3);
            Nubo_GteWriteData(2 * k, (Nubo_GteReadData(9) & 0xFFFFu) | Nubo_GteReadData(10) << 16);
            Nubo_GteWriteData(2 * k + 1, Nubo_GteReadData(11));
            from_ring++;
        }
        const bool rtpt = r.Below(2) != 0;
        const int32_t sf = (int32_t)r.Below(2), lm = (int32_t)r.Below(2);
        const uint32_t word = (rtpt ? 0x30u : 0x01u) | (uint32_t)sf << 19 | (uint32_t)lm << 10;
        SVECTOR v[3];
        memcpy(v, g_gte.v, sizeof v);
        Nubo_GteCommand(word);
        for (int k = rtpt ? 0 : 2; k < 3; k++) {
            const SVECTOR &in = v[rtpt ? k : 0];
            const uint32_t sxy = g_gte.sxy[k];
            PgxpVertex expect;
            PgxpProjectVertex(&expect, sf, lm, in.vx, in.vy, in.vz, GteSx(sxy), GteSy(sxy));
            ASSERT_EQ(0, memcmp(&expect, &PgxpSxySlots[k], sizeof expect)) << "case " << i << " vertex " << k;
            if (expect.x == (float)GteSx(sxy) + 0.5f) rejected++;
            else kept++;
        }
    }
    Nubo_PgxpStatsEnable(0);
    Nubo_PgxpSetIntplPrecision(0);
    Nubo_PgxpSetEnabled(0);
    // Both outcomes of the acceptance test come up often.
    EXPECT_GT(kept, 50000);
    EXPECT_GT(rejected, 50000);
    EXPECT_GT(from_ring, 30000);
}

// One million commands of every kind with any sf and lm (the lighting
// commands mostly with both set, as the game issues them), half of them
// with precise vertices on: register stores and loads of the screen
// registers through a buffer, copies between its words and frame advances.
// The hash takes all 64 registers after every command and the precise
// lookups of the buffer after every store, load or copy.
TEST(GteRandom, CommandRunKeepsItsResults)
{
    Rng r{4242};
    memset(&g_gte, 0, sizeof g_gte);
    uint32_t buffer[32] = {};
    uint64_t h = kvtest::kHashStart;
    Nubo_PgxpSetPreciseCulling(1);
    Nubo_PgxpSetNclipOverride(1);
    Nubo_PgxpSetIntplPrecision(1);
    for (int i = 0; i < 1000000; i++) {
        if (i % 500000 == 0) Nubo_PgxpSetEnabled(i == 0 ? 0 : 1);
        if (i % 1024 == 0) Randomize(r, 64);
        else if (i % 4 == 0) Scene(r);
        else if (r.Below(2)) Randomize(r, 1);
        uint32_t word = (uint32_t)r.Next();
        if (r.Below(8) != 0) word = (word & ~0x3Fu) | kCommands[r.Below(sizeof kCommands)];
        if (r.Below(2)) word |= (1u << 19) | (1u << 10);
        Nubo_GteCommand(word);
        uint32_t regs[64];
        Snapshot(regs);
        for (uint32_t v : regs) h = kvtest::HashWord(v, h);
        if (r.Below(4) == 0) {
            uint32_t *at = &buffer[r.Below(32)];
            switch (r.Below(4)) {
            case 0: Nubo_GteStoreData(12 + r.Below(4), at); break;
            case 1: Nubo_GteLoadData(12 + r.Below(4), at); break;
            case 2: {
                uint32_t *to = &buffer[r.Below(32)];
                *to = *at;
                Nubo_PgxpCopy(at, to, *to);
                break;
            }
            default:
                if (r.Below(16) == 0) Nubo_PgxpBeginFrame();
                break;
            }
            for (uint32_t &w : buffer) {
                float x = 0, y = 0, depth = 0;
                int32_t found = Nubo_PgxpLookup(&w, w, &x, &y, &depth);
                h = kvtest::HashWord((uint32_t)found, h);
                if (found) {
                    h = kvtest::HashBytes(&x, sizeof x, h);
                    h = kvtest::HashBytes(&y, sizeof y, h);
                    h = kvtest::HashBytes(&depth, sizeof depth, h);
                }
            }
        }
    }
    Nubo_PgxpSetEnabled(0);
    EXPECT_EQ(h, 0xd79382535692774bull) << std::hex << h;
}

} // namespace
