// The console SDK's graphics library on top of the runtime's GPU back end.
// Every operation reaches the GPU through the function table, almost always
// as addque2(slot, argument, size, parameter). Entry points with a console
// cost charge it in CPU cycles at their start.
#include "sdk/libgpu.h"

#include <stdio.h>
#include <string.h>

#include "nubo/kernel.h"
#include "nubo/libgpu_backend.h"
#include "nubo/vram_shadow.h"

// Packs drawing and display settings, primitives and ordering tables into GPU command words and
// passes them to the back end's function table. ResetGraph has to come first: it finds the GPU
// type and VRAM size kept in g_state, and the word builders use them to choose field widths and to
// clamp corners. Packet setters write a count and command code, the link functions chain packets
// into an ordering table, and DrawOTag queues that chain. Draw environments become a packet stored
// inside the caller's structure, while PutDispEnv writes control words directly and compares with
// the last display settings to leave out unchanged range and mode words.
GraphPrintFn GPU_printf = printf;

static GpuFunctionTable g_table;

// Holds the display settings last sent by PutDispEnv. Filling it with 0xFF makes the rectangles -1
// and the flags 255, which no ordinary environment matches, so the next PutDispEnv sends its
// ranges and mode again.
struct DisplayCache {
    RECT disp;
    RECT screen;
    uint8_t isinter, isrgb24, pad0, pad1;
};

// Shared by the whole library. vram_w and vram_h stay 0 until ResetGraph has run, so words that
// clamp against them must not be built earlier.
struct GraphState {
    uint8_t type;
    uint8_t queue_mode;
    uint8_t debug;
    uint8_t reverse;
    int16_t vram_w, vram_h;
    DrawSyncCallbackFn sync_callback;
    DRAWENV draw;
    DisplayCache disp;
};
static GraphState g_state;

// The table holds the runtime back end from the start: the console back end
// it stands in for would drive registers that do not exist here.
static GpuFunctionTable *Table(void)
{
    // A null name marks a table that has not been filled, so calls made before ResetGraph still
    // find their functions.
    if (!g_table.name) InstallGpuBackend(&g_table);
    return &g_table;
}

static int32_t AddQue2(GpuQueueFn fn, void *arg, int32_t size, uintptr_t param)
{
    return Table()->addque2(fn, arg, size, param);
}

// Cuts a host address to the 32 bits that the %08x formats take. It serves printing only, as the
// result cannot be turned back into a pointer on a 64-bit host.
static uint32_t Low32(const void *p) { return (uint32_t)(uintptr_t)p; }

// ---- reset and settings ------------------------------------------------------------

static void VramSizeForType(void)
{
    // The size limits CheckRect, the corner clamps and the background fill. Types 1, 2 and 4 have
    // 1024 lines, types 0 and 3 have 512.
    switch (g_state.type) {
    case 0:
    case 3:
        g_state.vram_w = 1024, g_state.vram_h = 512;
        break;
    case 1:
    case 2:
    case 4:
        g_state.vram_w = 1024, g_state.vram_h = 1024;
        break;
    default:
        g_state.vram_w = 0, g_state.vram_h = 0;
        break;
    }
}

extern "C" int32_t ResetGraph(int32_t mode)
{
    // Only the low three bits count, so mode 8 acts as mode 0. Modes 0, 3 and 5 rebuild
    // everything; 3 leaves the display alone and 5 omits the message. The other modes only reset
    // the back end's queue and keep g_state.
    switch (mode & 7) {
    case 0:
    case 3:
    case 5:
        if ((mode & 7) != 5) printf("ResetGraph:jtb=%08x,env=%08x\n", Low32(&g_table), Low32(&g_state));
        // This also clears the debug level, the reverse flag and the DrawSync callback, so it must
        // come before the fields set below, and callers must set those three again.
        memset(&g_state, 0, sizeof(g_state));
        ResetCallback();
        InstallGpuBackend(&g_table);
        if ((mode & 7) != 3) ResetDisplay();
        g_state.type = (uint8_t)GpuProbeType();
        g_state.queue_mode = 1;
        // Reads the type stored two lines above, so the probe has to come first.
        VramSizeForType();
        memset(&g_state.draw, 0xFF, sizeof(g_state.draw));
        // Forgets the display settings, so that the first PutDispEnv after a reset sends its range
        // and mode words.
        memset(&g_state.disp, 0xFF, sizeof(g_state.disp));
        return g_state.type;
    default:
        if (g_state.debug >= 2) GPU_printf("ResetGraph(%d)...\n", mode);
        return Table()->reset(1);
    }
}

extern "C" int32_t SetGraphReverse(int32_t on)
{
    int32_t previous = g_state.reverse;
    if (g_state.debug >= 2) GPU_printf("SetGraphReverse(%d)...\n", on);
    // The flag outlives this call: GpuDisplayStartX mirrors the start column by it for types 1 and
    // 2, and PutDispEnv sets 0x80 in its mode word.
    g_state.reverse = (uint8_t)on;
    GpuFunctionTable *t = Table();
    t->ctl((uint32_t)t->getctl(8) | 0x08000000u | (on ? 0x80u : 0u));
    if (g_state.type == 2) t->ctl(on ? 0x20000501u : 0x20000504u);
    return previous;
}

extern "C" int32_t SetGraphDebug(int32_t level)
{
    int32_t previous = g_state.debug;
    // Only the low byte is kept, so a level of 256 is stored as 0 and prints nothing.
    g_state.debug = (uint8_t)level;
    if (g_state.debug)
        GPU_printf("SetGraphDebug:level:%d,type:%d reverse:%d\n", g_state.debug, g_state.type, g_state.reverse);
    return previous;
}

