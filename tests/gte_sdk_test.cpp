// SDK geometry library: constant tables, set-up, matrix stack, trigonometry,
// rotation builders, products, square roots, and the transform, projection
// and lighting functions against the raw command sequences.
#include <gtest/gtest.h>

#include <SDL3/SDL_log.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "nubo/gte_regs.h"
#include "nubo/libgte.h"
#include "nubo/libgte_sw_sqrt.h"
#include "nubo/pgxp.h"

namespace {

// Capture fills this list and SdkTest::SetUp empties it before each test of the fixture, so Count
// sees the messages of the current test.
std::vector<std::string> g_log;
void Capture(void *, int, SDL_LogPriority, const char *message) { g_log.push_back(message); }

// Counts the messages that contain text, not its occurrences: each comparison adds 0 or 1, so a
// message that holds it twice still counts once.
int Count(const char *text)
{
    int n = 0;
    for (const std::string &l : g_log) n += l.find(text) != std::string::npos;
    return n;
}

// Packs a pair as the coprocessor keeps it, x in the low half and y in the high half. The mask on
// x is needed because a negative x would otherwise set all of y's bits: XY(5, -2) is 0xFFFE0005.
uint32_t XY(int x, int y) { return ((uint32_t)y << 16) | ((uint32_t)x & 0xFFFF); }

// Data registers go to 0-31 and control registers to 32-63. A register number of 32 or more in a
// failure message is therefore control register n - 32, and FLAG (control 31) is entry 63.
void Snapshot(uint32_t out[64])
{
    for (uint32_t r = 0; r < 32; r++) {
        out[r] = Nubo_GteReadData(r);
        out[32 + r] = Nubo_GteReadControl(r);
    }
}

// 4096 stands for 1.0 in the matrices' fixed-point format. The translation stays zero, so callers
// set only the parts they need.
MATRIX Identity()
{
    MATRIX m = {};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = 4096;
    return m;
}

struct SdkTest : ::testing::Test {
    // The registers, the log and the precise facility are global, so each test starts from
    // all-zero registers, an empty log and integer-only results, whatever ran before it.
    void SetUp() override
    {
        SDL_SetLogOutputFunction(Capture, nullptr);
        g_log.clear();
        g_gte = GteRegisters{};
        Nubo_PgxpSetEnabled(0);
    }
};

// ---------------------------------------------------------------------------
// Tables

TEST_F(SdkTest, SineCosineTable)
{
    // The index is an angle with 4096 steps to a turn. Entry 11 shows the rounding: 4096 sin =
    // 69.1 and 4096 cos = 4095.4 give 69 and 4095.
    struct Spot { int i, s, c; } spots[] = {{0, 0, 4096}, {1, 6, 4096}, {11, 69, 4095}, {1024, 4096, 0}, {2048, 0, -4096}};
    for (const Spot &p : spots) {
        EXPECT_EQ(SinCosTable[p.i].sin, p.s) << p.i;
        EXPECT_EQ(SinCosTable[p.i].cos, p.c) << p.i;
    }
    // Starts at 1 because the mirror of entry 0 would be index 4096, a whole turn on. The bound of
    // 0.5 below means each entry is the nearest integer.
    for (int i = 1; i < 4096; i++) {
        EXPECT_EQ(SinCosTable[4096 - i].sin, -SinCosTable[i].sin) << i;
        EXPECT_EQ(SinCosTable[4096 - i].cos, SinCosTable[i].cos) << i;
        const double a = 2 * M_PI * i / 4096;
        EXPECT_LE(std::fabs(SinCosTable[i].sin - 4096 * std::sin(a)), 0.5) << i;
        EXPECT_LE(std::fabs(SinCosTable[i].cos - 4096 * std::cos(a)), 0.5) << i;
    }
}

TEST_F(SdkTest, RootAndArcTangentTables)
{
    const int16_t sq_head[] = {4096, 4127, 4159, 4190, 4222}, sq_tail[] = {8127, 8143, 8159, 8175};
    for (int i = 0; i < 5; i++) EXPECT_EQ(SquareRootTable[i], sq_head[i]);
    for (int i = 0; i < 4; i++) EXPECT_EQ(SquareRootTable[188 + i], sq_tail[i]);
    const int16_t inv_head[] = {4096, 4064, 4033, 4003};
    for (int i = 0; i < 4; i++) EXPECT_EQ(InvSqrtTable[i], inv_head[i]);
    EXPECT_EQ(InvSqrtTable[191], 2052);
    // Both tables cover ratios from 64/64 to 255/64, just under 4, and round down. Entry 1 of the
    // root table is 4096 sqrt(65/64) = 4127.9, stored as 4127 and not 4128.
    for (int i = 0; i < 192; i++) {
        EXPECT_EQ(SquareRootTable[i], (int)std::floor(4096 * std::sqrt((i + 64) / 64.0))) << i;
        EXPECT_EQ(InvSqrtTable[i], (int)std::floor(4096 * std::sqrt(64.0 / (64 + i)))) << i;
    }
    EXPECT_EQ(ArcTanTable[0], 0);
    EXPECT_EQ(ArcTanTable[1], 1);
    EXPECT_EQ(ArcTanTable[2], 2);
    EXPECT_EQ(ArcTanTable[3], 2);
    EXPECT_EQ(ArcTanTable[512], 302);
    EXPECT_EQ(ArcTanTable[1023], 512);
    EXPECT_EQ(ArcTanTable[1024], 512);
    // The arc tangent table is not plain rounding: some entries lie one above the nearest integer.
    // Entry 2 is 1.27 exactly but holds 2. Counting such entries pins how many there are, which
    // the either-or check in the loop would let drift.
    int raised = 0;
    for (int i = 0; i <= 1024; i++) {
        if (i) {
            EXPECT_GE(ArcTanTable[i], ArcTanTable[i - 1]) << "monotone at " << i;
        }
        const long nearest = std::lround(std::atan(i / 1024.0) * 2048 / M_PI);
        EXPECT_TRUE(ArcTanTable[i] == nearest || ArcTanTable[i] == nearest + 1) << i;
        raised += ArcTanTable[i] == nearest + 1;
    }
    EXPECT_EQ(raised, 189);
}

// ---------------------------------------------------------------------------
// Trigonometry

TEST_F(SdkTest, SineCosineAndArcTangent)
{
    // Angles wrap at 4096 in both directions: 4097 acts as 1, and -4097 as -1. INT32_MIN is a
    // multiple of 4096 and so acts as 0, while INT32_MAX is one short of a multiple and acts as
    // -1.
    struct Case { int32_t a, sin, cos; } cases[] = {
        {1024, 4096, 0}, {-1024, -4096, 0}, {2048, 0, -4096}, {4097, 6, 4096}, {-1, -6, 4096}, {-4097, -6, 4096},
        {INT32_MIN, 0, 4096}, {INT32_MAX, -6, 4096},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(rsin(c.a), c.sin) << c.a;
        EXPECT_EQ(rcos(c.a), c.cos) << c.a;
    }
    // The result runs over (-2048, 2048], with 1024 for a quarter turn, and (0, 0) gives 0. The
    // huge arguments catch an implementation that scales or negates in 32 bits: neither 2^30 x
    // 1024 nor -INT32_MIN fits there.
    struct Atan { int32_t y, x, a; } atans[] = {
        {0, 5, 0}, {5, 5, 512}, {-5, 0, -1024}, {1, 0, 1024}, {0, -1, 2048}, {-1, -1, -1536}, {0, 0, 0},
        {1 << 30, 1 << 30, 512}, {INT32_MIN, 0, -1024}, {0, INT32_MIN, 2048}, {INT32_MAX, INT32_MIN, 1536},
    };
    for (const Atan &c : atans) EXPECT_EQ(ratan2(c.y, c.x), c.a) << c.y << "," << c.x;
    // Angles come back from their own sine and cosine, also for large radii.
    for (int a = -2047; a <= 2048; a++) {
        // The range leaves out -2048 because half a turn comes back as +2048. At radius 1000,
        // dropping the fraction of a coordinate can move the angle by about 0.65 units, which
        // together with the table's own rounding is why the tolerance is 2.
        for (int64_t r : {1000, 100000, 40000000}) {
            const int32_t y = (int32_t)(r * std::sin(2 * M_PI * a / 4096));
            const int32_t x = (int32_t)(r * std::cos(2 * M_PI * a / 4096));
            EXPECT_NEAR(ratan2(y, x), a, 2) << a << " r " << r;
        }
    }
}

// ---------------------------------------------------------------------------
// Set-up and the matrix stack

TEST_F(SdkTest, SetUpCalls)
{
    InitGeom();
    // 341 is 4096 / 12 and 256 is 4096 / 16, both rounded down: the weights that turn a sum of
    // three or four depths into a quarter of their mean.
    EXPECT_EQ(Nubo_GteReadControl(29), 341u);
    EXPECT_EQ(Nubo_GteReadControl(30), 256u);
    EXPECT_EQ(Nubo_GteReadControl(26), 1000u);
    EXPECT_EQ(Nubo_GteReadControl(27), 0xFFFFEF9Eu);
    EXPECT_EQ(Nubo_GteReadControl(28), 0x1400000u);
    // Only the low 16 bits of an argument count, with their sign: 0x12345 arrives as 0x2345 and -5
    // stays -5. SetGeomScreen below cuts 0x10200 to 0x200 in the same way.
    SetGeomOffset(0x12345, -5);
    EXPECT_EQ(g_gte.ofx, 0x2345);
    EXPECT_EQ(g_gte.ofy, -5);
    SetGeomScreen(0x10200);
    EXPECT_EQ(g_gte.h, 0x200);
    SetFogNear(20000, 290);
    // The value equals -320 x 20000 / 290 = -22068.97 with the fraction dropped. The offset in
    // control 28 does not depend on the distance, so it keeps the value InitGeom gave it.
    EXPECT_EQ((int32_t)Nubo_GteReadControl(27), -22068);
    EXPECT_EQ(Nubo_GteReadControl(28), 0x1400000u);
    SetFogNear(20000, 0); // a zero distance is refused, not divided by
    EXPECT_EQ((int32_t)Nubo_GteReadControl(27), -22068);
    // Colour components enter their registers times 16: 255 becomes 4080, 1 becomes 16, and the
    // far colour's 200 becomes 3200.
    SetBackColor(255, 1, 0);
    EXPECT_EQ(Nubo_GteReadControl(13), 255u << 4);
    EXPECT_EQ(Nubo_GteReadControl(14), 16u);
    SetFarColor(200, 100, 0);
    EXPECT_EQ(Nubo_GteReadControl(21), 3200u);
    MATRIX m;
    // The elements 1 to 9 are all different, so a swapped or transposed one shows. Two elements
    // share a word, the first in the low half (0x00020001), and the ninth has the last word of its
    // block to itself: control 4, 12 or 20.
    for (int i = 0; i < 9; i++) m.m[i / 3][i % 3] = (int16_t)(i + 1);
    m.t[0] = 7;
    m.t[1] = 8;
    m.t[2] = 9;
    SetRotMatrix(&m);
    EXPECT_EQ(Nubo_GteReadControl(0), 0x00020001u);
    EXPECT_EQ(Nubo_GteReadControl(5), 0u) << "translation untouched";
    SetTransMatrix(&m);
    EXPECT_EQ(Nubo_GteReadControl(7), 9u);
    SetLightMatrix(&m);
    SetColorMatrix(&m);
    EXPECT_EQ(Nubo_GteReadControl(12), 9u);
    EXPECT_EQ(Nubo_GteReadControl(20), 9u);
    EXPECT_EQ(Nubo_GteReadControl(13), 255u << 4) << "back colour untouched";
    // set_fog_near_far writes both coefficients through the registers.
    // Fog from 1000 to 5000 at H = 290: DQA = -1103, DQB close to 0x1400000.
    set_fog_near_far(1000, 5000, 290);
    // With near 1000 and far 5000, far / (far - near) is 1.25. That gives -1.25 x 1000 x 256 / 290
    // = -1103.4 here, and 1.25 x 2^24 = 20971520 for the offset below, where a difference of 1 is
    // allowed for rounding.
    EXPECT_EQ((int32_t)Nubo_GteReadControl(27), -1103);
    EXPECT_NEAR((double)(int32_t)Nubo_GteReadControl(28), 20971520.0, 1.0);
    set_fog_near_far(0, 0, 0); // degenerate input: no crash, defined values
}

TEST_F(SdkTest, MatrixStackLimits)
{
    MATRIX m = Identity();
    m.t[2] = 1234;
    SetRotMatrix(&m);
    SetTransMatrix(&m);
    // SetUp does not touch the matrix stack, so the test empties it itself, and does so again at
    // the end for whatever runs next.
    MatrixStack.depth = 0;
    PopMatrix();
    EXPECT_EQ(Count("Can't pop matrix,stack is empty!"), 1);
    EXPECT_EQ(g_gte.rt.m[0][0], 4096);
    // Each push stores its own number in t[0]. Pushes 0 to 19 fill the stack and push 20 is
    // refused with a message, so the register holds 20 while the top entry holds 19. The pop below
    // must therefore bring back 19.
    for (int i = 0; i < 21; i++) {
        g_gte.rt.t[0] = i;
        PushMatrix();
    }
    EXPECT_EQ(Count("Can't push matrix,stack(max 20) is full!"), 1);
    EXPECT_EQ(MatrixStack.depth, 20);
    PopMatrix();
    EXPECT_EQ(g_gte.rt.t[0], 19);
    EXPECT_EQ(g_gte.rt.t[2], 1234);
    MatrixStack.depth = 0;
}

// ---------------------------------------------------------------------------
// Rotation builders and products

void Axis(int axis, int a, double out[3][3])
{
    // The reference uses the library's own sine and cosine, so the comparisons measure the error
    // of the matrix products and not that of the table.
    const double s = rsin(a) / 4096.0, c = rcos(a) / 4096.0;
    double r[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    if (axis == 0) { r[1][1] = c; r[1][2] = -s; r[2][1] = s; r[2][2] = c; }
    if (axis == 1) { r[0][0] = c; r[0][2] = s; r[2][0] = -s; r[2][2] = c; }
    if (axis == 2) { r[0][0] = c; r[0][1] = -s; r[1][0] = s; r[1][1] = c; }
    memcpy(out, r, sizeof r);
}

void Mul(const double a[3][3], const double b[3][3], double out[3][3])
{
    // The sum is built in a local array so that out may be one of the inputs, as in Mul(p, b.f3,
    // p) below. Writing straight to out would spoil elements still to be read.
    double t[3][3] = {};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            for (int k = 0; k < 3; k++) t[i][j] += a[i][k] * b[k][j];
    memcpy(out, t, sizeof t);
}

TEST_F(SdkTest, RotationBuilders)
{
    MATRIX m = {};
    SVECTOR r = {0, 0, 0, 0};
    RotMatrix(&r, &m);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) EXPECT_EQ(m.m[i][j], i == j ? 4096 : 0);
    r = {0, 1024, 0, 0};
    RotMatrix(&r, &m);
    EXPECT_EQ(m.m[0][2], 4096);
    EXPECT_EQ(m.m[2][0], -4096);
    EXPECT_EQ(m.m[0][0], 0);
    EXPECT_EQ(m.m[2][2], 0);
    MATRIX z = Identity();
    z.t[1] = 77;
    RotMatrixZ(1024, &z);
    const int16_t want[3][3] = {{0, -4096, 0}, {4096, 0, 0}, {0, 0, 4096}};
    EXPECT_EQ(0, memcmp(z.m, want, sizeof want));
    EXPECT_EQ(z.t[1], 77);
    // Each builder is its product of single-axis rotations, to a few units.
    for (int k = 0; k < 300; k++) {
        // The three multipliers spread the angles without a random source. The remainder keeps the
        // sign of its left operand, so vz runs from -4095 to 0 while vx takes both signs: k = 1
        // gives (-1951, 389, -1031).
        SVECTOR a = {(int16_t)(k * 97 % 4096 - 2048), (int16_t)(k * 389 % 4096), (int16_t)(-k * 1031 % 4096), 0};
        double x[3][3], y[3][3], zz[3][3], p[3][3];
        Axis(0, a.vx, x);
        Axis(1, a.vy, y);
        Axis(2, a.vz, zz);
        // The factors stand in the order they are multiplied, left to right: RotMatrix is X x Y x
        // Z, and the other two names spell their own order.
        struct Builder { MATRIX *(*fn)(SVECTOR *, MATRIX *); const double (*f1)[3], (*f2)[3], (*f3)[3]; } builders[] = {
            {RotMatrix, x, y, zz}, {RotMatrixYXZ, y, x, zz}, {RotMatrixZYX, zz, y, x}};
        for (const Builder &b : builders) {
            Mul(b.f1, b.f2, p);
            Mul(p, b.f3, p);
            b.fn(&a, &m);
            for (int i = 0; i < 3; i++)
                for (int j = 0; j < 3; j++) ASSERT_NEAR(m.m[i][j], 4096 * p[i][j], 4.0) << k << " " << i << j;
        }
        // In-place rotations: R(a) x m.
        MATRIX in = m;
        // The reference starts from the matrix as stored, already rounded by the last builder of
        // the loop above. Only the error of the in-place rotation itself is left to measure, hence
        // the tighter bound of 3.
        double mm[3][3], want_p[3][3];
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++) mm[i][j] = in.m[i][j] / 4096.0;
        MATRIX *(*inplace[3])(int32_t, MATRIX *) = {RotMatrixX, RotMatrixY, RotMatrixZ};
        for (int axis = 0; axis < 3; axis++) {
            MATRIX t = in;
            inplace[axis](a.vx, &t);
            double ax[3][3];
            Axis(axis, a.vx, ax);
            Mul(ax, mm, want_p);
            for (int i = 0; i < 3; i++)
                for (int j = 0; j < 3; j++) ASSERT_NEAR(t.m[i][j], 4096 * want_p[i][j], 3.0) << axis;
        }
    }
}

