// Drawing the settings panel: the layout in windows of every size, the pixel
// buffer, the shapes' coverage and blending, text widths against a reading of
// the font's own tables, fitting of values and help lines, the fixed pixels,
// the PPM snapshot, an unusable font, and hostile texts and sizes.
#include <gtest/gtest.h>

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "frontend/settings_draw.h"
#include "seeded_rng.h"
#include "settings_fixture.h"
#include "test_util.h"

// A failed allocation must come back as null here, also under AddressSanitizer.
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

using namespace settings_test;

// Colours of the panel, as the colour table gives them.
constexpr SettingsColour kWhite = {1, 1, 1, 1};
constexpr SettingsColour kMuted = {0.6f, 0.65f, 0.73f, 1.0f};

// ---- An independent reading of the font's tables ----

struct FontTables {
    const unsigned char *d;
    uint32_t cmap = 0, hmtx = 0, hhea = 0, head = 0;

    explicit FontTables(const unsigned char *data) : d(data) {
        const int tables = U16(4);
        for (int i = 0; i < tables; ++i) {
            const uint32_t record = 12 + 16 * i;
            const std::string tag((const char *)d + record, 4);
            const uint32_t offset = U32(record + 8);
            if (tag == "cmap") cmap = offset;
            if (tag == "hmtx") hmtx = offset;
            if (tag == "hhea") hhea = offset;
            if (tag == "head") head = offset;
        }
    }
    uint32_t U16(uint32_t at) const { return (uint32_t)d[at] << 8 | d[at + 1]; }
    uint32_t U32(uint32_t at) const { return U16(at) << 16 | U16(at + 2); }

    int UnitsPerEm() const { return (int)U16(head + 18); }

    // Glyph of a code point through the Windows Unicode BMP subtable (format 4).
    int Glyph(uint32_t code) const {
        const int subtables = (int)U16(cmap + 2);
        for (int i = 0; i < subtables; ++i) {
            const uint32_t rec = cmap + 4 + 8 * i;
            if (U16(rec) != 3 || U16(rec + 2) != 1) continue;
            const uint32_t t = cmap + U32(rec + 4);
            if (U16(t) != 4) continue;
            const uint32_t segments = U16(t + 6) / 2;
            const uint32_t ends = t + 14, starts = ends + 2 * segments + 2;
            const uint32_t deltas = starts + 2 * segments, ranges = deltas + 2 * segments;
            for (uint32_t s = 0; s < segments; ++s) {
                if (code > U16(ends + 2 * s)) continue;
                const uint32_t start = U16(starts + 2 * s);
                if (code < start) return 0;
                const uint32_t delta = U16(deltas + 2 * s), range = U16(ranges + 2 * s);
                if (range == 0) return (int)((code + delta) & 0xFFFF);
                const uint32_t at = ranges + 2 * s + range + 2 * (code - start);
                const uint32_t g = U16(at);
                return g ? (int)((g + delta) & 0xFFFF) : 0;
            }
            return 0;
        }
        return 0;
    }

    int Advance(int glyph) const {
        const int metrics = (int)U16(hhea + 34);
        return (int)U16(hmtx + 4 * (glyph < metrics ? glyph : metrics - 1));
    }

    int AdvanceOfByte(unsigned char b) const { return Advance(Glyph(b)); }

    double Width(const std::string &text, double size) const {
        double units = 0;
        for (unsigned char b : text) units += AdvanceOfByte(b);
        return units * size / UnitsPerEm();
    }
};

const FontTables &Tables() {
    static const FontTables tables(settings_font_data);
    return tables;
}

// ---- Buffers with guards around them ----

constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardBytes = 256;

// A pixel buffer inside a larger block whose bytes before and after it must stay kGuard.
struct GuardedPixels {
    std::vector<uint8_t> block;
    SettingsPixels px = {};
    GuardedPixels(int32_t width, int32_t rows) : block((size_t)width * rows * 4 + 2 * kGuardBytes, 0) {
        memset(block.data(), kGuard, kGuardBytes);
        memset(block.data() + block.size() - kGuardBytes, kGuard, kGuardBytes);
        px = {block.data() + kGuardBytes, width, rows};
    }
    bool GuardsIntact() const {
        for (size_t i = 0; i < kGuardBytes; ++i)
            if (block[i] != kGuard || block[block.size() - 1 - i] != kGuard) return false;
        return true;
    }
    uint8_t *Extra() { return px.pixels + (size_t)px.width * (px.rows - 1) * 4; }
    const uint8_t *At(int32_t x, int32_t y) const { return px.pixels + ((size_t)y * px.width + x) * 4; }
    std::vector<uint8_t> Rgba(int32_t x, int32_t y) const { return {At(x, y), At(x, y) + 4}; }
};

