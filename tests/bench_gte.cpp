// Throughput of the geometry coprocessor's hot commands and of a whole
// vertex-transform loop as the game's drawers run it.
#include <benchmark/benchmark.h>

#include <vector>

#include "nubo/libgte.h"
#include "nubo/pgxp.h"

namespace {

void SetUpScene()
{
    // Rotation of a few degrees about two axes, camera 2000 units away.
    const uint32_t rt[5] = {0x00C80FF8, 0x0FFB0000, 0xFF380FF8, 0xFF9000C8, 0x0FF8};
    for (uint32_t r = 0; r < 5; r++) Nubo_GteWriteControl(r, rt[r]);
    Nubo_GteWriteControl(5, 40);
    Nubo_GteWriteControl(6, (uint32_t)-30);
    Nubo_GteWriteControl(7, 2000);
    Nubo_GteWriteControl(24, 160u << 16);
    Nubo_GteWriteControl(25, 120u << 16);
    Nubo_GteWriteControl(26, 290);
    Nubo_GteWriteControl(27, 0xEF9E);
    Nubo_GteWriteControl(28, 0x1400000);
    Nubo_GteWriteControl(29, 341);
    Nubo_GteWriteControl(30, 256);
    // lights and colours for the lighting commands
    const uint32_t light[5] = {0x08000800, 0x00000800, 0xF8000000, 0x08000000, 0};
    for (uint32_t r = 0; r < 5; r++) Nubo_GteWriteControl(8 + r, light[r]);
    const uint32_t colour[5] = {0x00001000, 0x08000000, 0x00001000, 0x08000000, 0x1000};
    for (uint32_t r = 0; r < 5; r++) Nubo_GteWriteControl(16 + r, colour[r]);
    Nubo_GteWriteControl(13, 0x200);
    Nubo_GteWriteControl(14, 0x200);
    Nubo_GteWriteControl(15, 0x200);
    Nubo_GteWriteControl(21, 0x800);
    Nubo_GteWriteControl(22, 0x800);
    Nubo_GteWriteControl(23, 0xC00);
    Nubo_GteWriteData(6, 0x30808080);
    Nubo_GteWriteData(8, 1200);
}

void BM_Rtpt(benchmark::State &state)
{
    SetUpScene();
    int i = 0;
    for (auto _ : state) {
        Nubo_GteWriteData(0, (uint32_t)((i & 255) - 128) | 0x00400000u);
        Nubo_GteWriteData(1, (uint32_t)(i & 511));
        Nubo_GteCommand(0x280030);
        benchmark::DoNotOptimize(Nubo_GteReadData(14));
        i++;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Rtpt);

void BM_Ncdt(benchmark::State &state)
{
    SetUpScene();
    Nubo_GteWriteData(0, 0x0A000B00);
    Nubo_GteWriteData(1, 0x0300);
    Nubo_GteWriteData(2, 0xF6000500);
    Nubo_GteWriteData(3, 0x0D00);
    Nubo_GteWriteData(4, 0x00000F00);
    Nubo_GteWriteData(5, 0xFC00);
    for (auto _ : state) {
        Nubo_GteCommand(0xF80416);
        benchmark::DoNotOptimize(Nubo_GteReadData(22));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Ncdt);

// 1,000 vertices: 333 triangles of three (load, RTPT, NCLIP, AVSZ3, store the
// screen words) and one more vertex by RTPS.
void BM_Transform1000Vertices(benchmark::State &state)
{
    SetUpScene();
    std::vector<SVECTOR> verts(1000);
    for (size_t i = 0; i < verts.size(); i++)
        verts[i] = SVECTOR{(int16_t)((i * 37) % 1000 - 500), (int16_t)((i * 91) % 800 - 400),
                           (int16_t)((i * 53) % 1200 - 600), 0};
    std::vector<uint32_t> screen(1000);
    for (auto _ : state) {
        uint32_t visible = 0;
        for (size_t i = 0; i + 2 < verts.size(); i += 3) {
            const uint32_t *w = reinterpret_cast<const uint32_t *>(&verts[i]);
            Nubo_GteLoadData(0, &w[0]);
            Nubo_GteLoadData(1, &w[1]);
            Nubo_GteLoadData(2, &w[2]);
            Nubo_GteLoadData(3, &w[3]);
            Nubo_GteLoadData(4, &w[4]);
            Nubo_GteLoadData(5, &w[5]);
            Nubo_GteCommand(0x280030);
            Nubo_GteCommand(0x1400006);
            visible += (int32_t)Nubo_GteReadData(24) > 0;
            Nubo_GteCommand(0x158002D);
            Nubo_GteStoreData(12, &screen[i]);
            Nubo_GteStoreData(13, &screen[i + 1]);
            Nubo_GteStoreData(14, &screen[i + 2]);
        }
        const uint32_t *last = reinterpret_cast<const uint32_t *>(&verts[999]);
        Nubo_GteLoadData(0, &last[0]);
        Nubo_GteLoadData(1, &last[1]);
        Nubo_GteCommand(0x180001);
        Nubo_GteStoreData(14, &screen[999]);
        benchmark::DoNotOptimize(visible);
        benchmark::DoNotOptimize(screen.data());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Transform1000Vertices);

// The same loop with precise vertices on: each screen word is stored with its
// precise value and copied on into a primitive word.
void BM_Transform1000VerticesPrecise(benchmark::State &state)
{
    Nubo_PgxpSetEnabled(1);
    SetUpScene();
    std::vector<SVECTOR> verts(999);
    for (size_t i = 0; i < verts.size(); i++)
        verts[i] = SVECTOR{(int16_t)((i * 37) % 1000 - 500), (int16_t)((i * 91) % 800 - 400),
                           (int16_t)((i * 53) % 1200 - 600), 0};
    std::vector<uint32_t> screen(999), prims(999);
    for (auto _ : state) {
        Nubo_PgxpBeginFrame();
        for (size_t i = 0; i + 2 < verts.size(); i += 3) {
            const uint32_t *w = reinterpret_cast<const uint32_t *>(&verts[i]);
            for (uint32_t r = 0; r < 6; r++) Nubo_GteLoadData(r, &w[r]);
            Nubo_GteCommand(0x280030);
            for (uint32_t k = 0; k < 3; k++) {
                Nubo_GteStoreData(12 + k, &screen[i + k]);
                prims[i + k] = screen[i + k];
                Nubo_PgxpCopy(&screen[i + k], &prims[i + k], prims[i + k]);
            }
        }
        benchmark::DoNotOptimize(prims.data());
    }
    state.SetItemsProcessed(state.iterations() * 999);
    Nubo_PgxpSetEnabled(0);
}
BENCHMARK(BM_Transform1000VerticesPrecise);

} // namespace
