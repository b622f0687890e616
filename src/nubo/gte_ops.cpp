// The GTE commands: perspective transformation, arithmetic, lighting and
// colour. Every handler starts FLAG afresh, raises bits by the saturation and
// overflow rules and sets bit 31 at the end when an error bit was raised.
//
// Sums are formed in 64 bits; 32-bit results keep the low 32 bits; right
// shifts are arithmetic (GteAsr); nothing shifts a negative value left.
#include "nubo/gte_regs.h"
#include "nubo/pgxp.h"

namespace {

// Executes the geometry commands on the shared register file g_gte: a handler decodes sf and lm
// from its command word, computes MAC, IR and the colour, screen or depth queues, and leaves FLAG
// with its summary bit settled. RTPS, RTPT and the lighting commands except CDP choose between a
// general path for any sf and lm and a fast path for one fixed pair. Both paths must leave the
// same registers and flags, so a change to one needs its twin in the other. The vertex handlers
// also feed the precise-vertex slots while that feature is enabled.
constexpr int64_t kMac44Max = (int64_t)1 << 43;

// Bit 19 (sf) drops 12 fraction bits from results; bit 10 (lm) raises the lower IR clamp from
// -32768 to 0.
inline uint32_t CmdSf(uint32_t c) { return (c >> 19) & 1u; }
inline uint32_t CmdLm(uint32_t c) { return (c >> 10) & 1u; }
inline unsigned CmdShift(uint32_t c) { return CmdSf(c) ? 12u : 0u; }

// Indexed by channel 0..2, which stands for MAC or IR register n + 1.
constexpr uint32_t kFlagApos[3] = {GTE_FLAG_A1_POS, GTE_FLAG_A2_POS, GTE_FLAG_A3_POS};
constexpr uint32_t kFlagAneg[3] = {GTE_FLAG_A1_NEG, GTE_FLAG_A2_NEG, GTE_FLAG_A3_NEG};
constexpr uint32_t kFlagB[3] = {GTE_FLAG_B1, GTE_FLAG_B2, GTE_FLAG_B3};
constexpr uint32_t kFlagC[3] = {GTE_FLAG_C1, GTE_FLAG_C2, GTE_FLAG_C3};

// Derives bit 31 from the bits already raised, so it must run after the last step that can raise
// one.
inline void FinishFlag()
{
    if (g_gte.flag & GTE_FLAG_SUMMARY_MASK) g_gte.flag |= GTE_FLAG_ERROR;
}

// Rules A1-A3: the complete 64-bit sum of MAC n (0..2) must fit 44 bits.
inline void CheckMac(int n, int64_t sum)
{
    // The limits are uneven like those of a signed number: -2^43 passes, +2^43 does not. The sum
    // itself is left as it is; only the flag tells of the overflow.
    if (sum >= kMac44Max) g_gte.flag |= kFlagApos[n];
    else if (sum < -kMac44Max) g_gte.flag |= kFlagAneg[n];
}

// Rules B1-B3: the value for IR n+1 clamped to -32768 (0 with lm) .. 32767.
inline int16_t SatIR(int n, int64_t v, uint32_t lm)
{
    // The flag is raised only when the clamp changes the value: with lm set, -5 becomes 0 and is
    // flagged, while 0 passes unflagged.
    const int64_t lo = lm ? 0 : -32768;
    if (v < lo) {
        g_gte.flag |= kFlagB[n];
        return (int16_t)lo;
    }
    if (v > 32767) {
        g_gte.flag |= kFlagB[n];
        return 32767;
    }
    return (int16_t)v;
}

inline int16_t ElemOf(const MATRIX &m, int r, int c) { return m.m[r][c]; }

// Shared step 1: far-colour interpolation of channel n from start value p by IR0.
inline int32_t FarInterp(int n, int64_t p, unsigned sh)
{
    // Computes p + (far x 4096 - p) x IR0, where IR0 = 4096 means fully the far colour. Example
    // from GTE_DPCS with sf = 1: byte 128 gives p = 8388608, far 4080 gives a difference of
    // 8323072, shifted to 2032; with IR0 = 2048 the result is 12550144 >> 12 = 3064, and
    // ColourResult makes that channel 191, halfway from 128 to 255.
    int64_t t64 = (int64_t)g_gte.color.t[n] * 4096 - p;
    CheckMac(n, t64);
    int64_t t = GteLow32(GteAsr(t64, sh));
    // This clamp ignores lm: the difference must be able to stay negative, or a far colour darker
    // than the start value could not pull it down.
    if (t < -32768 || t > 32767) {
        g_gte.flag |= kFlagB[n];
        t = t < -32768 ? -32768 : 32767;
    }
    return GteLow32(GteAsr(p + t * g_gte.ir[0], sh));
}

// Shared step 2: MAC/IR from w, channels with rules C1-C3, RGB push with RGBC's CODE.
inline void ColourResult(const int32_t w[3], uint32_t lm)
{
    uint32_t colour = g_gte.rgbc & 0xFF000000u;
    for (int n = 0; n < 3; n++) {
        g_gte.mac[n + 1] = w[n];
        g_gte.ir[n + 1] = SatIR(n, w[n], lm);
        int32_t ch = (int32_t)GteAsr(w[n], 4);
        // 0..4095 is exactly the range whose w / 16 fits a byte, so flag and clamp agree: 4095
        // gives 255 unflagged, while 4096 gives 256, is cut to 255 and is flagged.
        if (w[n] < 0 || w[n] > 4095) g_gte.flag |= kFlagC[n];
        if (ch < 0) ch = 0;
        if (ch > 255) ch = 255;
        colour |= (uint32_t)ch << (8 * n);
    }
    // The queue moves oldest first; in the other order the newest colour would overwrite the ones
    // still to be moved.
    g_gte.rgb[0] = g_gte.rgb[1];
    g_gte.rgb[1] = g_gte.rgb[2];
    g_gte.rgb[2] = colour;
}

inline uint32_t ColourByte(uint32_t word, int n) { return (word >> (8 * n)) & 0xFFu; }

// ---------------------------------------------------------------------------
// Perspective transformation

struct VertexResult {
    int64_t sums[3];  // TR x 4096 + RT x V, before the shift
    // The same sums after the sf shift, cut to 32 bits but not clamped; ir holds the clamped
    // values.
    int32_t mac[3];
    int16_t ir[3];
    uint16_t sz;
    uint32_t sxy;
    // Projection distance over depth with 16 fraction bits, so 0x10000 is 1.0; DepthCue takes it
    // from the last vertex.
    uint32_t q;
};

// One vertex step for any sf and lm.
void VertexStep(const SVECTOR &v, uint32_t sf, uint32_t lm, VertexResult *out)
{
    const MATRIX &rt = g_gte.rt;
    int64_t s[3];
    for (int n = 0; n < 3; n++) {
        // Rotation entries count 4096 as 1.0, so the translation is scaled by 4096 to line up with
        // the products.
        s[n] = (int64_t)rt.t[n] * 4096 + (int64_t)(rt.m[n][0] * v.vx) + (int64_t)(rt.m[n][1] * v.vy) +
               (int64_t)(rt.m[n][2] * v.vz);
        CheckMac(n, s[n]);
        out->sums[n] = s[n];
        out->mac[n] = GteLow32(sf ? GteAsr(s[n], 12) : s[n]);
    }
    out->ir[0] = SatIR(0, out->mac[0], lm);
    out->ir[1] = SatIR(1, out->mac[1], lm);
    // Depth drops 12 bits even with sf = 0, whereas MAC3 follows sf.
    const int32_t z = GteLow32(GteAsr(s[2], 12));
    // IR3 clamps M3, but its flag follows the depth with 12 bits dropped.
    {
        const int32_t lo = lm ? 0 : -32768;
        // Example with sf = 0: a sum of 40000 makes M3 40000, so IR3 is cut to 32767, but the
        // depth is 9 and B3 stays clear.
        int32_t m3 = out->mac[2];
        out->ir[2] = (int16_t)(m3 < lo ? lo : (m3 > 32767 ? 32767 : m3));
        if (z < -32768 || z > 32767) g_gte.flag |= GTE_FLAG_B3;
    }
    uint32_t q;
    // A point behind the eye gets depth 0 and the largest quotient, and is flagged both as a depth
    // clamp and as a divide overflow.
    if (z < 0) {
        out->sz = 0;
        g_gte.flag |= GTE_FLAG_D | GTE_FLAG_E;
        q = 0x1FFFF;
    } else if (z > 65535) {
        out->sz = 65535;
        g_gte.flag |= GTE_FLAG_D;
        // With the depth held at 65535, a quotient with 16 fraction bits comes to about h itself,
        // so no division is done.
        q = g_gte.h;
    } else {
        out->sz = (uint16_t)z;
        // A ratio of 2.0 or more does not fit the quotient. The test is also true for z = 0, which
        // keeps zero away from GteDivide, where counting leading zeros would be undefined.
        if (g_gte.h >= 2u * (uint32_t)z) {
            g_gte.flag |= GTE_FLAG_E;
            q = 0x1FFFF;
        } else {
            q = GteDivide(g_gte.h, (uint32_t)z);
        }
    }
    out->q = q;
    int32_t xy[2];
    const int32_t off[2] = {g_gte.ofx, g_gte.ofy};
    const uint32_t gbit[2] = {GTE_FLAG_G1, GTE_FLAG_G2};
    for (int k = 0; k < 2; k++) {
        // The quotient's 16 fraction bits are dropped before the offset is added: IR 100, q 0x8000
        // (one half) and offset 160 give 50 + 160 = 210.
        int64_t x = GteAsr((int64_t)out->ir[k] * q, 16) + off[k];
        x = GteLow32(x);
        bool clip = false;
        // Outside 16 bits both F and G are raised; outside -1024..1023 only G is. So 2000 becomes
        // 1023 with G alone.
        if (x > 32767 || x < -32768) {
            g_gte.flag |= (x > 0 ? GTE_FLAG_F_POS : GTE_FLAG_F_NEG);
            clip = true;
        } else if (x > 1023 || x < -1024) {
            clip = true;
        }
        if (clip) {
            g_gte.flag |= gbit[k];
            x = x < -1024 ? -1024 : 1023;
        }
        xy[k] = (int32_t)x;
    }
    out->sxy = GtePackXY(xy[0], xy[1]);
}

// The depth cue from the quotient q: MAC0 and IR0.
inline void DepthCue(uint32_t q)
{
    // w has 24 fraction bits, so 16777216 is 1.0 and becomes 4096 in IR0 once 12 bits are dropped.
    int64_t w = (int64_t)q * g_gte.dqa + g_gte.dqb;
    // MAC0 keeps the wrapped low bits, but IR0 is chosen by the sign of the full 64-bit w, so a
    // wrap cannot turn full depth cueing into none.
    if (w > INT32_MAX || w < INT32_MIN) {
        g_gte.mac[0] = GteLow32(w);
        g_gte.flag |= (w > 0 ? GTE_FLAG_F_POS : GTE_FLAG_F_NEG) | GTE_FLAG_H;
        g_gte.ir[0] = w > 0 ? 4096 : 0;
        return;
    }
    g_gte.mac[0] = (int32_t)w;
    if (w < 0) {
        g_gte.ir[0] = 0;
        g_gte.flag |= GTE_FLAG_H;
    } else if (w > 16777216) {
        g_gte.ir[0] = 4096;
        g_gte.flag |= GTE_FLAG_H;
    } else {
        g_gte.ir[0] = (int16_t)(w >> 12);
    }
}

// Result index n goes to register n + 1; MAC0 and IR0 belong to DepthCue.
inline void StoreMacIr(const VertexResult &r)
{
    for (int n = 0; n < 3; n++) {
        g_gte.mac[n + 1] = r.mac[n];
        g_gte.ir[n + 1] = r.ir[n];
    }
}

// The fast vertex step for sf = 1, lm = 0, the one case the game issues.
// Same results as VertexStep; flags are gathered in a local word.
__attribute__((always_inline)) inline uint32_t FastVertex(const SVECTOR &v, VertexResult *out)
{
    const MATRIX &rt = g_gte.rt;
    uint32_t flag = 0;
    const int32_t vx = v.vx, vy = v.vy, vz = v.vz;
    const int64_t s1 = (int64_t)rt.t[0] * 4096 + (int64_t)(rt.m[0][0] * vx) + (int64_t)(rt.m[0][1] * vy) +
                       (int64_t)(rt.m[0][2] * vz);
    const int64_t s2 = (int64_t)rt.t[1] * 4096 + (int64_t)(rt.m[1][0] * vx) + (int64_t)(rt.m[1][1] * vy) +
                       (int64_t)(rt.m[1][2] * vz);
    const int64_t s3 = (int64_t)rt.t[2] * 4096 + (int64_t)(rt.m[2][0] * vx) + (int64_t)(rt.m[2][1] * vy) +
                       (int64_t)(rt.m[2][2] * vz);
    // Each product of 16-bit values fits 32 bits; the sums stay far inside 64 bits.
    if (s1 >= kMac44Max) flag |= GTE_FLAG_A1_POS; else if (s1 < -kMac44Max) flag |= GTE_FLAG_A1_NEG;
    if (s2 >= kMac44Max) flag |= GTE_FLAG_A2_POS; else if (s2 < -kMac44Max) flag |= GTE_FLAG_A2_NEG;
    if (s3 >= kMac44Max) flag |= GTE_FLAG_A3_POS; else if (s3 < -kMac44Max) flag |= GTE_FLAG_A3_NEG;
    out->sums[0] = s1;
    out->sums[1] = s2;
    out->sums[2] = s3;
    // With sf = 1 the shifted third sum is both M3 and the depth, so the separate depth shift and
    // B3 rule of VertexStep reduce to the ordinary clamp here.
    const int32_t m1 = GteLow32(GteAsr(s1, 12));
    const int32_t m2 = GteLow32(GteAsr(s2, 12));
    const int32_t m3 = GteLow32(GteAsr(s3, 12));
    out->mac[0] = m1;
    out->mac[1] = m2;
    out->mac[2] = m3;
    int32_t i1 = m1, i2 = m2, i3 = m3;
    if (i1 < -32768) { i1 = -32768; flag |= GTE_FLAG_B1; } else if (i1 > 32767) { i1 = 32767; flag |= GTE_FLAG_B1; }
    if (i2 < -32768) { i2 = -32768; flag |= GTE_FLAG_B2; } else if (i2 > 32767) { i2 = 32767; flag |= GTE_FLAG_B2; }
    if (i3 < -32768) { i3 = -32768; flag |= GTE_FLAG_B3; } else if (i3 > 32767) { i3 = 32767; flag |= GTE_FLAG_B3; }
    out->ir[0] = (int16_t)i1;
    out->ir[1] = (int16_t)i2;
    out->ir[2] = (int16_t)i3;
    uint32_t q;
    const uint32_t h = g_gte.h;
    if (m3 < 0) {
        out->sz = 0;
        flag |= GTE_FLAG_D | GTE_FLAG_E;
        q = 0x1FFFF;
    } else if (m3 > 65535) {
        out->sz = 65535;
        flag |= GTE_FLAG_D;
        q = h;
    } else if (h >= 2u * (uint32_t)m3) {
        out->sz = (uint16_t)m3;
        flag |= GTE_FLAG_E;
        q = 0x1FFFF;
    } else {
        out->sz = (uint16_t)m3;
        // The steps of GteDivide written inline. The branches above leave z in 1..65535 with h
        // below 2z, which the leading-zero count and the table index rely on.
        const uint32_t z = (uint32_t)m3;
        const uint32_t sh = (uint32_t)__builtin_clz(z) - 16u;
        const uint32_t d = z << sh;
        const uint32_t u = ReciprocalSeedTable[(d - 0x7FC0u) >> 7] + 0x101u;
        const uint32_t e = (0x2000080u - d * u) >> 8;
        const uint32_t r = (0x80u + e * u) >> 8;
        const uint64_t qq = ((uint64_t)(h << sh) * r + 0x8000u) >> 16;
        q = qq > 0x1FFFFu ? 0x1FFFFu : (uint32_t)qq;
    }
    out->q = q;
    // |IR| * q < 2^32 and the offsets are 16-bit, so 64 bits hold the exact value.
    int64_t x = GteAsr((int64_t)i1 * q, 16) + g_gte.ofx;
    int64_t y = GteAsr((int64_t)i2 * q, 16) + g_gte.ofy;
    // A vertex on screen pays for one range test per axis; the wider F limits are looked at only
    // once this one has failed.
    if (x > 1023 || x < -1024) {
        if (x > 32767) flag |= GTE_FLAG_F_POS;
        else if (x < -32768) flag |= GTE_FLAG_F_NEG;
        flag |= GTE_FLAG_G1;
        x = x < -1024 ? -1024 : 1023;
    }
    if (y > 1023 || y < -1024) {
        if (y > 32767) flag |= GTE_FLAG_F_POS;
        else if (y < -32768) flag |= GTE_FLAG_F_NEG;
        flag |= GTE_FLAG_G2;
        y = y < -1024 ? -1024 : 1023;
    }
    out->sxy = GtePackXY((int32_t)x, (int32_t)y);
    // Returned rather than stored, so a caller can OR several vertices together and write FLAG
    // once; bit 31 is not set yet.
    return flag;
}

// Hands over the unshifted sums, which still hold the fraction bits that mac has lost, along with
// the rounded screen word.
inline void ProjectSlot(PgxpVertex *slot, uint32_t sf, uint32_t lm, const SVECTOR &v, const VertexResult &r)
{
    PgxpProjectSums(slot, (int32_t)sf, (int32_t)lm, v, r.sums, r.sxy);
}

// Screen entries 0..2 form the queue and entry 3 mirrors the newest, while the depths are a true
// queue of four.
inline void PushSxySz(uint32_t sxy, uint16_t sz)
{
    g_gte.sxy[0] = g_gte.sxy[1];
    g_gte.sxy[1] = g_gte.sxy[2];
    g_gte.sxy[2] = sxy;
    g_gte.sxy[3] = sxy;
    g_gte.sz[0] = g_gte.sz[1];
    g_gte.sz[1] = g_gte.sz[2];
    g_gte.sz[2] = g_gte.sz[3];
    g_gte.sz[3] = sz;
}

// Must run before slot 2 is written, and goes with PushSxySz, so that slot k keeps describing the
// vertex in sxy[k].
inline void ShiftSlotsForPush()
{
    PgxpSxySlots[0] = PgxpSxySlots[1];
    PgxpSxySlots[1] = PgxpSxySlots[2];
}

// ---------------------------------------------------------------------------
// Light and colour stages shared by the lighting family.

// Light stage: intensities of the normal v through the light matrix.
inline void LightStage(const SVECTOR &v, unsigned sh, uint32_t lm, int32_t out[3])
{
    const MATRIX &l = g_gte.light;
    for (int n = 0; n < 3; n++) {
        // Three products of 16-bit values stay far below 2^43, so no MAC overflow test is needed.
        // With lm set, a normal turned away from the light ends at 0.
        int64_t k = (int64_t)(l.m[n][0] * v.vx) + (int64_t)(l.m[n][1] * v.vy) + (int64_t)(l.m[n][2] * v.vz);
        out[n] = SatIR(n, GteLow32(GteAsr(k, sh)), lm);
    }
}

// Colour stage: back colour plus colour matrix times intensities.
inline void ColourStage(const int32_t in[3], unsigned sh, uint32_t lm, int32_t out[3])
{
    // The two matrices also carry colours in their translations: the back colour is in light.t,
    // the far colour in color.t. That is why this stage reads both.
    const MATRIX &c = g_gte.color;
    const MATRIX &l = g_gte.light;
    for (int n = 0; n < 3; n++) {
        int64_t s = (int64_t)l.t[n] * 4096 + (int64_t)c.m[n][0] * in[0] + (int64_t)c.m[n][1] * in[1] +
                    (int64_t)c.m[n][2] * in[2];
        CheckMac(n, s);
        out[n] = SatIR(n, GteLow32(GteAsr(s, sh)), lm);
    }
}

inline void MultiplyStage(const int32_t j[3], unsigned sh, int32_t w[3])
{
    for (int n = 0; n < 3; n++) {
        // A byte x 16 lies on the scale where 4096 is 1.0. With sf = 1, byte 128 and j = 4096 give
        // 2048, which ColourResult turns back into 128.
        int64_t p = (int64_t)ColourByte(g_gte.rgbc, n) * 16 * j[n];
        w[n] = GteLow32(GteAsr(p, sh));
    }
}

inline void DepthCueStage(const int32_t j[3], unsigned sh, int32_t w[3])
{
    for (int n = 0; n < 3; n++) {
        // The same product as in MultiplyStage, but left unshifted: FarInterp needs the fraction
        // bits and does the shifting, so shifting here would scale the result twice.
        int64_t p = GteLow32((int64_t)ColourByte(g_gte.rgbc, n) * 16 * j[n]);
        w[n] = FarInterp(n, p, sh);
    }
}

// Says what follows the colour stage: LIGHT_NC nothing, LIGHT_NCC a multiply by RGBC, LIGHT_NCD
// that multiply and then the blend towards the far colour.
enum LightKind { LIGHT_NC, LIGHT_NCC, LIGHT_NCD };

inline void LightVertex(const SVECTOR &v, LightKind kind, uint32_t command)
{
    const unsigned sh = CmdShift(command);
    const uint32_t lm = CmdLm(command);
    int32_t i[3], j[3], w[3];
    // Each stage takes the clamped output of the one before, so flags and rounding depend on this
    // order; the stages cannot be merged into one matrix product.
    LightStage(v, sh, lm, i);
    ColourStage(i, sh, lm, j);
    if (kind == LIGHT_NC) {
        w[0] = j[0];
        w[1] = j[1];
        w[2] = j[2];
    } else if (kind == LIGHT_NCC) {
        MultiplyStage(j, sh, w);
    } else {
        DepthCueStage(j, sh, w);
    }
    ColourResult(w, lm);
}

inline void LightCommand(LightKind kind, int vertices, uint32_t command)
{
    // Cleared once per command, not per vertex, so the flags of three vertices add up. MAC and IR
    // end with the last vertex, while each vertex pushes its own colour.
    g_gte.flag = 0;
    for (int k = 0; k < vertices; k++) LightVertex(g_gte.v[k], kind, command);
    FinishFlag();
}

inline void IntensityCommand(bool depth_cue, uint32_t command)
{
    const unsigned sh = CmdShift(command);
    const uint32_t lm = CmdLm(command);
    g_gte.flag = 0;
    // IR1..IR3 already hold the intensities, so the light stage is skipped and work starts at the
    // colour stage.
    int32_t in[3] = {g_gte.ir[1], g_gte.ir[2], g_gte.ir[3]};
    int32_t j[3], w[3];
    ColourStage(in, sh, lm, j);
    if (depth_cue) DepthCueStage(j, sh, w);
    else MultiplyStage(j, sh, w);
    ColourResult(w, lm);
    FinishFlag();
}


// The lighting family for sf = 1 and lm = 1, the only words the game issues:
// the same results as LightVertex and IntensityCommand, with the matrices
// and colours read once into locals, the flags gathered in a local word and
// the registers written once at the end.
// Lit normals fall either side of zero, so the clamps are written without
// branches (a mispredicted branch costs more than the whole step).
__attribute__((always_inline)) inline int32_t SatIrFast(int n, int32_t v, uint32_t *flag)
{
    // Clamps as SatIR does with lm = 1. Below, c != v becomes a mask of all ones or all zeros, so
    // the flag bit is kept only when the clamp changed the value.
    const int32_t c = v < 0 ? 0 : (v > 32767 ? 32767 : v);
    *flag |= kFlagB[n] & (0u - (uint32_t)(c != v));
    return c;
}

// Rules A1-A3 with one test on the common path.
__attribute__((always_inline)) inline void Mac44Fast(int n, int64_t s, uint32_t *flag)
{
    // Adding 2^43 moves the valid range onto 0..2^44 - 1. A sum below the range turns into a huge
    // unsigned number, so one comparison covers both ends.
    if (__builtin_expect((uint64_t)(s + kMac44Max) >= (uint64_t)(2 * kMac44Max), 0))
        *flag |= s >= 0 ? kFlagApos[n] : kFlagAneg[n];
}

// What every vertex of a lighting command reads.
struct LightInputs {
    int32_t light[3][3], colour[3][3];
    int64_t back[3];  // back colour x 4096
    int64_t far[3];   // far colour x 4096
    int64_t byte16[3];  // RGBC's colour bytes x 16
    int64_t ir0;
    uint32_t code;
    // A lighting command writes none of these registers, so a single read serves all three
    // vertices of a triple.
    void Read()
    {
        for (int n = 0; n < 3; n++) {
            for (int k = 0; k < 3; k++) {
                light[n][k] = g_gte.light.m[n][k];
                colour[n][k] = g_gte.color.m[n][k];
            }
            back[n] = (int64_t)g_gte.light.t[n] * 4096;
            far[n] = (int64_t)g_gte.color.t[n] * 4096;
            byte16[n] = (int64_t)ColourByte(g_gte.rgbc, n) * 16;
        }
        ir0 = g_gte.ir[0];
        code = g_gte.rgbc & 0xFF000000u;
    }
};

// The result of one vertex: MAC and IR values and the colour pushed.
struct LightResult {
    int32_t mac[3];
    int16_t ir[3];
    uint32_t colour;
};

// Colour stage from intensities in[] and what follows it, then the colour
// result of one vertex.
// Whether any of three 44-bit sums broke rule A (see Mac44Fast): with
// 2^44 a power of two, one test of the three biased sums together.
__attribute__((always_inline)) inline bool AnyMac44(const int64_t s[3])
{
    // A valid biased sum needs only 44 bits, so a bit surviving the shift proves that at least one
    // sum failed; Mac44Fast then finds out which.
    return (((uint64_t)(s[0] + kMac44Max) | (uint64_t)(s[1] + kMac44Max) | (uint64_t)(s[2] + kMac44Max)) >> 44) != 0;
}

// Colour stage from intensities in[] and what follows it, then the colour
// result of one vertex. Lit colours lie inside every bound nearly always:
// each step tests its three channels at once and takes the per-channel
// clamps and flags only when one is outside.
template <LightKind kKind>
__attribute__((always_inline)) inline uint32_t FastColourVertex(const LightInputs &g, const int32_t in[3],
                                                                 LightResult *out)
{
    uint32_t flag = 0;
    int64_t s[3];
    int32_t j[3], w[3];
#pragma GCC unroll 3
    for (int n = 0; n < 3; n++) {
        // The back colour comes already scaled by 4096 from Read, to match the 12 fraction bits of
        // the products.
        s[n] = g.back[n] + (int64_t)g.colour[n][0] * in[0] + (int64_t)g.colour[n][1] * in[1] +
               (int64_t)g.colour[n][2] * in[2];
        j[n] = GteLow32(GteAsr(s[n], 12));
    }
    if (__builtin_expect(AnyMac44(s), 0)) {
        for (int n = 0; n < 3; n++) Mac44Fast(n, s[n], &flag);
    }
    // 32767 is all ones in 15 bits, so the OR stays within it exactly when all three values do. A
    // negative value sets the top bit and fails as well.
    if (__builtin_expect(((uint32_t)j[0] | (uint32_t)j[1] | (uint32_t)j[2]) > 32767u, 0)) {
        for (int n = 0; n < 3; n++) j[n] = SatIrFast(n, j[n], &flag);
    }
    // kKind is fixed at compile time, so each instance needs only its own branch.
    if (kKind == LIGHT_NC) {
        for (int n = 0; n < 3; n++) w[n] = j[n];
    } else if (kKind == LIGHT_NCC) {
#pragma GCC unroll 3
        for (int n = 0; n < 3; n++) w[n] = GteLow32(GteAsr(g.byte16[n] * j[n], 12));
    } else {
        int64_t p[3], t64[3], t[3];
#pragma GCC unroll 3
        for (int n = 0; n < 3; n++) {
            // Kept unshifted as the start value of the blend, just as DepthCueStage passes it to
            // FarInterp.
            p[n] = GteLow32(g.byte16[n] * j[n]);
            t64[n] = g.far[n] - p[n];
            t[n] = GteLow32(GteAsr(t64[n], 12));
        }
        if (__builtin_expect(AnyMac44(t64), 0)) {
            for (int n = 0; n < 3; n++) Mac44Fast(n, t64[n], &flag);
        }
        // Adding 32768 moves the signed 16-bit range onto 0..65535, again all ones, so the OR
        // checks three differences at once.
        if (__builtin_expect(((uint64_t)(t[0] + 32768) | (uint64_t)(t[1] + 32768) | (uint64_t)(t[2] + 32768)) > 65535u,
                             0)) {
            for (int n = 0; n < 3; n++) {
                // As in FarInterp, the lower bound is -32768 although lm is 1; using SatIrFast
                // here would lose negative differences.
                if ((uint64_t)(t[n] + 32768) > 65535u) {
                    flag |= kFlagB[n];
                    t[n] = t[n] < -32768 ? -32768 : 32767;
                }
            }
        }
#pragma GCC unroll 3
        for (int n = 0; n < 3; n++) w[n] = GteLow32(GteAsr(p[n] + t[n] * g.ir0, 12));
    }
    uint32_t colour = g.code;
    // The bound 4095 is all ones in 12 bits, so the OR test is exact, and a negative w fails it
    // through its top bit.
    if (__builtin_expect(((uint32_t)w[0] | (uint32_t)w[1] | (uint32_t)w[2]) <= 4095u, 1)) {
        // 0..4095: IR takes the value as it is, no flag, the channel is w / 16.
#pragma GCC unroll 3
        for (int n = 0; n < 3; n++) {
            out->mac[n] = w[n];
            out->ir[n] = (int16_t)w[n];
            colour |= (uint32_t)(w[n] >> 4) << (8 * n);
        }
        out->colour = colour;
        return flag;
    }
#pragma GCC unroll 3
    // At least one channel is out of range, so all three go through the full rules. MAC keeps w
    // unclamped; only IR and the colour byte are cut.
    for (int n = 0; n < 3; n++) {
        out->mac[n] = w[n];
        out->ir[n] = (int16_t)SatIrFast(n, w[n], &flag);
        // The unsigned comparison flags a negative w along with one above 4095.
        flag |= kFlagC[n] & (0u - (uint32_t)((uint32_t)w[n] > 4095u));
        int32_t ch = (int32_t)GteAsr(w[n], 4);
        ch = ch < 0 ? 0 : (ch > 255 ? 255 : ch);
        colour |= (uint32_t)ch << (8 * n);
    }
    out->colour = colour;
    return flag;
}

template <LightKind kKind>
__attribute__((always_inline)) inline uint32_t FastLightVertex(const LightInputs &g, const SVECTOR &v,
                                                                LightResult *out)
{
    uint32_t flag = 0;
    int32_t i[3];
    const int32_t x = v.vx, y = v.vy, z = v.vz;
#pragma GCC unroll 3
    for (int n = 0; n < 3; n++) {
        const int64_t k = (int64_t)(g.light[n][0] * x) + (int64_t)(g.light[n][1] * y) + (int64_t)(g.light[n][2] * z);
        // Surfaces facing away give a negative sum, which becomes 0 and raises the B flag, as in
        // LightStage with lm = 1.
        i[n] = SatIrFast(n, GteLow32(GteAsr(k, 12)), &flag);
    }
    return flag | FastColourVertex<kKind>(g, i, out);
}

inline void StoreLightResult(const LightResult &r)
{
    for (int n = 0; n < 3; n++) {
        g_gte.mac[n + 1] = r.mac[n];
        g_gte.ir[n + 1] = r.ir[n];
    }
}

inline void PushColour(uint32_t colour)
{
    g_gte.rgb[0] = g_gte.rgb[1];
    g_gte.rgb[1] = g_gte.rgb[2];
    g_gte.rgb[2] = colour;
}

// Replaces FLAG as a whole, so the fast handlers need not clear it first.
inline void SetFlag(uint32_t flag) { g_gte.flag = flag & GTE_FLAG_SUMMARY_MASK ? flag | GTE_FLAG_ERROR : flag; }

template <LightKind kKind>
void FastLightSingle()
{
    LightInputs g;
    g.Read();
    LightResult r;
    // The normal is always vertex 0; its colour is pushed and the two colours before it stay in
    // the queue.
    const uint32_t flag = FastLightVertex<kKind>(g, g_gte.v[0], &r);
    StoreLightResult(r);
    PushColour(r.colour);
    SetFlag(flag);
}

template <LightKind kKind>
void FastLightTriple()
{
    LightInputs g;
    g.Read();
    LightResult r0, r1, r2;
    uint32_t flag = FastLightVertex<kKind>(g, g_gte.v[0], &r0);
    flag |= FastLightVertex<kKind>(g, g_gte.v[1], &r1);
    flag |= FastLightVertex<kKind>(g, g_gte.v[2], &r2);
    // MAC and IR keep only the third vertex, as they do after the loop in LightCommand.
    StoreLightResult(r2);
    // Three pushes would replace the whole queue, so the colours go straight to their final
    // places, oldest first.
    g_gte.rgb[0] = r0.colour;
    g_gte.rgb[1] = r1.colour;
    g_gte.rgb[2] = r2.colour;
    SetFlag(flag);
}

void FastColourColour()
{
    LightInputs g;
    g.Read();
    const int32_t in[3] = {g_gte.ir[1], g_gte.ir[2], g_gte.ir[3]};
    LightResult r;
    // The tail of the LIGHT_NCC path with IR1..IR3 in place of computed intensities, matching
    // IntensityCommand without its depth cue.
    const uint32_t flag = FastColourVertex<LIGHT_NCC>(g, in, &r);
    StoreLightResult(r);
    PushColour(r.colour);
    SetFlag(flag);
}

// 0x80400 is bits 19 and 10, so this asks for sf = 1 and lm = 1 and ignores the other bits.
inline bool FastLightWord(uint32_t command) { return (command & 0x80400u) == 0x80400u; }

} // namespace

