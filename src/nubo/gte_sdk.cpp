// SDK transform, projection and lighting functions and the register macros
// as functions. The projections run the GTE's own RTPS/RTPT steps (sf = 1,
// lm = 0) and, when asked, enter each output word's precise value into the
// address cache under the output's address.
#include "nubo/libgte.h"

#include "nubo/gte_regs.h"
#include "nubo/pgxp.h"

namespace {

// Offers the SDK's geometry calls on top of the shared register file. Most functions copy their
// arguments into g_gte, run a command handler directly with a fixed command word, and copy the
// results out, so they leave registers changed for whatever runs next. The register macros do one
// of those steps each and rely on the caller to load, execute and store in that order. A few
// functions, such as ApplyMatrix and the vector normalisers, compute in plain integers and leave
// the registers alone. Projections also pass precise vertex positions along with the packed screen
// words.
constexpr uint32_t kRtps = 0x180001, kRtpt = 0x280030;

// k must be 0 to 2. The pad field is not copied, as no register corresponds to it.
inline void LoadV(int k, const SVECTOR *v)
{
    g_gte.v[k].vx = v->vx;
    g_gte.v[k].vy = v->vy;
    g_gte.v[k].vz = v->vz;
}

// Keeps the low half without clamping: 40000 becomes -25536.
inline int16_t Lo16(int32_t v) { return (int16_t)(uint16_t)((uint32_t)v & 0xFFFFu); }

// Whether the projection functions enter their outputs' precise values.
inline bool StoreSingle() { return g_pgxp.enabled && g_pgxp.store_outputs; }
// The three- and four-vertex functions enter precise values for marking alone as well, while
// RotTransPers needs store_outputs.
inline bool StoreMulti() { return g_pgxp.enabled && (g_pgxp.store_outputs || g_pgxp.marking); }

// Calls the fast path directly, which is valid because kRtpt has sf = 1 and lm = 0. Afterwards
// SXY0-2 and SZ1-3 belong to v0, v1 and v2 in that order.
inline void Rtpt(SVECTOR *v0, SVECTOR *v1, SVECTOR *v2)
{
    LoadV(0, v0);
    LoadV(1, v1);
    LoadV(2, v2);
    GTE_RTPTFast(kRtpt);
}

// Pushes one more vertex: its screen word lands in SXY2 and its depth in SZ3, and the older
// entries move down. Anything still needed from SXY0 must be stored first.
inline void Rtps(SVECTOR *v)
{
    LoadV(0, v);
    GTE_RTPSFast(kRtps);
}

// The three screen words of an RTPT, with their precise values when asked.
inline void StoreThree(uint32_t *s0, uint32_t *s1, uint32_t *s2)
{
    *s0 = g_gte.sxy[0];
    *s1 = g_gte.sxy[1];
    *s2 = g_gte.sxy[2];
    if (StoreMulti()) {
        PgxpStoreAddr(s0, &PgxpSxySlots[0]);
        PgxpStoreAddr(s1, &PgxpSxySlots[1]);
        PgxpStoreAddr(s2, &PgxpSxySlots[2]);
    }
}

// The newest screen word after an extra RTPS.
inline void StoreNewest(uint32_t *s, bool store)
{
    *s = g_gte.sxy[2];
    if (store) PgxpStoreAddr(s, &PgxpSxySlots[2]);
}

// NCLIP area of SXY0-2 in 32-bit arithmetic (no overflow bits) with the precise sign.
inline int32_t NclipArea()
{
    const uint32_t w0 = g_gte.sxy[0], w1 = g_gte.sxy[1], w2 = g_gte.sxy[2];
    const int32_t x0 = GteSx(w0), y0 = GteSy(w0), x1 = GteSx(w1), y1 = GteSy(w1), x2 = GteSx(w2), y2 = GteSy(w2);
    // Twice the signed triangle area. Unsigned products wrap where signed ones could overflow with
    // undefined behaviour. For (0,0), (10,0), (0,10) the sum is 10 * 10 = 100; swapping the last
    // two vertices gives -100.
    const uint32_t a = (uint32_t)(y1 - y2) * (uint32_t)x0 + (uint32_t)(y2 - y0) * (uint32_t)x1 +
                       (uint32_t)(y0 - y1) * (uint32_t)x2;
    return PgxpNclipSign((int32_t)a);
}

inline uint32_t ColourWord(const CVECTOR *c)
{
    // Each byte is widened before shifting, since a cd of 128 or more shifted as an int would
    // reach the sign bit. Red is lowest, matching RGBC.
    return (uint32_t)c->r | ((uint32_t)c->g << 8) | ((uint32_t)c->b << 16) | ((uint32_t)c->cd << 24);
}

inline void StoreColour(CVECTOR *c, uint32_t w)
{
    c->r = (uint8_t)w;
    c->g = (uint8_t)(w >> 8);
    c->b = (uint8_t)(w >> 16);
    c->cd = (uint8_t)(w >> 24);
}

// n is 0 to 2 and picks the flag by shifting: B1, B2 or B3 for IR1, IR2 or IR3. Flags accumulate
// in *flag, so one variable serves all three components.
inline int32_t Clamp16(int64_t v, int n, uint32_t *flag)
{
    if (v < -32768 || v > 32767) {
        *flag |= GTE_FLAG_B1 >> n;
        return v < 0 ? -32768 : 32767;
    }
    return (int32_t)v;
}

// AverageZ3/4 and the averages: MAC0, OTZ and FLAG from a scaled depth sum.
inline int32_t Average(int64_t sum, int16_t scale)
{
    g_gte.flag = 0;
    // The product is formed in 64 bits and then cut to its low 32, so a large sum wraps instead of
    // overflowing.
    const int32_t mac0 = GteLow32((int64_t)scale * sum);
    g_gte.mac[0] = mac0;
    // One unsigned test catches negative results and those whose shifted value would exceed
    // 0xFFFF, the largest OTZ: 0x0FFFFFFF >> 12 is exactly 0xFFFF.
    if ((uint32_t)mac0 > 0x0FFFFFFFu) {
        g_gte.flag = GTE_FLAG_ERROR | GTE_FLAG_D;
        g_gte.otz = mac0 < 0 ? 0 : 0xFFFF;
    } else {
        g_gte.otz = (uint16_t)(mac0 >> 12);
    }
    // The return value is not clamped, so it can differ from OTZ when the flag is set. With scale
    // 1365 and sum 3000, MAC0 is 4095000 and both are 999.
    return (int32_t)GteAsr(mac0, 12);
}

} // namespace

