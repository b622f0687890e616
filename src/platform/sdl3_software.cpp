// CPU rasterizer: the console GPU's drawing rules on a CPU copy of VRAM.
//
// Coordinates: vertex words carry signed 11-bit x and y. Polygons and lines
// take them as signed 11-bit values first, add the drawing offset in full
// precision (no second wrap, also not while a line is stepped), and clip
// every pixel to the drawing area, so a vertex pushed past the 11-bit range
// by the offset is clipped away instead of reappearing on the other side.
// Rectangles alone wrap their position to signed 11 bits after the offset
// is added, as the console places sprites. The GPU path follows the same
// rules.
#include "platform/sdl3_software.h"

#include <string.h>

#include <SDL3/SDL.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define KV_WIDE_SETUP 1
#endif

#include "nubo/nubo_log.h"
#include "platform/sdl3_software_spans.h"
#include "platform/sdl3_widescreen.h"
#include "platform/video_config.h"

namespace {

constexpr int kW = SOFTWARE_VRAM_WIDTH;
constexpr int kH = SOFTWARE_VRAM_HEIGHT;

struct SoftwareState {
    uint16_t draw_mode;  // bits 0-3 page x, 4 page y, 5-6 semi mode, 7-8 depth
    int32_t dither;      // E1 bit 9
    uint8_t and_u, and_v, or_u, or_v;
    int32_t area_left, area_top, area_right, area_bottom;
    int32_t offset_x, offset_y;
    int32_t scale_first, scale_second;
    int32_t set_mask, check_mask;
    alignas(64) uint16_t clut[256];  // aligned: copied in whole vectors
    int32_t clut_word;   // -1 = none cached
    int32_t clut_256;    // 1 when all 256 entries were loaded
};

// Eight pixels of padding after the last row: span drawers read and write
// back up to seven pixels past a span's end.
alignas(64) uint16_t g_vram[kW * kH + 8];
SoftwareState g_sw;

const int8_t kDither[4][4] = {
    {-4, 0, -3, 1},
    {2, -2, 3, -1},
    {-3, 1, -4, 0},
    {3, -1, 2, -2},
};

inline int32_t SignExtend11(uint32_t v) {
    return (int32_t)((v & 0x7FF) ^ 0x400) - 0x400;
}

inline int32_t Clamp(int32_t v, int32_t lo, int32_t hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

void ForgetClut() {
    g_sw.clut_word = -1;
    g_sw.clut_256 = 0;
}

void InitialState() {
    g_sw.draw_mode = 0;
    g_sw.dither = 0;
    g_sw.and_u = g_sw.and_v = 0xFF;
    g_sw.or_u = g_sw.or_v = 0;
    g_sw.area_left = g_sw.area_top = 0;
    g_sw.area_right = kW - 1;
    g_sw.area_bottom = kH - 1;
    g_sw.offset_x = g_sw.offset_y = 0;
    g_sw.set_mask = g_sw.check_mask = 0;
    ForgetClut();
}

// Applies the horizontal scale pair to an x coordinate or a width. The result
// is kept within +-65536 (far outside VRAM) so that any pair, however large,
// leaves room for the offset and the primitive's own arithmetic.
inline int32_t ScaleX(int32_t x) {
    if (g_sw.scale_first == g_sw.scale_second)
        return x;
    int64_t v = (int64_t)x * g_sw.scale_second / g_sw.scale_first;
    return (int32_t)(v < -65536 ? -65536 : (v > 65536 ? 65536 : v));
}

#if defined(__SSE2__)
template <int kWords>
inline void CopyWords(uint16_t *to, const uint16_t *from) {
#pragma GCC unroll 32
    for (int i = 0; i < kWords; i += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + i), _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i)));
}
#endif

// Brings the CLUT cache up to date for a page of depth 0 (4-bit) or 1 (8-bit).
void UpdateClut(uint32_t clut, uint32_t page) {
    uint32_t depth = (page >> 7) & 3;
    if (depth >= 2)
        return;
    if ((int32_t)clut == g_sw.clut_word && (depth == 0 || g_sw.clut_256))
        return;
    uint32_t n = depth == 0 ? 16 : 256;
    const uint16_t *row = g_vram + ((clut >> 6) & 511) * kW;
    uint32_t x = (clut & 63) * 16;
    if (x + n <= kW) {
#if defined(__SSE2__)
        // Sixteen bytes a step, of a fixed count for each size: the copy is
        // short and frequent, and a string move costs more to start than the
        // copy itself.
        if (n == 16) {
            CopyWords<16>(g_sw.clut, row + x);
        } else {
            CopyWords<256>(g_sw.clut, row + x);
        }
#else
        memcpy(g_sw.clut, row + x, n * 2);
#endif
    } else {
        for (uint32_t i = 0; i < n; i++)
            g_sw.clut[i] = row[(x + i) & (kW - 1)];
    }
    g_sw.clut_word = (int32_t)clut;
    g_sw.clut_256 = n == 256;
}

inline uint16_t FetchTexel(uint32_t u, uint32_t v, uint32_t page) {
    u = ((u & g_sw.and_u) | g_sw.or_u) & 0xFF;
    v = ((v & g_sw.and_v) | g_sw.or_v) & 0xFF;
    const uint16_t *row = g_vram + (((page >> 4) & 1) * 256 + v) * kW;
    uint32_t px = (page & 15) * 64;
    switch ((page >> 7) & 3) {
    case 0:
        return g_sw.clut[(row[px + (u >> 2)] >> ((u & 3) * 4)) & 15];
    case 1:
        return g_sw.clut[(row[(px + (u >> 1)) & (kW - 1)] >> ((u & 1) * 8)) & 255];
    default:
        return row[(px + u) & (kW - 1)];
    }
}

inline void Plot(int32_t x, int32_t row, uint16_t colour, bool semi, int mode) {
    uint16_t *p = g_vram + row * kW + x;
    uint16_t back = *p;
    if (g_sw.check_mask && (back & 0x8000))
        return;
    uint16_t out;
    if (semi) {
        int32_t fr = colour & 31, fg = (colour >> 5) & 31, fb = (colour >> 10) & 31;
        int32_t br = back & 31, bg = (back >> 5) & 31, bb = (back >> 10) & 31;
        int32_t r, g, b;
        switch (mode) {
        case 0: r = (br + fr) >> 1; g = (bg + fg) >> 1; b = (bb + fb) >> 1; break;
        case 1: r = br + fr; g = bg + fg; b = bb + fb; break;
        case 2: r = br - fr; g = bg - fg; b = bb - fb; break;
        default: r = br + (fr >> 2); g = bg + (fg >> 2); b = bb + (fb >> 2); break;
        }
        out = (uint16_t)(Clamp(r, 0, 31) | Clamp(g, 0, 31) << 5 | Clamp(b, 0, 31) << 10);
    } else {
        out = colour & 0x7FFF;
    }
    *p = (uint16_t)(out | ((g_sw.set_mask || (colour & 0x8000)) ? 0x8000 : 0));
}

// How one primitive's pixels get their colour.
struct Shade {
    bool textured, raw, semi, dither;
    int semi_mode;
    uint32_t page;
};

// Untextured colour of 8-bit channels, dithered or not.
inline uint16_t ColourPixel(int32_t r, int32_t g, int32_t b, bool dither, int32_t x, int32_t y) {
    if (dither) {
        int32_t d = kDither[y & 3][x & 3];
        r += d;
        g += d;
        b += d;
    }
    r = Clamp(r, 0, 255) >> 3;
    g = Clamp(g, 0, 255) >> 3;
    b = Clamp(b, 0, 255) >> 3;
    return (uint16_t)(r | g << 5 | b << 10);
}

