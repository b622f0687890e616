// The SDK graphics library: record layouts, initialisers and draw-state
// builders, ordering tables, environments, transfers, debug traces, cycle
// charges and the GPU dump, through the command stream's recording renderer.
#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gpu_recorder.h"
#include "nubo/gpudump.h"
#include "nubo/libgpu_backend.h"
#include "nubo/vram_shadow.h"
#include "sdk/libgpu.h"

// ---- layouts ---------------------------------------------------------------------

#define AT(type, field, offset) static_assert(offsetof(type, field) == (offset), #type "." #field)
static_assert(sizeof(RECT) == 8);
// The tag is a 64-bit link followed by the count at byte 8, so packet data starts at byte 16. The
// size and offset checks for the records all build on that start.
static_assert(sizeof(P_TAG) == 16);
AT(P_TAG, count, 8);
static_assert(sizeof(POLY_F3) == 32);
// Byte 19 is the top byte of the first data word, so on a little-endian machine the code reads
// back as bits 24 to 31 of that word.
AT(POLY_F3, code, 19);
AT(POLY_F3, x0, 20);
AT(POLY_F3, x2, 28);
// Seven words after the tag end at 16 + 28 = 44 bytes. The 64-bit link aligns the record to 8
// bytes, which rounds the size up to 48.
static_assert(sizeof(POLY_FT3) == 48);
AT(POLY_FT3, clut, 26);
AT(POLY_FT3, tpage, 34);
AT(POLY_FT3, u2, 40);
static_assert(sizeof(POLY_G3) == 40);
AT(POLY_G3, r1, 24);
AT(POLY_G3, x2, 36);
static_assert(sizeof(POLY_GT3) == 56);
AT(POLY_GT3, clut, 26);
AT(POLY_GT3, r1, 28);
AT(POLY_GT3, tpage, 38);
AT(POLY_GT3, u2, 48);
static_assert(sizeof(POLY_F4) == 40);
AT(POLY_F4, x3, 32);
static_assert(sizeof(POLY_FT4) == 56);
AT(POLY_FT4, u3, 48);
static_assert(sizeof(POLY_G4) == 48);
AT(POLY_G4, x3, 44);
static_assert(sizeof(POLY_GT4) == 64);
AT(POLY_GT4, u3, 60);
static_assert(sizeof(SPRT_8) == 32 && sizeof(SPRT_16) == 32);
AT(SPRT_8, clut, 26);
static_assert(sizeof(SPRT) == 32);
AT(SPRT, w, 28);
static_assert(sizeof(TILE_1) == 24 && sizeof(TILE_8) == 24 && sizeof(TILE_16) == 24);
static_assert(sizeof(TILE) == 32);
AT(TILE, w, 24);
static_assert(sizeof(LINE_F2) == 32);
static_assert(sizeof(LINE_G2) == 32);
AT(LINE_G2, x1, 28);
static_assert(sizeof(LINE_F3) == 40);
// The pad of a polyline is its last counted word, where the terminator goes. LINE_F3 counts 5
// words, so its pad is word 4, at 16 + 4 * 4 = 32, and one more word still fits before byte 40.
AT(LINE_F3, pad, 32);
static_assert(sizeof(LINE_G3) == 48);
AT(LINE_G3, pad, 40);
static_assert(sizeof(LINE_F4) == 48);
AT(LINE_F4, pad, 36);
static_assert(sizeof(LINE_G4) == 56);
AT(LINE_G4, pad, 48);
// Draw-state packets hold 64-bit items where primitives hold 32-bit words: one item gives 16 + 8 =
// 24 bytes, two give 32, and the five of DR_MOVE give 56.
static_assert(sizeof(DR_TPAGE) == 24);
static_assert(sizeof(DR_MODE) == 32 && sizeof(DR_TWIN) == 32 && sizeof(DR_AREA) == 32 && sizeof(DR_OFFSET) == 32);
static_assert(sizeof(DR_MOVE) == 56);
static_assert(sizeof(DR_LOAD) == 144);
static_assert(sizeof(DR_ENV) == 136);
AT(DRAWENV, ofs, 8);
AT(DRAWENV, tw, 12);
AT(DRAWENV, tpage, 20);
AT(DRAWENV, dtd, 22);
AT(DRAWENV, isbg, 24);
AT(DRAWENV, b0, 27);
// The prebuilt packet sits last and aligned to 8 bytes, so the bytes before it are exactly the
// settings and can be compared in one block.
AT(DRAWENV, dr_env, 32);
static_assert(sizeof(DISPENV) == 20);
AT(DISPENV, screen, 8);
AT(DISPENV, isinter, 16);
AT(DISPENV, pad1, 19);

namespace {

// Collects the text that the library prints through GPU_printf. It grows until a test clears it,
// so a test clears it before the part whose output it checks.
std::string g_printed;
// Stands in for printf. Text beyond 511 characters is cut off in g_printed, while the return value
// still gives the full length, as vsnprintf reports it.
int Capture(const char *format, ...)
{
    char buf[512];
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    g_printed += buf;
    return n;
}

// Reads data word i after the 16-byte tag. Use this for primitives and Item for draw-state
// packets: with the wrong one, the index lands on different bytes.
uint32_t Word(const void *p, int i) { return ((const uint32_t *)((const P_TAG *)p + 1))[i]; }
uint64_t Item(const void *p, int i) { return ((const uint64_t *)((const P_TAG *)p + 1))[i]; }

// Adds up the charges recorded since the list was last cleared. A test that wants the cost of a
// single call clears Rec().charges just before it.
uint32_t TotalCharges()
{
    uint32_t t = 0;
    for (uint32_t c : Rec().charges) t += c;
    return t;
}

// Gives each test a freshly reset library with debug level 0, NTSC video mode, and no recorded
// calls, charges or text.
class LibGpu : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed before ResetGraph so that anything printed during the set-up lands in
        // g_printed, which is emptied at the end.
        GPU_printf = Capture;
        ResetGraph(0);
        SetGraphDebug(0);
        Rec().video_mode = 0;
        Rec().record_flushes = false;
        // The recorder, charges and text are cleared last; earlier, the traces of ResetGraph and
        // SetGraphDebug would show up in the first check of a test.
        RecReset(true);
        Rec().charges.clear();
        g_printed.clear();
    }
    // GPU_printf is a global, so the real printf is put back for tests outside this fixture.
    void TearDown() override { GPU_printf = printf; }
};

// ---- initialisers and builders --------------------------------------------------------

