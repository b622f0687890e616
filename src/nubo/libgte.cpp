// SDK geometry library: set-up calls, the matrix stack, trigonometry from
// tables, rotation builders, matrix products and square roots. Everything
// is integer arithmetic with exact shifts, straight on the register file.
#include "nubo/libgte.h"

#include <math.h>
#include <string.h>

#include "nubo/gte_regs.h"
#include "nubo/libgte_sw_sqrt.h"
#include "nubo/nubo_log.h"

// Turns angles, scales and positions into fixed-point matrices and loads them, with colours,
// depths and fog coefficients, into the register file g_gte. The rotation builders and ScaleMatrix
// work on a MATRIX in memory, which takes effect once SetRotMatrix and SetTransMatrix copy its two
// halves into g_gte.rt. PushMatrix and PopMatrix save and restore that register matrix through
// MatrixStack. MulMatrix and ComposeMatrix also leave results in the vector, MAC, IR and flag
// registers, so a call between register steps disturbs them. Nothing here locks this shared state.
GteMatrixStack MatrixStack;

#include "nubo/gte_tables.inc"

namespace {

// floor(4096 sqrt(64 / (64 + i))) = floor(sqrt(floor(2^30 / (64 + i)))), exactly in integers.
constexpr int16_t InvSqrtEntry(int i)
{
    const uint64_t v = (uint64_t)1073741824 / (uint64_t)(64 + i);
    uint64_t r = 0;
    // Builds the root bit by bit from the top, keeping a bit when the square still fits. For i =
    // 0, v is 16777216 and the root is 4096; for i = 191, v is 4210752 and the root is 2052.
    for (uint64_t bit = (uint64_t)1 << 31; bit; bit >>= 1)
        if ((r + bit) * (r + bit) <= v) r += bit;
    return (int16_t)r;
}
struct InvSqrt {
    int16_t e[192];
};
constexpr InvSqrt MakeInvSqrt()
{
    InvSqrt t{};
    for (int i = 0; i < 192; i++) t.e[i] = InvSqrtEntry(i);
    return t;
}
constexpr InvSqrt kInvSqrt = MakeInvSqrt();
static_assert(kInvSqrt.e[0] == 4096 && kInvSqrt.e[1] == 4064 && kInvSqrt.e[191] == 2052);

inline int16_t Lo16(int32_t v) { return (int16_t)(uint16_t)((uint32_t)v & 0xFFFFu); }

// The sine and cosine of an angle taken modulo 4096.
inline void SinCos(int32_t a, int32_t *s, int32_t *c)
{
    // Masking the unsigned value wraps negative angles too: -1 reads entry 4095.
    const GteSinCos &e = SinCosTable[(uint32_t)a & 4095u];
    *s = e.sin;
    *c = e.cos;
}

// (a * b) >> 12 of two values of at most 16 bits and 4096 magnitude.
inline int32_t Mul12(int32_t a, int32_t b) { return (int32_t)GteAsr((int64_t)a * b, 12); }

// Copies the nine rotation entries and leaves dst.t alone, because the light and colour matrices
// keep the back and far colours there.
void SetMatrixPart(MATRIX &dst, const MATRIX *src)
{
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) dst.m[r][c] = src->m[r][c];
}

// MulMatrix's product: 64-bit sums, shifted and clamped to 16 bits.
// The unclamped values of the last column are handed back for the side effects.
void Product(const MATRIX *m0, const MATRIX *m1, int16_t out[3][3], int32_t col3[3], bool clamped3[3])
{
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) {
            // Three products of 16-bit extremes can reach 3 * 2^30, which overflows 32 bits, so
            // the sum is 64-bit. That sum shifts down to 786432 and clamps to 32767.
            const int64_t p = (int64_t)m0->m[i][0] * m1->m[0][j] + (int64_t)m0->m[i][1] * m1->m[1][j] +
                              (int64_t)m0->m[i][2] * m1->m[2][j];
            const int64_t v = GteAsr(p, 12);
            const int64_t c = v < -32768 ? -32768 : (v > 32767 ? 32767 : v);
            out[i][j] = (int16_t)c;
            if (j == 2) {
                col3[i] = GteLow32(v);
                clamped3[i] = c != v;
            }
        }
    }
}

} // namespace