inline int32_t Modulate(int32_t t, int32_t c, bool dither, int32_t d) {
    int32_t p = t * c;
    if (dither) {
        int32_t q = p >> 4;
        if (q > 255)
            q = 255;
        return Clamp(d + q, 0, 255) >> 3;
    }
    return p > 4095 ? 31 : p >> 7;
}

// Colour of a modulated texel; bit 15 from the texel.
inline uint16_t ModulatedPixel(uint16_t texel, int32_t r, int32_t g, int32_t b, bool dither, int32_t x, int32_t y) {
    int32_t d = dither ? kDither[y & 3][x & 3] : 0;
    int32_t mr = Modulate(texel & 31, r, dither, d);
    int32_t mg = Modulate((texel >> 5) & 31, g, dither, d);
    int32_t mb = Modulate((texel >> 10) & 31, b, dither, d);
    return (uint16_t)(mr | mg << 5 | mb << 10 | (texel & 0x8000));
}

// One pixel of a polygon or rectangle at screen (x, y), row = y mod 512.
inline void ShadePixel(const Shade &s, int32_t x, int32_t y, int32_t r, int32_t g, int32_t b, uint32_t u, uint32_t v) {
    int32_t row = y & (kH - 1);
    if (!s.textured) {
        Plot(x, row, ColourPixel(r, g, b, s.dither, x, y), s.semi, s.semi_mode);
        return;
    }
    uint16_t texel = FetchTexel(u, v, s.page);
    if (texel == 0)
        return;
    uint16_t colour = s.raw ? texel : ModulatedPixel(texel, r, g, b, s.dither, x, y);
    Plot(x, row, colour, s.semi && (texel & 0x8000), s.semi_mode);
}

struct TriVertex {
    int32_t x, y;
    int32_t c[5];  // r, g, b, u, v
};

// A triangle edge in 32.32 fixed point: x on row y is
// anchor + (y - anchor_y) * step.
struct Edge {
    int64_t anchor;
    int32_t anchor_y;
    int64_t step;
    int64_t At(int32_t y) const { return anchor + (int64_t)(y - anchor_y) * step; }
};

// n / d rounded toward zero, as "/" does, for |n| < 2^52 and d != 0, through
// one floating division: both convert exactly, and the floating quotient
// is off the true one by at most half a unit in its last place, less than
// 1 / (2 |d|), while a quotient that is not whole lies at least 1 / |d| from
// the nearest whole number, so truncation gives the true whole part.
inline int64_t DivideExactly(int64_t n, int64_t d) {
    return (int64_t)((double)n / (double)d);
}

// c ? a : b, worked out without a branch (set-up's conditions are as good
// as random from one small triangle to the next).
inline int32_t Pick(bool c, int32_t a, int32_t b) {
    return b ^ ((a ^ b) & -(int32_t)c);
}

inline int64_t Pick64(bool c, int64_t a, int64_t b) {
    return b ^ ((a ^ b) & -(int64_t)c);
}

// ceil(2^53 / d) for d = 1..511, 0 for d = 0: for 0 <= n < 2^44,
// floor(n / d) = floor(n * m / 2^53), as n * m / 2^53 exceeds n / d by
// n * (m * d - 2^53) / (d * 2^53) < 2^44 * d / (d * 2^53), less than the
// 1 / d by which n / d falls short of the next whole number.
struct EdgeDivisors {
    uint64_t m[512];
};

constexpr EdgeDivisors MakeEdgeDivisors() {
    EdgeDivisors t{};
    for (uint64_t d = 1; d < 512; d++)
        t.m[d] = (((uint64_t)1 << 53) + d - 1) / d;
    return t;
}

constexpr EdgeDivisors kEdgeDivisors = MakeEdgeDivisors();

// An edge's step per row (see Software_EdgeStep), for |dx| <= 1023 and
// 0 <= dy <= 511: the dividend |dx| * 2^32 + dy - 1 stays below 2^42. A
// multiplication by the table's entry instead of a division: the divider
// is the busiest unit of the triangle set-up.
inline int64_t EdgeStep(int64_t dx, int64_t dy) {
    const int64_t sign = dx >> 63;
    const uint64_t n = ((uint64_t)((dx ^ sign) - sign) << 32) + (uint64_t)(dy - 1);  // any value for dy = 0
    const uint64_t q = (uint64_t)(((unsigned __int128)n * kEdgeDivisors.m[dy]) >> 53);
    return ((int64_t)q ^ sign) - sign;
}

// The edge from top to bottom (bottom.y >= top.y, |dx| <= 1023, dy <= 511),
// anchored at (anchor_x, anchor_y).
Edge MakeEdge(const TriVertex &top, const TriVertex &bottom, int32_t anchor_x, int32_t anchor_y) {
    Edge e;
    e.step = EdgeStep(bottom.x - top.x, bottom.y - top.y);
    e.anchor = (int64_t)anchor_x * ((int64_t)1 << 32) + 0xFFFFF800LL;
    e.anchor_y = anchor_y;
    return e;
}

// The leftmost vertex of a triangle in its given order (the reference vertex
// of its attribute planes): the second when it is at or left of the first and
// strictly left of the third; else the third when the second is at or left of
// the first or the third is left of the first; else the first.
int ReferenceVertex(const TriVertex v[3]) {
    int a = v[1].x <= v[0].x, b = v[1].x < v[2].x, c = v[2].x < v[0].x;
    int ab = a & b;
    return ab + (((a | c) & (ab ^ 1)) << 1);
}

// How one primitive is drawn, set up once for it (both triangles of a
// quad share it): the per-pixel rules, and the span drawer that carries them
// out eight pixels at a time when there is one for the mode.
struct PrimShade {
    Shade s;
    bool gouraud;
    bool solid;            // one opaque colour, no masks: spans are plain runs
    uint16_t solid_colour;
    SoftwareRowsFn fast;   // null: pixel by pixel
    bool wide_setup;       // triangle planes set up with AVX2
    int32_t depth;         // -1 untextured, 0 4-bit, 1 8-bit, 2 15-bit
    SoftwareSpanConsts k;
};

void SetUpPrim(PrimShade *p, const Shade &s, bool gouraud, uint32_t r, uint32_t g, uint32_t b) {
    p->s = s;
    p->gouraud = gouraud;
    p->depth = !s.textured ? -1 : ((s.page >> 7) & 3) >= 2 ? 2 : (int32_t)((s.page >> 7) & 3);
    p->solid = !s.textured && !gouraud && !s.dither && !s.semi && !g_sw.check_mask;
    p->solid_colour = (uint16_t)(ColourPixel((int32_t)r, (int32_t)g, (int32_t)b, false, 0, 0) |
                                 (g_sw.set_mask ? 0x8000 : 0));
    bool plain = !s.semi && !g_sw.check_mask;
    p->fast = SoftwareRowsFor(p->depth, s.raw, gouraud, s.dither, plain);
    p->wide_setup = SoftwareRowsLevel() >= 2;
    SoftwareSpanConsts &k = p->k;
    k.vram = g_vram;
    k.clut = g_sw.clut;
    k.page = g_vram + ((s.page >> 4) & 1) * 256 * kW;
    k.page_x = (s.page & 15) * 64;
    k.and_u = g_sw.and_u;
    k.and_v = g_sw.and_v;
    k.or_u = g_sw.or_u;
    k.or_v = g_sw.or_v;
    k.r = (uint16_t)r;
    k.g = (uint16_t)g;
    k.b = (uint16_t)b;
    k.set_mask = g_sw.set_mask ? 0x8000 : 0;
    k.check_mask = g_sw.check_mask;
    k.semi = s.semi;
    k.semi_mode = s.semi_mode;
}

