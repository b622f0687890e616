// The geometry coprocessor (GTE) and the SDK geometry library.
//
// The register file is one process-wide instance. The seven Nubo_Gte* entry
// points stand for the coprocessor instructions: MTC2/MFC2 (WriteData,
// ReadData), CTC2/CFC2 (WriteControl, ReadControl), LWC2/SWC2 (LoadData,
// StoreData) and COP2 (Command). Every call completes before it returns.
// Main thread only; nothing here charges emulated CPU cycles.
#pragma once

#include <stdint.h>

#include "sdk/libgpu.h"

#ifdef __cplusplus
extern "C" {
#endif

// The SDK's records, in the layout the game's data holds them.
typedef struct MATRIX {
    int16_t m[3][3]; // 12 fraction bits, 4096 = 1.0, row by row
    int32_t t[3];    // translation x, y, z
} MATRIX;

typedef struct SVECTOR {
    int16_t vx, vy, vz;
    int16_t pad;
} SVECTOR;

typedef struct VECTOR {
    int32_t vx, vy, vz;
    int32_t pad;
} VECTOR;

typedef struct CVECTOR {
    uint8_t r, g, b, cd;
} CVECTOR;

// Register numbers are 0-31 in each bank; anything else reads 0 and is ignored on write.
uint32_t Nubo_GteReadData(uint32_t reg);
void Nubo_GteWriteData(uint32_t reg, uint32_t value);
uint32_t Nubo_GteReadControl(uint32_t reg);
void Nubo_GteWriteControl(uint32_t reg, uint32_t value);
// Runs the command in slot (command & 0x3F) with the whole command word.
void Nubo_GteCommand(uint32_t command);
// Memory forms of the data moves; SXY registers carry their precise values along.
void Nubo_GteLoadData(uint32_t reg, const uint32_t *src);
void Nubo_GteStoreData(uint32_t reg, uint32_t *dst);

// ---------------------------------------------------------------------------
// SDK geometry library: set-up, matrix stack, trigonometry, matrices.
// These work on the register file directly and charge no emulated cycles.

void InitGeom(void);
void SetGeomOffset(int32_t ofx, int32_t ofy);
void SetGeomScreen(int32_t h);
void SetRotMatrix(MATRIX *m);
void SetTransMatrix(MATRIX *m);
void SetLightMatrix(MATRIX *m);
void SetColorMatrix(MATRIX *m);
void SetBackColor(int32_t r, int32_t g, int32_t b);
void SetFarColor(int32_t r, int32_t g, int32_t b);
void SetFogNear(int32_t a, int32_t h); // h must not be 0
void set_fog_near_far(int32_t a, int32_t b, int32_t h);
void PushMatrix(void);
void PopMatrix(void);

void SetTransVector(VECTOR *v);
MATRIX *ReadRotTrans(MATRIX *m);
MATRIX *SetMatrixTrans(MATRIX *m, VECTOR *v);
void SetInputColor(CVECTOR *c);
void ReadNewestColor(CVECTOR *c);
void SetColorFifo(CVECTOR *c0, CVECTOR *c1, CVECTOR *c2);
void SetColorFifoArray(CVECTOR *c);
void ReadColorFifo(CVECTOR *c0, CVECTOR *c1, CVECTOR *c2);
void StoreColorFifoG3(POLY_G3 *p);
void StoreColorFifoG4(POLY_G4 *p);
void StoreColorFifoGT3(POLY_GT3 *p);
void StoreColorFifoGT4(POLY_GT4 *p);
void SetDepthFactor(int32_t p);
void SetDepths3(int32_t z1, int32_t z2, int32_t z3);
void SetDepths4(int32_t z0, int32_t z1, int32_t z2, int32_t z3);
void LoadIrColumn(MATRIX *m);
void StoreIrColumn(MATRIX *m);
void SetTrans3(int32_t x, int32_t y, int32_t z);
void SetTransX(int32_t x);
void SetTransY(int32_t y);
void SetTransZ(int32_t z);

// Angles are 4096 units a turn; results have 12 fraction bits.
int32_t rsin(int32_t a);
int32_t rcos(int32_t a);
int32_t ratan2(int32_t y, int32_t x);

MATRIX *RotMatrix(SVECTOR *r, MATRIX *m);
MATRIX *RotMatrixYXZ(SVECTOR *r, MATRIX *m);
MATRIX *RotMatrixZYX(SVECTOR *r, MATRIX *m);
MATRIX *RotMatrixX(int32_t a, MATRIX *m);
MATRIX *RotMatrixY(int32_t a, MATRIX *m);
MATRIX *RotMatrixZ(int32_t a, MATRIX *m);
MATRIX *ScaleMatrix(MATRIX *m, VECTOR *v);
MATRIX *MulMatrix(MATRIX *m0, MATRIX *m1);
MATRIX *ComposeMatrix(MATRIX *m0, MATRIX *m1, MATRIX *out);

int32_t SquareRoot0(int32_t a);
int32_t SquareRoot12(int32_t a);

// ---------------------------------------------------------------------------
// SDK transform, projection and lighting functions. Screen words are y << 16 | x.

int32_t RotTransPers(SVECTOR *v, uint32_t *sxy, int32_t *p, int32_t *flag);
int32_t RotTransPers3(SVECTOR *v0, SVECTOR *v1, SVECTOR *v2, uint32_t *sxy0, uint32_t *sxy1, uint32_t *sxy2,
                      int32_t *p, int32_t *flag);
int32_t RotTransPers4(SVECTOR *v0, SVECTOR *v1, SVECTOR *v2, SVECTOR *v3, uint32_t *sxy0, uint32_t *sxy1,
                      uint32_t *sxy2, uint32_t *sxy3, int32_t *p, int32_t *flag);
int32_t RotAverage3(SVECTOR *v0, SVECTOR *v1, SVECTOR *v2, uint32_t *sxy0, uint32_t *sxy1, uint32_t *sxy2,
                    int32_t *p, int32_t *flag);
int32_t RotAverage4(SVECTOR *v0, SVECTOR *v1, SVECTOR *v2, SVECTOR *v3, uint32_t *sxy0, uint32_t *sxy1,
                    uint32_t *sxy2, uint32_t *sxy3, int32_t *p, int32_t *flag);
int32_t RotAverageNclip3(SVECTOR *v0, SVECTOR *v1, SVECTOR *v2, uint32_t *sxy0, uint32_t *sxy1, uint32_t *sxy2,
                         int32_t *p, int32_t *otz, int32_t *flag);
int32_t RotAverageNclip4(SVECTOR *v0, SVECTOR *v1, SVECTOR *v2, SVECTOR *v3, uint32_t *sxy0, uint32_t *sxy1,
                         uint32_t *sxy2, uint32_t *sxy3, int32_t *p, int32_t *otz, int32_t *flag);
int32_t NormalClip(uint32_t sxy0, uint32_t sxy1, uint32_t sxy2);
void gte_nclip(void);

void DpqColor(CVECTOR *colour, int32_t p, CVECTOR *out);
void gte_dpcs(void);
void gte_nccs(void);
void NormalColorCol(SVECTOR *normal, CVECTOR *colour, CVECTOR *out);
void NormalColorDpq(SVECTOR *normal, CVECTOR *colour, int32_t p, CVECTOR *out);

void RotTrans(SVECTOR *in, VECTOR *out, int32_t *flag);
VECTOR *ApplyMatrix(MATRIX *m, SVECTOR *in, VECTOR *out);
VECTOR *ApplyRotMatrix(SVECTOR *in, VECTOR *out);
void OuterProduct0(VECTOR *a, VECTOR *b, VECTOR *out);
void OuterProduct12(VECTOR *a, VECTOR *b, VECTOR *out);
void VectorNormal(VECTOR *in, VECTOR *out);
void VectorNormalS(VECTOR *in, SVECTOR *out);
void VectorNormalSS(SVECTOR *in, SVECTOR *out);
MATRIX *TransposeMatrix(MATRIX *m0, MATRIX *m1);
int32_t AverageZ3(int32_t sz0, int32_t sz1, int32_t sz2);
int32_t AverageZ4(int32_t sz0, int32_t sz1, int32_t sz2, int32_t sz3);

// The SDK's register macros as functions.
void gte_ldv0(SVECTOR *v);
void gte_ldv3(SVECTOR *a, SVECTOR *b, SVECTOR *c);
void gte_ldv01c(SVECTOR *v); // two consecutive vectors
void gte_ldv3c(SVECTOR *v);  // three consecutive vectors
void gte_ldlv0(VECTOR *v);
void gte_ldopv1(VECTOR *v);
void gte_ldopv2(VECTOR *v);
void gte_rtv0(void);
void gte_rtv1(void);
void gte_rtv2(void);
void gte_rtv0tr(void);
void gte_rtir(void);
void gte_lcir(void);
void gte_op12(void);
void gte_avsz3(void);
void gte_avsz4(void);
void gte_stsxyp(uint32_t *out);
void gte_stsxy3(uint32_t *a, uint32_t *b, uint32_t *c);
void gte_stsxy01c(uint32_t *out); // two consecutive words
// Three-vertex primitives: POLY_G3 or POLY_FT3 (vertex words 1, 3, 5 after
// the packet header), POLY_GT3 (words 1, 4, 7).
void gte_stsxy3_g3(void *prim);
void gte_stsxy3_gt3(void *prim);
void gte_stsz(uint32_t *out);
void gte_stsz3(uint32_t *a, uint32_t *b, uint32_t *c);
void gte_stsz4(uint32_t *a, uint32_t *b, uint32_t *c, uint32_t *d);
void gte_stsz3c(uint32_t *out);
void gte_stsz4c(uint32_t *out);
void gte_stszotz(uint32_t *out);
void gte_stotz(uint32_t *out);
void gte_stopz(uint32_t *out);
void gte_stlvnl(VECTOR *out);
void gte_stlvl(VECTOR *out);
uint32_t gte_stflg(void);

#ifdef __cplusplus
}
#endif