TEST_F(SdkTest, MatrixProducts)
{
    MATRIX a = Identity(), b = Identity();
    a.t[0] = 5;
    // FLAG starts with its bits set so that the zero read back below proves that MulMatrix clears
    // it rather than leaving it alone.
    Nubo_GteWriteControl(31, 0xFFFFFFFF);
    MulMatrix(&a, &b);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) EXPECT_EQ(a.m[i][j], i == j ? 4096 : 0);
    EXPECT_EQ(a.t[0], 5);
    // The columns of b go through the registers one after another and the third comes last, so V0
    // and the MAC registers keep the third column's input and result. FLAG likewise tells of that
    // column alone.
    EXPECT_EQ(Nubo_GteReadData(0), 0u);
    EXPECT_EQ(Nubo_GteReadData(1), 4096u);
    EXPECT_EQ((int32_t)Nubo_GteReadData(27), 4096);
    EXPECT_EQ(Nubo_GteReadData(25), 0u);
    EXPECT_EQ(Nubo_GteReadControl(31), 0u);
    EXPECT_EQ(Nubo_GteReadControl(0), 0u) << "the rotation registers are untouched";
    // 40,000 in column 3 clamps with its flag; in column 1 without.
    a = Identity();
    b = Identity();
    a.m[0][0] = 10000;
    b.m[0][2] = 16384; // 10000 * 16384 >> 12 = 40,000
    MulMatrix(&a, &b);
    EXPECT_EQ(a.m[0][2], 32767);
    EXPECT_EQ((int32_t)Nubo_GteReadData(25), 40000);
    EXPECT_EQ(Nubo_GteReadData(9), 32767u);
    EXPECT_EQ(Nubo_GteReadControl(31), GTE_FLAG_B1 | GTE_FLAG_ERROR);
    a = Identity();
    b = Identity();
    a.m[2][2] = 10000;
    b.m[2][2] = 16384;
    MulMatrix(&a, &b);
    EXPECT_EQ(Nubo_GteReadControl(31), GTE_FLAG_B3) << "bit 31 only for rows 1 and 2";
    a = Identity();
    b = Identity();
    a.m[0][0] = 10000;
    b.m[0][0] = 16384;
    MulMatrix(&a, &b);
    EXPECT_EQ(a.m[0][0], 32767);
    EXPECT_EQ(Nubo_GteReadControl(31), 0u);
    // ScaleMatrix: columns by the vector's components.
    MATRIX s = Identity();
    // The off-diagonal element tells scaling by columns from scaling by rows: column 1 takes 2048,
    // giving -2048, whereas row 2 would take 8192 and give -8192.
    s.m[1][0] = -4096;
    VECTOR v = {2048, 8192, -4096, 0};
    ScaleMatrix(&s, &v);
    EXPECT_EQ(s.m[0][0], 2048);
    EXPECT_EQ(s.m[1][0], -2048);
    EXPECT_EQ(s.m[1][1], 8192);
    EXPECT_EQ(s.m[2][2], -4096);
    // ComposeMatrix: rotation product and translation m0.t + m0 x m1.t.
    MATRIX c0 = {}, c1 = Identity(), out;
    // c0 swaps x and y and doubles z, so it turns the translation (1, 2, 3) into (2, 1, 6). Adding
    // (10, 20, 30) gives the (12, 21, 36) expected below.
    c0.m[0][1] = 4096;
    c0.m[1][0] = 4096;
    c0.m[2][2] = 8192;
    c0.t[0] = 10;
    c0.t[1] = 20;
    c0.t[2] = 30;
    c1.t[0] = 1;
    c1.t[1] = 2;
    c1.t[2] = 0x10003; // the vector enters as 16 bits: 3
    ComposeMatrix(&c0, &c1, &out);
    EXPECT_EQ(out.t[0], 12);
    EXPECT_EQ(out.t[1], 21);
    EXPECT_EQ(out.t[2], 36);
    EXPECT_EQ(out.m[0][1], 4096);
    EXPECT_EQ(Nubo_GteReadData(1), 3u);
    // TransposeMatrix leaves the destination's translation.
    MATRIX t = {};
    t.t[2] = 99;
    TransposeMatrix(&c0, &t);
    EXPECT_EQ(t.m[0][1], c0.m[1][0]);
    EXPECT_EQ(t.m[2][2], 8192);
    EXPECT_EQ(t.t[2], 99);
    TransposeMatrix(&c0, &c0);
    EXPECT_EQ(c0.m[1][0], 4096);
}

