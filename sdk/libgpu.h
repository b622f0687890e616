// The console SDK's graphics library as the game sees it: VRAM rectangles,
// packet headers and ordering tables, primitive records, draw-state packets,
// drawing and display environments, and the library's functions.
//
// Packets keep the console's layout with 64-bit links: every packet starts
// with a 16-byte P_TAG (next address, element count); drawing primitives
// carry 32-bit GP0 words after it, draw-state packets 64-bit items with one
// GP0 word in each low half.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// A VRAM rectangle in pixels.
typedef struct RECT {
    int16_t x, y, w, h;
} RECT;

// Header of every packet and ordering-table entry. `next` holds the address
// of the next packet; the value 0xFFFFFF ends a chain. `count` is the number
// of body elements that follow the header.
typedef struct P_TAG {
    uint64_t next;
    uint64_t count;
} P_TAG;

#define NUBO_PTAG_END 0xFFFFFFull

// ---- environments ----------------------------------------------------------

// Draw-state packet of an environment: up to 15 items (6 or 9 used).
typedef struct DR_ENV {
    P_TAG tag;
    uint64_t code[15];
} DR_ENV;

typedef struct DRAWENV {
    RECT clip;       // drawing area
    int16_t ofs[2];  // drawing offset x, y
    RECT tw;         // texture window
    uint16_t tpage;  // texture-page bits (GetTPage)
    uint8_t dtd;     // dithering on
    uint8_t dfe;     // drawing into the displayed area allowed
    uint8_t isbg;    // clear the drawing area when applied
    uint8_t r0, g0, b0;
    DR_ENV dr_env;   // filled by PutDrawEnv
} DRAWENV;

typedef struct DISPENV {
    RECT disp;       // displayed VRAM area
    RECT screen;     // x, w in 10 display clocks; y, h in lines; w 0 = 2560 clocks, h 0 = 240 lines
    uint8_t isinter; // interlaced
    uint8_t isrgb24; // 24-bit colour
    uint8_t pad0;    // PutDispEnv writes the video mode (0 NTSC, 1 PAL)
    uint8_t pad1;
} DISPENV;

// ---- primitive records (32-bit words after the tag) --------------------------

typedef struct POLY_F3 {
    P_TAG tag;
    uint8_t r0, g0, b0, code;
    int16_t x0, y0;
    int16_t x1, y1;
    int16_t x2, y2;
} POLY_F3;

typedef struct POLY_FT3 {
    P_TAG tag;
    uint8_t r0, g0, b0, code;
    int16_t x0, y0;
    uint8_t u0, v0;
    uint16_t clut;
    int16_t x1, y1;
    uint8_t u1, v1;
    uint16_t tpage;
    int16_t x2, y2;
    uint8_t u2, v2;
    uint16_t pad1;
} POLY_FT3;

typedef struct POLY_G3 {
    P_TAG tag;
    uint8_t r0, g0, b0, code;
    int16_t x0, y0;
    uint8_t r1, g1, b1, pad1;
    int16_t x1, y1;
    uint8_t r2, g2, b2, pad2;
    int16_t x2, y2;
} POLY_G3;

typedef struct POLY_GT3 {
    P_TAG tag;
    uint8_t r0, g0, b0, code;
    int16_t x0, y0;
    uint8_t u0, v0;
    uint16_t clut;
    uint8_t r1, g1, b1, p1;
    int16_t x1, y1;
    uint8_t u1, v1;
    uint16_t tpage;
    uint8_t r2, g2, b2, p2;
    int16_t x2, y2;
    uint8_t u2, v2;
    uint16_t pad2;
} POLY_GT3;

typedef struct POLY_F4 {
    P_TAG tag;
    uint8_t r0, g0, b0, code;
    int16_t x0, y0;
    int16_t x1, y1;
    int16_t x2, y2;
    int16_t x3, y3;
} POLY_F4;

typedef struct POLY_FT4 {
    P_TAG tag;
    uint8_t r0, g0, b0, code;
    int16_t x0, y0;
    uint8_t u0, v0;
    uint16_t clut;
    int16_t x1, y1;
    uint8_t u1, v1;
    uint16_t tpage;
    int16_t x2, y2;
    uint8_t u2, v2;
    uint16_t pad1;
    int16_t x3, y3;
    uint8_t u3, v3;
    uint16_t pad2;
} POLY_FT4;