std::vector<uint8_t> V(int r, int g, int b, int a) {
    return {(uint8_t)r, (uint8_t)g, (uint8_t)b, (uint8_t)a};
}

// The state's page drawn at a scale into a fresh buffer of the panel's size.
struct Page {
    SettingsPixels px = {};
    SettingsLayout layout = {};
    Page(const SettingsMenuState &s, float scale) {
        const int32_t height = settings_page_height(&s);
        layout = {scale, 0, 0, (int32_t)(600 * scale + 0.999f), (int32_t)(scale * height + 0.999f)};
        EXPECT_TRUE(settings_pixels_resize(&px, layout.width, layout.height));
        settings_menu_draw_page(&px, &s, layout);
    }
    ~Page() { settings_pixels_free(&px); }
    bool SameAs(const Page &o) const {
        return px.width == o.px.width && px.rows == o.px.rows &&
               memcmp(px.pixels, o.px.pixels, (size_t)px.width * px.rows * 4) == 0;
    }
};

// ---- Layout ----

TEST(SettingsLayout, ScaleSizeAndPlaceInTheWindow) {
    struct Case {
        int32_t page, window_width, window_height;
        float scale;
        int32_t x, y, width, height;
    };
    const Case cases[] = {
        // s = min(2.0053, 1.2188, 1.1707): 18 steps of 1/16.
        {SETTINGS_PAGE_GRAPHICS, 1280, 960, 1.125f, 302, 48, 675, 864},
        // s = min(6.016, 4.789, 2.634) is above 2.5.
        {SETTINGS_PAGE_AUDIO, 3840, 2160, 2.5f, 1170, 522, 1500, 1115},
        // min(3.008, 1.375, 1.317): 21/16; 787.5 + 0.999 -> 788, 1008 + 0.999 -> 1008.
        {SETTINGS_PAGE_CONTROLS, 1920, 1080, 1.3125f, 566, 36, 788, 1008},
        {SETTINGS_PAGE_GRAPHICS, 640, 840, 1.0f, 20, 36, 600, 768},
        // Narrow windows: 300 x 0.94 / 600 = 0.47 gives the least scale.
        {SETTINGS_PAGE_GRAPHICS, 300, 960, 0.5f, 0, 288, 300, 384},
        {SETTINGS_PAGE_GRAPHICS, 200, 960, 0.5f, -50, 288, 300, 384},
        // Heights 24 and 1: (24 - 24) / 446 = 0 and a negative s; y truncated towards zero.
        {SETTINGS_PAGE_AUDIO, 1280, 24, 0.5f, 490, -99, 300, 223},
        {SETTINGS_PAGE_AUDIO, 1280, 1, 0.5f, 490, -111, 300, 223},
        {SETTINGS_PAGE_GRAPHICS, 1, 1, 0.5f, -149, -191, 300, 384},
        {SETTINGS_PAGE_GRAPHICS, 0, 0, 0.5f, -150, -192, 300, 384},
        {SETTINGS_PAGE_GRAPHICS, -5, -7, 0.5f, -152, -195, 300, 384},
        {SETTINGS_PAGE_GRAPHICS, 16384, 16384, 2.5f, 7442, 7232, 1500, 1920},
        {SETTINGS_PAGE_GRAPHICS, INT32_MAX, INT32_MAX, 2.5f, 1073741073, 1073740863, 1500, 1920},
        {SETTINGS_PAGE_GRAPHICS, INT32_MIN, INT32_MIN, 0.5f, -1073741974, -1073742016, 300, 384},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.window_width) + " x " + std::to_string(c.window_height));
        SettingsMenuState &s = Fresh(c.page);
        const SettingsLayout l = settings_layout(&s, c.window_width, c.window_height);
        EXPECT_EQ(l.scale, c.scale);
        EXPECT_EQ(l.x, c.x);
        EXPECT_EQ(l.y, c.y);
        EXPECT_EQ(l.width, c.width);
        EXPECT_EQ(l.height, c.height);
    }
}

TEST(SettingsLayout, TabRectangles) {
    for (int32_t i = 0; i < SETTINGS_PAGE_COUNT; ++i) {
        const SettingsRect r = settings_tab_rect(i);
        EXPECT_FLOAT_EQ(r.x, 32 + 89.333f * i);
        EXPECT_EQ(r.y, 62);
        EXPECT_FLOAT_EQ(r.width, 89.333f);
        EXPECT_EQ(r.height, 34);
    }
}

// ---- The buffer ----