// Whether drawing into columns [x0, x1) of the screen rows [y0, y1) can
// write a pixel that the primitive's texture reads (drawing then goes pixel
// by pixel, so that each texel is read after the pixels drawn before it).
inline bool TextureUnderDrawing(const PrimShade &p, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    if (p.depth < 0 || x0 >= x1 || y0 >= y1)
        return false;
    int32_t page_top = (int32_t)((p.s.page >> 4) & 1) * 256;
    bool rows = false;
    if (y1 - y0 >= kH) {
        rows = true;
    } else {
        int32_t a = y0 & (kH - 1), e = a + (y1 - y0);  // rows a..e-1, wrapping at 512
        rows = (a < page_top + 256 && e > page_top) || (e > kH && e - kH > page_top);
    }
    if (!rows)
        return false;
    int32_t left = (int32_t)(p.s.page & 15) * 64;
    int32_t right = left + (64 << p.depth);  // may pass 1024: wraps
    return (x0 < right && x1 > left) || (right > kW && x0 < right - kW);
}

// One span pixel by pixel, with the attribute values at xl in full precision.
void SpanByPixel(const PrimShade &p, int32_t xl, int32_t xr, int32_t y, int64_t val[5], const int64_t gx[5]) {
    const Shade &s = p.s;
    int nattr = s.textured ? 5 : 3;
    for (int32_t x = xl; x < xr; x++) {
        int32_t r = (int32_t)(val[0] >> 12), g = (int32_t)(val[1] >> 12), bl = (int32_t)(val[2] >> 12);
        if (p.gouraud) {
            r = Clamp(r, 0, 255);
            g = Clamp(g, 0, 255);
            bl = Clamp(bl, 0, 255);
        }
        ShadePixel(s, x, y, r, g, bl, (uint32_t)(val[3] >> 12) & 0xFF, (uint32_t)(val[4] >> 12) & 0xFF);
        for (int k = 0; k < nattr; k++)
            val[k] += gx[k];
    }
}

// Rows of one opaque colour without masks: each span is a plain run.
void SolidRows(const SoftwareRows &rows, uint16_t colour) {
    int64_t long_x = rows.long_x, short_x = rows.short_x, short_step = rows.short_step;
#if defined(__SSE2__)
    const __m128i fill = _mm_set1_epi16((int16_t)colour), lane = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
#endif
    for (int32_t y = rows.y0; y < rows.y1; y++) {
        if (y == rows.y_lower) {
            short_x = rows.lower_x;
            short_step = rows.lower_step;
        }
        int32_t a = (int32_t)(long_x >> 32), e = (int32_t)(short_x >> 32);
        long_x += rows.long_step;
        short_x += short_step;
        int32_t xl = rows.long_left ? a : e, xr = rows.long_left ? e : a;
        xl = xl < rows.xmin ? rows.xmin : xl;
        xr = xr > rows.xend ? rows.xend : xr;
        uint16_t *row = g_vram + (y & (kH - 1)) * kW;
#if defined(__SSE2__)
        // Eight pixels a step, the pixels past the span written back as
        // they were (VRAM has room after its last row): rows are short and
        // a loop per pixel would end at a different place on every row.
        for (int32_t x = xl; x < xr; x += 8) {
            int32_t n = xr - x;
            __m128i keep = _mm_cmpgt_epi16(lane, _mm_set1_epi16((int16_t)(n < 8 ? n - 1 : 7)));
            __m128i *p = reinterpret_cast<__m128i *>(row + x);
            __m128i back = _mm_loadu_si128(p);
            _mm_storeu_si128(p, _mm_or_si128(_mm_and_si128(keep, back), _mm_andnot_si128(keep, fill)));
        }
#else
        for (int32_t x = xl; x < xr; x++)
            row[x] = colour;
#endif
    }
}

#if KV_WIDE_SETUP
// DrawTriangleOf's attribute planes with AVX2, the five side by side in
// 32-bit lanes: the gradients of attributes first..end-1 (the others 0)
// into gx and gy (eight lanes each) and the rows' values and steps, each
// division in double precision as DivideExactly. Returns whether the colour
// planes (with kColours) stay inside 32 bits over a w x h box.
template <bool kColours>
__attribute__((target("avx2"))) bool PlanesWide(const TriVertex v[3], int ref, int64_t area, int first, int end,
                                                int32_t w, int32_t h, int32_t y0, SoftwareRows *rows, int32_t gx[8],
                                                int32_t gy[8]) {
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i five = _mm256_cmpgt_epi32(_mm256_set1_epi32(5), lane);
    const __m256i used = _mm256_andnot_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(first), lane),
                                             _mm256_cmpgt_epi32(_mm256_set1_epi32(end), lane));
    const __m256i c0 = _mm256_maskload_epi32(v[0].c, five), c1 = _mm256_maskload_epi32(v[1].c, five);
    const __m256i c2 = _mm256_maskload_epi32(v[2].c, five), cr = _mm256_maskload_epi32(v[ref].c, five);
    const __m256i d1 = _mm256_sub_epi32(c1, c0), d2 = _mm256_sub_epi32(c2, c0);
    __m256i nx = _mm256_sub_epi32(_mm256_mullo_epi32(_mm256_set1_epi32(v[2].y - v[0].y), d1),
                                  _mm256_mullo_epi32(_mm256_set1_epi32(v[1].y - v[0].y), d2));
    __m256i ny = _mm256_sub_epi32(_mm256_mullo_epi32(_mm256_set1_epi32(v[1].x - v[0].x), d2),
                                  _mm256_mullo_epi32(_mm256_set1_epi32(v[2].x - v[0].x), d1));
    nx = _mm256_and_si256(_mm256_slli_epi32(nx, 12), used);
    ny = _mm256_and_si256(_mm256_slli_epi32(ny, 12), used);
    // Lanes 0-3 of each, then lane 4 of both in one division.
    const __m256d a = _mm256_set1_pd((double)area);
    const __m256d qx = _mm256_div_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(nx)), a);
    const __m256d qy = _mm256_div_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(ny)), a);
    const __m128i high = _mm_unpacklo_epi32(_mm256_extracti128_si256(nx, 1), _mm256_extracti128_si256(ny, 1));
    const __m128i q4 = _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(high), a));
    const __m128i gx_low = _mm256_cvttpd_epi32(qx), gy_low = _mm256_cvttpd_epi32(qy);
    const __m256i gxv = _mm256_and_si256(_mm256_setr_m128i(gx_low, q4), five);
    const __m256i gyv = _mm256_and_si256(_mm256_setr_m128i(gy_low, _mm_srli_si128(q4, 4)), five);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(gx), gxv);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(gy), gyv);
    const __m256i base = _mm256_add_epi32(_mm256_slli_epi32(cr, 12), _mm256_set1_epi32(2048));
    __m256i value = _mm256_sub_epi32(base, _mm256_mullo_epi32(gxv, _mm256_set1_epi32(v[ref].x)));
    value = _mm256_add_epi32(value, _mm256_mullo_epi32(gyv, _mm256_set1_epi32(y0 - v[ref].y)));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(rows->value), value);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(rows->step_x), gxv);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(rows->step_y), gyv);
    if (!kColours)
        return true;
    // The bound in double precision, exact below 2^53: |gradient| < 2^31
    // times at most 1024.
    const __m256d sign = _mm256_set1_pd(-0.0);
    __m256d bound = _mm256_cvtepi32_pd(_mm256_castsi256_si128(base));
    bound = _mm256_add_pd(bound, _mm256_mul_pd(_mm256_andnot_pd(sign, _mm256_cvtepi32_pd(gx_low)),
                                               _mm256_set1_pd((double)w)));
    bound = _mm256_add_pd(bound, _mm256_mul_pd(_mm256_andnot_pd(sign, _mm256_cvtepi32_pd(gy_low)),
                                               _mm256_set1_pd((double)h)));
    return (_mm256_movemask_pd(_mm256_cmp_pd(bound, _mm256_set1_pd(2147483647.0), _CMP_LE_OQ)) & 7) == 7;
}
#endif