// ---------------------------------------------------------------------------
// Division and the reciprocal seed table

namespace {
constexpr uint8_t SeedEntry(int i)
{
    // Adding 1 before halving rounds to nearest. Entry 0 is 1025 / 2 - 257 = 255; entry 256 is 513
    // / 2 - 257 = -1, which is why the floor of 0 is needed.
    int v = (0x40000 / (i + 0x100) + 1) / 2 - 0x101;
    return (uint8_t)(v < 0 ? 0 : v);
}
struct SeedTable {
    uint8_t e[257];
};
constexpr SeedTable MakeSeedTable()
{
    SeedTable t{};
    for (int i = 0; i < 257; i++) t.e[i] = SeedEntry(i);
    return t;
}
// Computed by the compiler, so the public table below is constant data and does not depend on
// start-up order.
constexpr SeedTable kSeeds = MakeSeedTable();
} // namespace

// The macros spell out 8 x 32 entries, and the last one is added by hand to reach 257.
const uint8_t ReciprocalSeedTable[257] = {
#define SEED8(i) kSeeds.e[i], kSeeds.e[i + 1], kSeeds.e[i + 2], kSeeds.e[i + 3], kSeeds.e[i + 4], \
                 kSeeds.e[i + 5], kSeeds.e[i + 6], kSeeds.e[i + 7]
#define SEED32(i) SEED8(i), SEED8(i + 8), SEED8(i + 16), SEED8(i + 24)
    SEED32(0), SEED32(32), SEED32(64), SEED32(96), SEED32(128), SEED32(160), SEED32(192), SEED32(224),
    kSeeds.e[256],
#undef SEED32
#undef SEED8
};

