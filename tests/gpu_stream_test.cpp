// GPU command stream: chain walking, the GP0 decoder, GP1 display commands,
// the VRAM shadow and the display fields, checked against a recording
// renderer.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string.h>

#include <string>
#include <vector>

#include "gpu_recorder.h"
#include "nubo/libgpu_backend.h"
#include "nubo/vram_shadow.h"
#include "test_util.h"

namespace {

// Builds packets in one 8-byte aligned arena and links them.
struct Arena {
    // The vector is sized once at 65,536 words and never grows, so packet addresses stay valid as
    // links. All packets of one test must fit: the largest user, 5000 packets of four 32-bit
    // words, takes 5000 x 4 = 20,000 words.
    std::vector<uint64_t> mem = std::vector<uint64_t>(1 << 16);
    // Counted in 64-bit words, not bytes, so it indexes mem directly.
    size_t used = 0;
    P_TAG *last = nullptr;
    P_TAG *first = nullptr;

    // Hands out memory without linking it. Sizes are rounded up to whole 64-bit words so that the
    // next packet is aligned again: a header with three 32-bit words is 16 + 12 = 28 bytes and
    // takes 4 words, the last 4 bytes staying zero.
    P_TAG *Raw(size_t bytes)
    {
        size_t words = (bytes + 7) / 8;
        P_TAG *p = (P_TAG *)&mem[used];
        used += words;
        return p;
    }
    // Ends the new packet first and then points its predecessor at it, so the chain is complete
    // after every call. Tests that need a broken or circular chain overwrite last->next
    // afterwards.
    void Link(P_TAG *p)
    {
        p->next = NUBO_PTAG_END;
        if (last) last->next = (uint64_t)(uintptr_t)p;
        else first = p;
        last = p;
    }
    // A packet of 32-bit words.
    P_TAG *Words(std::vector<uint32_t> words)
    {
        // The 16 is the header in bytes; the body starts right behind it at p + 1.
        P_TAG *p = Raw(16 + words.size() * 4);
        // Words and Items both set just next and count, and count is the number of entries in
        // either case. The header written here does not tell 32-bit from 64-bit bodies.
        p->count = words.size();
        memcpy(p + 1, words.data(), words.size() * 4);
        Link(p);
        return p;
    }
    // A packet of 64-bit items.
    P_TAG *Items(std::vector<uint64_t> items)
    {
        P_TAG *p = Raw(16 + items.size() * 8);
        p->count = items.size();
        // An empty vector may return a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!items.empty()) memcpy(p + 1, items.data(), items.size() * 8);
        Link(p);
        return p;
    }
    // Replaces the end mark that Link wrote. At least one packet must have been linked before,
    // because last is dereferenced.
    void EndWithStatic() { last->next = (uint64_t)(uintptr_t)&GpuStaticEndPacket; }
};

// Queues the words one by one and then runs the queue. A command has to be complete within one
// call, since what is missing at the end of the queue is not waited for; the truncated cases below
// depend on that.
void Feed(const std::vector<uint32_t> &words)
{
    for (uint32_t w : words) Nubo_GpuWriteGP0(w);
    GPU_ExeQue();
}

// Clears the recorder before feeding, so the text holds just the renderer calls these words
// caused, one call a line. The decoder's own state, such as mask bits and drawing area, is not
// reset and carries over from earlier calls.
std::string Decode(const std::vector<uint32_t> &words)
{
    RecReset();
    Feed(words);
    return RecText();
}

// The queue, the draw state, the display state and the shadow sit behind free functions and
// outlive a test, so the fixture brings them to a known start before each one instead of building
// new objects.
class GpuStream : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Words left over from an earlier test are run first; otherwise they would be decoded
        // between the state words sent below.
        GPU_ExeQue();
        Nubo_GpuDisplayCommand(0x00000000); // decoder's display state to its reset values
        // Opens the drawing area to (0, 0)-(1023, 511) and clears both mask bits. It has to follow
        // the GP1 reset, which puts the area back to (0, 0)-(0, 0).
        Feed({0xE3000000, 0xE4000000 | (511 << 10) | 1023, 0xE6000000});
        // Tests that need the shadow turn it on themselves and then count written pixels from
        // zero.
        Nubo_GpuEnableVramShadow(0);
        // Queue flushes stay out of the recorded text unless a test asks for them; otherwise the
        // expected strings below would need a line for each run of the queue.
        Rec().record_flushes = false;
        RecReset(true);
    }
};

// --- chains ------------------------------------------------------------------

