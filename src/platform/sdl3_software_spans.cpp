// The CPU rasterizer's row drawers (see sdl3_software_spans.h). Eight pixels
// a step with SSE2, sixteen with AVX2 when the CPU has it: texel addresses
// are worked out in 32-bit lanes (through the texture window) and the texels
// fetched one by one (through the CLUT cache), then colour, modulation,
// dithering, blending and the mask rules run on all pixels of the step in
// 16-bit lanes, and the row is written back through a lane mask (pixels past
// the span, transparent texels and masked pixels keep their value).
#include "platform/sdl3_software_spans.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#if defined(__SSE2__) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define KV_ROWS_HAVE_WIDE 1
#endif

namespace {

#if defined(__SSE2__)

constexpr int8_t kDither[4][4] = {
    {-4, 0, -3, 1},
    {2, -2, 3, -1},
    {-3, 1, -4, 0},
    {3, -1, 2, -2},
};

// Dither values of sixteen pixels from column phase p on dither row r.
struct DitherLanes {
    alignas(32) int16_t v[4][4][16];
};

constexpr DitherLanes MakeDitherLanes() {
    DitherLanes d{};
    for (int r = 0; r < 4; r++)
        for (int p = 0; p < 4; p++)
            for (int k = 0; k < 16; k++)
                d.v[r][p][k] = kDither[r][(p + k) & 3];
    return d;
}

constexpr DitherLanes kDitherLanes = MakeDitherLanes();

namespace narrow {
#include "platform/sdl3_software_rows.inc"
} // namespace narrow

#if defined(KV_ROWS_HAVE_WIDE)
#define KV_ROWS_WIDE 1
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace wide {
#include "platform/sdl3_software_rows.inc"
} // namespace wide
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#undef KV_ROWS_WIDE

bool CpuHasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

const bool g_has_avx2 = CpuHasAvx2();
#else
const bool g_has_avx2 = false;
#endif

bool g_wide_allowed = true;

#endif

} // namespace

void SoftwareRowsAllowWide(bool allow) {
#if defined(__SSE2__)
    g_wide_allowed = allow;
#else
    (void)allow;
#endif
}

bool SoftwareRowsWide(void) {
#if defined(__SSE2__)
    return g_has_avx2 && g_wide_allowed;
#else
    return false;
#endif
}

SoftwareRowsFn SoftwareRowsFor(int depth, bool raw, bool gouraud, bool dither, bool plain) {
#if defined(KV_ROWS_HAVE_WIDE)
    if (SoftwareRowsWide())
        return wide::RowsFor(depth, raw, gouraud, dither, plain);
#endif
#if defined(__SSE2__)
    return narrow::RowsFor(depth, raw, gouraud, dither, plain);
#else
    (void)depth, (void)raw, (void)gouraud, (void)dither, (void)plain;
    return nullptr;
#endif
}