// Needs z in 1..65535 and h below 2z; VertexStep sees to both. Example: h = 200, z = 400 gives s =
// 7, d = 51200, n = 25600, table index 144, u = 328, e = 65472, r = 83886 and q = 32768, which is
// 0.5.
uint32_t GteDivide(uint32_t h, uint32_t z)
{
    const uint32_t s = (uint32_t)__builtin_clz(z) - 16u; // leading zeros of z as 16 bits
    // Moves the divisor into 0x8000..0xFFFF. The numerator shifts by the same amount, so the ratio
    // is unchanged.
    const uint32_t d = z << s;
    const uint32_t n = h << s;
    // For d in 0x8000..0xFFFF the index runs from 0 to 256, hence 257 entries.
    const uint32_t u = ReciprocalSeedTable[(d - 0x7FC0u) >> 7] + 0x101u;
    // One Newton step: e is about 2 - d x u in fixed point, and u x e is a closer reciprocal than
    // the seed u.
    const uint32_t e = (0x2000080u - d * u) >> 8;
    const uint32_t r = (0x80u + e * u) >> 8;
    const uint64_t q = ((uint64_t)n * r + 0x8000u) >> 16;
    // A ratio just under 2.0 can round up past the largest quotient, so it is held there.
    return q > 0x1FFFFu ? 0x1FFFFu : (uint32_t)q;
}