TEST_F(GpuStream, ChainsDecodeToTheExpectedCalls)
{
    struct Case {
        const char *name;
        // A plain function pointer, so the lambdas in the table cannot capture anything and must
        // build all they need in the arena passed in.
        void (*build)(Arena &);
        const char *expected;
    };
    // State words pack their fields from bit 0 upwards. In the second case 3 << 5 puts 3 in the
    // second 5-bit field, hence "0 3 0 0". In the merge marker case (7 << 11) | 5 holds x = 5 in
    // the low 11 bits and y = 7 in the next 11, hence "offset 5 7".
    const Case cases[] = {
        {"32-bit polygon body",
         [](Arena &a) { a.Words({0x20112233, 0x00100010, 0x00200030, 0x00400050}); },
         "prim 20112233 00100010 00200030 00400050"},
        {"64-bit draw-state body, high halves ignored",
         [](Arena &a) { a.Items({0xDEADBEEFE1000205ull, 0x12345678E2000000ull | (3 << 5)}); },
         "tex_page 0205\ntex_window 0 3 0 0"},
        {"empty entries are skipped",
         [](Arena &a) {
             // A count of 0 still makes a link in the chain but adds nothing to the queue, as the
             // entries of an ordering table do.
             a.Items({});
             a.Items({});
             a.Words({0x60FF0000, 0x00050004, 0x00100020});
             a.Items({});
         },
         "prim 60FF0000 00050004 00100020"},
        {"merge marker makes a 64-bit-looking body 32-bit",
         [](Arena &a) { a.Words({0xE1000001, 0, 0, GPU_MERGE_MARKER, 0xE5000000 | (7 << 11) | 5}); },
         "tex_page 0001\noffset 5 7"},
        {"static end packet adds four no-ops",
         [](Arena &a) {
             // A flat quad is exactly five words, so the no-ops of the end packet start a new
             // command and are not taken as its vertices.
             a.Words({0x28000000, 1, 2, 3, 4});
             a.EndWithStatic();
         },
         "prim 28000000 00000001 00000002 00000003 00000004"},
        {"ordering table with primitives behind two entries",
         [](Arena &a) {
             a.Items({});
             a.Words({0x40FFFFFF, 0x00000000, 0x00100010});
             a.Items({});
             a.Items({0xE6000001});
             a.EndWithStatic();
         },
         "prim 40FFFFFF 00000000 00100010\nmask 1 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new arena for each case starts with null first and last, so no link leads into the
        // packets of the case before.
        Arena a;
        c.build(a);
        RecReset();
        GPU_Enqueue(a.first);
        GPU_ExeQue();
        EXPECT_EQ(RecText(), c.expected);
    }
}

TEST_F(GpuStream, WordsAreReKeyedToStableQueueItems)
{
    Arena a;
    P_TAG *p = a.Words({0x20FFFFFF, 0x00010002, 0x00030004, 0x00050006});
    a.Items({0xE1000000});
    GPU_Enqueue(a.first);
    GpuQueue *q = GetGpuQueue();
    // One queue item for each of the four 32-bit words, plus one for the 64-bit item.
    ASSERT_EQ(q->count, 5);
    // Every 32-bit word's precise-vertex record moves to its queue item; the
    // 64-bit items carry none.
    ASSERT_EQ(Rec().pgxp_copies.size(), 4u);
    const uint32_t *words = (const uint32_t *)(p + 1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Rec().pgxp_copies[i].source, &words[i]);
        EXPECT_EQ(Rec().pgxp_copies[i].destination, &q->items[i]);
        EXPECT_EQ(Rec().pgxp_copies[i].value, words[i]);
        // The word is widened with zeros; nothing from its neighbour in the packet may end up in
        // the high half.
        EXPECT_EQ(q->items[i], (uint64_t)words[i]);
    }
    GPU_ExeQue();
    ASSERT_EQ(Rec().prim_items.size(), 1u);
    // The renderer must get the address inside the queue, not a copy, because the precise-vertex
    // records were moved to exactly these addresses. Another address would find no record.
    EXPECT_EQ(Rec().prim_items[0], &q->items[0]);
    // Running the queue takes the count back to 0, while the items themselves stay at the same
    // place, which is why the address above could still be compared.
    EXPECT_EQ(q->count, 0);
}

TEST_F(GpuStream, ChainLongerThanTheQueueFlushesInTheMiddle)
{
    // 5000 polygons of 4 words: 20,000 items, drawn in three frames.
    Arena a;
    // The loop number goes into the colour bits, so the command words differ from each other while
    // each packet stays a four-word flat triangle.
    for (int i = 0; i < 5000; ++i) a.Words({0x20000000u | (uint32_t)i, 0, 0, 0});
    kvtest::LogCapture log;
    for (int frame = 0; frame < 3; ++frame) {
        Rec().calls.clear();
        Rec().record_flushes = true;
        GPU_Enqueue(a.first);
        // Filling the queue during the walk runs it once and goes on from item 0, so 20,000 -
        // 16,384 = 3,616 items are left for the explicit run below.
        EXPECT_EQ(GetGpuQueue()->count, 20000 - 16384);
        GPU_ExeQue();
        Rec().record_flushes = false;
        size_t prims = 0, flushes = 0;
        std::vector<size_t> flush_at;
        for (const std::string &c : Rec().calls) {
            if (c.rfind("prim", 0) == 0) ++prims;
            // Stores how many primitives had been drawn when the flush came, which shows where in
            // the stream the queue was cut.
            if (c == "flush") flush_at.push_back(prims), ++flushes;
        }
        EXPECT_EQ(prims, 5000u);
        // One flush comes from the full queue inside GPU_Enqueue and one from GPU_ExeQue.
        ASSERT_EQ(flushes, 2u);
        // 16,384 items are 4096 whole packets of four words, so the cut falls between two
        // primitives and none is split.
        EXPECT_EQ(flush_at[0], 4096u); // the first 16,384 items
        EXPECT_EQ(Rec().calls.back(), "flush");
    }
    // A full queue is an ordinary flush, not news in every frame: the log
    // says it once in the life of the process (no other test fills it).
    EXPECT_LE(log.Count("GPU queue full, calling exeque"), 1);
}