typedef struct POLY_G4 {
    P_TAG tag;
    uint8_t r0, g0, b0, code;
    int16_t x0, y0;
    uint8_t r1, g1, b1, pad1;
    int16_t x1, y1;
    uint8_t r2, g2, b2, pad2;
    int16_t x2, y2;
    uint8_t r3, g3, b3, pad3;
    int16_t x3, y3;
} POLY_G4;

typedef struct POLY_GT4 {
    P_TAG tag;
    uint8_t r0, g0, b0, code;
    int16_t x0, y0;
    uint8_t u0, v0;
    uint16_t clut;
    uint8_t r1, g1, b1, p1;
    int16_t x1, y1;
    uint8_t u1, v1;
    uint16_t tpage;
    uint8_t r2, g2, b2, p2;
    int16_t x2, y2;
    uint8_t u2, v2;
    uint16_t pad2;
    uint8_t r3, g3, b3, p3;
    int16_t x3, y3;
    uint8_t u3, v3;
    uint16_t pad3;
} POLY_GT4;

typedef struct SPRT_8 {
    P_TAG tag;
    uint8_t r0, g0, b0, code;
    int16_t x0, y0;
    uint8_t u0, v0;
    uint16_t clut;
} SPRT_8, SPRT_16;

typedef struct SPRT {
    P_TAG tag;
    uint8_t r0, g0, b0, code;
    int16_t x0, y0;
    uint8_t u0, v0;
    uint16_t clut;
    int16_t w, h;
} SPRT;

typedef struct TILE_1 {
    P_TAG tag;
    uint8_t r0, g0, b0, code;
    int16_t x0, y0;
} TILE_1, TILE_8, TILE_16;

typedef struct TILE {
    P_TAG tag;
    uint8_t r0, g0, b0, code;
    int16_t x0, y0;
    int16_t w, h;
} TILE;

typedef struct LINE_F2 {
    P_TAG tag;
    uint8_t r0, g0, b0, code;
    int16_t x0, y0;
    int16_t x1, y1;
} LINE_F2;

typedef struct LINE_G2 {
    P_TAG tag;
    uint8_t r0, g0, b0, code;
    int16_t x0, y0;
    uint8_t r1, g1, b1, p1;
    int16_t x1, y1;
} LINE_G2;

// Polylines: the terminator word 0x55555555 is the last counted word,
// followed by one zero word.
typedef struct LINE_F3 {
    P_TAG tag;
    uint8_t r0, g0, b0, code;
    int16_t x0, y0;
    int16_t x1, y1;
    int16_t x2, y2;
    uint32_t pad;
    uint32_t end;
} LINE_F3;

typedef struct LINE_G3 {
    P_TAG tag;
    uint8_t r0, g0, b0, code;
    int16_t x0, y0;
    uint8_t r1, g1, b1, p1;
    int16_t x1, y1;
    uint8_t r2, g2, b2, p2;
    int16_t x2, y2;
    uint32_t pad;
    uint32_t end;
} LINE_G3;

typedef struct LINE_F4 {
    P_TAG tag;
    uint8_t r0, g0, b0, code;
    int16_t x0, y0;
    int16_t x1, y1;
    int16_t x2, y2;
    int16_t x3, y3;
    uint32_t pad;
    uint32_t end;
} LINE_F4;

typedef struct LINE_G4 {
    P_TAG tag;
    uint8_t r0, g0, b0, code;
    int16_t x0, y0;
    uint8_t r1, g1, b1, p1;
    int16_t x1, y1;
    uint8_t r2, g2, b2, p2;
    int16_t x2, y2;
    uint8_t r3, g3, b3, p3;
    int16_t x3, y3;
    uint32_t pad;
    uint32_t end;
} LINE_G4;

// ---- draw-state packets (64-bit items after the tag) --------------------------

typedef struct DR_TPAGE {
    P_TAG tag;
    uint64_t code[1];
} DR_TPAGE;

typedef struct DR_MODE {
    P_TAG tag;
    uint64_t code[2];
} DR_MODE;

typedef struct DR_TWIN {
    P_TAG tag;
    uint64_t code[2];
} DR_TWIN;

typedef struct DR_AREA {
    P_TAG tag;
    uint64_t code[2];
} DR_AREA;

typedef struct DR_OFFSET {
    P_TAG tag;
    uint64_t code[2];
} DR_OFFSET;

typedef struct DR_MOVE {
    P_TAG tag;
    uint64_t code[5];
} DR_MOVE;

// A small upload: 3 command items, then the caller's pixel words (two pixels
// to an item, at most 12 items) and the closing 0x01000000.
typedef struct DR_LOAD {
    P_TAG tag;
    uint64_t code[3];
    uint64_t p[13];
} DR_LOAD;