TEST_F(LibGpu, InitialisersSetCountAndCode)
{
    struct Case {
        const char *name;
        void (*init)(void *);
        size_t size;
        uint32_t count;
        uint8_t code;
    };
// Wraps each initialiser in a lambda that takes void *, so functions with different record types
// share one function pointer type. It captures nothing, which the conversion requires.
#define CASE(fn, type, count, code) {#fn, [](void *p) { fn((type *)p); }, sizeof(type), count, code}
    // The count is in 32-bit words after the tag: POLY_GT4 has a colour, a position and a texture
    // word for each of four corners, so 12. Among the polygon codes, texture adds 0x04 (0x20 to
    // 0x24), a fourth corner 0x08 and shading 0x10.
    const Case cases[] = {
        CASE(SetPolyF3, POLY_F3, 4, 0x20),   CASE(SetPolyFT3, POLY_FT3, 7, 0x24), CASE(SetPolyG3, POLY_G3, 6, 0x30),
        CASE(SetPolyGT3, POLY_GT3, 9, 0x34), CASE(SetPolyF4, POLY_F4, 5, 0x28),   CASE(SetPolyFT4, POLY_FT4, 9, 0x2C),
        CASE(SetPolyG4, POLY_G4, 8, 0x38),   CASE(SetPolyGT4, POLY_GT4, 12, 0x3C), CASE(SetSprt8, SPRT_8, 3, 0x74),
        CASE(SetSprt16, SPRT_16, 3, 0x7C),   CASE(SetSprt, SPRT, 4, 0x64),        CASE(SetTile1, TILE_1, 2, 0x68),
        CASE(SetTile8, TILE_8, 2, 0x70),     CASE(SetTile16, TILE_16, 2, 0x78),   CASE(SetTile, TILE, 3, 0x60),
        CASE(SetLineF2, LINE_F2, 3, 0x40),   CASE(SetLineG2, LINE_G2, 4, 0x50),   CASE(SetLineF3, LINE_F3, 5, 0x48),
        CASE(SetLineG3, LINE_G3, 7, 0x58),   CASE(SetLineF4, LINE_F4, 6, 0x4C),   CASE(SetLineG4, LINE_G4, 9, 0x5C),
    };
#undef CASE
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // 64 bytes hold the largest record in the table, POLY_GT4, and the alignment suits the
        // 64-bit link in the tag.
        alignas(8) uint8_t mem[64];
        // Filled with a pattern rather than zeros, so a count, code or terminator that an
        // initialiser fails to write does not pass by luck.
        memset(mem, 0xAB, sizeof mem);
        Rec().charges.clear();
        c.init(mem);
        EXPECT_EQ(((P_TAG *)mem)->count, c.count);
        EXPECT_EQ(getcode(mem), c.code);
        EXPECT_EQ(getlen(mem), c.count);
        EXPECT_LE(16 + 4 * c.count, c.size); // the counted words fit the record
        EXPECT_EQ(TotalCharges(), 5u);
        if (c.code & 0x08 && c.code >= 0x40 && c.code < 0x60) {
            // polyline: terminator as the last counted word, then a zero word
            EXPECT_EQ(Word(mem, (int)c.count - 1), 0x55555555u);
            EXPECT_EQ(Word(mem, (int)c.count), 0u);
        }
    }
    // Starting from all ones shows which padding the initialiser clears: p2 and p3 become 0, p1
    // keeps its old value.
    LINE_G4 g4;
    memset(&g4, 0xFF, sizeof g4);
    SetLineG4(&g4);
    EXPECT_EQ(g4.p2, 0);
    EXPECT_EQ(g4.p3, 0);
    EXPECT_EQ(g4.p1, 0xFF);
    LINE_G3 g3;
    memset(&g3, 0xFF, sizeof g3);
    SetLineG3(&g3);
    EXPECT_EQ(g3.p2, 0);
}

TEST_F(LibGpu, DrawStatePacketsCarryTheExpectedWords)
{
    DR_MODE mode;
    RECT tw = {16, 8, 32, 64};
    // The two flags become bits 10 and 9 of the mode word, beside the page bits. The page 0x1FF
    // sets neither of them itself, so both must come from the flags.
    SetDrawMode(&mode, 1, 1, 0x1FF, &tw);
    EXPECT_EQ(mode.tag.count, 2u);
    EXPECT_EQ(mode.code[0], 0xE1000000u | 0x1FF | 0x200 | 0x400);
    // Each field is 5 bits wide. Width 32 gives -32 / 8 = -4, which is 28 modulo 32, and height 64
    // gives -8, which is 24. The offsets 16 and 8 become 2 and 1.
    const uint32_t window = 0xE2000000u | 28 | (24 << 5) | (2 << 10) | (1 << 15); // -w/8, -h/8, x/8, y/8
    EXPECT_EQ(mode.code[1], window);
    // A page of all ones keeps just the bits in 0x9FF. Bits 9 and 10 are masked out, so the page
    // argument can't switch on what the two flags left off. Without a window the second item is a
    // plain zero.
    SetDrawMode(&mode, 0, 0, 0xFFFF, nullptr);
    EXPECT_EQ(mode.code[0], 0xE1000000u | 0x9FF);
    EXPECT_EQ(mode.code[1], 0u);

    DR_TPAGE tp;
    // With the first flag 0 and the second 1, only 0x200 joins the page 0x25, which tells the two
    // flag positions apart.
    SetDrawTPage(&tp, 0, 1, 0x25);
    EXPECT_EQ(tp.tag.count, 1u);
    EXPECT_EQ(tp.code[0], 0xE1000225u);

    DR_TWIN twin;
    SetTexWindow(&twin, &tw);
    EXPECT_EQ(twin.tag.count, 2u);
    EXPECT_EQ(twin.code[0], window);
    EXPECT_EQ(twin.code[1], 0u);

    struct AreaCase {
        RECT r;
        uint32_t tl, br;
    };
    // Corners are inclusive, so 320 x 240 ends at 319, 239. In the second case x -5 is raised to 0
    // and y 600 is lowered to 511, and the far corner lies beyond VRAM on both axes, so it stops
    // at 1023, 511.
    const AreaCase areas[] = {
        {{0, 0, 320, 240}, 0xE3000000u, 0xE4000000u | (239 << 10) | 319},
        {{-5, 600, 2000, 10}, 0xE3000000u | (511 << 10), 0xE4000000u | (511 << 10) | 1023},
        {{320, 256, 320, 256}, 0xE3000000u | (256 << 10) | 320, 0xE4000000u | (511 << 10) | 639},
    };
    for (const AreaCase &a : areas) {
        DR_AREA area;
        SetDrawArea(&area, &a.r);
        EXPECT_EQ(area.tag.count, 2u);
        EXPECT_EQ(area.code[0], a.tl);
        EXPECT_EQ(area.code[1], a.br);
    }

    DR_OFFSET off;
    // Each offset is kept in 11 bits, so -1 becomes 0x7FF and must not spill into y, which starts
    // at bit 11.
    uint16_t ofs[2] = {(uint16_t)-1, 300};
    SetDrawOffset(&off, ofs);
    EXPECT_EQ(off.code[0], 0xE5000000u | (300 << 11) | 0x7FF);

    alignas(8) uint8_t mask[32];
    // The first argument sets bit 1 and the second sets bit 0. Swapping them would give 1 here
    // instead of 2.
    SetDrawMaskBits(mask, 1, 0);
    EXPECT_EQ(((P_TAG *)mask)->count, 2u);
    EXPECT_EQ(Item(mask, 0), 0xE6000002u);
    SetDrawMaskBits(mask, 0, 1);
    EXPECT_EQ(Item(mask, 0), 0xE6000001u);

    DR_MOVE move;
    RECT from = {10, 20, 30, 40};
    SetDrawMove(&move, &from, 100, 200);
    EXPECT_EQ(move.tag.count, 5u);
    // The texture-cache word comes first, then the copy command, source, destination and size.
    // Each pair has y or height in the upper 16 bits, so the source 10, 20 becomes (20 << 16) |
    // 10.
    const uint64_t want[5] = {0x01000000u, 0x80000000u, (20u << 16) | 10, (200u << 16) | 100, (40u << 16) | 30};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(move.code[i], want[i]);
    // A rectangle without height gives a packet with a count of 0, which carries no words to the
    // GPU. The same goes for an upload that is too large for DR_LOAD.
    RECT flat = {0, 0, 30, 0};
    SetDrawMove(&move, &flat, 0, 0);
    EXPECT_EQ(move.tag.count, 0u);

    DR_LOAD load;
    RECT small = {4, 5, 5, 3}; // 15 pixels: 8 words
    SetDrawLoad(&load, &small);
    // Three command words, (15 + 1) / 2 = 8 pixel words and the closing texture-cache word make
    // 12. That closing word comes right behind the pixels, at p[8].
    EXPECT_EQ(load.tag.count, 12u);
    EXPECT_EQ(load.code[0], 0xA0000000u);
    EXPECT_EQ(load.code[1], (5u << 16) | 4);
    EXPECT_EQ(load.code[2], (3u << 16) | 5);
    EXPECT_EQ(load.p[8], 0x01000000u);
    // 25 pixels need 13 words, and with three command words and the closing word that makes 17,
    // which the builder refuses by setting the count to 0.
    RECT big = {0, 0, 5, 5};
    SetDrawLoad(&load, &big);
    EXPECT_EQ(load.tag.count, 0u);
    // Building draw-state packets costs no cycles, unlike the primitive initialisers, which charge
    // 5 each.
    EXPECT_EQ(TotalCharges(), 0u);
}

