// The runtime's GPU back end: the queue of GP0 items, its decoder and the
// GP1 display commands. Everything runs on the game thread without locks.
#include "nubo/libgpu_backend.h"

#include <elf.h>
#include <errno.h>
#include <link.h>
#include <string.h>
#include <sys/uio.h>
#include <unistd.h>

#include "nubo/gpu_backend.h"
#include "nubo/gpu_stream_deps.h"
#include "nubo/gpudump.h"
#include "nubo/nubo_log.h"
#include "nubo/vram_shadow.h"

// Collects GP0 command words as 64-bit items in one queue, decodes them in order and passes the
// work to the Draw_ and VramShadow calls. Packet chains, memory blocks and single words are copied
// in. A flush then runs DispatchPackets over the items and empties the queue. Image transfers
// bypass the queue but flush it first, so that earlier drawing lands before the pixels move.
// Packet memory is checked before it is read, with results remembered for one walk.
// InstallGpuBackend hands these functions to the caller through a table.
static GpuQueue g_queue;

// Ends a chain and carries four zero items, which the decoder steps over as commands with code
// 0x00.
const GpuEndPacket GpuStaticEndPacket = {{NUBO_PTAG_END, 4}, {0, 0, 0, 0}};

struct GpuCommandHookEntry {
    GpuCommandHookFn fn;
    void *user;
};
// Indexed by command byte. The decoder looks here only for codes it does not handle itself, so a
// hook on 0x02 or on a primitive code from 0x20 to 0x7F is stored but not called.
static GpuCommandHookEntry g_hooks[256];

// Decoder state beyond the queue: the last drawing-area corners and mask bits.
static int32_t g_area_x1, g_area_y1, g_area_x2 = 1023, g_area_y2 = 511;
static int32_t g_mask_bits;

// Warnings for unknown commands are logged once per command byte.
static uint64_t g_warned_gp0[4], g_warned_hook[4], g_warned_gp1;

// Each set holds 256 bits in four words, so code must be below 256. Code 0x85 (133) is bit 5 of
// word 2. The bit is set on the first call, and later calls with that code return false.
static bool FirstWarning(uint64_t *set, uint32_t code)
{
    uint64_t bit = 1ull << (code & 63);
    if (set[code >> 6] & bit) return false;
    set[code >> 6] |= bit;
    return true;
}

GpuQueue *GetGpuQueue(void) { return &g_queue; }

// --- memory checks of the game's packets ------------------------------------
//
// A chain is game data: a corrupted link must stop the walk, not crash it. A
// packet must be 8-byte aligned, lie in the user half of the address space and
// be readable. The game's ordering tables and primitives live in the
// program's own static data, whose segments stay mapped for the whole run:
// a packet inside one of them is readable by arithmetic alone. Anywhere
// else readability is asked of the kernel once per page and walk (a small
// cache of pages already seen during the current walk).

// The program's readable load segments, [low, high) in bytes, read once.
// The loader maps whole pages, so each spans its pages; segments whose pages
// meet are merged (most programs end up with one range).
enum { IMAGE_SEGMENTS_MAX = 8 };
static uint64_t g_image_low[IMAGE_SEGMENTS_MAX], g_image_high[IMAGE_SEGMENTS_MAX];
// -1 means the segments have not been read yet. 0 means they were read and none was recorded, so
// checks go on to the page probe.
static int32_t g_image_count = -1;

// Callback for dl_iterate_phdr. Returning 1 ends the iteration after the first object, so shared
// libraries are not added to the ranges.
static int ReadImageSegments(struct dl_phdr_info *info, size_t, void *)
{
    // The first object reported is the program itself.
    const uint64_t page = (uint64_t)sysconf(_SC_PAGESIZE);
    g_image_count = 0;
    for (int i = 0; i < info->dlpi_phnum && g_image_count < IMAGE_SEGMENTS_MAX; ++i) {
        const ElfW(Phdr) &ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD || !(ph.p_flags & PF_R) || ph.p_memsz == 0) continue;
        const uint64_t start = (uint64_t)info->dlpi_addr + ph.p_vaddr;
        // Rounds the start down and the end up to whole pages. With 4096-byte pages, a segment at
        // 0x401234 of 0x100 bytes gives 0x401000 to 0x402000.
        const uint64_t low = start & ~(page - 1), high = (start + ph.p_memsz + page - 1) & ~(page - 1);
        // Load segments come in rising address order.
        if (g_image_count > 0 && low <= g_image_high[g_image_count - 1]) {
            // A segment that ends inside the previous range must not shrink it, so the end moves
            // only upwards.
            if (high > g_image_high[g_image_count - 1]) g_image_high[g_image_count - 1] = high;
            continue;
        }
        g_image_low[g_image_count] = low;
        g_image_high[g_image_count] = high;
        ++g_image_count;
    }
    return 1;
}

