// The CPU rasterizer's row drawers (see sdl3_software_spans.h). Eight pixels
// a step: texel addresses are worked out in 32-bit lanes (through the texture
// window) and the texels fetched one by one (through the CLUT cache), then
// colour, modulation, dithering, blending and the mask rules run on all
// eight in 16-bit lanes, and the row is written back through a lane mask
// (pixels past the span, transparent texels and masked pixels keep their
// value).
#include "platform/sdl3_software_spans.h"

#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {

#if defined(__SSE2__)

constexpr int8_t kDither[4][4] = {
    {-4, 0, -3, 1},
    {2, -2, 3, -1},
    {-3, 1, -4, 0},
    {3, -1, 2, -2},
};

// Dither values of eight pixels from column phase p on dither row r, plus
// 0xFF00 (in 16 bits): see AddDither.
struct DitherLanes {
    alignas(16) int16_t v[4][4][8];
};

constexpr DitherLanes MakeDitherLanes() {
    DitherLanes d{};
    for (int r = 0; r < 4; r++)
        for (int p = 0; p < 4; p++)
            for (int k = 0; k < 8; k++)
                d.v[r][p][k] = (int16_t)(kDither[r][(p + k) & 3] - 256);
    return d;
}

constexpr DitherLanes kDitherLanes = MakeDitherLanes();

// The same for modulated texels: 61440 + 16 x the dither value (see
// Modulate).
constexpr DitherLanes MakeModulateDitherLanes() {
    DitherLanes d{};
    for (int r = 0; r < 4; r++)
        for (int p = 0; p < 4; p++)
            for (int k = 0; k < 8; k++)
                d.v[r][p][k] = (int16_t)(uint16_t)(61440 + 16 * kDither[r][(p + k) & 3]);
    return d;
}

constexpr DitherLanes kModulateDitherLanes = MakeModulateDitherLanes();

// A row's dither lanes from column phase p on dither row r: modulated
// texels take kModulateDitherLanes, colours kDitherLanes.
template <bool kModulated>
inline __m128i DitherRow(int32_t r, int32_t p) {
    return _mm_load_si128(reinterpret_cast<const __m128i *>(
        kModulated ? kModulateDitherLanes.v[r & 3][p & 3] : kDitherLanes.v[r & 3][p & 3]));
}

inline __m128i Clamp(__m128i x, __m128i lo, __m128i hi) {
    return _mm_min_epi16(_mm_max_epi16(x, lo), hi);
}