TEST_F(LibGpu, PageAndClutWords)
{
    // The colour mode goes to bit 7 and the blend mode to bit 5. The x position counts in steps of
    // 64, so 640 gives 10, and y 256 sets bit 4.
    EXPECT_EQ(GetTPage(2, 1, 640, 256), (2 << 7) | (1 << 5) | 10 | 0x10);
    EXPECT_EQ(GetTPage(0, 0, 64, 0), 1);
    // A palette's x counts in steps of 16 in the low 6 bits, and its y starts at bit 6: 256 gives
    // 16, and row 1 adds 64.
    EXPECT_EQ(GetClut(0, 480), 480 << 6);
    EXPECT_EQ(GetClut(256, 1), 16 | (1 << 6));
    // x 320 is stored as 5 and y 256 sets bit 4, so the five low bits read 21, and 21 * 64 = 1344.
    DumpTPage(GetTPage(1, 2, 320, 256));
    DumpClut(GetClut(320, 5));
    // The page print takes bits 0-4 as the x field, so page y 256 also shows as x + 1024.
    EXPECT_EQ(g_printed, "tpage: (1,2,1344,256)\nclut: (320,5)\n");
}

// ---- ordering tables --------------------------------------------------------------------

TEST_F(LibGpu, ClearOTagRLinksInReverseAndCharges)
{
    std::vector<P_TAG> ot(704);
    EXPECT_EQ(ClearOTagR(ot.data(), 704), ot.data());
    // Entry 0 ends the list and the highest entry starts it, so drawing must begin at &ot[703],
    // not at the base that ClearOTagR returns.
    EXPECT_EQ(ot[0].next, (uint64_t)(uintptr_t)&GpuStaticEndPacket);
    // ASSERT stops at the first broken link instead of reporting hundreds of later ones.
    for (int i = 1; i < 704; ++i) ASSERT_EQ(ot[i].next, (uint64_t)(uintptr_t)&ot[i - 1]) << i;
    for (const P_TAG &t : ot) ASSERT_EQ(t.count, 0u);
    // The charge is 704 + 44 + 330 = 1078: one per entry, one per 16 entries rounded up, and a
    // fixed part.
    EXPECT_EQ(TotalCharges(), 704u + ((704 + 15) >> 4) + 330);
    // ClearOTag links forward to the end packet.
    EXPECT_EQ(ClearOTag(ot.data(), 3), &ot[2]);
    EXPECT_EQ(ot[0].next, (uint64_t)(uintptr_t)&ot[1]);
    EXPECT_EQ(ot[2].next, (uint64_t)(uintptr_t)&GpuStaticEndPacket);
}

TEST_F(LibGpu, DrawOTagDrawsFarEntriesFirst)
{
    std::vector<P_TAG> ot(704);
    ClearOTagR(ot.data(), 704);
    POLY_F3 near_, mid, far_, far2;
    memset(&near_, 0, sizeof near_);
    memset(&mid, 0, sizeof mid);
    memset(&far_, 0, sizeof far_);
    memset(&far2, 0, sizeof far2);
    SetPolyF3(&near_);
    SetPolyF3(&mid);
    SetPolyF3(&far_);
    SetPolyF3(&far2);
    // The red value serves as a label: it shows up in the low byte of each recorded command word,
    // so the text reveals the drawing order.
    setRGB0(&near_, 1, 0, 0);
    setRGB0(&mid, 2, 0, 0);
    setRGB0(&far_, 3, 0, 0);
    setRGB0(&far2, 4, 0, 0);
    DR_MODE mode;
    SetDrawMode(&mode, 0, 0, 5, nullptr);
    // AddPrim puts the packet between the entry and whatever the entry pointed to. The order of
    // these calls therefore matters only within a slot, where the last one added comes first.
    AddPrim(&ot[2], &near_);
    AddPrim(&ot[300], &mid);
    AddPrim(&ot[700], &far_);
    AddPrim(&ot[700], &far2); // added later, drawn first in its slot
    AddPrim(&ot[701], &mode);
    Rec().charges.clear();
    DrawOTag(&ot[703]);
    // Three empty entries: the walk stops at the mode packet behind entry 701.
    EXPECT_EQ(TotalCharges(), 468u + 61u * 3);
    // The queue is drained before the recorded text is read, so the whole list has reached the
    // renderer by then.
    DrawSync(0);
    // The mode packet's second item (no texture window) is a no-op.
    EXPECT_EQ(RecText(), "tex_page 0005\nprim 20000004 00000000 00000000 00000000\n"
                         "prim 20000003 00000000 00000000 00000000\nprim 20000002 00000000 00000000 00000000\n"
                         "prim 20000001 00000000 00000000 00000000");
    // An empty table charges for every entry: the end packet's count stops the walk.
    ClearOTagR(ot.data(), 704);
    // Cleared again so that the cost of ClearOTagR is not counted with the walk.
    Rec().charges.clear();
    DrawOTag(&ot[703]);
    EXPECT_EQ(TotalCharges(), 468u + 61u * 704);
    Rec().charges.clear();
    // A null list is accepted and costs the base charge of 468 with no entries walked.
    DrawOTag(nullptr);
    EXPECT_EQ(TotalCharges(), 468u);
    DrawSync(0);
}

