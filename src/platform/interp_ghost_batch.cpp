// Ghosts drawn into the batch: a primitive that the previous game frame drew
// and this one no longer draws is drawn again, in the midpoint picture only,
// right after the primitive that preceded it in the previous frame, at its
// last position moved on by half its last motion. Its batch copy is moved
// offscreen, so the real frame never shows it; a kind-0 pending entry gives
// its archive copy the final positions when the midpoint is drawn. In a file
// of its own so that only programs with the GPU draw batch link it.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define KV_GHOST_AVX2 1
#endif
#endif

#include "platform/frame_interp.h"
#include "platform/frame_interp_area.h"
#include "platform/frame_interp_impl.h"
#include "platform/interp_batch.h"
#include "platform/sdl3_gpu_draw.h"
#include "platform/sdl3_widescreen.h"

static const int16_t kOffscreen = -2048;
static const uint16_t kNoClut = 0xFFFF;
static const uint16_t kPageBits = 0x1FF;

// The drawing area as InterpGpuDrawArea gives it, read from the draw state.
static inline InterpDrawArea CurrentArea(void) {
    const DrawState &d = g_draw;
    return InterpDrawArea{d.area_left, d.area_top, d.area_right, d.area_bottom, d.offset_x, d.offset_y};
}

static InterpDepthView CurrentView(void) {
    SqueezeParams sq = {};
    FillSqueezeParams(&sq);
    return InterpDepthView{InterpOneWord(sq.offset_x),          InterpOneWord(sq.offset_y),
                           InterpOneWord(sq.squeeze),           InterpOneWord(sq.centre),
                           (float)InterpOneWord(sq.area[0]),    (float)InterpOneWord(sq.area[1]),
                           (float)InterpOneWord(sq.area[2]),    (float)InterpOneWord(sq.area[3])};
}

// The drawing area's layout as a record keeps it at the store (origin,
// width and height, four 16-bit words side by side); the record was stored
// under the current area when its words are these.
static uint64_t Layout(const InterpDrawArea &a) {
    uint64_t layout;
#if defined(__SSE2__)
    // offset_x - left, offset_y - top, right - left, bottom - top in lanes,
    // then the low half of each lane.
    static_assert(offsetof(InterpDrawArea, top) == 4 && offsetof(InterpDrawArea, right) == 8 &&
                      offsetof(InterpDrawArea, bottom) == 12 && offsetof(InterpDrawArea, offset_x) == 16 &&
                      offsetof(InterpDrawArea, offset_y) == 20,
                  "the area's words");
    const __m128i corners = _mm_loadu_si128(reinterpret_cast<const __m128i *>(&a.left));
    const __m128i offset = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(&a.offset_x));
    const __m128i from = _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(offset), _mm_castsi128_ps(corners), _MM_SHUFFLE(3, 2, 1, 0)));
    __m128i words = _mm_sub_epi32(from, _mm_shuffle_epi32(corners, _MM_SHUFFLE(1, 0, 1, 0)));
    words = _mm_shufflelo_epi16(words, _MM_SHUFFLE(3, 3, 2, 0));
    words = _mm_shufflehi_epi16(words, _MM_SHUFFLE(3, 3, 2, 0));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(&layout), _mm_shuffle_epi32(words, _MM_SHUFFLE(3, 3, 2, 0)));
#else
    const uint16_t words[4] = {(uint16_t)(a.offset_x - a.left), (uint16_t)(a.offset_y - a.top),
                               (uint16_t)(a.right - a.left), (uint16_t)(a.bottom - a.top)};
    memcpy(&layout, words, sizeof layout);
#endif
    return layout;
}
static bool SameLayout(const InterpRecord &r, uint64_t layout) {
    static_assert(offsetof(InterpRecord, area_origin_y) == offsetof(InterpRecord, area_origin_x) + 2 &&
                      offsetof(InterpRecord, area_width) == offsetof(InterpRecord, area_origin_x) + 4 &&
                      offsetof(InterpRecord, area_height) == offsetof(InterpRecord, area_origin_x) + 6,
                  "the layout's words side by side");
    uint64_t stored;
    memcpy(&stored, &r.area_origin_x, sizeof stored);
    return stored == layout;
}

