// The tests' text reader (see text_reader.h).
#include "text_reader.h"

#include <algorithm>
#include <map>

// stb_image's PNG reader, private to this file.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb_image.h>
#pragma GCC diagnostic pop

namespace kvtext {

namespace {

constexpr size_t kLeastInk = 5;   // ink pixels of a run that is read

struct Offset {
    int dx, dy;
};

// A glyph made ready for matching: offsets from its ink box's top left.
struct Shape {
    char ch;
    int cell_w;
    int box_x, box_y, box_w, box_h;   // the ink box within the cell
    std::vector<Offset> ink;          // the first one anchors the match
    std::vector<Offset> clear;        // not ink: the rest of the box and the ring around it
};

Shape ShapeOf(const Glyph &g) {
    Shape s{g.ch, g.width, g.width, g.height, 0, 0, {}, {}};
    int right = -1, bottom = -1;
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            if (g.ink[(size_t)(y * g.width + x)]) {
                s.box_x = std::min(s.box_x, x);
                s.box_y = std::min(s.box_y, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
    if (right < 0) return s;
    s.box_w = right - s.box_x + 1;
    s.box_h = bottom - s.box_y + 1;
    for (int y = -1; y <= s.box_h; ++y)
        for (int x = -1; x <= s.box_w; ++x) {
            const int gx = s.box_x + x, gy = s.box_y + y;
            const bool inside = gx >= 0 && gy >= 0 && gx < g.width && gy < g.height;
            if (inside && g.ink[(size_t)(gy * g.width + gx)])
                s.ink.push_back({x, y});
            else
                s.clear.push_back({x, y});
        }
    return s;
}

struct Match {
    Found found;
    int cell_width;
    int left, top, right, bottom;   // the ink box in the picture, inclusive
    size_t ink;
};

bool Overlap(const Match &a, const Match &b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

std::vector<Match> Matches(const Picture &p, const Font &font) {
    std::vector<Shape> shapes;
    for (const Glyph &g : font.glyphs) {
        Shape s = ShapeOf(g);
        if (!s.ink.empty()) shapes.push_back(std::move(s));
    }
    std::vector<Match> found;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            for (const Shape &s : shapes) {
                if (x + s.box_w > p.width || y + s.box_h > p.height) continue;
                const uint32_t *origin = &p.pixels[(size_t)y * (size_t)p.width + (size_t)x];
                const uint32_t colour = origin[s.ink[0].dy * p.width + s.ink[0].dx];
                bool ok = true;
                for (const Offset &o : s.ink)
                    if (origin[o.dy * p.width + o.dx] != colour) {
                        ok = false;
                        break;
                    }
                if (!ok) continue;
                for (const Offset &o : s.clear) {
                    const int px = x + o.dx, py = y + o.dy;
                    if (px < 0 || py < 0 || px >= p.width || py >= p.height) continue;
                    if (origin[o.dy * p.width + o.dx] == colour) {
                        ok = false;
                        break;
                    }
                }
                if (!ok) continue;
                found.push_back({{s.ch, x - s.box_x, y - s.box_y, colour}, s.cell_w, x, y, x + s.box_w - 1,
                                 y + s.box_h - 1, s.ink.size()});
            }
    // Where ink boxes overlap (a stroke of a glyph read as a glyph of its
    // own), the glyph with more ink stays.
    std::stable_sort(found.begin(), found.end(), [](const Match &a, const Match &b) { return a.ink > b.ink; });
    std::vector<Match> kept;
    for (const Match &m : found)
        if (std::none_of(kept.begin(), kept.end(), [&](const Match &k) { return Overlap(k, m); })) kept.push_back(m);
    std::sort(kept.begin(), kept.end(), [](const Match &a, const Match &b) {
        return a.found.y != b.found.y ? a.found.y < b.found.y : a.found.x < b.found.x;
    });
    // A run of glyphs of one colour closer than a blank, with less ink than
    // a small word (a lone dot or quote), is as likely a speck of the
    // picture as a mark: such runs are not read.
    std::vector<Match> out;
    for (size_t i = 0; i < kept.size();) {
        size_t end = i + 1, ink = kept[i].ink;
        while (end < kept.size() && kept[end].found.y == kept[i].found.y &&
               kept[end].found.colour == kept[i].found.colour &&
               kept[end].left - kept[end - 1].right - 1 < font.space_gap)
            ink += kept[end++].ink;
        if (ink >= kLeastInk) out.insert(out.end(), kept.begin() + (ptrdiff_t)i, kept.begin() + (ptrdiff_t)end);
        i = end;
    }
    return out;
}

} // namespace

Picture LoadPng(const std::string &path) {
    Picture p;
    int n = 0;
    uint8_t *data = stbi_load(path.c_str(), &p.width, &p.height, &n, 4);
    if (!data) return {};
    p.pixels.resize((size_t)p.width * (size_t)p.height);
    for (size_t i = 0; i < p.pixels.size(); ++i)
        p.pixels[i] = (uint32_t)data[4 * i] | (uint32_t)data[4 * i + 1] << 8 | (uint32_t)data[4 * i + 2] << 16 |
                      (uint32_t)data[4 * i + 3] << 24;
    stbi_image_free(data);
    return p;
}

Picture FromPixels16(const std::vector<uint16_t> &pixels, int w, int h) {
    Picture p{w, h, std::vector<uint32_t>(pixels.begin(), pixels.end())};
    p.pixels.resize((size_t)w * (size_t)h);
    return p;
}

std::vector<Found> FindGlyphs(const Picture &picture, const Font &font) {
    std::vector<Found> out;
    for (const Match &m : Matches(picture, font)) out.push_back(m.found);
    return out;
}

std::vector<Line> ReadLines(const Picture &picture, const Font &font, int pitch) {
    std::map<int, std::vector<Match>> rows;
    for (const Match &m : Matches(picture, font)) rows[m.found.y].push_back(m);
    std::vector<Line> lines;
    for (const auto &[y, row] : rows) {
        Line line{row[0].found.x, y, ""};
        for (size_t i = 0; i < row.size(); ++i) {
            if (i > 0) {
                const Match &a = row[i - 1], &b = row[i];
                const bool blank = pitch > 0               ? 2 * (b.found.x - a.found.x) >= 3 * pitch
                                   : pitch == CELL_ADVANCE ? b.found.x > a.found.x + a.cell_width
                                                           : b.left - a.right - 1 >= font.space_gap;
                if (blank) line.text += ' ';
            }
            line.text += row[i].found.ch;
        }
        lines.push_back(line);
    }
    return lines;
}

std::string Joined(const std::vector<Line> &lines) {
    std::string s;
    for (const Line &l : lines) s += l.text + "\n";
    return s;
}

const Line *LineWith(const std::vector<Line> &lines, const std::string &text) {
    for (const Line &l : lines)
        if (l.text.find(text) != std::string::npos) return &l;
    return nullptr;
}

bool Shows(const std::vector<Line> &lines, const std::string &text) { return LineWith(lines, text) != nullptr; }

} // namespace kvtext