TEST_F(GpuStream, BadChainsStopWithoutOverrunOrHang)
{
    // Self loop and a longer loop: the walk stops, what was copied is drawn once.
    {
        Arena a;
        P_TAG *p = a.Words({0x20000001, 0, 0, 0});
        p->next = (uint64_t)(uintptr_t)p;
        RecReset();
        GPU_Enqueue(a.first);
        GPU_ExeQue();
        // The exact number is left open, because the walk may go round a few times before it
        // notices the loop. Up to four rounds pass: 4 primitives here, 4 x 50 = 200 for the ring
        // below.
        EXPECT_GE(Rec().prim_items.size(), 1u);
        EXPECT_LE(Rec().prim_items.size(), 4u);
    }
    {
        Arena a;
        for (int i = 0; i < 50; ++i) a.Words({0x20000000u | (uint32_t)i, 0, 0, 0});
        a.last->next = (uint64_t)(uintptr_t)a.first; // 50-packet ring
        RecReset();
        GPU_Enqueue(a.first);
        GPU_ExeQue();
        EXPECT_GE(Rec().prim_items.size(), 50u);
        EXPECT_LE(Rec().prim_items.size(), 200u);
    }
    // Links that point nowhere: small numbers, misaligned, the kernel half,
    // an unmapped page, a body that runs into an unmapped page.
    long page = sysconf(_SC_PAGESIZE);
    // Two pages are mapped and the second is given back, so the address right behind the first
    // page is known to be unmapped.
    uint8_t *map = (uint8_t *)mmap(nullptr, (size_t)page * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    ASSERT_EQ(munmap(map + page, (size_t)page), 0);
    // Sixteen bytes before the page's end the header is still readable, but its eight entries
    // would start at the first byte of the unmapped page. Checking the header alone is therefore
    // not enough.
    P_TAG *edge = (P_TAG *)(map + page - 16); // header fits, body does not
    edge->next = NUBO_PTAG_END;
    edge->count = 8;
    const uint64_t bad_links[] = {0x1234, 0, 0x00007FFF00000004ull, 0xFFFF800000001000ull,
                                  (uint64_t)(uintptr_t)(map + page), (uint64_t)(uintptr_t)edge};
    for (uint64_t link : bad_links) {
        SCOPED_TRACE(link);
        Arena a;
        a.Words({0x20000007, 0, 0, 0});
        a.last->next = link;
        RecReset();
        GPU_Enqueue(a.first);
        GPU_ExeQue();
        EXPECT_EQ(RecText(), "prim 20000007 00000000 00000000 00000000");
        // The same packet in the program's static data, where the game keeps
        // its tables (checked without asking the kernel), behind an empty one.
        static uint64_t statics[8];
        P_TAG *empty = (P_TAG *)&statics[0], *first = (P_TAG *)&statics[2];
        const uint32_t words[4] = {0x20000007, 0, 0, 0};
        empty->count = 0;
        empty->next = (uint64_t)(uintptr_t)first;
        first->count = 4;
        memcpy(first + 1, words, sizeof words);
        // The bad link goes on the second packet, so the walk has to pass a good link within
        // static data before it meets the bad one.
        first->next = link;
        RecReset();
        GPU_Enqueue(empty);
        GPU_ExeQue();
        EXPECT_EQ(RecText(), "prim 20000007 00000000 00000000 00000000");
    }
    // One page only, as the second was unmapped above.
    munmap(map, (size_t)page);
    // A null chain and a packet longer than the queue: skipped, the chain goes on.
    RecReset();
    // Must leave the queue as it is: the expected text below has nothing but the good packet of
    // the next chain.
    GPU_Enqueue(nullptr);
    {
        Arena a;
        P_TAG *huge = a.Items({0xE1000000});
        // The count is set to 2^32 after linking, far above the 16,384 items of the queue, while
        // the body holds a single item. The packet is dropped whole, so not even its real E1h word
        // appears in the text.
        huge->count = 0x100000000ull;
        a.Words({0x20000009, 0, 0, 0});
        GPU_Enqueue(a.first);
    }
    GPU_ExeQue();
    EXPECT_EQ(RecText(), "prim 20000009 00000000 00000000 00000000");
}

TEST_F(GpuStream, WriteBlockDecodesAtOnce)
{
    uint32_t words[4] = {0x20ABCDEF, 1, 2, 3};
    RecReset();
    // A count of zero or less is accepted as nothing to do, while a null pointer or a count above
    // the queue's 16,384 items gives -1. None of the four calls reaches the renderer.
    EXPECT_EQ(GPU_WriteBlock(words, 0), 0);
    EXPECT_EQ(GPU_WriteBlock(words, -3), 0);
    EXPECT_EQ(GPU_WriteBlock(nullptr, 4), -1);
    EXPECT_EQ(GPU_WriteBlock(words, 16385), -1);
    EXPECT_EQ(RecText(), "");
    // What was queued before is drawn first.
    Nubo_GpuWriteGP0(0xE6000002);
    EXPECT_EQ(GPU_WriteBlock(words, 4), 0);
    EXPECT_EQ(RecText(), "mask 0 1\nprim 20ABCDEF 00000001 00000002 00000003");
    // The block is decoded before the call returns, so nothing is left queued and the caller may
    // reuse its buffer.
    EXPECT_EQ(GetGpuQueue()->count, 0);
    // 64-bit form: each item's low half.
    uint64_t items[2] = {0xFFFFFFFFE5000001ull, 0xE6000001};
    RecReset();
    EXPECT_EQ(GPU_WriteBlock(items, 2), 0);
    EXPECT_EQ(RecText(), "offset 1 0\nmask 1 0");
}

TEST_F(GpuStream, WriteGP0DropsWordsWhenTheQueueIsFull)
{
    // Zero words are no-ops, so any call recorded below could only come from the extra word.
    for (int i = 0; i < GPU_QUEUE_ITEMS; ++i) Nubo_GpuWriteGP0(0);
    // This word is thrown away and does not force a flush: the count stays at the limit, and
    // running the queue shows no mask call.
    Nubo_GpuWriteGP0(0xE6000001);
    EXPECT_EQ(GetGpuQueue()->count, GPU_QUEUE_ITEMS);
    RecReset();
    GPU_ExeQue();
    EXPECT_EQ(RecText(), "");
}

TEST_F(GpuStream, ClearOTagRTableDrawsOnlyTheEndPacket)
{
    std::vector<P_TAG> table(704);
    GPU_ClearOTagR(table.data(), 704);
    EXPECT_EQ(table[0].next, NUBO_PTAG_END);
    // Each entry points to the one before it, so a walk has to start at the highest index and ends
    // at entry 0.
    for (int i = 1; i < 704; ++i) ASSERT_EQ(table[i].next, (uint64_t)(uintptr_t)&table[i - 1]);
    // The library points entry 0 at the static end packet.
    table[0].next = (uint64_t)(uintptr_t)&GpuStaticEndPacket;
    RecReset();
    GPU_Enqueue(&table[703]);
    // The 704 table entries are empty, which leaves the four no-ops of the end packet.
    EXPECT_EQ(GetGpuQueue()->count, 4);
    GPU_ExeQue();
    EXPECT_EQ(RecText(), "");
    // A length of 0 writes nothing, not even the end mark in entry 0, so the link set above
    // survives.
    GPU_ClearOTagR(table.data(), 0); // nothing
    EXPECT_EQ(table[0].next, (uint64_t)(uintptr_t)&GpuStaticEndPacket);
}

// --- GP0 commands -------------------------------------------------------------------

TEST_F(GpuStream, EveryPrimitiveShapeIsHandedOverWhole)
{
    struct Case {
        std::vector<uint32_t> words; // the primitive, then E6h to show where decoding resumes
        // Words in the primitive including the command word and, for polylines, the terminator.
        int32_t length;
    };
    // Lengths follow from the command bits: 10h adds a colour for each vertex after the first, 04h
    // a texture word for each vertex, 08h a fourth vertex. For 3Eh that is 1 command + 4 positions
    // + 4 texture words + 3 colours = 12; for 34h it is 1 + 3 + 3 + 2 = 9. A polyline runs to its
    // terminator, so 48h with three vertices is 1 + 3 + 1 = 5.
    const Case cases[] = {
        {{0x20000000, 1, 2, 3}, 4},                                      // flat triangle
        {{0x22000000, 1, 2, 3}, 4},                                      // semi-transparent
        {{0x24000000, 1, 0x10, 2, 0x20, 3, 0x30}, 7},                    // textured triangle
        {{0x25000000, 1, 0x10, 2, 0x20, 3, 0x30}, 7},                    // raw texture
        {{0x30000000, 1, 0x00FF00, 2, 0xFF, 3}, 6},                      // gouraud triangle
        {{0x34000000, 1, 0x10, 0xFF, 2, 0x20, 0xFF00, 3, 0x30}, 9},      // gouraud textured
        {{0x28000000, 1, 2, 3, 4}, 5},                                   // flat quad
        {{0x2C000000, 1, 0x10, 2, 0x20, 3, 0x30, 4, 0x40}, 9},           // textured quad
        {{0x38000000, 1, 5, 2, 6, 3, 7, 4}, 8},                          // gouraud quad
        {{0x3E000000, 1, 9, 5, 2, 9, 6, 3, 9, 7, 4, 9}, 12},             // gouraud textured quad
        {{0x40000000, 1, 2}, 3},                                         // line
        {{0x50000000, 1, 5, 2}, 4},                                      // gouraud line
        {{0x48000000, 1, 2, 3, 0x55555555}, 5},                          // polyline
        {{0x4A000000, 1, 2, 3, 4, 5, 0x50005000}, 7},                    // polyline, 5 vertices
        {{0x58000000, 1, 5, 2, 6, 3, 0x55555555}, 7},                    // gouraud polyline
        {{0x60000000, 0x00100010, 0x00200020}, 3},                       // variable rectangle
        {{0x64000000, 0x00100010, 0x7FC00000, 0x00200020}, 4},           // textured rectangle
        {{0x68000000, 0x00100010}, 2},                                   // 1 x 1
        {{0x70000000, 0x00100010}, 2},                                   // 8 x 8
        {{0x74000000, 0x00100010, 0x7FC00000}, 3},                       // 8 x 8 sprite
        {{0x78000000, 0x00100010}, 2},                                   // 16 x 16
        {{0x7C000000, 0x00100010, 0x7FC00000}, 3},                       // 16 x 16 sprite
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.words[0]);
        std::vector<uint32_t> words = c.words;
        // The word behind the primitive catches a wrong length in both directions: too long and
        // the mask call is missing, too short and leftover words are decoded as commands.
        words.push_back(0xE6000003);
        std::string text = Decode(words);
        std::string expect = "prim";
        char buf[16];
        for (int i = 0; i < c.length; ++i) {
            snprintf(buf, sizeof buf, " %08X", c.words[i]);
            expect += buf;
        }
        EXPECT_EQ(text, expect + "\nmask 1 1");
    }
}