// A ghost without a pending entry goes into the midpoint's depth map now (out
// of line: the list is rarely full).
[[gnu::noinline, gnu::cold]] static void RasterNow(const InterpRecord &r, uint32_t ni, uint32_t archive_first) {
    const InterpDepthView view = CurrentView();
    InterpDepthRaster(true, &view, g_interp_batch.archive, g_interp_batch.depth, r.store_index_list, ni,
                      archive_first, true);
}

// Copies a record's n stored vertices into the batch at cursor (the real
// frame's copy, offscreen: it draws nothing) and the archive at
// archive_first (the midpoint's, half a motion on from the last draw when
// moving), with their depths; the midpoint positions go to placed. row is
// the CLUT's ring row for textured vertices, -1 for the others.
static void PlaceGhostVertices(const InterpRecord &r, const PsxVertex *stored, uint32_t n, uint32_t cursor,
                               uint32_t archive_first, bool moving, int64_t row, InterpXY *placed) {
    PsxVertex *real = &g_batch.vertices[cursor];
    PsxVertex *mid = &g_interp_batch.archive[archive_first];
    float *real_depth = &g_batch.depth_mirror[cursor];
    float *mid_depth = &g_interp_batch.depth[archive_first];
#if defined(__SSE2__)
    // Each vertex is read once and written to both copies, the changed words
    // put into its blocks on the way: x and y (block 0), the precise x and y
    // (block 2, upper half), the precise depth (block 3, first word) and the
    // CLUT row (block 9, last word).
    static_assert(offsetof(PsxVertex, x) == 0 && offsetof(PsxVertex, precise_x) == 40 &&
                      offsetof(PsxVertex, precise_depth) == 48 && offsetof(PsxVertex, plane_b) + 12 == 156 &&
                      sizeof(PsxVertex) == 160,
                  "the blocks a ghost changes");
    const uint16_t off = (uint16_t)kOffscreen;
    const __m128 offscreen_xy = _mm_castsi128_ps(_mm_cvtsi32_si128((int32_t)(off | (uint32_t)off << 16)));
    const __m128 offscreen_precise = _mm_set1_ps((float)kOffscreen);
    const __m128 no_depth = _mm_set_ss(-1.0f);
    const __m128i keep_row = row < 0 ? _mm_set1_epi32(-1) : _mm_set_epi32(0, -1, -1, -1);
    const __m128i put_row = row < 0 ? _mm_setzero_si128() : _mm_set_epi32((int32_t)(uint32_t)row, 0, 0, 0);
    // x and y side by side: the last position, moved on by half the motion
    // when it moved (+0 added otherwise, as the scalar code adds).
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 motion_on = _mm_castsi128_ps(_mm_set1_epi32(moving ? -1 : 0));
    static_assert(sizeof(InterpPoint) == 12 && sizeof(InterpMotion) == 8 && sizeof(InterpXY) == 8,
                  "x and y are adjacent words");
    for (uint32_t i = 0; i < n; ++i) {
        const __m128 at = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(&r.position[i])));
        const __m128 motion = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(&r.motion[i])));
        const __m128 xy = _mm_add_ps(at, _mm_and_ps(_mm_mul_ps(half, motion), motion_on));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(&placed[i]), _mm_castps_si128(xy));
        const float w = r.position[i].w > 0.0f ? r.position[i].w : 1.0f;
        real_depth[i] = -1.0f;
        mid_depth[i] = r.depth[i];
        const __m128i *s = reinterpret_cast<const __m128i *>(&stored[i]);
        __m128i *dr = reinterpret_cast<__m128i *>(&real[i]);
        __m128i *dm = reinterpret_cast<__m128i *>(&mid[i]);
        const __m128 b0 = _mm_castsi128_ps(_mm_loadu_si128(s + 0));
        _mm_storeu_si128(dm + 0, _mm_castps_si128(b0));
        _mm_storeu_si128(dr + 0, _mm_castps_si128(_mm_move_ss(b0, offscreen_xy)));
        const __m128i b1 = _mm_loadu_si128(s + 1);
        _mm_storeu_si128(dm + 1, b1);
        _mm_storeu_si128(dr + 1, b1);
        const __m128 b2 = _mm_castsi128_ps(_mm_loadu_si128(s + 2));
        _mm_storeu_si128(dm + 2, _mm_castps_si128(_mm_movelh_ps(b2, xy)));
        _mm_storeu_si128(dr + 2, _mm_castps_si128(_mm_movelh_ps(b2, offscreen_precise)));
        const __m128 b3 = _mm_castsi128_ps(_mm_loadu_si128(s + 3));
        _mm_storeu_si128(dm + 3, _mm_castps_si128(_mm_move_ss(b3, _mm_set_ss(w))));
        _mm_storeu_si128(dr + 3, _mm_castps_si128(_mm_move_ss(b3, no_depth)));