// Tests the whole block against one range. The subtraction is unsigned: an address below the
// range's start wraps to a huge value and fails the comparison. The length is compared with the
// room left after the address, so no sum of address and length is needed.
static inline bool InProgramImage(uint64_t a, uint64_t bytes)
{
    if (g_image_count < 0) {
        // Set before the iteration, so the segments are looked up just once even if the callback
        // is not reached.
        g_image_count = 0;
        dl_iterate_phdr(ReadImageSegments, nullptr);
    }
    // The last range (data and zeroed data) first: the tables live there.
    for (int32_t i = g_image_count - 1; i >= 0; --i)
        if (a - g_image_low[i] < g_image_high[i] - g_image_low[i] && bytes <= g_image_high[i] - a) return true;
    return false;
}

enum { PAGE_CACHE_SIZE = 1024 };
static uint64_t g_page_cache[PAGE_CACHE_SIZE];
// The walk in which each slot was filled. A slot counts only while this equals g_walk_gen, so a
// new walk empties the cache without touching its entries.
static uint32_t g_page_cache_gen[PAGE_CACHE_SIZE];
// Starts at 1 because the zeroed generation table would otherwise mark every slot as filled in the
// current walk.
static uint32_t g_walk_gen = 1;
static int32_t g_can_probe = 1;
static pid_t g_pid;
// The two pages seen last: a walk alternates between an ordering table and
// the primitive area.
static uint64_t g_recent[2] = {~0ull, ~0ull};

// Forgets what earlier walks learned about pages, since memory outside the image may have been
// unmapped in between. Call it before the first check of a walk, not between packets, or each
// packet pays for new probes.
static void NewWalk(void)
{
    g_recent[0] = g_recent[1] = ~0ull;
    // When the counter wraps, old slots could match a reused generation number, so the table is
    // cleared and counting restarts at 1.
    if (++g_walk_gen == 0) {
        memset(g_page_cache_gen, 0, sizeof(g_page_cache_gen));
        g_walk_gen = 1;
    }
}

// Takes a page number (address divided by 4096). It tries the two recent pages, then the cache,
// then the kernel. A page that is found moves to the front of the recent pair.
static bool PageReadable(uint64_t page)
{
    if (page == g_recent[0]) return true;
    if (page == g_recent[1]) {
        g_recent[1] = g_recent[0];
        g_recent[0] = page;
        return true;
    }
    // Each page has exactly one slot. Page 0x12345 is mixed with 0x48 to 0x1230D, which gives slot
    // 0x30D. Two pages that share a slot replace each other, which costs a repeated probe but
    // gives no wrong answer, as the page number is compared too.
    uint32_t slot = (uint32_t)(page ^ (page >> 10)) & (PAGE_CACHE_SIZE - 1);
    if (g_page_cache_gen[slot] != g_walk_gen || g_page_cache[slot] != page) {
        if (g_can_probe) {
            if (!g_pid) g_pid = getpid();
            char byte;
            struct iovec local = {&byte, 1};
            struct iovec remote = {(void *)(uintptr_t)(page << 12), 1};
            // Reads one byte of our own process through the kernel. An unmapped page then comes
            // back as EFAULT, where a direct read would raise a signal.
            if (process_vm_readv(g_pid, &local, 1, &remote, 1, 0) != 1) {
                if (errno == EFAULT) return false;
                g_can_probe = 0; // the probe is not available here: rely on the range checks
            }
        }
        g_page_cache[slot] = page;
        g_page_cache_gen[slot] = g_walk_gen;
    }
    g_recent[1] = g_recent[0];
    g_recent[0] = page;
    return true;
}

// Memory outside the program's image, page by page (kept out of line: the
// walks' packets seldom come here).
__attribute__((noinline)) static bool PagesReadable(uint64_t a, uint64_t bytes)
{
    // The length must not be zero, because the last page is found from the last byte. Sixteen
    // bytes at 0x20FF8 end at 0x21007, so pages 0x20 and 0x21 are both checked.
    for (uint64_t page = a >> 12; page <= (a + bytes - 1) >> 12; ++page)
        if (!PageReadable(page)) return false;
    return true;
}

// Runs the cheap arithmetic tests first and asks about pages last. Null fails because addresses
// below 0x10000 are refused. A zero length passes once the address itself is acceptable, and
// lengths above 1 GiB are refused.
static inline bool MemoryReadable(const void *p, uint64_t bytes)
{
    uint64_t a = (uint64_t)(uintptr_t)p;
    if (a < 0x10000 || (a & 7) != 0) return false;
    if (bytes > (1ull << 30) || a + bytes > 0x800000000000ull) return false;
    if (bytes == 0 || InProgramImage(a, bytes)) return true;
    return PagesReadable(a, bytes);
}