extern "C" int32_t SetGrapQue(int32_t mode)
{
    int32_t previous = g_state.queue_mode;
    if (g_state.debug >= 2) GPU_printf("SetGrapQue(%d)...\n", mode);
    // A real change resets the back end before the new mode is stored and removes the callback of
    // DMA channel 2, the GPU's channel. Asking for the current mode touches nothing.
    if (mode != g_state.queue_mode) {
        Table()->reset(1);
        g_state.queue_mode = (uint8_t)mode;
        DMACallback(2, nullptr);
    }
    return previous;
}

extern "C" int32_t GetGraphType(void) { return g_state.type; }
extern "C" int32_t GetGraphDebug(void) { return g_state.debug; }

extern "C" DrawSyncCallbackFn DrawSyncCallback(DrawSyncCallbackFn fn)
{
    if (g_state.debug >= 2) GPU_printf("DrawSyncCallback(%08x)...\n", Low32((const void *)fn));
    DrawSyncCallbackFn previous = g_state.sync_callback;
    // A full ResetGraph sets this back to null, so the callback must be installed again after one.
    g_state.sync_callback = fn;
    return previous;
}

extern "C" void SetDispMask(int32_t on)
{
    if (g_state.debug >= 2) GPU_printf("SetDispMask(%d)...\n", on);
    if (on) {
        Table()->ctl(0x03000000u);
    } else {
        // Masking the display also drops the cached settings, so the next PutDispEnv sends ranges
        // and mode even if its environment has not changed.
        memset(&g_state.disp, 0xFF, sizeof(g_state.disp));
        Table()->ctl(0x03000001u);
    }
}

extern "C" int32_t DrawSync(int32_t mode)
{
    if (g_state.debug >= 2) GPU_printf("DrawSync(%d)...\n", mode);
    Nubo_ChargeCycles(246);
    return Table()->sync(mode);
}

// Bit 31 of the status word tells odd from even lines; the unsigned shift leaves just 0 or 1.
extern "C" uint32_t GetODE(void) { return Table()->status() >> 31; }

// ---- VRAM transfers -------------------------------------------------------------------

// Prints a bad rectangle at debug level 1 and every rectangle at level 2;
// the operation goes on either way (the back end keeps transfers inside VRAM).
static void CheckRect(const char *name, const RECT *r)
{
    if (!r || g_state.debug == 0) return;
    if (g_state.debug >= 2) {
        GPU_printf("%s:", name);
        GPU_printf("(%d,%d)-(%d,%d)\n", r->x, r->y, r->w, r->h);
        return;
    }
    // The sums are computed as int, so they cannot wrap at 16 bits. Touching the edge is allowed:
    // with a width of 1024, x 768 and w 256 end at 1024 and pass, while x 769 is reported.
    bool bad = r->w > g_state.vram_w || r->x + r->w > g_state.vram_w || r->y > g_state.vram_h || r->x < 0 ||
               r->y < 0 || r->w <= 0 || r->h <= 0 || r->y + r->h > g_state.vram_h;
    if (bad) {
        GPU_printf("%s:bad RECT", name);
        GPU_printf("(%d,%d)-(%d,%d)\n", r->x, r->y, r->w, r->h);
    }
}

static int32_t ClearImageColour(RECT *rect, uint32_t colour)
{
    CheckRect("ClearImage", rect);
    // The size of 8 bytes covers the four 16-bit fields of the RECT; the colour travels in the
    // parameter.
    return AddQue2(Table()->clr, rect, 8, colour);
}

extern "C" int32_t ClearImage(RECT *rect, uint8_t r, uint8_t g, uint8_t b)
{
    return ClearImageColour(rect, (uint32_t)r | (uint32_t)g << 8 | (uint32_t)b << 16);
}

extern "C" int32_t ClearImage2(RECT *rect, uint8_t r, uint8_t g, uint8_t b)
{
    // Bit 31 on top of the packed colour is the only thing that tells this call from ClearImage
    // when it reaches the clr function.
    return ClearImageColour(rect, (uint32_t)r | (uint32_t)g << 8 | (uint32_t)b << 16 | 0x80000000u);
}

extern "C" int32_t LoadImage(RECT *rect, const void *pixels)
{
    uint32_t cycles = 830;
    if (rect && rect->w > 0 && rect->h > 0) {
        // Two 16-bit pixels make one word, rounded up, and each started group of 16 words adds one
        // more cycle. A 64 by 64 image is 2048 words, so it costs 2048 + 128 + 830 = 3006 cycles.
        // An empty or null rectangle costs the base 830.
        uint32_t p = ((uint32_t)rect->w * (uint32_t)rect->h + 1) >> 1;
        cycles = p + ((p + 15) >> 4) + 830;
    }
    Nubo_ChargeCycles(cycles);
    CheckRect("LoadImage", rect);
    return AddQue2(Table()->dws, rect, 8, (uintptr_t)pixels);
}

extern "C" int32_t StoreImage(RECT *rect, void *buffer)
{
    CheckRect("StoreImage", rect);
    return AddQue2(Table()->drs, rect, 8, (uintptr_t)buffer);
}