TEST(SettingsPixelsBuffer, ResizeKeepsFreesAndFails) {
    SettingsPixels px = {};
    ASSERT_TRUE(settings_pixels_resize(&px, 10, 5));
    EXPECT_EQ(px.width, 10);
    EXPECT_EQ(px.rows, 6) << "the panel's rows and the extra one";
    for (int i = 0; i < 10 * 6 * 4; ++i) ASSERT_EQ(px.pixels[i], 0) << i;
    px.pixels[7] = 99;
    uint8_t *kept = px.pixels;
    ASSERT_TRUE(settings_pixels_resize(&px, 10, 5));
    EXPECT_EQ(px.pixels, kept);
    EXPECT_EQ(px.pixels[7], 99) << "an unchanged size keeps the buffer";
    ASSERT_TRUE(settings_pixels_resize(&px, 4, 2));
    EXPECT_EQ(px.width, 4);
    EXPECT_EQ(px.rows, 3);
    for (int i = 0; i < 4 * 3 * 4; ++i) ASSERT_EQ(px.pixels[i], 0) << i;

    // Sizes that cannot be a panel, and one no memory holds: the record is left empty.
    const int32_t bad[][2] = {{0, 5}, {10, 0}, {-1, 5}, {10, -1}, {INT32_MIN, INT32_MIN}, {INT32_MAX, INT32_MAX}};
    for (const auto &b : bad) {
        ASSERT_TRUE(settings_pixels_resize(&px, 4, 2));
        EXPECT_FALSE(settings_pixels_resize(&px, b[0], b[1])) << b[0] << " x " << b[1];
        EXPECT_EQ(px.pixels, nullptr);
        EXPECT_EQ(px.width, 0);
        EXPECT_EQ(px.rows, 0);
    }
    settings_pixels_free(&px);
    settings_pixels_free(&px); // twice is harmless
    EXPECT_EQ(px.pixels, nullptr);

    // An empty record draws nothing and writes no snapshot.
    SettingsMenuState &s = Fresh();
    settings_menu_draw_page(&px, &s, settings_layout(&s, 640, 840));
    panel_fill_rounded_rect(&px, 0, 0, 10, 10, 2, kWhite);
    panel_text(&px, 0, 10, 12, "text", kWhite, 0);
    kvtest::TempDir dir("settings_draw");
    EXPECT_FALSE(settings_pixels_write_ppm(&px, dir.file("empty.ppm").c_str()));
}

// ---- Shapes ----

TEST(SettingsShapes, RoundedRectangleCoverage) {
    // Rectangle (10.25, 8.5) 40 x 20, radius 6: centre (30.25, 18.5), inner half size (14, 4).
    GuardedPixels g(64, 41);
    memset(g.Extra(), 0x3C, 64 * 4);
    panel_fill_rounded_rect(&g.px, 10.25f, 8.5f, 40, 20, 6, kWhite);
    struct Px {
        int32_t x, y;
        int value;
        const char *why;
    };
    const Px cases[] = {
        {30, 18, 255, "inside"},
        {10, 18, 191, "left edge at 10.25: 0.75 covered, 191.25 + 0.5"},
        {9, 18, 0, "left of the left edge"},
        {30, 8, 128, "top edge at 8.5: 127.5 + 0.5"},
        {30, 28, 128, "bottom edge at 28.5"},
        {11, 10, 74, "on the corner's arc: d = |(4.75, 4)| - 6 = 0.2098, 0.2902 x 255 = 74.0"},
        {12, 10, 255, "inside the arc: d = |(3.75, 4)| - 6 < -0.5"},
        {10, 8, 0, "the box's corner, outside the arc"},
        {50, 18, 64, "right edge at 50.25: d = 20.25 - 14 - 6 = 0.25, 0.25 x 255 = 63.75"},
    };
    for (const Px &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(g.Rgba(c.x, c.y), V(c.value, c.value, c.value, c.value)) << "(" << c.x << ", " << c.y << ")";
    }
    // Nothing outside the box plus one pixel, nothing in the extra row, nothing outside the buffer.
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 64; ++x)
            if (x < 9 || x > 51 || y < 7 || y > 29) {
                ASSERT_EQ(g.Rgba(x, y), V(0, 0, 0, 0)) << x << ", " << y;
            }
    for (int i = 0; i < 64 * 4; ++i) ASSERT_EQ(g.Extra()[i], 0x3C);
    EXPECT_TRUE(g.GuardsIntact());
}