// ---- packet helpers -------------------------------------------------------------

#define setaddr(p, a) (((P_TAG *)(p))->next = (uint64_t)(uintptr_t)(a))
#define getaddr(p) ((void *)(uintptr_t)((P_TAG *)(p))->next)
#define setlen(p, n) (((P_TAG *)(p))->count = (uint64_t)(n))
#define getlen(p) ((uint8_t)((P_TAG *)(p))->count)
#define setcode(p, c) (((uint8_t *)(p))[sizeof(P_TAG) + 3] = (uint8_t)(c))
#define getcode(p) (((uint8_t *)(p))[sizeof(P_TAG) + 3])
#define isendprim(p) (((P_TAG *)(p))->next == NUBO_PTAG_END)
#define nextPrim(p) getaddr(p)
#define termPrim(p) (((P_TAG *)(p))->next = NUBO_PTAG_END)
#define addPrim(ot, p) AddPrim((ot), (p))

#define setRGB0(p, r, g, b) ((p)->r0 = (uint8_t)(r), (p)->g0 = (uint8_t)(g), (p)->b0 = (uint8_t)(b))
#define setRGB1(p, r, g, b) ((p)->r1 = (uint8_t)(r), (p)->g1 = (uint8_t)(g), (p)->b1 = (uint8_t)(b))
#define setRGB2(p, r, g, b) ((p)->r2 = (uint8_t)(r), (p)->g2 = (uint8_t)(g), (p)->b2 = (uint8_t)(b))
#define setRGB3(p, r, g, b) ((p)->r3 = (uint8_t)(r), (p)->g3 = (uint8_t)(g), (p)->b3 = (uint8_t)(b))
#define setXY0(p, _x0, _y0) ((p)->x0 = (int16_t)(_x0), (p)->y0 = (int16_t)(_y0))
#define setXY2(p, _x0, _y0, _x1, _y1) (setXY0(p, _x0, _y0), (p)->x1 = (int16_t)(_x1), (p)->y1 = (int16_t)(_y1))
#define setXY3(p, _x0, _y0, _x1, _y1, _x2, _y2) \
    (setXY2(p, _x0, _y0, _x1, _y1), (p)->x2 = (int16_t)(_x2), (p)->y2 = (int16_t)(_y2))
#define setXY4(p, _x0, _y0, _x1, _y1, _x2, _y2, _x3, _y3) \
    (setXY3(p, _x0, _y0, _x1, _y1, _x2, _y2), (p)->x3 = (int16_t)(_x3), (p)->y3 = (int16_t)(_y3))
#define setWH(p, _w, _h) ((p)->w = (int16_t)(_w), (p)->h = (int16_t)(_h))
#define setXYWH(p, _x0, _y0, _w, _h) (setXY0(p, _x0, _y0), setWH(p, _w, _h))
#define setUV0(p, _u0, _v0) ((p)->u0 = (uint8_t)(_u0), (p)->v0 = (uint8_t)(_v0))
#define setUV3(p, _u0, _v0, _u1, _v1, _u2, _v2) \
    (setUV0(p, _u0, _v0), (p)->u1 = (uint8_t)(_u1), (p)->v1 = (uint8_t)(_v1), (p)->u2 = (uint8_t)(_u2), \
     (p)->v2 = (uint8_t)(_v2))
#define setUV4(p, _u0, _v0, _u1, _v1, _u2, _v2, _u3, _v3) \
    (setUV3(p, _u0, _v0, _u1, _v1, _u2, _v2), (p)->u3 = (uint8_t)(_u3), (p)->v3 = (uint8_t)(_v3))
#define setRECT(r, _x, _y, _w, _h) \
    ((r)->x = (int16_t)(_x), (r)->y = (int16_t)(_y), (r)->w = (int16_t)(_w), (r)->h = (int16_t)(_h))

// ---- reset and settings ------------------------------------------------------------

int32_t ResetGraph(int32_t mode);
int32_t SetGraphReverse(int32_t on);
int32_t SetGraphDebug(int32_t level);
int32_t SetGrapQue(int32_t mode);
int32_t GetGraphType(void);
int32_t GetGraphDebug(void);
typedef void (*DrawSyncCallbackFn)(void);
DrawSyncCallbackFn DrawSyncCallback(DrawSyncCallbackFn fn);
void SetDispMask(int32_t on);
int32_t DrawSync(int32_t mode);
uint32_t GetODE(void);

