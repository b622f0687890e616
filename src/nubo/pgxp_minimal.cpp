// Stand-in for the precise-vertex facility until its real module exists: the
// state it starts with (facility off) and operations that do nothing beyond
// what the geometry engine needs while it is off. Delete this module when the
// real one lands.
#include "nubo/pgxp.h"

PgxpSwitches g_pgxp = {0, 0, 1, 0, 0, 0, 0, 0};
PgxpVertex PgxpSxySlots[3];
uint32_t PgxpFrame = 1;

void PgxpStoreAddr(uint32_t *, const PgxpVertex *) {}

int32_t PgxpLookupAddr(uint32_t *, uint32_t, float *, float *, float *) { return 0; }

void PgxpProjectVertex(PgxpVertex *out, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t sx, int32_t sy)
{
    out->sxy = ((uint32_t)sy << 16) | ((uint32_t)sx & 0xFFFFu);
    out->frame = (int32_t)PgxpFrame;
    out->marked = 0;
    out->x = (float)sx + 0.5f;
    out->y = (float)sy + 0.5f;
    out->depth = 1.0f;
}

int32_t PgxpNclipSign(int32_t area) { return area; }

void PgxpIntplRecord(const int32_t *, const int32_t *, int32_t, const int32_t *, int) {}

// Public entry points with the facility off: nothing is found, nothing is kept.
extern "C" {
int32_t Nubo_PgxpLookup(uint32_t *, uint32_t, float *, float *, float *) { return 0; }
void Nubo_PgxpCopy(uint32_t *, uint32_t *, uint32_t) {}
void Nubo_PgxpCopyPinned(uint32_t *, uint32_t *, uint32_t) {}
void Nubo_PgxpStoreValue(uint32_t *, uint32_t, float, float, float) {}
int32_t Nubo_PgxpGetLastVertex(float *, float *, float *) { return 0; }
void Nubo_PgxpBeginFrame(void)
{
    if (++PgxpFrame == 0) PgxpFrame = 1;
}
void Nubo_PgxpSetEnabled(int32_t) {} // stays off until the real facility exists
void Nubo_PgxpSetStoreOutputs(int32_t on) { g_pgxp.store_outputs = on != 0; }
void Nubo_PgxpSetPreciseCulling(int32_t on) { g_pgxp.precise_culling = on != 0; }
void Nubo_PgxpSetNclipOverride(int32_t on) { g_pgxp.nclip_override = on != 0; }
void Nubo_PgxpSetIntplPrecision(int32_t on) { g_pgxp.intpl_precision = on != 0; }
void Nubo_PgxpSetAcceptMarked(int32_t on) { g_pgxp.accept_marked = on != 0; }
void Nubo_PgxpSetMarking(int32_t on) { g_pgxp.marking = on != 0; }
void Nubo_PgxpStatsEnable(int32_t on) { g_pgxp.stats = on != 0; }
void Nubo_PgxpStatsTake(PgxpStats *out)
{
    if (out) *out = PgxpStats{};
}
void Nubo_PgxpSetOverrideMatrix(const double *, const double *) {}
void Nubo_PgxpClearOverrideMatrix(void) {}
void Nubo_PgxpProjectStore(double, double, double, uint32_t *, uint32_t) {}
int Nubo_PgxpNclip3(uint32_t *, uint32_t, uint32_t *, uint32_t, uint32_t *, uint32_t, int32_t area) { return area; }
int Nubo_PgxpNclip4(uint32_t *, uint32_t, uint32_t *, uint32_t, uint32_t *, uint32_t, uint32_t *, uint32_t,
                    int32_t area)
{
    return area;
}
}