// The macros spell out six blocks of 32 entries, copying the compile-time table into a plain
// exported array.
const int16_t InvSqrtTable[192] = {
#define IS8(i) kInvSqrt.e[i], kInvSqrt.e[i + 1], kInvSqrt.e[i + 2], kInvSqrt.e[i + 3], kInvSqrt.e[i + 4], \
               kInvSqrt.e[i + 5], kInvSqrt.e[i + 6], kInvSqrt.e[i + 7]
#define IS32(i) IS8(i), IS8(i + 8), IS8(i + 16), IS8(i + 24)
    IS32(0), IS32(32), IS32(64), IS32(96), IS32(128), IS32(160),
#undef IS32
#undef IS8
};

// ---------------------------------------------------------------------------
// Set-up

extern "C" void InitGeom(void)
{
    // The depth-average scales are 4096 / 12 (truncated) and 4096 / 16, so an average of three or
    // four depths comes out divided by four. The matrices, colours and stack depth are not reset
    // here.
    g_gte.zsf3 = 341;
    g_gte.zsf4 = 256;
    g_gte.h = 1000;
    g_gte.dqa = -4194;
    g_gte.dqb = 0x1400000;
    g_gte.ofx = 0;
    g_gte.ofy = 0;
}

extern "C" void SetGeomOffset(int32_t ofx, int32_t ofy)
{
    // Values wrap to signed 16 bits instead of clamping: 40000 is stored as -25536.
    g_gte.ofx = Lo16(ofx);
    g_gte.ofy = Lo16(ofy);
}

extern "C" void SetGeomScreen(int32_t h) { g_gte.h = (uint16_t)((uint32_t)h & 0xFFFFu); }

// Loads the rotation half; the translation in g_gte.rt stays until SetTransMatrix or another
// translation setter replaces it.
extern "C" void SetRotMatrix(MATRIX *m) { SetMatrixPart(g_gte.rt, m); }

extern "C" void SetTransMatrix(MATRIX *m)
{
    for (int i = 0; i < 3; i++) g_gte.rt.t[i] = m->t[i];
}

extern "C" void SetLightMatrix(MATRIX *m) { SetMatrixPart(g_gte.light, m); }

extern "C" void SetColorMatrix(MATRIX *m) { SetMatrixPart(g_gte.color, m); }

extern "C" void SetBackColor(int32_t r, int32_t g, int32_t b)
{
    // The back colour lives in the light matrix's translation with 4 fraction bits, so 255 becomes
    // 4080. The shift is done unsigned to stay defined for negative input.
    g_gte.light.t[0] = (int32_t)((uint32_t)r << 4);
    g_gte.light.t[1] = (int32_t)((uint32_t)g << 4);
    g_gte.light.t[2] = (int32_t)((uint32_t)b << 4);
}

extern "C" void SetFarColor(int32_t r, int32_t g, int32_t b)
{
    g_gte.color.t[0] = (int32_t)((uint32_t)r << 4);
    g_gte.color.t[1] = (int32_t)((uint32_t)g << 4);
    g_gte.color.t[2] = (int32_t)((uint32_t)b << 4);
}

// Depth cueing adds dqb to dqa times h * 65536 / z. With dqa = -320 * a / h the two terms cancel
// at z = a, since 320 * 65536 = 0x1400000, so fog starts at depth a. For a = 1000 and h = 1000,
// dqa is -320. The offset is written even when h is 0.
extern "C" void SetFogNear(int32_t a, int32_t h)
{
    g_gte.dqb = 0x1400000;
    if (h == 0) {
        // Not a valid distance: keep the coefficient rather than divide by zero.
        NUBO_LOG_ONCE(NUBO_LOG_ERROR, "SetFogNear(%d, 0): zero screen distance ignored", a);
        return;
    }
    // The product wraps to 32 bits before the division, which happens once the magnitude of a
    // passes 6710886.
    const int32_t product = GteLow32((int64_t)a * -320);
    const int64_t q = (int64_t)product / h; // truncates towards zero; cannot overflow in 64 bits
    g_gte.dqa = Lo16(GteLow32(q));
}