TEST_F(LibGpu, PrimitiveLinksAndCodeBits)
{
    P_TAG ot[2];
    ClearOTag(ot, 2);
    TILE a, b;
    SetTile(&a);
    SetTile(&b);
    // AddPrims splices in a chain: the entry points to its first packet and the last packet takes
    // over the entry's old link, here &ot[1]. The link from a to b is made by the caller, with
    // LinkPrim.
    AddPrims(&ot[0], &a, &b);
    EXPECT_EQ(NextPrim(&ot[0]), &a);
    EXPECT_EQ(b.tag.next, (uint64_t)(uintptr_t)&ot[1]);
    LinkPrim(&a, &b);
    EXPECT_EQ(NextPrim(&a), &b);
    TermPrim(&b);
    EXPECT_EQ(IsEndPrim(&b), 1);
    EXPECT_EQ(IsEndPrim(&a), 0);
    Rec().charges.clear();
    // Both setters return the code after the change. From 0x60, semi-transparency sets bit 1
    // (0x62) and the shading switch sets bit 0 (0x63); clearing them in turn gives 0x61 and 0x60,
    // so neither call disturbs the other's bit.
    EXPECT_EQ(SetSemiTrans(&a, 1), 0x62);
    EXPECT_EQ(SetShadeTex(&a, 1), 0x63);
    EXPECT_EQ(SetSemiTrans(&a, 0), 0x61);
    EXPECT_EQ(SetShadeTex(&a, 0), 0x60);
    EXPECT_EQ(TotalCharges(), 4u * 13);
}

TEST_F(LibGpu, MargePrimJoinsPackets)
{
    // Two POLY_F3 records 32 bytes apart: one packet of 12 words.
    POLY_F3 pair[2];
    memset(pair, 0, sizeof pair);
    SetPolyF3(&pair[0]);
    SetPolyF3(&pair[1]);
    setXY3(&pair[0], 1, 1, 2, 2, 3, 3);
    setXY3(&pair[1], 4, 4, 5, 5, 6, 6);
    ASSERT_EQ(MargePrim(&pair[0], &pair[1]), 0);
    // The joined packet spans the distance between the records, 32 bytes or 8 words, plus the
    // second one's own 4 words. The second tag is now inside the data as words 4 to 7, and the
    // marker in word 7 lets the decoder pass over it.
    EXPECT_EQ(pair[0].tag.count, 12u);
    EXPECT_EQ(Word(&pair[0], 7), (uint32_t)GPU_MERGE_MARKER);
    RecReset();
    DrawPrim(&pair[0]);
    EXPECT_EQ(RecText(), "prim 20000000 00010001 00020002 00030003\nprim 20000000 00040004 00050005 00060006");

    // Two DR_MODE packets count 4 words each; after the join the 64-bit items
    // read as 32-bit words: each command word is followed by a no-op.
    alignas(8) uint8_t mem[64];
    DR_MODE *m0 = (DR_MODE *)mem, *m1 = (DR_MODE *)(mem + 32);
    SetDrawMode(m0, 0, 0, 1, nullptr);
    SetDrawMode(m1, 0, 0, 2, nullptr);
    // Gives the first packet a real window command, 1 | (1 << 5), so its second item must survive
    // the join. The second packet keeps a zero there, which is why no second tex_window appears.
    m0->code[1] = 0xE2000021;
    ASSERT_EQ(MargePrim(m0, m1), 0);
    EXPECT_EQ(m0->tag.count, 12u);
    EXPECT_EQ(GpuPacketIs32Bit(m0 + 1, 12), 1);
    RecReset();
    DrawPrim(m0);
    EXPECT_EQ(RecText(), "tex_page 0001\ntex_window 1 1 0 0\ntex_page 0002");

    // Refusals leave both packets unchanged.
    POLY_F3 q[3];
    for (POLY_F3 &p : q) SetPolyF3(&p);
    // Copies of the tags, compared after the refused calls: a failed join must not have changed a
    // count or link on its way out.
    P_TAG before[3] = {q[0].tag, q[1].tag, q[2].tag};
    EXPECT_EQ(MargePrim(nullptr, &q[1]), -1);
    EXPECT_EQ(MargePrim(&q[1], &q[0]), -1);                            // p0 not below p1
    EXPECT_EQ(MargePrim(&q[0], (uint8_t *)&q[1] + 2), -1);             // not a multiple of 4 bytes
    EXPECT_EQ(MargePrim(&q[0], (uint8_t *)&q[0] + 20), -1);            // p1 overlaps p0's words
    // The zeroed array reads as tags with a count of 0, so the distance alone decides. 127
    // elements are 1016 bytes or 254 words, which fits in 255, while 128 elements are 256 words
    // and do not.
    static uint64_t far_apart[200];
    EXPECT_EQ(MargePrim(&far_apart[0], &far_apart[127]), 0);          // 254 words: still fits
    EXPECT_EQ(MargePrim(&far_apart[0], &far_apart[128]), -1);         // more than 255 words
    for (int i = 0; i < 3; ++i) EXPECT_EQ(memcmp(&q[i].tag, &before[i], sizeof(P_TAG)), 0);
}

// ---- environments ---------------------------------------------------------------------------

TEST_F(LibGpu, DrawEnvironments)
{
    DRAWENV env;
    SetDefDrawEnv(&env, 0, 256, 320, 240);
    EXPECT_EQ(env.clip.y, 256);
    EXPECT_EQ(env.ofs[1], 256);
    // The default texture page is x 640, y 0: 640 / 64 = 10.
    EXPECT_EQ(env.tpage, 10);
    EXPECT_EQ(env.dtd, 1);
    EXPECT_EQ(env.dfe, 1);
    // dfe depends on the height and the video mode: 240 lines set it and 257 clear it in NTSC,
    // while 288 lines still set it in PAL.
    SetDefDrawEnv(&env, 0, 0, 320, 257);
    EXPECT_EQ(env.dfe, 0);
    Rec().video_mode = 1;
    SetDefDrawEnv(&env, 0, 0, 320, 288);
    EXPECT_EQ(env.dfe, 1);

    // GetDrawEnv after a reset: all-ones fields.
    DRAWENV got;
    // Before the first PutDrawEnv there is no environment to return, so each field reads as -1 or
    // 0xFFFF. Callers can't take the result of an early GetDrawEnv as a usable default.
    GetDrawEnv(&got);
    EXPECT_EQ(got.clip.x, -1);
    EXPECT_EQ(got.tpage, 0xFFFF);

    SetDefDrawEnv(&env, 0, 256, 320, 240);
    env.isbg = 1;
    setRGB0(&env, 10, 20, 30);
    Rec().charges.clear();
    RecReset();
    PutDrawEnv(&env);
    DrawSync(0);
    EXPECT_EQ(TotalCharges(), 19816u + 246u);
    // Six state items, then three for the background: fill command, position and size.
    EXPECT_EQ(env.dr_env.tag.count, 9u);
    // clip x 0 and width 320 (a multiple of 64): an absolute fill.
    EXPECT_EQ(RecText(), "area_tl 0 256\narea_br 319 495\noffset 0 256\ntex_page 060A\ntex_window 0 0 0 0\n"
                         "mask 0 0\nfill 0 256 320 240 10 20 30");
    GetDrawEnv(&got);
    // The comparison stops at dr_env, since that part is the packet PutDrawEnv builds and not a
    // setting.
    EXPECT_EQ(memcmp(&got, &env, offsetof(DRAWENV, dr_env)), 0);

    // Not aligned: the background rectangle, relative to the drawing offset.
    env.clip.x = 8;
    RecReset();
    PutDrawEnv(&env);
    DrawSync(0);
    // The colour sits red first, so 10, 20, 30 reads as 1E140A in the recorded word. The position
    // is the clip corner minus the drawing offset: 8 - 0 and 256 - 256, hence y 0.
    EXPECT_EQ(env.dr_env.code[6], 0x60000000u | 10 | 20 << 8 | 30 << 16);
    EXPECT_EQ(env.dr_env.code[7], (0u << 16) | 8);
    EXPECT_EQ(env.dr_env.code[8], (240u << 16) | 320);
    EXPECT_NE(RecText().find("prim 601E140A 00000008 00F00140"), std::string::npos);

    // SetDrawEnv always uses the rectangle; without isbg six items.
    DR_ENV packet;
    env.clip.x = 0;
    // With x back at 0 PutDrawEnv would choose the absolute fill, so the code 0x60 shows that
    // SetDrawEnv makes no such choice.
    SetDrawEnv(&packet, &env);
    EXPECT_EQ(packet.tag.count, 9u);
    EXPECT_EQ(packet.code[6] >> 24, 0x60u);
    env.isbg = 0;
    SetDrawEnv(&packet, &env);
    EXPECT_EQ(packet.tag.count, 6u);
    EXPECT_EQ(packet.code[5], 0xE6000000u);

    // DrawOTagEnv: the environment's words first, then the table.
    P_TAG ot[2];
    ClearOTagR(ot, 2);
    TILE_1 dot;
    memset(&dot, 0, sizeof dot);
    SetTile1(&dot);
    AddPrim(&ot[1], &dot);
    RecReset();
    DrawOTagEnv(&ot[1], &env);
    DrawSync(0);
    // Six calls come from the environment, which has no background by now, and the seventh is the
    // dot. Were the table drawn first, the dot would not be the last call.
    EXPECT_EQ(Rec().calls.size(), 7u);
    EXPECT_EQ(Rec().calls.back(), "prim 68000000 00000000");
}