extern "C" int32_t MoveImage(RECT *rect, int32_t x, int32_t y)
{
    CheckRect("MoveImage", rect);
    // An empty rectangle queues nothing and answers -1; otherwise the answer is 0, whatever the
    // queue returned.
    if (!rect || rect->w <= 0 || rect->h <= 0) return -1;
    struct {
        P_TAG tag;
        uint64_t items[4];
    } packet;
    packet.tag.next = NUBO_PTAG_END;
    packet.tag.count = 4;
    packet.items[0] = 0x80000000u;
    // The 16-bit casts keep a negative x from spreading its sign bits over the y half of the word.
    packet.items[1] = ((uint32_t)(uint16_t)rect->y << 16) | (uint16_t)rect->x;
    packet.items[2] = ((uint32_t)(uint16_t)y << 16) | (uint16_t)x;
    packet.items[3] = ((uint32_t)(uint16_t)rect->h << 16) | (uint16_t)rect->w;
    // 48 bytes are the 16-byte tag and four 64-bit items. The packet lives in this stack frame and
    // is gone once the function returns.
    AddQue2(Table()->cwc, &packet, 48, 0);
    return 0;
}

extern "C" uint16_t GetTPage(int32_t tp, int32_t abr, int32_t x, int32_t y)
{
    // x counts in steps of 64 and bit 8 of y lands in bit 4, while bit 9 of y goes to bit 11. For
    // example tp 1, abr 0, x 640, y 256 gives 0x80 + 10 + 0x10 = 0x9A.
    return (uint16_t)(((tp & 3) << 7) | ((abr & 3) << 5) | ((x >> 6) & 15) | ((y >> 4) & 0x10) | ((y << 2) & 0x800));
}

// The low four bits of x are lost, so a palette must start at a multiple of 16. For example x 320,
// y 480 gives 20 + 480 * 64 = 0x7814.
extern "C" uint16_t GetClut(int32_t x, int32_t y) { return (uint16_t)(((x >> 4) & 0x3F) | (y << 6)); }

extern "C" uint16_t LoadTPage(const void *pixels, int32_t tp, int32_t abr, int32_t x, int32_t y, int32_t w, int32_t h)
{
    // A 4-bit page holds four texels per VRAM pixel, an 8-bit page two.
    int32_t vw = tp == 0 ? w / 4 : tp == 1 ? w / 2 : w;
    // The caller's w counts texels, but the rectangle needs VRAM pixels: a 4-bit page 256 texels
    // wide loads 64 pixels. The height needs no conversion.
    RECT r = {(int16_t)x, (int16_t)y, (int16_t)vw, (int16_t)h};
    LoadImage(&r, pixels);
    return GetTPage(tp, abr, x, y);
}

extern "C" uint16_t LoadClut(const void *clut, int32_t x, int32_t y)
{
    // The whole row of 256 colours is read, so the source must hold 512 bytes even if fewer
    // colours are used; LoadClut2 is the 16-colour form.
    RECT r = {(int16_t)x, (int16_t)y, 256, 1};
    LoadImage(&r, clut);
    return GetClut(x, y);
}

extern "C" uint16_t LoadClut2(const void *clut, int32_t x, int32_t y)
{
    RECT r = {(int16_t)x, (int16_t)y, 16, 1};
    LoadImage(&r, clut);
    return GetClut(x, y);
}

// ---- ordering tables and primitives ---------------------------------------------------------

static uint64_t EndPacketAddress(void) { return (uint64_t)(uintptr_t)&GpuStaticEndPacket; }

extern "C" P_TAG *ClearOTag(P_TAG *table, int32_t n)
{
    if (g_state.debug >= 2) GPU_printf("ClearOTag(%08x,%d)...\n", Low32(table), n);
    if (!table || n <= 0) return table;
    // Links entries forwards, so drawing runs from entry 0 to entry n - 1. With n of 1 the loop
    // does not run and the only entry is also the end.
    for (int32_t i = 0; i < n - 1; ++i) {
        table[i].next = (uint64_t)(uintptr_t)&table[i + 1];
        table[i].count = 0;
    }
    table[n - 1].next = EndPacketAddress();
    table[n - 1].count = 0;
    return &table[n - 1];
}

extern "C" P_TAG *ClearOTagR(P_TAG *table, int32_t n)
{
    if (g_state.debug >= 2) GPU_printf("ClearOTagR(%08x,%d)...\n", Low32(table), n);
    // One cycle per entry, one more per started group of 16, plus 330: a table of 256 entries
    // costs 256 + 16 + 330 = 602.
    Nubo_ChargeCycles(n > 0 ? (uint32_t)n + (((uint32_t)n + 15) >> 4) + 330 : 330);
    Table()->otc(table, n);
    // The reverse table ends at entry 0, so drawing starts from its last entry. This must follow
    // otc, or otc's own value for entry 0 would replace the link to the end packet.
    if (table && n > 0) {
        table[0].next = EndPacketAddress();
        table[0].count = 0;
    }
    return table;
}

extern "C" void DrawOTag(const P_TAG *table)
{
    if (g_state.debug >= 2) GPU_printf("DrawOTag(%08x)...\n", Low32(table));
    uint32_t steps = 0;
    const P_TAG *p = table;
    int32_t first = 1;
    // This walk only works out the cost and changes nothing drawn. It counts the empty entries at
    // the head of the chain and stops at the first packet with a body, at the end mark, at
    // unreadable memory or after 65536 steps, which also ends a circular chain. Ten empty entries
    // cost 468 + 610 = 1078 cycles.
    while (p && steps < 65536 && GpuMemoryReadable(p, sizeof(P_TAG), first) && (p->count & 0xFF) == 0) {
        first = 0;
        ++steps;
        if (p->next == NUBO_PTAG_END) break;
        p = (const P_TAG *)(uintptr_t)p->next;
    }
    Nubo_ChargeCycles(468 + 61 * steps);
    if (table) AddQue2(Table()->cwc, (void *)table, 0, 0);
}