TEST_F(SdkTest, SquareRoots)
{
    // The root is only as fine as its table. INT32_MAX falls in the entry for 127/64, which holds
    // 5769, and 5769 x 32768 / 4096 = 46152, where the true root is about 46341.
    struct Case { int32_t a, root0; } cases[] = {
        {0, 0}, {1, 1}, {4, 2}, {100, 10}, {INT32_MAX, 46152}, {65536, 256}, {3, 1}, {1 << 30, 32768},
    };
    for (const Case &c : cases) EXPECT_EQ(SquareRoot0(c.a), c.root0) << c.a;
    // Argument and result both have 12 fraction bits: 16384 is 4.0 and its root 8192 is 2.0.
    EXPECT_EQ(SquareRoot12(4096), 4096);
    EXPECT_EQ(SquareRoot12(16384), 8192);
    // The tripling reaches every magnitude in few steps. The last value tested is 581,130,730, and
    // the step after it gives 1,743,392,197, which ends the loop and still fits in 32 bits.
    for (int32_t a = 1; a < INT32_MAX / 3; a = a * 3 + 7) {
        const double exact = std::sqrt((double)a);
        EXPECT_NEAR(SquareRoot0(a), exact, exact / 64 + 1) << a;
    }
    EXPECT_EQ(SquareRoot0(-1), 0);
    EXPECT_EQ(Count("SquareRoot0(-1) negative value"), 1);
    SquareRoot0(-5);
    SquareRoot0(INT32_MIN);
    SquareRoot12(-100);
    EXPECT_EQ(Count("negative value"), 2) << "said once per function";
    EXPECT_LE(Count("out of bounds"), 2);
}