// ---------------------------------------------------------------------------
// Projection

extern "C" int32_t RotTransPers(SVECTOR *v, uint32_t *sxy, int32_t *p, int32_t *flag)
{
    Rtps(v);
    StoreNewest(sxy, StoreSingle());
    *p = g_gte.ir[0];
    *flag = (int32_t)g_gte.flag;
    // SZ3 is the depth of the vertex just projected; the SDK hands back a quarter of it.
    return g_gte.sz[3] >> 2;
}

extern "C" int32_t RotTransPers3(SVECTOR *v0, SVECTOR *v1, SVECTOR *v2, uint32_t *sxy0, uint32_t *sxy1,
                                 uint32_t *sxy2, int32_t *p, int32_t *flag)
{
    Rtpt(v0, v1, v2);
    StoreThree(sxy0, sxy1, sxy2);
    *p = g_gte.ir[0];
    *flag = (int32_t)g_gte.flag;
    // The depth and *p come from v2, the last vertex of the three.
    return g_gte.sz[3] >> 2;
}

extern "C" int32_t RotTransPers4(SVECTOR *v0, SVECTOR *v1, SVECTOR *v2, SVECTOR *v3, uint32_t *sxy0, uint32_t *sxy1,
                                 uint32_t *sxy2, uint32_t *sxy3, int32_t *p, int32_t *flag)
{
    Rtpt(v0, v1, v2);
    StoreThree(sxy0, sxy1, sxy2);
    // The projection of v3 produces its own FLAG, so the first three vertices' bits are saved here
    // and merged below.
    const uint32_t f = g_gte.flag;
    // Must follow StoreThree, because this push moves v0's screen word out of SXY0.
    Rtps(v3);
    StoreNewest(sxy3, StoreMulti());
    *p = g_gte.ir[0];
    *flag = (int32_t)(f | g_gte.flag);
    return g_gte.sz[3] >> 2;
}