#pragma GCC unroll 8
        for (int k = 4; k < 9; ++k) {
            const __m128i b = _mm_loadu_si128(s + k);
            _mm_storeu_si128(dm + k, b);
            _mm_storeu_si128(dr + k, b);
        }
        const __m128i b9 = _mm_or_si128(_mm_and_si128(_mm_loadu_si128(s + 9), keep_row), put_row);
        _mm_storeu_si128(dm + 9, b9);
        _mm_storeu_si128(dr + 9, b9);
    }
#else
    InterpCopyVertices(real, stored, n);
    InterpCopyVertices(mid, stored, n);
    for (uint32_t i = 0; i < n; ++i) {
        placed[i] = InterpXY{r.position[i].x + (moving ? 0.5f * r.motion[i].dx : 0.0f),
                             r.position[i].y + (moving ? 0.5f * r.motion[i].dy : 0.0f)};
        real_depth[i] = -1.0f;
        mid_depth[i] = r.depth[i];
        real[i].x = real[i].y = kOffscreen;
        real[i].precise_x = real[i].precise_y = (float)kOffscreen;
        real[i].precise_depth = -1.0f;
        mid[i].precise_x = placed[i].x;
        mid[i].precise_y = placed[i].y;
        mid[i].precise_depth = r.position[i].w > 0.0f ? r.position[i].w : 1.0f;
        if (row >= 0) real[i].plane_b[3] = mid[i].plane_b[3] = (uint32_t)row;
    }
#endif
}

#if defined(KV_GHOST_AVX2)
// PlaceGhostVertices in the 32-byte blocks of AVX2: each vertex is five
// blocks, read once and written to both copies, the changed words blended in:
// x and y (block 0, first word), the precise x, y and depth (block 1, words 2
// to 4) and the CLUT row (block 4, last word). The same values as the 16-byte
// code, word by word. What every vertex of a ghost shares:
struct GhostLanes {
    __m256i offscreen_xy, to_precise;
    __m256 offscreen_precise;
    __m256i keep_row, put_row; // block 4 of textured vertices: the last word the CLUT row
    __m128 half, one, zero, motion_on;
};

__attribute__((target("avx2"))) static inline GhostLanes GhostLanesOf(bool moving, int64_t row) {
    static_assert(offsetof(PsxVertex, x) == 0 && offsetof(PsxVertex, precise_x) == 32 + 8 &&
                      offsetof(PsxVertex, precise_depth) == 32 + 16 && offsetof(PsxVertex, plane_b) + 12 == 128 + 28 &&
                      sizeof(PsxVertex) == 160,
                  "the blocks a ghost changes");
    return GhostLanes{
        _mm256_set1_epi32((int32_t)0xF800F800u), // x = y = -2048
        _mm256_setr_epi32(0, 0, 0, 1, 2, 0, 0, 0),
        _mm256_setr_ps(0, 0, -2048.0f, -2048.0f, -1.0f, 0, 0, 0),
        row < 0 ? _mm256_set1_epi32(-1) : _mm256_setr_epi32(-1, -1, -1, -1, -1, -1, -1, 0),
        row < 0 ? _mm256_setzero_si256() : _mm256_setr_epi32(0, 0, 0, 0, 0, 0, 0, (int32_t)(uint32_t)row),
        _mm_set1_ps(0.5f),
        _mm_set1_ps(1.0f),
        _mm_setzero_ps(),
        _mm_castsi128_ps(_mm_set1_epi32(moving ? -1 : 0)),
    };
}