// One triangle of a primitive; kGouraud and kTextured select the attribute
// planes that vary (colours, texture coordinates).
template <bool kGouraud, bool kTextured>
void DrawTriangleOf(const TriVertex v[3], PrimShade &p) {
    int32_t minx = v[0].x, maxx = v[0].x, miny = v[0].y, maxy = v[0].y;
    for (int i = 1; i < 3; i++) {
        minx = v[i].x < minx ? v[i].x : minx;
        maxx = v[i].x > maxx ? v[i].x : maxx;
        miny = v[i].y < miny ? v[i].y : miny;
        maxy = v[i].y > maxy ? v[i].y : maxy;
    }
    if (maxx - minx > 1023 || maxy - miny > 511)
        return;
    // Rows y0 <= y < y1 of the drawing area; an edge's column on a row
    // never leaves the columns of its ends, so a triangle wholly left or
    // right of the area draws nothing either.
    const int32_t y0 = miny > g_sw.area_top ? miny : g_sw.area_top;
    const int32_t y1 = maxy < g_sw.area_bottom + 1 ? maxy : g_sw.area_bottom + 1;
    const int32_t xmin = g_sw.area_left;
    const int32_t xend = g_sw.area_right + 1 < kW ? g_sw.area_right + 1 : kW;
    if (y0 >= y1 || maxx <= xmin || minx >= xend)
        return;
    int64_t area = (int64_t)(v[1].x - v[0].x) * (v[2].y - v[0].y) - (int64_t)(v[1].y - v[0].y) * (v[2].x - v[0].x);
    if (area == 0)
        return;

    int ref = ReferenceVertex(v);

    // Sort by y, ties by x (vertices at the same place may take either
    // order: everything below depends on their places only), by rank.
    const TriVertex *sorted[3];
    bool odd;  // the sort swaps an odd number of pairs
    {
        int64_t k0 = (int64_t)v[0].y * ((int64_t)1 << 32) + v[0].x;
        int64_t k1 = (int64_t)v[1].y * ((int64_t)1 << 32) + v[1].x;
        int64_t k2 = (int64_t)v[2].y * ((int64_t)1 << 32) + v[2].x;
        sorted[(k1 < k0) + (k2 < k0)] = &v[0];
        sorted[(k0 <= k1) + (k2 < k1)] = &v[1];
        sorted[(k0 <= k2) + (k1 <= k2)] = &v[2];
        odd = ((k1 < k0) ^ (k2 < k0) ^ (k2 < k1)) != 0;
    }
    const TriVertex *t = sorted[0], *m = sorted[1], *b = sorted[2];

    int32_t left_y = v[ref].y;
    bool upper_at_top = t->y >= left_y, lower_at_middle = m->y >= left_y;
    // The middle vertex right of the long edge puts the long edge on the
    // left: (m - t) x (b - t) > 0, which is the given order's area with the
    // sign of the sort's permutation.
    bool long_left = (area > 0) != odd;

    SoftwareRows rows;
    rows.y0 = y0;
    rows.y1 = y1;
    rows.xmin = xmin;
    rows.xend = xend;
    rows.long_left = long_left;
    Edge long_edge = MakeEdge(*t, *b, t->x, t->y);
    Edge upper = MakeEdge(*t, *m, Pick(upper_at_top, t->x, m->x), Pick(upper_at_top, t->y, m->y));
    Edge lower = MakeEdge(*m, *b, Pick(lower_at_middle, m->x, b->x), Pick(lower_at_middle, m->y, b->y));
    rows.long_x = long_edge.At(y0);
    rows.long_step = long_edge.step;
    bool in_upper = y0 < m->y;
    int64_t upper_x = upper.At(y0), lower_x = lower.At(y0);
    rows.short_x = Pick64(in_upper, upper_x, lower_x);
    rows.short_step = Pick64(in_upper, upper.step, lower.step);
    rows.y_lower = Pick(in_upper, m->y, INT32_MIN);
    rows.lower_x = lower.At(m->y);
    rows.lower_step = lower.step;
    if (p.solid) {
        SolidRows(rows, p.solid_colour);
        return;
    }

    // Attribute planes in 20.12 fixed point (the 8.24 planes shifted down by
    // 12 bits, which drops only zero bits): the value at (x, y) is
    // base + gx * (x - ref x) + gy * (y - ref y), base = c * 4096 + 2048 at
    // the reference vertex. |nx|, |ny| * 4096 stay below 2^31 (coordinate
    // differences up to 511 and 1023, channels up to 255), and so do the
    // gradients. The row drawers keep values in 32 bits: a colour plane must
    // stay inside them over the whole triangle (it always does but for
    // slivers with very steep planes, which are drawn pixel by pixel).
    // Texture coordinates only use their low 20 bits.
    constexpr int kFirst = kGouraud ? 0 : 3, kEnd = kTextured ? 5 : 3;
    const int32_t w = maxx - minx + 1, h = maxy - miny + 1;
    int32_t gx[8] = {}, gy[8] = {};
    bool fast = p.fast != nullptr;
#if KV_WIDE_SETUP
    if (p.wide_setup) {
        fast = PlanesWide<kGouraud>(v, ref, area, kFirst, kEnd, w, h, y0, &rows, gx, gy) && fast;
    } else
#endif
    {
        for (int k = kFirst; k < kEnd; k++) {
            int64_t c0 = v[0].c[k], c1 = v[1].c[k], c2 = v[2].c[k];
            int64_t nx = (int64_t)(v[2].y - v[0].y) * (c1 - c0) - (int64_t)(v[1].y - v[0].y) * (c2 - c0);
            int64_t ny = (int64_t)(v[1].x - v[0].x) * (c2 - c0) - (int64_t)(v[2].x - v[0].x) * (c1 - c0);
            gx[k] = (int32_t)DivideExactly(nx * 4096, area);
            gy[k] = (int32_t)DivideExactly(ny * 4096, area);
        }
        for (int k = 0; kGouraud && k < 3; k++) {
            int64_t bound = (int64_t)v[ref].c[k] * 4096 + 2048 + (int64_t)(gx[k] < 0 ? -gx[k] : gx[k]) * w +
                            (int64_t)(gy[k] < 0 ? -gy[k] : gy[k]) * h;
            fast = fast && bound <= INT32_MAX;
        }
        for (int k = 0; k < 5; k++) {
            rows.value[k] = (uint32_t)v[ref].c[k] * 4096 + 2048 - (uint32_t)gx[k] * (uint32_t)v[ref].x +
                            (uint32_t)gy[k] * (uint32_t)(y0 - v[ref].y);
            rows.step_x[k] = (uint32_t)gx[k];
            rows.step_y[k] = (uint32_t)gy[k];
        }
    }
    if (kTextured && fast &&
        TextureUnderDrawing(p, minx > xmin ? minx : xmin, maxx + 1 < xend ? maxx + 1 : xend, y0, y1))
        fast = false;
    if (fast) {
        p.fast(p.k, rows);
        return;
    }
    int64_t base[5], gx64[5];
    for (int k = 0; k < 5; k++) {
        base[k] = (int64_t)v[ref].c[k] * 4096 + 2048;
        gx64[k] = gx[k];
    }
    for (int32_t y = y0; y < y1; y++) {
        const Edge &e = y < m->y ? upper : lower;
        int64_t a = long_edge.At(y), c = e.At(y);
        int32_t xl = (int32_t)((long_left ? a : c) >> 32);
        int32_t xr = (int32_t)((long_left ? c : a) >> 32);
        if (xl < xmin)
            xl = xmin;
        if (xr > xend)
            xr = xend;
        if (xl >= xr)
            continue;
        int64_t val[5];
        for (int k = 0; k < 5; k++)
            val[k] = base[k] + gx64[k] * (xl - v[ref].x) + (int64_t)gy[k] * (y - v[ref].y);
        SpanByPixel(p, xl, xr, y, val, gx64);
    }
}

