// CPU rasterizer throughput: megapixels a second for primitives of each kind,
// counted as the pixels they really write, and whole frames of a few thousand
// mixed primitives. The packets are built before the timed loop.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "platform/sdl3_software.h"
#include "platform/sdl3_software_spans.h"
#include "race_frame.h"

namespace {

using kvtest::Packets;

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

// 64 packets of one command at places spread over 320 x 240 (so that the
// pixels can be counted there): a triangle is half of a 64 x 64 square, a
// quad the whole square, a sprite 16 x 16.
Packets Spread(uint32_t cmd, uint32_t page) {
    bool gouraud = cmd & 0x10, textured = cmd & 0x04, quad = cmd & 0x08;
    uint32_t clut = 480 << 6;
    Packets p;
    for (int n = 0; n < 64; n++) {
        int x = (n * 67) % 256, y = (n * 29) % 176;
        p.starts.push_back((uint32_t)p.items.size());
        if ((cmd & 0xE0) == 0x60) {
            p.items.push_back(cmd << 24 | 0x808080);
            p.items.push_back(Pos(x, y));
            p.items.push_back((uint32_t)(n & 63) | clut << 16);
            continue;
        }
        p.items.push_back(cmd << 24 | 0x808080);
        int vx[4] = {x, x + 64, x, x + 64}, vy[4] = {y, y, y + 64, y + 64};
        int us[4] = {0, 63, 0, 63}, vs[4] = {0, 0, 63, 63};
        for (int i = 0; i < (quad ? 4 : 3); i++) {
            if (gouraud && i)
                p.items.push_back(0x40C080u + (uint32_t)i * 0x101010);
            p.items.push_back(Pos(vx[i], vy[i]));
            uint32_t high = i == 0 ? clut : (i == 1 ? page : 0);
            if (textured)
                p.items.push_back((uint32_t)us[i] | (uint32_t)vs[i] << 8 | high << 16);
        }
    }
    p.starts.push_back((uint32_t)p.items.size());
    return p;
}

// Draws the packets round after round with the draw mode word `draw_mode`
// (page 8, dither on, the semi mode in bits 5-6) and, for textured packets,
// the page word of the given depth.
void RunPackets(benchmark::State &state, uint32_t cmd, uint32_t page_depth, uint32_t semi_mode, bool check_mask) {
    SetUpTextures();
    uint32_t page = 8 | semi_mode << 5 | page_depth << 7;
    Packets p = Spread(cmd, page);
    Software_SetTexPage(page | 0x200);
    Software_SetMaskBits(0, check_mask);
    int64_t pixels = kvtest::PixelsWritten(p, 320, 240);
    Software_SetTexPage(page | 0x200);
    Software_SetMaskBits(0, check_mask);
    const size_t packets = p.starts.size() - 1;
    size_t n = 0;
    for (auto _ : state) {
        const uint64_t *items = p.items.data() + p.starts[n];
        benchmark::DoNotOptimize(Software_PushPrim(items, (int32_t)(p.starts[n + 1] - p.starts[n])));
        n = n + 1 == packets ? 0 : n + 1;
    }
    state.counters["pixels"] = (double)pixels / (double)packets;
    state.counters["Mpixels/s"] = benchmark::Counter((double)state.iterations() * (double)pixels / (double)packets / 1e6,
                                                     benchmark::Counter::kIsRate);
}

void BM_FlatTriangle(benchmark::State &s) { RunPackets(s, 0x20, 0, 0, false); }
void BM_FlatTriangleCheckMask(benchmark::State &s) { RunPackets(s, 0x20, 0, 0, true); }
void BM_GouraudTriangle(benchmark::State &s) { RunPackets(s, 0x30, 0, 0, false); }
void BM_Textured4Bit(benchmark::State &s) { RunPackets(s, 0x24, 0, 0, false); }
void BM_Textured8Bit(benchmark::State &s) { RunPackets(s, 0x24, 1, 0, false); }
void BM_Textured15Bit(benchmark::State &s) { RunPackets(s, 0x24, 2, 0, false); }
void BM_TexturedRaw4Bit(benchmark::State &s) { RunPackets(s, 0x25, 0, 0, false); }
void BM_SemiTransparentFlat(benchmark::State &s) { RunPackets(s, 0x22, 0, 1, false); }
void BM_SemiTransparentTextured(benchmark::State &s) { RunPackets(s, 0x36, 2, 0, false); }
void BM_TexturedGouraudQuad4Bit(benchmark::State &s) { RunPackets(s, 0x3C, 0, 0, false); }
void BM_Sprite16(benchmark::State &s) { RunPackets(s, 0x7C, 0, 0, false); }
BENCHMARK(BM_FlatTriangle);
BENCHMARK(BM_FlatTriangleCheckMask);
BENCHMARK(BM_GouraudTriangle);
BENCHMARK(BM_Textured4Bit);
BENCHMARK(BM_Textured8Bit);
BENCHMARK(BM_Textured15Bit);
BENCHMARK(BM_TexturedRaw4Bit);
BENCHMARK(BM_SemiTransparentFlat);
BENCHMARK(BM_SemiTransparentTextured);
BENCHMARK(BM_TexturedGouraudQuad4Bit);
BENCHMARK(BM_Sprite16);

// A frame: 3,000 primitives of a racing scene's mix, mostly small textured
// polygons, some shaded ones, sprites, a few lines and a background fill.
void BM_TypicalFrame(benchmark::State &state) {
    SetUpTextures();
    std::mt19937 rng(42);
    Packets frame;
    for (int i = 0; i < 3000; i++) {
        int x = (int)(rng() % 300), y = (int)(rng() % 220);
        int s = 4 + (int)(rng() % 20);
        uint32_t pick = rng() % 10;
        std::vector<uint64_t> p;
        if (pick < 5) {  // textured gouraud quad, 4- or 8-bit
            uint32_t page = 8 | (uint32_t)(rng() % 2) << 7;
            p = {0x3C808080u, Pos(x, y), 0x01000000u | 480u << 22, 0x707070, Pos(x + s, y), 0x1F00u | page << 16,
                 0x909090, Pos(x, y + s), 0x001Fu, 0x606060, Pos(x + s, y + s), 0x1F1Fu};
        } else if (pick < 8) {  // shaded triangle
            p = {0x30FF0000u, Pos(x, y), 0x0000FF00, Pos(x + s, y + s / 2), 0x000000FF, Pos(x + s / 3, y + s)};
        } else if (pick < 9) {  // 16 x 16 sprite
            p = {0x7C808080u, Pos(x, y), 480u << 22};
        } else {  // line
            p = {0x40FFFFFFu, Pos(x, y), Pos(x + s * 2, y + s)};
        }
        frame.starts.push_back((uint32_t)frame.items.size());
        frame.items.insert(frame.items.end(), p.begin(), p.end());
    }
    frame.starts.push_back((uint32_t)frame.items.size());
    int64_t pixels = 320 * 240 + kvtest::PixelsWritten(frame, 320, 240);
    RECT screen = {0, 0, 320, 240};
    const size_t packets = frame.starts.size() - 1;
    for (auto _ : state) {
        Software_ClearImage(&screen, 0, 0, 64);
        for (size_t n = 0; n < packets; n++)
            Software_PushPrim(frame.items.data() + frame.starts[n], (int32_t)(frame.starts[n + 1] - frame.starts[n]));
    }
    state.counters["pixels"] = (double)pixels;
    state.counters["frames/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    state.counters["Mpixels/s"] =
        benchmark::Counter((double)state.iterations() * (double)pixels / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TypicalFrame);

// The race-like frame of 4,000 primitives at x1 (see race_frame.h).
void BM_RaceFrame(benchmark::State &state) {
    kvtest::RaceFrameSetUp(1);
    Packets frame = kvtest::RaceFrameBuild(1);
    int64_t pixels = kvtest::RaceFramePixels(frame);
    for (auto _ : state) {
        kvtest::RaceFrameDraw(frame);
        benchmark::DoNotOptimize(Software_GetVram()[0]);
    }
    state.counters["pixels"] = (double)pixels;
    state.counters["frames/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
    state.counters["Mpixels/s"] =
        benchmark::Counter((double)state.iterations() * (double)pixels / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RaceFrame);

// The same frame with the row drawers of one level (3 AVX-512, 2 AVX2, 1
// SSE2, 0 pixel by pixel; a level the CPU lacks runs as the highest it has),
// so that the levels compare in one run.
void BM_RaceFrameAtLevel(benchmark::State &state) {
    int level = SoftwareRowsSetLevel((int)state.range(0));
    kvtest::RaceFrameSetUp(1);
    Packets frame = kvtest::RaceFrameBuild(1);
    for (auto _ : state) {
        kvtest::RaceFrameDraw(frame);
        benchmark::DoNotOptimize(Software_GetVram()[0]);
    }
    SoftwareRowsSetLevel(3);
    state.counters["level"] = level;
}
BENCHMARK(BM_RaceFrameAtLevel)->Arg(3)->Arg(2)->Arg(1);

} // namespace
