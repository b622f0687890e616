// Precise vertices: the address-keyed cache, the SXY slots, the frame
// counter, the switches and statistics, the double-precision projection, the
// INTPL result ring and the precise sign of the NCLIP area.
#include "nubo/pgxp.h"

#include <math.h>
#include <string.h>

#include "nubo/gte_regs.h"
#include "nubo/nubo_log.h"

PgxpSwitches g_pgxp = {0, 0, 1, 0, 0, 0, 0, 0};
PgxpVertex PgxpSxySlots[3];
uint32_t PgxpFrame = 1;

namespace {

constexpr uint32_t kSets = 32768;
constexpr uint32_t kWays = 8;
constexpr double kOverflowFactor = 131071.0 / 65536.0; // 0x1FFFF as 16.16: 1.9999847412109375

PgxpAddrEntry PgxpAddrCache[kSets][kWays];
PgxpStats g_stats;
bool g_set_full_warned;

struct IntplRecord {
    int32_t ix, iy, iz;
    int32_t frame;
    double x, y, z;
};
struct IntplRing {
    IntplRecord records[64];
    uint32_t count; // the next record written is count & 63
};
IntplRing PgxpIntplRing;

struct OverrideMatrix {
    double m[9];
    double t[3];
    int32_t on;
};
OverrideMatrix g_override;

inline uint32_t SetIndex(const uint32_t *word)
{
    const uint64_t o = (uint64_t)(uintptr_t)word - (uint64_t)(uintptr_t)&PgxpAddrCache[0][0];
    return (uint32_t)(((o >> 2) ^ (o >> 14) ^ (o >> 24)) & (kSets - 1));
}

inline bool Live(const PgxpAddrEntry &e) { return e.frame == (int32_t)PgxpFrame || e.pinned != 0; }

// The one insertion rule: replace the entry of this address, else the
// lowest dead way, else way 7; the new entry goes to way 0.
void Insert(uint32_t *word, uint32_t value, int32_t frame, int32_t marked, float x, float y, float depth)
{
    const uint64_t address = (uint64_t)(uintptr_t)word;
    PgxpAddrEntry *set = PgxpAddrCache[SetIndex(word)];
    uint32_t victim = kWays;
    if (set[0].address != address) {
        uint32_t first_dead = kWays;
        for (uint32_t w = 0; w < kWays; w++) {
            if (set[w].address == address) {
                victim = w;
                break;
            }
            if (first_dead == kWays && !Live(set[w])) first_dead = w;
        }
        if (victim == kWays) victim = first_dead != kWays ? first_dead : kWays - 1;
        if (victim == kWays - 1 && Live(set[victim]) && set[victim].address != 0 && set[victim].address != address &&
            !g_set_full_warned) {
            g_set_full_warned = true;
            Nubo_Log(NUBO_LOG_WARN, __FILE__, __LINE__, "PgxpStoreAddr",
                     "PGXP address cache set full: a precise vertex of this frame was dropped");
        }
        memmove(&set[1], &set[0], victim * sizeof set[0]);
    }
    PgxpAddrEntry &e = set[0];
    e.address = address;
    e.word = value;
    e.frame = frame;
    e.pinned = 0;
    e.marked = marked;
    e.x = x;
    e.y = y;
    e.depth = depth;
}

void ClearCaches()
{
    memset(PgxpAddrCache, 0, sizeof PgxpAddrCache);
    PgxpIntplRing = IntplRing{};
}

void RecordSample(float px, float py, float ix, float iy, float depth, uint32_t reason)
{
    if (g_stats.sample_count >= 2) return;
    g_stats.samples[g_stats.sample_count++] = PgxpSample{px, py, ix, iy, depth, reason};
}

// Backwards search of the INTPL ring within the current frame.
bool RingFind(int32_t x, int32_t y, int32_t z, double out[3])
{
    for (uint32_t k = 1; k <= 64; k++) {
        const IntplRecord &r = PgxpIntplRing.records[(PgxpIntplRing.count - k) & 63];
        if (r.frame != (int32_t)PgxpFrame) return false;
        if (r.ix == x && r.iy == y && r.iz == z) {
            out[0] = r.x;
            out[1] = r.y;
            out[2] = r.z;
            return true;
        }
    }
    return false;
}

// The projection of a double-precision vertex against the integer point (sx, sy).
void Project(PgxpVertex *out, int32_t sf, int32_t lm, const double v[3], int32_t sx, int32_t sy)
{
    if (g_pgxp.stats) {
        if (g_override.on) g_stats.matrix_high++;
        else g_stats.matrix_integer++;
    }
    double X, Y, Z;
    if (g_override.on) {
        const double *m = g_override.m;
        X = m[0] * v[0] + m[1] * v[1] + m[2] * v[2] + g_override.t[0];
        Y = m[3] * v[0] + m[4] * v[1] + m[5] * v[2] + g_override.t[1];
        Z = m[6] * v[0] + m[7] * v[1] + m[8] * v[2] + g_override.t[2];
    } else {
        const MATRIX &rt = g_gte.rt;
        X = (rt.m[0][0] * v[0] + rt.m[0][1] * v[1] + rt.m[0][2] * v[2]) / 4096.0 + rt.t[0];
        Y = (rt.m[1][0] * v[0] + rt.m[1][1] * v[1] + rt.m[1][2] * v[2]) / 4096.0 + rt.t[1];
        Z = (rt.m[2][0] * v[0] + rt.m[2][1] * v[1] + rt.m[2][2] * v[2]) / 4096.0 + rt.t[2];
    }
    if (sf == 0) {
        X *= 4096.0;
        Y *= 4096.0;
    }
    const double lo = lm ? 0.0 : -32768.0;
    X = X < lo ? lo : (X > 32767.0 ? 32767.0 : X);
    Y = Y < lo ? lo : (Y > 32767.0 ? 32767.0 : Y);
    const double h = g_gte.h;
    double f, d;
    if (Z < 0) {
        f = kOverflowFactor;
        d = 0;
    } else {
        d = Z < 65535.0 ? Z : 65535.0;
        if (h >= 2.0 * d) f = kOverflowFactor;
        else if (d <= 0) {
            f = kOverflowFactor;
            d = 0;
        } else f = h / d;
    }
    double pxd = g_gte.ofx + X * f, pyd = g_gte.ofy + Y * f;
    pxd = pxd < -1024.0 ? -1024.0 : (pxd > 1023.0 ? 1023.0 : pxd);
    pyd = pyd < -1024.0 ? -1024.0 : (pyd > 1023.0 ? 1023.0 : pyd);
    const float px = (float)pxd, py = (float)pyd;
    const float depth = d > 1.0 ? (float)d : 1.0f;
    const float ix = (float)sx + 0.5f, iy = (float)sy + 0.5f;
    const bool clipped = sx <= -1024 || sx >= 1023 || sy <= -1024 || sy >= 1023;
    float x = px, y = py;
    if (fabsf(px - ix) > 16.0f || fabsf(py - iy) > 16.0f) {
        if (g_pgxp.stats) {
            if (clipped) g_stats.xy_clip++;
            g_stats.xy_disagree++;
            RecordSample(px, py, ix, iy, depth, (clipped ? 1u : 0u) + 2u);
        }
        x = ix;
        y = iy;
    } else if (clipped) {
        if (g_pgxp.stats) {
            g_stats.xy_clip++;
            RecordSample(px, py, ix, iy, depth, 1u);
        }
        x = ix;
        y = iy;
    }
    out->sxy = GtePackXY(sx, sy);
    out->frame = (int32_t)PgxpFrame;
    out->marked = g_pgxp.marking;
    out->x = x;
    out->y = y;
    out->depth = depth;
}

inline float Area3(float x0, float y0, float x1, float y1, float x2, float y2)
{
    return (y1 - y2) * x0 + (y2 - y0) * x1 + (y0 - y1) * x2;
}

inline int32_t SignedArea(float a, int32_t area)
{
    if (a > 0.0001f) return area > 0 ? area : 1;
    if (a < -0.0001f) return area < 0 ? area : -1;
    return area;
}

inline bool Found(int32_t r) { return r == 1 || r == 2; }

} // namespace

