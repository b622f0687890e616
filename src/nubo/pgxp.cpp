// Precise vertices: the address-keyed cache, the SXY slots, the frame
// counter, the switches and statistics, the double-precision projection, the
// INTPL result ring and the precise sign of the NCLIP area.
#include "nubo/pgxp.h"

#include <math.h>
#include <stddef.h>
#include <string.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "nubo/gte_regs.h"
#include "nubo/nubo_log.h"

PgxpSwitches g_pgxp = {0, 0, 0, 0, 1, 0, 0, 0};
PgxpVertex PgxpSxySlots[3];
uint32_t PgxpFrame = 1;

namespace {

static_assert(sizeof(PgxpAddrEntry) == 32, "an address cache entry is half a cache line");

constexpr uint32_t kSets = 32768;
constexpr uint32_t kWays = 8;
constexpr double kOverflowFactor = 131071.0 / 65536.0; // 0x1FFFF as 16.16: 1.9999847412109375

// Way 0 of every set, where a word's latest entry is, in one array, so that
// the entries of neighbouring words share cache lines; ways 1 to 7 of each
// set behind it in another.
PgxpAddrEntry PgxpAddrWay0[kSets];
PgxpAddrEntry PgxpAddrWays[kSets][kWays - 1];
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
    const uint64_t o = (uint64_t)(uintptr_t)word - (uint64_t)(uintptr_t)&PgxpAddrWay0[0];
    return (uint32_t)(((o >> 2) ^ (o >> 14) ^ (o >> 24)) & (kSets - 1));
}

// Way 0 of word's set: the same shifts five bits further left give the
// set's byte offset in PgxpAddrWay0 (an entry is 32 bytes) without a
// multiplication.
inline PgxpAddrEntry &Way0Of(const uint32_t *word)
{
    const uint64_t o = (uint64_t)(uintptr_t)word - (uint64_t)(uintptr_t)&PgxpAddrWay0[0];
    const uint64_t offset = ((o << 3) ^ (o >> 9) ^ (o >> 19)) & ((uint64_t)(kSets - 1) << 5);
    return *reinterpret_cast<PgxpAddrEntry *>(reinterpret_cast<char *>(PgxpAddrWay0) + offset);
}

// Enabled and counting nothing, in one test.
inline bool OnWithoutStats()
{
    static_assert(offsetof(PgxpSwitches, stats) == offsetof(PgxpSwitches, enabled) + 4, "enabled, stats adjacent");
    uint64_t both;
    memcpy(&both, &g_pgxp.enabled, sizeof both);
    return both == 1;
}

// A value's word and frame as they sit side by side in an entry or a slot.
inline uint64_t WordAndFrame(uint32_t value, uint32_t frame) { return (uint64_t)frame << 32 | value; }
inline uint64_t WordAndFrameAt(const uint32_t *word)
{
    uint64_t v;
    memcpy(&v, word, sizeof v);
    return v;
}

inline bool Live(const PgxpAddrEntry &e) { return e.frame == (int32_t)PgxpFrame || e.pinned != 0; }

inline PgxpAddrEntry &Way(uint32_t set, uint32_t w) { return w == 0 ? PgxpAddrWay0[set] : PgxpAddrWays[set][w - 1]; }

// The insertion rule when way 0 holds another address: replace the entry
// of this address, else the lowest dead way, else way 7; the ways in front
// of the victim move down and the new entry goes to way 0.
__attribute__((noinline)) void InsertBehind(uint32_t set, uint64_t address, uint32_t value, int32_t frame,
                                            int32_t marked, float x, float y, float depth)
{
    uint32_t victim = kWays;
    uint32_t first_dead = kWays;
    for (uint32_t w = 0; w < kWays; w++) {
        if (Way(set, w).address == address) {
            victim = w;
            break;
        }
        if (first_dead == kWays && !Live(Way(set, w))) first_dead = w;
    }
    if (victim == kWays) victim = first_dead != kWays ? first_dead : kWays - 1;
    const PgxpAddrEntry &last = Way(set, victim);
    if (victim == kWays - 1 && Live(last) && last.address != 0 && last.address != address && !g_set_full_warned) {
        g_set_full_warned = true;
        Nubo_Log(NUBO_LOG_WARN, __FILE__, __LINE__, "PgxpStoreAddr",
                 "PGXP address cache set full: a precise vertex of this frame was dropped");
    }
    if (victim > 0) {
        memmove(&PgxpAddrWays[set][1], &PgxpAddrWays[set][0], (victim - 1) * sizeof(PgxpAddrEntry));
        PgxpAddrWays[set][0] = PgxpAddrWay0[set];
    }
    PgxpAddrWay0[set] = PgxpAddrEntry{address, value, frame, 0, (int16_t)marked, x, y, depth};
}