// ---------------------------------------------------------------------------
// Handlers

void GTE_Nop(uint32_t) {}

void GTE_RTPSGeneral(uint32_t command)
{
    const uint32_t sf = CmdSf(command), lm = CmdLm(command);
    g_gte.flag = 0;
    VertexResult r;
    VertexStep(g_gte.v[0], sf, lm, &r);
    PushSxySz(r.sxy, r.sz);
    if (g_pgxp.enabled) {
        ShiftSlotsForPush();
        ProjectSlot(&PgxpSxySlots[2], sf, lm, g_gte.v[0], r);
    }
    StoreMacIr(r);
    // DepthCue can still raise flags, so FinishFlag has to come after it.
    DepthCue(r.q);
    FinishFlag();
}

void GTE_RTPTGeneral(uint32_t command)
{
    const uint32_t sf = CmdSf(command), lm = CmdLm(command);
    g_gte.flag = 0;
    // The previous newest depth moves to entry 0 before the loop overwrites entry 3; AVSZ4 can
    // then average it with the three new ones.
    g_gte.sz[0] = g_gte.sz[3];
    VertexResult r;
    for (int k = 0; k < 3; k++) {
        VertexStep(g_gte.v[k], sf, lm, &r);
        g_gte.sz[k + 1] = r.sz;
        g_gte.sxy[k] = r.sxy;
        if (g_pgxp.enabled) ProjectSlot(&PgxpSxySlots[k], sf, lm, g_gte.v[k], r);
    }
    g_gte.sxy[3] = r.sxy;
    // After the loop r holds the third vertex, so MAC, IR and the depth cue describe that one
    // alone.
    StoreMacIr(r);
    DepthCue(r.q);
    FinishFlag();
}

