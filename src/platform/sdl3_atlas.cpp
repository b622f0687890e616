// HD sprite atlas and the image loader (see the header).
#include "platform/sdl3_atlas.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <SDL3/SDL.h>
#include <webp/decode.h>

#include "nubo/nubo_log.h"
#include "platform/frame_interp.h"
#include "platform/sdl3_gpu.h"

// The PNG decoder's allocations are held to what the image's header allows
// (set before each decode), so that compressed data which inflates past the
// image's size is refused instead of filling memory.
static size_t g_png_alloc_limit;

// The limit is compared with each request by itself, not with a running total. It is 0 outside a
// decode, so a non-zero request then gets null.
static void *PngAlloc(size_t size) {
    return size <= g_png_alloc_limit ? malloc(size) : nullptr;
}

// A refusal acts like a failing realloc: the old block stays allocated and still belongs to the
// caller.
static void *PngRealloc(void *p, size_t size) {
    return size <= g_png_alloc_limit ? realloc(p, size) : nullptr;
}

// PNG only, private to this file.
#define STBI_MALLOC(size) PngAlloc(size)
// stb_image wants its malloc, realloc and free macros defined together and before its include; the
// plain free fits because both wrappers hand out ordinary heap blocks.
#define STBI_REALLOC(p, size) PngRealloc(p, size)
#define STBI_FREE(p) free(p)
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
// Equal to IMAGE_HEIGHT_MAX, the longer of the two side limits. A lower value would make the
// decoder refuse tall images that SizeAllowed accepts.
#define STBI_MAX_DIMENSIONS 16384
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

// Image files larger than this are not read at all.
const Sint64 kImageFileBytesMax = 256ll << 20;

// Entries 0 to count - 1 are in use. Cells are handed out in order and not given back one by one,
// so cells_used is both the number taken and the next free cell.
struct AtlasState {
    SpriteAtlasEntry entries[ATLAS_ENTRIES_MAX];
    uint32_t count;
    uint32_t cells_used;
    size_t bytes_cached;
    SpriteAtlasMark mark;
};

// The mark starts at entry -1 because 0 is a valid index.
AtlasState g_atlas = {{}, 0, 0, 0, {-1, 0, 0, false}};

// The product is taken in 64 bits, after both sides are bounded. 4096 x 8192 is exactly the texel
// maximum and passes; 4096 x 16384 passes both side checks but fails on the product.
bool SizeAllowed(int64_t w, int64_t h) {
    return w >= 1 && w <= IMAGE_WIDTH_MAX && h >= 1 && h <= IMAGE_HEIGHT_MAX && w * h <= IMAGE_TEXELS_MAX;
}

void RefuseSize(const char *path, int64_t w, int64_t h) {
    NUBO_LOGW("image %s refused: %lldx%lld is outside 1..%d x 1..%d texels (at most %d)", path, (long long)w,
              (long long)h, IMAGE_WIDTH_MAX, IMAGE_HEIGHT_MAX, IMAGE_TEXELS_MAX);
}

// The whole file, after its size was checked; none (and a warning) when it
// cannot be read or is too large.
uint8_t *ReadImageFile(const char *path, size_t *size) {
    SDL_IOStream *io = SDL_IOFromFile(path, "rb");
    if (!io) {
        NUBO_LOGW("image %s: %s", path, SDL_GetError());
        return nullptr;
    }
    // SDL reports an unknown size as a negative number, so the test below covers failure and an
    // empty file together.
    const Sint64 n = SDL_GetIOSize(io);
    if (n <= 0 || n > kImageFileBytesMax) {
        NUBO_LOGW("image %s refused: file size %lld", path, (long long)n);
        SDL_CloseIO(io);
        return nullptr;
    }
    // The caller owns this block and releases it with free.
    uint8_t *data = (uint8_t *)malloc((size_t)n);
    if (data && SDL_ReadIO(io, data, (size_t)n) != (size_t)n) {
        NUBO_LOGW("image %s: short read", path);
        free(data);
        data = nullptr;
    }
    SDL_CloseIO(io);
    *size = (size_t)n;
    return data;
}