TEST(SettingsShapes, BlendRoundsHalfUp) {
    struct Case {
        uint8_t before[4];
        SettingsColour colour;
        uint8_t after[4];
    };
    const Case cases[] = {
        // Black at 0.5: 0.5, 1.5, 2.5 and 3.5 + 127.5 each rounded up.
        {{1, 3, 5, 7}, {0, 0, 0, 0.5f}, {1, 2, 3, 131}},
        // 100 x 0.5 + 0.5 x 0.5 x 255 = 113.75; 25 + 31.875 = 56.875; 100 + 127.5 = 227.5 up; 127.5 + 127.5.
        {{100, 50, 200, 255}, {0.5f, 0.25f, 1.0f, 0.5f}, {114, 57, 228, 255}},
        // Opaque replaces: 0.27 x 255 = 68.85.
        {{9, 9, 9, 9}, {0.27f, 0.62f, 1.0f, 1.0f}, {69, 158, 255, 255}},
        // Alpha 0 leaves the pixel.
        {{9, 8, 7, 6}, {1, 1, 1, 0}, {9, 8, 7, 6}},
    };
    for (const Case &c : cases) {
        GuardedPixels g(1, 2);
        memcpy(g.px.pixels, c.before, 4);
        panel_fill_rounded_rect(&g.px, -2, -2, 5, 5, 0, c.colour);
        EXPECT_EQ(g.Rgba(0, 0), V(c.after[0], c.after[1], c.after[2], c.after[3]));
        EXPECT_EQ(g.Rgba(0, 1), V(0, 0, 0, 0)) << "the extra row";
        EXPECT_TRUE(g.GuardsIntact());
    }
}

TEST(SettingsShapes, LinesAndRoundDots) {
    // A segment of length 0, width 4, at (10, 10): coverage by distance from the centre only.
    GuardedPixels g(20, 21);
    panel_line(&g.px, 10, 10, 10, 10, 4, kWhite);
    struct Px {
        int32_t x, y;
        int value;
    };
    // Distance 0.707 -> 1; 1.581 -> 0.5 + 0.419 = 0.919 -> 234.3; 2.121 -> 0.379 -> 96.6; 3.536 -> 0.
    const Px dot[] = {{9, 9, 255}, {10, 10, 255}, {11, 9, 234}, {8, 9, 234}, {9, 11, 234}, {9, 8, 234},
                      {11, 11, 97}, {8, 8, 97},   {7, 7, 0},    {12, 10, 0}};
    for (const Px &p : dot) EXPECT_EQ(g.Rgba(p.x, p.y), V(p.value, p.value, p.value, p.value)) << p.x << ", " << p.y;

    // A horizontal stroke 2 wide along y = 5 from x 2 to 12: rows 4 and 5 covered, round caps.
    GuardedPixels h(20, 11);
    panel_line(&h.px, 2, 5, 12, 5, 2, kWhite);
    EXPECT_EQ(h.Rgba(6, 4), V(255, 255, 255, 255));
    EXPECT_EQ(h.Rgba(6, 5), V(255, 255, 255, 255));
    EXPECT_EQ(h.Rgba(6, 3), V(0, 0, 0, 0)) << "1.5 from the line: 0.5 - 0.5 = 0";
    EXPECT_EQ(h.Rgba(14, 5), V(0, 0, 0, 0)) << "2.5 past the end";
    EXPECT_TRUE(h.GuardsIntact());
}

TEST(SettingsShapes, NothingOutsideTheBufferOrInTheExtraRow) {
    GuardedPixels g(40, 31);
    memset(g.Extra(), 0x3C, 40 * 4);
    const float far = 1e9f;
    panel_fill_rounded_rect(&g.px, -20, -20, 100, 100, 10, kWhite);
    panel_fill_rounded_rect(&g.px, -far, -far, 2 * far, 2 * far, 5, kWhite);
    panel_fill_rounded_rect(&g.px, far, far, 10, 10, 5, kWhite);
    panel_fill_rounded_rect(&g.px, NAN, 0, 10, 10, 2, kWhite);
    panel_line(&g.px, -50, -50, 90, 90, 6, kWhite);
    panel_line(&g.px, -far, 10, far, 10, 3, kWhite);
    panel_hline(&g.px, -10, 29.5f, 100);
    panel_text(&g.px, -30, 35, 40, "Wide text past every edge", kWhite, SETTINGS_ALIGN_LEFT);
    panel_text(&g.px, 20, 10, 300, "W", kWhite, SETTINGS_ALIGN_CENTRE); // a glyph larger than 256 pixels
    panel_text(&g.px, far, far, 12, "far", kWhite, SETTINGS_ALIGN_RIGHT);
    panel_text(&g.px, 5, 20, NAN, "nan", kWhite, SETTINGS_ALIGN_LEFT);
    for (int i = 0; i < 40 * 4; ++i) ASSERT_EQ(g.Extra()[i], 0x3C) << i;
    EXPECT_TRUE(g.GuardsIntact());

    // A whole page into a buffer smaller than its panel.
    SettingsMenuState &s = Fresh();
    GuardedPixels small(50, 20);
    settings_menu_draw_page(&small.px, &s, settings_layout(&s, 200, 100));
    EXPECT_EQ(small.Rgba(0, 19), V(0, 0, 0, 255));
    EXPECT_TRUE(small.GuardsIntact());
}