extern "C" int32_t RotAverage3(SVECTOR *v0, SVECTOR *v1, SVECTOR *v2, uint32_t *sxy0, uint32_t *sxy1,
                               uint32_t *sxy2, int32_t *p, int32_t *flag)
{
    Rtpt(v0, v1, v2);
    StoreThree(sxy0, sxy1, sxy2);
    *p = g_gte.ir[0];
    *flag = (int32_t)g_gte.flag;
    // Runs after *flag is filled, so the caller sees the projection's bits and not those of the
    // averaging.
    GTE_AVSZ3(0x158002D);
    return g_gte.otz;
}

extern "C" int32_t RotAverage4(SVECTOR *v0, SVECTOR *v1, SVECTOR *v2, SVECTOR *v3, uint32_t *sxy0, uint32_t *sxy1,
                               uint32_t *sxy2, uint32_t *sxy3, int32_t *p, int32_t *flag)
{
    Rtpt(v0, v1, v2);
    StoreThree(sxy0, sxy1, sxy2);
    const uint32_t f = g_gte.flag;
    Rtps(v3);
    StoreNewest(sxy3, StoreMulti());
    *p = g_gte.ir[0];
    *flag = (int32_t)(f | g_gte.flag);
    // After the extra push SZ0-3 hold the depths of v0 to v3, which is the set this command
    // averages with ZSF4.
    GTE_AVSZ4(0x168002E);
    return g_gte.otz;
}

extern "C" int32_t RotAverageNclip3(SVECTOR *v0, SVECTOR *v1, SVECTOR *v2, uint32_t *sxy0, uint32_t *sxy1,
                                    uint32_t *sxy2, int32_t *p, int32_t *otz, int32_t *flag)
{
    Rtpt(v0, v1, v2);
    // Saved before the register is cleared for the area step, so the caller gets the projection's
    // flags.
    const uint32_t f = g_gte.flag;
    g_gte.flag = 0;
    const int32_t area = NclipArea();
    g_gte.mac[0] = area;
    *flag = (int32_t)f;
    // Back-facing and zero-area triangles stop here: *flag is written, but the screen words, *p
    // and *otz keep their old contents. Callers must test the return value before using them.
    if (area <= 0) return area;
    StoreThree(sxy0, sxy1, sxy2);
    *p = g_gte.ir[0];
    GTE_AVSZ3(0x158002D);
    *otz = g_gte.otz;
    // Returned from the local because the averaging command has overwritten MAC0.
    return area;
}

extern "C" int32_t RotAverageNclip4(SVECTOR *v0, SVECTOR *v1, SVECTOR *v2, SVECTOR *v3, uint32_t *sxy0,
                                    uint32_t *sxy1, uint32_t *sxy2, uint32_t *sxy3, int32_t *p, int32_t *otz,
                                    int32_t *flag)
{
    Rtpt(v0, v1, v2);
    const uint32_t f = g_gte.flag;
    g_gte.flag = 0;
    // Only v0, v1 and v2 decide whether the quad is kept; v3 has not been projected yet and has no
    // say.
    const int32_t area = NclipArea();
    g_gte.mac[0] = area;
    *flag = (int32_t)f;
    // On rejection *flag covers the first three vertices only, and the other outputs are
    // untouched.
    if (area <= 0) return area;
    StoreThree(sxy0, sxy1, sxy2);
    Rtps(v3);
    StoreNewest(sxy3, StoreMulti());
    *p = g_gte.ir[0];
    *flag = (int32_t)(f | g_gte.flag);
    GTE_AVSZ4(0x168002E);
    *otz = g_gte.otz;
    return area;
}

// Overwrites SXY0-2, so screen words from an earlier projection are lost to later stores.
extern "C" int32_t NormalClip(uint32_t sxy0, uint32_t sxy1, uint32_t sxy2)
{
    g_gte.sxy[0] = sxy0;
    g_gte.sxy[1] = sxy1;
    g_gte.sxy[2] = sxy2;
    GTE_NCLIP(0x1400006);
    return g_gte.mac[0];
}