// Pass a nonzero new_walk for the first check of a walk and 0 for the following ones, so that they
// share the page cache.
int32_t GpuMemoryReadable(const void *p, uint64_t bytes, int32_t new_walk)
{
    if (new_walk) NewWalk();
    return MemoryReadable(p, bytes) ? 1 : 0;
}

// --- queue ---------------------------------------------------------------------

static void FlushQueue(void)
{
    Draw_TrimPendingLists();
    // An empty queue skips decoding and the buffer flush, but the calls around this block still
    // run on every flush.
    if (g_queue.count > 0) {
        DispatchPackets(g_queue.items, g_queue.count);
        Draw_FlushBuffer();
    }
    InterpQueueFlushed();
    // Cleared only after decoding, which reads the items in place. Callers rely on the count being
    // 0 afterwards to have the full queue free.
    g_queue.count = 0;
}

// Tells whether a body holds 32-bit words or 64-bit items. A primitive code from 0x20 to 0x7F in
// the first word, or a merge marker anywhere in the first count words, means 32-bit. The caller
// must have checked count * 4 bytes as readable, because that much may be scanned.
int32_t GpuPacketIs32Bit(const void *body, uint64_t count)
{
    if (count == 0) return 0;
    const uint32_t *words = (const uint32_t *)body;
    uint32_t code = words[0] >> 24;
    if (code >= 0x20 && code <= 0x7F) return 1;
    for (uint64_t i = 0; i < count; ++i)
        if (words[i] == GPU_MERGE_MARKER) return 1;
    return 0;
}

// Copies a packet body of n elements (n fits behind the queue's count) into
// the queue by the form rule, re-keying the records of each word.
static void CopyBody(void *body, uint32_t n, bool form32)
{
    uint64_t *dst = g_queue.items + g_queue.count;
    if (form32) {
        uint32_t *words = (uint32_t *)body;
        for (uint32_t i = 0; i < n; ++i) {
            // The word is widened with a zero upper half, so both forms look alike to the decoder,
            // which takes the command from the low 32 bits.
            dst[i] = words[i];
            InterpCopyTag(&words[i], &dst[i]);
            Nubo_PgxpCopyPinned(&words[i], (uint32_t *)&dst[i], words[i]);
        }
    } else {
        uint64_t *items = (uint64_t *)body;
        for (uint32_t i = 0; i < n; ++i) {
            dst[i] = items[i];
            InterpCopyTag(&items[i], &dst[i]);
        }
    }
    g_queue.count += (int32_t)n;
}

// Copies each packet of the chain into the queue in link order and leaves it there until a flush.
// If the walk stops at a bad link, packets already copied stay queued and are still drawn.
void GPU_Enqueue(P_TAG *chain)
{
    NewWalk();
    P_TAG *packet = chain;
    // Brent's cycle detection: a chain that comes back to a packet it has
    // passed would never end.
    P_TAG *mark = packet;
    uint64_t power = 1, steps = 0;
    for (;;) {
        // The header has to pass before count and next are read from it.
        if (!MemoryReadable(packet, sizeof(P_TAG))) {
            NUBO_LOG_ONCE(NUBO_LOG_WARN, "packet chain leads to %p outside the game's memory: rest of the chain dropped",
                          (void *)packet);
            return;
        }
        uint64_t n = packet->count;
        uint64_t next = packet->next;
        // Only the body of an oversized packet is dropped. Its link is still followed, so the rest
        // of the chain is drawn.
        if (n > GPU_QUEUE_ITEMS) {
            NUBO_LOG_ONCE(NUBO_LOG_ERROR, "packet 0x%llX long, likely corrupted", (unsigned long long)n);
            NUBO_LOG_ONCE(NUBO_LOG_WARN, "a packet longer than the GPU queue was skipped");
        } else if (n > 0) {
            void *body = packet + 1;
            // The form is not known yet, so the check goes in two steps: n * 4 bytes first, which
            // the form test may read, then n * 8 if the items turn out to be 64-bit. Asking for
            // the larger size at once could reject a 32-bit packet at the end of readable memory.
            bool ok = MemoryReadable(body, n * 4);
            bool form32 = ok && GpuPacketIs32Bit(body, n);
            if (ok && !form32) ok = MemoryReadable(body, n * 8);
            if (!ok) {
                NUBO_LOG_ONCE(NUBO_LOG_WARN, "packet at %p runs outside the game's memory: rest of the chain dropped",
                              (void *)packet);
                return;
            }
            // After the flush the queue is empty, and n was limited to GPU_QUEUE_ITEMS above, so
            // the body fits. Packets are not split across two flushes.
            if ((uint64_t)g_queue.count + n > GPU_QUEUE_ITEMS) {
                if (n > 256) NUBO_LOG_ONCE(NUBO_LOG_ERROR, "packet 0x%X long, likely corrupted", (unsigned)n);
                // A long chain fills the queue every frame on some screens
                // (the result boards): said once, not in every frame.
                NUBO_LOG_ONCE(NUBO_LOG_INFO, "GPU queue full, calling exeque");
                FlushQueue();
            }
            CopyBody(body, (uint32_t)n, form32);
        }
        if (next == NUBO_PTAG_END) return;
        packet = (P_TAG *)(uintptr_t)next;
        ++steps;
        // For a chain A, B, C and back to B, the mark starts at A and moves to B after one step.
        // Two steps later the walk meets B again and stops, with A, B and C queued once. In longer
        // loops some packets may be queued again before the mark is met.
        if (packet == mark) {
            NUBO_LOG_ONCE(NUBO_LOG_WARN, "packet chain loops back to %p: walk stopped", (void *)packet);
            return;
        }
        // The mark moves after 1, 2, 4 and so on steps. Sooner or later it lies inside the loop
        // with a span at least as long as the loop, and then the walk must meet it.
        if (steps == power) {
            mark = packet;
            power <<= 1;
            steps = 0;
        }
    }
}