// ---------------------------------------------------------------------------
// Address cache

void PgxpStoreAddr(uint32_t *word, const PgxpVertex *v)
{
    if (!g_pgxp.enabled || !word || v->frame != (int32_t)PgxpFrame) return;
    Insert(word, v->sxy, v->frame, v->marked, v->x, v->y, v->depth);
}

int32_t PgxpLookupAddr(uint32_t *word, uint32_t value, float *x, float *y, float *depth)
{
    if (word) {
        const uint64_t address = (uint64_t)(uintptr_t)word;
        const PgxpAddrEntry *set = PgxpAddrCache[SetIndex(word)];
        for (uint32_t w = 0; w < kWays; w++) {
            const PgxpAddrEntry &e = set[w];
            if (!Live(e) || e.address != address || e.word != value) continue;
            if (e.marked && !g_pgxp.accept_marked) break;
            if (g_pgxp.stats) g_stats.lookup_hit++;
            *x = e.x;
            *y = e.y;
            *depth = e.depth;
            return e.marked ? 2 : 1;
        }
    }
    if (g_pgxp.stats) g_stats.lookup_miss++;
    return 0;
}

void PgxpCopyAddr(uint32_t *src, uint32_t *dst, uint32_t value)
{
    float x, y, depth;
    const int32_t r = PgxpLookupAddr(src, value, &x, &y, &depth);
    if (!r) {
        if (g_pgxp.stats) g_stats.copy_miss++;
        if (!dst) return;
        const uint64_t address = (uint64_t)(uintptr_t)dst;
        PgxpAddrEntry *set = PgxpAddrCache[SetIndex(dst)];
        for (uint32_t w = 0; w < kWays; w++) {
            if (set[w].address == address) {
                set[w].frame = 0;
                set[w].pinned = 0;
            }
        }
        return;
    }
    if (g_pgxp.stats) g_stats.copy_hit++;
    if (g_pgxp.enabled && dst) Insert(dst, value, (int32_t)PgxpFrame, r == 2 ? 1 : 0, x, y, depth);
}