extern "C" int32_t DrawPrim(void *packet)
{
    GpuFunctionTable *t = Table();
    // The packet bypasses the queue, so earlier queued drawing has to finish first or this packet
    // would overtake it.
    t->sync(0);
    if (!packet) return -1;
    P_TAG *tag = (P_TAG *)packet;
    // Sends the body behind the tag and nothing else; the tag's link is not followed.
    return t->cwb(tag + 1, (int32_t)(tag->count & 0xFF));
}

extern "C" void AddPrim(void *entry, void *packet)
{
    Nubo_ChargeCycles(38);
    P_TAG *e = (P_TAG *)entry, *p = (P_TAG *)packet;
    // The old link must be saved in the packet before the entry is overwritten, or the rest of the
    // chain is lost. New packets go in front: adding A and then B gives entry, B, A, so B is drawn
    // first.
    p->next = e->next;
    e->next = (uint64_t)(uintptr_t)p;
}

extern "C" void AddPrims(void *entry, void *first, void *last)
{
    Nubo_ChargeCycles(38);
    // The packets from first to last must already be linked to each other; only the link of last
    // and that of the entry change.
    P_TAG *e = (P_TAG *)entry;
    ((P_TAG *)last)->next = e->next;
    e->next = (uint64_t)(uintptr_t)first;
}

extern "C" void LinkPrim(void *p0, void *p1) { ((P_TAG *)p0)->next = (uint64_t)(uintptr_t)p1; }
// The end mark comes back as a pointer too, so ask IsEndPrim before following the result.
extern "C" void *NextPrim(void *p) { return (void *)(uintptr_t)((P_TAG *)p)->next; }
extern "C" int32_t IsEndPrim(void *p) { return ((P_TAG *)p)->next == NUBO_PTAG_END ? 1 : 0; }
extern "C" void TermPrim(void *p) { ((P_TAG *)p)->next = NUBO_PTAG_END; }

// The command code is the top byte of the first body word, which is byte 3 in little-endian order,
// behind the three colour bytes.
static uint8_t *CodeByte(void *p) { return (uint8_t *)p + sizeof(P_TAG) + 3; }

extern "C" uint8_t SetSemiTrans(void *p, int32_t on)
{
    Nubo_ChargeCycles(13);
    // Bit 1 of the code switches blending, so 0x2C becomes 0x2E. Call this after the packet's
    // setter, because Init32 writes the whole code byte again.
    uint8_t *code = CodeByte(p);
    *code = on ? (uint8_t)(*code | 2) : (uint8_t)(*code & ~2);
    return *code;
}

extern "C" uint8_t SetShadeTex(void *p, int32_t on)
{
    Nubo_ChargeCycles(13);
    // Bit 0 makes the GPU draw the texture without shading it by the packet's colour, so 0x2C
    // becomes 0x2D.
    uint8_t *code = CodeByte(p);
    *code = on ? (uint8_t)(*code | 1) : (uint8_t)(*code & ~1);
    return *code;
}

// Length in 32-bit words of a packet's body: its count's low byte, doubled
// for the 64-bit form.
static uint32_t WordLength(const void *p)
{
    uint64_t count;
    memcpy(&count, (const uint8_t *)p + 8, sizeof(count)); // a packet may sit on any 4-byte boundary
    uint32_t n = (uint32_t)(count & 0xFF);
    // The count alone does not tell which form it measures, so the body is examined. A packet of
    // four 64-bit items, like MoveImage's, is 8 words long.
    return GpuPacketIs32Bit((const uint8_t *)p + sizeof(P_TAG), n) ? n : n * 2;
}

extern "C" int32_t MargePrim(void *p0, void *p1)
{
    if (!p0 || !p1 || (uintptr_t)p0 >= (uintptr_t)p1) return -1;
    uintptr_t distance = (uintptr_t)p1 - (uintptr_t)p0;
    if (distance % 4 != 0) return -1;
    // The distance between the packets in words is also where p1's body starts within p0's body,
    // since both tags have the same size. With 3 words in p0 and p1 32 bytes further on, d is 8,
    // which passes the test for 3 + 4; a p1 of 3 words gives a merged count of 11.
    uintptr_t d = distance / 4;
    uint32_t len0 = WordLength(p0);
    if (d < len0 + 4) return -1; // p0's words and p1's header must fit before p1's body
    // p1's length must be read before its tag is overwritten below.
    uint32_t len1 = WordLength(p1);
    // Readers take only the low byte of the count, so a longer merged packet could not be
    // described.
    if (d + len1 > 255) return -1;
    uint64_t count = (uint64_t)((d + len1) & 0xFF);
    memcpy((uint8_t *)p0 + 8, &count, sizeof(count));
    uint32_t *words = (uint32_t *)((uint8_t *)p0 + sizeof(P_TAG));
    // Zero from the end of p0's words up to the end of p1's tag, then mark
    // the upper half of p1's count.
    for (uintptr_t i = len0; i < d; ++i) words[i] = 0;
    uint32_t *tag1 = (uint32_t *)p1;
    // This is the last word of p1's tag, which the loop has just zeroed, so the mark has to be
    // written after it.
    tag1[3] = GPU_MERGE_MARKER;
    return 0;
}