SDL_Surface *DecodeWebp(const char *path, const uint8_t *data, size_t size) {
    int w = 0, h = 0;
    if (!WebPGetInfo(data, size, &w, &h)) {
        NUBO_LOGW("image %s: not a WebP file", path);
        return nullptr;
    }
    if (!SizeAllowed(w, h)) {
        RefuseSize(path, w, h);
        return nullptr;
    }
    // RGBA32 means the bytes R, G, B, A in memory order on every host, which is the order libwebp
    // writes.
    SDL_Surface *s = SDL_CreateSurface(w, h, SDL_PIXELFORMAT_RGBA32);
    if (!s)
        return nullptr;
    // Decodes straight into the surface, with no buffer in between. The surface's pitch is passed
    // as the stride because its rows may be padded.
    if (!WebPDecodeRGBAInto(data, size, (uint8_t *)s->pixels, (size_t)s->pitch * (size_t)h, s->pitch)) {
        NUBO_LOGW("image %s: WebP decoding failed", path);
        SDL_DestroySurface(s);
        return nullptr;
    }
    return s;
}

SDL_Surface *DecodePng(const char *path, const uint8_t *data, size_t size) {
    // stb_image takes the length as an int, so a larger size could not be passed on intact.
    if (size > (size_t)INT32_MAX)
        return nullptr;
    int w = 0, h = 0, comp = 0;
    if (!stbi_info_from_memory(data, (int)size, &w, &h, &comp)) {
        NUBO_LOGW("image %s: not a PNG file (%s)", path, stbi_failure_reason());
        return nullptr;
    }
    if (!SizeAllowed(w, h)) {
        RefuseSize(path, w, h);
        return nullptr;
    }
    // The largest buffer a valid image needs: its rows at 16 bits a channel
    // with the filter bytes, plus room for the decoder's own records.
    g_png_alloc_limit = (size_t)h * ((size_t)w * 8 + 1) + (1u << 20);
    int dw = 0, dh = 0;
    // Asks for four channels whatever the file holds; comp receives the file's own count. For a
    // 100 x 100 image the limit set above is 100 * 801 + 1,048,576 = 1,128,676 bytes.
    stbi_uc *rgba = stbi_load_from_memory(data, (int)size, &dw, &dh, &comp, 4);
    g_png_alloc_limit = 0;
    // The copy below relies on w and h, so the decoded size must match the probed one. Freeing a
    // null result is harmless.
    if (!rgba || dw != w || dh != h) {
        NUBO_LOGW("image %s: PNG decoding failed (%s)", path, stbi_failure_reason());
        stbi_image_free(rgba);
        return nullptr;
    }
    SDL_Surface *s = SDL_CreateSurface(w, h, SDL_PIXELFORMAT_RGBA32);
    // Copied row by row because the decoder's rows are packed while the surface's pitch may be
    // wider than w * 4.
    if (s)
        for (int y = 0; y < h; y++)
            memcpy((uint8_t *)s->pixels + (size_t)y * s->pitch, rgba + (size_t)y * w * 4, (size_t)w * 4);
    stbi_image_free(rgba);
    return s;
}