bool DitherOn() {
    return g_sw.dither && !Nubo_VideoGetDisableDithering();
}

// A polygon packet of a known shape: three or four vertices, flat or
// gouraud, textured or not.
template <bool kQuad, bool kGouraud, bool kTextured>
int32_t PushPolygonOf(const uint64_t *items, int32_t count, uint32_t cmd) {
    constexpr int kVertices = kQuad ? 4 : 3;
    constexpr int32_t kNeed = 1 + kVertices * (kTextured ? 2 : 1) + (kGouraud ? kVertices - 1 : 0);
    if (count < kNeed)
        return count;

    TriVertex vx[4];
    uint32_t clut = 0, page = 0;
    int idx = 0;
    uint32_t colour = (uint32_t)items[idx++];
    for (int i = 0; i < kVertices; i++) {
        if (kGouraud && i > 0)
            colour = (uint32_t)items[idx++];
        uint32_t pos = (uint32_t)items[idx++];
        vx[i].x = ScaleX(SignExtend11(pos)) + g_sw.offset_x;
        vx[i].y = SignExtend11(pos >> 16) + g_sw.offset_y;
        vx[i].c[0] = colour & 0xFF;
        vx[i].c[1] = (colour >> 8) & 0xFF;
        vx[i].c[2] = (colour >> 16) & 0xFF;
        vx[i].c[3] = vx[i].c[4] = 0;
        if (kTextured) {
            uint32_t tw = (uint32_t)items[idx++];
            vx[i].c[3] = tw & 0xFF;
            vx[i].c[4] = (tw >> 8) & 0xFF;
            if (i == 0)
                clut = tw >> 16;
            else if (i == 1)
                page = tw >> 16;
        }
    }

    Shade s;
    s.textured = kTextured;
    s.raw = kTextured && (cmd & 0x01);
    s.semi = cmd & 0x02;
    if (kTextured) {
        // The polygon's page bits 0-8 become the current draw mode's.
        g_sw.draw_mode = (uint16_t)((g_sw.draw_mode & ~0x1FFu) | (page & 0x1FF));
        UpdateClut(clut, g_sw.draw_mode);
    }
    s.page = g_sw.draw_mode;
    s.semi_mode = (g_sw.draw_mode >> 5) & 3;
    s.dither = !s.raw && (kGouraud || kTextured) && DitherOn();

    PrimShade p;
    SetUpPrim(&p, s, kGouraud, (uint32_t)vx[0].c[0], (uint32_t)vx[0].c[1], (uint32_t)vx[0].c[2]);
    DrawTriangleOf<kGouraud, kTextured>(vx, p);
    if (kQuad) {
        TriVertex second[3] = {vx[2], vx[1], vx[3]};
        DrawTriangleOf<kGouraud, kTextured>(second, p);
    }
    return kNeed;
}

int32_t PushPolygon(const uint64_t *items, int32_t count, uint32_t cmd) {
    switch ((cmd >> 2) & 7) {  // textured 0x04, quad 0x08, gouraud 0x10
    case 0: return PushPolygonOf<false, false, false>(items, count, cmd);
    case 1: return PushPolygonOf<false, false, true>(items, count, cmd);
    case 2: return PushPolygonOf<true, false, false>(items, count, cmd);
    case 3: return PushPolygonOf<true, false, true>(items, count, cmd);
    case 4: return PushPolygonOf<false, true, false>(items, count, cmd);
    case 5: return PushPolygonOf<false, true, true>(items, count, cmd);
    case 6: return PushPolygonOf<true, true, false>(items, count, cmd);
    default: return PushPolygonOf<true, true, true>(items, count, cmd);
    }
}

int32_t PushRectangle(const uint64_t *items, int32_t count, uint32_t cmd) {
    bool textured = cmd & 0x04, raw = cmd & 0x01;
    uint32_t size = (cmd >> 3) & 3;
    int32_t need = 2 + (textured ? 1 : 0) + (size == 0 ? 1 : 0);
    if (count < need)
        return count;

    uint32_t colour = (uint32_t)items[0];
    uint32_t pos = (uint32_t)items[1];
    uint32_t tex = textured ? (uint32_t)items[2] : 0;
    int32_t w, h;
    switch (size) {
    case 0: {
        uint32_t sz = (uint32_t)items[textured ? 3 : 2];
        w = sz & 0x3FF;
        h = (sz >> 16) & 0x1FF;
        break;
    }
    case 1: w = h = 1; break;
    case 2: w = h = 8; break;
    default: w = h = 16; break;
    }
    if (h == 0 || w == 0)
        return need;

    // The position wraps to signed 11 bits after the offset.
    int32_t x0 = SignExtend11((uint32_t)(ScaleX(SignExtend11(pos)) + g_sw.offset_x));
    int32_t y0 = SignExtend11((uint32_t)(SignExtend11(pos >> 16) + g_sw.offset_y));
    int32_t sw = ScaleX(w);
    if (sw <= 0)
        return need;

    Shade s;
    s.textured = textured;
    s.raw = textured && raw;
    s.semi = cmd & 0x02;
    s.dither = false;
    s.page = g_sw.draw_mode;
    s.semi_mode = (g_sw.draw_mode >> 5) & 3;
    if (textured)
        UpdateClut(tex >> 16, g_sw.draw_mode);
    int32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    uint32_t u0 = tex & 0xFF, v0 = (tex >> 8) & 0xFF;

    int32_t cx0 = x0 > g_sw.area_left ? x0 : g_sw.area_left;
    int32_t xend = g_sw.area_right + 1 < kW ? g_sw.area_right + 1 : kW;
    int32_t cx1 = x0 + sw < xend ? x0 + sw : xend;
    int32_t cy0 = y0 > g_sw.area_top ? y0 : g_sw.area_top;
    int32_t cy1 = y0 + h < g_sw.area_bottom + 1 ? y0 + h : g_sw.area_bottom + 1;
    if (cx0 >= cx1 || cy0 >= cy1)
        return need;
    PrimShade p;
    SetUpPrim(&p, s, false, (uint32_t)r, (uint32_t)g, (uint32_t)b);
    if (p.solid) {
        for (int32_t y = cy0; y < cy1; y++) {
            uint16_t *row = g_vram + (y & (kH - 1)) * kW;
            for (int32_t x = cx0; x < cx1; x++)
                row[x] = p.solid_colour;
        }
        return need;
    }
    if (sw == w && p.fast && !TextureUnderDrawing(p, cx0, cx1, cy0, cy1)) {
        // Texels one by one along a row, the window not in the way: the
        // sprite drawer, where there is one for the mode.
        const uint32_t u_first = (u0 + (uint32_t)(cx0 - x0)) & 0xFF;
        if (g_sw.and_u == 0xFF && g_sw.or_u == 0 && u_first + (uint32_t)(cx1 - cx0) <= 256) {
            const SoftwareSpriteFn sprite = SoftwareSpriteFor(p.depth, s.raw, !s.semi && !g_sw.check_mask);
            if (sprite) {
                const SoftwareSprite rows = {cy0, cy1, cx0, cx1, u_first, v0 + (uint32_t)(cy0 - y0)};
                sprite(p.k, rows);
                return need;
            }
        }
        // Vertical edges at cx0 and cx1; u grows by one texel a column and v
        // by one a row.
        SoftwareRows rows = {};
        rows.y0 = cy0;
        rows.y1 = cy1;
        rows.y_lower = INT32_MIN;
        rows.xmin = cx0;
        rows.xend = cx1;
        rows.long_left = 1;
        rows.long_x = (int64_t)cx0 << 32;
        rows.short_x = (int64_t)cx1 << 32;
        rows.value[3] = (u0 - (uint32_t)x0) << 12;
        rows.value[4] = (v0 + (uint32_t)(cy0 - y0)) << 12;
        rows.step_x[3] = 4096;
        rows.step_y[4] = 4096;
        p.fast(p.k, rows);
        return need;
    }
    // Pixel by pixel; a scaled rectangle maps its columns to texels once.
    static uint8_t column_u[kW];
    for (int32_t x = cx0; x < cx1; x++) {
        int32_t col = x - x0;
        column_u[x] = (uint8_t)(u0 + (uint32_t)(sw == w ? col : (int32_t)((int64_t)col * w / sw)));
    }
    for (int32_t y = cy0; y < cy1; y++) {
        uint32_t v = (v0 + (uint32_t)(y - y0)) & 0xFF;
        for (int32_t x = cx0; x < cx1; x++)
            ShadePixel(s, x, y, r, g, b, column_u[x], v);
    }
    return need;
}