TEST_F(LibGpu, DisplayEnvironments)
{
    DISPENV env;
    SetDefDispEnv(&env, 0, 0, 320, 240);
    RecReset();
    PutDispEnv(&env);
    // First call after a reset: start, ranges and mode.
    EXPECT_EQ(RecText(), "display_start 0 0\nhrange 608 3168\naudio_retime 16 255 16 256\nvrange 16 256\n"
                         "audio_pal 0\ndisplay_mode 000001");
    EXPECT_EQ(env.pad0, 0);
    // Unchanged: only the display start.
    RecReset();
    env.disp.y = 240;
    PutDispEnv(&env);
    EXPECT_EQ(RecText(), "display_start 0 240\naudio_pal 0\ndisplay_mode 000001");
    // Moving the start to y 240 sent the mode again but not the ranges. Repeating the call with
    // nothing changed sends the start alone.
    RecReset();
    PutDispEnv(&env);
    EXPECT_EQ(RecText(), "display_start 0 240");
    // After SetDispMask(0) everything is sent again.
    RecReset();
    SetDispMask(0);
    PutDispEnv(&env);
    EXPECT_EQ(RecText(), "display_enable 0\ndisplay_start 0 240\nhrange 608 3168\nvrange 16 256\naudio_pal 0\n"
                         "display_mode 000001");
    RecReset();
    SetDispMask(1);
    EXPECT_EQ(RecText(), "display_enable 1");

    struct ModeCase {
        int w, h, inter, rgb24, pal;
        uint32_t mode;
    };
    // The width picks the low bits and 0x40: 256, 320, 368, 512 and 640 give 0, 1, 0x40, 2 and 3.
    // PAL adds 8 and 24-bit colour 0x10. 640 x 480 interlaced adds 0x24, and so does a PAL height
    // of 289 even with isinter at 0.
    const ModeCase modes[] = {
        {256, 240, 0, 0, 0, 0x00}, {320, 240, 0, 0, 0, 0x01}, {368, 240, 0, 0, 0, 0x40}, {512, 240, 0, 0, 0, 0x02},
        {640, 480, 1, 0, 0, 0x27}, {320, 256, 0, 1, 1, 0x19}, {320, 289, 0, 0, 1, 0x2D},
    };
    for (const ModeCase &m : modes) {
        SCOPED_TRACE(m.w);
        Rec().video_mode = m.pal;
        SetDefDispEnv(&env, 0, 0, m.w, m.h);
        env.isinter = (uint8_t)m.inter;
        env.isrgb24 = (uint8_t)m.rgb24;
        // Turning the display off makes the next PutDispEnv send everything, even if the values
        // match the previous case. The recorder is cleared afterwards to keep the display_enable
        // call out.
        SetDispMask(0);
        RecReset();
        PutDispEnv(&env);
        char want[32];
        snprintf(want, sizeof want, "display_mode %06X", 0 | m.mode);
        EXPECT_EQ(Rec().calls.back(), want);
        // PutDispEnv leaves the video mode it used in pad0 of the caller's environment.
        EXPECT_EQ(env.pad0, m.pal);
    }

    struct RangeCase {
        RECT screen;
        int pal, pal_height;
        const char *h, *v;
    };
    // An empty screen takes the default range. The others hit the limits: the horizontal start
    // stops at 500 with the end at least 80 later, and the end stops at 3290. The vertical end
    // stops at 258 in NTSC and at 312 in PAL or with the PAL height switched on, and the start
    // stays 2 lines below that.
    const RangeCase ranges[] = {
        {{0, 0, 0, 0}, 0, 0, "hrange 608 3168", "vrange 16 256"},
        {{0, 0, 0, 0}, 1, 0, "hrange 608 3168", "vrange 19 259"},
        {{-20, 0, 1, 300}, 0, 0, "hrange 500 580", "vrange 16 258"},
        {{0, 0, 300, 300}, 0, 1, "hrange 608 3290", "vrange 16 312"},
        {{0, 250, 0, 1}, 0, 0, "hrange 608 3168", "vrange 256 258"},
        {{0, 300, 0, 0}, 1, 0, "hrange 608 3168", "vrange 310 312"},
    };
    for (const RangeCase &r : ranges) {
        SCOPED_TRACE(r.v);
        Rec().video_mode = r.pal;
        Nubo_GpuSetPalHeightNtsc(r.pal_height);
        SetDefDispEnv(&env, 0, 0, 320, 240);
        env.screen = r.screen;
        SetDispMask(0);
        RecReset();
        PutDispEnv(&env);
        // Checked with ASSERT because the next line indexes the list: call 0 is the display start
        // and call 1 the horizontal range.
        ASSERT_GE(Rec().calls.size(), 3u);
        EXPECT_EQ(Rec().calls[1], r.h);
        bool found = false;
        // The vertical range is searched for, not indexed, since an audio_retime call can come
        // before it.
        for (const std::string &c : Rec().calls) found |= c == r.v;
        EXPECT_TRUE(found) << RecText();
    }
    // The setting is global and would change the ranges in later tests.
    Nubo_GpuSetPalHeightNtsc(0);
    DISPENV got;
    Rec().charges.clear();
    GetDispEnv(&got);
    EXPECT_EQ(TotalCharges(), 4378u);
    // GetDispEnv returns the environment put last, so y 300 comes from the final range case.
    EXPECT_EQ(got.disp.w, 320);
    EXPECT_EQ(got.screen.y, 300);
}

// ---- resets and settings ----------------------------------------------------------------------