// Vertex i: from the stored copy s to the batch's copy real and the
// archive's copy mid, with their depths; answers the midpoint's x and y (low
// half).
__attribute__((target("avx2"))) static inline __m128 PlaceVertexWide(const GhostLanes &k, const InterpRecord &r,
                                                                     uint32_t i, const char *s, char *real, char *mid,
                                                                     float *real_depth, float *mid_depth) {
    static_assert(sizeof(InterpPoint) == 12 && offsetof(InterpPoint, w) == 8 && sizeof(InterpMotion) == 8,
                  "x and y are adjacent words, w the next");
    // x and y moved on by half the motion when it moved (+0 added
    // otherwise), w when positive, else 1.
    const __m128 at = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(&r.position[i])));
    const __m128 motion = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(&r.motion[i])));
    const __m128 xy = _mm_add_ps(at, _mm_and_ps(_mm_mul_ps(k.half, motion), k.motion_on));
    const __m128 w = _mm_load_ss(&r.position[i].w);
    const __m128 xyw = _mm_movelh_ps(xy, _mm_blendv_ps(k.one, w, _mm_cmplt_ps(k.zero, w)));
    real_depth[i] = -1.0f;
    mid_depth[i] = r.depth[i];
    const __m256 precise = _mm256_permutevar8x32_ps(_mm256_castps128_ps256(xyw), k.to_precise);
    // Block by block, each written as soon as it is read (few registers held).
    const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(mid), b0);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(real), _mm256_blend_epi32(b0, k.offscreen_xy, 0x01));
    const __m256 b1 = _mm256_loadu_ps(reinterpret_cast<const float *>(s + 32));
    _mm256_storeu_ps(reinterpret_cast<float *>(mid + 32), _mm256_blend_ps(b1, precise, 0x1C));
    _mm256_storeu_ps(reinterpret_cast<float *>(real + 32), _mm256_blend_ps(b1, k.offscreen_precise, 0x1C));
    const __m256i b2 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + 64));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(mid + 64), b2);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(real + 64), b2);
    const __m256i b3 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + 96));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(mid + 96), b3);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(real + 96), b3);
    const __m256i b4 = _mm256_or_si256(
        _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + 128)), k.keep_row), k.put_row);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(mid + 128), b4);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(real + 128), b4);
    return xy;
}

// Where the vertices go: the stored copy, the batch's copy and the archive's
// copy, with their depths.
struct GhostPlaces {
    const char *stored;
    char *real, *mid;
    float *real_depth, *mid_depth;
};

static inline GhostPlaces GhostPlacesOf(const PsxVertex *stored, uint32_t cursor, uint32_t archive_first) {
    return GhostPlaces{reinterpret_cast<const char *>(stored), reinterpret_cast<char *>(&g_batch.vertices[cursor]),
                       reinterpret_cast<char *>(&g_interp_batch.archive[archive_first]),
                       &g_batch.depth_mirror[cursor], &g_interp_batch.depth[archive_first]};
}

// PlaceVertexWide of vertex i.
__attribute__((target("avx2"))) static inline __m128 PlaceVertexAt(const GhostLanes &k, const InterpRecord &r,
                                                                   const GhostPlaces &at, uint32_t i) {
    const size_t offset = (size_t)i * sizeof(PsxVertex);
    return PlaceVertexWide(k, r, i, at.stored + offset, at.real + offset, at.mid + offset, at.real_depth,
                           at.mid_depth);
}

