// Throughput of the GPU command stream for a game-sized frame: two ordering
// tables of 704 entries with 10,000 primitives of mixed shapes linked in,
// copied into the queue and decoded into a renderer that only counts; the
// packets on the heap and in static data (where the walk's memory checks
// differ).
#include <benchmark/benchmark.h>
#include <string.h>

#include <vector>

#include "nubo/gpu_backend.h"
#include "nubo/libgpu_backend.h"

static int64_t g_prims;

void Draw_TrimPendingLists(void) {}
void Draw_FlushBuffer(void) {}
int32_t Draw_PushPrim(uint64_t *items, int32_t left)
{
    uint32_t code = (uint32_t)items[0] >> 24;
    int32_t n = code < 0x40 ? ((code & 0x08) ? 5 : 4) : 3;
    ++g_prims;
    return n < left ? n : left;
}
void Draw_ClearTextureCache(void) {}
void Draw_SetTexPage(const uint16_t *) {}
uint32_t Draw_SetTextureWindow(uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
void Draw_SetDrawAreaTopLeft(int32_t, int32_t) {}
void Draw_SetDrawAreaBottomRight(int32_t, int32_t) {}
void Draw_SetDrawOffset(int32_t, int32_t) {}
void Draw_SetMaskBits(int32_t, int32_t) {}
void Draw_ClearImage(const RECT *, uint8_t, uint8_t, uint8_t) {}
void Draw_MoveImage(const RECT *, int32_t, int32_t) {}
void Draw_LoadImage(const RECT *, const uint16_t *) {}
void Draw_StoreImage(const RECT *, uint16_t *) {}
void Draw_ResetGpu(void) {}
void Draw_SetDisplayEnable(int32_t) {}
void Draw_SetDisplayStart(int32_t, int32_t) {}
void Draw_SetHorizontalRange(int32_t, int32_t) {}
void Draw_SetVerticalRange(int32_t, int32_t) {}
void Draw_SetDisplayMode(uint32_t) {}
int32_t Draw_SetDisplaySize(int32_t, int32_t) { return 0; }
extern "C" void Nubo_PgxpCopyPinned(uint32_t *, uint32_t *, uint32_t) {}
extern "C" uint64_t Nubo_KernelNowUs(void) { return 0; }
extern "C" void Nubo_AudioRetimeField(int32_t, int32_t, int32_t, int32_t) {}
extern "C" void Nubo_AudioSetPal(int32_t) {}

// Two tables of `entries` entries at ot and `prims` primitives at area.
static void FrameOfPackets(benchmark::State &state, P_TAG *ot, uint64_t *area, int prims)
{
    const int entries = 704;
    for (auto _ : state) {
        for (int t = 0; t < 2; ++t) {
            GPU_ClearOTagR(&ot[(size_t)t * entries], entries);
            ot[(size_t)t * entries].next = (uint64_t)(uintptr_t)&GpuStaticEndPacket;
        }
        // Link the primitives (32 bytes each: polygons of 3 or 4 vertices, or a line).
        for (int i = 0; i < prims; ++i) {
            P_TAG *p = (P_TAG *)&area[(size_t)i * 4];
            uint32_t *w = (uint32_t *)(p + 1);
            uint32_t code = i % 3 == 0 ? 0x20 : i % 3 == 1 ? 0x28 : 0x40;
            p->count = code == 0x28 ? 5 : code == 0x20 ? 4 : 3;
            w[0] = code << 24;
            for (int k = 1; k < 4; ++k) w[k] = (uint32_t)(i * 7 + k);
            P_TAG *entry = &ot[(size_t)(i & 1) * entries + (size_t)(i % entries)];
            p->next = entry->next;
            entry->next = (uint64_t)(uintptr_t)p;
        }
        GPU_Enqueue(&ot[entries - 1]);
        GPU_Enqueue(&ot[2 * entries - 1]);
        GPU_ExeQue();
    }
    state.SetItemsProcessed(state.iterations() * prims);
}

// The tables and primitives on the heap: each walk asks the kernel about
// every page it meets.
static void BM_FrameOfPackets(benchmark::State &state)
{
    const int prims = (int)state.range(0);
    std::vector<P_TAG> ot(2 * 704);
    std::vector<uint64_t> area((size_t)prims * 4);
    FrameOfPackets(state, ot.data(), area.data(), prims);
}
BENCHMARK(BM_FrameOfPackets)->Arg(2000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The tables and primitives in static data, as the game keeps them.
static void BM_FrameOfPacketsInStaticData(benchmark::State &state)
{
    static P_TAG ot[2 * 704];
    static uint64_t area[10000 * 4];
    FrameOfPackets(state, ot, area, (int)state.range(0));
}
BENCHMARK(BM_FrameOfPacketsInStaticData)->Arg(2000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The memory checks alone, as one walk makes them: a packet header each for
// 10,000 packets of 32 bytes, on the heap and in static data.
static void ReadabilityWalk(benchmark::State &state, const uint64_t *area)
{
    const int packets = 10000;
    for (auto _ : state) {
        int32_t readable = 0;
        for (int i = 0; i < packets; ++i) readable += GpuMemoryReadable(&area[(size_t)i * 4], sizeof(P_TAG), i == 0);
        benchmark::DoNotOptimize(readable);
    }
    state.SetItemsProcessed(state.iterations() * packets);
}
static void BM_ReadabilityWalkOnTheHeap(benchmark::State &state)
{
    std::vector<uint64_t> area(10000 * 4);
    ReadabilityWalk(state, area.data());
}
BENCHMARK(BM_ReadabilityWalkOnTheHeap)->Unit(benchmark::kMicrosecond);
static void BM_ReadabilityWalkInStaticData(benchmark::State &state)
{
    static uint64_t area[10000 * 4];
    ReadabilityWalk(state, area);
}
BENCHMARK(BM_ReadabilityWalkInStaticData)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