// Works on SXY0-2 as they stand; the area is then read from MAC0 with gte_stopz.
extern "C" void gte_nclip(void) { GTE_NCLIP(0x1400006); }

// ---------------------------------------------------------------------------
// Lighting and depth cue

extern "C" void DpqColor(CVECTOR *colour, int32_t p, CVECTOR *out)
{
    g_gte.rgbc = ColourWord(colour);
    // p is the blend weight towards the far colour, with 4096 as one: 0 keeps the colour and 4096
    // gives the far colour.
    g_gte.ir[0] = Lo16(p);
    GTE_DPCS(0x780010);
    // Colour results enter the RGB FIFO at its newest end, RGB2. The code byte of the input colour
    // comes back in cd.
    StoreColour(out, g_gte.rgb[2]);
}

extern "C" void gte_dpcs(void) { GTE_DPCS(0x780010); }

// Needs V0, RGBC, the light and colour matrices and the back colour loaded beforehand, and leaves
// the result in RGB2. This word has both sf and lm set.
extern "C" void gte_nccs(void) { GTE_NCCS(0x108041B); }

// The console's NormalColorCol and NormalColorDpq shift every stage by 12
// bits like NCCS and NCDS with sf = 1; unshifted stages would saturate every
// lit colour to white.
extern "C" void NormalColorCol(SVECTOR *normal, CVECTOR *colour, CVECTOR *out)
{
    g_gte.rgbc = ColourWord(colour);
    LoadV(0, normal);
    GTE_NCCS((1u << 19) | 0x1B);
    StoreColour(out, g_gte.rgb[2]);
}

extern "C" void NormalColorDpq(SVECTOR *normal, CVECTOR *colour, int32_t p, CVECTOR *out)
{
    g_gte.rgbc = ColourWord(colour);
    // The depth-cue weight must be in IR0 before the command, which lights the normal first and
    // then blends towards the far colour.
    g_gte.ir[0] = Lo16(p);
    LoadV(0, normal);
    GTE_NCDS((1u << 19) | 0x13);
    StoreColour(out, g_gte.rgb[2]);
}

// ---------------------------------------------------------------------------
// Transforms and vectors

extern "C" void RotTrans(SVECTOR *in, VECTOR *out, int32_t *flag)
{
    LoadV(0, in);
    GTE_MVMVA(0x480012); // rotation x V0 + TR, sf = 1
    // Taken from MAC rather than IR, so the outputs are not limited to 16 bits. FLAG can therefore
    // report IR saturation while these values are intact.
    out->vx = g_gte.mac[1];
    out->vy = g_gte.mac[2];
    out->vz = g_gte.mac[3];
    *flag = (int32_t)g_gte.flag;
}