TEST_F(LibGpu, ResetModes)
{
    RecReset();
    // Mode 1 sends nothing to the renderer.
    EXPECT_EQ(ResetGraph(1), 0);
    EXPECT_EQ(RecText(), "");
    // At level 2 ResetGraph prints its mode. The level is still 2 after mode 6, so that mode,
    // unlike 0, 3 and 5, keeps the library's settings.
    SetGraphDebug(2);
    g_printed.clear();
    EXPECT_EQ(ResetGraph(6), 0);
    EXPECT_EQ(g_printed, "ResetGraph(6)...\n");
    EXPECT_EQ(GetGraphDebug(), 2);
    // Modes 0, 3 and 5 clear the state (debug level back to 0) and reinstall
    // the back end; 3 keeps the display.
    RecReset();
    EXPECT_EQ(ResetGraph(3), 0);
    EXPECT_EQ(GetGraphDebug(), 0);
    EXPECT_EQ(RecText(), "reset_callback");
    RecReset();
    EXPECT_EQ(ResetGraph(5), 0);
    EXPECT_EQ(RecText(), "reset_callback\ndisplay_mode 000000\naudio_pal 0");
    EXPECT_EQ(GetGraphType(), 0);
    EXPECT_EQ(GetODE(), 0u);

    auto cb = [](void) {};
    // The setter returns the previous callback, so the second call both removes cb and proves that
    // it was installed.
    EXPECT_EQ(DrawSyncCallback(cb), nullptr);
    EXPECT_EQ(DrawSyncCallback(nullptr), cb);
    RecReset();
    // Queueing is on after a reset, so asking for 1 changes nothing and sends nothing. Only the
    // real change to 0 reaches the back end.
    EXPECT_EQ(SetGrapQue(1), 1);
    EXPECT_EQ(RecText(), "");
    EXPECT_EQ(SetGrapQue(0), 1);
    EXPECT_EQ(RecText(), "dma_callback 2");
    EXPECT_EQ(SetGraphReverse(1), 0);
    EXPECT_EQ(SetGraphReverse(0), 1);
}

// ---- transfers -----------------------------------------------------------------------------------

TEST_F(LibGpu, TransfersReachTheRendererAndCharge)
{
    std::vector<uint16_t> pixels(16 * 4);
    // Each pixel has its own value, so a shifted or swapped transfer can't compare equal below.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (uint16_t)(0x100 + i);
    RECT r = {100, 50, 16, 4};
    LoadImage(&r, pixels.data());
    // 64 pixels make 32 words, so the charge is 32 + ((32 + 15) >> 4) + 830 = 32 + 2 + 830 = 864.
    uint32_t p = (16 * 4 + 1) >> 1;
    EXPECT_EQ(TotalCharges(), p + ((p + 15) >> 4) + 830);
    std::vector<uint16_t> back(pixels.size());
    StoreImage(&r, back.data());
    EXPECT_EQ(back, pixels);

    RecReset();
    EXPECT_EQ(MoveImage(&r, 200, 60), 0);
    DrawSync(0);
    EXPECT_EQ(RecText(), "move 100 50 16 4 -> 200 60");
    // A move without width is refused with -1, while a valid one returns 0.
    RECT empty = {0, 0, 0, 4};
    EXPECT_EQ(MoveImage(&empty, 0, 0), -1);

    // ClearImage2 fills exactly like ClearImage.
    RECT box = {0, 0, 32, 2};
    RecReset();
    ClearImage(&box, 255, 0, 0);
    ClearImage2(&box, 255, 0, 0);
    DrawSync(0);
    // Each clear writes the mask setting 0 0 ahead of its fill, so both calls leave the same pair
    // of entries.
    EXPECT_EQ(RecText(), "mask 0 0\nfill 0 0 32 2 255 0 0\nmask 0 0\nfill 0 0 32 2 255 0 0");

    struct PageCase {
        int tp, w;
        int16_t vram_w;
    };
    // The load is measured in 16-bit VRAM pixels. Mode 0 packs four texels into one, mode 1 two
    // and mode 2 one, so 64 texels take 16, 32 and 64.
    const PageCase pages[] = {{0, 64, 16}, {1, 64, 32}, {2, 64, 64}};
    for (const PageCase &c : pages) {
        RecReset();
        Rec().charges.clear();
        std::vector<uint16_t> tex(64 * 2);
        uint16_t page = LoadTPage(tex.data(), c.tp, 1, 640, 0, c.w, 2);
        EXPECT_EQ(page, GetTPage(c.tp, 1, 640, 0));
        char want[64];
        snprintf(want, sizeof want, "load 640 0 %d 2 first 0000", c.vram_w);
        EXPECT_EQ(Rec().calls.back(), want);
    }
    RecReset();
    // LoadClut uploads 256 entries and LoadClut2 only 16, so the source must have room for 256.
    // The leading 7 identifies it in the recorded text.
    uint16_t clut[256] = {7};
    EXPECT_EQ(LoadClut(clut, 0, 480), GetClut(0, 480));
    EXPECT_EQ(Rec().calls.back(), "load 0 480 256 1 first 0007");
    EXPECT_EQ(LoadClut2(clut, 16, 481), GetClut(16, 481));
    EXPECT_EQ(Rec().calls.back(), "load 16 481 16 1 first 0007");
    // Bad rectangles are only reported; the back end keeps transfers inside VRAM.
    RecReset();
    // The right edge, 1000 + 1100, lies far beyond the 1024 columns of VRAM. The cache is still
    // cleared, but no load is recorded.
    RECT bad = {1000, 500, 1100, 20};
    LoadImage(&bad, pixels.data());
    EXPECT_EQ(RecText(), "clear_cache");
}

// ---- debug levels ------------------------------------------------------------------------------------