// ---------------------------------------------------------------------------
// Transform, projection and lighting functions

struct ProjTest : SdkTest {
    void SetUp() override
    {
        // The base set-up must come first because it zeroes the registers that the calls below
        // fill. Afterwards a vertex sits at depth 2000 + vz, and the view axis meets the screen at
        // (160, 120).
        SdkTest::SetUp();
        InitGeom();
        SetGeomOffset(160, 120);
        MATRIX m = Identity();
        m.t[2] = 2000;
        SetRotMatrix(&m);
        SetTransMatrix(&m);
    }
};

TEST_F(ProjTest, AveragesAndBackFaces)
{
    SVECTOR v[4] = {{0, 0, 0, 0}, {100, 0, 100, 0}, {0, 100, 200, 0}, {100, 100, 300, 0}};
    uint32_t s[4] = {0xAAAA, 0xBBBB, 0xCCCC, 0xDDDD};
    int32_t p = -1, flag = -1, otz = -1;
    const int32_t z4 = RotAverage4(&v[0], &v[1], &v[2], &v[3], &s[0], &s[1], &s[2], &s[3], &p, &flag);
    // The four depths add up to 8600, and 256 x 8600 / 4096 = 537.5 is cut to 537. The fourth
    // vertex is projected after the other three, so the depth registers 16-19 then hold all four
    // in order.
    EXPECT_EQ(z4, (256 * (2000 + 2100 + 2200 + 2300)) >> 12);
    for (int k = 0; k < 4; k++) EXPECT_EQ(Nubo_GteReadData(16 + k), 2000u + 100 * k);
    EXPECT_EQ(s[0], XY(160, 120));
    // A back-facing triangle: area <= 0, nothing written.
    uint32_t b[3] = {1, 2, 3};
    p = flag = otz = -7;
    // Swapping the last two vertices turns the triangle round, so the area changes sign. The
    // outputs start with recognisable values to show which of them the early return leaves alone.
    const int32_t area = RotAverageNclip3(&v[0], &v[2], &v[1], &b[0], &b[1], &b[2], &p, &otz, &flag);
    EXPECT_LE(area, 0);
    EXPECT_EQ(b[0], 1u);
    EXPECT_EQ(b[2], 3u);
    EXPECT_EQ(p, -7);
    EXPECT_EQ(otz, -7);
    EXPECT_EQ(flag, (int32_t)GTE_FLAG_H); // the transformation's FLAG: IR0 clamped at 0
    EXPECT_EQ((int32_t)Nubo_GteReadData(24), area);
    // Front-facing: everything written.
    EXPECT_GT(RotAverageNclip3(&v[0], &v[1], &v[2], &b[0], &b[1], &b[2], &p, &otz, &flag), 0);
    EXPECT_EQ(b[0], XY(160, 120));
    EXPECT_EQ(otz, (341 * (2000 + 2100 + 2200)) >> 12);
    // AverageZ3/4: the depths, MAC0 and the unsaturated quotient.
    EXPECT_EQ(AverageZ3(1200, 1200, 1200), 299);
    EXPECT_EQ(Nubo_GteReadData(19), 1200u);
    Nubo_GteWriteControl(30, 0xFFFF); // ZSF4 = -1
    // The weight is read as signed 16 bits, so the sum is -4096 and the quotient -1. The function
    // returns that as it is, while the OTZ register clamps it to 0 and FLAG records the clamp in
    // bit 18 and the summary bit 31.
    EXPECT_EQ(AverageZ4(4096, 0, 0, 0), -1);
    EXPECT_EQ(Nubo_GteReadData(7), 0u);
    EXPECT_EQ(Nubo_GteReadControl(31), 0x80040000u);
}