// The n vertices placed, any count (out of line: three and four have their
// own code); answers the ghost's area for the statistics when n is 3, 4 or 6.
[[gnu::noinline]] __attribute__((target("avx2"))) static double
PlaceGhostWideAny(const InterpRecord &r, const PsxVertex *stored, uint32_t n, uint32_t cursor, uint32_t archive_first,
                  bool moving, int64_t row, const InterpDrawArea &area) {
    const GhostLanes k = GhostLanesOf(moving, row);
    const GhostPlaces at = GhostPlacesOf(stored, cursor, archive_first);
    InterpXY placed[INTERP_MAX_VERTICES];
    for (uint32_t i = 0; i < n; ++i) _mm_storel_pi(reinterpret_cast<__m64 *>(&placed[i]), PlaceVertexAt(k, r, at, i));
    if (n != 3 && n != 4 && n != 6) return 0.0;
    double inside;
    if (InterpAreaInsideWide(InterpAreaBoundsOfWide(area), placed, (int32_t)n, &inside)) return inside;
    return InterpClippedAreaIn(area, placed, (int32_t)n);
}

// The area of three or four placed vertices that are not all inside the
// drawing area (out of line: the rare case).
[[gnu::noinline]] __attribute__((target("avx2"))) static double ClampedGhostArea(const InterpDrawArea &area,
                                                                                __m128 xy0, __m128 xy1,
                                                                                __m128 xy2, __m128 xy3,
                                                                                uint32_t n) {
    InterpXY placed[4];
    _mm_storel_pi(reinterpret_cast<__m64 *>(&placed[0]), xy0);
    _mm_storel_pi(reinterpret_cast<__m64 *>(&placed[1]), xy1);
    _mm_storel_pi(reinterpret_cast<__m64 *>(&placed[2]), xy2);
    _mm_storel_pi(reinterpret_cast<__m64 *>(&placed[3]), xy3);
    return InterpClippedAreaIn(area, placed, (int32_t)n);
}

// The kCount (3 or 4) vertices placed, straight through, and measured from
// their registers; answers the ghost's area for the statistics.
template <uint32_t kCount>
__attribute__((target("avx2"))) static inline double PlaceGhostWide(const InterpRecord &r, GhostPlaces at,
                                                                    bool moving, int64_t row,
                                                                    const InterpDrawArea &area) {
    static_assert(kCount == 3 || kCount == 4, "the shapes of their own");
    const GhostLanes k = GhostLanesOf(moving, row);
    const __m128 xy0 = PlaceVertexAt(k, r, at, 0), xy1 = PlaceVertexAt(k, r, at, 1);
    const __m128 xy2 = PlaceVertexAt(k, r, at, 2);
    const __m128 xy3 = kCount == 4 ? PlaceVertexAt(k, r, at, 3) : xy2; // 2 twice
    const __m256d p01 = _mm256_cvtps_pd(_mm_movelh_ps(xy0, xy1));
    const __m256d p23 = _mm256_cvtps_pd(_mm_movelh_ps(xy2, xy3));
    double inside;
    if (InterpAreaOfPairsWide(InterpAreaBoundsOfWide(area), p01, p23, p23, (int32_t)kCount, &inside)) return inside;
    return ClampedGhostArea(area, xy0, xy1, xy2, xy3, kCount);
}
#endif

#if defined(__SSE2__)
// The batch's indices of a ghost: its first ni list bytes (of eight) each
// plus base, exactly ni words written.
static inline void PutIndices(uint32_t *to, __m128i list, uint32_t base, uint32_t ni) {
    const __m128i zero = _mm_setzero_si128(), offset = _mm_set1_epi32((int32_t)base);
    const __m128i words = _mm_unpacklo_epi8(list, zero);
    const __m128i low = _mm_add_epi32(_mm_unpacklo_epi16(words, zero), offset);  // indices 0..3
    const __m128i high = _mm_add_epi32(_mm_unpackhi_epi16(words, zero), offset); // indices 4..7
    __m128i rest = low;
    if (ni >= 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to), low);
        to += 4;
        ni -= 4;
        rest = high;
    }
    if (ni >= 2) {
        _mm_storel_epi64(reinterpret_cast<__m128i *>(to), rest);
        to += 2;
        ni -= 2;
        rest = _mm_srli_si128(rest, 8);
    }
    if (ni != 0) *to = (uint32_t)_mm_cvtsi128_si32(rest);
}
#endif