void GTE_RTPSFast(uint32_t)
{
    VertexResult r;
    g_gte.flag = FastVertex(g_gte.v[0], &r);
    PushSxySz(r.sxy, r.sz);
    // The slots move only while the feature is on, under the same condition that guards writing
    // slot 2.
    if (g_pgxp.enabled) {
        ShiftSlotsForPush();
        ProjectSlot(&PgxpSxySlots[2], 1, 0, g_gte.v[0], r);
    }
    StoreMacIr(r);
    DepthCue(r.q);
    FinishFlag();
}

void GTE_RTPTFast(uint32_t)
{
    VertexResult r0, r1, r2;
    uint32_t flag = FastVertex(g_gte.v[0], &r0);
    flag |= FastVertex(g_gte.v[1], &r1);
    flag |= FastVertex(g_gte.v[2], &r2);
    g_gte.flag = flag;
    // Entry 3 has to be read before the third new depth replaces it a few lines down.
    g_gte.sz[0] = g_gte.sz[3];
    g_gte.sz[1] = r0.sz;
    g_gte.sz[2] = r1.sz;
    g_gte.sz[3] = r2.sz;
    g_gte.sxy[0] = r0.sxy;
    g_gte.sxy[1] = r1.sxy;
    g_gte.sxy[2] = r2.sxy;
    g_gte.sxy[3] = r2.sxy;
    if (g_pgxp.enabled) {
#if defined(__x86_64__)
        // The first argument goes into the low lane. Each vertex passes its X and Y sums as a
        // pair; the depth sums of vertices 0 and 1 share a register and that of vertex 2 goes
        // alone.
        const auto pair = [](int64_t a, int64_t b) { return _mm_set_epi64x(b, a); };
        PgxpProjectRtpt(pair(r0.sums[0], r0.sums[1]), pair(r1.sums[0], r1.sums[1]), pair(r2.sums[0], r2.sums[1]),
                        pair(r0.sums[2], r1.sums[2]), _mm_cvtsi64_si128(r2.sums[2]));
#else
        PgxpProjectRtpt(r0.sums, r1.sums, r2.sums);
#endif
    }
    StoreMacIr(r2);
    DepthCue(r2.q);
    FinishFlag();
}

