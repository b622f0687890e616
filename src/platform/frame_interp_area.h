// The clipped area's common case, a shape wholly inside the drawing area,
// inline for the code that measures a shape right after placing it.
#pragma once

#include <math.h>
#include <stddef.h>

#include "platform/frame_interp_impl.h"

// Picks the clipped area's code: the AVX2 build when wide and the processor
// has it, else the SSE2 one (the same bits either way); answers whether the
// AVX2 build is in use. The first measure picks the wide one.
bool InterpAreaUseWide(bool wide);

#if defined(__SSE2__)
#include <emmintrin.h>
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define KV_AREA_AVX2 1
#endif

// A drawing area's bounds relative to its offset as (x, y) pairs of doubles:
// lo the left and top, hi the right and bottom of the pixels it covers.
struct InterpAreaBounds {
    __m128d lo, hi;
};
inline InterpAreaBounds InterpAreaBoundsOf(const InterpDrawArea &d) {
    return InterpAreaBounds{_mm_set_pd((double)d.top - d.offset_y, (double)d.left - d.offset_x),
                            _mm_set_pd((double)d.bottom + 1 - d.offset_y, (double)d.right + 1 - d.offset_x)};
}

// The area of triangle a, b, c of (x, y) pairs of doubles: the differences
// lane by lane, then the two products and their difference, halved.
inline double InterpPairArea(__m128d a, __m128d b, __m128d c) {
    const __m128d ab = _mm_sub_pd(b, a), ac = _mm_sub_pd(c, a);
    const __m128d products = _mm_mul_pd(ab, _mm_shuffle_pd(ac, ac, 1)); // ab.x * ac.y, ab.y * ac.x
    const double cross = _mm_cvtsd_f64(products) - _mm_cvtsd_f64(_mm_unpackhi_pd(products, products));
    return fabs(cross) * 0.5;
}

// The area of the triangles of n (3 to 6) positions, x and y adjacent floats,
// when every position lies inside the bounds (bounds included; never a NaN):
// answers true with the area, else false. Triangles 0 1 2, then 2 1 3 of
// four positions or 3 4 5 of six; each in doubles.
template <typename Point>
inline bool InterpAreaInside(const InterpAreaBounds &b, const Point *positions, int32_t n, double *area) {
    static_assert(offsetof(Point, y) == offsetof(Point, x) + 4, "x and y are adjacent words");
    __m128d v[INTERP_MAX_VERTICES];
    __m128d inside = _mm_castsi128_pd(_mm_set1_epi32(-1));
    for (int32_t i = 0; i < n; ++i) {
        v[i] = _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(&positions[i].x))));
        inside = _mm_and_pd(inside, _mm_and_pd(_mm_cmpge_pd(v[i], b.lo), _mm_cmple_pd(v[i], b.hi)));
    }
    if (_mm_movemask_pd(inside) != 3) return false;
    double sum = InterpPairArea(v[0], v[1], v[2]);
    if (n == 4)
        sum += InterpPairArea(v[2], v[1], v[3]);
    else if (n == 6)
        sum += InterpPairArea(v[3], v[4], v[5]);
    *area = sum;
    return true;
}

#if defined(KV_AREA_AVX2)
// The bounds as InterpAreaBoundsOf gives them, each pair twice: (left, top,
// left, top) in lo, (right, bottom, right, bottom) in hi. The corners and
// the offset in the four lanes at once: x + 0 - offset is x - offset.
struct InterpAreaBoundsWide {
    __m256d lo, hi;
};
__attribute__((target("avx2"))) inline InterpAreaBoundsWide InterpAreaBoundsOfWide(const InterpDrawArea &d) {
    static_assert(offsetof(InterpDrawArea, top) == 4 && offsetof(InterpDrawArea, right) == 8 &&
                      offsetof(InterpDrawArea, bottom) == 12 && offsetof(InterpDrawArea, offset_y) == 20,
                  "the area's words");
    const __m256d corners = _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i *>(&d.left)));
    const __m256d offset = _mm256_cvtepi32_pd(
        _mm_castpd_si128(_mm_loaddup_pd(reinterpret_cast<const double *>(&d.offset_x)))); // x, y, x, y
    const __m256d bounds = _mm256_sub_pd(_mm256_add_pd(corners, _mm256_setr_pd(0.0, 0.0, 1.0, 1.0)), offset);
    return InterpAreaBoundsWide{_mm256_permute2f128_pd(bounds, bounds, 0x00),
                                _mm256_permute2f128_pd(bounds, bounds, 0x11)};
}

