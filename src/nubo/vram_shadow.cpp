// VRAM shadow, draw-state words and the emulated display's field timing.
#include "nubo/vram_shadow.h"

#include <stdlib.h>
#include <string.h>

#include "nubo/gpu_backend.h"
#include "nubo/gpu_stream_deps.h"
#include "nubo/libgpu_backend.h"
#include "nubo/nubo_log.h"

// Keeps a CPU-side copy of the 16-bit VRAM pixels with a parallel map of written bytes, the latest
// draw-state words 0xE1 to 0xE6, and the timing of the display fields. Writes, fills and copies
// update pixels and map together, while a drawn primitive only clears map bytes, because its
// pixels are not computed here. The draw-state words are tracked as they pass and can be sent
// again in one batch. The display part derives blanking, line parity and the next field switch
// from the mode byte and the vertical range. All of it is static state used without locking.
static VramShadow g_shadow;

// Indexed by command code minus 0xE0, so entry 0 stays unused; each word starts as its bare
// command with zero parameters.
static uint32_t g_draw_state[7] = {0,          0xE1000000u, 0xE2000000u, 0xE3000000u,
                                   0xE4000000u, 0xE5000000u, 0xE6000000u};

static DisplayFieldState g_display = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 255,
};

const VramShadow *GetVramShadowState(void) { return &g_shadow; }
const DisplayFieldState *GetDisplayFieldState(void) { return &g_display; }

// --- shadow ----------------------------------------------------------------

extern "C" int32_t Nubo_GpuEnableVramShadow(int32_t on)
{
    g_shadow.area_invalidated = 0;
    if (on) {
        // Enabling twice keeps the current contents.
        if (g_shadow.pixels) return 0;
        g_shadow.pixels = (uint16_t *)calloc((size_t)VRAM_WIDTH * VRAM_HEIGHT, sizeof(uint16_t));
        g_shadow.written = (uint8_t *)calloc((size_t)VRAM_WIDTH * VRAM_HEIGHT, 1);
        // Both buffers exist or neither does, which is why the other functions test only pixels.
        if (!g_shadow.pixels || !g_shadow.written) {
            free(g_shadow.pixels);
            free(g_shadow.written);
            g_shadow.pixels = nullptr;
            g_shadow.written = nullptr;
            NUBO_LOGW("no memory for the VRAM shadow");
            return -1;
        }
        return 0;
    }
    // Pointers handed out earlier by Nubo_GpuGetVramShadow dangle from here on.
    free(g_shadow.pixels);
    free(g_shadow.written);
    g_shadow.pixels = nullptr;
    g_shadow.written = nullptr;
    return 0;
}

extern "C" uint16_t *Nubo_GpuGetVramShadow(uint8_t **map)
{
    if (map) *map = g_shadow.written;
    return g_shadow.pixels;
}

// True when the rectangle lies inside the VRAM and is not empty.
static bool InsideVram(int32_t x, int32_t y, int32_t w, int32_t h)
{
    // A rectangle that crosses an edge is rejected whole, not clipped.
    return x >= 0 && y >= 0 && w > 0 && h > 0 && x + w <= VRAM_WIDTH && y + h <= VRAM_HEIGHT;
}

void VramShadowWrite(const RECT *rect, const uint16_t *pixels)
{
    if (!g_shadow.pixels || !rect || !pixels) return;
    int32_t x = rect->x, y = rect->y, w = rect->w, h = rect->h;
    if (!InsideVram(x, y, w, h)) return;
    g_shadow.area_invalidated = 0;
    for (int32_t r = 0; r < h; ++r) {
        size_t at = (size_t)(y + r) * VRAM_WIDTH + (size_t)x;
        // The source is tightly packed with w pixels to a row, while the shadow's rows are
        // VRAM_WIDTH apart.
        memcpy(g_shadow.pixels + at, pixels + (size_t)r * (size_t)w, (size_t)w * sizeof(uint16_t));
        memset(g_shadow.written + at, 1, (size_t)w);
    }
}