TEST_F(GpuStream, FillsCopiesAndStateWords)
{
    struct Case {
        const char *name;
        std::vector<uint32_t> words;
        const char *expected;
    };
    // In the first fill x = 1Fh = 31 goes down to 16, width 11h = 17 goes up to 32, and 332211h is
    // red 17, green 34, blue 51, with red in the low byte. Across the right edge x = 3FCh = 1020
    // becomes 1008, and the 32 columns are cut at 1024 into 16 + 16. Across the bottom edge 20
    // rows from 500 are cut at 512 into 12 + 8.
    const Case cases[] = {
        {"fill rounds x down and width up to 16", {0x02332211, 0x0020001F, 0x00100011},
         "fill 16 32 32 16 17 34 51"},
        {"fill across the right edge", {0x02000000, 0x000003FC, 0x00010020}, "fill 1008 0 16 1 0 0 0\nfill 0 0 16 1 0 0 0"},
        {"fill across the bottom edge", {0x02000000, 0x01F40000, 0x00140010}, "fill 0 500 16 12 0 0 0\nfill 0 0 16 8 0 0 0"},
        {"fill of zero width or height", {0x02000000, 0, 0x00100000, 0x02000000, 0, 0x00000010}, ""},
        {"copy", {0x80000000, 0x00200010, 0x00400030, 0x00080004}, "move 16 32 4 8 -> 48 64"},
        {"copy onto itself does nothing", {0x80000000, 0x00200010, 0x00200010, 0x00080004}, ""},
        {"copy onto itself with set-mask", {0xE6000001, 0x80000000, 0x00200010, 0x00200010, 0x00080004},
         "mask 1 0\nmove 16 32 4 8 -> 16 32"},
        {"copy of size 0 is 1024 x 512",
         {0x80000000, 0, 0x00000010, 0},
         "move 0 0 1008 512 -> 16 0\nmove 1008 0 16 512 -> 0 0"},
        {"copy cut where source or destination wraps",
         {0x80000000, 0x01FC03FE, 0x00000000, 0x00080004},
         "move 1022 508 2 4 -> 0 0\nmove 0 508 2 4 -> 2 0\nmove 1022 0 2 4 -> 0 4\nmove 0 0 2 4 -> 2 4"},
        {"texture cache and no-op", {0x00000000, 0x01000000, 0x00FFFFFF}, "clear_cache"},
        {"E1 page bits", {0xE1000A05}, "tex_page 0A05"},
        {"E2 fields", {0xE2000000 | 1 | (2 << 5) | (3 << 10) | (31 << 15)}, "tex_window 1 2 3 31"},
        {"E3 E4 corners", {0xE3000000 | (5 << 10) | 7, 0xE4000000 | (1023 << 10) | 1023}, "area_tl 7 5\narea_br 1023 1023"},
        {"E5 raw 11-bit fields", {0xE5000000 | (0x7FF << 11) | 0x400}, "offset 1024 2047"},
        {"E6 bits", {0xE6000002, 0xE6000001}, "mask 0 1\nmask 1 0"},
        {"unknown command uses one word", {0x03000000, 0xE6000000}, "mask 0 0"},
        {"GP0 A0 load: its pixel words are not commands",
         {0xA0000000, 0x00000000, 0x00020002, 0x02FFFFFF, 0x80FFFFFF, 0xE6000003}, "mask 1 1"},
        {"GP0 A0 with an odd pixel count", {0xA0000000, 0, 0x00010003, 0x02000000, 0x02000000, 0xE6000001}, "mask 1 0"},
        {"GP0 C0 store: position and size are not commands", {0xC0000000, 0x00000000, 0x02000200, 0xE6000001}, "mask 1 0"},
        {"A0 truncated by the queue's end", {0xA0000000, 0, 0x01000100, 0x02000000}, ""},
        {"truncated fill", {0xE6000001, 0x02FFFFFF, 0x00000000}, "mask 1 0"},
        {"truncated copy", {0x80000000, 0, 0}, ""},
    };
    // Decoder state carries over from case to case, so the order of the table matters: the copy
    // onto itself that must do nothing needs the set-mask bit clear and has to stand before the
    // case that sends E6000001h.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // For an A0h load the number of words to skip comes from its size, two pixels a word: 2 x
        // 2 pixels are 2 words, and 3 x 1 pixels also take 2, with the last half unused. The E6h
        // word behind them shows that decoding resumes at the right place.
        EXPECT_EQ(Decode(c.words), c.expected);
    }
}