void LinePixel(int32_t x, int32_t y, int32_t r, int32_t g, int32_t b, bool dither, bool semi, int mode) {
    if (x < g_sw.area_left || x > g_sw.area_right || x >= kW || y < g_sw.area_top || y > g_sw.area_bottom)
        return;
    Plot(x, y & (kH - 1), ColourPixel(r, g, b, dither, x, y), semi, mode);
}

int64_t LineStep(int64_t d, int64_t k) {
    if (d > 0)
        return (d * ((int64_t)1 << 32) + (k - 1)) / k;
    if (d < 0)
        return (d * ((int64_t)1 << 32) - (k - 1)) / k;
    return 0;
}

// The k + 1 pixels of a segment from (xa, ya) in 32.32 fixed point and
// colour channels ca in 20.12, stepped by xstep, ystep and cs; kPlain: no
// semi-transparency and no mask check, so a pixel is a plain store.
template <bool kDither, bool kPlain>
void SegmentPixels(int64_t xa, int64_t ya, int64_t xstep, int64_t ystep, const int32_t ca[3], const int32_t cs[3],
                   int32_t k, bool semi, int mode) {
    const int32_t left = g_sw.area_left, top = g_sw.area_top, bottom = g_sw.area_bottom;
    const int32_t right = g_sw.area_right < kW - 1 ? g_sw.area_right : kW - 1;
    const uint16_t set = g_sw.set_mask ? 0x8000 : 0;
    int32_t r = ca[0], g = ca[1], b = ca[2];
    if (kPlain && (cs[0] | cs[1] | cs[2]) == 0) {
        // One colour: a pixel's value depends only on its dither cell.
        uint16_t cell[16];
        for (int32_t c = 0; c < 16; c++)
            cell[c] = (uint16_t)(ColourPixel((r >> 12) & 0xFF, (g >> 12) & 0xFF, (b >> 12) & 0xFF, kDither, c & 3,
                                             c >> 2) |
                                 set);
        for (int32_t i = 0; i <= k; i++) {
            int32_t x = (int32_t)(xa >> 32);
            int32_t y = (int32_t)(ya >> 32);
            xa += xstep;
            ya += ystep;
            if (x < left || x > right || y < top || y > bottom)
                continue;
            g_vram[(y & (kH - 1)) * kW + x] = cell[(y & 3) * 4 + (x & 3)];
        }
        return;
    }
    for (int32_t i = 0; i <= k; i++) {
        // The whole integer part: offset coordinates are not wrapped again.
        int32_t x = (int32_t)(xa >> 32);
        int32_t y = (int32_t)(ya >> 32);
        int32_t cr = (r >> 12) & 0xFF, cg = (g >> 12) & 0xFF, cb = (b >> 12) & 0xFF;
        xa += xstep;
        ya += ystep;
        r += cs[0];
        g += cs[1];
        b += cs[2];
        if (x < left || x > right || y < top || y > bottom)
            continue;
        uint16_t colour = ColourPixel(cr, cg, cb, kDither, x, y);
        if (kPlain)
            g_vram[(y & (kH - 1)) * kW + x] = (uint16_t)(colour | set);
        else
            Plot(x, y & (kH - 1), colour, semi, mode);
    }
}

void DrawSegment(int32_t x0, int32_t y0, uint32_t c0, int32_t x1, int32_t y1, uint32_t c1, bool dither, bool semi, int mode) {
    int32_t dx = x1 - x0, dy = y1 - y0;
    int32_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    if (adx > 1023 || ady > 511)
        return;
    int32_t k = adx > ady ? adx : ady;
    if (k == 0) {
        // A zero-length segment is one pixel in its first vertex's colour.
        LinePixel(x0, y0, c0 & 0xFF, (c0 >> 8) & 0xFF, (c0 >> 16) & 0xFF, dither, semi, mode);
        return;
    }
    if (x1 <= x0) {
        int32_t t = x0; x0 = x1; x1 = t;
        t = y0; y0 = y1; y1 = t;
        uint32_t c = c0; c0 = c1; c1 = c;
    }
    int64_t xstep = LineStep(x1 - x0, k);
    int64_t ystep = LineStep(y1 - y0, k);
    int64_t xa = (int64_t)x0 * ((int64_t)1 << 32) + 0x7FFFFC00LL;
    int64_t ya = (int64_t)y0 * ((int64_t)1 << 32) + 0x80000000LL - (ystep < 0 ? 1024 : 0);
    int32_t ca[3], cs[3];
    for (int i = 0; i < 3; i++) {
        int32_t s = (int32_t)((c0 >> (8 * i)) & 0xFF), e = (int32_t)((c1 >> (8 * i)) & 0xFF);
        ca[i] = s << 12 | 0x800;
        cs[i] = (e - s) * 4096 / k;
    }
    bool plain = !semi && !g_sw.check_mask;
    if (dither && plain)
        SegmentPixels<true, true>(xa, ya, xstep, ystep, ca, cs, k, semi, mode);
    else if (dither)
        SegmentPixels<true, false>(xa, ya, xstep, ystep, ca, cs, k, semi, mode);
    else if (plain)
        SegmentPixels<false, true>(xa, ya, xstep, ystep, ca, cs, k, semi, mode);
    else
        SegmentPixels<false, false>(xa, ya, xstep, ystep, ca, cs, k, semi, mode);
}