int32_t GPU_EnqueueOT(P_TAG *chain)
{
    GPU_Enqueue(chain);
    return 0;
}

// Draws a block at once. The first flush draws what was queued earlier, which keeps the order and
// frees the queue; the second draws the block before returning. A refused block returns -1 and
// leaves the queue as it was.
int32_t GPU_WriteBlock(void *body, int32_t count)
{
    if (count <= 0) return 0;
    if (!body || count > GPU_QUEUE_ITEMS) return -1;
    NewWalk();
    bool ok = MemoryReadable(body, (uint64_t)count * 4);
    bool form32 = ok && GpuPacketIs32Bit(body, (uint64_t)count);
    if (ok && !form32) ok = MemoryReadable(body, (uint64_t)count * 8);
    if (!ok) {
        NUBO_LOG_ONCE(NUBO_LOG_WARN, "block at %p lies outside the game's memory: not drawn", body);
        return -1;
    }
    FlushQueue();
    CopyBody(body, (uint32_t)count, form32);
    FlushQueue();
    return 0;
}

// Adds one word without drawing it; it waits for the next flush. A full queue drops the word and
// does not flush, unlike GPU_Enqueue.
extern "C" void Nubo_GpuWriteGP0(uint32_t word)
{
    if (g_queue.count >= GPU_QUEUE_ITEMS) {
        NUBO_LOG_ONCE(NUBO_LOG_WARN, "GPU queue full");
        return;
    }
    g_queue.items[g_queue.count++] = word;
}

int32_t GPU_ExeQue(void)
{
    FlushQueue();
    return 0;
}

// There is no work running in the background to wait for, so syncing means drawing what is queued.
// The argument is ignored.
int32_t GPU_Sync(int32_t)
{
    FlushQueue();
    return 0;
}

// Calls fn immediately and returns its result; nothing is stored for later. The size becomes the
// second argument of fn, while GPU_AddQue2 ignores the size and passes param.
int32_t GPU_AddQue(GpuQueueFn fn, void *arg, int32_t size, uintptr_t)
{
    return fn ? fn(arg, (uintptr_t)(intptr_t)size) : 0;
}

int32_t GPU_AddQue2(GpuQueueFn fn, void *arg, int32_t, uintptr_t param) { return fn ? fn(arg, param) : 0; }

// Links the table backwards, so a walk starts at the last entry. With n = 3 the order is table[2],
// table[1], table[0], end. Every count is 0, so an untouched entry adds nothing to the queue.
int32_t GPU_ClearOTagR(P_TAG *table, int32_t n)
{
    if (!table || n <= 0) return 0;
    for (int32_t i = 1; i < n; ++i) {
        table[i].next = (uint64_t)(uintptr_t)&table[i - 1];
        table[i].count = 0;
    }
    table[0].next = NUBO_PTAG_END;
    table[0].count = 0;
    return 0;
}

