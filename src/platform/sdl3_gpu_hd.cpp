// The HD replacement picture of a 24-bit display: a high-resolution image
// shown in place of a known reference picture, with the pixels that differ
// from the reference drawn over it as blocks.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/sdl3_gpu.h"
#include "platform/sdl3_widescreen.h"
#include "platform/video_config.h"
#include "platform/presentation.h"
#include "platform/sdl3_atlas.h"
#include "platform/sdl3_widescreen.h"

// Keeps one registered image with its RGB reference and composes the frame to show from them.
// SetHdPicture validates and stores the pair, and ComposeHdPicture compares each display frame
// with the reference. composed[0] caches the scaled image and composed[1] is that background plus
// the differing pixels. All of it lives in g_hd, which owns the surfaces and the reference until
// ReleaseHdPicture.
struct HdPicture {
    SDL_Surface *image; // RGBA32
    char path[4096];
    int32_t width, total_height;
    uint8_t *reference; // width x total height RGB888
    SDL_Surface *composed[2];
    // Meaningful only while have_result is set.
    uint64_t last_hash;
    bool have_result;
};

static HdPicture g_hd;

void ReleaseHdPicture(void) {
    if (g_hd.image)
        SDL_DestroySurface(g_hd.image);
    for (SDL_Surface *&s : g_hd.composed) {
        if (s)
            SDL_DestroySurface(s);
        s = nullptr;
    }
    free(g_hd.reference);
    memset(&g_hd, 0, sizeof g_hd);
}

// The reference is a pixels wide and b rows high, with c blank rows above and d below; b=224, c=8,
// d=8 gives a total of 240. Returns 1 when registered, 0 when cleared or not loaded, -1 on
// failure. A range error keeps the previous picture, while later failures have already released
// it.
int32_t SetHdPicture(const char *path, const uint8_t *reference, int32_t a, int32_t b, int32_t c, int32_t d) {
    if (path && reference) {
        if (a < 1 || a > 1024 || b < 1 || b > 512 || c < 0 || d < 0 || b + c + d > 512 || strlen(path) > 4095)
            return -1;
        // Registering the same picture again keeps the composed surfaces and the last result.
        if (g_hd.image && strcmp(g_hd.path, path) == 0 && g_hd.width == a && g_hd.total_height == b + c + d &&
            memcmp(g_hd.reference + (size_t)c * a * 3, reference, (size_t)a * b * 3) == 0)
            return 1;
    }
    ReleaseHdPicture();
    if (!path || !reference || VideoCpuMode())
        return 0;
    SDL_Surface *loaded = LoadImageFile(path);
    if (!loaded)
        return 0;
    if (loaded->w > 4096 || loaded->h > 4096) {
        SDL_DestroySurface(loaded);
        return -1;
    }
    SDL_Surface *image = SDL_ConvertSurface(loaded, SDL_PIXELFORMAT_RGBA32);
    SDL_DestroySurface(loaded);
    const int32_t total = b + c + d;
    // Zeroed margins count as black, so black display pixels there match and leave the image
    // visible.
    uint8_t *ref = (uint8_t *)calloc((size_t)a * total, 3);
    if (!image || !ref) {
        if (image)
            SDL_DestroySurface(image);
        free(ref);
        return -1;
    }
    memcpy(ref + (size_t)c * a * 3, reference, (size_t)a * b * 3);
    g_hd.image = image;
    snprintf(g_hd.path, sizeof g_hd.path, "%s", path);
    g_hd.width = a;
    g_hd.total_height = total;
    g_hd.reference = ref;
    return 1;
}

static uint64_t Fnv1a64(const uint8_t *data, size_t n) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < n; i++) {
        h ^= data[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

bool HdPictureRegistered(void) {
    return g_hd.image != nullptr;
}

// The returned surface stays owned by g_hd, so callers must not destroy it.
SDL_Surface *ComposeHdPicture(const uint8_t *pixels) {
    int32_t x, y, w, h, rgb24;
    DisplayGetArea(&x, &y, &w, &h, &rgb24);
    if (!g_hd.image || w != g_hd.width || h != g_hd.total_height || h <= 0)
        return nullptr;
    // Whole-number scale, so each display pixel maps to an e by e block: a 960-row image over 240
    // rows gives 4.
    const int32_t e = SDL_clamp(g_hd.image->h / h, 1, 4);
    const int32_t out_h = h * e;
    const bool wide = Nubo_VideoGetWidescreen() != 0;
    // Adding 8 rounds the 16:9 width up: 960 rows give 1707.
    const int32_t out_w = wide ? (16 * out_h + 8) / 9 : w * e;
    if (!g_hd.composed[0] || g_hd.composed[0]->w != out_w || g_hd.composed[0]->h != out_h) {
        for (SDL_Surface *&s : g_hd.composed) {
            if (s)
                SDL_DestroySurface(s);
            s = SDL_CreateSurface(out_w, out_h, SDL_PIXELFORMAT_RGBA32);
        }
        g_hd.have_result = false;
        if (!g_hd.composed[0] || !g_hd.composed[1])
            return nullptr;
        SDL_Rect src = {0, 0, g_hd.image->w, g_hd.image->h};
        // A 1920x1080 image is cut to 1440 columns starting at 240.
        if (!wide && src.w * 3 > src.h * 4) { // only the centre 4:3 part
            src.w = src.h * 4 / 3;
            src.x = (g_hd.image->w - src.w) / 2;
        }
        SDL_BlitSurfaceScaled(g_hd.image, &src, g_hd.composed[0], nullptr, SDL_SCALEMODE_LINEAR);
    }
    const uint64_t hash = Fnv1a64(pixels, (size_t)w * h * 3);
    if (g_hd.have_result && hash == g_hd.last_hash)
        return g_hd.composed[1];
    // Restoring the background first removes the blocks of the previous frame.
    SDL_BlitSurface(g_hd.composed[0], nullptr, g_hd.composed[1], nullptr);
    // Centres the blocks when wide: (1707 - 1280) / 2 = 213; otherwise 0.
    const int32_t x0 = (out_w - w * e) / 2;
    for (int32_t i = 0; i < h; i++)
        for (int32_t j = 0; j < w; j++) {
            const uint8_t *p = pixels + ((size_t)i * w + j) * 3;
            const uint8_t *r = g_hd.reference + ((size_t)i * w + j) * 3;
            if (memcmp(p, r, 3) == 0)
                continue;
            SDL_Rect block = {x0 + j * e, i * e, e, e};
            SDL_FillSurfaceRect(g_hd.composed[1], &block, SDL_MapSurfaceRGBA(g_hd.composed[1], p[0], p[1], p[2], 255));
        }
    g_hd.last_hash = hash;
    g_hd.have_result = true;
    return g_hd.composed[1];
}