// The count is in 32-bit words. The link and the colour bytes are left as they were, so the caller
// still has to set both.
static void Init32(void *p, uint32_t count, uint8_t code)
{
    Nubo_ChargeCycles(5);
    ((P_TAG *)p)->count = count;
    *CodeByte(p) = code;
}

// The counts follow from the packet layouts: a flat textured triangle has one colour word and two
// words per corner, 1 + 3 * 2 = 7, and a shaded textured quad has three words per corner, 4 * 3 =
// 12.
extern "C" void SetPolyF3(POLY_F3 *p) { Init32(p, 4, 0x20); }
extern "C" void SetPolyFT3(POLY_FT3 *p) { Init32(p, 7, 0x24); }
extern "C" void SetPolyG3(POLY_G3 *p) { Init32(p, 6, 0x30); }
extern "C" void SetPolyGT3(POLY_GT3 *p) { Init32(p, 9, 0x34); }
extern "C" void SetPolyF4(POLY_F4 *p) { Init32(p, 5, 0x28); }
extern "C" void SetPolyFT4(POLY_FT4 *p) { Init32(p, 9, 0x2C); }
extern "C" void SetPolyG4(POLY_G4 *p) { Init32(p, 8, 0x38); }
extern "C" void SetPolyGT4(POLY_GT4 *p) { Init32(p, 12, 0x3C); }
// The fixed-size sprites and tiles carry no size word, so they are one word shorter than SPRT and
// TILE.
extern "C" void SetSprt8(SPRT_8 *p) { Init32(p, 3, 0x74); }
extern "C" void SetSprt16(SPRT_16 *p) { Init32(p, 3, 0x7C); }
extern "C" void SetSprt(SPRT *p) { Init32(p, 4, 0x64); }
extern "C" void SetTile1(TILE_1 *p) { Init32(p, 2, 0x68); }
extern "C" void SetTile8(TILE_8 *p) { Init32(p, 2, 0x70); }
extern "C" void SetTile16(TILE_16 *p) { Init32(p, 2, 0x78); }
extern "C" void SetTile(TILE *p) { Init32(p, 3, 0x60); }
extern "C" void SetLineF2(LINE_F2 *p) { Init32(p, 3, 0x40); }
extern "C" void SetLineG2(LINE_G2 *p) { Init32(p, 4, 0x50); }

extern "C" void SetLineF3(LINE_F3 *p)
{
    Init32(p, 5, 0x48);
    // A polyline has no fixed length for the GPU, which reads points until it meets this
    // terminator. The count of 5 is the colour, three points and the terminator.
    p->pad = 0x55555555u;
    p->end = 0;
}

extern "C" void SetLineG3(LINE_G3 *p)
{
    Init32(p, 7, 0x58);
    p->p2 = 0;
    p->pad = 0x55555555u;
    p->end = 0;
}

extern "C" void SetLineF4(LINE_F4 *p)
{
    Init32(p, 6, 0x4C);
    p->pad = 0x55555555u;
    p->end = 0;
}

extern "C" void SetLineG4(LINE_G4 *p)
{
    Init32(p, 9, 0x5C);
    p->p2 = 0;
    p->p3 = 0;
    p->pad = 0x55555555u;
    p->end = 0;
}

// ---- draw-state words --------------------------------------------------------------------------

static bool WideFields(void) { return g_state.type == 1 || g_state.type == 2; }

static uint32_t WordTPage(int32_t dfe, int32_t dtd, int32_t tpage)
{
    if (WideFields())
        return 0xE1000000u | ((uint32_t)tpage & 0x27FF) | (dtd ? 0x800u : 0u) | (dfe ? 0x1000u : 0u);
    // The mask leaves out bits 9 and 10, so the page value cannot switch on dithering or drawing
    // to the displayed area; only dtd and dfe can.
    return 0xE1000000u | ((uint32_t)tpage & 0x9FF) | (dtd ? 0x200u : 0u) | (dfe ? 0x400u : 0u);
}

static uint32_t WordTexWindow(const RECT *tw)
{
    // Without a window the word is 0, which the GPU takes as a command that does nothing.
    if (!tw) return 0;
    // The negated size becomes a mask in units of 8 texels: a width of 64 gives -8 & 31 = 24.
    // Widths of 0 and 256 both give 0, which means no window.
    return 0xE2000000u | ((uint32_t)((-tw->w) >> 3) & 31) | (((uint32_t)((-tw->h) >> 3) & 31) << 5) |
           (((uint32_t)(tw->x >> 3) & 31) << 10) | (((uint32_t)(tw->y >> 3) & 31) << 15);
}

static int32_t ClampTo(int32_t v, int32_t size)
{
    if (v < 0) return 0;
    if (v >= size) return size - 1;
    return v;
}

static uint32_t WordCorner(uint32_t command, int32_t x, int32_t y)
{
    x = ClampTo(x, g_state.vram_w);
    y = ClampTo(y, g_state.vram_h);
    if (WideFields()) return command | ((uint32_t)y & 0xFFF) << 12 | ((uint32_t)x & 0xFFF);
    return command | ((uint32_t)y & 0x3FF) << 10 | ((uint32_t)x & 0x3FF);
}