// The one insertion rule; an address that is in way 0 already (a word
// written again, frame after frame) is overwritten there.
inline void Insert(uint32_t *word, uint32_t value, int32_t frame, int32_t marked, float x, float y, float depth)
{
    const uint64_t address = (uint64_t)(uintptr_t)word;
    PgxpAddrEntry &way0 = Way0Of(word);
    if (__builtin_expect(way0.address == address, 1))
        way0 = PgxpAddrEntry{address, value, frame, 0, (int16_t)marked, x, y, depth};
    else
        InsertBehind((uint32_t)(&way0 - PgxpAddrWay0), address, value, frame, marked, x, y, depth);
}

#if defined(__x86_64__)
static_assert(offsetof(PgxpAddrEntry, word) == 8 && offsetof(PgxpAddrEntry, frame) == 12 &&
                  offsetof(PgxpAddrEntry, pinned) == 16 && offsetof(PgxpAddrEntry, marked) == 18 &&
                  offsetof(PgxpAddrEntry, x) == 20 && offsetof(PgxpAddrEntry, depth) == 28,
              "an entry's word and frame are 8 bytes, pinned to depth the 16 behind them");
static_assert(offsetof(PgxpVertex, frame) == 4 && offsetof(PgxpVertex, marked) == 8 && offsetof(PgxpVertex, x) == 12 &&
                  offsetof(PgxpVertex, depth) == 20,
              "a slot's sxy and frame are 8 bytes, marked to depth the 16 behind them");

// An entry's bytes from its word on in two moves: head = (word, frame),
// tail = (pinned, marked, x, y, depth).
inline void WriteEntry(PgxpAddrEntry &e, uint64_t head, __m128i tail)
{
    memcpy(&e.word, &head, sizeof head);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(&e.pinned), tail);
}
#endif

// Insert of a slot's value under word; head is the slot's sxy and frame.
inline void InsertSlot(uint32_t *word, const PgxpVertex *slot, uint64_t head)
{
#if defined(__x86_64__)
    PgxpAddrEntry &way0 = Way0Of(word);
    if (__builtin_expect(way0.address == (uint64_t)(uintptr_t)word, 1)) {
        // The slot's sxy and frame are the entry's word and frame. Its
        // marked (0 or 1) is 32 bits: the low half goes to the entry's
        // marked, the high half (0) to pinned; x, y and depth follow.
        const __m128i tail = _mm_shufflelo_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(&slot->marked)),
                                                 _MM_SHUFFLE(3, 2, 0, 1));
        WriteEntry(way0, head, tail);
        return;
    }
    InsertBehind((uint32_t)(&way0 - PgxpAddrWay0), (uint64_t)(uintptr_t)word, slot->sxy, slot->frame, slot->marked,
                 slot->x, slot->y, slot->depth);
#else
    Insert(word, slot->sxy, slot->frame, slot->marked, slot->x, slot->y, slot->depth);
#endif
}

// Insert of entry e's value, e unmarked, under word, unpinned; head is e's
// word and frame.
inline void InsertCopy(uint32_t *word, const PgxpAddrEntry &e, uint64_t head)
{
#if defined(__x86_64__)
    PgxpAddrEntry &way0 = Way0Of(word);
    if (__builtin_expect(way0.address == (uint64_t)(uintptr_t)word, 1)) {
        const __m128i tail = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(&e.pinned)),
                                           _mm_setr_epi32(0, -1, -1, -1));
        WriteEntry(way0, head, tail);
        return;
    }
    InsertBehind((uint32_t)(&way0 - PgxpAddrWay0), (uint64_t)(uintptr_t)word, e.word, e.frame, 0, e.x, e.y, e.depth);
#else
    Insert(word, e.word, e.frame, 0, e.x, e.y, e.depth);
#endif
}