// Solves for a depth cue of 0 at distance a and 4096 at distance b. For a = 1000, b = 4000, h =
// 1000: g is 65536, f is -341.33, so dqa is -341 and dqb is 22369621.
extern "C" void set_fog_near_far(int32_t a, int32_t b, int32_t h)
{
    const double e = (double)h * 65536.0;
    const double g = e / a;
    const double f = 16777216.0 / ((1.0 / b - 1.0 / a) * e);
    double dqa, dqb;
    // Equal distances make the divisor zero and f infinite, which also lands here. With dqa held
    // at the limit l, the dqb expression reduces to 2^24 - l * e / b, so the cue still reaches
    // 4096 at b while the start of the fog moves.
    if (f > 32767.0 || f < -32768.0) {
        const double l = f > 32767.0 ? 32767.0 : -32768.0;
        dqa = l;
        dqb = (4096.0 - (e / b * l - l * g) * (1.0 / 4096.0)) * 4096.0 - l * g;
    } else {
        dqa = isnan(f) ? 0.0 : trunc(f);
        dqb = -f * g;
    }
    // A zero a gives zero times infinity, hence NaN. Converting NaN or an out-of-range double to
    // int32_t is undefined, so both are removed before the cast.
    if (isnan(dqb)) dqb = 0.0;
    dqb = dqb < -2147483648.0 ? -2147483648.0 : (dqb > 2147483647.0 ? 2147483647.0 : dqb);
    // Control registers 27 and 28 are DQA and DQB.
    Nubo_GteWriteControl(27, (uint32_t)(int32_t)dqa);
    Nubo_GteWriteControl(28, (uint32_t)(int32_t)trunc(dqb));
}

extern "C" void PushMatrix(void)
{
    // A refused push saves nothing, so the pop paired with it would restore an older entry; keep
    // nesting within 20.
    if (MatrixStack.depth >= 20) {
        NUBO_LOGE("Can't push matrix,stack(max 20) is full!");
        return;
    }
    MatrixStack.entries[MatrixStack.depth++] = g_gte.rt;
}

extern "C" void PopMatrix(void)
{
    if (MatrixStack.depth <= 0) {
        NUBO_LOGE("Can't pop matrix,stack is empty!");
        return;
    }
    // Restores rotation and translation together; an empty stack leaves the current matrix
    // unchanged.
    g_gte.rt = MatrixStack.entries[--MatrixStack.depth];
}

// ---------------------------------------------------------------------------
// Register shortcuts

extern "C" void SetTransVector(VECTOR *v)
{
    g_gte.rt.t[0] = v->vx;
    g_gte.rt.t[1] = v->vy;
    g_gte.rt.t[2] = v->vz;
}

extern "C" MATRIX *ReadRotTrans(MATRIX *m)
{
    *m = g_gte.rt;
    return m;
}

// Edits the matrix in memory; g_gte is not touched.
extern "C" MATRIX *SetMatrixTrans(MATRIX *m, VECTOR *v)
{
    m->t[0] = v->vx;
    m->t[1] = v->vy;
    m->t[2] = v->vz;
    return m;
}

namespace {
inline uint32_t ColourWord(const CVECTOR *c)
{
    // Red goes in the lowest byte: r, g, b, cd of 0x10, 0x20, 0x30, 0x40 give 0x40302010.
    return (uint32_t)c->r | ((uint32_t)c->g << 8) | ((uint32_t)c->b << 16) | ((uint32_t)c->cd << 24);
}
inline void StoreColour(CVECTOR *c, uint32_t w)
{
    c->r = (uint8_t)w;
    c->g = (uint8_t)(w >> 8);
    c->b = (uint8_t)(w >> 16);
    c->cd = (uint8_t)(w >> 24);
}
} // namespace