void VramShadowFill(const RECT *rect, uint8_t red, uint8_t green, uint8_t blue)
{
    if (!g_shadow.pixels || !rect) return;
    int32_t x = rect->x, y = rect->y, w = rect->w, h = rect->h;
    if (!InsideVram(x, y, w, h)) return;
    // Five bits per channel with red lowest and bit 15 clear: red 255, green 128, blue 8 give 31 +
    // (16 << 5) + (1 << 10) = 0x061F.
    uint16_t pixel = (uint16_t)(((blue >> 3) << 10) | ((green >> 3) << 5) | (red >> 3));
    g_shadow.area_invalidated = 0;
    // The first row pixel by pixel, the others copied from it.
    const size_t first = (size_t)y * VRAM_WIDTH + (size_t)x;
    for (int32_t c = 0; c < w; ++c) g_shadow.pixels[first + (size_t)c] = pixel;
    for (int32_t r = 0; r < h; ++r) {
        size_t at = first + (size_t)r * VRAM_WIDTH;
        if (r > 0) memcpy(g_shadow.pixels + at, g_shadow.pixels + first, (size_t)w * sizeof(uint16_t));
        memset(g_shadow.written + at, 1, (size_t)w);
    }
}

void VramShadowCopy(const RECT *source, int32_t dx, int32_t dy)
{
    if (!g_shadow.pixels || !source) return;
    int32_t x = source->x, y = source->y, w = source->w, h = source->h;
    if (!InsideVram(x, y, w, h) || !InsideVram(dx, dy, w, h)) return;
    g_shadow.area_invalidated = 0;
    for (int32_t r = 0; r < h; ++r) {
        size_t from = (size_t)(y + r) * VRAM_WIDTH + (size_t)x;
        size_t to = (size_t)(dy + r) * VRAM_WIDTH + (size_t)dx;
        // memmove, since source and destination may overlap within a row.
        memmove(g_shadow.pixels + to, g_shadow.pixels + from, (size_t)w * sizeof(uint16_t));
        // The map travels with the pixels, so an unwritten source pixel leaves its destination
        // marked unwritten too.
        memmove(g_shadow.written + to, g_shadow.written + from, (size_t)w);
    }
}

// Clears the map over an area with inclusive corners, once: further calls return at once until a
// write, fill, copy, enable call or VramShadowAreaChanged resets the flag.
void VramShadowPrimitive(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (!g_shadow.pixels || g_shadow.area_invalidated) return;
    g_shadow.area_invalidated = 1;
    if (x2 < x1 || y2 < y1) return;
    if (x1 < 0) x1 = 0;
    if (y1 < 0) y1 = 0;
    if (x2 > VRAM_WIDTH - 1) x2 = VRAM_WIDTH - 1;
    if (y2 > VRAM_HEIGHT - 1) y2 = VRAM_HEIGHT - 1;
    // An area wholly outside the VRAM ends up inverted by the clamping; x1 = -5, x2 = 9 instead
    // becomes columns 0 to 9.
    if (x1 > x2 || y1 > y2) return;
    for (int32_t r = y1; r <= y2; ++r)
        memset(g_shadow.written + (size_t)r * VRAM_WIDTH + (size_t)x1, 0, (size_t)(x2 - x1 + 1));
}

void VramShadowAreaChanged(void) { g_shadow.area_invalidated = 0; }

// --- draw-state words --------------------------------------------------------

void TrackDrawState(uint32_t word)
{
    uint32_t code = word >> 24;
    if (code >= 0xE1 && code <= 0xE6) g_draw_state[code - 0xE0] = word;
}

const uint32_t *GetDrawStateWords(void) { return g_draw_state; }

void ResetDrawStateWords(void)
{
    for (uint32_t i = 1; i <= 6; ++i) g_draw_state[i] = (0xE0u + i) << 24;
}

void ReplayDrawState(void)
{
    // Widened to 64 bits, the item size DispatchPackets is given, and sent in order from 0xE1 to
    // 0xE6.
    uint64_t items[6];
    for (int i = 0; i < 6; ++i) items[i] = g_draw_state[i + 1];
    DispatchPackets(items, 6);
}

// --- display fields ------------------------------------------------------------

int32_t DisplayInterlaced480(void) { return (g_display.mode_byte & 0x24) == 0x24 ? 1 : 0; }

int32_t DisplayLinesPerField(void) { return (g_display.mode_byte & 0x08) ? 314 : 263; }

// With the line count this gives a field of about 20.1 ms (314 x 64017 ns) or 16.7 ms (263 x 63563
// ns).
int32_t DisplayLineNs(void) { return (g_display.mode_byte & 0x08) ? 64017 : 63563; }