namespace {
void Apply(const MATRIX &m, const SVECTOR *in, VECTOR *out)
{
    int32_t r[3];
    // Matrix elements have 12 fraction bits, so a row of (4096, 0, 0) returns vx unchanged. GteAsr
    // rounds towards minus infinity: a sum of -1 gives -1, not 0. Translation is not added.
    for (int n = 0; n < 3; n++)
        r[n] = GteLow32(GteAsr((int64_t)m.m[n][0] * in->vx + (int64_t)m.m[n][1] * in->vy +
                                   (int64_t)m.m[n][2] * in->vz,
                               12));
    out->vx = r[0];
    out->vy = r[1];
    out->vz = r[2];
}

void Outer(const VECTOR *a, const VECTOR *b, VECTOR *out, unsigned sh)
{
    // Inputs are cut to 16 bits as the GTE's registers would hold them. Both vectors are copied to
    // locals before any output is written, so out may be a or b.
    const int64_t ax = Lo16(a->vx), ay = Lo16(a->vy), az = Lo16(a->vz);
    const int64_t bx = Lo16(b->vx), by = Lo16(b->vy), bz = Lo16(b->vz);
    const int32_t r[3] = {
        (int32_t)GteAsr(GteLow32(ay * bz - az * by), sh),
        (int32_t)GteAsr(GteLow32(az * bx - ax * bz), sh),
        (int32_t)GteAsr(GteLow32(ax * by - ay * bx), sh),
    };
    uint32_t flag = 0;
    for (int n = 0; n < 3; n++) {
        g_gte.mac[n + 1] = r[n];
        // IR holds the clamped value while MAC and out keep the full one. For (4096,0,0) x
        // (0,4096,0), sh = 12 gives z = 4096; sh = 0 gives 16777216 in MAC3, 32767 in IR3 and flag
        // B3.
        g_gte.ir[n + 1] = (int16_t)Clamp16(r[n], n, &flag);
    }
    // The mask holds B1 and B2 but not B3, so saturation of the third component alone leaves the
    // error bit clear.
    if (flag & GTE_FLAG_SUMMARY_MASK) flag |= GTE_FLAG_ERROR;
    g_gte.flag = flag;
    out->vx = r[0];
    out->vy = r[1];
    out->vz = r[2];
}

// Scales (x, y, z) to length 4096; false and zeros when it cannot be normalised.
void Normalise(int32_t x, int32_t y, int32_t z, int32_t out[3])
{
    out[0] = out[1] = out[2] = 0;
    const int32_t sx = Lo16(x), sy = Lo16(y), sz = Lo16(z);
    // Summed unsigned because three squares can reach 0xC0000000, beyond a signed 32-bit value.
    const uint32_t su = (uint32_t)(sx * sx) + (uint32_t)(sy * sy) + (uint32_t)(sz * sz);
    const int32_t s = (int32_t)su;
    const uint32_t bits = (su & 0x80000000u) ? ~su : su;
    // The zero vector leaves here with zeros; __builtin_clz is undefined for 0.
    if (bits == 0) return;
    // The count is rounded down to even so that the scale is a power of four, whose square root is
    // a whole shift.
    const uint32_t n = (uint32_t)__builtin_clz(bits) & ~1u;
    // Brings the squared length into 64..255, shifting left for short vectors and right for long
    // ones. For (3, 4, 0) the sum is 25 and n = 26, so 25 * 4 = 100 and the table index is 36.
    int64_t i = n >= 24 ? (int64_t)s * ((int64_t)1 << (n - 24)) : GteAsr(s, 24 - n);
    i -= 64;
    // Sums of 2^31 or more are negative as s and end here with zeros; positive sums land inside
    // the table's 192 entries.
    if (i < 0 || i > 191) return;
    const int32_t f = InvSqrtTable[i];
    // Undoes the square root of the scaling. Continuing (3, 4, 0): f = 3276 and k = 2, giving 2457
    // and 3276, close to 0.6 and 0.8 of 4096.
    const unsigned k = (31 - n) >> 1;
    out[0] = (int32_t)GteAsr((int64_t)sx * f, k);
    out[1] = (int32_t)GteAsr((int64_t)sy * f, k);
    out[2] = (int32_t)GteAsr((int64_t)sz * f, k);
}
} // namespace

extern "C" VECTOR *ApplyMatrix(MATRIX *m, SVECTOR *in, VECTOR *out)
{
    Apply(*m, in, out);
    return out;
}

extern "C" VECTOR *ApplyRotMatrix(SVECTOR *in, VECTOR *out)
{
    // Uses only the 3x3 part of the current rotation matrix. FLAG, MAC and IR are left unchanged,
    // unlike RotTrans.
    Apply(g_gte.rt, in, out);
    return out;
}

extern "C" void OuterProduct0(VECTOR *a, VECTOR *b, VECTOR *out) { Outer(a, b, out, 0); }

extern "C" void OuterProduct12(VECTOR *a, VECTOR *b, VECTOR *out) { Outer(a, b, out, 12); }

extern "C" void VectorNormal(VECTOR *in, VECTOR *out)
{
    int32_t r[3];
    Normalise(in->vx, in->vy, in->vz, r);
    out->vx = r[0];
    out->vy = r[1];
    out->vz = r[2];
}

extern "C" void VectorNormalS(VECTOR *in, SVECTOR *out)
{
    int32_t r[3];
    Normalise(in->vx, in->vy, in->vz, r);
    // Components are at most about 4096 in size, so the cut to 16 bits loses nothing.
    out->vx = Lo16(r[0]);
    out->vy = Lo16(r[1]);
    out->vz = Lo16(r[2]);
}