// Built byte by byte, so neither alignment nor the host's byte order matters: 28 00 00 00 gives
// 40.
uint32_t Le32(const uint8_t *p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

SDL_Surface *DecodeBmp(const char *path, const uint8_t *data, size_t size) {
    // The size from the header first: the core header (12 bytes) keeps 16-bit
    // sizes, the later ones 32-bit sizes (a negative height is top-down).
    if (size < 26 || data[0] != 'B' || data[1] != 'M') {
        NUBO_LOGW("image %s: not a BMP file", path);
        return nullptr;
    }
    // The info header follows the 14-byte file header and begins with its own length. The 26 bytes
    // checked above cover every field read here, the last being the height at 22 to 25.
    const uint32_t header = Le32(data + 14);
    int64_t w, h;
    if (header == 12) {
        w = (int64_t)(data[18] | data[19] << 8);
        h = (int64_t)(data[20] | data[21] << 8);
    } else if (header >= 40 && size >= 26) {
        w = (int32_t)Le32(data + 18);
        h = (int32_t)Le32(data + 22);
        // Negated in 64 bits, so even the lowest 32-bit value has a positive counterpart; -480
        // becomes 480. A negative width is left for SizeAllowed to refuse.
        if (h < 0)
            h = -h;
    } else {
        NUBO_LOGW("image %s: unknown BMP header", path);
        return nullptr;
    }
    if (!SizeAllowed(w, h)) {
        RefuseSize(path, w, h);
        return nullptr;
    }
    // The stream reads the caller's bytes in place, so they must stay allocated until the load
    // returns. Passing true makes SDL close the stream on success and on failure.
    SDL_IOStream *io = SDL_IOFromConstMem(data, size);
    SDL_Surface *s = io ? SDL_LoadBMP_IO(io, true) : nullptr;
    if (!s)
        NUBO_LOGW("image %s: BMP decoding failed: %s", path, SDL_GetError());
    return s;
}

enum ImageKind { IMAGE_BMP, IMAGE_PNG, IMAGE_WEBP };

// Goes by the text after the last dot, ignoring case, and not by the content: "a.PNG" is PNG, a
// name without a dot is BMP. A misnamed file therefore fails in its decoder.
ImageKind KindOf(const char *path) {
    const char *dot = strrchr(path, '.');
    if (dot && SDL_strcasecmp(dot, ".webp") == 0)
        return IMAGE_WEBP;
    if (dot && SDL_strcasecmp(dot, ".png") == 0)
        return IMAGE_PNG;
    return IMAGE_BMP;
}

SDL_Surface *LoadImageAs(const char *path, ImageKind kind) {
    if (!path || !path[0])
        return nullptr;
    size_t size = 0;
    uint8_t *data = ReadImageFile(path, &size);
    if (!data)
        return nullptr;
    SDL_Surface *s = kind == IMAGE_WEBP ? DecodeWebp(path, data, size)
                     : kind == IMAGE_PNG ? DecodePng(path, data, size)
                                         : DecodeBmp(path, data, size);
    // The surface holds its own texels by now, so the file's bytes can go whether or not decoding
    // worked.
    free(data);
    return s;
}

// Transparent texels (alpha below 128) of one 68 x 68 colour cell take the
// colour of an opaque neighbour: rows left to right and right to left, then
// columns top to bottom and bottom to top. Filled texels count as opaque.
void BleedCell(uint8_t *cell) {
    bool opaque[ATLAS_CELL][ATLAS_CELL];
    for (int y = 0; y < ATLAS_CELL; y++)
        for (int x = 0; x < ATLAS_CELL; x++)
            opaque[y][x] = cell[(y * ATLAS_CELL + x) * 4 + 3] >= 128;
    // Copies three bytes and leaves alpha alone: the texel stays transparent, but linear filtering
    // at an edge no longer mixes in its hidden colour. Setting the flag lets a colour travel on
    // through the same pass.
    auto take = [&](int y, int x, int fy, int fx) {
        if (!opaque[y][x] && opaque[fy][fx]) {
            memcpy(cell + (y * ATLAS_CELL + x) * 4, cell + (fy * ATLAS_CELL + fx) * 4, 3);
            opaque[y][x] = true;
        }
    };
    // Once both directions are done, a row with at least one opaque texel is full. With A and B
    // opaque and dots transparent, "..A.B" becomes "..AAB", then "AAAAB".
    for (int y = 0; y < ATLAS_CELL; y++) {
        for (int x = 1; x < ATLAS_CELL; x++)
            take(y, x, y, x - 1);
        for (int x = ATLAS_CELL - 2; x >= 0; x--)
            take(y, x, y, x + 1);
    }
    // Fills the rows that had no opaque texel from the rows above or below. A cell with no opaque
    // texel at all stays as it was.
    for (int x = 0; x < ATLAS_CELL; x++) {
        for (int y = 1; y < ATLAS_CELL; y++)
            take(y, x, y - 1, x);
        for (int y = ATLAS_CELL - 2; y >= 0; y--)
            take(y, x, y + 1, x);
    }
}

// The companion reference image of a ".webp" atlas: the path up to its
// extension followed by ".ref.png".
bool CompanionPath(const char *path, char *out, size_t out_size) {
    const char *dot = strrchr(path, '.');
    const size_t stem = dot ? (size_t)(dot - path) : strlen(path);
    static const char kSuffix[] = ".ref.png";
    // sizeof counts the terminator, so the path may have 4096 characters plus its zero byte. With
    // the loader's 4097-byte buffer both tests allow a stem of up to 4088.
    if (stem + sizeof kSuffix - 1 > 4096 || stem + sizeof kSuffix > out_size)
        return false;
    memcpy(out, path, stem);
    // Copies the terminator too: "art/hero.webp" has a stem of 8 and gives "art/hero.ref.png".
    memcpy(out + stem, kSuffix, sizeof kSuffix);
    return true;
}

// The image above its companion in one RGBA32 surface, copied without blending.
SDL_Surface *StackImages(SDL_Surface *image, SDL_Surface *companion) {
    SDL_Surface *out = SDL_CreateSurface(image->w, image->h * 2, SDL_PIXELFORMAT_RGBA32);
    if (!out)
        return nullptr;
    // Surfaces with alpha blend by default, which would mix translucent texels with the empty
    // target and change the stored colours and alpha.
    SDL_SetSurfaceBlendMode(image, SDL_BLENDMODE_NONE);
    SDL_SetSurfaceBlendMode(companion, SDL_BLENDMODE_NONE);
    SDL_Rect top = {0, 0, image->w, image->h};
    SDL_Rect bottom = {0, image->h, image->w, image->h};
    if (!SDL_BlitSurface(image, nullptr, out, &top) || !SDL_BlitSurface(companion, nullptr, out, &bottom)) {
        SDL_DestroySurface(out);
        return nullptr;
    }
    return out;
}

// Creates what is still missing and keeps it in g_gpu, so later loads reuse it. If the sampler
// fails, the texture stays and the next call tries the sampler alone.
bool MakeAtlasTexture(void) {
    if (!g_gpu.atlas_texture) {
        SDL_GPUTextureCreateInfo info = {};
        info.type = SDL_GPU_TEXTURETYPE_2D;
        info.format = SDL_GPU_TEXTUREFORMAT_R8G8B8A8_UNORM;
        info.usage = SDL_GPU_TEXTUREUSAGE_SAMPLER;
        info.width = ATLAS_WIDTH;
        info.height = ATLAS_HEIGHT;
        info.layer_count_or_depth = 1;
        info.num_levels = 1;
        info.sample_count = SDL_GPU_SAMPLECOUNT_1;
        g_gpu.atlas_texture = SDL_CreateGPUTexture(g_video.device, &info);
        if (!g_gpu.atlas_texture) {
            NUBO_LOGE("sprite atlas texture: %s", SDL_GetError());
            return false;
        }
    }
    if (!g_gpu.atlas_sampler) {
        SDL_GPUSamplerCreateInfo info = {};
        info.min_filter = SDL_GPU_FILTER_LINEAR;
        info.mag_filter = SDL_GPU_FILTER_LINEAR;
        info.mipmap_mode = SDL_GPU_SAMPLERMIPMAPMODE_NEAREST;
        info.address_mode_u = SDL_GPU_SAMPLERADDRESSMODE_CLAMP_TO_EDGE;
        info.address_mode_v = SDL_GPU_SAMPLERADDRESSMODE_CLAMP_TO_EDGE;
        info.address_mode_w = SDL_GPU_SAMPLERADDRESSMODE_CLAMP_TO_EDGE;
        g_gpu.atlas_sampler = SDL_CreateGPUSampler(g_video.device, &info);
        if (!g_gpu.atlas_sampler) {
            NUBO_LOGE("sprite atlas sampler: %s", SDL_GetError());
            return false;
        }
    }
    return true;
}

// Steps 5 to 9 of a load, on a stacked image.
int32_t UploadAtlas(const void *source, const char *path, SDL_Surface *stacked) {
    const int32_t W = stacked->w, H = stacked->h;
    // A width of 1088 is 16 cells. 136 rows are one row of colour cells plus its reference row, so
    // 136 x 272 holds 2 * 2 = 4 cells.
    const bool shape_ok = W >= 1 && W <= 1088 && W % ATLAS_CELL == 0 && H >= 1 && H <= 16384 && H % 136 == 0;
    const uint32_t cells = shape_ok ? (uint32_t)(W / ATLAS_CELL) * (uint32_t)(H / 136) : 0;
    // The subtraction cannot wrap: cells_used grows only after this check, and the test hook
    // clamps it to ATLAS_CELLS.
    if (!shape_ok || g_atlas.count >= ATLAS_ENTRIES_MAX || cells > ATLAS_CELLS - g_atlas.cells_used) {
        NUBO_LOGW("Invalid or over-budget HD sprite atlas: %s", path);
        return -1;
    }
    // Gives the layout code a known byte order, since a BMP may load in another format. The
    // stacked surface remains the caller's.
    SDL_Surface *rgba = SDL_ConvertSurface(stacked, SDL_PIXELFORMAT_RGBA32);
    if (!rgba)
        return 0;
    if (!MakeAtlasTexture()) {
        SDL_DestroySurface(rgba);
        return -1;
    }
    const uint32_t bytes = (uint32_t)W * (uint32_t)H * 4;
    SDL_GPUTransferBufferCreateInfo tinfo = {};
    tinfo.usage = SDL_GPU_TRANSFERBUFFERUSAGE_UPLOAD;
    tinfo.size = bytes;
    SDL_GPUTransferBuffer *tb = SDL_CreateGPUTransferBuffer(g_video.device, &tinfo);
    uint8_t *map = tb ? (uint8_t *)SDL_MapGPUTransferBuffer(g_video.device, tb, false) : nullptr;
    if (!map) {
        NUBO_LOGE("SDL_MapGPUTransferBuffer: %s", SDL_GetError());
        if (tb)
            SDL_ReleaseGPUTransferBuffer(g_video.device, tb);
        SDL_DestroySurface(rgba);
        return -1;
    }
    // Fills the buffer exactly: cells * 2 * ATLAS_CELL_BYTES equals W * H * 4.
    SpriteAtlasLayoutCells((const uint8_t *)rgba->pixels, rgba->pitch, W, H, map);
    SDL_DestroySurface(rgba);
    SDL_UnmapGPUTransferBuffer(g_video.device, tb);

    SDL_GPUCommandBuffer *cb = AcquireFrameCommandBuffer();
    if (!cb) {
        SDL_ReleaseGPUTransferBuffer(g_video.device, tb);
        return -1;
    }
    SDL_GPUCopyPass *pass = SDL_BeginGPUCopyPass(cb);
    const uint32_t first = g_atlas.cells_used;
    for (uint32_t i = 0; i < cells; i++) {
        // Cell numbers run on across the rows of the grid, so an atlas need not form a rectangle
        // in the texture. Cell 241 is column 1, row 1: its colour goes to (68, 68) and its
        // reference to (68, 4148), half the texture height lower.
        const uint32_t c = first + i;
        for (uint32_t part = 0; part < 2; part++) {
            SDL_GPUTextureTransferInfo from = {};
            from.transfer_buffer = tb;
            // Colour and reference blocks alternate in the buffer; the reference of cell 3 starts
            // at (3 * 2 + 1) * 18,496 = 129,472.
            from.offset = (i * 2 + part) * ATLAS_CELL_BYTES;
            from.pixels_per_row = ATLAS_CELL;
            from.rows_per_layer = ATLAS_CELL;
            SDL_GPUTextureRegion to = {};
            to.texture = g_gpu.atlas_texture;
            to.x = (c % ATLAS_COLUMNS) * ATLAS_CELL;
            to.y = (c / ATLAS_COLUMNS) * ATLAS_CELL + part * (ATLAS_HEIGHT / 2);
            to.w = ATLAS_CELL;
            to.h = ATLAS_CELL;
            to.d = 1;
            // Cycling is off because a cycled texture would lose the atlases uploaded earlier.
            SDL_UploadToGPUTexture(pass, &from, &to, false);
        }
    }
    SDL_EndGPUCopyPass(pass);
    // SDL puts off the actual release until the recorded copies no longer need the buffer.
    SDL_ReleaseGPUTransferBuffer(g_video.device, tb);

    // Registered only now, so a load that failed earlier uses up no entry or cells and can be
    // tried again. The row count covers colour cells alone.
    g_atlas.entries[g_atlas.count++] = SpriteAtlasEntry{source, W / ATLAS_CELL, H / 136, (int32_t)first};
    g_atlas.cells_used += cells;
    g_atlas.bytes_cached += (size_t)bytes;
    NUBO_LOGI("HD sprite atlas %016llx: %dx%d (%zu MiB cached)", (unsigned long long)(uintptr_t)source, W, H,
              g_atlas.bytes_cached >> 20);
    return 1;
}

} // namespace

