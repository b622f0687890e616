// Drawing the settings panel in software: the layout in the window, the pixel
// buffer, anti-aliased rounded rectangles and lines, text in the embedded
// TrueType font (one byte per glyph, no kerning), and the page itself: title,
// tabs, rows, scrollbar, help line and key line. Only redraws call it.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "frontend/settings_draw.h"

// stb_truetype's one implementation in the program, kept inside this file.
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wcast-qual"
#include <stb_truetype.h>
#pragma GCC diagnostic pop

namespace {

// ---- Colours ----

constexpr SettingsColour kText = {0.93f, 0.95f, 0.98f, 1.0f};
constexpr SettingsColour kTextDimmed = {0.93f, 0.95f, 0.98f, 0.82f};
constexpr SettingsColour kValueUnselected = {0.93f, 0.95f, 0.98f, 0.9f};
constexpr SettingsColour kMuted = {0.6f, 0.65f, 0.73f, 1.0f};
constexpr SettingsColour kMutedDisabled = {0.6f, 0.65f, 0.73f, 0.55f};
constexpr SettingsColour kMutedArrows = {0.6f, 0.65f, 0.73f, 0.75f};
constexpr SettingsColour kKeyLine = {0.6f, 0.65f, 0.73f, 0.7f};
constexpr SettingsColour kAccent = {0.27f, 0.62f, 1.0f, 1.0f};
constexpr SettingsColour kWarning = {1.0f, 0.45f, 0.42f, 1.0f};
constexpr SettingsColour kSeparator = {0.93f, 0.95f, 0.98f, 0.1f};
constexpr SettingsColour kPanelBody = {0.075f, 0.082f, 0.102f, 0.96f};
constexpr SettingsColour kRim = {1.0f, 1.0f, 1.0f, 0.1f};
constexpr SettingsColour kTabSelected = {0.27f, 0.62f, 1.0f, 0.18f};
constexpr SettingsColour kRowSelected = {0.27f, 0.62f, 1.0f, 0.16f};
constexpr SettingsColour kFieldBox = {0.27f, 0.62f, 1.0f, 0.3f};
constexpr SettingsColour kScrollThumb = {0.27f, 0.62f, 1.0f, 0.65f};

// ---- Panel geometry in design units ----

constexpr float kPanelWidth = SETTINGS_PANEL_WIDTH, kValueCentre = SETTINGS_VALUE_CENTRE_X;

constexpr float kTitleX = 32, kTitleBaseline = 40, kTitleSize = 26;
constexpr float kPausedX = 568, kPausedBaseline = 38, kPausedSize = 14;
// Six tab widths make 535.998, the kContentWidth of 536 that the separators span from the same
// left edge.
constexpr float kTabsX = 32, kTabWidth = 89.333f, kTabHeight = 34, kTabRadius = 8, kTabTextSize = 15;
// 17 is half of kTabHeight; the further 5.5 drops the baseline so that the text looks centred.
constexpr float kTabsTop = SETTINGS_TABS_TOP, kTabBaseline = kTabsTop + 17 + 5.5f;
constexpr float kContentX = 32, kContentWidth = 536; // separators and the help line
constexpr float kTabsSeparatorY = 116;
// A fitted value reaches at most 105 from the centre, and a chevron's stroke begins at 111 - 2.5 -
// 1 = 107.5, so the two stay 2.5 units apart. Change the width and the offset together.
constexpr float kRowTextSize = 17, kValueWidth = 210, kArrowOffset = 111;
// The selected row's highlight ends at 16 + 568 = 584, so a bar from 588 to 592 stays clear of it.
constexpr float kScrollX = 588, kScrollY = 132, kScrollWidth = 4, kScrollRadius = 2;
constexpr float kFooterHeight = 74, kHelpSize = 14, kKeyLineSize = 13;
// Buffers for fitted text add sizeof kEllipsis, which is 4: room for 255 bytes, three dots and the
// terminator.
constexpr size_t kMaxText = 255; // bytes of a value or help text that are drawn

const char kKeyLineText[] = "Up/Down select   Left/Right change   Tab/PgUp/PgDn page   Esc resume";
const char kEllipsis[] = "...";

// ---- The font ----

// One byte of text: its glyph and metrics in font units.
struct GlyphEntry {
    // Index 0 is the font's missing-glyph shape, which a byte gets when the font has no character
    // for it.
    int index;
    int advance;
    // The box has y pointing up from the baseline; DrawGlyph flips it for the pixel rows, which
    // run down.
    int x0, y0, x1, y1;
    // False for a blank such as the space: it has an advance but nothing to rasterise, and its box
    // is not to be used.
    bool outline;
};

constexpr int kScratchSize = 256; // largest glyph bitmap, either way

// The font in use and what was worked out from it. The stb_truetype info keeps pointing into the
// font's bytes, so data set from outside must stay in place for as long as text is drawn or
// measured with it.
struct FontState {
    const unsigned char *data; // null: the embedded font
    size_t size;
    // Set after a failed attempt too, so a bad font is not parsed again for each piece of text.
    bool checked;
    bool ready;
    stbtt_fontinfo info;
    GlyphEntry glyphs[256];
    // Shared by all glyphs: each one overwrites the last, so only one thread at a time may draw
    // text.
    unsigned char scratch[kScratchSize * kScratchSize];
};

FontState g_font;

// Compares with memcmp because the first signature holds zero bytes, at which a string comparison
// would stop.
bool KnownSignature(const unsigned char *d, size_t size) {
    if (size < 16) return false; // a font's directory header, or a collection's first offset
    return memcmp(d, "\x00\x01\x00\x00", 4) == 0 || memcmp(d, "true", 4) == 0 || memcmp(d, "OTTO", 4) == 0 ||
           memcmp(d, "ttcf", 4) == 0;
}

// Each byte is widened before its shift; as a plain int, a first byte of 0x80 or more would be
// shifted into the sign bit.
uint32_t Be32(const unsigned char *p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

// Whether the font's table directory and every table it lists lie inside the data.
bool TablesInside(const unsigned char *data, size_t size, size_t offset) {
    // The first test keeps size - offset from wrapping below zero. 12 bytes are the directory's
    // header, and each table record after it takes 16.
    if (offset > size || size - offset < 12) return false;
    const size_t tables = (size_t)data[offset + 4] << 8 | data[offset + 5];
    // Dividing the room left, rather than multiplying the count, leaves nothing that could
    // overflow.
    if ((size - offset - 12) / 16 < tables) return false;
    for (size_t i = 0; i < tables; ++i) {
        const unsigned char *record = data + offset + 12 + 16 * i;
        // Table offsets count from the start of the data, in a collection too, so the font's own
        // offset is not added. 64 bits keep the sum from wrapping: 0xFFFFFFF0 + 0x20 would be 0x10
        // in 32 bits and pass the test.
        const uint64_t start = Be32(record + 8), length = Be32(record + 12);
        if (start + length > size) return false;
    }
    return true;
}

// Chooses the data, checks it and fills the table of 256 glyphs. The order matters: stb_truetype
// is not told the size of the data, so the signature and the table bounds are tested before
// stbtt_InitFont follows any offset.
bool InitFont() {
    const unsigned char *data = g_font.data ? g_font.data : settings_font_data;
    const size_t size = g_font.data ? g_font.size : settings_font_data_size;
    if (!data || !KnownSignature(data, size)) return false;
    const int offset = stbtt_GetFontOffsetForIndex(data, 0); // a collection's first font
    if (offset < 0 || !TablesInside(data, size, (size_t)offset)) return false;
    if (!stbtt_InitFont(&g_font.info, data, offset)) return false;
    for (int b = 0; b < 256; ++b) {
        GlyphEntry &g = g_font.glyphs[b];
        // The byte itself serves as the Unicode code point, so text is read as Latin-1: 0xE9 gives
        // an e with an acute accent, while the same letter in UTF-8, two bytes, draws as two
        // glyphs.
        g.index = stbtt_FindGlyphIndex(&g_font.info, b);
        int bearing = 0;
        stbtt_GetGlyphHMetrics(&g_font.info, g.index, &g.advance, &bearing);
        g.outline = stbtt_GetGlyphBox(&g_font.info, g.index, &g.x0, &g.y0, &g.x1, &g.y1) != 0;
    }
    return true;
}

// Pixels per font unit for an em of size pixels. In a font of 2048 units per em, size 34 turns an
// advance of 1024 units into 17 pixels. The font must be ready before this or the widths built on
// it are used.
float FontScale(float size) { return stbtt_ScaleForMappingEmToPixels(&g_font.info, size); }

// Sum of the first n bytes' advances in font units.
int64_t AdvanceUnits(const char *text, size_t n) {
    int64_t units = 0;
    // Without the cast, a byte from 0x80 up would be a negative index where char is signed.
    for (size_t i = 0; i < n; ++i) units += g_font.glyphs[(unsigned char)text[i]].advance;
    return units;
}

float Width(const char *text, size_t n, float size) { return (float)AdvanceUnits(text, n) * FontScale(size); }

// Fits the first n bytes of text into max_width: the whole text when it fits,
// else the longest front part with "..." after it that fits.
void FitText(const char *text, size_t n, float size, float max_width, char *out, size_t out_size) {
    // size and max_width must be in the same unit; the callers pass pixels. The precision in the
    // format limits the read to n bytes, so text may go on after them.
    if (Width(text, n, size) <= max_width) {
        snprintf(out, out_size, "%.*s", (int)n, text);
        return;
    }
    const int64_t dots = AdvanceUnits(kEllipsis, 3);
    const float scale = FontScale(size);
    // The whole text has just failed to fit, so the loop first tries n - 1 bytes. If no front part
    // fits, keep ends at 0 and the dots stand alone, even where they are wider than max_width.
    size_t keep = n;
    while (keep > 0) {
        --keep;
        if ((float)(AdvanceUnits(text, keep) + dots) * scale <= max_width) break;
    }
    snprintf(out, out_size, "%.*s%s", (int)keep, text, kEllipsis);
}

size_t ClippedLength(const char *text) { return strnlen(text, kMaxText); }

// ---- Pixels ----

// Blends colour at coverage a (colour alpha included) into one premultiplied pixel.
inline void Blend(uint8_t *p, float a, const SettingsColour &c) {
    // The buffer holds colour already multiplied by alpha, so all four channels use the same
    // formula. The cast truncates, hence the added half: white at a = 0.5 over an empty pixel
    // gives 127.5 + 0.5 = 128 in each channel, and full coverage gives 255.5, cut to 255.
    const float keep = 1.0f - a;
    p[0] = (uint8_t)(p[0] * keep + c.r * a * 255.0f + 0.5f);
    p[1] = (uint8_t)(p[1] * keep + c.g * a * 255.0f + 0.5f);
    p[2] = (uint8_t)(p[2] * keep + c.b * a * 255.0f + 0.5f);
    p[3] = (uint8_t)(p[3] * keep + a * 255.0f + 0.5f);
}

// NaN fails both comparisons and comes back as NaN; the shape loops then drop it with their test
// for a > 0.
float Clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

// Pixel range [first, last] of a span in one axis, cut to [0, limit).
// False when nothing is left.
bool ClipSpan(float first, float last, int32_t limit, int32_t *lo, int32_t *hi) {
    // Tested before the casts, because converting a float outside the range of int32_t is
    // undefined. With a limit of 100, the span -3 to 250 becomes 0 to 99, and 120 to 130 is
    // refused.
    if (!(first < (float)limit) || !(last >= 0.0f)) return false; // also false for NaN
    *lo = first < 0.0f ? 0 : (int32_t)first;
    *hi = last >= (float)(limit - 1) ? limit - 1 : (int32_t)last;
    // A span with first beyond last, as a negative width can give, ends here as empty.
    return *lo <= *hi;
}

// Rows of the panel: every row but the extra one.
int32_t PanelRows(const SettingsPixels *p) { return p->rows - 1; }

// One row alone would be just the extra one, with no panel to draw on.
bool Drawable(const SettingsPixels *p) { return p && p->pixels && p->width > 0 && p->rows > 1; }

// Rows follow each other without padding, four bytes to a pixel. The casts make the product size_t
// before it can overflow int32_t.
uint8_t *PixelAt(const SettingsPixels *p, int32_t x, int32_t y) {
    return p->pixels + ((size_t)y * (size_t)p->width + (size_t)x) * 4;
}

// Puts one opaque black pixel at the start of the extra row. Shapes and text are clipped to
// PanelRows, so they cannot paint over it.
void SetBackdropTexel(SettingsPixels *p) {
    uint8_t *texel = PixelAt(p, 0, p->rows - 1);
    texel[0] = texel[1] = texel[2] = 0;
    texel[3] = 255;
}

void DrawGlyph(SettingsPixels *p, const GlyphEntry &g, float scale, float pen, float baseline, SettingsColour colour) {
    if (!g.outline) return;
    // Grows the scaled box outwards to whole pixels and turns y over, so the glyph's top y1
    // becomes the smallest row. At a scale of 1/64, y1 = 1000 and y0 = -200 give rows from -16 up
    // to 4, a height of 20.
    const float bx0 = floorf(g.x0 * scale), by0 = floorf(-g.y1 * scale);
    const float fw = ceilf(g.x1 * scale) - bx0, fh = ceilf(-g.y0 * scale) - by0;
    // A glyph larger than the scratch bitmap is left out whole; its advance still counts in
    // DrawText.
    if (!(fw > 0 && fh > 0 && fw <= kScratchSize && fh <= kScratchSize)) return; // also for a NaN scale
    const int w = (int)fw, h = (int)fh;
    // Pen and baseline are rounded to whole pixels, so the bitmap is never resampled.
    const float left = floorf(pen + 0.5f) + bx0, top = floorf(baseline + 0.5f) + by0;
    int32_t x_lo = 0, x_hi = 0, y_lo = 0, y_hi = 0;
    if (!ClipSpan(left, left + (float)(w - 1), p->width, &x_lo, &x_hi) ||
        !ClipSpan(top, top + (float)(h - 1), PanelRows(p), &y_lo, &y_hi))
        return;
    // Rasterised only after clipping has shown that some of it is visible. The bitmap covers the
    // whole glyph, so the loops subtract ox and oy to find the coverage of a pixel in a glyph that
    // is partly cut off.
    stbtt_MakeGlyphBitmap(&g_font.info, g_font.scratch, w, h, kScratchSize, scale, scale, g.index);
    const int32_t ox = (int32_t)left, oy = (int32_t)top;
    for (int32_t y = y_lo; y <= y_hi; ++y) {
        const unsigned char *coverage = g_font.scratch + (size_t)(y - oy) * kScratchSize;
        uint8_t *row = PixelAt(p, 0, y);
        for (int32_t x = x_lo; x <= x_hi; ++x) {
            const unsigned char c = coverage[x - ox];
            if (c) Blend(row + (size_t)x * 4, c / 255.0f * colour.a, colour);
        }
    }
}

// Text of n bytes; the pen starts at x, x - width / 2 or x - width.
void DrawText(SettingsPixels *p, float x, float baseline, float size, const char *text, size_t n,
              SettingsColour colour, int align) {
    // The first text drawn or measured loads the font here; if that fails, nothing is drawn.
    if (!Drawable(p) || !settings_font_ready()) return;
    const float scale = FontScale(size);
    const float width = (float)AdvanceUnits(text, n) * scale;
    float pen = align == SETTINGS_ALIGN_CENTRE ? x - width / 2 : align == SETTINGS_ALIGN_RIGHT ? x - width : x;
    for (size_t i = 0; i < n; ++i) {
        const GlyphEntry &g = g_font.glyphs[(unsigned char)text[i]];
        DrawGlyph(p, g, scale, pen, baseline, colour);
        // The pen keeps its fraction, and only DrawGlyph rounds, so rounding errors do not add up
        // along the line.
        pen += g.advance * scale;
    }
}

// ---- The page ----

// What one page drawing works on.
struct PageDraw {
    SettingsPixels *pixels;
    const SettingsMenuState *state;
    float a;      // scale
    int32_t page_height; // design units
};

// Filled by settings_menu_draw_page for the length of one drawing and cleared at its end. The
// helpers below read it instead of taking parameters, so they work only in between and for one
// page at a time.
PageDraw g_page;

// Takes design units and scales them all, radius included; the panel_ functions work in pixels.
void FillRect(float x, float y, float w, float h, float radius, SettingsColour colour) {
    const float a = g_page.a;
    panel_fill_rounded_rect(g_page.pixels, x * a, y * a, w * a, h * a, radius * a, colour);
}

void Text(float x, float baseline, float size, const char *text, SettingsColour colour, int align) {
    const float a = g_page.a;
    DrawText(g_page.pixels, x * a, baseline * a, size * a, text, strlen(text), colour, align);
}

// Only place and length are scaled: panel_hline keeps the line one pixel thick at any scale.
void Separator(float y) {
    const float a = g_page.a;
    panel_hline(g_page.pixels, kContentX * a, y * a, kContentWidth * a);
}

// A "<" (direction -1) or ">" (+1) of two strokes around (cx, m), in design units.
void Chevron(float cx, float m, float direction, SettingsColour colour) {
    const float a = g_page.a;
    // The strokes run from 5 above and 5 below the middle and meet at the tip, which direction
    // puts 2.5 to the left or right of cx.
    const float tip = cx + 2.5f * direction, back = cx - 2.5f * direction;
    panel_line(g_page.pixels, back * a, (m - 5) * a, tip * a, m * a, 2 * a, colour);
    panel_line(g_page.pixels, back * a, (m + 5) * a, tip * a, m * a, 2 * a, colour);
}

SettingsColour LabelColour(const SettingsRowInfo &info, bool selected) {
    // A warning outranks disabled: a row with both flags keeps the warning colour.
    if (info.warning) return kWarning;
    if (info.disabled) return kMutedDisabled;
    return selected ? kText : kTextDimmed;
}

void DrawValue(const SettingsRowInfo &info, bool selected, float t, float m) {
    const float a = g_page.a;
    char fitted[kMaxText + sizeof kEllipsis];
    // Fitted in pixels, with font size and room both scaled, so the cut matches what Text then
    // draws.
    FitText(info.value, ClippedLength(info.value), kRowTextSize * a, kValueWidth * a, fitted, sizeof fitted);
    // Stays in use for enabled rows that are neither a choice nor a field.
    SettingsColour colour = kMuted;
    if (info.disabled) {
        colour = kMutedDisabled;
    } else if (info.kind == SETTINGS_ROW_CHOICE) {
        colour = selected ? kText : kValueUnselected;
        const SettingsColour arrows = selected ? kAccent : kMutedArrows;
        Chevron(kValueCentre - kArrowOffset, m, -1, arrows);
        Chevron(kValueCentre + kArrowOffset, m, +1, arrows);
    } else if (info.kind == SETTINGS_ROW_FIELD && info.busy) {
        // The box spans t + 7 to t + 39, so its middle is t + 23, the same m that the text is
        // placed by.
        FillRect(kValueCentre - 125, t + 7, 250, 32, 7, kFieldBox);
        colour = kText;
    } else if (info.kind == SETTINGS_ROW_FIELD) {
        colour = selected ? kAccent : kValueUnselected;
    }
    Text(kValueCentre, m + 6, kRowTextSize, fitted, colour, SETTINGS_ALIGN_CENTRE);
}

void settings_draw_row(int32_t row) {
    const int32_t top = settings_row_y(g_page.state, row);
    // A row with a negative top is not drawn, which lets the page loop pass every row without
    // checking the scroll position.
    if (top < 0) return;
    SettingsRowInfo info;
    settings_row_info(g_page.state, row, &info);
    const bool selected = row == g_page.state->row;
    // m is the middle of the highlight, which runs from t + 3 to t + 43. Text baselines sit 6
    // below it.
    const float t = (float)top, m = t + 23;
    // Painted before the text, because blending puts later shapes on top.
    if (selected) {
        FillRect(16, t + 3, 568, 40, 9, kRowSelected);
        FillRect(20, m - 10, 3, 20, 1.5f, kAccent);
    }
    if (info.label) Text(kContentX, m + 6, kRowTextSize, info.label, LabelColour(info, selected), SETTINGS_ALIGN_LEFT);
    if (info.value) DrawValue(info, selected, t, m);
}

void DrawScrollbar() {
    const int32_t items = settings_item_rows(g_page.state);
    const int32_t shown = settings_shown_item_rows(g_page.state);
    // Also keeps the division by items - shown below from meeting zero.
    if (shown >= items) return;
    const float track = (float)(SETTINGS_ROW_HEIGHT * shown - 8);
    // The thumb takes the visible share of the track, and the scroll position moves it over what
    // is left. With 20 items, 10 shown and a track of 400, the thumb is 200 long; scroll 5 puts it
    // 5 x 200 / 10 = 100 down, and the last position, 10, brings its end to the track's end.
    const float thumb = track * (float)shown / (float)items;
    const float y = kScrollY + (float)g_page.state->scroll * (track - thumb) / (float)(items - shown);
    FillRect(kScrollX, kScrollY, kScrollWidth, track, kScrollRadius, kSeparator);
    FillRect(kScrollX, y, kScrollWidth, thumb, kScrollRadius, kScrollThumb);
}

void settings_draw_footer() {
    const float a = g_page.a;
    const float f = (float)(g_page.page_height - kFooterHeight); // design units
    Separator(f);

    // The help line, on one line when it fits, else broken at its last blank that makes the first line fit.
    const char *help = settings_help_text(g_page.state);
    const size_t n = ClippedLength(help);
    const float size = kHelpSize * a, room = kContentWidth * a;
    if (Width(help, n, size) <= room) {
        DrawText(g_page.pixels, kContentX * a, (f + 28) * a, size, help, n, kMuted, SETTINGS_ALIGN_LEFT);
    } else {
        size_t first = n;
        bool blank_found = false;
        for (;;) {
            // Searches only the bytes before the last blank found, so each pass shortens the line
            // by at least one word. If even the text before the first blank is too wide, the loop
            // ends with first at that blank and the line overruns.
            const void *blank = memrchr(help, ' ', first);
            if (!blank) break;
            first = (size_t)((const char *)blank - help);
            blank_found = true;
            if (Width(help, first, size) <= room) break;
        }
        // With no blank to break at, the text is drawn whole and is cut only by the edge of the
        // buffer.
        if (!blank_found) {
            DrawText(g_page.pixels, kContentX * a, (f + 28) * a, size, help, n, kMuted, SETTINGS_ALIGN_LEFT);
        } else {
            char rest[kMaxText + sizeof kEllipsis];
            // The + 1 drops the blank at the break. What follows gets one line only, so it is
            // shortened with dots if need be.
            FitText(help + first + 1, n - first - 1, size, room, rest, sizeof rest);
            DrawText(g_page.pixels, kContentX * a, (f + 22) * a, size, help, first, kMuted, SETTINGS_ALIGN_LEFT);
            DrawText(g_page.pixels, kContentX * a, (f + 40) * a, size, rest, strlen(rest), kMuted, SETTINGS_ALIGN_LEFT);
        }
    }
    Text(kContentX, f + 62, kKeyLineSize, kKeyLineText, kKeyLine, SETTINGS_ALIGN_LEFT);
}

} // namespace

// ---- Layout and buffer ----

extern "C" SettingsLayout settings_layout(const SettingsMenuState *state, int32_t window_width,
                                          int32_t window_height) {
    const int32_t page_height = settings_page_height(state);
    // Three limits on the scale, of which the smallest wins: 94% of the window's width, its height
    // less 24 pixels, and one that gives scale 1 at a window height of 820.
    const float by_width = (float)window_width * 0.94f / kPanelWidth;
    const float by_height = (float)((int64_t)window_height - 24) / (float)page_height;
    const float by_tall = (float)window_height / 820.0f;
    const float s = fminf(by_width, fminf(by_height, by_tall));
    SettingsLayout layout;
    // The largest scale; 1500 is 2.5 times a panel width of 600 and must change with either.
    if (s > 2.5f) {
        layout.scale = 2.5f;
        layout.width = 1500;
    } else {
        // Rounds down to sixteenths, so small changes of the window often keep the same scale. For
        // a 1280 x 720 window and a page 560 high, the limits are about 2.01, 1.24 and 0.878;
        // 0.878 becomes 14/16 = 0.875. Below 0.5 the scale stops shrinking, and the panel may be
        // larger than the window.
        layout.scale = floorf(16.0f * fmaxf(s, 0.5f)) / 16.0f;
        // Rounds a part pixel up so the panel's edge is not cut off: 600 x 13/16 = 487.5 becomes
        // 488.
        layout.width = (int32_t)(kPanelWidth * layout.scale + 0.999f);
    }
    layout.height = (int32_t)(layout.scale * (float)page_height + 0.999f);
    // Centred; negative when the panel is larger than the window. 64 bits keep the subtraction
    // from overflowing.
    layout.x = (int32_t)(((int64_t)window_width - layout.width) / 2);
    layout.y = (int32_t)(((int64_t)window_height - layout.height) / 2);
    return layout;
}

extern "C" int settings_pixels_resize(SettingsPixels *pixels, int32_t width, int32_t height) {
    // An unchanged size keeps the memory and its old contents; the page drawing clears them
    // itself.
    if (pixels->pixels && pixels->width == width && pixels->rows == height + 1 && width > 0 && height > 0) return 1;
    // Frees what the struct points to, so a new struct must start zeroed. As this comes before the
    // allocation, a failure leaves an empty buffer, which Drawable refuses.
    settings_pixels_free(pixels);
    if (width <= 0 || height <= 0) return 0;
    const size_t rows = (size_t)height + 1;
    uint8_t *memory = (uint8_t *)calloc((size_t)width * rows, 4);
    if (!memory) return 0;
    pixels->pixels = memory;
    pixels->width = width;
    pixels->rows = (int32_t)rows;
    return 1;
}

extern "C" void settings_pixels_free(SettingsPixels *pixels) {
    free(pixels->pixels);
    // Clearing the fields makes a second call do nothing more and lets resize start afresh.
    pixels->pixels = nullptr;
    pixels->width = 0;
    pixels->rows = 0;
}

// ---- Shapes ----

extern "C" void panel_fill_rounded_rect(SettingsPixels *pixels, float x, float y, float w, float h, float radius,
                                        SettingsColour colour) {
    if (!Drawable(pixels)) return;
    int32_t x_lo = 0, x_hi = 0, y_lo = 0, y_hi = 0;
    // One pixel more on each side takes in the soft edge, which reaches half a pixel beyond the
    // shape.
    if (!ClipSpan(floorf(x) - 1, ceilf(x + w), pixels->width, &x_lo, &x_hi) ||
        !ClipSpan(floorf(y) - 1, ceilf(y + h), PanelRows(pixels), &y_lo, &y_hi))
        return;
    const float cx = x + w / 2, cy = y + h / 2;
    // Half the size of the inner box, the rectangle shrunk by the radius. The shape is every point
    // within radius of that box, which is what rounds the corners.
    const float hx = w / 2 - radius, hy = h / 2 - radius;
    // Large fills blend the same coverage into the same pixel value over and
    // over: the last blend is remembered and reused.
    uint32_t last_in = 0, last_out = 0;
    // No real coverage is negative, so the first pixel cannot match and is blended in full.
    float last_a = -1.0f;
    for (int32_t j = y_lo; j <= y_hi; ++j) {
        // Measured from the pixel's centre; fabsf folds the four quarters into one. For a shape 10
        // high at y = 0 with radius 2, row 0 gives |0.5 - 5| - 3 = 1.5, so d is -0.5 away from the
        // corners: fully covered.
        const float qy = fabsf((float)j + 0.5f - cy) - hy;
        uint8_t *row = PixelAt(pixels, 0, j);
        for (int32_t i = x_lo; i <= x_hi; ++i) {
            const float qx = fabsf((float)i + 0.5f - cx) - hx;
            float d;
            if (qx <= 0.0f && qy <= 0.0f) {
                d = (qx > qy ? qx : qy) - radius; // inside the inner box: no corner distance
            } else {
                // Beside a straight side one of the two is 0 and the distance is straight; only in
                // a corner do both count.
                const float ox = qx > 0.0f ? qx : 0.0f, oy = qy > 0.0f ? qy : 0.0f;
                const float inner = qx > qy ? qx : qy;
                d = sqrtf(ox * ox + oy * oy) + (inner < 0.0f ? inner : 0.0f) - radius;
            }
            // d is the distance to the outline, negative inside. Coverage falls from 1 at -0.5
            // through a half on the outline to 0 at 0.5.
            const float a = Clamp01(0.5f - d) * colour.a;
            if (!(a > 0.0f)) continue;
            uint8_t *p = row + (size_t)i * 4;
            uint32_t in;
            memcpy(&in, p, 4);
            // The colour is fixed for the call, so the old pixel and the coverage together decide
            // the result.
            if (in != last_in || a != last_a) {
                Blend(p, a, colour);
                last_in = in;
                last_a = a;
                memcpy(&last_out, p, 4);
            } else {
                memcpy(p, &last_out, 4);
            }
        }
    }
}

extern "C" void panel_hline(SettingsPixels *pixels, float x, float y, float w) {
    // One pixel high whatever the scale. A y between two rows spreads the line: 116.5 covers rows
    // 116 and 117 by half each.
    panel_fill_rounded_rect(pixels, x, y, w, 1, 0, kSeparator);
}

extern "C" void panel_line(SettingsPixels *pixels, float x0, float y0, float x1, float y1, float width,
                           SettingsColour colour) {
    if (!Drawable(pixels)) return;
    // More than the stroke's reach, which is half its width plus half a pixel of soft edge.
    const float grow = width + 1;
    int32_t x_lo = 0, x_hi = 0, y_lo = 0, y_hi = 0;
    if (!ClipSpan(floorf(fminf(x0, x1) - grow), ceilf(fmaxf(x0, x1) + grow), pixels->width, &x_lo, &x_hi) ||
        !ClipSpan(floorf(fminf(y0, y1) - grow), ceilf(fmaxf(y0, y1) + grow), PanelRows(pixels), &y_lo, &y_hi))
        return;
    const float dx = x1 - x0, dy = y1 - y0;
    const float length2 = dx * dx + dy * dy;
    for (int32_t j = y_lo; j <= y_hi; ++j) {
        uint8_t *row = PixelAt(pixels, 0, j);
        for (int32_t i = x_lo; i <= x_hi; ++i) {
            const float px = (float)i + 0.5f - x0, py = (float)j + 0.5f - y0;
            // Projection onto the segment, clamped to its ends; a segment of length 0 is its first end.
            const float t = length2 > 0.0f ? Clamp01((px * dx + py * dy) / length2) : 0.0f;
            const float ex = px - t * dx, ey = py - t * dy;
            // The distance to the nearest point of the segment gives the stroke round ends. At
            // width 2, a pixel centre 0.5 away is fully covered, one at 1 by half and one at 1.5
            // not at all.
            const float distance = sqrtf(ex * ex + ey * ey);
            const float a = Clamp01(0.5f - (distance - width / 2)) * colour.a;
            if (a > 0.0f) Blend(row + (size_t)i * 4, a, colour);
        }
    }
}

// ---- Text ----

extern "C" int settings_font_ready(void) {
    if (!g_font.checked) {
        g_font.ready = InitFont();
        g_font.checked = true;
    }
    return g_font.ready;
}

// Keeps the pointer, not a copy; null goes back to the embedded font. Clearing checked makes the
// next use run InitFont again, which also rebuilds the glyph table.
extern "C" void settings_font_set_data(const unsigned char *data, size_t size) {
    g_font.data = data;
    g_font.size = data ? size : 0;
    g_font.checked = false;
    g_font.ready = false;
}

// Takes and returns pixels, so a size in design units must be scaled first. Null text or an
// unusable font measures 0.
extern "C" float text_width(const char *text, float size) {
    if (!text || !settings_font_ready()) return 0.0f;
    return Width(text, strlen(text), size);
}

extern "C" void panel_text(SettingsPixels *pixels, float x, float baseline, float size, const char *text,
                           SettingsColour colour, int align) {
    if (!text) return;
    DrawText(pixels, x, baseline, size, text, strlen(text), colour, align);
}

extern "C" SettingsRect settings_tab_rect(int32_t i) {
    // In design units relative to the panel: a window position must lose the layout's x and y and
    // be divided by its scale before it is compared. Tab 2 starts at 32 + 2 x 89.333 = 210.666.
    return SettingsRect{kTabsX + kTabWidth * (float)i, kTabsTop, kTabWidth, kTabHeight};
}

// ---- The page ----

extern "C" void settings_menu_draw_page(SettingsPixels *pixels, const SettingsMenuState *state,
                                        SettingsLayout layout) {
    if (!Drawable(pixels)) return;
    // Back to fully transparent, extra row included; shapes blend over what is there, so an old
    // page would show through.
    memset(pixels->pixels, 0, (size_t)pixels->width * (size_t)pixels->rows * 4);
    // Without a font the page stays transparent, but the extra row still gets its opaque pixel.
    if (!settings_font_ready()) {
        SetBackdropTexel(pixels);
        return;
    }
    const float a = layout.scale;
    const int32_t page_height = settings_page_height(state);
    // Must be set before the first helper call below, since they take buffer, state and scale from
    // it.
    g_page = PageDraw{pixels, state, a, page_height};
    const float panel_w = kPanelWidth * a, panel_h = (float)page_height * a;

    // The rim is filled as a whole panel, and the body, one pixel smaller on each side, covers all
    // but its outline.
    panel_fill_rounded_rect(pixels, 0, 0, panel_w, panel_h, 16 * a, kRim);
    panel_fill_rounded_rect(pixels, 1, 1, panel_w - 2, panel_h - 2, 15 * a, kPanelBody);

    Text(kTitleX, kTitleBaseline, kTitleSize, "Settings", kText, SETTINGS_ALIGN_LEFT);
    Text(kPausedX, kPausedBaseline, kPausedSize, "GAME PAUSED", kMuted, SETTINGS_ALIGN_RIGHT);

    for (int32_t i = 0; i < SETTINGS_PAGE_COUNT; ++i) {
        const SettingsRect tab = settings_tab_rect(i);
        const bool current = i == state->page;
        if (current) FillRect(tab.x, tab.y, tab.width, tab.height, kTabRadius, kTabSelected);
        Text(tab.x + tab.width / 2, kTabBaseline, kTabTextSize, settings_page_name(i), current ? kText : kMuted,
             SETTINGS_ALIGN_CENTRE);
    }
    Separator(kTabsSeparatorY);

    const int32_t rows = settings_total_rows(state);
    for (int32_t row = 0; row < rows; ++row) settings_draw_row(row);
    DrawScrollbar();
    settings_draw_footer();

    SetBackdropTexel(pixels);
    // Drops the pointers to the caller's buffer and state, which need not outlive the call.
    g_page = PageDraw{};
}

extern "C" int settings_pixels_write_ppm(const SettingsPixels *pixels, const char *path) {
    if (!pixels->pixels || pixels->width <= 0 || pixels->rows < 1) return 0;
    FILE *f = fopen(path, "wb");
    if (!f) return 0;
    // From here on a failure only clears ok, so every path reaches the free and fclose at the end.
    // A failed write can leave a partial file behind.
    bool ok = fprintf(f, "P6\n%d %d\n255\n", pixels->width, pixels->rows - 1) > 0;
    uint8_t *line = (uint8_t *)malloc((size_t)pixels->width * 3);
    ok = ok && line;
    for (int32_t y = 0; ok && y < pixels->rows - 1; ++y) {
        const uint8_t *src = PixelAt(pixels, 0, y);
        for (int32_t x = 0; x < pixels->width; ++x, src += 4) {
            // Over a grey of 40: colour + 40 x (1 - alpha), in integers.
            const int lift = (10200 - 40 * src[3]) / 255;
            for (int c = 0; c < 3; ++c) {
                const int v = src[c] + lift;
                line[(size_t)x * 3 + c] = (uint8_t)(v > 255 ? 255 : v);
            }
        }
        ok = fwrite(line, 3, (size_t)pixels->width, f) == (size_t)pixels->width;
    }
    free(line);
    // fclose stands first so that the file is closed even when ok is false; its result counts
    // because buffered data may fail to be written only then.
    return fclose(f) == 0 && ok;
}