inline bool IsTerminator(uint32_t w) {
    return (w & 0xF000F000u) == 0x50005000u;
}

int32_t PushLine(const uint64_t *items, int32_t count, uint32_t cmd) {
    bool gouraud = cmd & 0x10, poly = cmd & 0x08;
    bool semi = cmd & 0x02;
    int mode = (g_sw.draw_mode >> 5) & 3;
    bool dither = DitherOn();
    int per = gouraud ? 2 : 1;  // items per vertex after the first

    if (!poly) {
        int32_t need = gouraud ? 4 : 3;
        if (count < need)
            return count;
        uint32_t c0 = (uint32_t)items[0];
        uint32_t p0 = (uint32_t)items[1];
        uint32_t c1 = gouraud ? (uint32_t)items[2] : c0;
        uint32_t p1 = (uint32_t)items[gouraud ? 3 : 2];
        DrawSegment(ScaleX(SignExtend11(p0)) + g_sw.offset_x, SignExtend11(p0 >> 16) + g_sw.offset_y, c0,
                    ScaleX(SignExtend11(p1)) + g_sw.offset_x, SignExtend11(p1 >> 16) + g_sw.offset_y, c1,
                    dither, semi, mode);
        return need;
    }

    // Polyline: vertex 0 at item 1, vertex i at item 1 + i * per (its colour
    // word first when shaded). A terminator where the vertex's first word
    // would stand ends the list, from the fourth vertex of a flat polyline
    // and the third of a shaded one.
    if (count < 2 + per)
        return count;
    uint32_t pc = (uint32_t)items[0];
    uint32_t pp = (uint32_t)items[1];
    int32_t px = ScaleX(SignExtend11(pp)) + g_sw.offset_x, py = SignExtend11(pp >> 16) + g_sw.offset_y;
    int32_t idx = 2;
    int32_t nverts = 1;
    for (;;) {
        if (idx >= count)
            return count;
        uint32_t w = (uint32_t)items[idx];
        if (nverts >= (gouraud ? 2 : 3) && IsTerminator(w))
            return idx + 1;
        if (idx + per > count)
            return count;
        uint32_t c = gouraud ? w : pc;
        uint32_t p = (uint32_t)items[idx + per - 1];
        int32_t x = ScaleX(SignExtend11(p)) + g_sw.offset_x, y = SignExtend11(p >> 16) + g_sw.offset_y;
        DrawSegment(px, py, pc, x, y, c, dither, semi, mode);
        px = x;
        py = y;
        pc = c;
        idx += per;
        nverts++;
    }
}

// Writes `width` pixels into a row, columns wrapping at 1024, with the mask rules.
void WriteRow(int32_t x, int32_t y, int32_t width, const uint16_t *src) {
    if (width <= 0)
        return;
    uint16_t *row = g_vram + (y & (kH - 1)) * kW;
    x &= kW - 1;
    if (!g_sw.set_mask && !g_sw.check_mask && x + width <= kW) {
        memmove(row + x, src, (size_t)width * 2);
        return;
    }
    uint16_t set = g_sw.set_mask ? 0x8000 : 0;
    for (int32_t i = 0; i < width; i++) {
        uint16_t *p = row + ((x + i) & (kW - 1));
        if (g_sw.check_mask && (*p & 0x8000))
            continue;
        *p = (uint16_t)(src[i] | set);
    }
}

void Nop() {}

} // namespace

const SoftwareBackend SoftwareBackendTable = {
    Software_Reset,
    Software_SetTexPage,
    Software_SetTextureWindow,
    Software_SetDrawAreaTopLeft,
    Software_SetDrawAreaBottomRight,
    Software_SetDrawOffset,
    Software_SetDisplaySize,
    Software_SetMaskBits,
    Software_ClearTextureCache,
    Software_ClearImage,
    Software_LoadImage,
    Software_StoreImage,
    Software_MoveImage,
    Nop,
    Nop,
    Software_PushPrim,
    Software_Query,
};

void Software_Init(void) {
    memset(g_vram, 0, sizeof g_vram);
    InitialState();
    g_sw.scale_first = g_sw.scale_second = 1;
}

uint16_t *Software_GetVram(void) {
    return g_vram;
}

void Software_SetVram(const uint16_t *pixels) {
    if (pixels)
        memcpy(g_vram, pixels, (size_t)kW * kH * 2);
    ForgetClut();
}

void Software_Reset(void) {
    // The texture window and the dither flag go back too, as on the GPU path.
    InitialState();
}

void Software_SetTexPage(uint32_t word) {
    g_sw.draw_mode = (uint16_t)(word & 0x1FF);
    g_sw.dither = (word >> 9) & 1;
}

void Software_SetTextureWindow(uint32_t mask_x, uint32_t mask_y, uint32_t offset_x, uint32_t offset_y) {
    mask_x &= 31;
    mask_y &= 31;
    offset_x &= 31;
    offset_y &= 31;
    g_sw.and_u = (uint8_t)~(mask_x * 8);
    g_sw.and_v = (uint8_t)~(mask_y * 8);
    g_sw.or_u = (uint8_t)((mask_x & offset_x) * 8);
    g_sw.or_v = (uint8_t)((mask_y & offset_y) * 8);
}

void Software_SetDrawAreaTopLeft(int32_t x, int32_t y) {
    g_sw.area_left = x & 0x3FF;
    g_sw.area_top = y & 0x3FF;
}

void Software_SetDrawAreaBottomRight(int32_t x, int32_t y) {
    g_sw.area_right = x & 0x3FF;
    g_sw.area_bottom = y & 0x3FF;
}

void Software_SetDrawOffset(int32_t x, int32_t y) {
    g_sw.offset_x = SignExtend11((uint32_t)x);
    g_sw.offset_y = SignExtend11((uint32_t)y);
}

int32_t Software_SetDisplaySize(int32_t first, int32_t second) {
    if (first == 0 || second == 0)
        return -1;
    g_sw.scale_first = first;
    g_sw.scale_second = second;
    return 0;
}

void Software_SetMaskBits(int32_t set, int32_t check) {
    g_sw.set_mask = set != 0;
    g_sw.check_mask = check != 0;
}

void Software_ClearTextureCache(void) {
    ForgetClut();
}

void Software_ClearImage(const RECT *rect, uint8_t r, uint8_t g, uint8_t b) {
    if (!rect)
        return;
    int32_t x0 = Clamp(rect->x, 0, kW), x1 = Clamp((int32_t)rect->x + rect->w, 0, kW);
    int32_t y0 = Clamp(rect->y, 0, kH), y1 = Clamp((int32_t)rect->y + rect->h, 0, kH);
    uint16_t value = (uint16_t)((r >> 3) | (g >> 3) << 5 | (b >> 3) << 10);
    for (int32_t y = y0; y < y1; y++) {
        uint16_t *row = g_vram + y * kW;
        for (int32_t x = x0; x < x1; x++)
            row[x] = value;
    }
}

void Software_LoadImage(const RECT *rect, const uint16_t *pixels) {
    if (!rect || !pixels || rect->w <= 0 || rect->h <= 0)
        return;
    for (int32_t row = 0; row < rect->h; row++)
        WriteRow(rect->x, rect->y + row, rect->w, pixels + (size_t)row * rect->w);
}