void GTE_RTPS(uint32_t command)
{
    // The mask picks out sf and lm, and 0x80000 means sf = 1 with lm = 0, the only pair FastVertex
    // is written for.
    if ((command & 0x80400u) == 0x80000u) GTE_RTPSFast(command);
    else GTE_RTPSGeneral(command);
}

void GTE_RTPT(uint32_t command)
{
    if ((command & 0x80400u) == 0x80000u) GTE_RTPTFast(command);
    else GTE_RTPTGeneral(command);
}

void GTE_NCLIP(uint32_t)
{
    uint32_t flag = 0;
    const int64_t x0 = GteSx(g_gte.sxy[0]), y0 = GteSy(g_gte.sxy[0]);
    const int64_t x1 = GteSx(g_gte.sxy[1]), y1 = GteSy(g_gte.sxy[1]);
    const int64_t x2 = GteSx(g_gte.sxy[2]), y2 = GteSy(g_gte.sxy[2]);
    // The full sum is twice the signed area of the triangle, so its sign gives the winding: (0,0),
    // (10,0), (0,10) gives 100, and swapping the last two points gives -100.
    const int64_t q = (y1 - y2) * x0 + (y2 - y0) * x1;
    // The partial sum is tested as well as the final one, so an overflow midway is flagged even
    // when the third term brings the total back into range.
    if (q > INT32_MAX) flag |= GTE_FLAG_F_POS;
    else if (q < INT32_MIN) flag |= GTE_FLAG_F_NEG;
    const int64_t a = q + (y0 - y1) * x2;
    if (a > INT32_MAX) flag |= GTE_FLAG_F_POS;
    else if (a < INT32_MIN) flag |= GTE_FLAG_F_NEG;
    // The precise sign is only ever asked for while precise vertices decide
    // it (the override first: without it nothing else is looked at).
    const bool precise = g_pgxp.nclip_override && g_pgxp.enabled && g_pgxp.precise_culling;
    // Only MAC0 takes the precise result; the flags still come from the whole-pixel area.
    g_gte.mac[0] = precise ? PgxpNclipSign(GteLow32(a)) : GteLow32(a);
    g_gte.flag = flag & GTE_FLAG_SUMMARY_MASK ? flag | GTE_FLAG_ERROR : flag;
}