extern "C" int32_t Nubo_PgxpLookup(uint32_t *word, uint32_t value, float *x, float *y, float *depth)
{
    if (!g_pgxp.enabled) return 0;
    return PgxpLookupAddr(word, value, x, y, depth);
}

extern "C" void Nubo_PgxpCopy(uint32_t *src, uint32_t *dst, uint32_t value)
{
    if (!g_pgxp.enabled || !dst) return;
    PgxpCopyAddr(src, dst, value);
}

extern "C" void Nubo_PgxpCopyPinned(uint32_t *src, uint32_t *dst, uint32_t value)
{
    Nubo_PgxpCopy(src, dst, value);
    if (!g_pgxp.enabled || !dst) return;
    const uint64_t address = (uint64_t)(uintptr_t)dst;
    PgxpAddrEntry *set = PgxpAddrCache[SetIndex(dst)];
    for (uint32_t w = 0; w < kWays; w++) {
        if (set[w].address == address && set[w].frame == (int32_t)PgxpFrame) {
            set[w].pinned = 1;
            break;
        }
    }
}

extern "C" void Nubo_PgxpStoreValue(uint32_t *word, uint32_t value, float x, float y, float depth)
{
    if (!g_pgxp.enabled || !word) return;
    Insert(word, value, (int32_t)PgxpFrame, g_pgxp.marking, x, y, depth);
}

extern "C" int32_t Nubo_PgxpGetLastVertex(float *x, float *y, float *depth)
{
    const PgxpVertex &s = PgxpSxySlots[2];
    if (!g_pgxp.enabled || s.frame != (int32_t)PgxpFrame) return 0;
    *x = s.x;
    *y = s.y;
    *depth = s.depth;
    return 1;
}

const PgxpAddrEntry *PgxpAddrSetOf(const uint32_t *word) { return PgxpAddrCache[SetIndex(word)]; }

// ---------------------------------------------------------------------------
// Frame and switches

extern "C" void Nubo_PgxpBeginFrame(void)
{
    PgxpFrame++;
    if (PgxpFrame == 0) {
        ClearCaches();
        PgxpFrame = 1;
    }
    g_override.on = 0;
    g_pgxp.marking = 0;
}

extern "C" void Nubo_PgxpSetEnabled(int32_t on)
{
    if (on) {
        g_pgxp.enabled = 1;
        return;
    }
    if (g_pgxp.enabled) {
        ClearCaches();
        g_pgxp.enabled = 0;
    }
    g_override.on = 0;
    g_pgxp.marking = 0;
}

extern "C" void Nubo_PgxpSetStoreOutputs(int32_t on) { g_pgxp.store_outputs = on != 0; }
extern "C" void Nubo_PgxpSetPreciseCulling(int32_t on) { g_pgxp.precise_culling = on != 0; }
extern "C" void Nubo_PgxpSetNclipOverride(int32_t on) { g_pgxp.nclip_override = on != 0; }
extern "C" void Nubo_PgxpSetIntplPrecision(int32_t on) { g_pgxp.intpl_precision = on != 0; }
extern "C" void Nubo_PgxpSetAcceptMarked(int32_t on) { g_pgxp.accept_marked = on != 0; }
extern "C" void Nubo_PgxpSetMarking(int32_t on) { g_pgxp.marking = on != 0; }

extern "C" void Nubo_PgxpStatsEnable(int32_t on)
{
    g_stats = PgxpStats{};
    g_pgxp.stats = on != 0;
}

extern "C" void Nubo_PgxpStatsTake(PgxpStats *out)
{
    if (out) *out = g_stats;
    g_stats = PgxpStats{};
}

// ---------------------------------------------------------------------------
// Precise projection

void PgxpProjectVertex(PgxpVertex *out, int32_t sf, int32_t lm, int32_t vx, int32_t vy, int32_t vz, int32_t sx,
                       int32_t sy)
{
    double v[3] = {(double)vx, (double)vy, (double)vz};
    if (g_pgxp.intpl_precision) RingFind(vx, vy, vz, v);
    Project(out, sf, lm, v, sx, sy);
}