inline __m128i Select(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// The four semi-transparency modes on 15-bit pixels: back b, front f.
inline __m128i Blend(int mode, __m128i f, __m128i b) {
    const __m128i c31 = _mm_set1_epi16(31), zero = _mm_setzero_si128();
    __m128i fr = _mm_and_si128(f, c31), fg = _mm_and_si128(_mm_srli_epi16(f, 5), c31);
    __m128i fb = _mm_and_si128(_mm_srli_epi16(f, 10), c31);
    __m128i br = _mm_and_si128(b, c31), bg = _mm_and_si128(_mm_srli_epi16(b, 5), c31);
    __m128i bb = _mm_and_si128(_mm_srli_epi16(b, 10), c31);
    switch (mode) {
    case 0:
        fr = _mm_srli_epi16(_mm_add_epi16(br, fr), 1);
        fg = _mm_srli_epi16(_mm_add_epi16(bg, fg), 1);
        fb = _mm_srli_epi16(_mm_add_epi16(bb, fb), 1);
        break;
    case 1:
        fr = _mm_min_epi16(_mm_add_epi16(br, fr), c31);
        fg = _mm_min_epi16(_mm_add_epi16(bg, fg), c31);
        fb = _mm_min_epi16(_mm_add_epi16(bb, fb), c31);
        break;
    case 2:
        fr = _mm_max_epi16(_mm_sub_epi16(br, fr), zero);
        fg = _mm_max_epi16(_mm_sub_epi16(bg, fg), zero);
        fb = _mm_max_epi16(_mm_sub_epi16(bb, fb), zero);
        break;
    default:
        fr = _mm_min_epi16(_mm_add_epi16(br, _mm_srli_epi16(fr, 2)), c31);
        fg = _mm_min_epi16(_mm_add_epi16(bg, _mm_srli_epi16(fg, 2)), c31);
        fb = _mm_min_epi16(_mm_add_epi16(bb, _mm_srli_epi16(fb, 2)), c31);
        break;
    }
    return _mm_or_si128(_mm_or_si128(fr, _mm_slli_epi16(fg, 5)), _mm_slli_epi16(fb, 10));
}

// A channel's eight integer parts, clamped to 0..255.
inline __m128i Channel(__m128i lo, __m128i hi) {
    return Clamp(_mm_packs_epi32(_mm_srai_epi32(lo, 12), _mm_srai_epi32(hi, 12)), _mm_setzero_si128(),
                 _mm_set1_epi16(255));
}

// x + dither clamped to 0..255, for x >= 0, with the dither lanes biased by
// 0xFF00: the unsigned saturating sum reaches 0xFFFF exactly when x + dither
// is 255 or more, and taking 0xFF00 off again saturates at 0.
inline __m128i AddDither(__m128i x, __m128i biased) {
    return _mm_subs_epu16(_mm_adds_epu16(x, biased), _mm_set1_epi16((int16_t)0xFF00));
}

// Texel channel t (0..31) modulated by colour channel c (0..255).
template <bool kDither>
inline __m128i Modulate(__m128i t, __m128i c, __m128i dither) {
    __m128i p = _mm_mullo_epi16(t, c);
    if (kDither) {
        // min(p >> 4, 255) + dither, clamped to 0..255, then >> 3: that is
        // p + 16 x dither clamped to 0..4095, then >> 7 (above 255 the first
        // sum is at least 251 and gives 31 either way). With the dither
        // lanes holding 61440 + 16 x dither, the unsigned saturating sum
        // reaches 0xFFFF exactly when p + 16 x dither is 4095 or more, and
        // taking 61440 off again saturates at 0.
        return _mm_srli_epi16(_mm_subs_epu16(_mm_adds_epu16(p, dither), _mm_set1_epi16((int16_t)61440)), 7);
    }
    return _mm_min_epi16(_mm_srli_epi16(p, 7), _mm_set1_epi16(31));
}

// Lane offsets of an attribute: 0, 1, 2, 3 steps, and the step of four
// and of eight lanes.
struct Stepper {
    __m128i offset, four, eight;
    void Set(uint32_t step) {
        offset = _mm_setr_epi32(0, (int32_t)step, (int32_t)(2 * step), (int32_t)(3 * step));
        four = _mm_set1_epi32((int32_t)(4 * step));
        eight = _mm_set1_epi32((int32_t)(8 * step));
    }
    // The values of lanes 0-3 from the first lane's value.
    __m128i Start(uint32_t value) const { return _mm_add_epi32(_mm_set1_epi32((int32_t)value), offset); }
};

// Integer parts (bits 12-19) of u or v lanes through the texture window.
inline __m128i WindowLanes(__m128i a, __m128i and_mask, __m128i or_mask) {
    return _mm_or_si128(_mm_and_si128(_mm_srli_epi32(a, 12), and_mask), or_mask);
}

template <int kDepth, bool kRaw, bool kGouraud, bool kDither, bool kPlain>
void Rows(const SoftwareSpanConsts &c, const SoftwareRows &rows) {
    constexpr bool kTextured = kDepth >= 0;
    constexpr bool kShaded = !(kTextured && kRaw);
    constexpr bool kSteps = kShaded && kGouraud;
    // Everything the loop reads of c and rows, in locals: the row stores
    // could otherwise alias them and force reloads.
    uint16_t *const vram = c.vram;
    const uint16_t *const page = c.page;
    const uint8_t *const page_bytes = reinterpret_cast<const uint8_t *>(c.page);
    const uint16_t *const clut = c.clut;
    const int32_t check_mask = c.check_mask, semi = c.semi, semi_mode = c.semi_mode;
    const __m128i zero = _mm_setzero_si128();
    const __m128i lane = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    const __m128i c31 = _mm_set1_epi16(31);
    const __m128i set_mask = _mm_set1_epi16((int16_t)c.set_mask);
    const __m128i page_x = _mm_set1_epi32((int32_t)c.page_x), col_mask = _mm_set1_epi32(1023);
    const __m128i and_u = _mm_set1_epi32((int32_t)c.and_u), and_v = _mm_set1_epi32((int32_t)c.and_v);
    const __m128i or_u = _mm_set1_epi32((int32_t)c.or_u), or_v = _mm_set1_epi32((int32_t)c.or_v);
    const __m128i three = _mm_set1_epi32(3), one = _mm_set1_epi32(1);
    const __m128i flat_r = _mm_set1_epi16((int16_t)c.r), flat_g = _mm_set1_epi16((int16_t)c.g);
    const __m128i flat_b = _mm_set1_epi16((int16_t)c.b);
    constexpr int kFirst = kSteps ? 0 : 3, kEnd = kTextured ? 5 : 3;
    Stepper step[5];
    uint32_t value[5], step_x[5], step_y[5];
#pragma GCC unroll 5
    for (int k = kFirst; k < kEnd; k++) {
        step[k].Set(rows.step_x[k]);
        value[k] = rows.value[k];
        step_x[k] = rows.step_x[k];
        step_y[k] = rows.step_y[k];
    }
    const int32_t y1 = rows.y1, y_lower = rows.y_lower, xmin = rows.xmin, xend = rows.xend;
    const bool long_left = rows.long_left != 0;
    int64_t long_x = rows.long_x, short_x = rows.short_x;
    const int64_t long_step = rows.long_step;
    int64_t short_step = rows.short_step;

    for (int32_t y = rows.y0; y < y1; y++) {
        if (y == y_lower) {
            short_x = rows.lower_x;
            short_step = rows.lower_step;
        }
        int32_t a = (int32_t)(long_x >> 32), e = (int32_t)(short_x >> 32);
        long_x += long_step;
        short_x += short_step;
        int32_t xl = long_left ? a : e, xr = long_left ? e : a;
        xl = xl < xmin ? xmin : xl;
        xr = xr > xend ? xend : xr;
        uint32_t start[5];
#pragma GCC unroll 5
        for (int k = kFirst; k < kEnd; k++) {
            start[k] = value[k] + step_x[k] * (uint32_t)xl;
            value[k] += step_y[k];
        }
        if (xl >= xr)
            continue;

        int32_t n = xr - xl;
        uint16_t *dst = vram + (y & 511) * 1024 + xl;
        const __m128i dither =
            kDither ? DitherRow<kTextured>(y, xl) : zero;
        // Lanes 0-3 of each attribute; lanes 4-7 are four steps on.
        __m128i lanes[5];
#pragma GCC unroll 5
        for (int k = kFirst; k < kEnd; k++)
            lanes[k] = step[k].Start(start[k]);
        for (;;) {
            __m128i write = _mm_cmpgt_epi16(_mm_set1_epi16((int16_t)(n < 8 ? n : 8)), lane);
            __m128i tex = zero, out;
            if (kTextured) {
                // Texel addresses in vector lanes, then the fetches one by one.
                alignas(16) uint32_t at[8], shift[8];
                alignas(16) uint16_t t[8];
#pragma GCC unroll 2
                for (int h = 0; h < 2; h++) {
                    __m128i u = WindowLanes(h ? _mm_add_epi32(lanes[3], step[3].four) : lanes[3], and_u, or_u);
                    __m128i v = _mm_slli_epi32(
                        WindowLanes(h ? _mm_add_epi32(lanes[4], step[4].four) : lanes[4], and_v, or_v), 10);
                    __m128i word;
                    if (kDepth == 0) {
                        word = _mm_add_epi32(v, _mm_add_epi32(page_x, _mm_srli_epi32(u, 2)));
                        _mm_store_si128(reinterpret_cast<__m128i *>(shift + 4 * h),
                                        _mm_slli_epi32(_mm_and_si128(u, three), 2));
                    } else if (kDepth == 1) {
                        // The byte of the texel.
                        word = _mm_add_epi32(v, _mm_and_si128(_mm_add_epi32(page_x, _mm_srli_epi32(u, 1)), col_mask));
                        word = _mm_add_epi32(_mm_add_epi32(word, word), _mm_and_si128(u, one));
                    } else {
                        word = _mm_add_epi32(v, _mm_and_si128(_mm_add_epi32(page_x, u), col_mask));
                    }
                    _mm_store_si128(reinterpret_cast<__m128i *>(at + 4 * h), word);
                }
                // Read the addresses back from memory: scalar loads are
                // cheaper than taking the lanes out of the registers.
                __asm__("" : : "r"(at), "r"(shift) : "memory");
#pragma GCC unroll 8
                for (int k = 0; k < 8; k++) {
                    if (kDepth == 0)
                        t[k] = clut[(page[at[k]] >> shift[k]) & 15];
                    else if (kDepth == 1)
                        t[k] = clut[page_bytes[at[k]]];
                    else
                        t[k] = page[at[k]];
                }
                tex = _mm_load_si128(reinterpret_cast<const __m128i *>(t));
                write = _mm_andnot_si128(_mm_cmpeq_epi16(tex, zero), write);
#pragma GCC unroll 2
                for (int k = 3; k < 5; k++)
                    lanes[k] = _mm_add_epi32(lanes[k], step[k].eight);
            }
            __m128i r = flat_r, g = flat_g, b = flat_b;
            if (kSteps) {
                r = Channel(lanes[0], _mm_add_epi32(lanes[0], step[0].four));
                g = Channel(lanes[1], _mm_add_epi32(lanes[1], step[1].four));
                b = Channel(lanes[2], _mm_add_epi32(lanes[2], step[2].four));
#pragma GCC unroll 3
                for (int k = 0; k < 3; k++)
                    lanes[k] = _mm_add_epi32(lanes[k], step[k].eight);
            }
            if (kTextured && kRaw) {
                out = tex;
            } else if (kTextured) {
                __m128i mr = Modulate<kDither>(_mm_and_si128(tex, c31), r, dither);
                __m128i mg = Modulate<kDither>(_mm_and_si128(_mm_srli_epi16(tex, 5), c31), g, dither);
                __m128i mb = Modulate<kDither>(_mm_and_si128(_mm_srli_epi16(tex, 10), c31), b, dither);
                out = _mm_or_si128(_mm_or_si128(mr, _mm_slli_epi16(mg, 5)), _mm_slli_epi16(mb, 10));
                out = _mm_or_si128(out, _mm_and_si128(tex, _mm_set1_epi16((int16_t)0x8000)));
            } else {
                if (kDither) {
                    r = AddDither(r, dither);
                    g = AddDither(g, dither);
                    b = AddDither(b, dither);
                }
                out = _mm_or_si128(_mm_or_si128(_mm_srli_epi16(r, 3), _mm_slli_epi16(_mm_srli_epi16(g, 3), 5)),
                                   _mm_slli_epi16(_mm_srli_epi16(b, 3), 10));
            }
            __m128i back = _mm_loadu_si128(reinterpret_cast<const __m128i *>(dst));
            if (!kPlain) {
                if (check_mask)
                    write = _mm_andnot_si128(_mm_srai_epi16(back, 15), write);
                if (semi) {
                    __m128i blended = _mm_or_si128(Blend(semi_mode, out, back),
                                                   _mm_and_si128(out, _mm_set1_epi16((int16_t)0x8000)));
                    out = kTextured ? Select(_mm_srai_epi16(tex, 15), blended, out) : blended;
                }
            }
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), Select(write, _mm_or_si128(out, set_mask), back));
            if (n <= 8)
                break;
            n -= 8;
            dst += 8;
        }
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define KV_WIDE_DRAWERS 1

// Eight 16-bit words into the lanes of a register, word k from fetch(k).
template <typename Fetch>
inline __m128i Words8(Fetch fetch) {
    __m128i x = _mm_cvtsi32_si128(fetch(0));
    x = _mm_insert_epi16(x, fetch(1), 1);
    x = _mm_insert_epi16(x, fetch(2), 2);
    x = _mm_insert_epi16(x, fetch(3), 3);
    x = _mm_insert_epi16(x, fetch(4), 4);
    x = _mm_insert_epi16(x, fetch(5), 5);
    x = _mm_insert_epi16(x, fetch(6), 6);
    return _mm_insert_epi16(x, fetch(7), 7);
}

// The same drawers with AVX2 for the 32-bit work: attribute lanes, texel
// addresses and the colour channels' integer parts are eight lanes wide, and
// a 4-bit texel's CLUT entry is picked from a register holding all sixteen.
// The 16-bit colour work is the SSE2 drawers'.
#define KV_ROWS_NAME RowsWide
#define KV_ROWS_TARGET "avx2"
#define KV_ROWS_512 0
#include "platform/sdl3_software_rows_wide.inc"
#undef KV_ROWS_NAME
#undef KV_ROWS_TARGET
#undef KV_ROWS_512

// And once more where the CPU has AVX-512 for 128- and 256-bit registers:
// thirty-two vector registers hold every constant of the loop, write masks
// are mask registers (stores leave the pixels outside them alone, so plain
// modes read nothing back), and a 4-bit texel is looked up with one word
// permute.
#define KV_ROWS_NAME RowsWide512
#define KV_ROWS_TARGET "avx2,avx512f,avx512vl,avx512bw"
#define KV_ROWS_512 1
#include "platform/sdl3_software_rows_wide.inc"
#undef KV_ROWS_NAME
#undef KV_ROWS_TARGET
#undef KV_ROWS_512
#endif

#if KV_WIDE_DRAWERS
// A 4-bit sprite's rows (see SoftwareSprite): the eight texels of a step
// from one 64-bit read of the texture row (up to three words past the
// step's first texel; VRAM has room after its last row), their nibbles
// spread into bytes, then the CLUT entries picked from a register as the
// wide drawers do.
template <bool kRaw>
__attribute__((target("avx2"))) void SpriteRows4(const SoftwareSpanConsts &c, const SoftwareSprite &s) {
    const __m256i clut16 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(c.clut));
    const __m128i zero = _mm_setzero_si128(), lane = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    const __m128i nibble = _mm_set1_epi8(15), c31 = _mm_set1_epi16(31);
    const __m128i set_mask = _mm_set1_epi16((int16_t)c.set_mask);
    const __m128i flat_r = _mm_set1_epi16((int16_t)c.r), flat_g = _mm_set1_epi16((int16_t)c.g);
    const __m128i flat_b = _mm_set1_epi16((int16_t)c.b);
    const __m256i one = _mm256_set1_epi32(1), low16 = _mm256_set1_epi32(0xFFFF);
    const int32_t width = s.x1 - s.x0;
    for (int32_t y = s.y0; y < s.y1; y++) {
        const uint32_t v = (((s.v + (uint32_t)(y - s.y0)) & c.and_v) | c.or_v) & 0xFF;
        const uint16_t *texels = c.page + v * 1024 + c.page_x;
        uint16_t *dst = c.vram + (y & 511) * 1024 + s.x0;
        uint32_t u = s.u;
        for (int32_t n = width;;) {
            uint64_t words;
            memcpy(&words, texels + (u >> 2), sizeof words);
            const __m128i bits = _mm_cvtsi32_si128((int32_t)(uint32_t)(words >> ((u & 3) * 4)));
            const __m128i index = _mm_unpacklo_epi8(_mm_and_si128(bits, nibble),
                                                    _mm_and_si128(_mm_srli_epi16(bits, 4), nibble));
            const __m256i i32 = _mm256_cvtepu8_epi32(index);
            __m256i t = _mm256_srlv_epi32(_mm256_permutevar8x32_epi32(clut16, _mm256_srli_epi32(i32, 1)),
                                          _mm256_slli_epi32(_mm256_and_si256(i32, one), 4));
            t = _mm256_and_si256(t, low16);
            const __m128i tex = _mm_packus_epi32(_mm256_castsi256_si128(t), _mm256_extracti128_si256(t, 1));
            const __m128i write = _mm_andnot_si128(_mm_cmpeq_epi16(tex, zero),
                                                   _mm_cmpgt_epi16(_mm_set1_epi16((int16_t)(n < 8 ? n : 8)), lane));
            __m128i out = tex;
            if (!kRaw) {
                const __m128i mr = Modulate<false>(_mm_and_si128(tex, c31), flat_r, zero);
                const __m128i mg = Modulate<false>(_mm_and_si128(_mm_srli_epi16(tex, 5), c31), flat_g, zero);
                const __m128i mb = Modulate<false>(_mm_and_si128(_mm_srli_epi16(tex, 10), c31), flat_b, zero);
                out = _mm_or_si128(_mm_or_si128(mr, _mm_slli_epi16(mg, 5)), _mm_slli_epi16(mb, 10));
                out = _mm_or_si128(out, _mm_and_si128(tex, _mm_set1_epi16((int16_t)0x8000)));
            }
            const __m128i back = _mm_loadu_si128(reinterpret_cast<const __m128i *>(dst));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), Select(write, _mm_or_si128(out, set_mask), back));
            if (n <= 8)
                break;
            n -= 8;
            dst += 8;
            u += 8;
        }
    }
}
#endif