SDL_Surface *LoadImageFile(const char *path) {
    return path ? LoadImageAs(path, KindOf(path)) : nullptr;
}

SDL_Surface *LoadPngFile(const char *path) {
    return LoadImageAs(path, IMAGE_PNG);
}

void SpriteAtlasLayoutCells(const uint8_t *pixels, int32_t pitch, int32_t w, int32_t h, uint8_t *out) {
    const int32_t across = w / ATLAS_CELL, down = h / 136, half = h / 2;
    for (int32_t i = 0; i < across * down; i++) {
        // In an image 16 cells across, cell 17 starts at texel (68, 68), with its reference half
        // the image height below.
        const int32_t cx = (i % across) * ATLAS_CELL, cy = (i / across) * ATLAS_CELL;
        uint8_t *colour = out + (size_t)i * 2 * ATLAS_CELL_BYTES;
        uint8_t *reference = colour + ATLAS_CELL_BYTES;
        for (int32_t r = 0; r < ATLAS_CELL; r++) {
            memcpy(colour + r * ATLAS_CELL * 4, pixels + (size_t)(cy + r) * pitch + cx * 4, ATLAS_CELL * 4);
            memcpy(reference + r * ATLAS_CELL * 4, pixels + (size_t)(cy + half + r) * pitch + cx * 4,
                   ATLAS_CELL * 4);
        }
        // Only the colour half is bled; the reference texels are passed on unchanged.
        BleedCell(colour);
    }
}

