// State kept beside the GPU command stream: the VRAM shadow (a CPU copy of
// the 1024 x 512 VRAM with a byte map of the pixels it holds exactly), the
// last draw-state words (GP0 E1h..E6h) and the emulated display's field
// timing (display mode, vertical range, interlace field).
//
// Game thread only (the vblank tick runs on the thread that runs VSync).
#pragma once

#include <stdint.h>

#include "sdk/libgpu.h"

#ifdef __cplusplus
extern "C" {
#endif

// Turns the shadow on (allocates both arrays zeroed; -1 when that fails) or
// off (frees them). Clears the area-invalidated flag. Returns 0 on success.
int32_t Nubo_GpuEnableVramShadow(int32_t on);
// The shadow's pixels (null while off); the written map through `map` (may
// be null). Map byte 1: the pixel is exactly what was last uploaded, filled
// or copied there; 0: the shadow does not know the pixel.
uint16_t *Nubo_GpuGetVramShadow(uint8_t **map);

// The flag for a PAL picture height at NTSC timing.
int32_t Nubo_GpuSetPalHeightNtsc(int32_t flag);
int32_t Nubo_GpuGetPalHeightNtsc(void);

#ifdef __cplusplus
}
#endif

enum { VRAM_WIDTH = 1024, VRAM_HEIGHT = 512 };

struct VramShadow {
    uint16_t *pixels;       // 1024 x 512, null while off
    uint8_t *written;       // 1024 x 512 bytes
    int32_t area_invalidated;
};

struct DisplayFieldState {
    int32_t mode_set;          // a GP1 08h has been seen
    int32_t video_mode;        // 1 PAL, 0 NTSC (SetVideoMode)
    int32_t pal_height_ntsc;
    uint64_t next_field_us;    // emulated microseconds
    int32_t field_pending;
    int32_t line_parity;
    int32_t field;
    int32_t mode_byte;         // low byte of the last GP1 08h
    int32_t start_y;           // from the last GP1 05h
    int32_t first_line, last_line;
};

// Read-only views for tests and diagnostics.
const VramShadow *GetVramShadowState(void);
const DisplayFieldState *GetDisplayFieldState(void);

// Upload into the shadow (nothing while off or for a rectangle that does not
// lie inside the VRAM); marks the pixels as held.
void VramShadowWrite(const RECT *rect, const uint16_t *pixels);
// Fill of one piece with an 8-bit colour (GP0 02h).
void VramShadowFill(const RECT *rect, uint8_t red, uint8_t green, uint8_t blue);
// Copy of one piece (GP0 80h), row by row from the top.
void VramShadowCopy(const RECT *source, int32_t dx, int32_t dy);
// A drawing primitive is about to draw into the drawing area (x1, y1)-(x2, y2),
// corners included: the area's map bytes are zeroed once until the next
// shadow write or area change.
void VramShadowPrimitive(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// A change of the drawing area (GP0 E3h or E4h).
void VramShadowAreaChanged(void);

// Draw-state words: entries 1..6 hold the last E1h..E6h word seen.
void TrackDrawState(uint32_t word);
const uint32_t *GetDrawStateWords(void);
// Entries 1..6 back to the bare words 0xE1000000..0xE6000000.
void ResetDrawStateWords(void);
// Hands the stored E1h..E6h words to the decoder again (a new renderer).
void ReplayDrawState(void);

// Display fields.
void AdvanceDisplayField(void);   // once per vertical blank
void ApplyVideoMode(int32_t pal); // from SetVideoMode
void ResetDisplay(void);          // from ResetGraph modes 0 and 5 and GP1 00h
// GP1 handlers' share of the display state.
void DisplaySetStartY(int32_t y);
// Stores a new vertical range, re-timing the audio field when it changed.
void DisplaySetVerticalRange(int32_t first, int32_t last);
// GP1 08h: takes a due field switch, stores the mode byte, tells the audio
// output the video standard. `word` is already cut to 24 bits.
void DisplaySetMode(uint32_t word);

// Queries for VSync.
int32_t DisplayInterlaced480(void);     // mode byte has bits 5 and 2
int32_t DisplayLinesPerField(void);     // 314 (PAL mode byte) or 263
int32_t DisplayLineNs(void);            // 64017 or 63563
int32_t DisplayBlankLines(void);        // lines from the last display line round to the first
int32_t DisplayOddLine(int32_t lines);  // odd-line bit / field parity at a line count since the blank

// Forwards to the renderer's Draw_SetDisplaySize.
int32_t GpuSetDisplaySize(int32_t width, int32_t height);
// The GPU type that ResetGraph asks for: always 0.
int32_t GpuProbeType(void);
