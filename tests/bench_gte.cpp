// Throughput of the geometry coprocessor's hot commands on varied inputs and
// of a whole vertex-transform loop as the game's drawers run it, with precise
// vertices off and on.
#include <benchmark/benchmark.h>

#include <math.h>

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

// Varied inputs, made before the timed loops.
struct Inputs {
    std::vector<SVECTOR> vertices;  // within a 1,000-unit box
    std::vector<SVECTOR> normals;   // unit normals (4096) in spread directions
    std::vector<uint32_t> screen;   // packed screen points
};

const Inputs &MakeInputs()
{
    static Inputs in;
    if (!in.vertices.empty()) return in;
    uint32_t x = 12345;
    auto next = [&x]() {
        x = x * 1103515245u + 12345u;
        return (int32_t)(x >> 16);
    };
    for (int i = 0; i < 3072; i++) {
        in.vertices.push_back(
            SVECTOR{(int16_t)(next() % 1000 - 500), (int16_t)(next() % 800 - 400), (int16_t)(next() % 1200 - 600), 0});
        // A direction on the unit sphere from two angles (4096 = a turn).
        int32_t a = next() % 4096, b = next() % 2048 - 1024;
        double ang_a = a * 6.283185307179586 / 4096, ang_b = b * 6.283185307179586 / 4096;
        in.normals.push_back(SVECTOR{(int16_t)(4096 * cos(ang_b) * cos(ang_a)), (int16_t)(4096 * cos(ang_b) * sin(ang_a)),
                                     (int16_t)(4096 * sin(ang_b)), 0});
        in.screen.push_back((uint32_t)(next() % 400 - 40) << 16 | ((uint32_t)(next() % 480 - 80) & 0xFFFF));
    }
    return in;
}

void LoadTriple(const SVECTOR *v)
{
    const uint32_t *w = reinterpret_cast<const uint32_t *>(v);
    for (uint32_t r = 0; r < 6; r++) Nubo_GteLoadData(r, &w[r]);
}

// RTPT on three new vertices each time: all three loaded, all three screen
// words read back.
void BM_Rtpt(benchmark::State &state)
{
    SetUpScene();
    const Inputs &in = MakeInputs();
    size_t i = 0;
    for (auto _ : state) {
        LoadTriple(&in.vertices[i]);
        Nubo_GteCommand(0x280030);
        benchmark::DoNotOptimize(Nubo_GteReadData(12));
        benchmark::DoNotOptimize(Nubo_GteReadData(13));
        benchmark::DoNotOptimize(Nubo_GteReadData(14));
        i = i + 3 == in.vertices.size() ? 0 : i + 3;
    }
    state.counters["commands/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    state.counters["vertices/s"] = benchmark::Counter(3.0 * (double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Rtpt);

// NCDT on three new normals each time (sf and lm set, as the game issues it).
void BM_Ncdt(benchmark::State &state)
{
    SetUpScene();
    const Inputs &in = MakeInputs();
    size_t i = 0;
    for (auto _ : state) {
        LoadTriple(&in.normals[i]);
        Nubo_GteCommand(0xF80416);
        benchmark::DoNotOptimize(Nubo_GteReadData(22));
        i = i + 3 == in.normals.size() ? 0 : i + 3;
    }
    state.counters["commands/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    state.counters["vertices/s"] = benchmark::Counter(3.0 * (double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Ncdt);

// NCLIP on three new screen points each time.
void BM_Nclip(benchmark::State &state)
{
    SetUpScene();
    const Inputs &in = MakeInputs();
    size_t i = 0;
    for (auto _ : state) {
        Nubo_GteLoadData(12, &in.screen[i]);
        Nubo_GteLoadData(13, &in.screen[i + 1]);
        Nubo_GteLoadData(14, &in.screen[i + 2]);
        Nubo_GteCommand(0x1400006);
        benchmark::DoNotOptimize(Nubo_GteReadData(24));
        i = i + 3 == in.screen.size() ? 0 : i + 3;
    }
    state.counters["commands/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Nclip);

// 999 vertices as the game's drawers transform them: per triangle of three
// load, RTPT, NCLIP, AVSZ3, store the screen words and copy each into a
// primitive word with the precise-vertex copy hook (which does nothing while
// precise vertices are off). A new precise-vertex frame each round.
void TransformLoop(benchmark::State &state, bool precise)
{
    Nubo_PgxpSetEnabled(precise ? 1 : 0);
    SetUpScene();
    const Inputs &in = MakeInputs();
    std::vector<uint32_t> screen(999), prims(999);
    for (auto _ : state) {
        Nubo_PgxpBeginFrame();
        uint32_t visible = 0;
        for (size_t i = 0; i + 2 < screen.size(); i += 3) {
            LoadTriple(&in.vertices[i]);
            Nubo_GteCommand(0x280030);
            Nubo_GteCommand(0x1400006);
            visible += (int32_t)Nubo_GteReadData(24) > 0;
            Nubo_GteCommand(0x158002D);
            for (uint32_t k = 0; k < 3; k++) {
                Nubo_GteStoreData(12 + k, &screen[i + k]);
                prims[i + k] = screen[i + k];
                Nubo_PgxpCopy(&screen[i + k], &prims[i + k], prims[i + k]);
            }
        }
        benchmark::DoNotOptimize(visible);
        benchmark::DoNotOptimize(prims.data());
    }
    state.SetItemsProcessed(state.iterations() * 999);
    Nubo_PgxpSetEnabled(0);
}

void BM_Transform1000Vertices(benchmark::State &state) { TransformLoop(state, false); }
void BM_Transform1000VerticesPrecise(benchmark::State &state) { TransformLoop(state, true); }
BENCHMARK(BM_Transform1000Vertices);
BENCHMARK(BM_Transform1000VerticesPrecise);

} // namespace