extern "C" void SetInputColor(CVECTOR *c) { g_gte.rgbc = ColourWord(c); }

extern "C" void ReadNewestColor(CVECTOR *c) { StoreColour(c, g_gte.rgb[2]); }

extern "C" void SetColorFifo(CVECTOR *c0, CVECTOR *c1, CVECTOR *c2)
{
    g_gte.rgb[0] = ColourWord(c0);
    g_gte.rgb[1] = ColourWord(c1);
    g_gte.rgb[2] = ColourWord(c2);
    // The input colour follows the newest entry, so a later command that reads rgbc sees c2,
    // including its code byte.
    g_gte.rgbc = g_gte.rgb[2];
}

extern "C" void SetColorFifoArray(CVECTOR *c) { SetColorFifo(&c[0], &c[1], &c[2]); }

extern "C" void ReadColorFifo(CVECTOR *c0, CVECTOR *c1, CVECTOR *c2)
{
    StoreColour(c0, g_gte.rgb[0]);
    StoreColour(c1, g_gte.rgb[1]);
    StoreColour(c2, g_gte.rgb[2]);
}

namespace {
// Three colour words of a primitive, each the whole word (colour and code byte).
void StoreColours(uint8_t *c0, uint8_t *c1, uint8_t *c2)
{
    memcpy(c0, &g_gte.rgb[0], 4);
    memcpy(c1, &g_gte.rgb[1], 4);
    memcpy(c2, &g_gte.rgb[2], 4);
}
} // namespace

extern "C" void StoreColorFifoG3(POLY_G3 *p) { StoreColours(&p->r0, &p->r1, &p->r2); }
// Fills the first three vertex colours; the fourth is left for the caller.
extern "C" void StoreColorFifoG4(POLY_G4 *p) { StoreColours(&p->r0, &p->r1, &p->r2); }
extern "C" void StoreColorFifoGT3(POLY_GT3 *p) { StoreColours(&p->r0, &p->r1, &p->r2); }
extern "C" void StoreColorFifoGT4(POLY_GT4 *p) { StoreColours(&p->r0, &p->r1, &p->r2); }

extern "C" void SetDepthFactor(int32_t p) { g_gte.ir[0] = Lo16(p); }

// Keeps the low 16 bits of each depth, so -1 becomes 65535, and leaves sz[0] as it was.
extern "C" void SetDepths3(int32_t z1, int32_t z2, int32_t z3)
{
    g_gte.sz[1] = (uint16_t)z1;
    g_gte.sz[2] = (uint16_t)z2;
    g_gte.sz[3] = (uint16_t)z3;
}

extern "C" void SetDepths4(int32_t z0, int32_t z1, int32_t z2, int32_t z3)
{
    g_gte.sz[0] = (uint16_t)z0;
    SetDepths3(z1, z2, z3);
}

// Moves column 0 into IR1 to IR3, the inverse of StoreIrColumn; the other two columns are not
// involved.
extern "C" void LoadIrColumn(MATRIX *m)
{
    g_gte.ir[1] = m->m[0][0];
    g_gte.ir[2] = m->m[1][0];
    g_gte.ir[3] = m->m[2][0];
}

extern "C" void StoreIrColumn(MATRIX *m)
{
    m->m[0][0] = g_gte.ir[1];
    m->m[1][0] = g_gte.ir[2];
    m->m[2][0] = g_gte.ir[3];
}

extern "C" void SetTrans3(int32_t x, int32_t y, int32_t z)
{
    g_gte.rt.t[0] = x;
    g_gte.rt.t[1] = y;
    g_gte.rt.t[2] = z;
}