extern "C" int32_t Nubo_GpuLoadSpriteAtlas(const void *source, const char *path) {
    if (g_gpu_failure.failed || !source || !path)
        return 0;
    // Has to run before the device is tested, as it may be what creates it. The failure flag is
    // read again afterwards for the same reason.
    VideoStartIfNeeded();
    if (!g_video.device || VideoCpuMode() || g_gpu_failure.failed)
        return 0;
    // The source address alone identifies an atlas: a second call with another path reads nothing
    // and reports success.
    for (uint32_t i = 0; i < g_atlas.count; i++)
        if (g_atlas.entries[i].source == source)
            return 1;
    if (InterpHoldsBatches())
        InterpMidpointSync(INTERP_SYNC_SETTINGS);
    SDL_Surface *image = LoadImageFile(path);
    if (!image)
        return 0;
    SDL_Surface *stacked = image;
    // A WebP atlas brings its reference half in a second file; the other formats must already be
    // stacked.
    if (KindOf(path) == IMAGE_WEBP) {
        char companion_path[4097];
        SDL_Surface *companion = nullptr;
        const bool named = CompanionPath(path, companion_path, sizeof companion_path);
        if (named)
            companion = LoadPngFile(companion_path);
        // Both images must match and divide into whole cells. The height limit keeps the doubled
        // image within 16,384 rows; the width limit is left to UploadAtlas.
        const bool fits = companion && companion->w == image->w && companion->h == image->h &&
                          image->w % ATLAS_CELL == 0 && image->h % ATLAS_CELL == 0 && image->h <= 8192;
        if (!fits) {
            if (companion)
                SDL_DestroySurface(companion);
            SDL_DestroySurface(image);
            return -1;
        }
        stacked = StackImages(image, companion);
        // StackImages copied both images, so they are released whether it succeeded or not.
        SDL_DestroySurface(companion);
        SDL_DestroySurface(image);
        if (!stacked)
            return 0;
    }
    const int32_t result = UploadAtlas(source, path, stacked);
    SDL_DestroySurface(stacked);
    return result;
}