// ---- Text ----

TEST(SettingsText, WidthsAreTheFontsAdvances) {
    const FontTables &t = Tables();
    ASSERT_EQ(t.UnitsPerEm(), 2048);
    ASSERT_TRUE(settings_font_ready());
    std::string ascii;
    for (int b = 0x20; b < 0x7F; ++b) ascii += (char)b;
    std::string latin1;
    for (int b = 0xA0; b <= 0xFF; ++b) latin1 += (char)b;
    struct Case {
        std::string text;
        float size;
    };
    const Case cases[] = {{"Settings", 26}, {"GAME PAUSED", 14}, {ascii, 17},
                          {latin1, 15},     {"\x80\x85\x9f", 13}, {"", 17}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const double want = t.Width(c.text, c.size);
        EXPECT_NEAR(text_width(c.text.c_str(), c.size), want, want * 1e-6 + 1e-6);
    }
    // Spot values: "W" 2025 units, "." 651; at 2048 units per em and size 2048 the width is the sum.
    EXPECT_EQ(text_width("W.", 2048), 2025 + 651);
    // Latin-1 bytes measure their own glyphs; 0x80 to 0x9F have none.
    for (int b = 0xA0; b <= 0xFF; ++b) EXPECT_NE(t.Glyph(b), 0) << b;
    EXPECT_EQ(t.Glyph(0x85), 0);
    EXPECT_EQ(text_width("\xe9", 2048), t.Advance(t.Glyph(0xE9)));
    EXPECT_EQ(text_width("\xc3\xa9", 2048), t.Advance(t.Glyph(0xC3)) + t.Advance(t.Glyph(0xA9)))
        << "two bytes are two glyphs, never one decoded character";
    EXPECT_EQ(text_width("\x85", 2048), 1229) << "no glyph: the missing glyph's advance";
}

TEST(SettingsText, AlignmentMovesThePen) {
    // The same word drawn left at x, centred at x + w / 2 and right-aligned at x + w lands on the same pixels.
    const float w = text_width("Resume", 20);
    GuardedPixels left(200, 41), centre(200, 41), right(200, 41);
    panel_text(&left.px, 40, 30, 20, "Resume", kMuted, SETTINGS_ALIGN_LEFT);
    panel_text(&centre.px, 40 + w / 2, 30, 20, "Resume", kMuted, SETTINGS_ALIGN_CENTRE);
    panel_text(&right.px, 40 + w, 30, 20, "Resume", kMuted, SETTINGS_ALIGN_RIGHT);
    EXPECT_EQ(left.block, centre.block);
    EXPECT_EQ(left.block, right.block);
    int inked = 0;
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 200; ++x) inked += left.At(x, y)[3] != 0;
    EXPECT_GT(inked, 100);
    // Its ink stays within the advance plus the glyphs' overhang, above the baseline's descent.
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 200; ++x)
            if (left.At(x, y)[3]) {
                ASSERT_GE(x, 40);
                ASSERT_LT(x, 40 + w + 2);
                ASSERT_LE(y, 30);
            }
}

// ---- Fitting ----

// Name look-ups that give every key the same name.
std::string g_key_name;
uint32_t AnyKey(int32_t scancode) { return (uint32_t)scancode; }
const char *KeyName(uint32_t) { return g_key_name.c_str(); }
const char *NoName(int32_t) { return nullptr; }
const SettingsNameLookups kLookups = {AnyKey, KeyName, NoName, NoName};

TEST(SettingsFitting, LongValueEndsInEllipsis) {
    // 63 x "W" at 17: far wider than 210. k "W" and "..." fit while (2025k + 1953) x 17 / 2048 <= 210,
    // that is k <= 11.53: eleven.
    settings_set_name_lookups(&kLookups);
    SettingsMenuState &s = Fresh(SETTINGS_PAGE_CONTROLS);
    g_key_name = std::string(63, 'W');
    Page full(s, 1.0f);
    g_key_name = " ";
    Page blank(s, 1.0f);
    // Rows 0 to 8 are shown; the binding rows among them, 5 to 8, have tops 128 + 46 x row and middles 23 below.
    const SettingsColour unselected = {0.93f, 0.95f, 0.98f, 0.9f};
    for (int32_t row = 5; row <= 8; ++row) {
        const float m = 128 + 46 * row + 23;
        panel_text(&blank.px, 443, m + 6, 17, "WWWWWWWWWWW...", unselected, SETTINGS_ALIGN_CENTRE);
    }
    EXPECT_TRUE(full.SameAs(blank));
    settings_set_name_lookups(nullptr);
}