TEST_F(GpuStream, ClearRectClampsTheCallersRect)
{
    RECT r = {0, 0, 1024, 512};
    RecReset();
    GPU_ClearRect(&r, 0xFF0000FF);
    // The limits of 1023 and 511 are written back into the caller's rectangle. The fill then
    // rounds the width 1023 up to 1024, but the height stays 511.
    EXPECT_EQ(r.w, 1023);
    EXPECT_EQ(r.h, 511);
    GPU_ExeQue();
    EXPECT_EQ(RecText(), "mask 0 0\nfill 0 0 1024 511 255 0 0");
    RECT n = {4, 4, -5, -1};
    RecReset();
    GPU_ClearRect(&n, 0);
    GPU_ExeQue();
    EXPECT_EQ(n.w, 0);
    EXPECT_EQ(n.h, 0);
    // Negative sizes become 0, which makes an empty fill, so the mask word sent ahead of it is all
    // that is seen.
    EXPECT_EQ(RecText(), "mask 0 0");
}

TEST_F(GpuStream, PrimitiveLengthFromTheRendererIsBounded)
{
    struct Case {
        int32_t result;
        const char *expected;
    };
    // 0 uses one word (the next words decode on their own); more than is left
    // ends the queue.
    const Case cases[] = {
        {0, "prim 20000000 E6000001 00000000 00000000\nmask 1 0"},
        {100, "prim 20000000 E6000001 00000000 00000000"},
    };
    for (const Case &c : cases) {
        RecReset();
        // Makes the recorder return this value as the primitive's length in place of its own. It
        // is set after RecReset and before the words are decoded.
        Rec().prim_result_override = c.result;
        Feed({0x20000000, 0xE6000001, 0, 0});
        EXPECT_EQ(RecText(), c.expected);
    }
    // Later tests need the recorder's own lengths again.
    Rec().prim_result_override = -1;
}

static int32_t TwoWords(uint64_t *, int32_t, void *user)
{
    // Counting through the user pointer shows both that the hook ran and that its argument was
    // passed on.
    ++*(int *)user;
    return 2;
}
// Claims one word more than it was offered, which the decoder must not follow past the end of the
// queue.
static int32_t BadLength(uint64_t *, int32_t count, void *) { return count + 1; }

TEST_F(GpuStream, CommandHooks)
{
    int calls = 0;
    // Command bytes run from 0 to 255, so 256 and -1 are refused, and so is adding a null hook.
    EXPECT_EQ(Nubo_GpuSetCommandHook(256, TwoWords, nullptr), -1);
    EXPECT_EQ(Nubo_GpuSetCommandHook(-1, TwoWords, nullptr), -1);
    EXPECT_EQ(Nubo_GpuAddCommandHook(0x10, nullptr, nullptr), -1);
    EXPECT_EQ(Nubo_GpuAddCommandHook(0x10, TwoWords, &calls), 0);
    // Adding the same hook with the same argument again succeeds but does not register it twice,
    // as the single call counted below shows. A different hook for a byte already taken is
    // refused.
    EXPECT_EQ(Nubo_GpuAddCommandHook(0x10, TwoWords, &calls), 0);
    EXPECT_EQ(Nubo_GpuAddCommandHook(0x10, BadLength, nullptr), -1);
    // The hook takes two words, so E6000003h is swallowed and decoding resumes at E6000001h.
    EXPECT_EQ(Decode({0x10000000, 0xE6000003, 0xE6000001}), "mask 1 0");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Nubo_GpuSetCommandHook(0x10, BadLength, nullptr), 0);
    // The impossible length counts as one word, so the mask word behind it is decoded normally.
    EXPECT_EQ(Decode({0x10000000, 0xE6000003}), "mask 1 1");
    EXPECT_EQ(Nubo_GpuSetCommandHook(0x10, nullptr, nullptr), 0);
    EXPECT_EQ(Nubo_GpuAddCommandHook(0x10, TwoWords, &calls), 0);
    // The hook must be gone before the test returns, because its argument points to the local
    // variable calls.
    EXPECT_EQ(Nubo_GpuSetCommandHook(0x10, nullptr, nullptr), 0);
}