// Lines outside the visible range, after clamping both ends to the field: range 16 to 255 of 263
// lines gives 263 + 16 - 255 = 24. An empty or inverted range gives 0.
int32_t DisplayBlankLines(void)
{
    int32_t n = DisplayLinesPerField();
    int32_t f = g_display.first_line < n ? g_display.first_line : n;
    int32_t l = g_display.last_line < n ? g_display.last_line : n;
    return f < l ? n + f - l : 0;
}

// Without 480-line interlace the parity alternates with each line; with it, the whole visible part
// of a field shares one parity and the blank lines use start_y alone.
int32_t DisplayOddLine(int32_t lines)
{
    if (!DisplayInterlaced480()) return (g_display.start_y + lines) & 1;
    int32_t n = DisplayLinesPerField();
    int32_t f = g_display.first_line < n ? g_display.first_line : n;
    int32_t l = g_display.last_line < n ? g_display.last_line : n;
    if (f < l && lines < DisplayBlankLines()) return g_display.start_y & 1;
    return (g_display.start_y + g_display.line_parity) & 1;
}

// Rule 2 of the field advance: the field bit toggles (interlace) or becomes 0.
static void TakeFieldSwitch(void)
{
    g_display.field = (g_display.mode_byte & 0x20) ? (g_display.field ^ 1) : 0;
}

void AdvanceDisplayField(void)
{
    uint64_t now = Nubo_KernelNowUs();
    if (g_display.field_pending && now >= g_display.next_field_us) TakeFieldSwitch();
    // Must follow the switch above, as it takes the opposite of the new field bit.
    g_display.line_parity = DisplayInterlaced480() ? (g_display.field ^ 1) : 0;
    int32_t n = DisplayLinesPerField();
    if (g_display.last_line >= n) {
        g_display.next_field_us = now;
    } else {
        // Time from the last visible line to the field's end: (263 - 255) x 63563 ns is 508 us
        // after the division.
        uint64_t ns = (uint64_t)(n - g_display.last_line) * (uint64_t)DisplayLineNs();
        g_display.next_field_us = now + ns / 1000;
    }
    g_display.field_pending = 1;
}

static void SendModeByte(void)
{
    // Rebuilds the byte from the video mode alone, dropping the interlace bits.
    g_display.mode_byte = g_display.video_mode ? 0x08 : 0;
    Draw_SetDisplayMode((uint32_t)g_display.mode_byte);
    Nubo_AudioSetPal(g_display.video_mode);
}

void ApplyVideoMode(int32_t pal)
{
    g_display.video_mode = pal ? 1 : 0;
    // Once DisplaySetMode has run, the choice is only stored, and takes effect when ResetDisplay
    // sends it.
    if (!g_display.mode_set) SendModeByte();
}

void ResetDisplay(void)
{
    DisplaySetVerticalRange(16, 255);
    g_display.start_y = 0;
    g_display.field = 0;
    g_display.line_parity = 0;
    g_display.field_pending = 0;
    SendModeByte();
}

void DisplaySetStartY(int32_t y) { g_display.start_y = y; }

void DisplaySetVerticalRange(int32_t first, int32_t last)
{
    if (first == g_display.first_line && last == g_display.last_line) return;
    // Called before the fields are overwritten, since it needs both the old and the new range.
    Nubo_AudioRetimeField(g_display.first_line, g_display.last_line, first, last);
    g_display.first_line = first;
    g_display.last_line = last;
}

void DisplaySetMode(uint32_t word)
{
    // A switch already due is taken under the old mode byte, which TakeFieldSwitch reads; clearing
    // field_pending keeps AdvanceDisplayField from toggling a second time.
    if (g_display.field_pending && Nubo_KernelNowUs() >= g_display.next_field_us) {
        TakeFieldSwitch();
        g_display.field_pending = 0;
    }
    g_display.mode_set = 1;
    g_display.mode_byte = (int32_t)(word & 0xFF);
    // Bit 3 is the same 0x08 that selects the 314-line field.
    Nubo_AudioSetPal((word >> 3) & 1);
}

extern "C" int32_t Nubo_GpuSetPalHeightNtsc(int32_t flag)
{
    g_display.pal_height_ntsc = flag ? 1 : 0;
    return g_display.pal_height_ntsc;
}

extern "C" int32_t Nubo_GpuGetPalHeightNtsc(void) { return g_display.pal_height_ntsc; }

int32_t GpuSetDisplaySize(int32_t width, int32_t height) { return Draw_SetDisplaySize(width, height); }

int32_t GpuProbeType(void) { return 0; }