// The help line drawn in place of a notice of one blank.
struct HelpCase {
    const char *notice;
    const char *first; // at f + 22, or the one line at f + 28 when rest is null
    const char *rest;  // at f + 40
};

void ExpectHelpLines(const HelpCase &c, float a) {
    SCOPED_TRACE(std::string(c.notice) + " at " + std::to_string(a));
    SettingsMenuState &s = Fresh(SETTINGS_PAGE_AUDIO); // page height 446: f = 372
    snprintf(s.notice, sizeof s.notice, "%s", c.notice);
    Page drawn(s, a);
    snprintf(s.notice, sizeof s.notice, " ");
    Page expected(s, a);
    const float f = 372 * a;
    if (c.rest) {
        panel_text(&expected.px, 32 * a, f + 22 * a, 14 * a, c.first, kMuted, SETTINGS_ALIGN_LEFT);
        panel_text(&expected.px, 32 * a, f + 40 * a, 14 * a, c.rest, kMuted, SETTINGS_ALIGN_LEFT);
    } else {
        panel_text(&expected.px, 32 * a, f + 28 * a, 14 * a, c.first, kMuted, SETTINGS_ALIGN_LEFT);
    }
    EXPECT_TRUE(drawn.SameAs(expected));
}

TEST(SettingsFitting, HelpLineBreaksAtItsLastFittingBlank) {
    // Widths at size 14 (x 14 / 2048): "m" 1995 units, blank 651, "." 651.
    // Twenty m: 39,900 units = 272.75. Ten m: 136.38.
    const std::string m20(20, 'm'), m10(10, 'm');
    const std::string short_text = "Fits on one line.";
    // m20 m20 m20 = 121,002 = 827.2: cut to m20 m20 = 549.96, still too wide, then to m20. The rest,
    // m20 m20, is fitted: m20 + blank + 17 m + "..." = 74,466 + 1,953 = 522.4 fits, 18 m = 536.04 does not.
    const std::string three = m20 + " " + m20 + " " + m20;
    const std::string rest3 = m20 + " " + std::string(17, 'm') + "...";
    // m10 m10 m10 m10 m20 = 122,304 = 836.1: cut after the fourth m10, 81,753 = 558.9, still too wide;
    // after the third, 61,152 = 418.0, it fits. The rest, m10 m20 = 60,501 = 413.6, fits too.
    const std::string five = m10 + " " + m10 + " " + m10 + " " + m10 + " " + m20;
    const std::string first5 = m10 + " " + m10 + " " + m10;
    const std::string rest5 = m10 + " " + m20;
    // No blank in 60 m (818.3): one line at f + 28, past the right edge.
    const std::string m60(60, 'm');
    const HelpCase cases[] = {
        {short_text.c_str(), short_text.c_str(), nullptr},
        {three.c_str(), m20.c_str(), rest3.c_str()},
        {five.c_str(), first5.c_str(), rest5.c_str()},
        {m60.c_str(), m60.c_str(), nullptr},
    };
    for (const HelpCase &c : cases) ExpectHelpLines(c, 1.0f);
    ExpectHelpLines(cases[1], 2.0f); // the same breaks at any scale
}

// ---- Fixed pixels and the snapshot ----

// One blend step as the drawing does it, worked in double precision.
void BlendRef(double px[4], double a, double r, double g, double b) {
    const double c[3] = {r, g, b};
    for (int i = 0; i < 3; ++i) px[i] = floor(px[i] * (1 - a) + c[i] * a * 255 + 0.5);
    px[3] = floor(px[3] * (1 - a) + a * 255 + 0.5);
}