TEST_F(ProjTest, ColoursVectorsAndTransforms)
{
    SetFarColor(200, 100, 0);
    CVECTOR c = {100, 100, 100, 0x3C}, out = {};
    // 2048 is half way to the far colour: 100 moves to 150 towards 200, stays at 100, and falls to
    // 50 towards 0. The fourth byte passes through unchanged.
    DpqColor(&c, 2048, &out);
    EXPECT_EQ(out.r, 150);
    EXPECT_EQ(out.g, 100);
    EXPECT_EQ(out.b, 50);
    EXPECT_EQ(out.cd, 0x3C);
    // NormalColorCol: light straight on, full colour matrix, half grey.
    MATRIX l = {};
    l.m[0][0] = 4096;
    SetLightMatrix(&l);
    MATRIX cm = {};
    cm.m[0][0] = cm.m[1][0] = cm.m[2][0] = 4096;
    SetColorMatrix(&cm);
    // Without a back colour the light comes from the matrices alone. The normal of length 0.5
    // along the first light gives 0.5 in every channel, which halves (128, 64, 32) to (64, 32,
    // 16).
    SetBackColor(0, 0, 0);
    SVECTOR n = {2048, 0, 0, 0};
    CVECTOR grey = {128, 64, 32, 0x30};
    NormalColorCol(&n, &grey, &out);
    EXPECT_EQ(out.r, 64);
    EXPECT_EQ(out.g, 32);
    EXPECT_EQ(out.b, 16);
    EXPECT_EQ(Nubo_GteReadData(0), 2048u) << "the normal stays in V0";
    // A depth factor of 4096 gives the far colour itself, and 0 further down gives the lit colour
    // with no fog.
    NormalColorDpq(&n, &grey, 4096, &out);
    EXPECT_EQ(out.r, 200);
    EXPECT_EQ(out.g, 100);
    EXPECT_EQ(out.b, 0);
    NormalColorDpq(&n, &grey, 0, &out);
    EXPECT_EQ(out.r, 64);
    // Vector normalisation, exactly. (0, -300, 400): s = 250,000, n = 14,
    // i = (250,000 >> 10) - 64 = 180, f = floor(4096 sqrt(64 / 244)) = 2097,
    // k = 8: -300 x 2097 >> 8 = -2458 (the shift rounds down), 400 x 2097 >> 8 = 3276.
    struct Norm { int16_t x, y, z; int16_t ox, oy, oz; } norms[] = {
        {0, 0, 0, 0, 0, 0}, {4096, 0, 0, 4096, 0, 0}, {100, 0, 0, 4098, 0, 0}, {0, -300, 400, 0, -2458, 3276},
    };
    // (100, 0, 0) comes out longer than 4096 because the table index is rounded down: s = 10,000
    // uses the entry for 64 / 156, which holds 2623, and 100 x 2623 >> 6 = 4098. A zero vector
    // must give zero.
    for (const Norm &k : norms) {
        SCOPED_TRACE(k.y);
        // The output starts as ones so that the zero vector's result has to be written and cannot
        // merely be left over.
        SVECTOR in = {k.x, k.y, k.z, 0}, o = {1, 1, 1, 0};
        VectorNormalSS(&in, &o);
        EXPECT_EQ(o.vx, k.ox);
        EXPECT_EQ(o.vy, k.oy);
        EXPECT_EQ(o.vz, k.oz);
        VECTOR li = {k.x, k.y, k.z, 0}, lo;
        VectorNormal(&li, &lo);
        EXPECT_EQ(lo.vx, k.ox);
        EXPECT_EQ(lo.vy, k.oy);
        EXPECT_EQ(lo.vz, k.oz);
    }
    // Rotation and translation; ApplyMatrix touches no register.
    SVECTOR v = {10, 20, 30, 0};
    VECTOR r;
    int32_t flag = -1;
    RotTrans(&v, &r, &flag);
    EXPECT_EQ(r.vz, 2030);
    EXPECT_EQ(flag, 0);
    MATRIX half = {};
    half.m[0][0] = half.m[1][1] = half.m[2][2] = 2048;
    uint32_t before[64], after[64];
    Snapshot(before);
    ApplyMatrix(&half, &v, &r);
    EXPECT_EQ(r.vx, 5);
    EXPECT_EQ(r.vz, 15);
    // This one takes its matrix from the rotation registers, here the identity. It runs before the
    // second snapshot, so the comparison below covers it as well.
    ApplyRotMatrix(&v, &r);
    EXPECT_EQ(r.vy, 20);
    Snapshot(after);
    EXPECT_EQ(0, memcmp(before, after, sizeof before));
    // Outer products.
    VECTOR a = {4096, 0, 0, 0}, b = {0, 4096, 0, 0}, o;
    OuterProduct12(&a, &b, &o);
    EXPECT_EQ(o.vz, 4096);
    OuterProduct0(&a, &b, &o);
    EXPECT_EQ(o.vz, 4096 * 4096);
    // Without the shift by 12 the product is 16,777,216. MAC3 holds it, but IR3 does not and
    // clamps to 32767, which raises the flag checked next.
    EXPECT_EQ(Nubo_GteReadData(11), 32767u);
    EXPECT_EQ(Nubo_GteReadControl(31), GTE_FLAG_B3) << "bit 22 is not summarised";
}

