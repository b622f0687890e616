// CPU rasterizer throughput: megapixels a second for triangles of each kind
// and a typical frame of a few thousand mixed primitives.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "platform/sdl3_software.h"

namespace {

uint32_t Pos(int x, int y) {
    return (uint32_t)(x & 0x7FF) | (uint32_t)(y & 0x7FF) << 16;
}

void SetUpTextures() {
    Software_Init();
    uint16_t *v = Software_GetVram();
    for (int y = 0; y < 256; y++)
        for (int x = 512; x < 1024; x++)
            v[y * 1024 + x] = (uint16_t)((x * 37 + y * 11) | 1);
    for (int i = 0; i < 256; i++)
        v[480 * 1024 + i] = (uint16_t)(i * 129 + 1);
}

// Half of a 64 x 64 square: 2,048 pixels a triangle.
constexpr int kTriPixels = 64 * 64 / 2;

std::vector<uint64_t> Triangle(uint32_t cmd, int x, int y) {
    bool gouraud = cmd & 0x10, textured = cmd & 0x04;
    uint32_t clut = 480 << 6;
    std::vector<uint64_t> w;
    w.push_back(cmd << 24 | 0x808080);
    int vx[3] = {x, x + 64, x}, vy[3] = {y, y, y + 64};
    int us[3] = {0, 63, 0}, vs[3] = {0, 0, 63};
    for (int i = 0; i < 3; i++) {
        if (gouraud && i)
            w.push_back(0x40C080u + (uint32_t)i * 0x101010);
        w.push_back(Pos(vx[i], vy[i]));
        if (textured)
            w.push_back((uint32_t)us[i] | (uint32_t)vs[i] << 8 | (i == 0 ? clut : 0) << 16);
    }
    return w;
}

void RunTriangles(benchmark::State &state, uint32_t cmd, uint32_t page_depth, uint32_t semi_mode) {
    SetUpTextures();
    // The page word of vertex 1 (page x 8 = column 512, depth, semi mode).
    size_t page_item = (cmd & 0x10) ? 5 : 4;
    uint32_t page = 8 | semi_mode << 5 | page_depth << 7;
    Software_SetTexPage(semi_mode << 5 | 0x200);
    int n = 0;
    for (auto _ : state) {
        int x = (n * 67) % 900, y = (n * 29) % 440;
        std::vector<uint64_t> t = Triangle(cmd, x, y);
        if (cmd & 0x04)
            t[page_item] = (t[page_item] & 0xFFFF) | (uint64_t)page << 16;
        benchmark::DoNotOptimize(Software_PushPrim(t.data(), (int32_t)t.size()));
        n++;
    }
    state.counters["Mpixels/s"] =
        benchmark::Counter((double)state.iterations() * kTriPixels / 1e6, benchmark::Counter::kIsRate);
}

void BM_FlatTriangle(benchmark::State &s) { RunTriangles(s, 0x20, 0, 0); }
void BM_GouraudTriangle(benchmark::State &s) { RunTriangles(s, 0x30, 0, 0); }
void BM_Textured4Bit(benchmark::State &s) { RunTriangles(s, 0x24, 0, 0); }
void BM_Textured8Bit(benchmark::State &s) { RunTriangles(s, 0x24, 1, 0); }
void BM_Textured15Bit(benchmark::State &s) { RunTriangles(s, 0x24, 2, 0); }
void BM_SemiTransparentFlat(benchmark::State &s) { RunTriangles(s, 0x22, 0, 1); }
void BM_SemiTransparentTextured(benchmark::State &s) { RunTriangles(s, 0x36, 2, 0); }
BENCHMARK(BM_FlatTriangle);
BENCHMARK(BM_GouraudTriangle);
BENCHMARK(BM_Textured4Bit);
BENCHMARK(BM_Textured8Bit);
BENCHMARK(BM_Textured15Bit);
BENCHMARK(BM_SemiTransparentFlat);
BENCHMARK(BM_SemiTransparentTextured);

// A frame: 3,000 primitives of a racing scene's mix, mostly small textured
// polygons, some shaded ones, sprites, a few lines and a background fill.
void BM_TypicalFrame(benchmark::State &state) {
    SetUpTextures();
    std::mt19937 rng(42);
    std::vector<std::vector<uint64_t>> prims;
    int64_t pixels_estimate = 320 * 240;
    for (int i = 0; i < 3000; i++) {
        int x = (int)(rng() % 300), y = (int)(rng() % 220);
        int s = 4 + (int)(rng() % 20);
        uint32_t pick = rng() % 10;
        std::vector<uint64_t> p;
        if (pick < 5) {  // textured gouraud quad, 4- or 8-bit
            uint32_t page = 8 | (uint32_t)(rng() % 2) << 7;
            p = {0x3C808080u, Pos(x, y), 0x01000000u | 480u << 22, 0x707070, Pos(x + s, y), 0x1F00u | page << 16,
                 0x909090, Pos(x, y + s), 0x001Fu, 0x606060, Pos(x + s, y + s), 0x1F1Fu};
            pixels_estimate += s * s;
        } else if (pick < 8) {  // shaded triangle
            p = {0x30FF0000u, Pos(x, y), 0x0000FF00, Pos(x + s, y + s / 2), 0x000000FF, Pos(x + s / 3, y + s)};
            pixels_estimate += s * s / 2;
        } else if (pick < 9) {  // 16 x 16 sprite
            p = {0x7C808080u, Pos(x, y), 480u << 22};
            pixels_estimate += 256;
        } else {  // line
            p = {0x40FFFFFFu, Pos(x, y), Pos(x + s * 2, y + s)};
            pixels_estimate += 2 * s;
        }
        prims.push_back(p);
    }
    RECT screen = {0, 0, 320, 240};
    for (auto _ : state) {
        Software_ClearImage(&screen, 0, 0, 64);
        for (auto &p : prims)
            Software_PushPrim(p.data(), (int32_t)p.size());
    }
    state.counters["frames/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    state.counters["Mpixels/s"] =
        benchmark::Counter((double)state.iterations() * pixels_estimate / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TypicalFrame);

} // namespace