extern "C" void SetTransX(int32_t x) { g_gte.rt.t[0] = x; }
extern "C" void SetTransY(int32_t y) { g_gte.rt.t[1] = y; }
extern "C" void SetTransZ(int32_t z) { g_gte.rt.t[2] = z; }

// ---------------------------------------------------------------------------
// Trigonometry

extern "C" int32_t rsin(int32_t a)
{
    // Uses sin(-a) = -sin(a). Negating in unsigned arithmetic keeps the most negative angle from
    // overflowing.
    if (a < 0) return -SinCosTable[(0u - (uint32_t)a) & 4095u].sin;
    return SinCosTable[(uint32_t)a & 4095u].sin;
}

extern "C" int32_t rcos(int32_t a)
{
    const uint32_t m = a < 0 ? 0u - (uint32_t)a : (uint32_t)a;
    return SinCosTable[m & 4095u].cos;
}

// Looks up the smaller magnitude over the larger as a ratio in 1024ths, then unfolds the octant
// and the signs. The result lies in -2048..2048, and the early return for (0, 0) avoids a zero
// divisor.
extern "C" int32_t ratan2(int32_t y, int32_t x)
{
    if (x == 0 && y == 0) return 0;
    const int64_t ay = y < 0 ? -(int64_t)y : y;
    const int64_t ax = x < 0 ? -(int64_t)x : x;
    int64_t q;
    int32_t d;
    if (ay < ax) {
        // From 2^21 up, the divisor is scaled down instead of the dividend up, which loses some
        // precision. It cannot become zero, because ax is larger than ay and so ax >> 10 is at
        // least 2048.
        q = (ay & 0x7FE00000) ? ay / (ax >> 10) : (ay * 1024) / ax;
        q = q < 0 ? 0 : (q > 1024 ? 1024 : q);
        d = ArcTanTable[q];
    } else {
        q = (ax & 0x7FE00000) ? ax / (ay >> 10) : (ax * 1024) / ay;
        q = q < 0 ? 0 : (q > 1024 ? 1024 : q);
        d = 1024 - ArcTanTable[q];
    }
    // Mirrors the first-quadrant angle for negative x, then negates for negative y; the order
    // matters, as the mirror expects a positive angle.
    if (x < 0) d = 2048 - d;
    if (y < 0) d = -d;
    return d;
}

// ---------------------------------------------------------------------------
// Rotation matrices

extern "C" MATRIX *RotMatrix(SVECTOR *r, MATRIX *m)
{
    int32_t sx, cx, sy, cy, sz, cz;
    SinCos(r->vx, &sx, &cx);
    SinCos(r->vy, &sy, &cy);
    SinCos(r->vz, &sz, &cz);
    // The sign is applied before multiplying because the shift rounds down: Mul12(-1, 1) is -1,
    // while -Mul12(1, 1) is 0. Moving the minus outside would change low bits.
    const int32_t ny = -sy;
    m->m[0][0] = Lo16(Mul12(cy, cz));
    m->m[0][1] = Lo16(Mul12(-cy, sz));
    m->m[0][2] = Lo16(sy);
    m->m[1][0] = Lo16(Mul12(cx, sz) - Mul12(sx, Mul12(ny, cz)));
    m->m[1][1] = Lo16(Mul12(sx, Mul12(ny, sz)) + Mul12(cx, cz));
    m->m[1][2] = Lo16(Mul12(-sx, cy));
    m->m[2][0] = Lo16(Mul12(cx, Mul12(ny, cz)) + Mul12(sx, sz));
    m->m[2][1] = Lo16(Mul12(sx, cz) - Mul12(cx, Mul12(ny, sz)));
    m->m[2][2] = Lo16(Mul12(cx, cy));
    return m;
}