// Queues a fill rather than clearing at once. The limits are written back into the caller's
// rectangle. One static packet can serve every call because GPU_Enqueue copies its items before
// returning.
int32_t GPU_ClearRect(RECT *rect, uint32_t colour)
{
    static struct {
        P_TAG tag;
        uint64_t items[4];
    } packet;
    if (!rect) return 0;
    if (rect->w < 0) rect->w = 0;
    if (rect->w > 1023) rect->w = 1023;
    if (rect->h < 0) rect->h = 0;
    if (rect->h > 511) rect->h = 511;
    packet.tag.next = NUBO_PTAG_END;
    packet.tag.count = 4;
    // Turns both mask bits off ahead of the fill, and they stay off until another 0xE6 command.
    packet.items[0] = 0xE6000000u;
    packet.items[1] = 0x02000000u | (colour & 0xFFFFFFu);
    // Going through uint16_t keeps a negative x from spilling into the y half. x = 16 and y = 2
    // give 0x00020010.
    packet.items[2] = ((uint32_t)(uint16_t)rect->y << 16) | (uint16_t)rect->x;
    packet.items[3] = ((uint32_t)(uint16_t)rect->h << 16) | (uint16_t)rect->w;
    GPU_Enqueue(&packet.tag);
    return 0;
}

// --- VRAM transfers ---------------------------------------------------------------

static uint16_t g_bounce[VRAM_WIDTH * VRAM_HEIGHT];

// Moves a rectangle between the buffer and VRAM, wrapping around both edges. A nonzero store reads
// VRAM into the buffer; zero writes the buffer to VRAM. Sizes that are empty or larger than VRAM
// are ignored, not clipped. The buffer holds w pixels per row with no padding.
void TransferVramRect(const RECT *rect, uint16_t *buffer, int32_t store)
{
    if (!rect || !buffer) return;
    int32_t w = rect->w, h = rect->h;
    if (w <= 0 || w > VRAM_WIDTH || h <= 0 || h > VRAM_HEIGHT) return;
    // The second addition and remainder bring negative positions into range: with a width of 1024,
    // x = -16 becomes 1008.
    int32_t x0 = ((rect->x % VRAM_WIDTH) + VRAM_WIDTH) % VRAM_WIDTH;
    int32_t y0 = ((rect->y % VRAM_HEIGHT) + VRAM_HEIGHT) % VRAM_HEIGHT;
    if (x0 + w <= VRAM_WIDTH && y0 + h <= VRAM_HEIGHT) {
        RECT piece = {(int16_t)x0, (int16_t)y0, (int16_t)w, (int16_t)h};
        if (store) {
            Draw_StoreImage(&piece, buffer);
        } else {
            VramShadowWrite(&piece, buffer);
            Draw_LoadImage(&piece, buffer);
        }
        return;
    }
    // Cuts the rectangle where it crosses an edge, into at most four pieces. With a width of 1024,
    // x = 1008 and w = 32 give 16 columns at 1008 and 16 at 0.
    for (int32_t row = 0; row < h;) {
        int32_t y = (y0 + row) % VRAM_HEIGHT;
        int32_t ph = VRAM_HEIGHT - y < h - row ? VRAM_HEIGHT - y : h - row;
        for (int32_t col = 0; col < w;) {
            int32_t x = (x0 + col) % VRAM_WIDTH;
            int32_t pw = VRAM_WIDTH - x < w - col ? VRAM_WIDTH - x : w - col;
            RECT piece = {(int16_t)x, (int16_t)y, (int16_t)pw, (int16_t)ph};
            if (store) {
                Draw_StoreImage(&piece, g_bounce);
                // The piece lies packed in g_bounce with rows of pw pixels, while the buffer's
                // rows are w pixels apart, so it is copied row by row.
                for (int32_t r = 0; r < ph; ++r)
                    memcpy(buffer + (size_t)(row + r) * (size_t)w + (size_t)col, g_bounce + (size_t)r * (size_t)pw,
                           (size_t)pw * sizeof(uint16_t));
            } else {
                // Packs the piece's rows together first, because the write calls get no row
                // stride.
                for (int32_t r = 0; r < ph; ++r)
                    memcpy(g_bounce + (size_t)r * (size_t)pw, buffer + (size_t)(row + r) * (size_t)w + (size_t)col,
                           (size_t)pw * sizeof(uint16_t));
                VramShadowWrite(&piece, g_bounce);
                Draw_LoadImage(&piece, g_bounce);
            }
            col += pw;
        }
        row += ph;
    }
}

static void TransferStart(void)
{
    static const uint64_t kClearCache = 0x01000000u;
    // Queued drawing must reach VRAM before the transfer: a store would otherwise miss it, and a
    // load would be painted over by older commands.
    FlushQueue();
    Draw_ClearTextureCache();
    // The cache clear above did not pass through the decoder, so an equivalent 0x01 command is
    // written to the dump by hand.
    if (GpuDumpIsOpen()) DumpGP0Words(&kClearCache, 1);
}