extern "C" void VectorNormalSS(SVECTOR *in, SVECTOR *out)
{
    int32_t r[3];
    Normalise(in->vx, in->vy, in->vz, r);
    out->vx = Lo16(r[0]);
    out->vy = Lo16(r[1]);
    out->vz = Lo16(r[2]);
}

extern "C" MATRIX *TransposeMatrix(MATRIX *m0, MATRIX *m1)
{
    // The temporary lets m0 and m1 be the same matrix. Only the 3x3 part is written; m1's
    // translation stays as it was.
    int16_t t[3][3];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) t[i][j] = m0->m[j][i];
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) m1->m[i][j] = t[i][j];
    return m1;
}

extern "C" int32_t AverageZ3(int32_t sz0, int32_t sz1, int32_t sz2)
{
    // Three depths go to SZ1-3, the places a three-vertex projection fills, and SZ0 is left alone.
    // Values are cut to 16 bits, so 65541 becomes 5.
    g_gte.sz[1] = (uint16_t)sz0;
    g_gte.sz[2] = (uint16_t)sz1;
    g_gte.sz[3] = (uint16_t)sz2;
    return Average((int64_t)g_gte.sz[1] + g_gte.sz[2] + g_gte.sz[3], g_gte.zsf3);
}

extern "C" int32_t AverageZ4(int32_t sz0, int32_t sz1, int32_t sz2, int32_t sz3)
{
    g_gte.sz[0] = (uint16_t)sz0;
    g_gte.sz[1] = (uint16_t)sz1;
    g_gte.sz[2] = (uint16_t)sz2;
    g_gte.sz[3] = (uint16_t)sz3;
    return Average((int64_t)g_gte.sz[0] + g_gte.sz[1] + g_gte.sz[2] + g_gte.sz[3], g_gte.zsf4);
}

// ---------------------------------------------------------------------------
// Register macros

extern "C" void gte_ldv0(SVECTOR *v) { LoadV(0, v); }

extern "C" void gte_ldv3(SVECTOR *a, SVECTOR *b, SVECTOR *c)
{
    LoadV(0, a);
    LoadV(1, b);
    LoadV(2, c);
}

extern "C" void gte_ldv01c(SVECTOR *v)
{
    LoadV(0, &v[0]);
    LoadV(1, &v[1]);
}

extern "C" void gte_ldv3c(SVECTOR *v) { gte_ldv3(&v[0], &v[1], &v[2]); }

extern "C" void gte_ldlv0(VECTOR *v)
{
    g_gte.v[0].vx = Lo16(v->vx);
    g_gte.v[0].vy = Lo16(v->vy);
    g_gte.v[0].vz = Lo16(v->vz);
}

extern "C" void gte_ldopv1(VECTOR *v)
{
    // The outer product command takes its first vector from the rotation matrix diagonal, held in
    // control registers 0, 2 and 4. Registers 0 and 2 are pairs, so the high halves of vx and vy
    // also overwrite the elements beside the diagonal. The rotation matrix must be reloaded before
    // the next transform.
    Nubo_GteWriteControl(0, (uint32_t)v->vx);
    Nubo_GteWriteControl(2, (uint32_t)v->vy);
    Nubo_GteWriteControl(4, (uint32_t)v->vz);
}

extern "C" void gte_ldopv2(VECTOR *v)
{
    // The second operand sits in IR1-3, so a command that writes IR must not run between this load
    // and the product.
    g_gte.ir[1] = Lo16(v->vx);
    g_gte.ir[2] = Lo16(v->vy);
    g_gte.ir[3] = Lo16(v->vz);
}

// MVMVA words: sf = 1, lm = 0; mx in bits 17-18, v in 15-16, cv in 13-14.
extern "C" void gte_rtv0(void) { GTE_MVMVA(0x486012); }
extern "C" void gte_rtv1(void) { GTE_MVMVA(0x48E012); }
extern "C" void gte_rtv2(void) { GTE_MVMVA(0x496012); }
// cv = 0 adds the translation, where the neighbouring words have cv = 3 for none.
extern "C" void gte_rtv0tr(void) { GTE_MVMVA(0x480012); }
// v = 3 selects IR1-3 as the input vector, so the result of one product can feed the next.
extern "C" void gte_rtir(void) { GTE_MVMVA(0x49E012); }
// As gte_rtir, but mx = 2 selects the colour matrix.
extern "C" void gte_lcir(void) { GTE_MVMVA(0x4DE012); }
extern "C" void gte_op12(void) { GTE_OP(0x17800C); }
extern "C" void gte_avsz3(void) { GTE_AVSZ3(0x158002D); }
extern "C" void gte_avsz4(void) { GTE_AVSZ4(0x168002E); }