// Builds Y * X * Z: z is applied first, then x, then y. The shared products are rounded once and
// reused, so regrouping the factors can change low bits.
extern "C" MATRIX *RotMatrixYXZ(SVECTOR *r, MATRIX *m)
{
    int32_t sx, cx, sy, cy, sz, cz;
    SinCos(r->vx, &sx, &cx);
    SinCos(r->vy, &sy, &cy);
    SinCos(r->vz, &sz, &cz);
    const int32_t sxsy = Mul12(sx, sy), sxcy = Mul12(sx, cy);
    m->m[0][0] = Lo16(Mul12(cy, cz) + Mul12(sz, sxsy));
    m->m[0][1] = Lo16(Mul12(cz, sxsy) - Mul12(cy, sz));
    m->m[0][2] = Lo16(Mul12(cx, sy));
    m->m[1][0] = Lo16(Mul12(cx, sz));
    m->m[1][1] = Lo16(Mul12(cx, cz));
    m->m[1][2] = Lo16(-sx);
    m->m[2][0] = Lo16(Mul12(sz, sxcy) - Mul12(sy, cz));
    m->m[2][1] = Lo16(Mul12(cz, sxcy) + Mul12(sy, sz));
    m->m[2][2] = Lo16(Mul12(cx, cy));
    return m;
}

// Builds Z * Y * X: x is applied first, then y, then z.
extern "C" MATRIX *RotMatrixZYX(SVECTOR *r, MATRIX *m)
{
    int32_t sx, cx, sy, cy, sz, cz;
    SinCos(r->vx, &sx, &cx);
    SinCos(r->vy, &sy, &cy);
    SinCos(r->vz, &sz, &cz);
    const int32_t sysx = Mul12(sy, sx), sycx = Mul12(sy, cx);
    m->m[0][0] = Lo16(Mul12(cy, cz));
    m->m[0][1] = Lo16(Mul12(cz, sysx) - Mul12(sz, cx));
    m->m[0][2] = Lo16(Mul12(sz, sx) + Mul12(cz, sycx));
    m->m[1][0] = Lo16(Mul12(sz, cy));
    m->m[1][1] = Lo16(Mul12(sz, sysx) + Mul12(cx, cz));
    m->m[1][2] = Lo16(Mul12(sz, sycx) - Mul12(sx, cz));
    m->m[2][0] = Lo16(-sy);
    m->m[2][1] = Lo16(Mul12(cy, sx));
    m->m[2][2] = Lo16(Mul12(cx, cy));
    return m;
}

namespace {
// Rows p and q of m rotated in place: p' = p c - q s, q' = p s + q c.
void RotateRows(MATRIX *m, int p, int q, int32_t s, int32_t c)
{
    for (int j = 0; j < 3; j++) {
        // Both old values are read before either row is written, since each new row needs both.
        // Results wrap to 16 bits instead of clamping.
        const int32_t a = m->m[p][j], b = m->m[q][j];
        m->m[p][j] = Lo16((int32_t)GteAsr((int64_t)a * c - (int64_t)b * s, 12));
        m->m[q][j] = Lo16((int32_t)GteAsr((int64_t)a * s + (int64_t)b * c, 12));
    }
}
} // namespace

// Multiplies the rotation onto the left of m, so it acts after whatever m already does.
extern "C" MATRIX *RotMatrixX(int32_t a, MATRIX *m)
{
    int32_t s, c;
    SinCos(a, &s, &c);
    RotateRows(m, 1, 2, s, c);
    return m;
}

extern "C" MATRIX *RotMatrixY(int32_t a, MATRIX *m)
{
    int32_t s, c;
    SinCos(a, &s, &c);
    // m1j = (m3j s + m1j c) >> 12; m3j = (m3j c - m1j s) >> 12
    RotateRows(m, 2, 0, s, c);
    return m;
}

extern "C" MATRIX *RotMatrixZ(int32_t a, MATRIX *m)
{
    int32_t s, c;
    SinCos(a, &s, &c);
    RotateRows(m, 0, 1, s, c);
    return m;
}

// ---------------------------------------------------------------------------
// Products

