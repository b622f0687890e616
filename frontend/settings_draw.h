// Drawing the settings panel: its scale and place in the window, the RGBA
// buffer it is drawn into, the anti-aliased shapes, and the text set in the
// embedded TrueType font. Positions are design units of a panel 600 units
// wide, multiplied by the layout's scale to give pixels.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "frontend/settings_menu.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The panel's scale and its rectangle in window pixels. */
typedef struct SettingsLayout {
    float scale;
    int32_t x, y;          /* panel origin; negative when the window is smaller than the panel */
    int32_t width, height; /* panel size */
} SettingsLayout;

/* The panel's pixels: width x rows of premultiplied R, G, B, A bytes. rows is
   the panel height + 1: the last row is not part of the panel, its first
   pixel is left opaque black as the solid texel of the darkening backdrop. */
typedef struct SettingsPixels {
    uint8_t *pixels;
    int32_t width;
    int32_t rows;
} SettingsPixels;

/* A colour, straight (not premultiplied) alpha. */
typedef struct SettingsColour {
    float r, g, b, a;
} SettingsColour;

/* A rectangle in design units. */
typedef struct SettingsRect {
    float x, y, width, height;
} SettingsRect;

enum {
    SETTINGS_ALIGN_LEFT = 0,
    SETTINGS_ALIGN_CENTRE = 1,
    SETTINGS_ALIGN_RIGHT = 2,
};

/* Scale and place of the state's page in a window of that many pixels. */
SettingsLayout settings_layout(const SettingsMenuState *state, int32_t window_width, int32_t window_height);

/* Makes the buffer width x (height + 1) pixels, zeroed, or keeps it when the
   size is unchanged. 0 when the size is not positive or memory runs out: the
   record is then empty. */
int settings_pixels_resize(SettingsPixels *pixels, int32_t width, int32_t height);
void settings_pixels_free(SettingsPixels *pixels);

/* Draws the state's page at the layout's scale. */
void settings_menu_draw_page(SettingsPixels *pixels, const SettingsMenuState *state, SettingsLayout layout);

/* ---- Shapes and text, in pixels of the buffer ---- */

void panel_fill_rounded_rect(SettingsPixels *pixels, float x, float y, float w, float h, float radius,
                             SettingsColour colour);
/* A separator line one pixel high. */
void panel_hline(SettingsPixels *pixels, float x, float y, float w);
void panel_line(SettingsPixels *pixels, float x0, float y0, float x1, float y1, float width, SettingsColour colour);
/* One byte per glyph; align is SETTINGS_ALIGN_*. Nothing when the font is not ready. */
void panel_text(SettingsPixels *pixels, float x, float baseline, float size, const char *text, SettingsColour colour,
                int align);
/* The text's advance at that size; 0 when the font is not ready. */
float text_width(const char *text, float size);

/* Tab i of the tab strip, in design units. */
SettingsRect settings_tab_rect(int32_t i);

/* Whether the font can be used; the answer is worked out once. */
int settings_font_ready(void);
/* Replaces the font data (null: the embedded font) and forgets the answer of
   settings_font_ready. For tests. */
void settings_font_set_data(const unsigned char *data, size_t size);

/* The embedded font file (generated at build time). */
extern const unsigned char settings_font_data[];
extern const size_t settings_font_data_size;

/* Writes the panel over a grey of 40 as a binary PPM; 1 when it was written. */
int settings_pixels_write_ppm(const SettingsPixels *pixels, const char *path);

#ifdef __cplusplus
}
#endif