TEST_F(ProjTest, RegisterMacros)
{
    SVECTOR v3[3] = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}};
    gte_ldv3c(v3);
    EXPECT_EQ(Nubo_GteReadData(4), XY(7, 8));
    VECTOR lv = {0x10005, -2, 3, 0};
    // The 32-bit components are cut to 16 bits on their way into V0, so 0x10005 becomes 5.
    // gte_ldopv2 instead hands over whole words, and -2 keeps all its sign bits.
    gte_ldlv0(&lv);
    EXPECT_EQ(Nubo_GteReadData(0), XY(5, -2));
    gte_ldopv2(&lv);
    EXPECT_EQ(Nubo_GteReadData(10), 0xFFFFFFFEu);
    gte_rtv0();
    VECTOR out;
    gte_stlvnl(&out);
    EXPECT_EQ(out.vx, 5);
    EXPECT_EQ(out.vy, -2);
    gte_rtv0tr();
    // The only difference from gte_rtv0 is the translation: z is 3 without it and 2003 with it.
    gte_stlvnl(&out);
    EXPECT_EQ(out.vz, 2003);
    VECTOR op = {0x10000 | 4096, 4096, 4096, 0};
    gte_ldopv1(&op);
    // The word goes in whole, bit 16 included, although the register packs two matrix elements:
    // nothing is masked for the caller.
    EXPECT_EQ(Nubo_GteReadControl(0), (uint32_t)op.vx);
    uint32_t w[4];
    Nubo_GteCommand(0x280030);
    gte_stsxy3(&w[0], &w[1], &w[2]);
    gte_stsxyp(&w[3]);
    EXPECT_EQ(w[2], w[3]);
    gte_stsz4c(w);
    EXPECT_EQ(w[3], Nubo_GteReadData(19));
    uint32_t zo;
    gte_stszotz(&zo);
    EXPECT_EQ(zo, Nubo_GteReadData(19) >> 2);
    // Primitive words after the 16-byte header.
    uint32_t prim[4 + 9] = {};
    gte_stsxy3_gt3(prim);
    // A vertex of this primitive takes three words with the screen pair in the second, so the
    // pairs lie at words 1, 4 and 7 after the header.
    EXPECT_EQ(prim[4 + 1], Nubo_GteReadData(12));
    EXPECT_EQ(prim[4 + 7], Nubo_GteReadData(14));
    Nubo_GteWriteData(20, 0x30000011);
    Nubo_GteWriteData(21, 0x00332211);
    Nubo_GteWriteData(22, 0xFF000033);
    POLY_G3 g3 = {};
    // The colours are stored as whole words, so the top byte of each goes along: the first one's
    // becomes the primitive's code, 0x30, and the third one's lands in pad2.
    StoreColorFifoG3(&g3);
    EXPECT_EQ(g3.code, 0x30);
    EXPECT_EQ(g3.g1, 0x22);
    EXPECT_EQ(g3.b1, 0x33);
    EXPECT_EQ(g3.r2, 0x33);
    EXPECT_EQ(g3.pad2, 0xFF);
    POLY_GT4 gt4 = {};
    StoreColorFifoGT4(&gt4);
    EXPECT_EQ(gt4.r1, 0x11);
    // The queue has three colours for four vertices, so the last vertex keeps the zero it was
    // initialised with.
    EXPECT_EQ(gt4.r3, 0);
    EXPECT_EQ(gte_stflg(), Nubo_GteReadControl(31));
}