extern "C" MATRIX *ScaleMatrix(MATRIX *m, VECTOR *v)
{
    const int32_t s[3] = {v->vx, v->vy, v->vz};
    // Component j scales column j, so the scaling acts before the rotation. The product wraps to
    // 32 bits before the shift and the result to 16: an entry of 4096 scaled by 32768 ends as
    // -32768.
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) m->m[i][j] = Lo16((int32_t)GteAsr(GteLow32((int64_t)m->m[i][j] * s[j]), 12));
    return m;
}

extern "C" MATRIX *MulMatrix(MATRIX *m0, MATRIX *m1)
{
    int16_t out[3][3];
    int32_t col3[3];
    bool clamped[3];
    // Taken before m0 is overwritten, so m1 may be the same matrix as m0.
    const SVECTOR v0 = {m1->m[0][2], m1->m[1][2], m1->m[2][2], g_gte.v[0].pad};
    Product(m0, m1, out, col3, clamped);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) m0->m[i][j] = out[i][j];
    g_gte.v[0] = v0;
    uint32_t flag = 0;
    for (int i = 0; i < 3; i++) {
        // The registers end as if the last column of m1 had been transformed last: MAC keeps the
        // unclamped value, IR the clamped one. Clamping in the first two columns is not flagged.
        g_gte.mac[i + 1] = col3[i];
        g_gte.ir[i + 1] = out[i][2];
        if (clamped[i]) flag |= GTE_FLAG_B1 >> i;
    }
    // Saturation of IR3 alone does not raise the summary error bit.
    if (flag & (GTE_FLAG_B1 | GTE_FLAG_B2)) flag |= GTE_FLAG_ERROR;
    g_gte.flag = flag;
    return m0;
}

// Yields the transform that applies m1 and then m0: the rotation is m0 * m1 and the translation is
// m0's rotation times m1->t, plus m0->t. All inputs are read before out is written, so out may be
// m0 or m1.
extern "C" MATRIX *ComposeMatrix(MATRIX *m0, MATRIX *m1, MATRIX *out)
{
    int16_t prod[3][3];
    int32_t col3[3];
    bool clamped[3];
    Product(m0, m1, prod, col3, clamped);
    const int32_t tr0[3] = {m0->t[0], m0->t[1], m0->t[2]};
    // The translation of m1 passes through a 16-bit vector, so components outside -32768..32767
    // wrap.
    const SVECTOR v0 = {Lo16(m1->t[0]), Lo16(m1->t[1]), Lo16(m1->t[2]), g_gte.v[0].pad};
    g_gte.v[0] = v0;
    uint32_t flag = 0;
    int32_t mac[3];
    for (int i = 0; i < 3; i++) {
        const int64_t s = (int64_t)m0->m[i][0] * v0.vx + (int64_t)m0->m[i][1] * v0.vy + (int64_t)m0->m[i][2] * v0.vz;
        mac[i] = GteLow32(GteAsr(s, 12));
        g_gte.mac[i + 1] = mac[i];
        int32_t ir = mac[i];
        if (ir < -32768 || ir > 32767) {
            ir = ir < -32768 ? -32768 : 32767;
            flag |= GTE_FLAG_B1 >> i;
        }
        g_gte.ir[i + 1] = (int16_t)ir;
    }
    if (flag & (GTE_FLAG_B1 | GTE_FLAG_B2)) flag |= GTE_FLAG_ERROR;
    g_gte.flag = flag;
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) out->m[i][j] = prod[i][j];
    // Adds the unclamped MAC values, so IR saturation affects the flag but not the translation.
    // The unsigned sum wraps on overflow.
    for (int i = 0; i < 3; i++) out->t[i] = (int32_t)((uint32_t)tr0[i] + (uint32_t)mac[i]);
    return out;
}

// ---------------------------------------------------------------------------
// Square roots

extern "C" int32_t SquareRoot0(int32_t a) { return SquareRoot0_impl(a); }

// For 4096 (1.0) the table index is 0, and 4096 << 6 >> 6 gives 4096 back. A negative argument is
// logged once, not rejected.
extern "C" int32_t SquareRoot12(int32_t a) { return SquareRoot12_impl(a); }
