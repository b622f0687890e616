/*
 * Stands in for the renderer in tests: the Draw_ entry points draw nothing but append a text line
 * to one shared recorder, reached through Rec(). Fills, moves and loads also write their pixels
 * into a 1024 x 512 array of 16-bit values, which stores read back. A test calls RecReset, runs
 * the code under test, then compares RecText with the expected sequence. State setters such as the
 * draw area, offset and mask bits are only logged and do not affect the pixels written.
 */
#include "gpu_recorder.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "nubo/gpu_backend.h"

static GpuRecorder g_rec;

GpuRecorder &Rec()
{
    // Sized on first use; everything here goes through Rec(), so the pixel array is in place
    // before it is indexed.
    if (g_rec.vram.empty()) g_rec.vram.assign(1024 * 512, 0);
    return g_rec;
}

// The clock, video mode and record_flushes stay as the test set them.
void RecReset(bool clear_vram)
{
    GpuRecorder &r = Rec();
    r.calls.clear();
    r.prim_items.clear();
    r.pgxp_copies.clear();
    r.prim_result_override = -1;
    if (clear_vram) r.vram.assign(1024 * 512, 0);
}

std::string RecText()
{
    std::string out;
    for (size_t i = 0; i < Rec().calls.size(); ++i) {
        if (i) out += "\n";
        out += Rec().calls[i];
    }
    return out;
}

void RecAdd(const char *format, ...) __attribute__((format(printf, 1, 2)));
void RecAdd(const char *format, ...)
{
    // Lines longer than 255 characters are cut off by vsnprintf.
    char line[256];
    va_list ap;
    va_start(ap, format);
    vsnprintf(line, sizeof(line), format, ap);
    va_end(ap);
    Rec().calls.push_back(line);
}

int32_t PrimLength(const uint64_t *items, int32_t left)
{
    // The command code is the top byte of the item's low 32 bits; the upper half of the 64-bit
    // item is ignored.
    uint32_t code = (uint32_t)items[0] >> 24;
    int32_t n = 1;
    if (code < 0x40) {
        int32_t verts = (code & 0x08) ? 4 : 3;
        int32_t per = 1 + ((code & 0x04) ? 1 : 0) + ((code & 0x10) ? 1 : 0);
        // The first colour shares the command word, so flat shapes add one word and shaded ones
        // none: 0x2C gives 4 * 2 + 1 = 9, 0x3C gives 4 * 3 = 12.
        n = verts * per + ((code & 0x10) ? 0 : 1);
    } else if (code < 0x60) {
        bool gouraud = code & 0x10;
        if (!(code & 0x08)) {
            n = gouraud ? 4 : 3;
        } else {
            // polyline: vertices until the terminator, which stands where the
            // next colour (gouraud) or vertex (flat) word would, from the
            // third shaded or fourth flat vertex on
            int32_t i = gouraud ? 2 : 1, verts = gouraud ? 1 : 0;
            for (;;) {
                if (i >= left) return left;
                // A flat polyline with three vertices has its terminator at index 4, so the length
                // is 5.
                if (verts >= (gouraud ? 2 : 3) && ((uint32_t)items[i] & 0xF000F000u) == 0x50005000u) return i + 1;
                i += gouraud && verts > 0 ? 2 : 1;
                ++verts;
            }
        }
    } else {
        // Size bits of zero mean a separate size word follows: 0x64 gives 2 + 1 + 1 = 4, 0x7C
        // gives 3.
        n = 2 + ((code & 0x04) ? 1 : 0) + (((code >> 3) & 3) == 0 ? 1 : 0);
    }
    return n < left ? n : left;
}

// Nothing is wrapped or clipped: x must be in 0..1023 and y in 0..511, as x = 1024 would land on
// the next row.
static void Model(int32_t x, int32_t y, uint16_t v) { Rec().vram[(size_t)y * 1024 + (size_t)x] = v; }

// --- renderer entry points ----------------------------------------------------

void Draw_TrimPendingLists(void)
{
    if (Rec().record_flushes) RecAdd("trim");
}
void Draw_FlushBuffer(void)
{
    if (Rec().record_flushes) RecAdd("flush");
}

int32_t Draw_PushPrim(uint64_t *items, int32_t left)
{
    GpuRecorder &r = Rec();
    int32_t n = PrimLength(items, left);
    // Built by hand instead of with RecAdd, whose buffer would cut a long polyline at nine
    // characters per item.
    std::string line = "prim";
    char word[16];
    for (int32_t i = 0; i < n; ++i) {
        snprintf(word, sizeof(word), " %08X", (uint32_t)items[i]);
        line += word;
    }
    r.calls.push_back(line);
    // Keeps the pointer, not a copy of the items.
    r.prim_items.push_back(items);
    return r.prim_result_override >= 0 ? r.prim_result_override : n;
}

