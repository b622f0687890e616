// The geometry coprocessor: register file, projections, arithmetic and
// lighting commands against hand-worked values.
#include <gtest/gtest.h>

#include <cstring>

#include "nubo/gte_regs.h"
#include "nubo/libgte.h"
#include "nubo/pgxp.h"

namespace {

// The low six bits select the command (0x01, 0x30, 0x06, 0x2D, 0x2E here). The bits above carry
// options such as SF, which is already set in all of these words except NCLIP.
constexpr uint32_t RTPS = 0x180001, RTPT = 0x280030, NCLIP = 0x1400006, AVSZ3 = 0x158002D, AVSZ4 = 0x168002E;
// SF makes a command shift its sums right by 12, so 4096 stands for 1.0. LM raises the lower clamp
// of the IR registers from -32768 to 0.
constexpr uint32_t SF = 1u << 19, LM = 1u << 10;

uint32_t RD(uint32_t r) { return Nubo_GteReadData(r); }
uint32_t RC(uint32_t r) { return Nubo_GteReadControl(r); }
void WD(uint32_t r, uint32_t v) { Nubo_GteWriteData(r, v); }
void WC(uint32_t r, uint32_t v) { Nubo_GteWriteControl(r, v); }
// Packs a coordinate pair with y in the high half. The mask on x keeps the sign bits of a negative
// x out of y: XY(-30, 40) is 0x0028FFE2.
uint32_t XY(int x, int y) { return ((uint32_t)y << 16) | ((uint32_t)x & 0xFFFF); }
uint32_t Flag() { return RC(31); }
int32_t S(uint32_t w) { return (int32_t)w; }

// The register file is one global, so SetUp clears it before each test. Tests that loop over cases
// clear it again themselves when a leftover value could reach the next case.
struct GteTest : ::testing::Test {
    void SetUp() override { g_gte = GteRegisters{}; }
    // Identity rotation, translation, H and the offsets.
    void Camera(int32_t tx, int32_t ty, int32_t tz, uint32_t h = 1000, int ofx = 0, int ofy = 0)
    {
        // Control registers 0 to 4 pack the 3x3 matrix two 16-bit elements to a word, low half
        // first. The diagonal therefore falls in the low halves of registers 0, 2 and 4.
        WC(0, 4096); WC(1, 0); WC(2, 4096); WC(3, 0); WC(4, 4096);
        WC(5, (uint32_t)tx); WC(6, (uint32_t)ty); WC(7, (uint32_t)tz);
        // The screen offsets are 16.16 fixed point, so whole pixels go in the high half.
        WC(26, h); WC(24, (uint32_t)ofx << 16); WC(25, (uint32_t)ofy << 16);
    }
    // Vertex k (0 to 2) takes two data registers: x and y packed in 2k, z in 2k + 1.
    void V(int k, int x, int y, int z) { WD(2 * k, XY(x, y)); WD(2 * k + 1, (uint32_t)z); }
    // Data registers fill entries 0 to 31 and control registers 32 to 63, which puts FLAG at index
    // 63.
    void Snapshot(uint32_t out[64]) {
        for (uint32_t r = 0; r < 32; r++) { out[r] = RD(r); out[32 + r] = RC(r); }
    }
};

// ---------------------------------------------------------------------------
// Register file

TEST_F(GteTest, DataRegistersWidthsAndExtension)
{
    // Signed 16-bit registers read back sign-extended (0x8000 gives 0xFFFF8000), while registers 7
    // and 16 to 19 are zero-extended. Registers 28 and 29 read 0, and writing them must leave
    // registers 9 to 11 as they were.
    struct Case { uint32_t reg, write, read; } cases[] = {
        {0, 0x8000FFFF, 0x8000FFFF}, {1, 0x12348000, 0xFFFF8000}, {2, 0x00017FFF, 0x00017FFF},
        {3, 0xFFFF7FFF, 0x00007FFF}, {4, 0xDEADBEEF, 0xDEADBEEF}, {5, 0x0000FFFF, 0xFFFFFFFF},
        {6, 0x3C112233, 0x3C112233}, {7, 0xFFFF8001, 0x00008001}, {8, 0x00012345, 0x00002345},
        {9, 0x00008000, 0xFFFF8000}, {10, 0x7FFF, 0x7FFF}, {11, 0xABCDFFFF, 0xFFFFFFFF},
        {12, 0xFFFF8000, 0xFFFF8000}, {13, 0x01230456, 0x01230456}, {14, 0x80007FFF, 0x80007FFF},
        {15, 0x00050006, 0x00050006}, {16, 0x00018000, 0x00008000}, {17, 0xFFFFFFFF, 0x0000FFFF},
        {18, 1, 1}, {19, 0x1234, 0x1234}, {20, 0x01020304, 0x01020304}, {21, 0xFFFFFFFF, 0xFFFFFFFF},
        {22, 0x80000000, 0x80000000}, {23, 0xCAFEF00D, 0xCAFEF00D}, {24, 0x80000000, 0x80000000},
        {25, 0x7FFFFFFF, 0x7FFFFFFF}, {26, 0xFFFFFFFE, 0xFFFFFFFE}, {27, 12345, 12345},
        {28, 0xFFFFFFFF, 0}, {29, 0xFFFFFFFF, 0}, {30, 0x00010000, 0x00010000},
    };
    // Write everything first so that aliasing between registers shows.
    for (const Case &c : cases) WD(c.reg, c.write);
    // Reading starts only after the last write, so a register that spilled into a lower-numbered
    // one fails here.
    for (const Case &c : cases) EXPECT_EQ(RD(c.reg), c.read) << "data register " << c.reg;
    EXPECT_EQ(RD(31), 15u) << "LZCR of 0x00010000";
    WD(31, 7); // LZCR cannot be written
    EXPECT_EQ(RD(31), 15u);
    EXPECT_EQ(RD(32), 0u);
    EXPECT_EQ(RD(0xFFFFFFFF), 0u);
    WD(32, 1); // ignored, no crash
}

TEST_F(GteTest, ControlRegistersWidthsAndFormats)
{
    // The ninth element of each matrix (4, 12, 20) is alone in its register and sign-extends.
    // Register 24 loses its fraction, so 160.5 reads back as 160.0. Register 26 is unsigned but 27
    // is signed: 0x8000 reads as 0x8000 from the first and 0xFFFF8000 from the second.
    struct Case { uint32_t reg, write, read; } cases[] = {
        {0, 0x80017FFF, 0x80017FFF}, {1, 0x00020003, 0x00020003}, {2, 0xFFFF0000, 0xFFFF0000},
        {3, 0x12345678, 0x12345678}, {4, 0xABCD8000, 0xFFFF8000}, {5, 0x80000000, 0x80000000},
        {6, 0xFFFFFFFF, 0xFFFFFFFF}, {7, 1000, 1000}, {8, 0x11112222, 0x11112222},
        {9, 0x33334444, 0x33334444}, {10, 0x55556666, 0x55556666}, {11, 0x77778888, 0x77778888},
        {12, 0x00007FFF, 0x00007FFF}, {13, 0xFFFFFFF0, 0xFFFFFFF0}, {14, 16, 16}, {15, 255 << 4, 255 << 4},
        {16, 0x0001FFFF, 0x0001FFFF}, {17, 0x00030004, 0x00030004}, {18, 0x00050006, 0x00050006},
        {19, 0x00070008, 0x00070008}, {20, 0x12348009, 0xFFFF8009}, {21, 0x7FFFFFFF, 0x7FFFFFFF},
        {22, 0x80000001, 0x80000001}, {23, 3, 3}, {24, (160u << 16) | 0x8000, 160u << 16},
        {25, 0xFFFF0000, 0xFFFF0000}, {26, 0x8000, 0x00008000}, {27, 0x8000, 0xFFFF8000},
        {28, 0x1400000, 0x1400000}, {29, 0x10155, 0x155}, {30, 0xFFFF, 0xFFFFFFFF},
        {31, 0x12345678, 0x12345678},
    };
    for (const Case &c : cases) WC(c.reg, c.write);
    for (const Case &c : cases) EXPECT_EQ(RC(c.reg), c.read) << "control register " << c.reg;
    EXPECT_EQ(RC(32), 0u);
    // An out-of-range write has to be dropped. The struct checks below run after it and would show
    // a stray store into the fields they read.
    WC(40, 5);
    // The matrices keep their MATRIX grouping: rotation with TR, light with BK, colour with FC.
    EXPECT_EQ(g_gte.rt.m[0][0], 0x7FFF);
    // The high half of register 0 is 0x8001, which as a signed 16-bit element is -0x7FFF.
    EXPECT_EQ(g_gte.rt.m[0][1], -0x7FFF);
    EXPECT_EQ(g_gte.rt.m[2][2], -0x8000);
    EXPECT_EQ(g_gte.rt.t[2], 1000);
    EXPECT_EQ(g_gte.light.m[0][0], 0x2222);
    EXPECT_EQ(g_gte.light.t[2], 255 << 4);
    EXPECT_EQ(g_gte.color.m[2][2], -0x7FF7);
    EXPECT_EQ(g_gte.color.t[1], (int32_t)0x80000001);
    // The struct holds offsets in whole pixels, so the half pixel written to register 24 is gone,
    // and 0xFFFF0000 in register 25 becomes -1.
    EXPECT_EQ(g_gte.ofx, 160);
    EXPECT_EQ(g_gte.ofy, -1);
}

TEST_F(GteTest, LeadingBitCount)
{
    // The count is the run of top bits equal to bit 31, so a value and its complement agree:
    // 0x00010000 gives 15 zeros, 0xFFFF0000 gives 16 ones, and both 0 and 0xFFFFFFFF give 32.
    struct Case { uint32_t lzcs, lzcr; } cases[] = {
        {0, 32}, {0xFFFFFFFF, 32}, {1, 31}, {0xFFFFFFFE, 31}, {0x7FFFFFFF, 1}, {0x80000000, 1},
        {0x00010000, 15}, {0xFFFF0000, 16}, {0x40000000, 1}, {0xBFFFFFFF, 1},
    };
    for (const Case &c : cases) {
        WD(30, c.lzcs);
        EXPECT_EQ(RD(30), c.lzcs);
        EXPECT_EQ(RD(31), c.lzcr) << std::hex << c.lzcs;
    }
}

TEST_F(GteTest, SxypWriteLeavesFifo)
{
    WD(12, XY(1, 2));
    WD(13, XY(3, 4));
    WD(14, XY(5, 6));
    // Writing register 15 stores a value without pushing the queue in 12 to 14.
    WD(15, XY(7, 8));
    EXPECT_EQ(RD(12), XY(1, 2));
    EXPECT_EQ(RD(13), XY(3, 4));
    EXPECT_EQ(RD(14), XY(5, 6));
    EXPECT_EQ(RD(15), XY(7, 8));
    Camera(0, 0, 1000);
    V(0, 10, 20, 0);
    Nubo_GteCommand(RTPS);
    EXPECT_EQ(RD(14), RD(15));
    EXPECT_EQ(RD(14), XY(10, 20));
    // The projection does push: the old register 14 moves down to 13. It is (5, 6) rather than (7,
    // 8), so the value written to 15 never entered the queue.
    EXPECT_EQ(RD(13), XY(5, 6));
}

TEST_F(GteTest, NopSlotsChangeNothingAndCommandsReplaceFlag)
{
    // These are the 24 command slots that do something, which leaves 64 - 24 = 40 that must have
    // no effect.
    static const uint8_t kUsed[] = {0x00, 0x01, 0x06, 0x0C, 0x10, 0x11, 0x12, 0x13, 0x14, 0x16, 0x1A, 0x1B,
                                    0x1C, 0x1E, 0x20, 0x28, 0x29, 0x2A, 0x2D, 0x2E, 0x30, 0x3D, 0x3E, 0x3F};
    // The odd multipliers give the registers varied nonzero contents, so a stray write by an empty
    // slot is unlikely to go unnoticed.
    for (uint32_t r = 0; r < 32; r++) {
        WD(r, 0x9E3779B9u * (r + 1));
        WC(r, 0x7F4A7C15u * (r + 3));
    }
    uint32_t before[64], after[64];
    Snapshot(before);
    int nops = 0;
    for (uint32_t op = 0; op < 64; op++) {
        bool used = false;
        for (uint8_t u : kUsed) used |= u == op;
        if (used) continue;
        nops++;
        // Setting all the bits above the slot number shows that option bits cannot turn an empty
        // slot into a command.
        Nubo_GteCommand(0xFFFFFFC0u | op);
        Snapshot(after);
        EXPECT_EQ(0, memcmp(before, after, sizeof before)) << "slot " << op;
    }
    EXPECT_EQ(nops, 40);
    // Any real command replaces FLAG, even one that raises nothing.
    for (uint8_t op : kUsed) {
        WC(31, 0x7FFFFFFF);
        g_gte = GteRegisters{};
        WC(31, 0x7FFFFFFF);
        // FLAG starts with bits 0 to 30 set. A command run on cleared registers may raise bits of
        // its own, for example for a zero depth, so the check is only that the old pattern is
        // gone, not that FLAG is 0.
        Nubo_GteCommand(op == 0x12 ? 0x486012u : (uint32_t)op | SF);
        EXPECT_NE(Flag(), 0x7FFFFFFFu) << "slot " << (int)op;
    }
}

TEST_F(GteTest, MemoryFormsMoveWords)
{
    uint32_t word = 0xFFFF8000;
    Nubo_GteLoadData(12, &word);
    EXPECT_EQ(RD(12), 0xFFFF8000u);
    word = 0x12345;
    Nubo_GteLoadData(9, &word);
    EXPECT_EQ(RD(9), 0x2345u);
    // Loading register 9 cuts the word to 16 bits without reporting saturation; only commands
    // raise FLAG bits.
    EXPECT_EQ(Flag(), 0u);
    word = 5;
    Nubo_GteLoadData(31, &word); // LZCR: ignored
    Nubo_GteLoadData(28, &word);
    Nubo_GteLoadData(40, &word);
    // Nothing has been written to register 30 since the reset, so the count still reads 0. Writing
    // 0 there would make it 32, as LeadingBitCount shows.
    EXPECT_EQ(RD(31), 0u);
    // The filler tells a store that writes 0 from one that leaves memory alone.
    uint32_t out = 0xAAAAAAAA;
    Nubo_GteStoreData(28, &out);
    EXPECT_EQ(out, 0u);
    out = 0xAAAAAAAA;
    Nubo_GteStoreData(33, &out);
    EXPECT_EQ(out, 0u);
    Nubo_GteStoreData(12, &out);
    EXPECT_EQ(out, 0xFFFF8000u);
    // With the precise facility off the slots stay as they are.
    PgxpVertex saved[3];
    memcpy(saved, PgxpSxySlots, sizeof saved);
    word = XY(3, 4);
    Nubo_GteLoadData(13, &word);
    Nubo_GteStoreData(13, &out);
    EXPECT_EQ(0, memcmp(saved, PgxpSxySlots, sizeof saved));
}

// ---------------------------------------------------------------------------
// Perspective transformation

TEST_F(GteTest, ReciprocalSeedTableEnds)
{
    // The table has 257 entries, the last at index 256. The ends are checked by value and the
    // middle only for never rising.
    const uint8_t head[] = {255, 253, 251, 249, 247, 245, 243, 241};
    for (int i = 0; i < 8; i++) EXPECT_EQ(ReciprocalSeedTable[i], head[i]);
    const uint8_t tail[] = {1, 1, 0, 0, 0};
    for (int i = 0; i < 5; i++) EXPECT_EQ(ReciprocalSeedTable[252 + i], tail[i]);
    for (int i = 1; i < 257; i++) EXPECT_LE(ReciprocalSeedTable[i], ReciprocalSeedTable[i - 1]);
}

// The quotient shows in MAC0 when DQA = 1 and DQB = 0.
TEST_F(GteTest, ProjectionQuotient)
{
    // The quotient is H * 65536 / Z, rounded: 290 / 500 gives 38010.88, so 38011. Once H reaches 2
    // * Z it sticks at 0x1FFFF with E, which is why Z = 146 passes and Z = 145 does not. Z = 70000
    // is first clamped to 65535, giving 1000.
    struct Case { uint32_t h; int z; uint32_t q; bool e; } cases[] = {
        {1000, 1000, 0x10000, false}, {290, 500, 38011, false}, {290, 146, 130174, false},
        {290, 145, 0x1FFFF, true},    {1000, 0, 0x1FFFF, true}, {0, 1, 0, false},
        {1, 1, 0x10000, false},
        {1000, 70000, 1000, false},
    };
    for (const Case &c : cases) {
        g_gte = GteRegisters{};
        Camera(0, 0, c.z, c.h);
        WC(27, 1);
        WC(28, 0);
        Nubo_GteCommand(RTPS);
        EXPECT_EQ(RD(24), c.q) << "H " << c.h << " Z " << c.z;
        EXPECT_EQ((Flag() & GTE_FLAG_E) != 0, c.e) << "H " << c.h << " Z " << c.z;
    }
    // The reciprocal method stays within a few units of the exact quotient over every depth.
    for (uint32_t z = 1; z < 65536; z++) {
        for (uint32_t h : {1u, 290u, 1000u, 0x7FFFu, 0xFFFFu}) {
            // From this ratio on the divide saturates, so comparing with the exact quotient would
            // be meaningless.
            if (h >= 2 * z) continue;
            double exact = (double)h * 65536.0 / z;
            EXPECT_NEAR((double)GteDivide(h, z), exact < 0x1FFFF ? exact : 0x1FFFF, 4.0) << h << "/" << z;
        }
    }
}

TEST_F(GteTest, RtpsDefaultsFromInitState)
{
    // H = 1000, DQA = -4194, DQB = 0x1400000, identity, TR = (0, 0, 1000), V0 = 0.
    Camera(0, 0, 1000, 1000, 160, 120);
    WC(27, 0xEF9E);
    WC(28, 0x1400000);
    Nubo_GteCommand(RTPS);
    EXPECT_EQ(RD(19), 1000u);
    EXPECT_EQ(RD(14), XY(160, 120));
    // Q is 0x10000, so MAC0 = -4194 * 65536 + 20971520 = -253886464. IR0 clamps that to 0 and
    // raises H, which does not feed the error bit, so FLAG holds H alone.
    EXPECT_EQ(S(RD(24)), -253886464);
    EXPECT_EQ(RD(8), 0u);
    EXPECT_EQ(Flag(), GTE_FLAG_H);
}

TEST_F(GteTest, RtpsDepthCases)
{
    // Behind the eye: SZ 0, q 0x1FFFF, D and E; the point is clamped.
    Camera(0, 0, -100);
    V(0, 100, -100, 0);
    Nubo_GteCommand(RTPS);
    EXPECT_EQ(RD(19), 0u);
    EXPECT_EQ(Flag() & (GTE_FLAG_D | GTE_FLAG_E | GTE_FLAG_ERROR), GTE_FLAG_D | GTE_FLAG_E | GTE_FLAG_ERROR);
    // The shift rounds towards minus infinity: 199.99 becomes 199 but -199.99 becomes -200.
    EXPECT_EQ(RD(14), XY(199, -200)); // 100 * 0x1FFFF >> 16 = 199
    // Z = 0: E alone of the two depth bits.
    Camera(0, 0, 0);
    V(0, 0, 0, 0);
    Nubo_GteCommand(RTPS);
    EXPECT_EQ(RD(19), 0u);
    EXPECT_EQ(Flag() & (GTE_FLAG_D | GTE_FLAG_E), GTE_FLAG_E);
    // Z = 70,000: SZ 65535, D, not E, q = H; IR3 = 32767 with B3.
    Camera(0, 0, 70000);
    WC(27, 1);
    WC(28, 0);
    Nubo_GteCommand(RTPS);
    EXPECT_EQ(RD(19), 65535u);
    // SZ is clamped before the divide, so H = 1000 is well under twice 65535 and E stays clear. D
    // reports the clamp at the upper end as well as the lower.
    EXPECT_EQ(Flag() & (GTE_FLAG_D | GTE_FLAG_E | GTE_FLAG_B3), GTE_FLAG_D | GTE_FLAG_B3);
    EXPECT_EQ(RD(24), 1000u);
    EXPECT_EQ(RD(11), 32767u);
    EXPECT_EQ(S(RD(27)), 70000);
}

TEST_F(GteTest, RtpsUnshiftedDepthFlag)
{
    // sf = 0, lm = 0: MAC3 is the unshifted sum; B3 follows Z = S3 >> 12.
    Camera(0, 0, 20000);
    Nubo_GteCommand(0x000001);
    EXPECT_EQ(S(RD(27)), 81920000);
    // IR3 is clamped from the unshifted 81920000, yet B3 looks at the shifted depth of 20000,
    // which fits. With 40000 below, the shifted depth passes 32767 and the flag appears.
    EXPECT_EQ(RD(11), 32767u);
    EXPECT_EQ(Flag() & GTE_FLAG_B3, 0u);
    Camera(0, 0, 40000);
    Nubo_GteCommand(0x000001);
    EXPECT_EQ(Flag() & GTE_FLAG_B3, GTE_FLAG_B3);
    // lm = 1 clamps negative IR at 0 with the B bits.
    Camera(-5 , -7, 1000);
    Nubo_GteCommand(RTPS | LM);
    EXPECT_EQ(RD(9), 0u);
    EXPECT_EQ(RD(10), 0u);
    EXPECT_EQ(Flag() & (GTE_FLAG_B1 | GTE_FLAG_B2), GTE_FLAG_B1 | GTE_FLAG_B2);
}

TEST_F(GteTest, RtpsScreenBounds)
{
    // Screen x is limited to -1024..1023. F is judged on the 32-bit sum before the shift: 32767 *
    // 65536 still fits, and one pixel of offset brings it to exactly 2^31. The negative case
    // passes the other end in the same way.
    struct Case { int tx; int ofx; int sx; uint32_t bits; } cases[] = {
        {1023, 0, 1023, 0},
        {1024, 0, 1023, GTE_FLAG_G1 | GTE_FLAG_ERROR},
        {-1024, 0, -1024, 0},
        {-1025, 0, -1024, GTE_FLAG_G1 | GTE_FLAG_ERROR},
        {32767, 0, 1023, GTE_FLAG_G1 | GTE_FLAG_ERROR},
        {32767, 1, 1023, GTE_FLAG_G1 | GTE_FLAG_F_POS | GTE_FLAG_ERROR},
        {-32768, -1, -1024, GTE_FLAG_G1 | GTE_FLAG_F_NEG | GTE_FLAG_ERROR},
    };
    for (const Case &c : cases) {
        g_gte = GteRegisters{};
        Camera(c.tx, 0, 1000, 1000, c.ofx, 0); // q = 0x10000: X = IR1 + OFX
        Nubo_GteCommand(RTPS);
        EXPECT_EQ(GteSx(RD(14)), c.sx) << c.tx;
        EXPECT_EQ(Flag() & ~GTE_FLAG_H, c.bits) << c.tx;
    }
    // IR1 = 20,000 with q = 0x1FFFF and OFX = 160: X = 40,159.
    g_gte = GteRegisters{};
    Camera(20000, 0, 0, 1000, 160, 0);
    Nubo_GteCommand(RTPS);
    EXPECT_EQ(GteSx(RD(14)), 1023);
    // 20000 * 0x1FFFF = 2621420000 is already beyond s32 before the offset is added, so F and G1
    // are raised together.
    EXPECT_EQ(Flag() & (GTE_FLAG_F_POS | GTE_FLAG_G1 | GTE_FLAG_ERROR), GTE_FLAG_F_POS | GTE_FLAG_G1 | GTE_FLAG_ERROR);
}

TEST_F(GteTest, DepthCueLimits)
{
    // IR0 is MAC0 >> 12 clamped to 0..4096, but H is judged before the shift. So 16777217 raises H
    // although it still shifts to 4096, and -1 raises it too, while 4095 gives 0 without a flag.
    struct Case { int dqa; int32_t dqb; int32_t mac0; uint32_t ir0; uint32_t bits; } cases[] = {
        {0, 16777216, 16777216, 4096, 0},
        {0, 16777217, 16777217, 4096, GTE_FLAG_H},
        {0, 16781311, 16781311, 4096, GTE_FLAG_H},
        {0, -1, -1, 0, GTE_FLAG_H},
        {0, 4095, 4095, 0, 0},
        {0x7FFF, 0x7FFFFFFF, (int32_t)(0x7FFFFFFFu + 0x7FFFu * 0x10000u), 4096, GTE_FLAG_H | GTE_FLAG_F_POS},
        {-0x8000, INT32_MIN, (int32_t)(0x80000000u - 0x80000000u), 0, GTE_FLAG_H | GTE_FLAG_F_NEG},
    };
    for (const Case &c : cases) {
        g_gte = GteRegisters{};
        Camera(0, 0, 1000); // q = 0x10000
        WC(27, (uint32_t)c.dqa);
        WC(28, (uint32_t)c.dqb);
        Nubo_GteCommand(RTPS);
        EXPECT_EQ(S(RD(24)), c.mac0) << c.dqb;
        EXPECT_EQ(RD(8), c.ir0) << c.dqb;
        // The error bit is set when a flag inside the summary mask is raised. H lies outside it,
        // so rows with H alone expect no error bit.
        uint32_t want = c.bits | ((c.bits & GTE_FLAG_SUMMARY_MASK) ? (uint32_t)GTE_FLAG_ERROR : 0u);
        EXPECT_EQ(Flag(), want) << c.dqb;
    }
}

TEST_F(GteTest, RtptFifosAndFlags)
{
    // With the precise facility off the projections leave the precise slots alone.
    ASSERT_EQ(g_pgxp.enabled, 0);
    // Distinct nonzero slot contents make a write by either projection command visible in the
    // final comparison.
    for (int k = 0; k < 3; k++) PgxpSxySlots[k] = PgxpVertex{0xABCD0000u + (uint32_t)k, 7, 1, 1.5f, 2.5f, 3.5f};
    PgxpVertex slots_before[3];
    memcpy(slots_before, PgxpSxySlots, sizeof slots_before);
    Camera(0, 0, 1000);
    WD(19, 777); // old SZ3
    V(0, 5000, 0, 0);  // off screen: G1
    V(1, 10, 20, 0);
    V(2, -30, 40, 500);
    WC(27, 1);
    Nubo_GteCommand(RTPT);
    // Three new depths push the old last one down to the first place, register 16.
    EXPECT_EQ(RD(16), 777u);
    EXPECT_EQ(RD(17), 1000u);
    EXPECT_EQ(RD(18), 1000u);
    EXPECT_EQ(RD(19), 1500u);
    EXPECT_EQ(RD(12), XY(1023, 0));
    EXPECT_EQ(RD(13), XY(10, 20));
    EXPECT_EQ(RD(15), RD(14));
    // Only the first vertex leaves the screen, so G1 here shows that flags gather over the three
    // vertices instead of being replaced by the last.
    EXPECT_EQ(Flag(), GTE_FLAG_G1 | GTE_FLAG_ERROR);
    EXPECT_EQ(S(RD(25)), -30);
    EXPECT_EQ(S(RD(26)), 40);
    EXPECT_EQ(S(RD(27)), 1500);
    // With DQA = 1 and DQB = 0, MAC0 is the quotient of the last vertex, whose depth is 1000 +
    // 500.
    EXPECT_EQ(RD(24), GteDivide(1000, 1500));

    // Same registers as three RTPS, except MAC/IR which describe V2 only (and
    // for RTPS also V2 when it runs last).
    uint32_t a[64], b[64];
    Snapshot(a);
    // Both runs have to start from the same registers, including the 777 in register 19, or the
    // pushed queues would differ.
    GteRegisters saved = g_gte;
    WD(19, 777);
    Nubo_GteCommand(RTPT);
    Snapshot(a);
    g_gte = saved;
    WD(19, 777);
    SVECTOR v[3] = {g_gte.v[0], g_gte.v[1], g_gte.v[2]};
    uint32_t flags = 0;
    for (int k = 0; k < 3; k++) {
        // RTPS projects only vertex 0, so the others are moved there in turn.
        g_gte.v[0] = v[k];
        Nubo_GteCommand(RTPS);
        // A command replaces FLAG, so the three results are ORed by hand to match what RTPT
        // gathers in one go.
        flags |= Flag();
    }
    // The snapshot includes the vertex registers, so vertex 0 has to be put back before it is
    // taken.
    g_gte.v[0] = v[0];
    Snapshot(b);
    b[63] = flags;
    for (int r = 0; r < 64; r++) EXPECT_EQ(a[r], b[r]) << "register " << r;
    EXPECT_EQ(0, memcmp(slots_before, PgxpSxySlots, sizeof slots_before));
}

// ---------------------------------------------------------------------------
// Arithmetic commands

TEST_F(GteTest, NclipAreas)
{
    struct Case { int x0, y0, x1, y1, x2, y2; int32_t mac0; uint32_t flag; } cases[] = {
        {0, 0, 10, 0, 0, 10, 100, 0},
        {0, 0, 0, 10, 10, 0, -100, 0},
        {0, 0, 5, 5, 10, 10, 0, 0},
        // totals beyond s32 either way; MAC0 keeps the low 32 bits
        {-32768, -32768, 32767, -32768, -32768, 32767, 0, GTE_FLAG_F_POS | GTE_FLAG_ERROR},
        {-32768, -32768, -32768, 32767, 32767, -32768, 0, GTE_FLAG_F_NEG | GTE_FLAG_ERROR},
    };
    // The expected MAC0 is recomputed in 64 bits, replacing the table's zeros for the large
    // triangles. The positive one totals 65535 * 65535 = 4294836225, whose low 32 bits read as
    // -131071.
    for (Case &c : cases) {
        int64_t q = (int64_t)(c.y1 - c.y2) * c.x0 + (int64_t)(c.y2 - c.y0) * c.x1;
        int64_t a = q + (int64_t)(c.y0 - c.y1) * c.x2;
        c.mac0 = (int32_t)(uint32_t)(uint64_t)a;
    }
    for (const Case &c : cases) {
        WD(12, XY(c.x0, c.y0));
        WD(13, XY(c.x1, c.y1));
        WD(14, XY(c.x2, c.y2));
        // Starting from a full FLAG shows that NCLIP clears the bits it does not raise.
        WC(31, 0xFFFFFFFF);
        Nubo_GteCommand(NCLIP);
        EXPECT_EQ(S(RD(24)), c.mac0);
        EXPECT_EQ(Flag(), c.flag) << c.x0 << "," << c.y0;
    }
    // Partial sum positive beyond s32, total within: F by the partial sum.
    WD(12, XY(32767, 0));
    WD(13, XY(-1024, 32767));
    WD(14, XY(32767, -32768));
    Nubo_GteCommand(NCLIP);
    int64_t q = (int64_t)(32767 + 32768) * 32767 + (int64_t)(-32768 - 0) * -1024;
    int64_t a = q + (int64_t)(0 - 32767) * 32767;
    // The first two products make 2180939777, beyond s32, and the third brings the total back to
    // 1107263488. F is therefore raised although MAC0 ends up exact.
    ASSERT_TRUE(q > INT32_MAX && a <= INT32_MAX && a >= INT32_MIN);
    EXPECT_EQ(Flag(), GTE_FLAG_F_POS | GTE_FLAG_ERROR);
    EXPECT_EQ(S(RD(24)), (int32_t)a);
}

TEST_F(GteTest, AverageDepths)
{
    WD(17, 1200); WD(18, 1200); WD(19, 1200);
    WC(29, 341);
    Nubo_GteCommand(AVSZ3);
    // 341 * 3600 = 1227600, and shifting right by 12 cuts 299.7 to 299.
    EXPECT_EQ(RD(24), 1227600u);
    EXPECT_EQ(RD(7), 299u);
    EXPECT_EQ(Flag(), 0u);
    // Negative ZSF4 with a nonzero sum: OTZ 0, D and bit 31.
    WD(16, 10);
    WC(30, (uint32_t)-256);
    Nubo_GteCommand(AVSZ4);
    EXPECT_EQ(RD(7), 0u);
    // The negative product is clamped to 0, and that raises both D and the error bit.
    EXPECT_EQ(Flag(), 0x80040000u);
    // Above 65535 << 12: OTZ 65535. Exactly 0x0FFFFFFF: no flag.
    WD(16, 65535); WD(17, 65535); WD(18, 65535); WD(19, 65535);
    WC(30, 4096);
    Nubo_GteCommand(AVSZ4);
    EXPECT_EQ(RD(7), 65535u);
    EXPECT_EQ(Flag(), 0x80040000u);
    // The 32-bit product wraps without F.
    WC(29, 0x7FFF);
    Nubo_GteCommand(AVSZ3);
    // The product is 6442156035, whose low 32 bits are 2147188739. Unlike NCLIP, the averaging
    // commands do not report this overflow in F.
    EXPECT_EQ(S(RD(24)), (int32_t)(uint32_t)(0x7FFFull * 196605ull));
    EXPECT_EQ(Flag() & (GTE_FLAG_F_POS | GTE_FLAG_F_NEG), 0u);
}

TEST_F(GteTest, MvmvaSelections)
{
    // Rotation x V1 + TR, sf = 1.
    Camera(100, 200, 300);
    WC(0, 8192); // RT11 = 2.0
    V(1, 40, 50, 60);
    // The selectors sit at bits 17 (matrix), 15 (vector) and 13 (added vector), two bits wide
    // each; vector 3 takes IR1 to IR3.
    Nubo_GteCommand((1u << 19) | (1u << 15) | 0x12); // mx 0, v 1, cv 0, sf 1
    EXPECT_EQ(S(RD(25)), 180);
    EXPECT_EQ(S(RD(26)), 250);
    EXPECT_EQ(S(RD(27)), 360);
    // cv = 2: the far colour and the vector's x do not enter the result...
    // light matrix: every element 1.0 except L21 = -1.0
    WC(8, 0x10001000); WC(9, 0xF0001000); WC(10, 0x10001000); WC(11, 0x10001000); WC(12, 4096);
    // These bring rows 1 and 2 to the edge of the 44-bit sum: 0x7FFFFFFF * 4096 plus 1000 * 4096
    // passes 2^43. Row 2 needs L21 = -1.0 to go below -2^43 in the same way.
    WC(21, 0x7FFFFFFF); WC(22, 0x80000000); WC(23, 5);
    V(0, 1000, 2, 3);
    Nubo_GteCommand((1u << 19) | (1u << 17) | (0u << 15) | (2u << 13) | 0x12);
    EXPECT_EQ(S(RD(25)), 5);
    EXPECT_EQ(S(RD(26)), 5);
    EXPECT_EQ(S(RD(27)), 5);
    // ...but a far colour near the s32 limits still raises the A bits.
    EXPECT_EQ(Flag(), GTE_FLAG_A1_POS | GTE_FLAG_A2_NEG | GTE_FLAG_ERROR);
    // mx = 3, v = 3, cv = 3: row 1 = -(R*16)*IR1 + (R*16)*IR2 + IR0*IR3; rows 2, 3 RT13 and RT22.
    g_gte = GteRegisters{};
    WD(6, 0x00000010); // R = 16
    WD(8, 7); WD(9, 100); WD(10, 300); WD(11, 5);
    WC(1, 3); // RT13 = 3
    WC(2, 2); // RT22 = 2
    Nubo_GteCommand((3u << 17) | (3u << 15) | (3u << 13) | 0x12); // sf = 0
    EXPECT_EQ(S(RD(25)), -256 * 100 + 256 * 300 + 7 * 5);
    EXPECT_EQ(S(RD(26)), 3 * (100 + 300 + 5));
    EXPECT_EQ(S(RD(27)), 2 * (100 + 300 + 5));
    // Row 1 is -25600 + 76800 + 35 = 51235, too large for IR1. Rows 2 and 3 give 1215 and 810 and
    // fit.
    EXPECT_EQ(RD(9), 32767u);
    EXPECT_EQ(Flag(), GTE_FLAG_B1 | GTE_FLAG_ERROR);
    // MAC0, IR0 and the FIFOs stay.
    EXPECT_EQ(RD(8), 7u);
    EXPECT_EQ(RD(24), 0u);
}

TEST_F(GteTest, VectorOps)
{
    // SQR, sf = 0: 32767^2 saturates IR1.
    WD(9, 32767); WD(10, 0xFFFF); WD(11, 3);
    Nubo_GteCommand(0x28);
    EXPECT_EQ(RD(25), 1073676289u);
    EXPECT_EQ(RD(9), 32767u);
    EXPECT_EQ(RD(10), 1u);
    EXPECT_EQ(RD(11), 9u);
    EXPECT_EQ(Flag(), GTE_FLAG_B1 | GTE_FLAG_ERROR);
    // SQR with sf = 1, lm = 1 (the game's word).
    WD(9, 4096); WD(10, (uint32_t)-8192); WD(11, 64);
    Nubo_GteCommand(0xA80428);
    EXPECT_EQ(S(RD(25)), 4096);
    EXPECT_EQ(S(RD(26)), 16384);
    EXPECT_EQ(S(RD(27)), 1);
    EXPECT_EQ(Flag(), 0u);
    // OP: diagonal (2, 3, 4) x (5, 6, 7), sf = 0.
    WC(0, 2); WC(2, 3); WC(4, 4);
    WD(9, 5); WD(10, 6); WD(11, 7);
    Nubo_GteCommand(0x0C);
    EXPECT_EQ(S(RD(25)), 3 * 7 - 4 * 6);
    EXPECT_EQ(S(RD(26)), 4 * 5 - 2 * 7);
    EXPECT_EQ(S(RD(27)), 2 * 6 - 3 * 5);
    // GPF: IR0 * IR >> 12 into a colour.
    g_gte = GteRegisters{};
    WD(6, 0xAB000000);
    WD(8, 2048); WD(9, 1000); WD(10, 10000); WD(11, (uint32_t)-100);
    Nubo_GteCommand(0x198003D);
    EXPECT_EQ(S(RD(25)), 500);
    EXPECT_EQ(S(RD(26)), 5000);
    EXPECT_EQ(S(RD(27)), -50);
    // Colour bytes are MAC >> 4 clamped to 0..255: 500 gives 0x1F, 5000 gives 312 and saturates
    // with C2, and -50 goes to 0 with C3. The top byte comes from register 6.
    EXPECT_EQ(RD(22), 0xAB00FF1Fu);
    EXPECT_EQ(Flag(), GTE_FLAG_C2 | GTE_FLAG_C3);
    // GPL, sf = 0: MAC1 0x7FFFFFFF + 1 wraps, no A bit.
    g_gte = GteRegisters{};
    WD(25, 0x7FFFFFFF);
    WD(8, 1); WD(9, 1);
    Nubo_GteCommand(0x3E);
    EXPECT_EQ(RD(25), 0x80000000u);
    // The mask covers the six A bits. They watch the 44-bit sum, so wrapping past 32 bits does not
    // raise them.
    EXPECT_EQ(Flag() & 0x7E000000u, 0u);
    // GPL, sf = 1: MAC * 4096 + IR0 * IR.
    g_gte = GteRegisters{};
    WD(25, 100); WD(26, 200); WD(27, 300);
    WD(8, 1); WD(9, 4096); WD(10, 8192); WD(11, (uint32_t)-4096);
    Nubo_GteCommand(0x3E | SF);
    // (100 * 4096 + 1 * 4096) >> 12 = 101.
    EXPECT_EQ(S(RD(25)), 101);
    EXPECT_EQ(S(RD(26)), 202);
    EXPECT_EQ(S(RD(27)), 299);
}

TEST_F(GteTest, FarColourInterpolations)
{
    // DPCS, IR0 = 0: RGBC's colour unchanged; IR0 = 4096: the far colour.
    WD(6, 0x5A102030);
    WC(21, 0x123); WC(22, 0x456); WC(23, 0xFFF);
    Nubo_GteCommand(0x780010);
    EXPECT_EQ(RD(22), 0x5A102030u);
    WD(8, 4096);
    Nubo_GteCommand(0x780010);
    // At IR0 = 4096 the blend reaches the far colour, whose components lose four bits on the way
    // to bytes: 0x123 to 0x12, 0x456 to 0x45, 0xFFF to 0xFF.
    EXPECT_EQ(RD(22), 0x5AFF4512u);
    // DPCT on three colours: the results come in the old order.
    g_gte = GteRegisters{};
    WD(6, 0x77000000);
    WD(20, 0x00000010); WD(21, 0x00000020); WD(22, 0x00000030);
    WD(8, 0);
    Nubo_GteCommand(0xF8002A);
    // The inputs have a zero top byte, so the 0x77 in the results can only come from register 6.
    EXPECT_EQ(RD(20), 0x77000010u);
    EXPECT_EQ(RD(21), 0x77000020u);
    EXPECT_EQ(RD(22), 0x77000030u);
    // DCPL: R * 16 * IR1 interpolated.
    g_gte = GteRegisters{};
    WD(6, 0x00808080);
    WD(8, 0); WD(9, 4096); WD(10, 2048); WD(11, 0);
    Nubo_GteCommand(0x680029);
    // Red is 0x80 * 16 * 4096 >> 12 = 2048, then >> 4 = 0x80. Green has half the IR value and
    // gives 0x40.
    EXPECT_EQ(RD(22), 0x00004080u);
    uint32_t slot1a = RD(22);
    // The previous command left its results in IR, so the inputs are loaded again before slot 0x1A
    // is compared with 0x29.
    WD(9, 4096); WD(10, 2048); WD(11, 0);
    Nubo_GteCommand(0x68001A);
    EXPECT_EQ(RD(22), slot1a);
    // INTPL: IR (100, 0, 0) towards FC (200, 0, 0) by IR0 = 1000.
    g_gte = GteRegisters{};
    WD(8, 1000); WD(9, 100);
    WC(21, 200);
    Nubo_GteCommand(0x980011);
    // 100 + (200 - 100) * 1000 / 4096 = 124.4, cut to 124.
    EXPECT_EQ(RD(9), 124u);
    EXPECT_EQ(RD(25), 124u);
    // The interpolation's t saturates with B whatever lm is.
    g_gte = GteRegisters{};
    WC(21, 0x100000);
    WD(8, 0);
    Nubo_GteCommand(0x980011 | LM);
    // With IR0 = 0 the final value is 0 and cannot saturate, so B1 here comes only from the
    // difference of 0x100000.
    EXPECT_EQ(Flag() & GTE_FLAG_B1, GTE_FLAG_B1);
}

// ---------------------------------------------------------------------------
// Lighting

struct LightTest : GteTest {
    void SetUp() override
    {
        // The base reset has to come first, as it would wipe the matrices set below.
        GteTest::SetUp();
        WC(8, 4096); // L11 = 1.0, light 1 along x
        WC(16, 4096); // LR1 = 1.0
        WC(19, 4096 << 16); // LB2 = 1.0: blue from light 2
        WC(10, 4096 << 16); // L23 = 1.0: light 2 along z
    }
};

TEST_F(LightTest, NcsSaturatesWhite)
{
    V(0, 4096, 0, 0);
    Nubo_GteCommand(0xC8041E);
    EXPECT_EQ(S(RD(25)), 4096);
    // 4096 >> 4 is 256, one more than a byte holds, so full light saturates red and raises C1.
    EXPECT_EQ(RD(22) & 0xFF, 255u);
    EXPECT_EQ(Flag(), GTE_FLAG_C1);
    // lm = 1: a normal facing away gives I = 0 with B1; lm = 0 passes the negative value.
    V(0, -2048, 0, 0);
    Nubo_GteCommand(0xC8041E);
    EXPECT_EQ(Flag(), GTE_FLAG_B1 | GTE_FLAG_ERROR);
    EXPECT_EQ(S(RD(25)), 0);
    Nubo_GteCommand(0xC8001E);
    EXPECT_EQ(S(RD(25)), -2048);
    EXPECT_EQ(RD(22) & 0xFF, 0u);
    EXPECT_EQ(Flag(), GTE_FLAG_C1);
}

TEST_F(LightTest, CcAndCdpTakeIr)
{
    WD(6, 0x3C800040);
    WD(9, 2048); WD(10, 0); WD(11, 0);
    Nubo_GteCommand(0x138041C);
    // J1 = 2048 (LR1 = 1.0), W1 = 0x40 * 16 * 2048 >> 12 = 512
    EXPECT_EQ(S(RD(25)), 512);
    EXPECT_EQ(RD(22), 0x3C000020u);
    EXPECT_EQ(Flag(), 0u);
    // The first command overwrote IR1 with 512, so the input is loaded again before each run.
    WD(9, 2048);
    WD(8, 0);
    Nubo_GteCommand(0x14 | SF | LM);
    EXPECT_EQ(S(RD(25)), 512);
    WD(9, 2048);
    WD(8, 4096);
    WC(21, 0x100);
    Nubo_GteCommand(0x14 | SF | LM);
    // IR0 = 4096 replaces the lit 512 with the far colour, where IR0 = 0 above left it unchanged.
    EXPECT_EQ(S(RD(25)), 0x100);
}

TEST_F(LightTest, NcdsWithoutFogMatchesNccs)
{
    WD(6, 0x2A804020);
    V(0, 2000, 0, 3000);
    // The huge far red makes the interpolation's difference saturate, while IR0 = 0 cancels its
    // effect on the result. The two commands should then differ only in FLAG.
    WC(21, 0x7FFF0000); WC(22, 0); WC(23, 0);
    WD(8, 0);
    Nubo_GteCommand(0x108041B);
    uint32_t mac[3] = {RD(25), RD(26), RD(27)}, ir[3] = {RD(9), RD(10), RD(11)}, rgb = RD(22);
    uint32_t flag_nccs = Flag();
    Nubo_GteCommand(0xE80413);
    EXPECT_EQ(RD(25), mac[0]);
    EXPECT_EQ(RD(26), mac[1]);
    EXPECT_EQ(RD(27), mac[2]);
    EXPECT_EQ(RD(9), ir[0]);
    EXPECT_EQ(RD(10), ir[1]);
    EXPECT_EQ(RD(11), ir[2]);
    EXPECT_EQ(RD(22), rgb);
    // The bits the interpolation may add are masked off before comparing with the flags of the
    // first command.
    EXPECT_EQ(Flag() & ~(GTE_FLAG_B1 | GTE_FLAG_B2 | GTE_FLAG_B3 | GTE_FLAG_ERROR | 0x7E000000u), flag_nccs);
    EXPECT_NE(Flag() & GTE_FLAG_B1, 0u); // the interpolation's t saturated
}

TEST_F(LightTest, TripleCommandsKeepFlagsAndOrder)
{
    WD(6, 0xC1000000);
    V(0, 1024, 0, 0);
    V(1, 8192, 0, 0); // saturates red
    V(2, 0, 0, 2048);
    Nubo_GteCommand(0xD80420);
    // Normals of 1024, 8192 and 2048 give bytes 0x40, 0xFF (512 clamped) and 0x80. The first
    // vertex ends in register 20 and the last in 22.
    EXPECT_EQ(RD(20), 0xC1000040u);
    EXPECT_EQ(RD(21), 0xC10000FFu);
    EXPECT_EQ(RD(22), 0xC1800000u);
    // Only the middle vertex saturates, so its C1 has to survive the third. MAC, by contrast,
    // describes the third vertex alone.
    EXPECT_EQ(Flag(), GTE_FLAG_C1);
    EXPECT_EQ(S(RD(25)), 0);
    EXPECT_EQ(S(RD(27)), 2048);
    // Each vertex reads RGBC afresh; the CODE byte is RGBC's at the time.
    WD(6, 0x05FFFFFF);
    Nubo_GteCommand(0x118043F);
    EXPECT_EQ(RD(20) >> 24, 5u);
    // Blue is 0xFF * 16 * 2048 >> 12 = 2040, then >> 4 = 0x7F.
    EXPECT_EQ(RD(22), 0x057F0000u);
    Nubo_GteCommand(0xF80416);
    EXPECT_EQ(RD(21) & 0xFF, 255u);
}

} // namespace