// The stored copy was written a frame ago: the lines after its first are
// asked for now, to come in while the batch is made ready for them. As many
// as a four-vertex shape spans, whatever the count: one prefetch each,
// straight through, without a count to work out (a shorter shape asks for
// the start of the next stored one, a longer one's last lines come on
// demand; a prefetch never faults).
static inline void PrefetchStored(const PsxVertex *stored) {
    const char *from = reinterpret_cast<const char *>(stored);
#pragma GCC unroll 16
    for (size_t line = 64; line <= 4 * sizeof(PsxVertex); line += 64) __builtin_prefetch(from + line);
}

// The ghost's area for the statistics: the shape inside the drawing area
// measured here, one crossing it by the clipping code.
static inline double GhostArea(const InterpDrawArea &area, const InterpXY *placed, int32_t n) {
#if defined(__SSE2__)
    double inside;
    if (InterpAreaInside(InterpAreaBoundsOf(area), placed, n, &inside)) return inside;
#endif
    return InterpClippedAreaIn(area, placed, n);
}

template <bool kWide>
[[gnu::always_inline]] static inline void DrawGhost(uint32_t slot, const InterpRecord &r, uint32_t parity,
                                                    const InterpDrawArea &area) {
    const uint32_t n = r.store_vertices, ni = r.store_indices;
    if (n == 0 || n > INTERP_MAX_VERTICES || ni > INTERP_MAX_VERTICES ||
        (uint64_t)r.store_first + n > INTERP_STORE_VERTICES)
        return;
#if defined(__SSE2__)
    // The index list as bytes (the record's next words past its six): each
    // listed index names one of the n vertices, min(index, n - 1) == index.
    static_assert(offsetof(InterpRecord, store_index_list) + 8 <= sizeof(InterpRecord), "eight bytes of the list");
    const __m128i list = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(r.store_index_list));
    const int32_t listed = (1 << ni) - 1;
    if ((_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(list, _mm_set1_epi8((char)(n - 1))), list)) & listed) != listed)
        return;
#else
    for (uint32_t k = 0; k < ni; ++k)
        if (r.store_index_list[k] >= n) return;
#endif
    const PsxVertex *stored = &g_interp_batch.store[parity][r.store_first];
    PrefetchStored(stored);
    const bool textured = stored[0].clut != kNoClut;
    if (textured) PrepareClutForPrim((uint16_t)(stored[0].page_attr & kPageBits), stored[0].clut);
    if (BatchNeedsFlush(n, ni)) Draw_FlushFor(FLUSH_OVERFLOW);
    const uint32_t cursor = g_batch.vertex_cursor, index_cursor = g_batch.index_cursor;
    const uint32_t archive_first = g_interp.committed + cursor;
    if ((uint64_t)cursor + n > BATCH_MAX_VERTICES || (uint64_t)index_cursor + ni > BATCH_MAX_INDICES ||
        (uint64_t)archive_first + n > INTERP_ARCHIVE_VERTICES)
        return;
    // The real frame's copy draws nothing; the midpoint's stands half a
    // motion on from the last draw.
    const bool moving = r.motion_frame != 0 && r.motion_frame == r.last_frame;
    const int64_t row = textured ? (int64_t)g_clut_cache.row : -1; // textured: the CLUT's ring row now
    double measured; // the area for the statistics
#if defined(KV_GHOST_AVX2)
    if constexpr (kWide) {
        measured = n == 4   ? PlaceGhostWide<4>(r, GhostPlacesOf(stored, cursor, archive_first), moving, row, area)
                   : n == 3 ? PlaceGhostWide<3>(r, GhostPlacesOf(stored, cursor, archive_first), moving, row, area)
                            : PlaceGhostWideAny(r, stored, n, cursor, archive_first, moving, row, area);
    } else
#endif
    {
        InterpXY placed[INTERP_MAX_VERTICES];
        PlaceGhostVertices(r, stored, n, cursor, archive_first, moving, row, placed);
        measured = n == 3 || n == 4 || n == 6 ? GhostArea(area, placed, (int32_t)n) : 0.0;
    }
    const uint32_t base = g_batch.vertex_count;
