// Precise vertices (PGXP): the sub-pixel x, y and depth of each packed screen
// word that the geometry engine produces, followed through memory by the
// word's address until the renderer looks it up.
//
// Main thread only; plain static tables aged by a frame number.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PgxpVertex {
    uint32_t sxy;   // the packed screen word the value belongs to
    int32_t frame;  // PgxpFrame when made; current when equal
    int32_t marked;
    float x, y;     // sub-pixel screen position (offset included)
    float depth;    // 1.0 .. 65535.0
} PgxpVertex;

// 32 bytes: two entries share a cache line.
typedef struct PgxpAddrEntry {
    uint64_t address; // host address of the word; 0 = never used
    uint32_t word;
    int32_t frame;
    int16_t pinned;   // 0 or 1
    int16_t marked;   // 0 or 1
    float x, y, depth;
} PgxpAddrEntry;

typedef struct PgxpSample {
    float px, py, ix, iy, depth;
    uint32_t reason_bits; // 1 on the screen bound, 2 disagreeing
} PgxpSample;

typedef struct PgxpStats {
    uint64_t matrix_high;
    uint64_t matrix_integer;
    uint64_t xy_clip;
    uint64_t xy_disagree;
    uint64_t lookup_hit, lookup_miss;
    uint64_t copy_hit, copy_miss;
    uint32_t sample_count;
    PgxpSample samples[2];
} PgxpStats;

// Public entry points.
int32_t Nubo_PgxpLookup(uint32_t *word, uint32_t value, float *x, float *y, float *depth);
void Nubo_PgxpCopy(uint32_t *src, uint32_t *dst, uint32_t value);
void Nubo_PgxpCopyPinned(uint32_t *src, uint32_t *dst, uint32_t value);
void Nubo_PgxpStoreValue(uint32_t *word, uint32_t value, float x, float y, float depth);
int32_t Nubo_PgxpGetLastVertex(float *x, float *y, float *depth);
void Nubo_PgxpBeginFrame(void);
void Nubo_PgxpSetEnabled(int32_t on);
void Nubo_PgxpSetStoreOutputs(int32_t on);
void Nubo_PgxpSetPreciseCulling(int32_t on);
void Nubo_PgxpSetNclipOverride(int32_t on);
void Nubo_PgxpSetIntplPrecision(int32_t on);
void Nubo_PgxpSetAcceptMarked(int32_t on);
void Nubo_PgxpSetMarking(int32_t on);
void Nubo_PgxpStatsEnable(int32_t on);
void Nubo_PgxpStatsTake(PgxpStats *out);
void Nubo_PgxpSetOverrideMatrix(const double m[9], const double t[3]);
void Nubo_PgxpClearOverrideMatrix(void);
void Nubo_PgxpProjectStore(double vx, double vy, double vz, uint32_t *word, uint32_t value);
int Nubo_PgxpNclip3(uint32_t *word0, uint32_t value0, uint32_t *word1, uint32_t value1, uint32_t *word2,
                    uint32_t value2, int32_t area);
int Nubo_PgxpNclip4(uint32_t *word0, uint32_t value0, uint32_t *word1, uint32_t value1, uint32_t *word2,
                    uint32_t value2, uint32_t *word3, uint32_t value3, int32_t area);

#ifdef __cplusplus
}

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

// The facility's switches, each 0 or 1. The hot paths test enabled with
// stats, and stats with intpl_precision, together: they sit side by side.
struct PgxpSwitches {
    int32_t enabled;
    int32_t stats;
    int32_t intpl_precision;
    int32_t store_outputs;
    int32_t precise_culling;
    int32_t nclip_override;
    int32_t accept_marked;
    int32_t marking;
};

// Runtime-internal state and operations used by the geometry engine.
extern PgxpSwitches g_pgxp;
extern PgxpVertex PgxpSxySlots[3]; // beside SXY0, SXY1, SXY2 (SXYP shares slot 2)
extern uint32_t PgxpFrame;         // never 0

void PgxpStoreAddr(uint32_t *word, const PgxpVertex *v);
// A screen register's store: slot's value goes under word's address when
// the slot is of this frame and holds value.
void PgxpStoreSlot(const PgxpVertex *slot, uint32_t *word, uint32_t value);
int32_t PgxpLookupAddr(uint32_t *word, uint32_t value, float *x, float *y, float *depth);
void PgxpCopyAddr(uint32_t *src, uint32_t *dst, uint32_t value);
// The double-precision projection of one vertex (does not look at the enabled switch).
void PgxpProjectVertex(PgxpVertex *out, int32_t sf, int32_t lm, int32_t vx, int32_t vy, int32_t vz, int32_t sx,
                       int32_t sy);
// The same projection for the transformation steps: `sums` are the
// geometry engine's own 64-bit sums TR x 4096 + RT x V of the vertex v.
void PgxpProjectSums(PgxpVertex *out, int32_t sf, int32_t lm, const struct SVECTOR &v, const int64_t sums[3],
                     uint32_t sxy);
// The three projections of RTPT with sf = 1 and lm = 0, as three
// PgxpProjectSums into PgxpSxySlots from the engine's vertices V0-V2 and
// screen words SXY0-SXY2. On x86-64 the nine sums come in registers, in
// pairs: xy0 = (X, Y) of vertex 0, xy1 and xy2 likewise, z01 = (Z0, Z1),
// z2 = (Z2, any); elsewhere s0, s1, s2 are the three vertices' sums.
#if defined(__x86_64__)
void PgxpProjectRtpt(__m128i xy0, __m128i xy1, __m128i xy2, __m128i z01, __m128i z2);
#else
void PgxpProjectRtpt(const int64_t s0[3], const int64_t s1[3], const int64_t s2[3]);
#endif
// The NCLIP area with its sign from the precise SXY slots where allowed.
int32_t PgxpNclipSign(int32_t area);
// INTPL's record of its result: inputs ir/fc and factor ir0, integer result
// out; called by the command when precision, the facility and sf = 1 are on.
// Nothing is appended when append is 0 (an IR saturated).
void PgxpIntplRecord(const int32_t ir[3], const int32_t fc[3], int32_t ir0, const int32_t out[3], int append);
// The cache set that holds word's entries, and way 0..7 of a set (for
// diagnostics).
uint32_t PgxpAddrSetOf(const uint32_t *word);
const PgxpAddrEntry &PgxpAddrWay(uint32_t set, uint32_t way);
#endif