void Software_StoreImage(const RECT *rect, uint16_t *pixels) {
    if (!rect || !pixels || rect->w <= 0 || rect->h <= 0)
        return;
    int32_t x = rect->x, y = rect->y, w = rect->w, h = rect->h;
    if (x >= 0 && y >= 0 && x + w <= kW && y + h <= kH) {
        for (int32_t row = 0; row < h; row++)
            memcpy(pixels + (size_t)row * w, g_vram + (y + row) * kW + x, (size_t)w * 2);
        return;
    }
    for (int32_t row = 0; row < h; row++) {
        for (int32_t col = 0; col < w; col++) {
            int32_t vx = x + col, vy = y + row;
            bool inside = vx >= 0 && vx < kW && vy >= 0 && vy < kH;
            pixels[(size_t)row * w + col] = inside ? g_vram[vy * kW + vx] : 0;
        }
    }
}

void Software_MoveImage(const RECT *rect, int32_t x, int32_t y) {
    if (!rect || rect->h <= 0)
        return;
    int32_t w = Clamp(rect->w, 0, kW);
    if (w == 0)
        return;
    uint16_t buffer[kW];
    for (int32_t row = 0; row < rect->h; row++) {
        const uint16_t *src = g_vram + ((rect->y + row) & (kH - 1)) * kW;
        for (int32_t col = 0; col < w; col++)
            buffer[col] = src[(rect->x + col) & (kW - 1)];
        WriteRow(x, y + row, w, buffer);
    }
}

int32_t Software_PushPrim(const uint64_t *items, int32_t count) {
    if (!items || count < 1)
        return 0;
    uint32_t cmd = (uint32_t)items[0] >> 24;
    switch (cmd & 0xE0) {
    case 0x20: return PushPolygon(items, count, cmd);
    case 0x40: return PushLine(items, count, cmd);
    case 0x60: return PushRectangle(items, count, cmd);
    default:
        NUBO_LOGW("unsupported GP0 primitive %02x", cmd);
        return 1;
    }
}

int32_t Software_Query(void) {
    return 0;
}

void Software_PlotPixel(int32_t x, int32_t row, uint16_t colour, int32_t semi, int32_t mode) {
    if (x < 0 || x >= kW || row < 0 || row >= kH)
        return;
    Plot(x, row, colour, semi != 0, mode & 3);
}

uint16_t Software_FetchTexel(uint32_t u, uint32_t v, uint32_t page) {
    return FetchTexel(u, v, page);
}

int64_t Software_EdgeStep(int32_t dx, int32_t dy) {
    if (dx < -1023 || dx > 1023 || dy < 0 || dy > 511)
        return 0;
    return EdgeStep(dx, dy);
}

// ---------------------------------------------------------------------------
// Presenter over SDL's 2D renderer.

namespace {
SDL_Texture *g_present_texture;
SDL_Renderer *g_present_renderer;
int32_t g_present_w, g_present_h;
uint8_t *g_present_rgb;
size_t g_present_rgb_size;

inline uint8_t Expand5(uint32_t c) {
    return (uint8_t)((c * 255 + 15) / 31);
}
} // namespace

bool SoftwareReadRgb888(int32_t x, int32_t y, int32_t w, int32_t h, bool rgb24, uint8_t *out) {
    if (!out || w <= 0 || h <= 0 || x < 0 || y < 0 || x >= kW || y >= kH)
        return false;
    int32_t span = rgb24 ? (3 * w + 1) / 2 : w;
    if (x + span > kW || y + h > kH)
        return false;
    for (int32_t row = 0; row < h; row++) {
        const uint16_t *src = g_vram + (y + row) * kW + x;
        uint8_t *dst = out + (size_t)row * w * 3;
        if (rgb24) {
            for (int32_t j = 0; j < 3 * w; j++)
                dst[j] = (uint8_t)(src[j / 2] >> ((j & 1) * 8));
        } else {
            for (int32_t i = 0; i < w; i++) {
                uint16_t p = src[i];
                dst[i * 3 + 0] = Expand5(p & 31);
                dst[i * 3 + 1] = Expand5((p >> 5) & 31);
                dst[i * 3 + 2] = Expand5((p >> 10) & 31);
            }
        }
    }
    return true;
}

void SoftwareFitPicture(int32_t out_w, int32_t out_h, float aspect, float out_rect[4]) {
    if (!(aspect > 0.0f))
        aspect = 4.0f / 3.0f;
    float ow = (float)out_w, oh = (float)out_h;
    if (out_w <= 0 || out_h <= 0) {
        out_rect[0] = out_rect[1] = out_rect[2] = out_rect[3] = 0.0f;
        return;
    }
    if (aspect < ow / oh) {
        float w = SDL_roundf(aspect * oh);
        out_rect[0] = SDL_floorf((ow - w) / 2.0f);
        out_rect[1] = 0.0f;
        out_rect[2] = w;
        out_rect[3] = oh;
    } else {
        float h = SDL_roundf(ow / aspect);
        out_rect[0] = 0.0f;
        out_rect[1] = SDL_floorf((oh - h) / 2.0f);
        out_rect[2] = ow;
        out_rect[3] = h;
    }
}

void SoftwareReleasePresenter(void) {
    if (g_present_texture)
        SDL_DestroyTexture(g_present_texture);
    g_present_texture = nullptr;
    g_present_renderer = nullptr;
    g_present_w = g_present_h = 0;
    SDL_free(g_present_rgb);
    g_present_rgb = nullptr;
    g_present_rgb_size = 0;
}

bool SoftwarePresentRgb(SDL_Renderer *renderer, const uint8_t *rgb, int32_t w, int32_t h, float aspect) {
    if (!renderer || !rgb || w <= 0 || h <= 0)
        return false;
    if (!g_present_texture || g_present_renderer != renderer || g_present_w != w || g_present_h != h) {
        if (g_present_texture)
            SDL_DestroyTexture(g_present_texture);
        g_present_texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, w, h);
        if (!g_present_texture) {
            NUBO_LOGE("SDL_CreateTexture: %s", SDL_GetError());
            g_present_renderer = nullptr;
            return false;
        }
        SDL_SetTextureScaleMode(g_present_texture, SDL_SCALEMODE_NEAREST);
        g_present_renderer = renderer;
        g_present_w = w;
        g_present_h = h;
    }
    if (!SDL_UpdateTexture(g_present_texture, nullptr, rgb, w * 3))
        return false;
    int out_w = 0, out_h = 0;
    if (!SDL_GetCurrentRenderOutputSize(renderer, &out_w, &out_h))
        return false;
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    float r[4];
    SoftwareFitPicture(out_w, out_h, aspect, r);
    SDL_FRect dst = {r[0], r[1], r[2], r[3]};
    return SDL_RenderTexture(renderer, g_present_texture, nullptr, &dst);
}

bool SoftwarePresentPicture(SDL_Renderer *renderer, int32_t x, int32_t y, int32_t w, int32_t h, bool rgb24,
                            float aspect) {
    if (!renderer || w <= 0 || h <= 0)
        return false;
    size_t size = (size_t)w * h * 3;
    if (size > g_present_rgb_size) {
        uint8_t *p = (uint8_t *)SDL_realloc(g_present_rgb, size);
        if (!p)
            return false;
        g_present_rgb = p;
        g_present_rgb_size = size;
    }
    if (!SoftwareReadRgb888(x, y, w, h, rgb24, g_present_rgb))
        return false;
    return SoftwarePresentRgb(renderer, g_present_rgb, w, h, aspect);
}