// The table of drawers, indexed [depth + 1][raw][gouraud][dither][plain].
// Raw texels take no colour: their gouraud and dither entries are the flat
// undithered drawer.
template <int kDepth, bool kRaw, bool kGouraud, bool kDither>
constexpr SoftwareRowsFn kPair[2] = {Rows<kDepth, kRaw, kGouraud, kDither, false>,
                                     Rows<kDepth, kRaw, kGouraud, kDither, true>};

struct DepthRow {
    const SoftwareRowsFn *fn[2][2][2];
};

template <int kDepth>
constexpr DepthRow kRow = {{
    {{kPair<kDepth, false, false, false>, kPair<kDepth, false, false, true>},
     {kPair<kDepth, false, true, false>, kPair<kDepth, false, true, true>}},
    {{kPair<kDepth, true, false, false>, kPair<kDepth, true, false, false>},
     {kPair<kDepth, true, false, false>, kPair<kDepth, true, false, false>}},
}};

#if KV_WIDE_DRAWERS
template <int kDepth, bool kRaw, bool kGouraud, bool kDither>
constexpr SoftwareRowsFn kPairWide[2] = {RowsWide<kDepth, kRaw, kGouraud, kDither, false>,
                                         RowsWide<kDepth, kRaw, kGouraud, kDither, true>};