int32_t GPU_LoadImage(const RECT *rect, const uint16_t *source)
{
    TransferStart();
    // Only what can reach VRAM is recorded, so the record never reads past
    // the pixels that the rectangle can hold.
    if (rect && source && rect->w <= VRAM_WIDTH && rect->h <= VRAM_HEIGHT && GpuDumpIsOpen())
        DumpLoadImage(rect, source);
    TransferVramRect(rect, (uint16_t *)source, 0);
    return 0;
}

int32_t GPU_StoreImage(const RECT *rect, uint16_t *destination)
{
    TransferStart();
    TransferVramRect(rect, destination, 1);
    return 0;
}

// --- decoder ----------------------------------------------------------------------

static void FillRect(uint32_t command, uint32_t position, uint32_t size)
{
    uint8_t red = (uint8_t)command, green = (uint8_t)(command >> 8), blue = (uint8_t)(command >> 16);
    // x is rounded down to a multiple of 16, and the width below is rounded up to one. A position
    // of 0x13 starts at 16, a width of 17 fills 32 columns, and 1023 fills 1024.
    int32_t x = (int32_t)(position & 0x3F0);
    int32_t y = (int32_t)((position >> 16) & 0x1FF);
    int32_t w = (int32_t)(((size & 0x3FF) + 15) & ~15u);
    int32_t h = (int32_t)((size >> 16) & 0x1FF);
    if (w == 0 || h == 0) return;
    for (int32_t row = 0; row < h;) {
        int32_t py = (y + row) % VRAM_HEIGHT;
        int32_t ph = VRAM_HEIGHT - py < h - row ? VRAM_HEIGHT - py : h - row;
        for (int32_t col = 0; col < w;) {
            int32_t px = (x + col) % VRAM_WIDTH;
            int32_t pw = VRAM_WIDTH - px < w - col ? VRAM_WIDTH - px : w - col;
            RECT piece = {(int16_t)px, (int16_t)py, (int16_t)pw, (int16_t)ph};
            Draw_ClearImage(&piece, red, green, blue);
            VramShadowFill(&piece, red, green, blue);
            col += pw;
        }
        row += ph;
    }
}

static void CopyRect(uint32_t source, uint32_t destination, uint32_t size)
{
    int32_t sx = (int32_t)(source & 0x3FF), sy = (int32_t)((source >> 16) & 0x1FF);
    int32_t dx = (int32_t)(destination & 0x3FF), dy = (int32_t)((destination >> 16) & 0x1FF);
    int32_t w = (int32_t)(size & 0x3FF), h = (int32_t)((size >> 16) & 0x1FF);
    // A size field of zero means the full extent here, whereas FillRect draws nothing for it.
    if (w == 0) w = VRAM_WIDTH;
    if (h == 0) h = VRAM_HEIGHT;
    // Copying a rectangle onto itself changes nothing unless bit 0 of the mask setting is on. Then
    // the copy still sets the mask bit in the pixels, so it has to run.
    if (sx == dx && sy == dy && !(g_mask_bits & 1)) return;
    for (int32_t row = 0; row < h;) {
        int32_t ry = (sy + row) % VRAM_HEIGHT, ty = (dy + row) % VRAM_HEIGHT;
        // A piece ends where the source or the destination reaches the edge, whichever comes
        // first. With a height of 512, sy = 500, dy = 10 and h = 20, the first piece has 12 rows
        // and the second 8.
        int32_t room = VRAM_HEIGHT - (ry > ty ? ry : ty);
        int32_t ph = room < h - row ? room : h - row;
        for (int32_t col = 0; col < w;) {
            int32_t rx = (sx + col) % VRAM_WIDTH, tx = (dx + col) % VRAM_WIDTH;
            int32_t croom = VRAM_WIDTH - (rx > tx ? rx : tx);
            int32_t pw = croom < w - col ? croom : w - col;
            RECT piece = {(int16_t)rx, (int16_t)ry, (int16_t)pw, (int16_t)ph};
            Draw_MoveImage(&piece, tx, ty);
            VramShadowCopy(&piece, tx, ty);
            col += pw;
        }
        row += ph;
    }
}

// A command that needs more items than are left: the rest is skipped.
static int32_t Truncated(uint32_t code, int32_t need, int32_t left)
{
    NUBO_LOG_ONCE(NUBO_LOG_WARN, "GP0 command %02X needs %d words, %d left: rest of the queue skipped", code, need,
                  left);
    return left;
}