TEST(SettingsPanelPixels, BodyBackdropAndSnapshot) {
    // The rim (white at 0.1) then the body (0.075, 0.082, 0.102) at 0.96, over nothing.
    double body[4] = {0, 0, 0, 0};
    BlendRef(body, 0.1, 1, 1, 1);
    BlendRef(body, 0.96, 0.075, 0.082, 0.102);
    const std::vector<uint8_t> want = V((int)body[0], (int)body[1], (int)body[2], (int)body[3]);
    ASSERT_EQ(want, V(19, 21, 26, 246));

    SettingsMenuState &s = Fresh();
    for (float a : {0.5f, 1.125f, 2.5f}) {
        SCOPED_TRACE(a);
        Page page(s, a);
        const uint8_t *p = page.px.pixels + ((size_t)(108 * a) * page.px.width + (size_t)(300 * a)) * 4;
        EXPECT_EQ(std::vector<uint8_t>(p, p + 4), want) << "a body pixel clear of text";
        const uint8_t *texel = page.px.pixels + (size_t)page.px.width * (page.px.rows - 1) * 4;
        EXPECT_EQ(std::vector<uint8_t>(texel, texel + 8), std::vector<uint8_t>({0, 0, 0, 255, 0, 0, 0, 0}))
            << "the backdrop texel, then the cleared extra row";
    }

    // The snapshot: header, then each panel pixel lifted by (10200 - 40 x alpha) / 255.
    Page page(s, 1.0f);
    kvtest::TempDir dir("settings_draw");
    const std::string path = dir.file("panel.ppm");
    ASSERT_TRUE(settings_pixels_write_ppm(&page.px, path.c_str()));
    const std::string file = kvtest::ReadFile(path);
    const std::string header = "P6\n600 768\n255\n";
    ASSERT_EQ(file.size(), header.size() + 600 * 768 * 3);
    EXPECT_EQ(file.substr(0, header.size()), header);
    size_t wrong = 0;
    for (size_t i = 0; i < 600 * 768; ++i) {
        const uint8_t *src = page.px.pixels + i * 4;
        const int lift = (10200 - 40 * src[3]) / 255;
        for (int c = 0; c < 3; ++c) wrong += (uint8_t)file[header.size() + i * 3 + c] != src[c] + lift;
    }
    EXPECT_EQ(wrong, 0u);
    // Spot values: the clear corner is the grey (40, 40, 40); the body 19 + (10200 - 9840) / 255 = 20.
    EXPECT_EQ((uint8_t)file[header.size()], 40);
    const size_t body_at = header.size() + ((size_t)108 * 600 + 300) * 3;
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + body_at, file.begin() + body_at + 3), std::vector<uint8_t>({20, 22, 27}));
    EXPECT_FALSE(settings_pixels_write_ppm(&page.px, dir.file("missing/panel.ppm").c_str()));
}

// ---- The font ----

TEST(SettingsFont, UnusableFontLeavesOnlyTheBackdropTexel) {
    const unsigned char not_a_font[64] = "GIF89a, not a font at all; long enough to read a header from";
    // A font cut short: its directory lists tables past the end.
    std::vector<unsigned char> cut(settings_font_data, settings_font_data + 4096);
    // The OpenType signature with an empty directory: no tables at all.
    std::vector<unsigned char> open_type(64, 0);
    memcpy(open_type.data(), "OTTO", 4);
    // A collection of one font whose offset points past the data.
    const unsigned char collection[16] = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0x40, 0};
    struct Case {
        const unsigned char *data;
        size_t size;
        const char *why;
    };
    const Case cases[] = {{not_a_font, sizeof not_a_font, "another signature"},
                          {settings_font_data, 8, "too short"},
                          {cut.data(), cut.size(), "tables past the end"},
                          {open_type.data(), open_type.size(), "a signature but no tables"},
                          {collection, sizeof collection, "a collection whose font is past the end"}};
    SettingsMenuState &s = Fresh();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        settings_font_set_data(c.data, c.size);
        EXPECT_FALSE(settings_font_ready());
        EXPECT_EQ(text_width("Settings", 26), 0.0f);
        Page page(s, 1.0f);
        const size_t bytes = (size_t)page.px.width * page.px.rows * 4;
        size_t inked = 0;
        for (size_t i = 0; i < bytes - (size_t)page.px.width * 4; ++i) inked += page.px.pixels[i] != 0;
        EXPECT_EQ(inked, 0u);
        const uint8_t *texel = page.px.pixels + bytes - (size_t)page.px.width * 4;
        EXPECT_EQ(std::vector<uint8_t>(texel, texel + 4), V(0, 0, 0, 255));
    }
    settings_font_set_data(nullptr, 0);
    EXPECT_TRUE(settings_font_ready());
}

TEST(SettingsFont, CollectionUsesItsFirstFont) {
    // A collection header of 16 bytes, then the font with its table offsets moved by 16.
    const size_t n = settings_font_data_size;
    std::vector<unsigned char> ttc(16 + n);
    const unsigned char header[16] = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 16};
    memcpy(ttc.data(), header, 16);
    memcpy(ttc.data() + 16, settings_font_data, n);
    unsigned char *font = ttc.data() + 16;
    const int tables = font[4] << 8 | font[5];
    for (int i = 0; i < tables; ++i) {
        unsigned char *o = font + 12 + 16 * i + 8;
        uint32_t offset = (uint32_t)o[0] << 24 | (uint32_t)o[1] << 16 | (uint32_t)o[2] << 8 | o[3];
        offset += 16;
        o[0] = (unsigned char)(offset >> 24), o[1] = (unsigned char)(offset >> 16);
        o[2] = (unsigned char)(offset >> 8), o[3] = (unsigned char)offset;
    }
    SettingsMenuState &s = Fresh();
    Page embedded(s, 1.0f);
    settings_font_set_data(ttc.data(), ttc.size());
    ASSERT_TRUE(settings_font_ready());
    EXPECT_EQ(text_width("W.", 2048), 2025 + 651);
    Page collection(s, 1.0f);
    EXPECT_TRUE(collection.SameAs(embedded));
    settings_font_set_data(nullptr, 0);
}