// ---------------------------------------------------------------------------
// Random equivalences

struct Rng {
    uint64_t s;
    uint32_t Next()
    {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        // The high half is returned because the low bits of such a generator repeat after short
        // periods, which would show in the remainders taken by Range.
        return (uint32_t)(s >> 32);
    }
    // Both ends are included, so the divisor is hi - lo + 1, for instance 6001 for -3000 to 3000.
    // That span must fit in an int32_t.
    int32_t Range(int32_t lo, int32_t hi) { return lo + (int32_t)(Next() % (uint32_t)(hi - lo + 1)); }
};

// A screen pair with both coordinates in [-low, high]; y is drawn first, in
// a fixed order rather than the compiler's order of a call's arguments.
uint32_t RandomXY(Rng &r, int32_t low, int32_t high)
{
    const int32_t y = r.Range(-low, high), x = r.Range(-low, high);
    return XY(x, y);
}

void RandomScene(Rng &r)
{
    // Noise goes into all registers first, and the writes below then replace those that must be
    // plausible for a projection. In the opposite order the noise would win.
    for (uint32_t reg = 0; reg < 32; reg++) {
        Nubo_GteWriteData(reg, r.Next());
        Nubo_GteWriteControl(reg, r.Next());
    }
    for (uint32_t reg = 0; reg < 5; reg++)
        Nubo_GteWriteControl(reg, RandomXY(r, 4096, 4096));
    Nubo_GteWriteControl(5, (uint32_t)r.Range(-3000, 3000));
    Nubo_GteWriteControl(6, (uint32_t)r.Range(-3000, 3000));
    Nubo_GteWriteControl(7, (uint32_t)r.Range(-500, 9000));
    Nubo_GteWriteControl(26, (uint32_t)r.Range(100, 1200));
    // The screen centre has 16 fraction bits, so the shift makes it a whole pixel. The depth
    // weights further down may be negative, which also brings out the clamp of OTZ at 0.
    Nubo_GteWriteControl(24, (uint32_t)r.Range(0, 320) << 16);
    Nubo_GteWriteControl(25, (uint32_t)r.Range(0, 240) << 16);
    Nubo_GteWriteControl(29, (uint32_t)r.Range(-100, 500));
    Nubo_GteWriteControl(30, (uint32_t)r.Range(-100, 500));
}

SVECTOR RandomVertex(Rng &r)
{
    // Braces evaluate their initialisers from left to right, so x, y and z are drawn in a fixed
    // order and the seed gives the same vertices with every compiler.
    return SVECTOR{(int16_t)r.Range(-3000, 3000), (int16_t)r.Range(-3000, 3000), (int16_t)r.Range(-3000, 3000), 0};
}

void LoadV(uint32_t k, const SVECTOR &v)
{
    Nubo_GteWriteData(2 * k, XY(v.vx, v.vy));
    Nubo_GteWriteData(2 * k + 1, (uint32_t)v.vz);
}