namespace {
inline void AverageZ(int64_t sum, int16_t scale)
{
    g_gte.flag = 0;
    // A scale of 1365 is about 4096 / 3: three depths of 1000 give 3000 x 1365 = 4095000, and
    // dropping 12 bits leaves 999.
    const int32_t mac0 = GteLow32((int64_t)scale * sum);
    g_gte.mac[0] = mac0;
    // Read as unsigned, a negative MAC0 is also above the limit, so one test catches both ends.
    // The largest value that passes gives 0x0FFFFFFF >> 12 = 65535, which just fits OTZ.
    if ((uint32_t)mac0 > 0x0FFFFFFFu) {
        g_gte.flag = GTE_FLAG_ERROR | GTE_FLAG_D;
        g_gte.otz = mac0 < 0 ? 0 : 65535;
    } else {
        g_gte.otz = (uint16_t)(mac0 >> 12);
    }
}
} // namespace

void GTE_AVSZ3(uint32_t)
{
    // Entry 0, the oldest depth, is left out; after RTPT it belongs to the vertex before the
    // triangle.
    AverageZ((int64_t)g_gte.sz[1] + g_gte.sz[2] + g_gte.sz[3], g_gte.zsf3);
}

void GTE_AVSZ4(uint32_t)
{
    AverageZ((int64_t)g_gte.sz[0] + g_gte.sz[1] + g_gte.sz[2] + g_gte.sz[3], g_gte.zsf4);
}

void GTE_MVMVA(uint32_t command)
{
    const unsigned sh = CmdShift(command);
    const uint32_t lm = CmdLm(command);
    // Three two-bit fields choose the translation (cv), the vector (vsel) and the matrix (mx).
    const uint32_t cv = (command >> 13) & 3u, vsel = (command >> 15) & 3u, mx = (command >> 17) & 3u;
    g_gte.flag = 0;
    int16_t m[3][3];
    if (mx == 0) {
        for (int r = 0; r < 3; r++) for (int c = 0; c < 3; c++) m[r][c] = g_gte.rt.m[r][c];
    } else if (mx == 1) {
        for (int r = 0; r < 3; r++) for (int c = 0; c < 3; c++) m[r][c] = g_gte.light.m[r][c];
    } else if (mx == 2) {
        for (int r = 0; r < 3; r++) for (int c = 0; c < 3; c++) m[r][c] = g_gte.color.m[r][c];
    } else {
        // the fixed odd matrix
        const int16_t r16 = (int16_t)(ColourByte(g_gte.rgbc, 0) * 16);
        // The colour byte x 16 is at most 4080, so neither it nor its negative overflows 16 bits.
        m[0][0] = (int16_t)-r16;
        m[0][1] = r16;
        m[0][2] = g_gte.ir[0];
        m[1][0] = m[1][1] = m[1][2] = g_gte.rt.m[0][2];
        m[2][0] = m[2][1] = m[2][2] = g_gte.rt.m[1][1];
    }
    int32_t x, y, z;
    if (vsel == 3) {
        // Copied before the loop, which overwrites IR1..IR3 one at a time; reading them there
        // would mix new values into the later rows.
        x = g_gte.ir[1];
        y = g_gte.ir[2];
        z = g_gte.ir[3];
    } else {
        x = g_gte.v[vsel].vx;
        y = g_gte.v[vsel].vy;
        z = g_gte.v[vsel].vz;
    }
    static const int32_t kZero[3] = {0, 0, 0};
    // cv = 3 selects no translation at all.
    const int32_t *tr = cv == 0 ? g_gte.rt.t : cv == 1 ? g_gte.light.t : cv == 2 ? g_gte.color.t : kZero;
    for (int n = 0; n < 3; n++) {
        int64_t s;
        if (cv == 2) {
            // the far colour and the first column only raise flags
            CheckMac(n, (int64_t)tr[n] * 4096 + (int64_t)m[n][0] * x);
            // MAC and IR come from the last two columns alone. Two products of 16-bit values
            // cannot reach 2^43, so this sum needs no test of its own.
            s = (int64_t)m[n][1] * y + (int64_t)m[n][2] * z;
        } else {
            s = (int64_t)tr[n] * 4096 + (int64_t)m[n][0] * x + (int64_t)m[n][1] * y + (int64_t)m[n][2] * z;
            CheckMac(n, s);
        }
        g_gte.mac[n + 1] = GteLow32(GteAsr(s, sh));
        g_gte.ir[n + 1] = SatIR(n, g_gte.mac[n + 1], lm);
    }
    FinishFlag();
}

void GTE_SQR(uint32_t command)
{
    const unsigned sh = CmdShift(command);
    const uint32_t lm = CmdLm(command);
    g_gte.flag = 0;
    for (int n = 0; n < 3; n++) {
        const int32_t ir = g_gte.ir[n + 1];
        // With sf = 0 the largest square, from -32768, is 2^30: it fits MAC, but IR is clamped to
        // 32767 and flagged.
        g_gte.mac[n + 1] = GteLow32(GteAsr((int64_t)ir * ir, sh));
        g_gte.ir[n + 1] = SatIR(n, g_gte.mac[n + 1], lm);
    }
    FinishFlag();
}

void GTE_OP(uint32_t command)
{
    const unsigned sh = CmdShift(command);
    const uint32_t lm = CmdLm(command);
    g_gte.flag = 0;
    // The cross product D x IR, where D is the diagonal of the rotation matrix; the off-diagonal
    // entries play no part.
    const int64_t d1 = g_gte.rt.m[0][0], d2 = g_gte.rt.m[1][1], d3 = g_gte.rt.m[2][2];
    // Every component needs two of the IR values, so all three are read before any is overwritten.
    const int64_t i1 = g_gte.ir[1], i2 = g_gte.ir[2], i3 = g_gte.ir[3];
    const int32_t mac[3] = {
        GteLow32(GteAsr(GteLow32(d2 * i3 - d3 * i2), sh)),
        GteLow32(GteAsr(GteLow32(d3 * i1 - d1 * i3), sh)),
        GteLow32(GteAsr(GteLow32(d1 * i2 - d2 * i1), sh)),
    };
    for (int n = 0; n < 3; n++) {
        g_gte.mac[n + 1] = mac[n];
        g_gte.ir[n + 1] = SatIR(n, mac[n], lm);
    }
    FinishFlag();
}