// Positions i and j as (x, y, x, y) doubles.
template <typename Point>
__attribute__((target("avx2"))) inline __m256d InterpAreaPairWide(const Point *positions, int32_t i, int32_t j) {
    const __m128 first = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(&positions[i].x)));
    return _mm256_cvtps_pd(_mm_loadh_pi(first, reinterpret_cast<const __m64 *>(&positions[j].x)));
}

// Both positions of a pair inside the bounds, in the four lanes.
__attribute__((target("avx2"))) inline __m256d InterpAreaPairInside(InterpAreaBoundsWide b, __m256d p) {
    return _mm256_and_pd(_mm256_cmp_pd(p, b.lo, _CMP_GE_OS), _mm256_cmp_pd(p, b.hi, _CMP_LE_OS));
}

// InterpAreaInside in the four lanes of AVX2, of the positions given in
// pairs as (x, y, x, y) doubles: 0 and 1, 2 and 3, 4 and 5 (the last one
// twice for an odd count; p45 is not read for four or fewer). The two
// triangles of four or six positions side by side, each lane computing what
// the 16-byte code computes (the cross product's difference by the
// horizontal subtraction, one rounding as the scalar one), the second
// triangle's area added to the first's.
__attribute__((target("avx2"))) inline bool InterpAreaOfPairsWide(InterpAreaBoundsWide b, __m256d p01, __m256d p23,
                                                                 __m256d p45, int32_t n, double *area) {
    __m256d inside = _mm256_and_pd(InterpAreaPairInside(b, p01), InterpAreaPairInside(b, p23));
    if (n > 4) inside = _mm256_and_pd(inside, InterpAreaPairInside(b, p45));
    if (_mm256_movemask_pd(inside) != 15) return false;
    // Triangles 0 1 2 and 2 1 3, or 0 1 2 and 3 4 5: their a, b and c.
    __m256d a, corner, c;
    if (n == 4) {
        a = _mm256_permute2f128_pd(p01, p23, 0x20);      // 0, 2
        corner = _mm256_permute2f128_pd(p01, p01, 0x11); // 1, 1
        c = p23;                                         // 2, 3
    } else if (n == 6) {
        a = _mm256_blend_pd(p01, p23, 0xC);              // 0, 3
        corner = _mm256_permute2f128_pd(p01, p45, 0x21); // 1, 4
        c = _mm256_blend_pd(p23, p45, 0xC);              // 2, 5
    } else {
        *area = InterpPairArea(_mm256_castpd256_pd128(p01), _mm256_extractf128_pd(p01, 1),
                               _mm256_castpd256_pd128(p23));
        return true;
    }
    const __m256d ab = _mm256_sub_pd(corner, a), ac = _mm256_sub_pd(c, a);
    const __m256d products = _mm256_mul_pd(ab, _mm256_permute_pd(ac, 0x5)); // ab.x * ac.y, ab.y * ac.x
    const __m256d cross = _mm256_hsub_pd(products, products);
    const __m256d halves =
        _mm256_mul_pd(_mm256_andnot_pd(_mm256_set1_pd(-0.0), cross), _mm256_set1_pd(0.5)); // fabs(cross) * 0.5
    *area = _mm_cvtsd_f64(_mm_add_sd(_mm256_castpd256_pd128(halves), _mm256_extractf128_pd(halves, 1)));
    return true;
}

// InterpAreaOfPairsWide of n (3 to 6) positions, x and y adjacent floats.
template <typename Point>
__attribute__((target("avx2"))) inline bool InterpAreaInsideWide(InterpAreaBoundsWide b, const Point *positions,
                                                                int32_t n, double *area) {
    static_assert(offsetof(Point, y) == offsetof(Point, x) + 4, "x and y are adjacent words");
    const __m256d p01 = InterpAreaPairWide(positions, 0, 1);
    const __m256d p23 = InterpAreaPairWide(positions, 2, n > 3 ? 3 : 2);
    const __m256d p45 = n > 4 ? InterpAreaPairWide(positions, 4, n > 5 ? 5 : 4) : p23;
    return InterpAreaOfPairsWide(b, p01, p23, p45, n, area);
}
#endif
#endif