// Decodes items from first to last. Each round sets used to the number of items the command took,
// at least 1 and at most left, so the loop moves forward and stays inside the array.
void DispatchPackets(uint64_t *items, int32_t count)
{
    if (!items || count <= 0) return;
    int32_t i = 0;
    while (i < count) {
        uint64_t *item = items + i;
        uint32_t word = (uint32_t)*item;
        uint32_t code = word >> 24;
        int32_t left = count - i;
        int32_t used = 1;
        bool dump = true;
        TrackDrawState(word);
        switch (code) {
        case 0x00:
            break;
        case 0x01:
            Draw_ClearTextureCache();
            break;
        case 0x02:
            if (left < 3) {
                used = Truncated(code, 3, left);
                dump = false;
                break;
            }
            used = 3;
            FillRect(word, (uint32_t)item[1], (uint32_t)item[2]);
            break;
        case 0x80:
            if (left < 4) {
                used = Truncated(code, 4, left);
                dump = false;
                break;
            }
            used = 4;
            CopyRect((uint32_t)item[1], (uint32_t)item[2], (uint32_t)item[3]);
            break;
        case 0xA0:
        case 0xC0: {
            // Transfers run only through LoadImage and StoreImage. The command's
            // position and size words (and a load's pixel words) are skipped so
            // that they are never decoded as commands.
            dump = false;
            int64_t need = 3;
            // Only 0xA0 is followed by pixels, and its size word can be read only if three items
            // are left. A 3 by 3 load has 9 pixels in 5 words, so 8 items are skipped. The product
            // needs 64 bits because both sides can reach 65535.
            if (left >= 3 && code == 0xA0) {
                uint32_t size = (uint32_t)item[2];
                int64_t w = size & 0xFFFF, h = size >> 16;
                need += (w * h + 1) / 2;
            }
            NUBO_LOG_ONCE(NUBO_LOG_WARN, "VRAM transfer command %02X in the command stream skipped", code);
            used = need < left ? (int32_t)need : left;
            break;
        }
        case 0xE1: {
            uint16_t low = (uint16_t)word;
            Draw_SetTexPage(&low);
            break;
        }
        case 0xE2:
            Draw_SetTextureWindow(word & 31, (word >> 5) & 31, (word >> 10) & 31, (word >> 15) & 31);
            break;
        case 0xE3:
            // Both corners pack x in bits 0 to 9 and y in bits 10 to 19: 0xE3002010 gives x = 16
            // and y = 8. They are kept here because each primitive passes the full area to the
            // shadow.
            g_area_x1 = (int32_t)(word & 0x3FF);
            g_area_y1 = (int32_t)((word >> 10) & 0x3FF);
            VramShadowAreaChanged();
            Draw_SetDrawAreaTopLeft(g_area_x1, g_area_y1);
            break;
        case 0xE4:
            g_area_x2 = (int32_t)(word & 0x3FF);
            g_area_y2 = (int32_t)((word >> 10) & 0x3FF);
            VramShadowAreaChanged();
            Draw_SetDrawAreaBottomRight(g_area_x2, g_area_y2);
            break;
        case 0xE5:
            // The two 11-bit fields are passed on without sign extension, so an offset of -1
            // arrives as 0x7FF.
            Draw_SetDrawOffset((int32_t)(word & 0x7FF), (int32_t)((word >> 11) & 0x7FF));
            break;
        case 0xE6:
            g_mask_bits = (int32_t)(word & 3);
            Draw_SetMaskBits((int32_t)(word & 1), (int32_t)((word >> 1) & 1));
            break;
        default:
            if (code >= 0x20 && code <= 0x7F) {
                VramShadowPrimitive(g_area_x1, g_area_y1, g_area_x2, g_area_y2);
                used = Draw_PushPrim(item, left);
                // A length of 0 would decode the same item for ever, and one beyond left would
                // make the dump read past the items.
                if (used < 1 || used > left) {
                    NUBO_LOG_ONCE(NUBO_LOG_WARN, "primitive %02X reported %d words of %d: %s", code, used, left,
                                  used < 1 ? "one word used" : "rest of the queue used");
                    used = used < 1 ? 1 : left;
                }
                break;
            }
            // Hooked and unknown commands are kept out of the dump.
            dump = false;
            if (g_hooks[code].fn) {
                int32_t e = g_hooks[code].fn(item, left, g_hooks[code].user);
                // An invalid length from a hook is ignored and used stays 1, so decoding resumes
                // at the next item.
                if (e < 1 || e > left) {
                    if (FirstWarning(g_warned_hook, code))
                        NUBO_LOGW("custom command %02X returned invalid length %d", code, e);
                } else {
                    used = e;
                }
            } else if (FirstWarning(g_warned_gp0, code)) {
                NUBO_LOGW("unsupported command %02X", code);
            }
            break;
        }
        if (dump && GpuDumpIsOpen()) DumpGP0Words(item, used);
        i += used;
    }
}

// --- GP1 -----------------------------------------------------------------------------