void ClearCaches()
{
    memset(PgxpAddrWay0, 0, sizeof PgxpAddrWay0);
    memset(PgxpAddrWays, 0, sizeof PgxpAddrWays);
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

// Steps 5 to 13 of a projection: the transformed X and Y (scaled for sf
// already) and Z against the integer point (sx, sy).
inline void Finish(PgxpVertex *out, int32_t lm, double X, double Y, double Z, int32_t sx, int32_t sy)
{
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

inline void CountMatrix()
{
    if (g_pgxp.stats) {
        if (g_override.on) g_stats.matrix_high++;
        else g_stats.matrix_integer++;
    }
}

// The projection of a double-precision vertex against the integer point (sx, sy).
void Project(PgxpVertex *out, int32_t sf, int32_t lm, const double v[3], int32_t sx, int32_t sy)
{
    CountMatrix();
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
    Finish(out, lm, X, Y, Z, sx, sy);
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

void PgxpStoreSlot(const PgxpVertex *slot, uint32_t *word, uint32_t value)
{
    const uint64_t head = WordAndFrame(value, PgxpFrame);
    if (WordAndFrameAt(&slot->sxy) != head || !word) return;
    InsertSlot(word, slot, head);
}

namespace {

// The lookup rule over all ways.
__attribute__((noinline)) int32_t LookupWays(uint32_t set, uint64_t address, uint32_t value, float *x, float *y,
                                            float *depth)
{
    for (uint32_t w = 0; w < kWays; w++) {
        const PgxpAddrEntry &e = Way(set, w);
        if (!Live(e) || e.address != address || e.word != value) continue;
        if (e.marked && !g_pgxp.accept_marked) break;
        if (g_pgxp.stats) g_stats.lookup_hit++;
        *x = e.x;
        *y = e.y;
        *depth = e.depth;
        return e.marked ? 2 : 1;
    }
    if (g_pgxp.stats) g_stats.lookup_miss++;
    return 0;
}

// PgxpLookupAddr's body. A word looked up soon after its value was
// stored finds it in way 0, made this frame and unmarked: that is the
// first live way with its address and value, and a hit.
inline int32_t Lookup(uint32_t *word, uint32_t value, float *x, float *y, float *depth)
{
    if (!word) {
        if (g_pgxp.stats) g_stats.lookup_miss++;
        return 0;
    }
    const uint64_t address = (uint64_t)(uintptr_t)word;
    const PgxpAddrEntry &e = Way0Of(word);
    const uint32_t set = (uint32_t)(&e - PgxpAddrWay0);
    if (__builtin_expect(e.address == address && e.word == value && e.frame == (int32_t)PgxpFrame && !e.marked, 1)) {
        if (g_pgxp.stats) g_stats.lookup_hit++;
        *x = e.x;
        *y = e.y;
        *depth = e.depth;
        return 1;
    }
    return LookupWays(set, address, value, x, y, depth);
}

// The copy rule.
__attribute__((noinline)) void CopyAny(uint32_t *src, uint32_t *dst, uint32_t value)
{
    float x, y, depth;
    const int32_t r = Lookup(src, value, &x, &y, &depth);
    if (!r) {
        if (g_pgxp.stats) g_stats.copy_miss++;
        if (!dst) return;
        const uint64_t address = (uint64_t)(uintptr_t)dst;
        const uint32_t set = SetIndex(dst);
        for (uint32_t w = 0; w < kWays; w++) {
            PgxpAddrEntry &e = Way(set, w);
            if (e.address == address) {
                e.frame = 0;
                e.pinned = 0;
            }
        }
        return;
    }
    if (g_pgxp.stats) g_stats.copy_hit++;
    if (g_pgxp.enabled && dst) Insert(dst, value, (int32_t)PgxpFrame, r == 2 ? 1 : 0, x, y, depth);
}

// The copy of a source found in way 0 (see Lookup), the hit, while the
// facility is on and counts nothing: the destination's entry is that entry
// under the destination's address, unpinned. False when not found there.
inline bool CopyFromWay0(uint32_t *src, uint32_t *dst, uint32_t value)
{
    const PgxpAddrEntry &e = Way0Of(src);
    const uint64_t head = WordAndFrame(value, PgxpFrame);
    if (__builtin_expect(e.address == (uint64_t)(uintptr_t)src && WordAndFrameAt(&e.word) == head && !e.marked, 1)) {
        InsertCopy(dst, e, head);
        return true;
    }
    return false;
}

// PgxpCopyAddr's body. A null source needs no test of its own on the way
// to way 0: only never-used entries hold address 0, and their frame 0 is
// never current.
inline void Copy(uint32_t *src, uint32_t *dst, uint32_t value)
{
    if (dst && OnWithoutStats() && CopyFromWay0(src, dst, value)) return;
    CopyAny(src, dst, value);
}

} // namespace

int32_t PgxpLookupAddr(uint32_t *word, uint32_t value, float *x, float *y, float *depth)
{
    return Lookup(word, value, x, y, depth);
}

void PgxpCopyAddr(uint32_t *src, uint32_t *dst, uint32_t value) { Copy(src, dst, value); }

extern "C" int32_t Nubo_PgxpLookup(uint32_t *word, uint32_t value, float *x, float *y, float *depth)
{
    if (!g_pgxp.enabled) return 0;
    return PgxpLookupAddr(word, value, x, y, depth);
}

extern "C" void Nubo_PgxpCopy(uint32_t *src, uint32_t *dst, uint32_t value)
{
    if (!g_pgxp.enabled || !dst) return;
    Copy(src, dst, value);
}

extern "C" void Nubo_PgxpCopyPinned(uint32_t *src, uint32_t *dst, uint32_t value)
{
    Nubo_PgxpCopy(src, dst, value);
    if (!g_pgxp.enabled || !dst) return;
    const uint64_t address = (uint64_t)(uintptr_t)dst;
    const uint32_t set = SetIndex(dst);
    for (uint32_t w = 0; w < kWays; w++) {
        PgxpAddrEntry &e = Way(set, w);
        if (e.address == address && e.frame == (int32_t)PgxpFrame) {
            e.pinned = 1;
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

uint32_t PgxpAddrSetOf(const uint32_t *word) { return SetIndex(word); }

const PgxpAddrEntry &PgxpAddrWay(uint32_t set, uint32_t way) { return Way(set & (kSets - 1), way < kWays ? way : kWays - 1); }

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

void PgxpProjectSums(PgxpVertex *out, int32_t sf, int32_t lm, const SVECTOR &v, const int64_t sums[3], uint32_t sxy)
{
    double d[3] = {(double)v.vx, (double)v.vy, (double)v.vz};
    const int32_t sx = GteSx(sxy), sy = GteSy(sxy);
    if (g_override.on || (g_pgxp.intpl_precision && RingFind(v.vx, v.vy, v.vz, d))) {
        Project(out, sf, lm, d, sx, sy);
        return;
    }
    // With integer elements the double transform is exact: each sum of
    // three 16-bit products stays below 2^32, its quotient by 4096 keeps 12
    // fraction bits and adding the 32-bit translation needs 44 bits of the
    // mantissa's 53. So X is the GTE's 44-bit sum over 4096, exactly, and
    // sf = 0 scales it back to the sum itself.
    CountMatrix();
    const double X = sf ? (double)sums[0] * (1.0 / 4096.0) : (double)sums[0];
    const double Y = sf ? (double)sums[1] * (1.0 / 4096.0) : (double)sums[1];
    Finish(out, lm, X, Y, (double)sums[2] * (1.0 / 4096.0), sx, sy);
}

#if defined(__x86_64__)
namespace {

bool HasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

const bool g_avx2 = HasAvx2();

// Integers v below 2^51 in magnitude as the doubles v / 4096, exactly:
// added to the bits of 1.5 x 2^40, whose mantissa's last bit is worth
// 1/4096, they land in its mantissa, and 1.5 x 2^40 comes off again. The
// engine's sums stay below 2^44.
__attribute__((target("avx2"), always_inline)) inline __m256d ExactQuotients4096(__m256i v)
{
    // 1.5 x 2^40, bits 0x4278000000000000: one register serves as both
    // (the empty statement keeps the compiler from making the bits apart).
    __m256d magic = _mm256_set1_pd(1649267441664.0);
    __asm__("" : "+x"(magic));
    const __m256i bits = _mm256_add_epi64(v, _mm256_castpd_si256(magic));
    return _mm256_sub_pd(_mm256_castsi256_pd(bits), magic);
}

// The screen words were just stored one by one, and a load wider than one
// of them would wait for the stores to reach the cache: each is loaded on
// its own (the empty statement keeps the compiler from merging the loads).
__attribute__((target("avx2"), always_inline)) inline __m128i Word1(const uint32_t &w)
{
    __m128i v = _mm_cvtsi32_si128((int)w);
    __asm__("" : "+x"(v));
    return v;
}

// The projections of RTPT (sf = 1, lm = 0) from the engine's sums of the
// three vertices, TR x 4096 + RT x V, paired as PgxpProjectRtpt takes them,
// into out[0..2]. A vertex's X and Y sit side by side (vertices 0 and 1 in one
// register, 2 in the low half of another), their single results in the
// order of PgxpVertex's x and y; the three depths share one register and
// one division. Min and max take their operands in the order that keeps
// the scalar comparisons' results where the values are equal.
__attribute__((target("avx2"), always_inline)) inline void ProjectThreeAvx2(PgxpVertex out[3], __m128i xy0, __m128i xy1,
                                                                            __m128i xy2, __m128i z01, __m128i z2,
                                                                            const uint32_t sxy[3])
{
    const __m256i sums01 = _mm256_setr_m128i(xy0, xy1);
    const __m256i sums2 = _mm256_castsi128_si256(xy2);
    const __m256i z = _mm256_setr_m128i(z01, z2);

    const __m256d lo = _mm256_set1_pd(-32768.0), hi = _mm256_set1_pd(32767.0);
    __m256d A = ExactQuotients4096(sums01);
    __m256d B = ExactQuotients4096(sums2);
    const __m256d Z = ExactQuotients4096(z);
    A = _mm256_max_pd(lo, _mm256_min_pd(A, hi));
    B = _mm256_max_pd(lo, _mm256_min_pd(B, hi));
    // Behind the viewer d is 0, and then H >= 2d takes the overflow factor
    // as Z < 0 does; d <= 0 always meets H >= 2d.
    const __m256d d = _mm256_andnot_pd(_mm256_cmp_pd(Z, _mm256_setzero_pd(), _CMP_LT_OQ),
                                       _mm256_min_pd(Z, _mm256_set1_pd(65535.0)));
    const __m256d h = _mm256_set1_pd(g_gte.h);
    const __m256d f = _mm256_blendv_pd(_mm256_div_pd(h, d), _mm256_set1_pd(kOverflowFactor),
                                       _mm256_cmp_pd(h, _mm256_add_pd(d, d), _CMP_GE_OQ));
    const __m256d fA = _mm256_permute4x64_pd(f, 0x50); // f0 f0 f1 f1
    const __m256d fB = _mm256_permute4x64_pd(f, 0xAA); // f2 f2
    // ofx and ofy side by side, twice.
    static_assert(offsetof(GteRegisters, ofy) == offsetof(GteRegisters, ofx) + 4, "ofx, ofy adjacent");
    const __m256d off = _mm256_cvtepi32_pd(_mm_castpd_si128(_mm_loaddup_pd(reinterpret_cast<const double *>(&g_gte.ofx))));
    const __m256d bottom = _mm256_set1_pd(-1024.0), top = _mm256_set1_pd(1023.0);
    const __m256d pA = _mm256_max_pd(bottom, _mm256_min_pd(_mm256_add_pd(off, _mm256_mul_pd(A, fA)), top));
    const __m256d pB = _mm256_max_pd(bottom, _mm256_min_pd(_mm256_add_pd(off, _mm256_mul_pd(B, fB)), top));
    const __m256 pxy = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(pA)), _mm256_cvtpd_ps(pB), 1);
    const __m128 depth = _mm256_cvtpd_ps(_mm256_max_pd(d, _mm256_set1_pd(1.0)));

    // The integer points in the same places: sx, sy of each word.
    const __m128i words = _mm_unpacklo_epi64(_mm_unpacklo_epi32(Word1(sxy[0]), Word1(sxy[1])), Word1(sxy[2]));
    const __m256 ixy = _mm256_add_ps(_mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(words)), _mm256_set1_ps(0.5f));
    const __m256 sign = _mm256_set1_ps(-0.0f);
    const __m256 far = _mm256_cmp_ps(_mm256_andnot_ps(sign, _mm256_sub_ps(pxy, ixy)), _mm256_set1_ps(16.0f), _CMP_GT_OQ);
    // s <= -1024 or s >= 1023 for the integer s, exactly: |s + 0.5| >= 1023.5.
    const __m256 clipped = _mm256_cmp_ps(_mm256_andnot_ps(sign, ixy), _mm256_set1_ps(1023.5f), _CMP_GE_OQ);
    __m256 reject = _mm256_or_ps(far, clipped);
    reject = _mm256_or_ps(reject, _mm256_permute_ps(reject, 0xB1)); // x's test or y's, in both
    const __m256 xy = _mm256_blendv_ps(pxy, ixy, reject);
    const __m128 xy01f = _mm256_castps256_ps128(xy), xy2f = _mm256_extractf128_ps(xy, 1);

    const int32_t frame = (int32_t)PgxpFrame, marked = g_pgxp.marking;
    for (int k = 0; k < 3; k++) {
        out[k].sxy = sxy[k];
        out[k].frame = frame;
        out[k].marked = marked;
    }
    _mm_storel_pi((__m64 *)&out[0].x, xy01f);
    _mm_storeh_pi((__m64 *)&out[1].x, xy01f);
    _mm_storel_pi((__m64 *)&out[2].x, xy2f);
    _mm_store_ss(&out[0].depth, depth);
    out[1].depth = _mm_cvtss_f32(_mm_movehdup_ps(depth));
    out[2].depth = _mm_cvtss_f32(_mm_movehl_ps(depth, depth));
}

} // namespace
#endif

namespace {

__attribute__((noinline)) void ProjectEach(const int64_t s0[3], const int64_t s1[3], const int64_t s2[3])
{
    const int64_t *const sums[3] = {s0, s1, s2};
    for (int k = 0; k < 3; k++) PgxpProjectSums(&PgxpSxySlots[k], 1, 0, g_gte.v[k], sums[k], g_gte.sxy[k]);
}

#if defined(__x86_64__)
// RTPT's three projections one by one from the paired sums.
__attribute__((noinline)) void ProjectEachPaired(__m128i xy0, __m128i xy1, __m128i xy2, __m128i z01, __m128i z2)
{
    int64_t s[3][3];
    _mm_storeu_si128(reinterpret_cast<__m128i *>(&s[0][0]), xy0);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(&s[1][0]), xy1);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(&s[2][0]), xy2);
    s[0][2] = _mm_cvtsi128_si64(z01);
    s[1][2] = _mm_cvtsi128_si64(_mm_unpackhi_epi64(z01, z01));
    s[2][2] = _mm_cvtsi128_si64(z2);
    ProjectEach(s[0], s[1], s[2]);
}

// The lanes unless a vertex starts from an INTPL result.
__attribute__((noinline, target("avx2"))) void ProjectThreeUnlessInRing(__m128i xy0, __m128i xy1, __m128i xy2,
                                                                        __m128i z01, __m128i z2)
{
    double unused[3];
    for (int k = 0; k < 3; k++)
        if (RingFind(g_gte.v[k].vx, g_gte.v[k].vy, g_gte.v[k].vz, unused)) {
            ProjectEachPaired(xy0, xy1, xy2, z01, z2);
            return;
        }
    ProjectThreeAvx2(PgxpSxySlots, xy0, xy1, xy2, z01, z2, g_gte.sxy);
}

__attribute__((noinline, target("avx2"))) void ProjectThreeLanes(__m128i xy0, __m128i xy1, __m128i xy2, __m128i z01,
                                                                 __m128i z2)
{
    ProjectThreeAvx2(PgxpSxySlots, xy0, xy1, xy2, z01, z2, g_gte.sxy);
}
#endif

} // namespace

#if defined(__x86_64__)
namespace {
// The lanes where the machine has them (one by one until that is known).
void (*g_lanes)(__m128i, __m128i, __m128i, __m128i, __m128i) = ProjectEachPaired;
bool PickLanes()
{
    if (g_avx2) g_lanes = ProjectThreeLanes;
    return true;
}
const bool g_lanes_picked = PickLanes();
} // namespace

void PgxpProjectRtpt(__m128i xy0, __m128i xy1, __m128i xy2, __m128i z01, __m128i z2)
{
    // The lanes are exact, as PgxpProjectSums. Neither statistics nor
    // INTPL precision on (one test) and no override matrix: the lanes.
    static_assert(offsetof(PgxpSwitches, intpl_precision) == offsetof(PgxpSwitches, stats) + 4,
                  "stats, intpl_precision adjacent");
    uint64_t stats_intpl;
    memcpy(&stats_intpl, &g_pgxp.stats, sizeof stats_intpl);
    if (__builtin_expect((stats_intpl | (uint32_t)g_override.on) == 0, 1)) {
        g_lanes(xy0, xy1, xy2, z01, z2);
        return;
    }
    if (g_avx2 && !g_pgxp.stats && !g_override.on) ProjectThreeUnlessInRing(xy0, xy1, xy2, z01, z2);
    else ProjectEachPaired(xy0, xy1, xy2, z01, z2);
}
#else
void PgxpProjectRtpt(const int64_t s0[3], const int64_t s1[3], const int64_t s2[3]) { ProjectEach(s0, s1, s2); }
#endif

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