extern "C" void gte_stsxyp(uint32_t *out) { *out = g_gte.sxy[3]; }

// Stores the integer words alone; no precise value is entered under these addresses, unlike in
// StoreThree.
extern "C" void gte_stsxy3(uint32_t *a, uint32_t *b, uint32_t *c)
{
    *a = g_gte.sxy[0];
    *b = g_gte.sxy[1];
    *c = g_gte.sxy[2];
}

extern "C" void gte_stsxy01c(uint32_t *out)
{
    out[0] = g_gte.sxy[0];
    out[1] = g_gte.sxy[1];
}

namespace {
// The GP0 words of a primitive record start after its packet header.
inline uint32_t *PrimWords(void *p) { return reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(p) + sizeof(P_TAG)); }
} // namespace

extern "C" void gte_stsxy3_g3(void *prim)
{
    uint32_t *w = PrimWords(prim);
    // Each vertex of this record takes two words, colour then position, so the positions are words
    // 1, 3 and 5. The colours between them are not touched.
    w[1] = g_gte.sxy[0];
    w[3] = g_gte.sxy[1];
    w[5] = g_gte.sxy[2];
}

extern "C" void gte_stsxy3_gt3(void *prim)
{
    uint32_t *w = PrimWords(prim);
    // Here a vertex takes three words, colour, position and texture, which puts the positions at
    // 1, 4 and 7.
    w[1] = g_gte.sxy[0];
    w[4] = g_gte.sxy[1];
    w[7] = g_gte.sxy[2];
}

extern "C" void gte_stsz(uint32_t *out) { *out = g_gte.sz[3]; }

// Depths of the last three vertices; SZ0 holds an older one and is skipped. Use gte_stsz4 after a
// fourth vertex.
extern "C" void gte_stsz3(uint32_t *a, uint32_t *b, uint32_t *c)
{
    *a = g_gte.sz[1];
    *b = g_gte.sz[2];
    *c = g_gte.sz[3];
}

extern "C" void gte_stsz4(uint32_t *a, uint32_t *b, uint32_t *c, uint32_t *d)
{
    *a = g_gte.sz[0];
    *b = g_gte.sz[1];
    *c = g_gte.sz[2];
    *d = g_gte.sz[3];
}

extern "C" void gte_stsz3c(uint32_t *out) { gte_stsz3(&out[0], &out[1], &out[2]); }
extern "C" void gte_stsz4c(uint32_t *out) { gte_stsz4(&out[0], &out[1], &out[2], &out[3]); }
// Gives the same quarter depth that the RotTransPers functions return, without an averaging
// command.
extern "C" void gte_stszotz(uint32_t *out) { *out = (uint32_t)g_gte.sz[3] >> 2; }
extern "C" void gte_stotz(uint32_t *out) { *out = g_gte.otz; }
// The signed area arrives as a bit pattern: -100 is stored as 0xFFFFFF9C, so convert to int32_t
// before testing the sign.
extern "C" void gte_stopz(uint32_t *out) { *out = (uint32_t)g_gte.mac[0]; }

extern "C" void gte_stlvnl(VECTOR *out)
{
    // MAC values have not been through the 16-bit clamp; gte_stlvl reads the clamped ones. A
    // component of 40000 is 40000 here and 32767 there.
    out->vx = g_gte.mac[1];
    out->vy = g_gte.mac[2];
    out->vz = g_gte.mac[3];
}

extern "C" void gte_stlvl(VECTOR *out)
{
    out->vx = g_gte.ir[1];
    out->vy = g_gte.ir[2];
    out->vz = g_gte.ir[3];
}

// Read this before the next command, which replaces the flags.
extern "C" uint32_t gte_stflg(void) { return g_gte.flag; }