#if defined(__SSE2__)
    PutIndices(&g_batch.indices[index_cursor], list, base, ni);
#else
    for (uint32_t k = 0; k < ni; ++k) g_batch.indices[index_cursor + k] = base + r.store_index_list[k];
#endif
    if (textured) g_batch.textured = 1;
    // The counts each in a register of its own until here: left to itself the
    // compiler gathers them into one vector for the commit at the start and
    // keeps it through every call.
    DrawBatchCommit((uint32_t)InterpOneWord((int32_t)n), (uint32_t)InterpOneWord((int32_t)ni));
    g_interp.stats.count[INTERP_CLASS_GHOST]++;
    if (n == 3 || n == 4 || n == 6) g_interp.stats.area[INTERP_CLASS_GHOST] += measured;

    // The pending entry last, the ghost's own state written (the entry reads
    // none of it): few values are held through the call. Without an entry
    // nothing would put the ghost into the midpoint's depth map later.
    if (!InterpPendingAppend(0, slot, archive_first, n, r.position, r.depth, r.store_index_list, ni, area.offset_x,
                             area.offset_y))
        RasterNow(r, ni, archive_first);
    if (InterpProbeOn()) InterpProbeLog(&r, stored, &g_interp_batch.archive[archive_first], n, "ghost", r.tag, 0, r.depth);
}

template <bool kWide>
[[gnu::always_inline]] static inline void DrawChain(uint32_t first, uint32_t f) {
    InterpPrefetchRecord(first - 1);
    const uint32_t previous = f - 1, parity = previous & 1;
    // The drawing area as the call finds it decides which ghosts are due
    // (read at the first one that may be); each is drawn in the area of its
    // time, read again after one was drawn (that one may have flushed).
    InterpDrawArea current;
    uint64_t layout = 0;
    bool area_read = false, drawn = false;
    // A chain holds each record of the previous frame's order at most once.
    uint32_t next = first;
    for (uint32_t steps = 0; next != 0 && steps < INTERP_ORDER_ENTRIES; ++steps) {
        const uint32_t slot = (next - 1) & INTERP_RING_MASK;
        const InterpRecord &r = g_interp_pairs[slot];
        next = r.chain_next;
        if (next != 0) InterpPrefetchRecord(next - 1);
        if (r.store_frame != previous || r.tag_stamp == f) continue;
        if (!area_read) {
            current = CurrentArea();
            layout = Layout(current);
            area_read = true;
        }
        if (!SameLayout(r, layout)) continue;
        if (drawn) current = CurrentArea();
        DrawGhost<kWide>(slot, r, parity, current);
        drawn = true;
    }
}

// The chain's code is compiled twice from the same source: for SSE2, and
// with AVX2's 32-byte blocks for the vertex copies, picked once by what the
// processor offers (the same bits either way).
using ChainFunction = void (*)(uint32_t first, uint32_t f);

__attribute__((flatten)) static void DrawChainNarrow(uint32_t first, uint32_t f) { DrawChain<false>(first, f); }

#if defined(KV_GHOST_AVX2)
__attribute__((target("avx2"), flatten, hot)) static void DrawChainWide(uint32_t first, uint32_t f) {
    DrawChain<true>(first, f);
}
#endif

static ChainFunction g_draw_chain;

static ChainFunction PickChain(bool wide) {
#if defined(KV_GHOST_AVX2)
    if (wide && __builtin_cpu_supports("avx2")) return DrawChainWide;
#else
    (void)wide;
#endif
    return DrawChainNarrow;
}

bool InterpGhostsUseWide(bool wide) {
    g_draw_chain = PickChain(wide);
    return g_draw_chain != DrawChainNarrow;
}

void InterpDrawGhosts(uint32_t first) {
    const uint32_t f = g_interp.frame_number;
    if (f < 2 || first == 0) return;
    if (!g_draw_chain) g_draw_chain = PickChain(true);
    g_draw_chain(first, f);
}