static uint32_t WordAreaTopLeft(const RECT *r) { return WordCorner(0xE3000000u, r->x, r->y); }
static uint32_t WordAreaBottomRight(const RECT *r)
{
    // The corner is inclusive, hence the - 1. A clip of 320 by 240 at the origin ends at 319, 239
    // and gives 0xE403BD3F on a type 0 GPU.
    return WordCorner(0xE4000000u, r->x + r->w - 1, r->y + r->h - 1);
}

static uint32_t WordOffset(int32_t x, int32_t y)
{
    if (WideFields()) return 0xE5000000u | ((uint32_t)y & 0xFFF) << 12 | ((uint32_t)x & 0xFFF);
    // The masks keep the low bits of a signed value, so an offset of -1 is sent as 0x7FF.
    return 0xE5000000u | ((uint32_t)y & 0x7FF) << 11 | ((uint32_t)x & 0x7FF);
}

// Standalone word functions of the library (the environment code builds the
// same words inline); nothing in the game calls them.
uint32_t GpuWordTPage(int32_t dfe, int32_t dtd, int32_t tpage) { return WordTPage(dfe, dtd, tpage); }
uint32_t GpuWordTexWindow(const RECT *tw) { return WordTexWindow(tw); }
uint32_t GpuWordAreaTopLeft(const RECT *r) { return WordAreaTopLeft(r); }
uint32_t GpuWordAreaBottomRight(const RECT *r) { return WordAreaBottomRight(r); }
uint32_t GpuWordOffset(int32_t x, int32_t y) { return WordOffset(x, y); }
// The display-start x of PutDispEnv by GPU type.
int32_t GpuDisplayStartX(const DISPENV *env)
{
    // Reversed output counts from the other edge of VRAM: x 0 with a width of 320 starts at 704.
    // Type 2 halves x and width, which gives 864 for the same rectangle.
    if (g_state.type == 1) return g_state.reverse ? 1024 - env->disp.x - env->disp.w : env->disp.x;
    if (g_state.type == 2) return g_state.reverse ? 1024 - env->disp.x - env->disp.w / 2 : env->disp.x / 2;
    return env->disp.x;
}
// The wait time-out of the console back end: the vertical-blank count plus 240.
int32_t GpuWaitTimeout(void) { return VSync(-1) + 240; }
// The GPU probe: this system always answers type 0.
int32_t GpuProbeRegisters(void) { return GpuProbeType(); }

static void SetTag(void *p, uint32_t count)
{
    ((P_TAG *)p)->count = count;
}

extern "C" void SetDrawTPage(DR_TPAGE *p, int32_t dfe, int32_t dtd, int32_t tpage)
{
    SetTag(p, 1);
    p->code[0] = WordTPage(dfe, dtd, tpage);
}

extern "C" void SetDrawMode(DR_MODE *p, int32_t dfe, int32_t dtd, int32_t tpage, const RECT *tw)
{
    SetTag(p, 2);
    p->code[0] = WordTPage(dfe, dtd, tpage);
    p->code[1] = WordTexWindow(tw);
}

extern "C" void SetTexWindow(DR_TWIN *p, const RECT *tw)
{
    SetTag(p, 2);
    p->code[0] = WordTexWindow(tw);
    p->code[1] = 0;
}

extern "C" void SetDrawArea(DR_AREA *p, const RECT *rect)
{
    SetTag(p, 2);
    p->code[0] = WordAreaTopLeft(rect);
    p->code[1] = WordAreaBottomRight(rect);
}

extern "C" void SetDrawOffset(DR_OFFSET *p, const uint16_t *ofs)
{
    SetTag(p, 2);
    p->code[0] = WordOffset(ofs[0], ofs[1]);
    p->code[1] = 0;
}

extern "C" void SetDrawMaskBits(void *p, int32_t check, int32_t set)
{
    SetTag(p, 2);
    uint64_t *items = (uint64_t *)((P_TAG *)p + 1);
    items[0] = 0xE6000000u | (check ? 2u : 0u) | (set ? 1u : 0u);
    items[1] = 0;
}

static uint32_t PositionWord(int32_t x, int32_t y) { return ((uint32_t)(uint16_t)y << 16) | (uint16_t)x; }

extern "C" void SetDrawMove(DR_MOVE *p, const RECT *rect, int32_t x, int32_t y)
{
    // An empty rectangle gets a count of 0, so the packet stays linkable but carries no command,
    // although its words are still filled in.
    SetTag(p, rect->w == 0 || rect->h == 0 ? 0 : 5);
    p->code[0] = 0x01000000u;
    p->code[1] = 0x80000000u;
    p->code[2] = PositionWord(rect->x, rect->y);
    p->code[3] = PositionWord(x, y);
    p->code[4] = PositionWord(rect->w, rect->h);
}

extern "C" void SetDrawLoad(DR_LOAD *p, const RECT *rect)
{
    int32_t pixels = rect->w * rect->h;
    if (rect->w <= 0 || rect->h <= 0 || pixels > 24) {
        SetTag(p, 0);
        return;
    }
    // Two pixels share a word, rounded up. The count takes in three command words, k pixel words
    // and the closing word, so the limit of 24 pixels gives 12 + 4 = 16. The caller fills in the
    // pixels.
    uint32_t k = (uint32_t)(pixels + 1) / 2;
    SetTag(p, k + 4);
    p->code[0] = 0xA0000000u;
    p->code[1] = PositionWord(rect->x, rect->y);
    p->code[2] = PositionWord(rect->w, rect->h);
    p->p[k] = 0x01000000u;
}

static int32_t ClampSize(int32_t v, int32_t size) { return ClampTo(v, size); }