template <int kDepth>
constexpr DepthRow kRowWide = {{
    {{kPairWide<kDepth, false, false, false>, kPairWide<kDepth, false, false, true>},
     {kPairWide<kDepth, false, true, false>, kPairWide<kDepth, false, true, true>}},
    {{kPairWide<kDepth, true, false, false>, kPairWide<kDepth, true, false, false>},
     {kPairWide<kDepth, true, false, false>, kPairWide<kDepth, true, false, false>}},
}};

template <int kDepth, bool kRaw, bool kGouraud, bool kDither>
constexpr SoftwareRowsFn kPair512[2] = {RowsWide512<kDepth, kRaw, kGouraud, kDither, false>,
                                        RowsWide512<kDepth, kRaw, kGouraud, kDither, true>};

template <int kDepth>
constexpr DepthRow kRow512 = {{
    {{kPair512<kDepth, false, false, false>, kPair512<kDepth, false, false, true>},
     {kPair512<kDepth, false, true, false>, kPair512<kDepth, false, true, true>}},
    {{kPair512<kDepth, true, false, false>, kPair512<kDepth, true, false, false>},
     {kPair512<kDepth, true, false, false>, kPair512<kDepth, true, false, false>}},
}};
#endif

#endif

} // namespace

namespace {
#if KV_WIDE_DRAWERS
int g_rows_level = -1;  // -1: not chosen yet
int HighestRowsLevel() {
    if (__builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw"))
        return 3;
    return __builtin_cpu_supports("avx2") ? 2 : 1;
}
#elif defined(__SSE2__)
int g_rows_level = 1;
int HighestRowsLevel() {
    return 1;
}
#else
int g_rows_level = 0;
int HighestRowsLevel() {
    return 0;
}
#endif
} // namespace

int SoftwareRowsSetLevel(int level) {
    int highest = HighestRowsLevel();
    g_rows_level = level < 0 ? 0 : (level > highest ? highest : level);
    return g_rows_level;
}

int SoftwareRowsLevel() {
    if (g_rows_level < 0)
        g_rows_level = HighestRowsLevel();
    return g_rows_level;
}

SoftwareSpriteFn SoftwareSpriteFor(int depth, bool raw, bool plain) {
    if (g_rows_level < 0)
        g_rows_level = HighestRowsLevel();
#if KV_WIDE_DRAWERS
    if (g_rows_level >= 2 && depth == 0 && plain)
        return raw ? SpriteRows4<true> : SpriteRows4<false>;
#else
    (void)depth, (void)raw, (void)plain;
#endif
    return nullptr;
}

SoftwareRowsFn SoftwareRowsFor(int depth, bool raw, bool gouraud, bool dither, bool plain) {
    if (g_rows_level < 0)
        g_rows_level = HighestRowsLevel();
#if defined(__SSE2__)
    int p = plain ? 1 : 0, gr = gouraud ? 1 : 0, di = dither ? 1 : 0;
    int tex = depth < 0 ? 0 : (raw ? 1 : 0);
    // Each level's tables by depth + 1 (looked up, not branched on: the
    // mode changes from one primitive to the next).
    static constexpr const DepthRow *kLevels[4][4] = {
        {nullptr, nullptr, nullptr, nullptr},
        {&kRow<-1>, &kRow<0>, &kRow<1>, &kRow<2>},
#if KV_WIDE_DRAWERS
        {&kRowWide<-1>, &kRowWide<0>, &kRowWide<1>, &kRowWide<2>},
        {&kRow512<-1>, &kRow512<0>, &kRow512<1>, &kRow512<2>},
#else
        {nullptr, nullptr, nullptr, nullptr},
        {nullptr, nullptr, nullptr, nullptr},
#endif
    };
    const DepthRow *table = kLevels[g_rows_level][(depth < -1 ? -1 : (depth > 2 ? 2 : depth)) + 1];
    return table ? table->fn[tex][gr][di][p] : nullptr;
#else
    (void)depth, (void)raw, (void)gouraud, (void)dither, (void)plain;
    return nullptr;
#endif
}
