// The tests' text reader: finds a font's glyphs in a captured picture and
// returns what it reads, line by line, with positions. The match is exact:
// the rasterizer draws a font's sprites one to one, so a glyph is where its
// ink pixels all have one colour and the pixels of its ink box and the ring
// around the box that are not ink all have another. Brightness and colour
// tables change the ink's colour, not its shape, so one glyph table reads a
// font in every colour; a glyph drawn half-transparent over a varied ground
// does not read.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace kvtext {

// A picture of exact colours (any encoding of a pixel in 32 bits), row by
// row.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};
// A PNG file's pixels (RGBA); an empty picture when it cannot be read.
Picture LoadPng(const std::string &path);
// 16-bit pixels (VRAM or a frame's crop), w a row.
Picture FromPixels16(const std::vector<uint16_t> &pixels, int w, int h);

// A glyph as its font's page holds it: a cell of width x height texels,
// ink[y * width + x] non-zero where the glyph draws.
struct Glyph {
    char ch = 0;
    int width = 0, height = 0;
    std::vector<uint8_t> ink;
};
// A font: its glyphs, and the least gap between two glyphs' ink boxes that
// reads as a blank between them.
struct Font {
    std::string name;
    std::vector<Glyph> glyphs;
    int space_gap = 4;
};

// One glyph found: its character, the top left of its cell, its ink colour.
struct Found {
    char ch;
    int x, y;
    uint32_t colour;
};
// A line: glyphs whose cells share a top, left to right, with blanks (see
// ReadLines). x and y are the first cell's top left.
struct Line {
    int x, y;
    std::string text;
};

// Every glyph of the font in the picture (cells may overlap: where two
// glyphs' ink boxes overlap, the one with more ink is kept).
std::vector<Found> FindGlyphs(const Picture &picture, const Font &font);
// How blanks show between two glyphs of a line.
enum : int {
    INK_GAPS = 0,      // proportional text: a gap of the font's space_gap between ink boxes
    CELL_ADVANCE = -1, // each glyph advances by its cell's width: a gap between the cells
};
// The lines read, top to bottom. `pitch` says how blanks show: INK_GAPS,
// CELL_ADVANCE, or for text drawn a glyph every `pitch` pixels (a fixed
// advance) a blank where two cells stand a pitch and a half or more apart.
std::vector<Line> ReadLines(const Picture &picture, const Font &font, int pitch = INK_GAPS);
// The lines' texts joined by newlines (for messages).
std::string Joined(const std::vector<Line> &lines);
// Whether a line holds `text` (as a part of it).
bool Shows(const std::vector<Line> &lines, const std::string &text);
// The first line holding `text`, or nullptr.
const Line *LineWith(const std::vector<Line> &lines, const std::string &text);

} // namespace kvtext