void Draw_ClearTextureCache(void) { RecAdd("clear_cache"); }
void Draw_SetTexPage(const uint16_t *word) { RecAdd("tex_page %04X", *word); }
uint32_t Draw_SetTextureWindow(uint32_t mx, uint32_t my, uint32_t ox, uint32_t oy)
{
    RecAdd("tex_window %u %u %u %u", mx, my, ox, oy);
    return 0;
}
void Draw_SetDrawAreaTopLeft(int32_t x, int32_t y) { RecAdd("area_tl %d %d", x, y); }
void Draw_SetDrawAreaBottomRight(int32_t x, int32_t y) { RecAdd("area_br %d %d", x, y); }
void Draw_SetDrawOffset(int32_t x, int32_t y) { RecAdd("offset %d %d", x, y); }
void Draw_SetMaskBits(int32_t set, int32_t check) { RecAdd("mask %d %d", set, check); }

void Draw_ClearImage(const RECT *rect, uint8_t red, uint8_t green, uint8_t blue)
{
    RecAdd("fill %d %d %d %d %u %u %u", rect->x, rect->y, rect->w, rect->h, red, green, blue);
    // Packs 8-bit channels into 5 bits each, red lowest: red 255, green 0, blue 8 becomes 0x041F.
    uint16_t v = (uint16_t)(((blue >> 3) << 10) | ((green >> 3) << 5) | (red >> 3));
    for (int32_t r = 0; r < rect->h; ++r)
        for (int32_t c = 0; c < rect->w; ++c) Model(rect->x + c, rect->y + r, v);
}

void Draw_MoveImage(const RECT *source, int32_t dx, int32_t dy)
{
    RecAdd("move %d %d %d %d -> %d %d", source->x, source->y, source->w, source->h, dx, dy);
    // The whole source is read before any write, so overlapping rectangles move correctly.
    std::vector<uint16_t> tmp((size_t)source->w * (size_t)source->h);
    for (int32_t r = 0; r < source->h; ++r)
        for (int32_t c = 0; c < source->w; ++c)
            tmp[(size_t)r * (size_t)source->w + (size_t)c] =
                Rec().vram[(size_t)(source->y + r) * 1024 + (size_t)(source->x + c)];
    for (int32_t r = 0; r < source->h; ++r)
        for (int32_t c = 0; c < source->w; ++c) Model(dx + c, dy + r, tmp[(size_t)r * (size_t)source->w + (size_t)c]);
}

void Draw_LoadImage(const RECT *rect, const uint16_t *pixels)
{
    RecAdd("load %d %d %d %d first %04X", rect->x, rect->y, rect->w, rect->h, pixels[0]);
    for (int32_t r = 0; r < rect->h; ++r)
        for (int32_t c = 0; c < rect->w; ++c) Model(rect->x + c, rect->y + r, pixels[(size_t)r * (size_t)rect->w + (size_t)c]);
}

void Draw_StoreImage(const RECT *rect, uint16_t *out)
{
    // A full-size read leaves no line, so a test can snapshot the pixels without changing the call
    // sequence.
    if (!(rect->w == 1024 && rect->h == 512)) RecAdd("store %d %d %d %d", rect->x, rect->y, rect->w, rect->h);
    for (int32_t r = 0; r < rect->h; ++r)
        for (int32_t c = 0; c < rect->w; ++c)
            out[(size_t)r * (size_t)rect->w + (size_t)c] = Rec().vram[(size_t)(rect->y + r) * 1024 + (size_t)(rect->x + c)];
}

void Draw_ResetGpu(void) { RecAdd("reset_gpu"); }
void Draw_SetDisplayEnable(int32_t on) { RecAdd("display_enable %d", on); }
void Draw_SetDisplayStart(int32_t x, int32_t y) { RecAdd("display_start %d %d", x, y); }
void Draw_SetHorizontalRange(int32_t x1, int32_t x2) { RecAdd("hrange %d %d", x1, x2); }
void Draw_SetVerticalRange(int32_t y1, int32_t y2) { RecAdd("vrange %d %d", y1, y2); }
void Draw_SetDisplayMode(uint32_t word) { RecAdd("display_mode %06X", word); }
int32_t Draw_SetDisplaySize(int32_t numerator, int32_t denominator)
{
    RecAdd("display_size %d %d", numerator, denominator);
    // A zero on either side is still logged, but reported as -1.
    return numerator == 0 || denominator == 0 ? -1 : 0;
}