// ---- Hostile texts and sizes ----

std::string RandomBytes(kvtest::Rng &rng, size_t n, bool blanks) {
    std::string s;
    while (s.size() < n) {
        char c = (char)rng.Range(1, 255);
        if (!blanks && c == ' ') continue;
        s += c;
    }
    return s;
}

TEST(SettingsBadInput, AnyTextOnEveryPage) {
    kvtest::Rng rng{85};
    for (int round = 0; round < 6; ++round) {
        for (int32_t page = 0; page < SETTINGS_PAGE_COUNT; ++page) {
            SettingsMenuState &s = Fresh(page);
            const bool blanks = round % 2 == 1;
            snprintf(s.notice, sizeof s.notice, "%s", RandomBytes(rng, sizeof s.notice - 1, blanks).c_str());
            snprintf(s.edit_text, sizeof s.edit_text, "%s", RandomBytes(rng, sizeof s.edit_text - 1, blanks).c_str());
            snprintf(s.link_status, sizeof s.link_status, "%s", RandomBytes(rng, 47, blanks).c_str());
            snprintf(s.link_detail, sizeof s.link_detail, "%s", RandomBytes(rng, 191, blanks).c_str());
            snprintf(s.prefs.image, sizeof s.prefs.image, "%s", RandomBytes(rng, sizeof s.prefs.image - 1, blanks).c_str());
            snprintf(s.prefs.address, sizeof s.prefs.address, "%s", RandomBytes(rng, sizeof s.prefs.address - 1, blanks).c_str());
            const std::string mounted = RandomBytes(rng, 300, blanks);
            s.mounted_image = mounted.c_str();
            s.replays_available = 1;
            s.replay_count = round == 0 ? 64 : rng.Range(-3, 70);
            for (SettingsReplayRow &r : s.replays) {
                snprintf(r.name, sizeof r.name, "%s", RandomBytes(rng, sizeof r.name - 1, blanks).c_str());
                snprintf(r.info, sizeof r.info, "%s", RandomBytes(rng, sizeof r.info - 1, blanks).c_str());
                snprintf(r.help, sizeof r.help, "%s", RandomBytes(rng, sizeof r.help - 1, blanks).c_str());
                r.playable = rng.Below(2);
            }
            s.editing = rng.Below(2);
            s.capturing = rng.Below(2);
            const std::string unavailable = RandomBytes(rng, 255, blanks);
            settings_set_unavailable(&s, rng.Below(64), unavailable.c_str());
            settings_select_row(&s, rng.Range(0, settings_total_rows(&s) - 1));
            for (float a : {0.5f, 2.5f}) {
                const int32_t height = settings_page_height(&s);
                GuardedPixels g((int32_t)(600 * a + 0.999f), (int32_t)(a * height + 0.999f) + 1);
                settings_menu_draw_page(&g.px, &s, SettingsLayout{a, 0, 0, g.px.width, g.px.rows - 1});
                ASSERT_TRUE(g.GuardsIntact()) << "page " << page << " round " << round;
                ASSERT_EQ(g.Rgba(0, g.px.rows - 1), V(0, 0, 0, 255));
            }
        }
    }
}

TEST(SettingsBadInput, AnyWindowSize) {
    const int32_t sizes[][2] = {{1, 1},       {16384, 16384}, {0, 0},        {-1, -1},     {300, 1},
                                {1, 900},     {100000, 30},   {INT32_MAX, 1}, {1, INT32_MAX}, {INT32_MIN, INT32_MAX}};
    SettingsPixels px = {};
    for (int32_t page = 0; page < SETTINGS_PAGE_COUNT; ++page) {
        SettingsMenuState &s = Fresh(page);
        for (const auto &size : sizes) {
            const SettingsLayout l = settings_layout(&s, size[0], size[1]);
            ASSERT_GE(l.scale, 0.5f);
            ASSERT_LE(l.scale, 2.5f);
            if (!settings_pixels_resize(&px, l.width, l.height)) continue; // an empty record is allowed
            settings_menu_draw_page(&px, &s, l);
            ASSERT_EQ(px.rows, l.height + 1);
        }
    }
    settings_pixels_free(&px);
}

} // namespace