// The print hook that carries the library's traces (initially printf).
typedef int (*GraphPrintFn)(const char *format, ...);
extern GraphPrintFn GPU_printf;

// ---- VRAM transfers ------------------------------------------------------------------

int32_t ClearImage(RECT *rect, uint8_t r, uint8_t g, uint8_t b);
int32_t ClearImage2(RECT *rect, uint8_t r, uint8_t g, uint8_t b);
int32_t LoadImage(RECT *rect, const void *pixels);
int32_t StoreImage(RECT *rect, void *buffer);
int32_t MoveImage(RECT *rect, int32_t x, int32_t y);
uint16_t LoadTPage(const void *pixels, int32_t tp, int32_t abr, int32_t x, int32_t y, int32_t w, int32_t h);
uint16_t LoadClut(const void *clut, int32_t x, int32_t y);
uint16_t LoadClut2(const void *clut, int32_t x, int32_t y);
uint16_t GetTPage(int32_t tp, int32_t abr, int32_t x, int32_t y);
uint16_t GetClut(int32_t x, int32_t y);

// ---- ordering tables and primitives ------------------------------------------------------

P_TAG *ClearOTag(P_TAG *table, int32_t n);
P_TAG *ClearOTagR(P_TAG *table, int32_t n);
void DrawOTag(const P_TAG *table);
int32_t DrawPrim(void *packet);
void AddPrim(void *entry, void *packet);
void AddPrims(void *entry, void *first, void *last);
void LinkPrim(void *p0, void *p1);
void *NextPrim(void *p);
int32_t IsEndPrim(void *p);
void TermPrim(void *p);
uint8_t SetSemiTrans(void *p, int32_t on);
uint8_t SetShadeTex(void *p, int32_t on);
int32_t MargePrim(void *p0, void *p1);

void SetPolyF3(POLY_F3 *p);
void SetPolyFT3(POLY_FT3 *p);
void SetPolyG3(POLY_G3 *p);
void SetPolyGT3(POLY_GT3 *p);
void SetPolyF4(POLY_F4 *p);
void SetPolyFT4(POLY_FT4 *p);
void SetPolyG4(POLY_G4 *p);
void SetPolyGT4(POLY_GT4 *p);
void SetSprt8(SPRT_8 *p);
void SetSprt16(SPRT_16 *p);
void SetSprt(SPRT *p);
void SetTile1(TILE_1 *p);
void SetTile8(TILE_8 *p);
void SetTile16(TILE_16 *p);
void SetTile(TILE *p);
void SetLineF2(LINE_F2 *p);
void SetLineG2(LINE_G2 *p);
void SetLineF3(LINE_F3 *p);
void SetLineG3(LINE_G3 *p);
void SetLineF4(LINE_F4 *p);
void SetLineG4(LINE_G4 *p);

void SetDrawTPage(DR_TPAGE *p, int32_t dfe, int32_t dtd, int32_t tpage);
void SetDrawMode(DR_MODE *p, int32_t dfe, int32_t dtd, int32_t tpage, const RECT *tw);
void SetTexWindow(DR_TWIN *p, const RECT *tw);
void SetDrawArea(DR_AREA *p, const RECT *rect);
void SetDrawOffset(DR_OFFSET *p, const uint16_t *ofs);
// Writes a packet of two items (a P_TAG and two 64-bit items, 32 bytes).
void SetDrawMaskBits(void *p, int32_t check, int32_t set);
void SetDrawMove(DR_MOVE *p, const RECT *rect, int32_t x, int32_t y);
void SetDrawLoad(DR_LOAD *p, const RECT *rect);
void SetDrawEnv(DR_ENV *p, const DRAWENV *env);

// ---- environments ---------------------------------------------------------------------------

DRAWENV *SetDefDrawEnv(DRAWENV *env, int32_t x, int32_t y, int32_t w, int32_t h);
DISPENV *SetDefDispEnv(DISPENV *env, int32_t x, int32_t y, int32_t w, int32_t h);
DRAWENV *PutDrawEnv(DRAWENV *env);
void DrawOTagEnv(const P_TAG *table, DRAWENV *env);
DRAWENV *GetDrawEnv(DRAWENV *env);
DISPENV *PutDispEnv(DISPENV *env);
DISPENV *GetDispEnv(DISPENV *env);

void DumpTPage(uint16_t tpage);
void DumpClut(uint16_t clut);
void DumpDrawEnv(const DRAWENV *env);
void DumpDispEnv(const DISPENV *env);

#ifdef __cplusplus
}
#endif