static uint32_t Colour(const DRAWENV *env) { return env->r0 | (uint32_t)env->g0 << 8 | (uint32_t)env->b0 << 16; }

// The six state words of an environment, then (with isbg) the background.
static uint32_t BuildEnvPacket(DR_ENV *p, const DRAWENV *env, bool fill_when_aligned)
{
    p->code[0] = WordAreaTopLeft(&env->clip);
    p->code[1] = WordAreaBottomRight(&env->clip);
    p->code[2] = WordOffset(env->ofs[0], env->ofs[1]);
    p->code[3] = WordTPage(env->dfe, env->dtd, env->tpage);
    p->code[4] = WordTexWindow(&env->tw);
    p->code[5] = 0xE6000000u;
    if (!env->isbg) return 6;
    // The clamp stops at one less than the VRAM size, so a clip 1024 wide becomes 1023, is no
    // multiple of 64 and takes the rectangle branch below.
    int32_t w = ClampSize(env->clip.w, g_state.vram_w);
    int32_t h = ClampSize(env->clip.h, g_state.vram_h);
    // The fast fill ignores the drawing offset and works in blocks of 16 pixels across, so it is
    // used only for aligned areas and takes the absolute VRAM position. SetDrawEnv does not allow
    // it and gets the rectangle instead.
    if (fill_when_aligned && env->clip.x % 64 == 0 && w % 64 == 0) {
        p->code[6] = 0x02000000u | Colour(env);
        p->code[7] = PositionWord(env->clip.x, env->clip.y);
    } else {
        p->code[6] = 0x60000000u | Colour(env);
        // The GPU adds the drawing offset to a rectangle, so it is subtracted here: clip x 320
        // with offset 320 is sent as 0 and lands at 320.
        p->code[7] = PositionWord(env->clip.x - env->ofs[0], env->clip.y - env->ofs[1]);
    }
    p->code[8] = PositionWord(w, h);
    return 9;
}

extern "C" void SetDrawEnv(DR_ENV *p, const DRAWENV *env) { SetTag(p, BuildEnvPacket(p, env, false)); }

// ---- environments ----------------------------------------------------------------------------------

extern "C" DRAWENV *SetDefDrawEnv(DRAWENV *env, int32_t x, int32_t y, int32_t w, int32_t h)
{
    env->clip = {(int16_t)x, (int16_t)y, (int16_t)w, (int16_t)h};
    env->ofs[0] = (int16_t)x;
    env->ofs[1] = (int16_t)y;
    env->tw = {0, 0, 0, 0};
    // Page 10 is what GetTPage gives for a 4-bit page at x 640, y 0.
    env->tpage = 10;
    env->dtd = 1;
    // Drawing to the displayed area is allowed only for buffers of one field's height: 240 lines
    // give 1, 480 lines give 0.
    env->dfe = (uint8_t)(h <= (GetVideoMode() == 1 ? 288 : 256) ? 1 : 0);
    env->isbg = 0;
    env->r0 = env->g0 = env->b0 = 0;
    return env;
}

extern "C" DISPENV *SetDefDispEnv(DISPENV *env, int32_t x, int32_t y, int32_t w, int32_t h)
{
    env->disp = {(int16_t)x, (int16_t)y, (int16_t)w, (int16_t)h};
    // A zero size is not an empty screen: PutDispEnv reads it as the default range of 2560 clocks
    // by 240 lines.
    env->screen = {0, 0, 0, 0};
    env->isinter = env->isrgb24 = env->pad0 = env->pad1 = 0;
    return env;
}

static void SendDrawEnv(DRAWENV *env, const P_TAG *next)
{
    DR_ENV *p = &env->dr_env;
    // The packet is built inside the caller's environment, so even a put changes that structure.
    SetTag(p, BuildEnvPacket(p, env, true));
    p->tag.next = next ? (uint64_t)(uintptr_t)next : NUBO_PTAG_END;
    AddQue2(Table()->cwc, p, 136, 0);
    // Copied after the packet is built, so GetDrawEnv hands back the packet words as well.
    g_state.draw = *env;
}

extern "C" DRAWENV *PutDrawEnv(DRAWENV *env)
{
    if (g_state.debug >= 2) GPU_printf("PutDrawEnv(%08x)...\n", Low32(env));
    Nubo_ChargeCycles(19816);
    SendDrawEnv(env, nullptr);
    return env;
}

extern "C" void DrawOTagEnv(const P_TAG *table, DRAWENV *env)
{
    if (g_state.debug >= 2) GPU_printf("DrawOTagEnv(%08x,&08x)...\n", Low32(table));
    Nubo_ChargeCycles(19816);
    // The table is linked behind the environment packet, so both go out as one chain with the new
    // state in force before the first primitive.
    SendDrawEnv(env, table);
}

extern "C" DRAWENV *GetDrawEnv(DRAWENV *env)
{
    Nubo_ChargeCycles(19066);
    *env = g_state.draw;
    return env;
}