void GTE_GPF(uint32_t command)
{
    const unsigned sh = CmdShift(command);
    g_gte.flag = 0;
    int32_t w[3];
    // IR0 acts as a common factor; with sf = 1, 4096 leaves the vector unchanged.
    for (int n = 0; n < 3; n++) w[n] = GteLow32(GteAsr((int64_t)g_gte.ir[0] * g_gte.ir[n + 1], sh));
    ColourResult(w, CmdLm(command));
    FinishFlag();
}

void GTE_GPL(uint32_t command)
{
    g_gte.flag = 0;
    int32_t w[3];
    for (int n = 0; n < 3; n++) {
        const int64_t prod = (int64_t)g_gte.ir[0] * g_gte.ir[n + 1];
        if (CmdSf(command)) {
            // The old MAC is raised by 12 bits to the scale of the product, so the shift below
            // brings both back together.
            const int64_t s = (int64_t)g_gte.mac[n + 1] * 4096 + prod;
            CheckMac(n, s);
            w[n] = GteLow32(GteAsr(s, 12));
        } else {
            // No shift here, so MAC is added as it stands. A 32-bit value plus this product cannot
            // reach 2^43, so there is no A flag to test.
            w[n] = GteLow32((int64_t)g_gte.mac[n + 1] + prod);
        }
    }
    ColourResult(w, CmdLm(command));
    FinishFlag();
}

void GTE_DPCS(uint32_t command)
{
    const unsigned sh = CmdShift(command);
    g_gte.flag = 0;
    int32_t w[3];
    // A shift by 16 is x 16 for the colour scale and x 4096 for the fraction bits that FarInterp
    // expects.
    for (int n = 0; n < 3; n++) w[n] = FarInterp(n, (int64_t)ColourByte(g_gte.rgbc, n) << 16, sh);
    ColourResult(w, CmdLm(command));
    FinishFlag();
}

void GTE_DPCT(uint32_t command)
{
    const unsigned sh = CmdShift(command);
    g_gte.flag = 0;
    for (int pass = 0; pass < 3; pass++) {
        // Always the oldest entry: ColourResult pushes after each pass and brings the next one to
        // the front, so three passes replace the whole queue in order.
        const uint32_t colour = g_gte.rgb[0];
        int32_t w[3];
        for (int n = 0; n < 3; n++) w[n] = FarInterp(n, (int64_t)ColourByte(colour, n) << 16, sh);
        ColourResult(w, CmdLm(command));
    }
    FinishFlag();
}

void GTE_DCPL(uint32_t command)
{
    const unsigned sh = CmdShift(command);
    g_gte.flag = 0;
    int32_t w[3];
    // The depth-cue product of DepthCueStage, with IR1..IR3 taken straight from the registers
    // instead of lit intensities.
    for (int n = 0; n < 3; n++)
        w[n] = FarInterp(n, GteLow32((int64_t)ColourByte(g_gte.rgbc, n) * 16 * g_gte.ir[n + 1]), sh);
    ColourResult(w, CmdLm(command));
    FinishFlag();
}

void GTE_INTPL(uint32_t command)
{
    const unsigned sh = CmdShift(command);
    g_gte.flag = 0;
    // Saved because ColourResult overwrites IR1..IR3 and the precise record below needs the inputs
    // as well as the results.
    const int32_t in[3] = {g_gte.ir[1], g_gte.ir[2], g_gte.ir[3]};
    const int32_t ir0 = g_gte.ir[0];
    int32_t w[3];
    for (int n = 0; n < 3; n++) w[n] = FarInterp(n, (int64_t)in[n] * 4096, sh);
    ColourResult(w, CmdLm(command));
    FinishFlag();
    if (g_pgxp.intpl_precision && g_pgxp.enabled && CmdSf(command)) {
        const int32_t out[3] = {g_gte.ir[1], g_gte.ir[2], g_gte.ir[3]};
        // Zero when a clamp was hit, on the difference or on the result, since the output is then
        // no longer the plain blend of its inputs.
        const int append = (g_gte.flag & (GTE_FLAG_B1 | GTE_FLAG_B2 | GTE_FLAG_B3)) == 0;
        PgxpIntplRecord(in, g_gte.color.t, ir0, out, append);
    }
}

void GTE_NCS(uint32_t command)
{
    // The choice made by the other lighting handlers too: sf = 1 with lm = 1 takes a specialised
    // template, and any other word takes LightCommand with the same kind and vertex count.
    if (FastLightWord(command)) FastLightSingle<LIGHT_NC>();
    else LightCommand(LIGHT_NC, 1, command);
}

void GTE_NCT(uint32_t command)
{
    if (FastLightWord(command)) FastLightTriple<LIGHT_NC>();
    else LightCommand(LIGHT_NC, 3, command);
}

void GTE_NCCS(uint32_t command)
{
    if (FastLightWord(command)) FastLightSingle<LIGHT_NCC>();
    else LightCommand(LIGHT_NCC, 1, command);
}

void GTE_NCCT(uint32_t command)
{
    if (FastLightWord(command)) FastLightTriple<LIGHT_NCC>();
    else LightCommand(LIGHT_NCC, 3, command);
}

void GTE_NCDS(uint32_t command)
{
    if (FastLightWord(command)) FastLightSingle<LIGHT_NCD>();
    else LightCommand(LIGHT_NCD, 1, command);
}

void GTE_NCDT(uint32_t command)
{
    if (FastLightWord(command)) FastLightTriple<LIGHT_NCD>();
    else LightCommand(LIGHT_NCD, 3, command);
}

void GTE_CC(uint32_t command)
{
    // The matching general case is IntensityCommand with its depth cue turned off.
    if (FastLightWord(command)) FastColourColour();
    else IntensityCommand(false, command);
}

// Has no fast version, so it takes the general path even when sf and lm are both set.
void GTE_CDP(uint32_t command) { IntensityCommand(true, command); }

// Takes the general path for the lighting family whatever sf and lm say, bypassing FastLightWord.
// The low six bits pick the command, so each case must match the kind and vertex count of its own
// handler.
void GTE_LightGeneral(uint32_t command)
{
    switch (command & 0x3Fu) {
    case 0x1E: LightCommand(LIGHT_NC, 1, command); break;
    case 0x20: LightCommand(LIGHT_NC, 3, command); break;
    case 0x1B: LightCommand(LIGHT_NCC, 1, command); break;
    case 0x3F: LightCommand(LIGHT_NCC, 3, command); break;
    case 0x13: LightCommand(LIGHT_NCD, 1, command); break;
    case 0x16: LightCommand(LIGHT_NCD, 3, command); break;
    case 0x1C: IntensityCommand(false, command); break;
    case 0x14: IntensityCommand(true, command); break;
    // A command outside the family goes through the opcode table with its word unchanged.
    default: GteOpcodeTable[command & 0x3Fu](command); break;
    }
}