// --- GP1 ------------------------------------------------------------------------------

TEST_F(GpuStream, DisplayCommands)
{
    struct Case {
        const char *name;
        std::vector<uint32_t> words;
        const char *expected;
    };
    // The ranges are packed fields too: in 06C60260h the low 12 bits are 260h = 608 and the next
    // 12 are C60h = 3168. For the vertical range, audio_retime carries the old and new limits and
    // comes just when they differ, while vrange is sent each time. Bit 3 of the mode word selects
    // PAL, so 09h gives audio_pal 1 and 01h gives audio_pal 0.
    const Case cases[] = {
        {"enable and disable", {0x03000000, 0x03000001}, "display_enable 1\ndisplay_enable 0"},
        {"display start", {0x05000000 | (240 << 10) | 320}, "display_start 320 240"},
        {"horizontal range", {0x06C60260}, "hrange 608 3168"},
        {"vertical range changed, then the same", {0x07040010 | 0, 0x07000000 | (256 << 10) | 16},
         "audio_retime 16 255 16 256\nvrange 16 256\nvrange 16 256"},
        {"display mode cut to 24 bits", {0x08000009}, "audio_pal 1\ndisplay_mode 000009"},
        {"0x48 acts as 0x08", {0x48000001}, "audio_pal 0\ndisplay_mode 000001"},
        {"ignored and unhandled commands", {0x01000000, 0x02000000, 0x04000001, 0x09000001, 0x10000000, 0x3F000000}, ""},
        {"reset with a changed range", {0x07000000 | (300 << 10) | 20, 0x00000000},
         "audio_retime 16 255 20 300\nvrange 20 300\nreset_gpu\naudio_retime 20 300 16 255\ndisplay_mode 000000\naudio_pal 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the vertical range back to 16..255, the old value the audio_retime lines expect.
        // The calls made by this reset are discarded by RecReset.
        Nubo_GpuDisplayCommand(0);
        RecReset();
        for (uint32_t w : c.words) Nubo_GpuDisplayCommand(w);
        EXPECT_EQ(RecText(), c.expected);
    }
}

TEST_F(GpuStream, ResetRestoresBareStateWordsForReplay)
{
    Feed({0xE1000123, 0xE2000044, 0xE3000401, 0xE4040000 | 200, 0xE5000007, 0xE6000003});
    const uint32_t *words = GetDrawStateWords();
    // The array is indexed by the low digit of the command byte: E1h is at 1 and E6h at 6.
    EXPECT_EQ(words[1], 0xE1000123u);
    EXPECT_EQ(words[6], 0xE6000003u);
    RecReset();
    ReplayDrawState();
    EXPECT_EQ(RecText(), "tex_page 0123\ntex_window 4 2 0 0\narea_tl 1 1\narea_br 200 256\noffset 7 0\nmask 1 1");
    // After the reset the replay sends all six commands with zero parameters, so a renderer that
    // is replayed to ends up with no leftover state.
    Nubo_GpuDisplayCommand(0x00000000);
    RecReset();
    ReplayDrawState();
    EXPECT_EQ(RecText(), "tex_page 0000\ntex_window 0 0 0 0\narea_tl 0 0\narea_br 0 0\noffset 0 0\nmask 0 0");
}

// --- VRAM transfers and the shadow -------------------------------------------------------

static size_t CountWritten(const uint8_t *map)
{
    // The map has one byte for each VRAM pixel, 1 where the shadow knows its value, so the sum is
    // the number of known pixels.
    size_t n = 0;
    for (size_t i = 0; i < 1024 * 512; ++i) n += map[i];
    return n;
}

TEST_F(GpuStream, LoadAcrossTheEdgeReachesShadowInTwoPieces)
{
    ASSERT_EQ(Nubo_GpuEnableVramShadow(1), 0);
    EXPECT_EQ(Nubo_GpuEnableVramShadow(1), 0); // already on
    std::vector<uint16_t> pixels(256);
    for (int i = 0; i < 256; ++i) pixels[i] = (uint16_t)(0x1000 + i);
    // Columns 1016 to 1031 cross the right edge at 1024, which gives two pieces of 8 columns. The
    // second starts with pixel 8 of the caller's first row, hence 1008h.
    RECT r = {1016, 0, 16, 16};
    Rec().record_flushes = false;
    RecReset();
    GPU_LoadImage(&r, pixels.data());
    EXPECT_EQ(RecText(), "clear_cache\nload 1016 0 8 16 first 1000\nload 0 0 8 16 first 1008");
    uint8_t *map = nullptr;
    uint16_t *shadow = Nubo_GpuGetVramShadow(&map);
    ASSERT_NE(shadow, nullptr);
    EXPECT_EQ(CountWritten(map), 256u);
    EXPECT_EQ(shadow[1016], 0x1000);
    EXPECT_EQ(shadow[0], 0x1008);
    // The last source pixel, number 255, is column 15 of row 15 and lands in column 1031 - 1024 =
    // 7.
    EXPECT_EQ(shadow[15 * 1024 + 7], 0x1000 + 255);
    // The store gathers both pieces back into the caller's rows.
    std::vector<uint16_t> back(256, 0xFFFF);
    RecReset();
    GPU_StoreImage(&r, back.data());
    EXPECT_EQ(RecText(), "clear_cache\nstore 1016 0 8 16\nstore 0 0 8 16");
    EXPECT_EQ(back, pixels);
}

TEST_F(GpuStream, TransfersWrapAndRejectBadSizes)
{
    // A start outside the VRAM wraps; a corner piece makes four pieces.
    std::vector<uint16_t> pixels(6 * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (uint16_t)(i + 1);
    // x = 2045 wraps to 1021 and y = -2 to 510, so both edges are crossed after 3 columns and 2
    // rows. The third piece starts at source row 2, at pixel 2 x 6 + 1 = 13 = 0Dh.
    RECT r = {(int16_t)(1024 + 1021), -2, 6, 4};
    RecReset();
    TransferVramRect(&r, pixels.data(), 0);
    EXPECT_EQ(RecText(), "load 1021 510 3 2 first 0001\nload 0 510 3 2 first 0004\nload 1021 0 3 2 first 000D\n"
                         "load 0 0 3 2 first 0010");
    std::vector<uint16_t> back(pixels.size());
    TransferVramRect(&r, back.data(), 1);
    EXPECT_EQ(back, pixels);
    // Sizes must lie within 1..1024 and 1..512. Unlike a start position, a bad size is not
    // wrapped: nothing is transferred in either direction.
    const RECT bad[] = {{0, 0, 0, 1}, {0, 0, 1025, 1}, {0, 0, 1, 0}, {0, 0, 1, 513}, {0, 0, -1, 5}};
    for (const RECT &b : bad) {
        RecReset();
        TransferVramRect(&b, pixels.data(), 0);
        TransferVramRect(&b, back.data(), 1);
        EXPECT_EQ(RecText(), "");
    }
}

TEST_F(GpuStream, ShadowFollowsFillsCopiesAndDrawing)
{
    ASSERT_EQ(Nubo_GpuEnableVramShadow(1), 0);
    uint8_t *map = nullptr;
    uint16_t *shadow = Nubo_GpuGetVramShadow(&map);
    // Fill 32 x 4 at (0, 0) with (255, 128, 8): a console pixel per channel.
    Feed({0x02088000 | 0xFF, 0x00000000, 0x00040020});
    // Each channel keeps its top five bits: 255 gives 31, 128 gives 16 and 8 gives 1, with red
    // lowest.
    EXPECT_EQ(shadow[0], (uint16_t)((1 << 10) | (16 << 5) | 31));
    EXPECT_EQ(CountWritten(map), 128u);
    // Copy 8 x 2 of it to (100, 100): pixels and map bytes move.
    Feed({0x80000000, 0x00000000, (100 << 16) | 100, 0x00020008});
    EXPECT_EQ(shadow[100 * 1024 + 100], shadow[0]);
    EXPECT_EQ(map[101 * 1024 + 107], 1);
    // 128 pixels from the fill plus 8 x 2 = 16 from the copy.
    EXPECT_EQ(CountWritten(map), 144u);
    // Overlapping copy within a row keeps the values.
    std::vector<uint16_t> line(8);
    for (int i = 0; i < 8; ++i) line[i] = (uint16_t)(i + 1);
    RECT lr = {200, 300, 8, 1};
    GPU_LoadImage(&lr, line.data());
    // Source and destination share six pixels. Copying one pixel at a time from the left would
    // repeat the first two values along the row.
    Feed({0x80000000, (300 << 16) | 200, (300 << 16) | 202, 0x00010008});
    EXPECT_EQ(shadow[300 * 1024 + 202], 1);
    EXPECT_EQ(shadow[300 * 1024 + 209], 8);
    // Drawing into an area (0,0)-(63,63) forgets that area once; outside stays.
    Feed({0xE3000000, 0xE4000000 | (63 << 10) | 63, 0x20000000, 0, 0, 0});
    EXPECT_EQ(map[0], 0);
    EXPECT_EQ(map[3 * 1024 + 31], 0);
    EXPECT_EQ(map[100 * 1024 + 100], 1);
    EXPECT_EQ(shadow[0], (uint16_t)((1 << 10) | (16 << 5) | 31)); // pixels are left as they are
    // A later upload inside the area is known until the next primitive.
    uint16_t one = 0x7FFF;
    RECT pr = {10, 10, 1, 1};
    GPU_LoadImage(&pr, &one);
    EXPECT_EQ(map[10 * 1024 + 10], 1);
    Feed({0x20000000, 0, 0, 0});
    EXPECT_EQ(map[10 * 1024 + 10], 0);
    // Without a write or area change later primitives leave the map alone.
    GPU_LoadImage(&pr, &one);
    Feed({0x20000000, 0, 0, 0});
    EXPECT_EQ(map[10 * 1024 + 10], 0);
    // The source pixel (100, 100) is known, so the copy makes (10, 10) known as well. It counts as
    // a write into the area, and the next primitive has to clear the map there again.
    Feed({0x80000000, (100 << 16) | 100, (10 << 16) | 10, 0x00010001}); // copy clears the flag
    Feed({0x68000000, 0x00000000});
    EXPECT_EQ(map[10 * 1024 + 10], 0);
    // An inverted area zeroes nothing.
    GPU_LoadImage(&pr, &one);
    // Top left (20, 20) and bottom right (5, 5) enclose nothing, so the map byte at (10, 10),
    // which lies between them, must stay.
    Feed({0xE3000000 | (20 << 10) | 20, 0xE4000000 | (5 << 10) | 5, 0x68000000, 0});
    EXPECT_EQ(map[10 * 1024 + 10], 1);
    // Off: no shadow, and operations do nothing.
    EXPECT_EQ(Nubo_GpuEnableVramShadow(0), 0);
    EXPECT_EQ(Nubo_GpuGetVramShadow(&map), nullptr);
    EXPECT_EQ(map, nullptr);
    // With the shadow off the usual calls still have to work without a buffer behind them.
    GPU_LoadImage(&pr, &one);
    Feed({0x02FFFFFF, 0, 0x00100010});
}

TEST_F(GpuStream, ShadowWriteRejectsRectanglesOutsideVram)
{
    ASSERT_EQ(Nubo_GpuEnableVramShadow(1), 0);
    uint8_t *map = nullptr;
    Nubo_GpuGetVramShadow(&map);
    uint16_t pixels[4] = {1, 2, 3, 4};
    // The first four rectangles leave VRAM by one pixel at each edge, the last two have no area.
    // They are refused whole, not clipped or wrapped; TransferVramRect is where wrapping is done.
    const RECT bad[] = {{-1, 0, 1, 1}, {0, -1, 1, 1}, {1023, 0, 2, 1}, {0, 511, 1, 2}, {0, 0, 0, 1}, {0, 0, 1, -1}};
    for (const RECT &b : bad) VramShadowWrite(&b, pixels);
    EXPECT_EQ(CountWritten(map), 0u);
    // Ends exactly at column 1024 and row 512, the furthest a valid rectangle can reach.
    RECT ok = {1022, 510, 2, 2};
    VramShadowWrite(&ok, pixels);
    EXPECT_EQ(CountWritten(map), 4u);
}

// --- display fields ---------------------------------------------------------------------

TEST_F(GpuStream, DisplayFieldsFollowModeAndRange)
{
    // Points at the live state, so the fields are read again after each command.
    const DisplayFieldState *d = GetDisplayFieldState();
    // NTSC non-interlaced with range 16..256: 263 + 16 - 256 = 23 blank lines.
    Nubo_GpuDisplayCommand(0x08000000);
    Nubo_GpuDisplayCommand(0x07000000 | (256 << 10) | 16);
    EXPECT_EQ(DisplayLinesPerField(), 263);
    EXPECT_EQ(DisplayBlankLines(), 23);
    // A range that does not wrap has no blank lines.
    Nubo_GpuDisplayCommand(0x07000000 | (16 << 10) | 40);
    EXPECT_EQ(DisplayBlankLines(), 0);
    // PAL with a last line of 314: the next field is due at the tick itself.
    Nubo_GpuDisplayCommand(0x08000008);
    Nubo_GpuDisplayCommand(0x07000000 | (314 << 10) | 19);
    Rec().now_us = 5000000;
    AdvanceDisplayField();
    EXPECT_EQ(d->next_field_us, 5000000u);
    EXPECT_EQ(d->field_pending, 1);
    // PAL 19..307: (314 - 307) x 64,017 ns = 448 us.
    Nubo_GpuDisplayCommand(0x07000000 | (307 << 10) | 19);
    AdvanceDisplayField();
    // 7 x 64,017 ns = 448,119 ns, cut to whole microseconds.
    EXPECT_EQ(d->next_field_us, 5000000u + 448u);
    // Odd-line bit without interlace: display start y + lines.
    Nubo_GpuDisplayCommand(0x05000000 | (1 << 10));
    EXPECT_EQ(DisplayOddLine(0), 1);
    EXPECT_EQ(DisplayOddLine(3), 0);
}

TEST_F(GpuStream, InterlacedFieldToggles)
{
    const DisplayFieldState *d = GetDisplayFieldState();
    Nubo_GpuDisplayCommand(0x08000000 | 0x24); // NTSC interlaced 480 lines
    Nubo_GpuDisplayCommand(0x07000000 | (256 << 10) | 16);
    EXPECT_EQ(DisplayInterlaced480(), 1);
    Rec().now_us = 1000;
    // With nothing pending the first call just sets the time of the next switch; the field does
    // not change yet.
    AdvanceDisplayField(); // nothing pending yet
    EXPECT_EQ(d->field, 0);
    EXPECT_EQ(d->line_parity, 1);
    uint64_t due = d->next_field_us; // (263 - 256) x 63,563 ns = 444 us later
    EXPECT_EQ(due, 1000u + 444u);
    // One microsecond early must not switch; the exact due time below must.
    Rec().now_us = due - 1;
    AdvanceDisplayField();
    EXPECT_EQ(d->field, 0);
    Rec().now_us = d->next_field_us;
    AdvanceDisplayField();
    EXPECT_EQ(d->field, 1);
    EXPECT_EQ(d->line_parity, 0);
    // During the blank the parity is display start y's; after it the field's.
    EXPECT_EQ(DisplayOddLine(5), 0);
    EXPECT_EQ(DisplayOddLine(100), 0);
    Rec().now_us = d->next_field_us;
    AdvanceDisplayField();
    EXPECT_EQ(d->field, 0);
    EXPECT_EQ(DisplayOddLine(100), 1);
    // A mode word takes a due switch first and clears the pending flag.
    Rec().now_us = d->next_field_us + 10;
    Nubo_GpuDisplayCommand(0x08000000 | 0x24);
    EXPECT_EQ(d->field, 1);
    EXPECT_EQ(d->field_pending, 0);
    // Without interlace a switch sets the field to 0.
    Nubo_GpuDisplayCommand(0x08000000);
    // The mode word cleared the pending flag, so one call is needed to schedule a switch before
    // the clock is moved to it.
    AdvanceDisplayField();
    Rec().now_us = d->next_field_us;
    AdvanceDisplayField();
    EXPECT_EQ(d->field, 0);
    EXPECT_EQ(d->line_parity, 0);
}

TEST_F(GpuStream, VideoModeReachesTheRendererOnlyBeforeTheFirstModeWord)
{
    // The fixture has already sent GP1 00h but no 08h... a fresh state is not
    // available in one process, so this checks what the reset leaves and the
    // rule once a mode word has been seen.
    const DisplayFieldState *d = GetDisplayFieldState();
    Nubo_GpuDisplayCommand(0x08000000);
    RecReset();
    // Once a mode word has been seen, the video mode is stored without a call to the renderer.
    // ResetDisplay below then uses it, giving mode 8, the PAL bit.
    ApplyVideoMode(1);
    EXPECT_EQ(d->video_mode, 1);
    EXPECT_EQ(RecText(), "");
    RecReset();
    ResetDisplay();
    EXPECT_EQ(RecText(), "display_mode 000008\naudio_pal 1");
    EXPECT_EQ(d->mode_byte, 8);
    // Back to the default mode, as the setting outlives this test.
    ApplyVideoMode(0);
    // Any non-zero value is stored and returned as 1.
    EXPECT_EQ(Nubo_GpuSetPalHeightNtsc(5), 1);
    EXPECT_EQ(Nubo_GpuGetPalHeightNtsc(), 1);
    EXPECT_EQ(Nubo_GpuSetPalHeightNtsc(0), 0);
    RecReset();
    EXPECT_EQ(GpuSetDisplaySize(4, 3), 0);
    EXPECT_EQ(RecText(), "display_size 4 3");
    EXPECT_EQ(GpuProbeType(), 0);
}

} // namespace