TEST_F(LibGpu, DebugLevels)
{
    std::vector<uint16_t> pixels(64);
    RECT good = {0, 0, 8, 8}, bad = {-4, 0, 8, 8};
    P_TAG ot[4];
    // The same calls run at each debug level, with valid and bad rectangles mixed, so any
    // difference in the text comes from the level alone.
    auto calls = [&]() {
        ClearOTagR(ot, 4);
        DrawOTag(&ot[3]);
        DrawSync(0);
        LoadImage(&good, pixels.data());
        LoadImage(&bad, pixels.data());
        StoreImage(&good, pixels.data());
        MoveImage(&bad, 0, 0);
        ClearImage(&good, 0, 0, 0);
        ClearImage2(&bad, 0, 0, 0);
        SetDispMask(1);
    };
    calls();
    EXPECT_EQ(g_printed, "");
    // The return value is the previous level. The call also prints the new settings, so the text
    // is cleared before the calls are replayed.
    EXPECT_EQ(SetGraphDebug(1), 0);
    EXPECT_EQ(g_printed, "SetGraphDebug:level:1,type:0 reverse:0\n");
    g_printed.clear();
    calls();
    // Level 1 reports nothing but bad rectangles. ClearImage2 reports under the name ClearImage,
    // and the bad rectangle does not stop the calls after it.
    EXPECT_EQ(g_printed, "LoadImage:bad RECT(-4,0)-(8,8)\nMoveImage:bad RECT(-4,0)-(8,8)\n"
                         "ClearImage:bad RECT(-4,0)-(8,8)\n");
    SetGraphDebug(2);
    g_printed.clear();
    calls();
    char expect[1024];
    // Level 2 traces every call, and a bad rectangle gets the same form as a good one. Table
    // addresses are printed as their low 32 bits, so the expected text casts them the same way.
    snprintf(expect, sizeof expect,
             "ClearOTagR(%08x,4)...\nDrawOTag(%08x)...\nDrawSync(0)...\nLoadImage:(0,0)-(8,8)\n"
             "LoadImage:(-4,0)-(8,8)\nStoreImage:(0,0)-(8,8)\nMoveImage:(-4,0)-(8,8)\nClearImage:(0,0)-(8,8)\n"
             "ClearImage:(-4,0)-(8,8)\nSetDispMask(1)...\n",
             (uint32_t)(uintptr_t)ot, (uint32_t)(uintptr_t)&ot[3]);
    EXPECT_EQ(g_printed, expect);
    SetGraphDebug(0);
    g_printed.clear();
    DRAWENV env;
    SetDefDrawEnv(&env, 0, 0, 320, 240);
    // The dump functions print even at level 0. The page 10 is shown in VRAM terms as x 640.
    DumpDrawEnv(&env);
    EXPECT_EQ(g_printed, "clip (  0,  0)-(320,240)\nofs  (  0,  0)\ntw   (0,0)-(0,0)\ndtd   1\ndfe   1\n"
                         "tpage: (0,0,640,0)\n");
    g_printed.clear();
    DISPENV disp;
    SetDefDispEnv(&disp, 0, 240, 320, 240);
    DumpDispEnv(&disp);
    EXPECT_EQ(g_printed, "disp   (  0,240)-(320,240)\nscreen (  0,  0)-(0,0)\nisinter 0\nisrgb24 0\n");
}

// ---- GPU dump ------------------------------------------------------------------------------------------

struct DumpRecord {
    // The record type comes from the top 8 bits of the header word. The words are the payload,
    // without that header.
    uint32_t type;
    std::vector<uint32_t> words;
};

// Reads the 14-byte signature and then records up to the end of the file. If the file can't be
// opened or is too short, the result is empty and the signature is left untouched; a record cut
// off in its payload is dropped.
std::vector<DumpRecord> ParseDump(const std::string &path, std::string *signature)
{
    std::vector<DumpRecord> out;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return out;
    char sig[14];
    if (fread(sig, 1, 14, f) != 14) {
        fclose(f);
        return out;
    }
    signature->assign(sig, 14);
    uint32_t header;
    while (fread(&header, 4, 1, f) == 1) {
        DumpRecord r;
        r.type = header >> 24;
        // The low 24 bits give the payload length in words, not bytes. A length of 0 is valid and
        // yields a record with no words.
        r.words.resize(header & 0xFFFFFF);
        if (!r.words.empty() && fread(r.words.data(), 4, r.words.size(), f) != r.words.size()) break;
        out.push_back(std::move(r));
    }
    fclose(f);
    return out;
}

// The search for the zero byte is bounded by the payload, so text that lacks a terminator does not
// run past it. The padding after the text is dropped, which is why the tests check the word count
// separately.
std::string Text(const DumpRecord &r) { return std::string((const char *)r.words.data(), strnlen((const char *)r.words.data(), r.words.size() * 4)); }

TEST_F(LibGpu, DumpOfAShortScene)
{
    std::string dir = ::testing::TempDir();
    std::string path = dir + "/scene.gpudump", snap = dir + "/scene.vram";
    // A known VRAM before the dump starts.
    std::vector<uint16_t> tex(4, 0x1234);
    RECT t = {10, 0, 2, 2};
    LoadImage(&t, tex.data());
    // Stopping without an open dump must fail, so this comes before the start.
    EXPECT_EQ(Nubo_GpuDumpStop(nullptr), -1);
    ASSERT_EQ(Nubo_GpuDumpStart(path.c_str()), 0);
    EXPECT_EQ(GpuDumpIsOpen(), 1);

    // The scene: an environment, a table with a polygon, an upload, a display change.
    DRAWENV env;
    SetDefDrawEnv(&env, 0, 0, 320, 240);
    PutDrawEnv(&env);
    P_TAG ot[8];
    ClearOTagR(ot, 8);
    POLY_F3 tri;
    memset(&tri, 0, sizeof tri);
    SetPolyF3(&tri);
    setXY3(&tri, 0, 0, 10, 0, 0, 10);
    AddPrim(&ot[4], &tri);
    DrawOTag(&ot[7]);
    DrawSync(0);
    // An odd number of pixels, so the last word of the upload holds one pixel and a zero half.
    std::vector<uint16_t> up = {1, 2, 3};
    RECT u = {5, 6, 3, 1};
    LoadImage(&u, up.data());
    DISPENV disp;
    SetDefDispEnv(&disp, 0, 0, 320, 240);
    // Makes PutDispEnv send the ranges and the mode as well, so the stream holds all five display
    // words, starting with 0x03000001 for the display being off.
    SetDispMask(0);
    PutDispEnv(&disp);
    ASSERT_EQ(Nubo_GpuDumpStop(snap.c_str()), 0);
    EXPECT_EQ(GpuDumpIsOpen(), 0);
    // 1024 x 512 pixels of 2 bytes each.
    EXPECT_EQ(std::filesystem::file_size(snap), 1048576u);

    std::string sig;
    std::vector<DumpRecord> recs = ParseDump(path, &sig);
    // The length is passed explicitly because the signature ends in two zero bytes, where a plain
    // C string would stop.
    EXPECT_EQ(sig, std::string("PSXGPUDUMPv1\0\0", 14));
    ASSERT_GE(recs.size(), 15u);
    // Preamble.
    EXPECT_EQ(recs[0].type, 0x06u);
    EXPECT_EQ(recs[0].words, std::vector<uint32_t>{1});
    EXPECT_EQ(recs[1].type, 0x10u);
    EXPECT_EQ(Text(recs[1]), "UNKNOWN");
    EXPECT_EQ(recs[1].words.size(), 2u);
    EXPECT_EQ(recs[2].type, 0x11u);
    EXPECT_EQ(Text(recs[2]), "NTSC");
    EXPECT_EQ(recs[2].words.size(), 2u); // "NTSC" and four zero bytes
    EXPECT_EQ(recs[3].type, 0x12u);
    EXPECT_EQ(Text(recs[3]), "Created by NuBo.");
    // Text is padded to whole words after at least one zero byte. The 16 characters here fill four
    // words exactly, so a fifth is needed; the 7 characters of UNKNOWN and their zero fit in two.
    EXPECT_EQ(recs[3].words.size(), 5u);
    const uint32_t gp1[5] = {0x03000001, 0x05000000, 0x06C60260, 0x07040010, 0x08000000};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(recs[4 + i].type, 0x01u);
        ASSERT_EQ(recs[4 + i].words.size(), 1u);
        // Only the command byte is compared. The parameters in the preamble follow the display
        // state at the start of the dump, which this test does not set.
        EXPECT_EQ(recs[4 + i].words[0] >> 24, gp1[i] >> 24);
    }
    EXPECT_EQ(recs[9].words, std::vector<uint32_t>{0xE6000000});
    // The whole of VRAM as one upload: three command words and 1024 * 512 / 2 = 0x40000 words of
    // pixels.
    ASSERT_EQ(recs[10].words.size(), 0x40003u);
    EXPECT_EQ(recs[10].words[0], 0xA0000000u);
    EXPECT_EQ(recs[10].words[1], 0u);
    EXPECT_EQ(recs[10].words[2], 0u);
    EXPECT_EQ(recs[10].words[3 + 5], 0x12341234u); // pixels 10 and 11 of row 0
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(recs[11 + i].words.size(), 1u);
        EXPECT_EQ(recs[11 + i].words[0] >> 24, 0xE1u + i);
    }
    // This empty record separates the state at the start from the recorded stream, which begins at
    // index 18.
    EXPECT_EQ(recs[17].type, 0x05u);
    EXPECT_TRUE(recs[17].words.empty());

    // The stream: every decoded word in order, the upload as its own record
    // after the texture-cache word, GP1 words, the end record.
    std::vector<uint32_t> gp0;
    std::vector<uint32_t> gp1_words;
    int upload_at = -1;
    for (size_t i = 18; i < recs.size(); ++i) {
        if (recs[i].type == 0) {
            // Notes where the upload begins before its words are appended. Five words single it
            // out: three for the command and two for the three pixels.
            if (recs[i].words.size() == 5 && recs[i].words[0] == 0xA0000000u) upload_at = (int)gp0.size();
            gp0.insert(gp0.end(), recs[i].words.begin(), recs[i].words.end());
        } else if (recs[i].type == 1) {
            gp1_words.push_back(recs[i].words[0]);
        }
    }
    EXPECT_EQ(recs.back().type, 0x02u);
    EXPECT_EQ(recs.back().words, (std::vector<uint32_t>{0, 0}));
    const std::vector<uint32_t> env_words = {0xE3000000u, 0xE4000000u | (239 << 10) | 319, 0xE5000000u,
                                             0xE1000000u | 10 | 0x200 | 0x400, 0xE2000000u, 0xE6000000u};
    ASSERT_GE(gp0.size(), 6u + 4u + 4u + 1u + 5u);
    EXPECT_EQ(std::vector<uint32_t>(gp0.begin(), gp0.begin() + 6), env_words);
    EXPECT_EQ(std::vector<uint32_t>(gp0.begin() + 6, gp0.begin() + 10),
              (std::vector<uint32_t>{0x20000000u, 0, 10, 10u << 16}));
    EXPECT_EQ(std::vector<uint32_t>(gp0.begin() + 10, gp0.begin() + 14), (std::vector<uint32_t>{0, 0, 0, 0}));
    // Six environment words, four for the polygon, four zeros and the texture-cache word come
    // first: 6 + 4 + 4 + 1 = 15.
    ASSERT_EQ(upload_at, 15);
    EXPECT_EQ(gp0[14], 0x01000000u);
    EXPECT_EQ(std::vector<uint32_t>(gp0.begin() + 15, gp0.begin() + 20),
              (std::vector<uint32_t>{0xA0000000u, (6u << 16) | 5, (1u << 16) | 3, 0x00020001u, 0x00000003u}));
    ASSERT_EQ(gp1_words.size(), 5u);
    EXPECT_EQ(gp1_words[0], 0x03000001u);
    EXPECT_EQ(gp1_words[1], 0x05000000u);
    EXPECT_EQ(gp1_words[2], 0x06C60260u);
    EXPECT_EQ(gp1_words[3], 0x07040010u);
    EXPECT_EQ(gp1_words[4], 0x08000001u);
    // The snapshot is the VRAM at the end.
    FILE *f = fopen(snap.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::vector<uint16_t> vram(1024 * 512);
    ASSERT_EQ(fread(vram.data(), 2, vram.size(), f), vram.size());
    fclose(f);
    // The upload starts at column 5 of row 6, so column 6 holds its second pixel. The next check
    // shows that pixels from before the dump are in the snapshot too.
    EXPECT_EQ(vram[6 * 1024 + 6], 2);
    EXPECT_EQ(vram[10], 0x1234);
}

