// The renderer's entry points that the GPU command stream calls.
//
// The command stream (nubo/libgpu_backend.h) decodes GP0 and GP1 words and
// calls these functions; the renderer implements them (SDL GPU renderer, or
// the CPU rasterizer while it draws). Every function runs on the game thread.
// A renderer entry point starts the video layer itself when needed.
#pragma once

#include <stdint.h>

#include "sdk/libgpu.h"

// --- batch -----------------------------------------------------------------

// Drops the batch's runs and empties it (the queue flush calls it before it
// decodes; it brings the renderer up on first use).
void Draw_TrimPendingLists(void);
// Draws and empties the batch (after each decoded queue).
void Draw_FlushBuffer(void);

// --- GP0 -------------------------------------------------------------------

// GP0 20h..7Fh: decodes the primitive whose command word is the low half of
// items[0]; `left` is the number of queue items from items[0] to the end of
// the queue. Returns the number of items the primitive occupies (at least 1,
// at most `left`), which the decoder skips. The item addresses are the keys
// of the precise-vertex records (Nubo_PgxpLookup on the item's low word).
int32_t Draw_PushPrim(uint64_t *items, int32_t left);

// GP0 01h: forget the cached CLUT.
void Draw_ClearTextureCache(void);
// GP0 E1h: `word` points at the low 16 bits of the command word (the queue
// item's first two bytes): texture page bits 0-8, dither bit 9.
void Draw_SetTexPage(const uint16_t *word);
// GP0 E2h: four 5-bit fields (bits 0-4, 5-9, 10-14, 15-19 of the word);
// returns the texture window word it built.
uint32_t Draw_SetTextureWindow(uint32_t mask_x, uint32_t mask_y, uint32_t offset_x, uint32_t offset_y);
// GP0 E3h, E4h: drawing-area corners, 10-bit x (bits 0-9) and y (bits 10-19).
void Draw_SetDrawAreaTopLeft(int32_t x, int32_t y);
void Draw_SetDrawAreaBottomRight(int32_t x, int32_t y);
// GP0 E5h: the raw 11-bit fields (bits 0-10, 11-21); the renderer
// sign-extends them.
void Draw_SetDrawOffset(int32_t x, int32_t y);
// GP0 E6h: set-mask (bit 0) and check-mask (bit 1), each 0 or 1.
void Draw_SetMaskBits(int32_t set, int32_t check);

// --- VRAM transfers (the rectangle always lies inside the 1024 x 512 VRAM) --

// GP0 02h fill of one piece with the 8-bit colour channels.
void Draw_ClearImage(const RECT *rect, uint8_t red, uint8_t green, uint8_t blue);
// GP0 80h copy of one piece: source rectangle to (dx, dy).
void Draw_MoveImage(const RECT *source, int32_t dx, int32_t dy);
// CPU-to-VRAM upload of rect->w x rect->h pixels, rows packed.
void Draw_LoadImage(const RECT *rect, const uint16_t *pixels);
// VRAM-to-CPU download of rect->w x rect->h pixels, rows packed.
void Draw_StoreImage(const RECT *rect, uint16_t *out);

// --- GP1 -------------------------------------------------------------------

// GP1 00h: reset of the draw state (page, window, mask bits, offset, area).
void Draw_ResetGpu(void);
// GP1 03h: 1 shows the picture, 0 blanks it.
void Draw_SetDisplayEnable(int32_t on);
// GP1 05h: display start in VRAM (x bits 0-9, y bits 10-19).
void Draw_SetDisplayStart(int32_t x, int32_t y);
// GP1 06h: horizontal display range in display clocks (bits 0-11, 12-23).
void Draw_SetHorizontalRange(int32_t x1, int32_t x2);
// GP1 07h: vertical display range in lines (bits 0-9, 10-19).
void Draw_SetVerticalRange(int32_t y1, int32_t y2);
// GP1 08h: display mode word (24 bits; bit 3 PAL, bit 4 24-bit colour,
// bit 5 interlace, bit 2 480 lines, bits 0-1 and 6 width).
void Draw_SetDisplayMode(uint32_t word);
// Horizontal scale pair of the display; -1 when either is 0, else 0.
int32_t Draw_SetDisplaySize(int32_t numerator, int32_t denominator);
