// CPU rasterizer: the console's drawing commands carried out on a VRAM of
// its own (1024 x 512 16-bit pixels) with the console GPU's rules, and the
// small SDL 2D-renderer presenter that shows that VRAM in a window.
//
// The renderer's entry points forward here while drawing goes to the CPU;
// everything runs on the game thread.
#pragma once

#include <stdint.h>

#include "sdk/libgpu.h"

struct SDL_Renderer;

enum { SOFTWARE_VRAM_WIDTH = 1024, SOFTWARE_VRAM_HEIGHT = 512 };

// The rasterizer's 17 entry points in slot order. Nothing reads the table;
// the renderer calls the entries directly. Slots 13 and 14 do nothing.
struct SoftwareBackend {
    void (*reset)(void);                                              // 0
    void (*set_tex_page)(uint32_t word);                              // 1
    void (*set_texture_window)(uint32_t, uint32_t, uint32_t, uint32_t); // 2
    void (*set_draw_area_top_left)(int32_t x, int32_t y);             // 3
    void (*set_draw_area_bottom_right)(int32_t x, int32_t y);         // 4
    void (*set_draw_offset)(int32_t x, int32_t y);                    // 5
    int32_t (*set_display_size)(int32_t first, int32_t second);       // 6
    void (*set_mask_bits)(int32_t set, int32_t check);                // 7
    void (*clear_texture_cache)(void);                                // 8
    void (*clear_image)(const RECT *, uint8_t, uint8_t, uint8_t); // 9
    void (*load_image)(const RECT *, const uint16_t *);       // 10
    void (*store_image)(const RECT *, uint16_t *);            // 11
    void (*move_image)(const RECT *, int32_t x, int32_t y);   // 12
    void (*nop13)(void);                                              // 13
    void (*nop14)(void);                                              // 14
    int32_t (*push_prim)(const uint64_t *items, int32_t count);       // 15
    int32_t (*query)(void);                                           // 16
};
extern const SoftwareBackend SoftwareBackendTable;

// Zeroes the VRAM and puts every state to its initial value.
void Software_Init(void);
// The VRAM, 1024 x 512 pixels, row-major: bits 0-4 red, 5-9 green,
// 10-14 blue, bit 15 the mask bit.
uint16_t *Software_GetVram(void);
// Replaces the whole VRAM (1024 x 512 pixels) and forgets the cached CLUT.
void Software_SetVram(const uint16_t *pixels);

// GP1 reset: mask flags off, draw offset 0, drawing area 0,0-1023,511,
// draw mode, dither flag and texture window to their initial values,
// cached CLUT forgotten.
void Software_Reset(void);
// E1: draw mode bits 0-8 from the word's bits 0-8, dither flag from bit 9.
void Software_SetTexPage(uint32_t word);
// E2: 5-bit masks and offsets in 8-pixel units.
void Software_SetTextureWindow(uint32_t mask_x, uint32_t mask_y, uint32_t offset_x, uint32_t offset_y);
// E3, E4: drawing-area corners (10-bit fields).
void Software_SetDrawAreaTopLeft(int32_t x, int32_t y);
void Software_SetDrawAreaBottomRight(int32_t x, int32_t y);
// E5: raw 11-bit fields, sign-extended here.
void Software_SetDrawOffset(int32_t x, int32_t y);
// Horizontal scale pair; -1 (and nothing stored) when either is 0, else 0.
int32_t Software_SetDisplaySize(int32_t first, int32_t second);
// E6: set-mask and check-mask flags.
void Software_SetMaskBits(int32_t set, int32_t check);
// GP0 01h: forgets the cached CLUT.
void Software_ClearTextureCache(void);
// GP0 02h: fills the rectangle (cut at the VRAM edges) with the colour's top
// five bits per channel, mask bit clear; no drawing area, mask or blending.
void Software_ClearImage(const RECT *rect, uint8_t r, uint8_t g, uint8_t b);
// CPU-to-VRAM upload of w x h packed pixels; columns wrap at 1024, rows at 512;
// the mask flags apply.
void Software_LoadImage(const RECT *rect, const uint16_t *pixels);
// VRAM-to-CPU download of w x h pixels; pixels outside the VRAM read as 0.
void Software_StoreImage(const RECT *rect, uint16_t *pixels);
// VRAM-to-VRAM copy, row by row from the top, wrapping at the VRAM edges;
// the mask flags apply.
void Software_MoveImage(const RECT *rect, int32_t x, int32_t y);
// Draws one primitive packet of `count` queue items (low 32 bits = GP0 word);
// returns the items it used: 0 for count < 1, count for a packet too short
// for its command, 1 for a command that is not a primitive.
int32_t Software_PushPrim(const uint64_t *items, int32_t count);
int32_t Software_Query(void);

// Writes one pixel with the mask and semi-transparency rules. `row` is a
// VRAM row (0..511) and x a column (0..1023).
void Software_PlotPixel(int32_t x, int32_t row, uint16_t colour, int32_t semi, int32_t mode);
// Reads a texel of the given page word through the texture window and the
// CLUT cache (the cache must hold the primitive's CLUT).
uint16_t Software_FetchTexel(uint32_t u, uint32_t v, uint32_t page);
// A polygon edge's step per row in 32.32 fixed point for an edge dx columns
// across and dy rows down (|dx| <= 1023, 0 <= dy <= 511; 0 outside that):
// (dx * 2^32 + (dy - 1)) / dy for dx > 0, (dx * 2^32 - (dy - 1)) / dy for
// dx < 0, each rounded toward zero, and 0 for dx = 0 or dy = 0.
int64_t Software_EdgeStep(int32_t dx, int32_t dy);

// Presenter over SDL's 2D renderer. Converts the VRAM area (x, y, w, h) to
// RGB24 (or reads it as 24-bit colour when rgb24 is set), keeps a streaming
// texture of that size, clears the output and draws the picture fitted at
// `aspect` (4:3 when not positive), centred. The caller presents.
// Returns false when the area is outside the VRAM or SDL fails.
bool SoftwarePresentPicture(SDL_Renderer *renderer, int32_t x, int32_t y, int32_t w, int32_t h, bool rgb24,
                            float aspect);
// The same for a picture already read as RGB888 (w x h, rows packed).
bool SoftwarePresentRgb(SDL_Renderer *renderer, const uint8_t *rgb, int32_t w, int32_t h, float aspect);
// Destroys the presenter's texture (before its renderer goes away).
void SoftwareReleasePresenter(void);
// The picture's place in an output of out_w x out_h at the given aspect:
// {x, y, w, h} as floats.
void SoftwareFitPicture(int32_t out_w, int32_t out_h, float aspect, float out_rect[4]);
// Reads a VRAM area as RGB888 (3 bytes a pixel, rows packed). With rgb24
// each row's bytes are the little-endian bytes of (3w + 1) / 2 pixels.
// Returns false when the area does not lie inside the VRAM.
bool SoftwareReadRgb888(int32_t x, int32_t y, int32_t w, int32_t h, bool rgb24, uint8_t *out);