extern "C" void Nubo_GpuDisplayCommand(uint32_t word)
{
    // Only six bits select the command, so a command byte of 0x43 acts as 0x03. That is also why
    // one 64-bit word is enough for the warning flags.
    uint32_t cmd = (word >> 24) & 0x3F;
    // Display commands act at once and do not flush the queue, so GP0 items already waiting are
    // drawn after them.
    DumpDisplayCommand(word);
    switch (cmd) {
    case 0x00:
        Draw_ResetGpu();
        ResetDisplay();
        break;
    case 0x01:
    case 0x02:
    case 0x04:
        break;
    case 0x03:
        // Bit 0 set means display off, so it is inverted for the enable call.
        Draw_SetDisplayEnable((word & 1) ? 0 : 1);
        break;
    case 0x05:
        DisplaySetStartY((int32_t)((word >> 10) & 0x3FF));
        Draw_SetDisplayStart((int32_t)(word & 0x3FF), (int32_t)((word >> 10) & 0x3FF));
        break;
    case 0x06:
        Draw_SetHorizontalRange((int32_t)(word & 0xFFF), (int32_t)((word >> 12) & 0xFFF));
        break;
    case 0x07: {
        int32_t first = (int32_t)(word & 0x3FF), last = (int32_t)((word >> 10) & 0x3FF);
        DisplaySetVerticalRange(first, last);
        Draw_SetVerticalRange(first, last);
        break;
    }
    case 0x08:
        // Removes the command byte so that both calls receive just the mode bits.
        word &= 0xFFFFFF;
        DisplaySetMode(word);
        Draw_SetDisplayMode(word);
        break;
    default:
        if (!(g_warned_gp1 & (1ull << cmd))) {
            g_warned_gp1 |= 1ull << cmd;
            NUBO_LOGW("unhandled ctl %02X (%08X)", cmd, word);
        }
        break;
    }
}

// --- command hooks and the table ------------------------------------------------------

extern "C" int32_t Nubo_GpuSetCommandHook(int32_t command, GpuCommandHookFn fn, void *user)
{
    // Replaces whatever hook is there. A null fn removes it and clears the user pointer as well.
    if (command < 0 || command > 255) return -1;
    g_hooks[command].fn = fn;
    g_hooks[command].user = fn ? user : nullptr;
    return 0;
}

// Unlike Nubo_GpuSetCommandHook, it refuses a null fn and will not displace another function.
// Adding the same function again succeeds and updates its user pointer.
extern "C" int32_t Nubo_GpuAddCommandHook(int32_t command, GpuCommandHookFn fn, void *user)
{
    if (command < 0 || command > 255 || !fn) return -1;
    if (g_hooks[command].fn && g_hooks[command].fn != fn) return -1;
    g_hooks[command].fn = fn;
    g_hooks[command].user = user;
    return 0;
}

// The Slot functions adapt the back end to the table's signatures. Those with a pointer and an
// integer carry the colour or the pixel address in the integer.
static int32_t SlotClr(void *rect, uintptr_t colour) { return GPU_ClearRect((RECT *)rect, (uint32_t)colour); }
static int32_t SlotCtl(uint32_t word)
{
    Nubo_GpuDisplayCommand(word);
    return 0;
}
static int32_t SlotCwb(void *body, int32_t count) { return GPU_WriteBlock(body, count); }
static int32_t SlotCwc(void *chain, uintptr_t) { return GPU_EnqueueOT((P_TAG *)chain); }
static int32_t SlotDrs(void *rect, uintptr_t out) { return GPU_StoreImage((const RECT *)rect, (uint16_t *)out); }
static int32_t SlotDws(void *rect, uintptr_t in) { return GPU_LoadImage((const RECT *)rect, (const uint16_t *)in); }
static int32_t SlotZero1(int32_t) { return 0; }
static uint32_t SlotStatus(void) { return 0; }

// Fills in the caller's table, and a null table is ignored. The getctl, param, reset and status
// slots do no work and return 0, so callers can still call them.
void InstallGpuBackend(GpuFunctionTable *table)
{
    if (!table) return;
    table->name = "nubo";
    table->addque = GPU_AddQue;
    table->addque2 = GPU_AddQue2;
    table->clr = SlotClr;
    table->ctl = SlotCtl;
    table->cwb = SlotCwb;
    table->cwc = SlotCwc;
    table->drs = SlotDrs;
    table->dws = SlotDws;
    table->exeque = GPU_ExeQue;
    table->getctl = SlotZero1;
    table->otc = GPU_ClearOTagR;
    table->param = SlotZero1;
    table->reset = SlotZero1;
    table->status = SlotStatus;
    table->sync = GPU_Sync;
}