static bool SameRect(const RECT &a, const RECT &b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

static int32_t Limit(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

extern "C" DISPENV *PutDispEnv(DISPENV *env)
{
    if (g_state.debug >= 2) GPU_printf("PutDispEnv(%08x)...\n", Low32(env));
    Nubo_ChargeCycles(4941);
    GpuFunctionTable *t = Table();
    // Display start.
    uint32_t start_x = (uint32_t)GpuDisplayStartX(env);
    if (g_state.type == 1)
        t->ctl(0x05000000u | ((uint32_t)env->disp.y & 0xFFF) << 12 | (start_x & 0xFFF));
    else
        t->ctl(0x05000000u | ((uint32_t)env->disp.y & 0x3FF) << 10 | (start_x & 0x3FF));
    // Display ranges.
    if (!SameRect(env->screen, g_state.disp.screen)) {
        int32_t pal = GetVideoMode() == 1;
        // pad0 holds the PAL flag. Being set before the mode test below, a changed video standard
        // found here also forces a new mode word.
        env->pad0 = (uint8_t)pal;
        int32_t x1 = env->screen.x * 10 + 608;
        int32_t x2 = x1 + (env->screen.w ? env->screen.w * 10 : 2560);
        int32_t y1 = env->screen.y + (pal ? 19 : 16);
        int32_t y2 = y1 + (env->screen.h ? env->screen.h : 240);
        x1 = Limit(x1, 500, 3290);
        x2 = x2 >= x1 + 80 ? (x2 < 3290 ? x2 : 3290) : x1 + 80;
        int32_t y_max = pal || Nubo_GpuGetPalHeightNtsc() ? 312 : 258;
        y1 = Limit(y1, 16, pal ? 310 : 256);
        y2 = y2 <= y1 + 1 ? y1 + 2 : (y2 < y_max ? y2 : y_max);
        t->ctl(0x06000000u | (uint32_t)x2 << 12 | (uint32_t)x1);
        t->ctl(0x07000000u | (uint32_t)y2 << 10 | (uint32_t)y1);
    }
    // Display mode.
    if (!SameRect(env->disp, g_state.disp.disp) || env->isinter != g_state.disp.isinter ||
        env->isrgb24 != g_state.disp.isrgb24 || env->pad0 != g_state.disp.pad0 || env->pad1 != g_state.disp.pad1) {
        int32_t pal = GetVideoMode() == 1;
        env->pad0 = (uint8_t)pal;
        uint32_t word = 0x08000000u;
        if (pal) word |= 0x08;
        if (env->isrgb24) word |= 0x10;
        if (env->isinter) word |= 0x20;
        if (g_state.reverse) word |= 0x80;
        int32_t w = env->disp.w;
        // Each band stands for one hardware width: 320 gives 1, 384 gives 0x40, 512 gives 2 and
        // 640 gives 3. At 280 or less no bit is set, which selects 256.
        if (w > 280 && w <= 352) word |= 1;
        else if (w > 352 && w <= 400) word |= 0x40;
        else if (w > 400 && w <= 560) word |= 2;
        else if (w > 560) word |= 3;
        // A height such as 480 needs two fields, so this sets interlace together with the
        // double-height bit even when isinter is 0.
        if (env->disp.h > (pal ? 288 : 256)) word |= 0x24;
        t->ctl(word);
    }
    // The cache is updated only after both comparisons; doing it earlier would make them find no
    // change and send nothing.
    g_state.disp.disp = env->disp;
    g_state.disp.screen = env->screen;
    g_state.disp.isinter = env->isinter;
    g_state.disp.isrgb24 = env->isrgb24;
    g_state.disp.pad0 = env->pad0;
    g_state.disp.pad1 = env->pad1;
    return env;
}

extern "C" DISPENV *GetDispEnv(DISPENV *env)
{
    Nubo_ChargeCycles(4378);
    env->disp = g_state.disp.disp;
    env->screen = g_state.disp.screen;
    env->isinter = g_state.disp.isinter;
    env->isrgb24 = g_state.disp.isrgb24;
    env->pad0 = g_state.disp.pad0;
    env->pad1 = g_state.disp.pad1;
    return env;
}

// ---- debug prints ----------------------------------------------------------------------------------------

extern "C" void DumpTPage(uint16_t tpage)
{
    GPU_printf("tpage: (%d,%d,%d,%d)\n", (tpage >> 7) & 3, (tpage >> 5) & 3, (tpage << 6) & 0x7C0,
               ((tpage << 4) & 0x100) | ((tpage >> 2) & 0x200));
}

// Undoes GetClut: 0x7814 prints as 320, 480.
extern "C" void DumpClut(uint16_t clut) { GPU_printf("clut: (%d,%d)\n", (clut << 4) & 0x3F0, (clut >> 6) & 0x3FF); }

extern "C" void DumpDrawEnv(const DRAWENV *env)
{
    // The second pair is width and height, not the opposite corner; the other rectangle prints do
    // the same.
    GPU_printf("clip (%3d,%3d)-(%d,%d)\n", env->clip.x, env->clip.y, env->clip.w, env->clip.h);
    GPU_printf("ofs  (%3d,%3d)\n", env->ofs[0], env->ofs[1]);
    GPU_printf("tw   (%d,%d)-(%d,%d)\n", env->tw.x, env->tw.y, env->tw.w, env->tw.h);
    GPU_printf("dtd   %d\n", env->dtd);
    GPU_printf("dfe   %d\n", env->dfe);
    DumpTPage(env->tpage);
}

extern "C" void DumpDispEnv(const DISPENV *env)
{
    GPU_printf("disp   (%3d,%3d)-(%d,%d)\n", env->disp.x, env->disp.y, env->disp.w, env->disp.h);
    GPU_printf("screen (%3d,%3d)-(%d,%d)\n", env->screen.x, env->screen.y, env->screen.w, env->screen.h);
    GPU_printf("isinter %d\n", env->isinter);
    GPU_printf("isrgb24 %d\n", env->isrgb24);
}
