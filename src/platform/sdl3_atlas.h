// HD sprite atlas: high-resolution replacement art cut into 68 x 68 cells,
// each with a 68 x 68 reference cell, kept in one atlas texture that the
// fragment shader samples in slot 2. An atlas is registered for a source
// address of the game's data; a lookup by that address and a cell offset
// leaves a mark that the primitive decoder reads. Also the image loader that
// the atlas and the HD picture of 24-bit displays share.
//
// Everything here runs on the game thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct SDL_Surface;

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when loaded (or already loaded for that source), 0 when not applicable
   (no GPU, CPU rasterizer, missing arguments, image not loadable, surface
   failures), -1 for an invalid or over-budget image. */
int32_t Nubo_GpuLoadSpriteAtlas(const void *source, const char *path);

#ifdef __cplusplus
}
#endif

enum {
    ATLAS_CELL = 68,
    ATLAS_COLUMNS = 240,
    ATLAS_ROWS = 60,
    ATLAS_CELLS = ATLAS_COLUMNS * ATLAS_ROWS, // 14,400
    ATLAS_WIDTH = ATLAS_COLUMNS * ATLAS_CELL,  // 16,320
    ATLAS_HEIGHT = 2 * ATLAS_ROWS * ATLAS_CELL, // 8,160: colour cells above, reference cells below
    ATLAS_ENTRIES_MAX = 512,
    ATLAS_CELL_BYTES = ATLAS_CELL * ATLAS_CELL * 4, // 18,496
};

// Limits of an image file: 1..4096 x 1..16,384 texels, at most 33,554,432.
enum {
    IMAGE_WIDTH_MAX = 4096,
    IMAGE_HEIGHT_MAX = 16384,
    IMAGE_TEXELS_MAX = 33554432,
};

struct SpriteAtlasEntry {
    const void *source;
    int32_t across, down;
    int32_t first_cell;
};

// The mark left by the last lookup (entry -1: none).
struct SpriteAtlasMark {
    int32_t entry;
    int32_t first_cell;
    uint32_t cell_offset; // 23 bits
    bool mode_bit;        // bit 23 of the lookup word
};

// Loads an image file as a surface by its extension: ".webp" through
// libwebp, ".png" through the PNG decoder, anything else as BMP. Sizes are
// checked before anything is allocated; a refused or malformed file gives
// none and a warning.
SDL_Surface *LoadImageFile(const char *path);
// The PNG decoder alone (the companion reference images).
SDL_Surface *LoadPngFile(const char *path);

// Clears the mark, stores bit 23 of `word` as the mode bit and marks the
// first entry of `source` with more cells than the word's low 23 bits.
void LookupSpriteAtlas(const void *source, uint32_t word);
// The primitive decoder reads the mark and clears it at every primitive.
SpriteAtlasMark *SpriteAtlasCurrentMark(void);
void SpriteAtlasClearMark(void);
// Forgets the table, the counters and the mark (the texture stays).
void SpriteAtlasForget(void);
// Whether an atlas is registered.
bool SpriteAtlasRegistered(void);
// The table and counters.
const SpriteAtlasEntry *SpriteAtlasEntries(uint32_t *count);
uint32_t SpriteAtlasCellsUsed(void);
size_t SpriteAtlasBytesCached(void);

// Lays out the cells of a stacked RGBA32 image (colour rows above, reference
// rows below, W x H with W a multiple of 68 and H of 136) as the upload
// wants them: per cell in row-major order, 18,496 bytes of colour texels
// whose transparent texels took the colour of an opaque neighbour, then
// 18,496 bytes of reference texels. `out` holds W x H x 4 bytes.
void SpriteAtlasLayoutCells(const uint8_t *pixels, int32_t pitch, int32_t w, int32_t h, uint8_t *out);

// Test support: pretends that `entries` atlases of `cells` cells in all are
// loaded (entries past the real ones have no source).
void SpriteAtlasSetCountsForTest(uint32_t entries, uint32_t cells);