void LookupSpriteAtlas(const void *source, uint32_t word) {
    SpriteAtlasMark &m = g_atlas.mark;
    m = SpriteAtlasMark{-1, 0, 0, false};
    // Stored before the search, so the bit holds even when no entry matches. The word 0x800005
    // gives mode 1 and offset 5.
    m.mode_bit = (word >> 23) & 1;
    const uint32_t offset = word & 0x7FFFFF;
    for (uint32_t i = 0; i < g_atlas.count; i++) {
        const SpriteAtlasEntry &e = g_atlas.entries[i];
        // Offsets count from 0, so an atlas of 2 x 2 cells accepts 0 to 3.
        if (e.source == source && (uint32_t)(e.across * e.down) > offset) {
            m.entry = (int32_t)i;
            m.first_cell = e.first_cell;
            m.cell_offset = offset;
            return;
        }
    }
}

// Points at the live mark, not a copy: the next lookup or clear changes what the caller sees.
SpriteAtlasMark *SpriteAtlasCurrentMark(void) {
    return &g_atlas.mark;
}

void SpriteAtlasClearMark(void) {
    g_atlas.mark = SpriteAtlasMark{-1, 0, 0, false};
}

// The next load starts at cell 0 again and overwrites the texels left in the texture.
void SpriteAtlasForget(void) {
    g_atlas.count = 0;
    g_atlas.cells_used = 0;
    g_atlas.bytes_cached = 0;
    SpriteAtlasClearMark();
}

bool SpriteAtlasRegistered(void) {
    return g_atlas.count > 0;
}

// The pointer is to the table itself; only the first `count` entries are meaningful.
const SpriteAtlasEntry *SpriteAtlasEntries(uint32_t *count) {
    *count = g_atlas.count;
    return g_atlas.entries;
}

uint32_t SpriteAtlasCellsUsed(void) {
    return g_atlas.cells_used;
}

size_t SpriteAtlasBytesCached(void) {
    return g_atlas.bytes_cached;
}

// A lower count cuts real entries off. Padding entries have zero cells, so a lookup cannot match
// them. The mark and the byte count stay as they are.
void SpriteAtlasSetCountsForTest(uint32_t entries, uint32_t cells) {
    for (uint32_t i = g_atlas.count; i < entries && i < ATLAS_ENTRIES_MAX; i++)
        g_atlas.entries[i] = SpriteAtlasEntry{nullptr, 0, 0, 0};
    g_atlas.count = entries < (uint32_t)ATLAS_ENTRIES_MAX ? entries : (uint32_t)ATLAS_ENTRIES_MAX;
    g_atlas.cells_used = cells < (uint32_t)ATLAS_CELLS ? cells : (uint32_t)ATLAS_CELLS;
}