TEST_F(LibGpu, DumpStartFailuresAndRecordLimits)
{
    EXPECT_EQ(Nubo_GpuDumpStart("/nonexistent-dir/x/y.gpudump"), -1);
    EXPECT_EQ(GpuDumpIsOpen(), 0);
    std::string path = ::testing::TempDir() + "/limits.gpudump";
    ASSERT_EQ(Nubo_GpuDumpStart(path.c_str()), 0);
    // Starting again ends the first dump and opens a new one.
    ASSERT_EQ(Nubo_GpuDumpStart(path.c_str()), 0);
    // A polyline of 100 words from the decoder: records of at most 64 words.
    Nubo_GpuWriteGP0(0x48000000);
    // With the command word and the terminator this makes 1 + 98 + 1 = 100 words, which are split
    // into records of 64 and 36.
    for (int i = 0; i < 98; ++i) Nubo_GpuWriteGP0((uint32_t)i);
    Nubo_GpuWriteGP0(0x55555555);
    // Runs the queue so that the polyline is recorded before the display command that follows.
    GPU_ExeQue();
    // A display mode with PAL set makes the next dump say "PAL".
    Nubo_GpuDisplayCommand(0x08000008);
    WriteTextRecord(0x10, "0123456789012345678901234567890123456789012345678901234567890123456789");
    // An upload wider than VRAM reaches neither VRAM nor the dump: only the
    // texture-cache word is recorded and the caller's 4 pixels are not over-read.
    uint16_t four[4] = {1, 2, 3, 4};
    RECT wide = {0, 0, 2000, 1};
    GPU_LoadImage(&wide, four);
    ASSERT_EQ(Nubo_GpuDumpStop(nullptr), 0);
    std::string sig;
    std::vector<DumpRecord> recs = ParseDump(path, &sig);
    // Skips the preamble by looking for its closing record of type 0x05, so the indexes below
    // count from there.
    size_t i = 0;
    while (i < recs.size() && recs[i].type != 0x05) ++i;
    ASSERT_LT(i + 3, recs.size());
    EXPECT_EQ(recs[i + 1].words.size(), 64u);
    EXPECT_EQ(recs[i + 2].words.size(), 36u);
    EXPECT_EQ(recs[i + 3].type, 0x01u);
    EXPECT_EQ(recs[i + 4].type, 0x10u);
    EXPECT_EQ(recs[i + 4].words.size(), 16u); // 63 bytes kept, then a zero byte
    ASSERT_LT(i + 6, recs.size());
    EXPECT_EQ(recs[i + 5].words, std::vector<uint32_t>{0x01000000});
    EXPECT_EQ(recs[i + 6].type, 0x02u);
    // The display mode set during the previous dump is still in force, so the region text changes
    // without any other preparation.
    ASSERT_EQ(Nubo_GpuDumpStart(path.c_str()), 0);
    ASSERT_EQ(Nubo_GpuDumpStop(nullptr), 0);
    recs = ParseDump(path, &sig);
    ASSERT_GE(recs.size(), 3u);
    EXPECT_EQ(Text(recs[2]), "PAL");
    // Three letters and the zero byte fill a single word.
    EXPECT_EQ(recs[2].words.size(), 1u);
    // Takes the PAL bit away again, as the display state outlives this dump.
    Nubo_GpuDisplayCommand(0x00000000);
}

} // namespace