TEST(SdkRandom, FunctionsEqualRawCommandSequences)
{
    Rng r{42};
    Nubo_PgxpSetEnabled(0);
    GteRegisters start;
    uint32_t sdk[64], raw[64];
    int front = 0;
    for (int i = 0; i < 20000; i++) {
        RandomScene(r);
        // Both runs must begin with identical registers, leftovers and FLAG included, since all 64
        // are compared afterwards. The library call goes first, and its registers are captured
        // before this copy is put back.
        memcpy(&start, &g_gte, sizeof start);
        SVECTOR v[4] = {RandomVertex(r), RandomVertex(r), RandomVertex(r), RandomVertex(r)};
        uint32_t s[4] = {}, rs[4] = {};
        int32_t p = 0, flag = 0, otz = 0, result = 0, raw_result = 0, raw_flag = 0;
        const int which = i % 8;
        switch (which) {
        case 0: result = RotTransPers(&v[0], &s[0], &p, &flag); break;
        case 1: result = RotTransPers3(&v[0], &v[1], &v[2], &s[0], &s[1], &s[2], &p, &flag); break;
        case 2: result = RotTransPers4(&v[0], &v[1], &v[2], &v[3], &s[0], &s[1], &s[2], &s[3], &p, &flag); break;
        case 3: result = RotAverage3(&v[0], &v[1], &v[2], &s[0], &s[1], &s[2], &p, &flag); break;
        case 4: result = RotAverage4(&v[0], &v[1], &v[2], &v[3], &s[0], &s[1], &s[2], &s[3], &p, &flag); break;
        case 5: result = RotAverageNclip3(&v[0], &v[1], &v[2], &s[0], &s[1], &s[2], &p, &otz, &flag); break;
        case 6:
            result = RotAverageNclip4(&v[0], &v[1], &v[2], &v[3], &s[0], &s[1], &s[2], &s[3], &p, &otz, &flag);
            break;
        case 7: {
            s[0] = RandomXY(r, 1024, 1023);
            s[1] = RandomXY(r, 1024, 1023);
            s[2] = RandomXY(r, 1024, 1023);
            result = NormalClip(s[0], s[1], s[2]);
            break;
        }
        }
        Snapshot(sdk);
        memcpy(&g_gte, &start, sizeof start);
        // The same work as raw commands.
        if (which == 0) {
            LoadV(0, v[0]);
            Nubo_GteCommand(0x180001);
            rs[0] = Nubo_GteReadData(14);
            raw_flag = (int32_t)Nubo_GteReadControl(31);
            raw_result = (int32_t)(Nubo_GteReadData(19) >> 2);
        } else if (which <= 4) {
            for (uint32_t k = 0; k < 3; k++) LoadV(k, v[k]);
            Nubo_GteCommand(0x280030);
            raw_flag = (int32_t)Nubo_GteReadControl(31);
            // The screen pairs must be read before the fourth vertex is projected, because that
            // command moves the queue on and pushes the first one out.
            for (uint32_t k = 0; k < 3; k++) rs[k] = Nubo_GteReadData(12 + k);
            raw_result = (int32_t)(Nubo_GteReadData(19) >> 2);
            if (which == 2 || which == 4) {
                LoadV(0, v[3]);
                Nubo_GteCommand(0x180001);
                rs[3] = Nubo_GteReadData(14);
                // Each command replaces FLAG, so the flags of both projections are combined by
                // hand to match what the function reports.
                raw_flag |= (int32_t)Nubo_GteReadControl(31);
                raw_result = (int32_t)(Nubo_GteReadData(19) >> 2);
            }
            if (which == 3 || which == 4) {
                Nubo_GteCommand(which == 3 ? 0x158002D : 0x168002E);
                raw_result = (int32_t)Nubo_GteReadData(7);
            }
        } else if (which <= 6) {
            for (uint32_t k = 0; k < 3; k++) LoadV(k, v[k]);
            Nubo_GteCommand(0x280030);
            // FLAG has to be read here: the area command that follows replaces it, and the
            // function reports the flags of the transformation.
            raw_flag = (int32_t)Nubo_GteReadControl(31);
            for (uint32_t k = 0; k < 3; k++) rs[k] = Nubo_GteReadData(12 + k);
            Nubo_GteCommand(0x1400006);
            raw_result = (int32_t)Nubo_GteReadData(24);
            // Only a positive area counts as front-facing. Otherwise the fourth vertex is not
            // projected and no average is taken, so the registers must stay as the area command
            // left them.
            if (raw_result > 0) {
                front++;
                if (which == 6) {
                    LoadV(0, v[3]);
                    Nubo_GteCommand(0x180001);
                    rs[3] = Nubo_GteReadData(14);
                    raw_flag |= (int32_t)Nubo_GteReadControl(31);
                }
                Nubo_GteCommand(which == 5 ? 0x158002D : 0x168002E);
                ASSERT_EQ(otz, (int32_t)Nubo_GteReadData(7)) << "case " << i;
            } else {
                // For a back face the caller's words are left alone. They were zero at the start,
                // so the expected ones are cleared to match.
                rs[0] = rs[1] = rs[2] = 0;
            }
        } else {
            for (uint32_t k = 0; k < 3; k++) Nubo_GteWriteData(12 + k, s[k]);
            Nubo_GteCommand(0x1400006);
            raw_result = (int32_t)Nubo_GteReadData(24);
        }
        Snapshot(raw);
        for (int reg = 0; reg < 64; reg++) ASSERT_EQ(sdk[reg], raw[reg]) << "case " << i << " kind " << which << " register " << reg;
        ASSERT_EQ(result, raw_result) << "case " << i << " kind " << which;
        if (which != 7) {
            for (int k = 0; k < 4; k++) ASSERT_EQ(s[k], rs[k]) << "case " << i << " kind " << which << " word " << k;
            ASSERT_EQ(flag, raw_flag) << "case " << i << " kind " << which;
            // p is IR0 read as signed 16 bits. A back face leaves it unwritten, so the comparison
            // is skipped there.
            if (which < 5 || result > 0) {
                ASSERT_EQ(p, (int32_t)(int16_t)Nubo_GteReadData(8)) << "case " << i;
            }
        }
    }
    // About 5000 of the cases are of kinds 5 and 6, and this makes sure the front-facing branch
    // was really exercised.
    EXPECT_GT(front, 500);
}

// The precise facility never changes an integer result: registers and FLAG
// are the same, bit for bit, with it on (override and precise culling off).
TEST(SdkRandom, PreciseFacilityLeavesIntegersAlone)
{
    Rng r{7};
    GteRegisters start;
    uint32_t off[64], on[64];
    // The later entries vary the two mode bits: bit 10 (lm) is set in one, and bit 19 (sf) is
    // cleared in another.
    const uint32_t kWords[] = {0x180001, 0x280030, 0x1400006, 0x158002D, 0x168002E, 0x980011,
                               0x180001 | (1u << 10), 0x80001, 0x280030 & ~(1u << 19), 0x4A6412};
    uint32_t mem[4];
    for (int i = 0; i < 200000; i++) {
        // Fifteen cases out of sixteen change one vertex only, so the registers carry on from the
        // results of the case before and the commands also meet states that earlier commands
        // produced.
        if (i % 16 == 0) RandomScene(r);
        else {
            const SVECTOR v = RandomVertex(r);
            LoadV(r.Next() % 3, v);
        }
        const uint32_t word = kWords[r.Next() % (sizeof kWords / sizeof kWords[0])];
        SVECTOR v = RandomVertex(r);
        memcpy(&start, &g_gte, sizeof start);
        for (int pass = 0; pass < 2; pass++) {
            memcpy(&g_gte, &start, sizeof start);
            g_pgxp.enabled = pass; // flipped directly: switching off would clear the caches each time
            Nubo_PgxpSetNclipOverride(1);
            Nubo_PgxpSetPreciseCulling(0);
            Nubo_PgxpSetIntplPrecision(1);
            Nubo_PgxpSetStoreOutputs(1);
            Nubo_GteCommand(word);
            // The word goes out to memory and back into another register, so that the precise
            // value tied to that address is in play for the projection and the area test that
            // follow.
            Nubo_GteStoreData(14, &mem[0]);
            Nubo_GteLoadData(13, &mem[0]);
            uint32_t s[3];
            int32_t p, flag;
            RotTransPers(&v, &s[0], &p, &flag);
            NormalClip(mem[0], Nubo_GteReadData(14), Nubo_GteReadData(12));
            Snapshot(pass ? on : off);
        }
        for (int reg = 0; reg < 64; reg++) ASSERT_EQ(off[reg], on[reg]) << "case " << i << " register " << reg;
        if (i % 1000 == 0) Nubo_PgxpBeginFrame();
    }
    // Unlike the direct writes in the loop, this goes through the setter, so the caches are
    // cleared as well before other tests run.
    Nubo_PgxpSetEnabled(0);
}

} // namespace