void PgxpIntplRecord(const int32_t ir[3], const int32_t fc[3], int32_t ir0, const int32_t out[3], int append)
{
    double in[3] = {(double)ir[0], (double)ir[1], (double)ir[2]};
    double far[3] = {(double)fc[0], (double)fc[1], (double)fc[2]};
    RingFind(ir[0], ir[1], ir[2], in);
    RingFind(fc[0], fc[1], fc[2], far);
    if (!append) return;
    IntplRecord &r = PgxpIntplRing.records[PgxpIntplRing.count & 63];
    PgxpIntplRing.count++;
    r.ix = out[0];
    r.iy = out[1];
    r.iz = out[2];
    r.frame = (int32_t)PgxpFrame;
    r.x = in[0] + (far[0] - in[0]) * ir0 / 4096.0;
    r.y = in[1] + (far[1] - in[1]) * ir0 / 4096.0;
    r.z = in[2] + (far[2] - in[2]) * ir0 / 4096.0;
}

int32_t PgxpNclipSign(int32_t area)
{
    if (!g_pgxp.nclip_override || !g_pgxp.enabled || !g_pgxp.precise_culling) return area;
    const PgxpVertex *s = PgxpSxySlots;
    for (int k = 0; k < 3; k++) {
        if (s[k].frame != (int32_t)PgxpFrame || s[k].sxy != g_gte.sxy[k]) return area;
        if (s[k].marked && !g_pgxp.accept_marked) return area;
    }
    return SignedArea(Area3(s[0].x, s[0].y, s[1].x, s[1].y, s[2].x, s[2].y), area);
}

extern "C" void Nubo_PgxpSetOverrideMatrix(const double m[9], const double t[3])
{
    if (!g_pgxp.enabled) return;
    memcpy(g_override.m, m, sizeof g_override.m);
    memcpy(g_override.t, t, sizeof g_override.t);
    g_override.on = 1;
}

extern "C" void Nubo_PgxpClearOverrideMatrix(void) { g_override.on = 0; }

extern "C" void Nubo_PgxpProjectStore(double vx, double vy, double vz, uint32_t *word, uint32_t value)
{
    if (!g_pgxp.enabled || !word) return;
    const double v[3] = {vx, vy, vz};
    PgxpVertex rec;
    Project(&rec, 1, 0, v, GteSx(value), GteSy(value));
    Insert(word, value, (int32_t)PgxpFrame, g_pgxp.marking, rec.x, rec.y, rec.depth);
}

namespace {
bool NclipAllowed()
{
    return g_pgxp.enabled && (g_pgxp.precise_culling || (g_pgxp.marking && g_pgxp.accept_marked));
}
} // namespace

extern "C" int Nubo_PgxpNclip3(uint32_t *word0, uint32_t value0, uint32_t *word1, uint32_t value1, uint32_t *word2,
                               uint32_t value2, int32_t area)
{
    if (!NclipAllowed()) return area;
    float x[3], y[3], d;
    if (!Found(PgxpLookupAddr(word0, value0, &x[0], &y[0], &d)) ||
        !Found(PgxpLookupAddr(word1, value1, &x[1], &y[1], &d)) ||
        !Found(PgxpLookupAddr(word2, value2, &x[2], &y[2], &d)))
        return area;
    return SignedArea(Area3(x[0], y[0], x[1], y[1], x[2], y[2]), area);
}

extern "C" int Nubo_PgxpNclip4(uint32_t *word0, uint32_t value0, uint32_t *word1, uint32_t value1, uint32_t *word2,
                               uint32_t value2, uint32_t *word3, uint32_t value3, int32_t area)
{
    if (!NclipAllowed()) return area;
    float x[4], y[4], d;
    if (!Found(PgxpLookupAddr(word0, value0, &x[0], &y[0], &d)) ||
        !Found(PgxpLookupAddr(word1, value1, &x[1], &y[1], &d)) ||
        !Found(PgxpLookupAddr(word2, value2, &x[2], &y[2], &d)) ||
        !Found(PgxpLookupAddr(word3, value3, &x[3], &y[3], &d)))
        return area;
    // The quad is drawn as the triangles 0-1-2 and 1-3-2.
    const float a1 = Area3(x[0], y[0], x[1], y[1], x[2], y[2]);
    if (a1 > 0.0001f) return area > 0 ? area : 1;
    const float a2 = a1 + (y[2] - y[1]) * x[3] + (y[3] - y[2]) * x[1] + (y[1] - y[3]) * x[2];
    if (a2 > 0.0001f) return area > 0 ? area : 1;
    if (a1 < -0.0001f || a2 < -0.0001f) return area < 0 ? area : -1;
    return area;
}
