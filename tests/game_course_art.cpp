// The race art of the complete generated disc (see the header).
#include "game_course_art.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <array>
#include <vector>

#include "game/core/car_package.h"   // the data block's number byte
#include "game/render3d/car_draw.h"    // the data block's wheel offset
#include "game/render3d/car_lamps.h"   // and its lamp colour
#include "game_pictures.h"
#include "model_set_bytes.h"
#include "race_data.h"
#include "render3d_bytes.h"
#include "test_course.h"

namespace kvart {

namespace {

using kvdata::Bytes;
using kvdata::CourseItem;
using kvdata::ItemPoint;
using kvdata::TrackSegment;

constexpr double kPi = 3.14159265358979323846;
constexpr double kAngleUnit = kPi / 2048;
constexpr int32_t kSegments = kvcourse::kSegments;
constexpr int32_t kStartSegment = kvcourse::kStartSegment;
constexpr uint32_t kArtPage = kArtPageX / 64 | kArtPageY / 256 << 4 | 2 << 7;   // 15-bit texels
constexpr int32_t kArtWidth = 128, kArtHeight = 256;

// Course units beside the road: the verge's width, the wall's height.
constexpr double kVerge = 70, kWallHeight = 36;
constexpr int16_t kKerbSlope = 24, kOuterSlope = 10;   // gentle slopes: the verges stay near the road's level

// ---- the texture image ----

uint16_t Rgb(int r, int g, int b) {
    auto c = [](int v) { return (uint16_t)((v < 8 ? 8 : v > 255 ? 255 : v) >> 3); };
    return (uint16_t)(c(r) | c(g) << 5 | c(b) << 10);   // never 0: 0 is a transparent texel
}

uint32_t Noise(int u, int v) {
    uint32_t h = (uint32_t)u * 73856093u ^ (uint32_t)v * 19349663u;
    h ^= h >> 13;
    h *= 0x5BD1E995u;
    return h ^ h >> 15;
}

// Capital letters and digits of 5 x 7 dots, one row a byte (bit 4 the left).
struct Glyph {
    char c;
    uint8_t rows[7];
};
constexpr Glyph kGlyphs[] = {
    {'A', {14, 17, 17, 31, 17, 17, 17}}, {'E', {31, 16, 16, 30, 16, 16, 31}}, {'G', {14, 17, 16, 23, 17, 17, 15}},
    {'K', {17, 18, 20, 24, 20, 18, 17}}, {'N', {17, 25, 21, 19, 17, 17, 17}}, {'O', {14, 17, 17, 17, 17, 17, 14}},
    {'P', {30, 17, 17, 30, 16, 16, 16}}, {'R', {30, 17, 17, 30, 20, 18, 17}}, {'S', {15, 16, 16, 14, 1, 1, 30}},
    {'T', {31, 4, 4, 4, 4, 4, 4}},       {'V', {17, 17, 17, 17, 17, 10, 4}},  {'0', {14, 17, 19, 21, 25, 17, 14}},
    {'1', {4, 12, 4, 4, 4, 4, 14}},      {'2', {14, 17, 1, 2, 4, 8, 31}},     {'3', {30, 1, 1, 14, 1, 1, 30}},
    {'4', {2, 6, 10, 18, 31, 2, 2}},     {'5', {31, 16, 30, 1, 1, 17, 14}},  {'6', {6, 8, 16, 30, 17, 17, 14}},
    {'7', {31, 1, 2, 4, 8, 8, 8}},       {'8', {14, 17, 17, 14, 17, 17, 14}}, {'9', {14, 17, 17, 15, 1, 2, 12}},
};

struct Image {
    int width, height;
    std::vector<uint16_t> pixels;
    void Set(int u, int v, uint16_t c) {
        if (u >= 0 && v >= 0 && u < width && v < height) pixels[(size_t)(v * width + u)] = c;
    }
};

// Writes `text` at (u, v) with dots of `scale` texels.
void Write(Image &image, int u, int v, const char *text, int scale, uint16_t colour) {
    for (; *text; ++text, u += 6 * scale) {
        for (const Glyph &g : kGlyphs) {
            if (g.c != *text) continue;
            for (int y = 0; y < 7 * scale; ++y)
                for (int x = 0; x < 5 * scale; ++x)
                    if (g.rows[y / scale] & (16 >> (x / scale))) image.Set(u + x, v + y, colour);
        }
    }
}

int TextWidth(const char *text, int scale) {
    int n = 0;
    while (text[n]) ++n;
    return n ? (6 * n - 1) * scale : 0;
}

// Texture areas (u, v, width, height) of the course image.
struct Area {
    int u, v, w, h;
};
// The start line shows 16 rows of the chequer; the tunnels' roof and walls
// lie in the rows below them.
constexpr Area kAsphalt = {0, 0, 64, 64}, kChequer = {64, 0, 64, 16}, kKerb = {0, 64, 16, 64},
               kGrass = {16, 64, 48, 64}, kWall = {64, 64, 64, 64}, kSignGo = {0, 128, 64, 64},
               kSignName = {64, 128, 64, 64}, kPanel = {0, 192, 128, 32}, kBush = {0, 224, 64, 32},
               kPost = {64, 224, 64, 32}, kTunnelRoof = {64, 16, 64, 24}, kTunnelWall = {64, 40, 64, 24};

// The tunnels' lining: the roof's concrete panels with a lamp down its
// middle over rows 0 to 8 (the three segments in eight that show them), the
// walls' tiles; u runs across the roof and up the walls.
void TunnelTexture(Image &im) {
    for (int y = 0; y < kTunnelRoof.h; ++y)
        for (int x = 0; x < kTunnelRoof.w; ++x) {
            const int grain = (int)(Noise(x + 700, y) % 9);
            uint16_t c = Rgb(150 + grain, 132 + grain, 110 + grain);
            if (x % 16 == 0 || y == 12) c = Rgb(105, 92, 78);                        // the panels' seams
            if (x >= 28 && x < 36 && y < 9) c = x == 28 || x == 35 ? Rgb(60, 54, 48)  // the lamp's housing
                                                                   : Rgb(255, 232, 170);
            im.Set(kTunnelRoof.u + x, kTunnelRoof.v + y, c);
        }
    for (int y = 0; y < kTunnelWall.h; ++y)
        for (int x = 0; x < kTunnelWall.w; ++x) {
            const bool grout = x % 8 == 0 || (y + (x / 8 % 2) * 3) % 6 == 0;
            im.Set(kTunnelWall.u + x, kTunnelWall.v + y, grout ? Rgb(120, 108, 92) : Rgb(200, 184, 156));
        }
}

Image CourseImage() {
    Image im{kArtWidth, kArtHeight, std::vector<uint16_t>((size_t)(kArtWidth * kArtHeight), Rgb(255, 0, 255))};
    auto fill = [&](Area a, auto colour) {
        for (int y = 0; y < a.h; ++y)
            for (int x = 0; x < a.w; ++x) im.Set(a.u + x, a.v + y, colour(x, y));
    };
    // Asphalt: grey grain, solid edge lines and a dashed centre line (the
    // road's v runs along it, 3 texels a segment).
    fill(kAsphalt, [](int x, int y) {
        const int g = 92 + (int)(Noise(x, y) % 17);
        if (x == 2 || x == 3 || x == 60 || x == 61) return Rgb(230, 230, 230);
        if ((x == 31 || x == 32) && y < 30) return Rgb(235, 235, 225);
        return Rgb(g, g, g + 4);
    });
    fill(kChequer, [](int x, int y) { return ((x / 8 + y / 8) & 1) ? Rgb(240, 240, 240) : Rgb(16, 16, 16); });
    fill(kKerb, [](int, int y) { return (y / 16) & 1 ? Rgb(240, 240, 240) : Rgb(210, 24, 24); });
    fill(kGrass, [](int x, int y) {
        const int n = (int)(Noise(x + 300, y) % 24);
        return Rgb(50 + n / 2, 110 + n, 45);
    });
    fill(kWall, [](int x, int) {
        if (x > 24 && x < 40) return Rgb(30, 60, 190);
        return Rgb(175, 175, 170);
    });
    fill(kSignGo, [](int x, int y) {
        return x < 3 || y < 3 || x > 60 || y > 60 ? Rgb(20, 20, 20) : Rgb(40, 170, 70);
    });
    fill(kSignName, [](int x, int y) {
        return x < 3 || y < 3 || x > 60 || y > 60 ? Rgb(240, 240, 240) : Rgb(30, 70, 200);
    });
    fill(kPanel, [](int x, int y) { return x < 2 || y < 2 || x > 125 || y > 29 ? Rgb(220, 30, 30) : Rgb(24, 24, 28); });
    fill(kBush, [](int x, int y) { return Rgb(30 + (int)(Noise(x, y + 500) % 30), 90 + (int)(Noise(y, x) % 50), 30); });
    fill(kPost, [](int x, int) { return (x / 8) & 1 ? Rgb(220, 30, 30) : Rgb(235, 235, 235); });
    TunnelTexture(im);
    Write(im, kSignGo.u + (64 - TextWidth("GO", 3)) / 2, kSignGo.v + 21, "GO", 3, Rgb(20, 20, 20));
    Write(im, kSignName.u + (64 - TextWidth("KORVANE", 1)) / 2, kSignName.v + 28, "KORVANE", 1, Rgb(250, 250, 250));
    Write(im, kPanel.u + (128 - TextWidth("START", 3)) / 2, kPanel.v + 6, "START", 3, Rgb(250, 250, 250));
    return im;
}

// ---- the course ----

double Rad(int16_t heading) { return heading * kAngleUnit; }

// The course's segments with gentle kerb and outer slopes.
std::vector<TrackSegment> ArtSegments(kvcourse::Shape shape, int32_t course) {
    std::vector<TrackSegment> s = kvcourse::TestCourse(shape, course).segments;
    for (TrackSegment &t : s) {
        t.kerb_slope_positive = t.kerb_slope_negative = kKerbSlope;
        t.outer_slope_positive = t.outer_slope_negative = kOuterSlope;
    }
    return s;
}

// The ground's height at `v` units across segment i's start line, as the
// cars' wheels find it: the bank, the kerb and the outer slope.
double GroundHeight(const TrackSegment &s, double v) {
    double rise = 0, across = v;
    const bool positive = v > s.half_width_positive, negative = v < -s.half_width_negative;
    if (positive || negative) {
        const double w = positive ? s.half_width_positive : s.half_width_negative;
        const double kerb = positive ? s.kerb_width_positive : s.kerb_width_negative;
        const double excess = fabs(v) - w;
        across = positive ? w : -w;
        rise = excess < kerb ? kKerbSlope * excess / 32 : (kKerbSlope * kerb + kOuterSlope * (excess - kerb)) / 32;
        if (negative) rise = -rise;
    }
    return s.height + rise + s.cross_slope * across / 32;
}

ItemPoint At(const std::vector<TrackSegment> &segs, int32_t i, double v, double lift = 0) {
    const TrackSegment &s = segs[(size_t)(((i % kSegments) + kSegments) % kSegments)];
    const double h = Rad(s.heading);
    const double x = s.x - v * cos(h), z = s.z - v * sin(h);
    return {(int16_t)lround(x - kvcourse::kItemOrigin), (int16_t)lround(GroundHeight(s, v) - lift),
            (int16_t)lround(z - kvcourse::kItemOrigin)};
}

void Texture(CourseItem &item, Area a, int v0, int v1) {
    const uint32_t u0 = (uint32_t)a.u, u1 = (uint32_t)(a.u + a.w - 1);
    const uint32_t t0 = (uint32_t)(a.v + v0), t1 = (uint32_t)(a.v + v1);
    item.tex0 = u0 | t0 << 8;
    item.tex1 = u1 | t0 << 8 | kArtPage << 16;
    item.tex2 = (u0 | t1 << 8) | (u1 | t1 << 8) << 16;
}

// The ground's ordering-table bias: its quads sort this many entries deeper
// than their mean depth puts them, so that they go under whatever stands on
// them. A car's body faces sort by their own mean depth, the middle of the
// car, while the ground under its back half (a road quad is a segment of
// about 8 course units long) lies up to half a car nearer: 290 of the car's
// model units, a quarter of that in depth, some 2.3 entries at the race's
// depth shift of 5; one more for the entries' rounding. Without the bias
// that ground is drawn over the car's back half.
constexpr uint8_t kGroundBias = 4;

// A quad lying on the ground from `a` to `b` units across, segment i to j.
CourseItem Ground(const std::vector<TrackSegment> &segs, int32_t kind, int32_t i, int32_t j, double a, double b) {
    CourseItem item;
    item.kind = kind;
    item.corners[0] = At(segs, i, a);
    item.corners[1] = At(segs, i, b);
    item.corners[2] = At(segs, j, a);
    item.corners[3] = At(segs, j, b);
    item.bias = kGroundBias;
    return item;
}

// Colour words of a kind: the gouraud kinds a colour per corner, the flat
// kinds one; the command byte of the primitive the kind draws.
void Shade(CourseItem &item, uint32_t rgb) {
    const bool gouraud = item.kind == 0 || item.kind == 1 || item.kind == 4 || item.kind == 5;
    for (uint32_t &c : item.colours) c = (gouraud ? 0x3C000000u : 0x2C000000u) | rgb;
    item.far_colour = 0x2C000000u | rgb;
    item.edge_colour = 0x80000000u;            // no crack lines
    item.window = 0xE2000000u;                 // no texture window
}

// A wall standing on the ground at `v` units across from segment i to j,
// facing the road (its side by the sign of v), of the kind given.
CourseItem Wall(const std::vector<TrackSegment> &segs, int32_t kind, int32_t i, int32_t j, double v) {
    CourseItem wall;
    wall.kind = kind;
    const bool positive = v > 0;
    const double top = positive ? 0 : kWallHeight, bottom = positive ? kWallHeight : 0;
    wall.corners[0] = At(segs, i, v, top);
    wall.corners[1] = At(segs, i, v, bottom);
    wall.corners[2] = At(segs, j, v, top);
    wall.corners[3] = At(segs, j, v, bottom);
    Texture(wall, kWall, 0, 63);
    const double h = Rad(segs[(size_t)i].heading), side = positive ? 1 : -1;
    for (ItemPoint &n : wall.normals)
        n = {(int16_t)lround(4096 * side * cos(h)), (int16_t)-600, (int16_t)lround(4096 * side * sin(h))};
    return wall;
}

// A quad standing across the road at segment i from `a` to `b` units across,
// `low` to `high` units above the ground, seen from both sides.
void Across(std::vector<CourseItem> &into, const std::vector<TrackSegment> &segs, int32_t i, double a, double b,
            double low, double high, Area tex, int32_t kind) {
    const double base = segs[(size_t)i].height;
    auto point = [&](double v, double lift) {
        ItemPoint p = At(segs, i, v);
        p.y = (int16_t)lround(base - lift);
        return p;
    };
    for (int side = 0; side < 2; ++side) {
        CourseItem q;
        q.kind = kind;
        const double l = side ? b : a, r = side ? a : b;
        q.corners[0] = point(l, high);
        q.corners[1] = point(r, high);
        q.corners[2] = point(l, low);
        q.corners[3] = point(r, low);
        Texture(q, tex, 0, tex.h - 1);
        Shade(q, 0x808080);
        into.push_back(q);
    }
}

enum Dress { PLAIN, LIT };

// The sections each section sees, per octant of the camera's heading,
// nearest first (the rear-view mirror draws the first few of the list it
// looks along): those within kNear all round, and those ahead within kReach
// (on the full-size courses, whose sections are 6 to 9 times as long, three
// times as far: a view sees about as many sections as on the circle, and
// sees down a good stretch of its straights).
std::vector<std::vector<uint16_t>> Visibility(const std::vector<TrackSegment> &segs, kvcourse::Shape shape) {
    const double scale = shape == kvcourse::FULL_SIZE ? 3 : 1;
    const double kNear = 400 * scale, kReach = 3000 * scale;
    const int32_t sections = kvcourse::kSections;
    auto centre = [&](int32_t n) { return segs[(size_t)(n * kvcourse::kSegmentsPerSection + 2)]; };
    std::vector<std::vector<uint16_t>> lists;
    for (int32_t n = 0; n < sections; ++n) {
        for (int32_t o = 0; o < 8; ++o) {
            const double yaw = 512 * o * kAngleUnit;
            std::vector<std::pair<double, uint16_t>> seen;
            for (int32_t t = 0; t < sections; ++t) {
                const double dx = centre(t).x - centre(n).x, dz = centre(t).z - centre(n).z, d = hypot(dx, dz);
                const bool ahead = dx * sin(yaw) + dz * cos(yaw) >= 0;
                if (d <= kNear || (d <= kReach && ahead)) seen.push_back({d, (uint16_t)t});
            }
            std::sort(seen.begin(), seen.end());
            std::vector<uint16_t> list;
            for (const auto &e : seen) list.push_back(e.second);
            lists.push_back(list);
        }
    }
    return lists;
}

// ---- the tunnels ----

// The roof's height above the ground at the walls, where the chase camera
// (some 60 units above its car) stays under it; a portal's top above the
// road, which hides the sky from a chase camera still outside while its car
// enters, and its width beyond each wall. The lining is lit darker than the
// open course (0x808080), the portals' outer faces are not.
constexpr double kRoofHeight = 130, kPortalTop = 230, kPortalWidth = 300, kPortalFoot = 60;
constexpr uint32_t kRoofShade = 0x585858, kLiningShade = 0x686868;

constexpr int kRoofStrips = 4;

// The texture words of texels u0 to u1 across, v0 to v1 along.
void TextureSpan(CourseItem &item, int u0, int u1, int v0, int v1) {
    item.tex0 = (uint32_t)(u0 | v0 << 8);
    item.tex1 = (uint32_t)(u1 | v0 << 8) | kArtPage << 16;
    item.tex2 = (uint32_t)(u0 | v1 << 8) | (uint32_t)(u1 | v1 << 8) << 16;
}

// How far across segment i the walls stand (negative: the negative side).
double WallAcross(const TrackSegment &t, bool positive) {
    return positive ? t.half_width_positive + t.kerb_width_positive + kVerge
                    : -(t.half_width_negative + t.kerb_width_negative + kVerge);
}

// The lining of segment i: on each wall a quad from the wall's top up to
// the roof, facing the road, and the roof over the road, facing down; the
// roof sorts with the ground's bias, under the cars.
void TunnelLining(std::vector<CourseItem> &into, const std::vector<TrackSegment> &segs, int32_t i) {
    const int32_t j = (i + 1) % kSegments;
    const double neg = WallAcross(segs[(size_t)i], false), pos = WallAcross(segs[(size_t)i], true);
    // Eight segments to the texture's 24 rows, 3 a segment (the last row
    // of each left to the next segment, so that none reaches past the area).
    const int tv = (i % 8) * 3;
    for (const double v : {pos, neg}) {
        CourseItem wall;
        wall.kind = 0;
        const double first = v > 0 ? kWallHeight : kRoofHeight, second = v > 0 ? kRoofHeight : kWallHeight;
        wall.corners[0] = At(segs, i, v, first);
        wall.corners[1] = At(segs, i, v, second);
        wall.corners[2] = At(segs, j, v, first);
        wall.corners[3] = At(segs, j, v, second);
        Texture(wall, kTunnelWall, tv, tv + 2);
        Shade(wall, kLiningShade);
        wall.levels = 0x20;   // b = 1: cut in two up the wall when near
        into.push_back(wall);
    }
    // The roof in strips across, flat from one wall's top to the other's: a
    // camera turned towards a wall has the roof over it partly behind, and a
    // quad reaching behind the camera projects out of shape and goes
    // undrawn; a narrow strip leaves out less of the roof.
    auto across = [&](int32_t at, double f) {
        const ItemPoint a = At(segs, at, pos, kRoofHeight), b = At(segs, at, neg, kRoofHeight);
        auto mix = [f](int16_t p, int16_t q) { return (int16_t)lround(p + f * (q - p)); };
        return ItemPoint{mix(a.x, b.x), mix(a.y, b.y), mix(a.z, b.z)};
    };
    for (int k = 0; k < kRoofStrips; ++k) {
        const double f0 = (double)k / kRoofStrips, f1 = (double)(k + 1) / kRoofStrips;
        CourseItem roof;
        roof.kind = 0;
        roof.corners[0] = across(i, f0);
        roof.corners[1] = across(i, f1);
        roof.corners[2] = across(j, f0);
        roof.corners[3] = across(j, f1);
        const int u = kTunnelRoof.u + k * kTunnelRoof.w / kRoofStrips;
        TextureSpan(roof, u, u + kTunnelRoof.w / kRoofStrips - 1, kTunnelRoof.v + tv, kTunnelRoof.v + tv + 2);
        Shade(roof, kRoofShade);
        roof.levels = 0x42;
        roof.bias = kGroundBias;
        into.push_back(roof);
    }
}

// The portal on the start line of segment `line`, whose walls are those of
// segment `walls`, facing away from the tunnel (towards higher segments
// when `up`): the face over the opening and one beside each wall, standing
// from below the road to the portal's top.
void TunnelPortal(std::vector<CourseItem> &into, const std::vector<TrackSegment> &segs, int32_t line, int32_t walls,
                  bool up) {
    const TrackSegment &t = segs[(size_t)(line % kSegments)];
    const double neg = WallAcross(segs[(size_t)walls], false), pos = WallAcross(segs[(size_t)walls], true);
    auto flat = [&](double v, double lift) {
        ItemPoint p = At(segs, line, v);
        p.y = (int16_t)lround(t.height - lift);
        return p;
    };
    // Each face from a to b across (a < b): its low and high corners there.
    struct Face {
        ItemPoint low_a, high_a, low_b, high_b;
    };
    const Face faces[3] = {
        {At(segs, line, neg, kRoofHeight), flat(neg, kPortalTop), At(segs, line, pos, kRoofHeight),
         flat(pos, kPortalTop)},
        {flat(neg - kPortalWidth, -kPortalFoot), flat(neg - kPortalWidth, kPortalTop), flat(neg, -kPortalFoot),
         flat(neg, kPortalTop)},
        {flat(pos, -kPortalFoot), flat(pos, kPortalTop), flat(pos + kPortalWidth, -kPortalFoot),
         flat(pos + kPortalWidth, kPortalTop)},
    };
    for (const Face &f : faces) {
        CourseItem q;
        q.kind = 0;
        // Facing towards higher segments: corner 1 above corner 0, corner 2
        // across from it; the other way, the two swapped.
        q.corners[0] = f.low_a;
        q.corners[1] = up ? f.high_a : f.low_b;
        q.corners[2] = up ? f.low_b : f.high_a;
        q.corners[3] = f.high_b;
        Texture(q, kTunnelRoof, 12, 23);
        Shade(q, 0x808080);
        q.levels = 0x42;
        into.push_back(q);
    }
}

// A course's tunnels: the lining of their segments and a portal at each
// end, into the sections' item lists.
void AddTunnels(std::vector<std::vector<CourseItem>> &items, const std::vector<TrackSegment> &segs, int32_t course) {
    auto section = [&](int32_t i) -> std::vector<CourseItem> & {
        return items[(size_t)((i % kSegments) / kvcourse::kSegmentsPerSection)];
    };
    for (const Tunnel &t : Tunnels(course)) {
        for (int32_t i = t.first; i < t.end; ++i) TunnelLining(section(i), segs, i);
        TunnelPortal(section(t.first), segs, t.first, t.first, false);
        TunnelPortal(section(t.end - 1), segs, t.end, t.end - 1, true);
    }
}

kvdata::SectionBlock ArtSections(const std::vector<TrackSegment> &segs, Dress dress, int32_t course,
                                 kvcourse::Shape shape) {
    kvdata::SectionBlock block = kvcourse::TestCourse(shape, course).sections;
    block.visibility = Visibility(segs, shape);
    std::vector<std::vector<CourseItem>> items((size_t)kvcourse::kSections);
    for (int32_t i = 0; i < kSegments; ++i) {
        std::vector<CourseItem> &into = items[(size_t)(i / kvcourse::kSegmentsPerSection)];
        const TrackSegment &t = segs[(size_t)i];
        const int32_t j = (i + 1) % kSegments;
        const double wp = t.half_width_positive, wn = t.half_width_negative;
        const double kp = wp + t.kerb_width_positive, kn = wn + t.kerb_width_negative;
        // The road: asphalt, the start line chequered; near quads cut into a
        // grid (levels (2, 2)).
        const int32_t road_kinds[4] = {0, 1, 4, 5};
        CourseItem road = Ground(segs, road_kinds[i % 4], i, j, -wn, wp);
        const int v0 = (i % 20) * 3;
        Texture(road, i == kStartSegment ? kChequer : kAsphalt, i == kStartSegment ? 0 : v0,
                i == kStartSegment ? 15 : v0 + 3);
        road.levels = 0x42;
        Shade(road, 0x808080);
        into.push_back(road);
        // Kerbs, verges and walls on both sides.
        for (int side = 0; side < 2; ++side) {
            const double sign = side ? -1 : 1, w = side ? wn : wp, k = side ? kn : kp;
            CourseItem kerb = Ground(segs, 2 + side, i, j, side ? -k : w, side ? -w : k);
            Texture(kerb, kKerb, (i % 8) * 8, (i % 8) * 8 + 7);
            Shade(kerb, 0x808080);
            into.push_back(kerb);
            CourseItem verge = Ground(segs, 6 + side, i, j, side ? -(k + kVerge) : k, side ? -k : k + kVerge);
            Texture(verge, kGrass, (i % 16) * 4, (i % 16) * 4 + 3);
            Shade(verge, 0x808080);
            into.push_back(verge);
            const int32_t wall_kind = dress == LIT ? 11 + (i + side) % 4 : 4 + side;
            CourseItem wall = Wall(segs, wall_kind, i, j, sign * (k + kVerge));
            Shade(wall, 0x808080);
            wall.levels = 0x21;
            into.push_back(wall);
        }
        // The gantry over the start line: two posts and the panel.
        if (i == kStartSegment) {
            Across(into, segs, i, -kn - kVerge / 2 - 8, -kn - kVerge / 2 + 8, 0, 130, kPost, 2);
            Across(into, segs, i, kp + kVerge / 2 - 8, kp + kVerge / 2 + 8, 0, 130, kPost, 2);
            Across(into, segs, i, -kn - kVerge / 2, kp + kVerge / 2, 95, 130, kPanel, 2);
        }
        if (i % 10 != 5) continue;
        // A sign with a word beside the road, and bushes on the other verge.
        CourseItem sign;
        sign.kind = 8;
        sign.origin = At(segs, i, kp + kVerge / 2);
        sign.corners[0] = {-36, -60, 0};
        sign.corners[1] = {36, -60, 0};
        sign.corners[2] = {-36, 0, 0};
        sign.corners[3] = {36, 0, 0};
        Texture(sign, i % 20 == 5 ? kSignGo : kSignName, 0, 63);
        sign.colours[0] = 0x2C808080;
        into.push_back(sign);
        CourseItem bush;
        bush.kind = 9 + (i / 10) % 2;
        bush.corners[0] = At(segs, i, -kn - 20);
        bush.corners[1] = At(segs, (i + 2) % kSegments, -kn - 20);
        bush.corners[2] = At(segs, i + 1, -kn - 55);
        Texture(bush, kBush, 0, 31);
        bush.levels = 0x40;                   // b = 2
        Shade(bush, 0x808080);
        bush.far_colour = 0x24808080;
        for (int k = 0; k < 3; ++k) bush.colours[k] = 0x34808080;
        into.push_back(bush);
    }
    AddTunnels(items, segs, course);
    const kvdata::SectionBlock built = kvdata::ItemSectionBlock(items);
    block.sections = built.sections;
    block.item_arrays = built.item_arrays;
    return block;
}

// The backdrop: around the camera, 24 steps of the horizon, a ground band
// below it and a sky band above it (ordering-table entry 702), and hills
// standing on the horizon (entry 701, drawn over them). The bands close
// over the camera and under it: a race frame does not clear the picture,
// so wherever a view may turn (a car's nose up over a crest) the backdrop
// must draw every pixel, or what the frames before left there stays, and
// the pause panel's translucent chevrons blended over it again and again
// turn solid. Nothing goes to entry 703: a view's drawing area is linked
// there first, so that what is linked there after it is drawn before it,
// in the area of the view drawn before (in the split screen, over the
// other half).
Bytes Backdrop() {
    constexpr int kSteps = 24;
    constexpr double kRadius = 2000;
    const double elevations[] = {-90, -70, -50, -30, -15, -6, 0, 6, 15, 28, 42, 56, 73, 90};
    const uint32_t colours[] = {0x283C5032, 0x283C5032, 0x283C5032, 0x28426040, 0x28486846, GROUND, GROUND,
                                SKY_HORIZON, 0xEAC8A8, 0xE4A878, SKY_TOP, 0xD87838, 0xD06C30, 0xC86028};
    kvdata::BackdropBlock sky, hills;
    for (int k = 0; k < kSteps; ++k) {
        const double a = 2 * kPi * k / kSteps;
        for (double e : elevations) {
            const double r = kRadius * cos(e * kPi / 180);
            sky.vertices.push_back({(int16_t)lround(r * sin(a)), (int16_t)lround(-kRadius * sin(e * kPi / 180)),
                                    (int16_t)lround(r * cos(a))});
        }
    }
    const int rows = (int)(sizeof elevations / sizeof elevations[0]);
    std::vector<std::vector<uint32_t>> quads;
    for (int k = 0; k < kSteps; ++k) {
        const int l = k * rows, r = ((k + 1) % kSteps) * rows;
        for (int e = 0; e + 1 < rows; ++e) {
            if (elevations[e] == 0 && elevations[e + 1] == 0) continue;
            const uint32_t low = 0x38000000u | (colours[e] & 0xFFFFFF), high = 0x38000000u | (colours[e + 1] & 0xFFFFFF);
            // Top left, top right, bottom left, bottom right.
            quads.push_back(kvdata::BackdropG4((uint16_t)(l + e + 1), (uint16_t)(r + e + 1), (uint16_t)(l + e),
                                               (uint16_t)(r + e), high, high, low, low, 0));
        }
    }
    sky.groups.push_back(kvdata::Group(8, quads));
    // Hills: triangles whose feet stand a little below the horizon.
    std::vector<std::vector<uint32_t>> tris;
    for (int k = 0; k < 18; ++k) {
        const double a = 2 * kPi * k / 18 + 0.1 * sin(k * 2.3), half = 0.22 + 0.08 * sin(k * 1.7);
        const double peak = (3 + 2.5 * (1 + sin(k * 3.1))) * kPi / 180, foot = -1.5 * kPi / 180;
        const uint16_t base = (uint16_t)hills.vertices.size();
        auto put = [&](double az, double el) {
            hills.vertices.push_back({(int16_t)lround(kRadius * 0.98 * cos(el) * sin(az)),
                                      (int16_t)lround(-kRadius * 0.98 * sin(el)),
                                      (int16_t)lround(kRadius * 0.98 * cos(el) * cos(az))});
        };
        put(a - half, foot);
        put(a, peak);
        put(a + half, foot);
        const uint32_t foot_colour = 0x30305A30u, peak_colour = k % 3 ? 0x30488048u : 0x30607860u;
        tris.push_back(kvdata::BackdropG3(base, (uint16_t)(base + 1), (uint16_t)(base + 2), foot_colour, peak_colour,
                                          foot_colour, -1));
    }
    hills.groups.push_back(kvdata::Group(7, tris));
    return kvdata::CourseModel({sky, hills});
}

// The course's light rows (the course table of lights names rows 1 and 2):
// a warm key light from above and ahead, a cool fill from the side, a dim
// light from below and a grey back colour.
Bytes LightRows() {
    constexpr int kRows = 4;
    static const uint8_t kColours[3][3] = {{210, 200, 180}, {90, 100, 130}, {50, 50, 50}};
    static const int16_t kDirections[3][3] = {{1200, 3600, 1600}, {-3000, 1200, -2400}, {0, -4096, 0}};
    static const uint8_t kBack[3] = {64, 64, 72};
    Bytes rows((size_t)kRows * 44, 0);
    for (int r = 0; r < kRows; ++r) {
        uint8_t *row = rows.data() + 44 * r;
        for (int j = 0; j < 3; ++j) {
            for (int k = 0; k < 3; ++k) {
                row[4 + 4 * j + k] = kColours[j][k];
                kvdata::Put16(rows, (size_t)(44 * r + 16 + 8 * j + 2 * k), (uint16_t)kDirections[j][k]);
            }
        }
        for (int k = 0; k < 3; ++k) row[40 + k] = kBack[k];
    }
    return rows;
}

// The fireworks and light objects of the lit course, all shows of light
// over the course (every race kind has them): a firework burst on emitter 0
// high over the course in a range past the ring's end, a lamp's cone 800
// units above the road and a rotating beam 300 above the start line, each
// lamp's level ramping up from its first key. Nothing solid stands on the
// road: the test course's other objects (the keyed, still and per-race
// models, the trails, the flyer, the light points over the grid and the
// billboard on its page of the items' textures, which this art does not
// upload) serve the object tests, not a race to look at.
Bytes ArtTrackObjects(const std::vector<TrackSegment> &segs) {
    const int32_t last = (int32_t)segs.size() - 1;
    auto key = [&](int32_t time, int32_t code, int32_t segment, int32_t lift) -> std::vector<int32_t> {
        const TrackSegment &s = segs[(size_t)segment];
        return {time, 0, code, 4 * s.x, 4 * s.height - lift, 4 * s.z};
    };
    const std::vector<std::vector<int32_t>> objects = {
        {0, 5, 0, 0, 10, 0, -2, last - 100, 100, 0, 0, 63},   // the burst: base and range from keys 0 and 1
        {99, 10, 0, 1, 1, 0, -1, 0, last, 2, 2, 63},          // the cone (no model)
        {99, 10, 0, 4, 1, 0, -1, 0, last, 4, 2, 63},          // the beam (no model)
    };
    const std::vector<std::vector<int32_t>> keys = {
        {0, 0, 0, 4 * segs[20].x, -4000, 4 * segs[20].z}, {0, 0, 0, 2000, 500, 2000},
        key(0, 10, 30, 800), key(40, 10, 30, 800),
        key(0, 10, kvcourse::kStartSegment, 300), key(40, 10, kvcourse::kStartSegment, 300),
    };
    return kvdata::TrackObjectList(objects, keys);
}

Bytes ArtDataFile(int32_t course, const std::vector<TrackSegment> &segs, const Bytes &ring, kvcourse::Shape shape) {
    const kvcourse::Course &c = kvcourse::TestCourse(shape, course);
    kvdata::CourseData d = c.data;
    const Dress dress = course == kvcourse::kFireworksCourse ? LIT : PLAIN;
    d.sections = kvdata::SectionBlockBytes(ArtSections(segs, dress, course, shape));
    d.model = Backdrop();
    d.track_ring = ring;
    d.light_rows = LightRows();
    // The mirror draws the ten nearest sections of its list.
    d.mirror_depth.assign((size_t)kvcourse::kSections * 8, 10);
    if (course == kvcourse::kFireworksCourse) {
        // The fireworks of the test course's data with items; the track
        // objects of the art's own, which need no object models.
        const Bytes &items = c.items_data_file;
        auto part = [&](int32_t word) {
            const uint32_t at = kvdata::CourseDataOffset(items, word);
            const uint32_t end = word + 1 <= (int32_t)kvdata::Get32(items, 0) ? kvdata::CourseDataOffset(items, word + 1)
                                                                                : (uint32_t)items.size();
            return Bytes(items.begin() + at, items.begin() + (end > at ? end : (uint32_t)items.size()));
        };
        d.track_objects = ArtTrackObjects(segs);
        d.fireworks = part(kvdata::COURSE_FIREWORKS);
    }
    return kvdata::CourseDataFile(d);
}

// ---- the tachometer's dial ----

// The dial under the HUD's needle (the single view's frame sprite of 76 x 60
// texels at (0, 108) of the HUD's 4-bit page at VRAM (320, 0), colour table
// at (896, 505)): a dark face round the needle's pivot (38, 34), a tick every
// 1,000 rpm from the needle's angle at 0 rpm (3,584) over 2,560 for 10,000,
// the ticks from 8,000 red. The gear's digit, drawn before the dial, shows
// through a window left clear at (54, 48), where the single view puts it
// (the gear at (290, 220) and the dial at (236, 172); 16 lines higher each in
// the Japanese layout).
constexpr int32_t kDialWidth = 76, kDialHeight = 60, kDialX = 320, kDialY = 108, kDialClutX = 896,
                  kDialClutY = 505;
constexpr double kPivotX = 38, kPivotY = 34;
constexpr int32_t kGearWindowX = 54, kGearWindowY = 48, kGearWindowW = 12;
enum : uint8_t { DIAL_CLEAR, DIAL_FACE, DIAL_RIM, DIAL_TICK, DIAL_RED };

Bytes DialImage() {
    std::vector<uint8_t> texels((size_t)(kDialWidth * kDialHeight), DIAL_CLEAR);
    auto at = [&](int x, int y) -> uint8_t & { return texels[(size_t)(y * kDialWidth + x)]; };
    for (int y = 0; y < kDialHeight; ++y)
        for (int x = 0; x < kDialWidth; ++x) {
            const double d = hypot(x - kPivotX, y - kPivotY);
            if (d <= 33) at(x, y) = d > 31 ? DIAL_RIM : DIAL_FACE;
        }
    for (int rpm = 0; rpm <= 10000; rpm += 1000) {
        // The needle's tip direction as the HUD turns it: (-cos a, -sin a).
        const double a = (rpm * 2560.0 / 10000 + 3584) * 2 * kPi / 4096;
        for (double r = 24; r <= 30; r += 0.5) {
            const int x = (int)lround(kPivotX - r * cos(a)), y = (int)lround(kPivotY - r * sin(a));
            if (x >= 0 && y >= 0 && x < kDialWidth && y < kDialHeight) at(x, y) = rpm >= 8000 ? DIAL_RED : DIAL_TICK;
        }
    }
    for (int y = kGearWindowY; y < kDialHeight; ++y)
        for (int x = kGearWindowX; x < kGearWindowX + kGearWindowW; ++x) at(x, y) = DIAL_CLEAR;
    const std::vector<uint16_t> colours = {0, Rgb(24, 24, 30), Rgb(200, 200, 210), Rgb(240, 240, 240),
                                           Rgb(230, 30, 30), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    return kvdata::Tim4(kDialClutX, kDialClutY, colours, kDialX, kDialY, kDialWidth, kDialHeight, texels);
}

// ---- the cars ----

// Hues far from the sky's, the grass's, the road's greys and the kerbs' red:
// orange, gold, magenta, purple and pink.
constexpr uint32_t kCarColours[] = {0x1070F0, 0x10B8E8, 0xC820D0, 0xE03880, 0x9850F0};

constexpr int16_t kWheelX = 40, kWheelZ = 50;   // the front wheels' hubs, x 4 in model units
constexpr uint32_t kLampColour = 0xA0E0F0;       // a warm white: r 0xF0, g 0xE0, b 0xA0 in bytes 0 to 2

} // namespace

Bytes CourseBackdropModel() { return Backdrop(); }

// The car lists step through the files by 1 and by 20 (the next car of a
// car screen, the grand prix's teams), which both step the colour on.
uint32_t CarColour(int32_t file) {
    const uint32_t n = (uint32_t)file;
    return kCarColours[(n + n / 20) % (sizeof kCarColours / sizeof kCarColours[0])];
}

int32_t CarNumber(int32_t file) { return 1 + (file % 99); }

int32_t CarDataNumber(int32_t file) { return (file - 18) / 20 % 4; }

uint32_t CarPlateColour(int32_t file) {
    static const uint32_t kPlates[3] = {CYAN_PLATE, BLUE_PLATE, GREEN_PLATE};
    return kPlates[CarNumber(file) % 3];
}

namespace {

// The car page (64 x 256 15-bit texels): the body's top face maps rows 0
// to 247 of it, u across the car from its left (-x), v along it from the
// front to the back, the boot behind the cabin from about row 190. The
// lamps' texels lie in rows 248 to 255, which no face shows.
constexpr int kTopFaceRows = 248, kPlateTop = 196, kPlateRows = 48, kNumberScale = 4;
constexpr int kLampTexelsV = 248;   // rows of the lamps' texels
constexpr int kRedLampU = 0, kWhiteLampU = 8, kLampTexels = 8;

// The lamp set: each list a packet list whose header kind gives its item
// size (6 halo points of 4 halfwords, 4 streak items of 6, 1 lamp quads of
// 14 with the page on halfword 9, which the loader points at the slot's
// page).
enum : uint16_t { HALO_KIND = 6, STREAK_KIND = 4, QUAD_KIND = 1 };

struct LampShape {
    std::vector<int16_t> xyz;   // vertices
    std::vector<uint16_t> items;
    uint16_t count = 0;
    int Add(int16_t x, int16_t y, int16_t z) {
        xyz.insert(xyz.end(), {x, y, z});
        return (int)(xyz.size() / 3 - 1);
    }
    kvdata::TripleEntry Entry(uint16_t kind) const {
        kvdata::Bytes v;
        for (size_t i = 0; i < xyz.size(); i += 3) {
            for (int k = 0; k < 3; ++k) kvdata::Append16(v, (uint16_t)xyz[i + (size_t)k]);
            kvdata::Append16(v, 0);
        }
        if (v.empty()) v.resize(8, 0);
        std::vector<kvdata::PacketRun> runs;
        if (count) runs.push_back({kind, count, items});
        return {v, (uint32_t)(xyz.size() / 3), kvdata::PacketList(runs)};
    }
    // A lamp quad of the rectangle (x0, y0)-(x1, y1) at z, turned to face
    // the back (z < 0) or the front, textured by the 8 x 8 texels at u,
    // drawn additively; pulled two entries nearer than the body's face.
    void Quad(int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t z, int u) {
        const bool back = z < 0;
        const int a = Add(back ? x0 : x1, y0, z), b = Add(back ? x1 : x0, y0, z);
        const int c = Add(back ? x0 : x1, y1, z), d = Add(back ? x1 : x0, y1, z);
        const uint16_t page = 2 << 7 | 1 << 5;   // 15-bit texels, additive
        const uint16_t v0 = kLampTexelsV, v1 = kLampTexelsV + kLampTexels - 1;
        const uint16_t u0 = (uint16_t)u, u1 = (uint16_t)(u + kLampTexels - 1);
        const uint16_t bias = (uint16_t)((uint8_t)-2 << 8);
        items.insert(items.end(), {(uint16_t)a, (uint16_t)b, (uint16_t)c, (uint16_t)d, 0, 0, (uint16_t)(u0 | v0 << 8), 0,
                                   (uint16_t)(u1 | v0 << 8), page, (uint16_t)(u0 | v1 << 8), (uint16_t)(u1 | v1 << 8),
                                   bias, 0});
        ++count;
    }
    // A streak item round (x, y, z): three rim points turned to face the
    // back or the front and the centre.
    void Streak(int16_t x, int16_t y, int16_t z) {
        const int16_t s = z < 0 ? 1 : -1;
        const int r0 = Add((int16_t)(x - 20 * s), (int16_t)(y - 10), z);
        const int r1 = Add((int16_t)(x + 20 * s), (int16_t)(y - 10), z);
        const int r2 = Add(x, (int16_t)(y + 10), z), centre = Add(x, y, z);
        items.insert(items.end(),
                     {(uint16_t)r0, (uint16_t)r1, (uint16_t)r2, (uint16_t)centre, (uint16_t)((uint8_t)-2 << 8), 0});
        ++count;
    }
};

// The lamps of the box car (model units, y down, the back at z = -290, the
// front at +290, the body's top at y = -77): head lamps at the front's outer
// corners (lenses, halos and streaks), tail lamps at the back's outer
// corners and a brake lamp above the back's top (where a chase camera sees
// it over the boot), each on a black housing of the body.
constexpr int16_t kLampY0 = -70, kLampY1 = -52, kLampX0 = 82, kLampX1 = 128;
constexpr int16_t kBrakeY0 = -92, kBrakeY1 = -80, kBrakeX = 40;
constexpr int16_t kLampZ = 296;

// The six faces of the box whose vertices begin at `first`, in one colour
// word, as one packet of the model-set row.
kvmodel::Run BoxRun(int row, uint16_t first, uint32_t colour) {
    kvmodel::Run r{kvmodel::KindOf(row), {}};
    for (int f = 0; f < kvmodel::FACES; ++f) {
        kvmodel::Item it = kvmodel::BoxFace(first, (kvmodel::Face)f);
        it.colour = colour;
        r.items.push_back(it);
    }
    return r;
}

kvdata::Bytes LampSet() {
    LampShape halos, head, lens, brake, tail, tail_quads;
    for (int side : {-1, 1}) {
        const int16_t cx = (int16_t)(side * (kLampX0 + kLampX1) / 2), cy = (kLampY0 + kLampY1) / 2;
        // Halo points {x, y, z, unused, bias}.
        halos.xyz.insert(halos.xyz.end(), {cx, cy, kLampZ});
        halos.items.insert(halos.items.end(),
                           {(uint16_t)cx, (uint16_t)cy, (uint16_t)kLampZ, (uint16_t)((uint8_t)-2 << 8)});
        ++halos.count;
        head.Streak(cx, cy, kLampZ);
        tail.Streak(cx, cy, -kLampZ);
        const int16_t x0 = (int16_t)(side < 0 ? -kLampX1 : kLampX0), x1 = (int16_t)(side < 0 ? -kLampX0 : kLampX1);
        lens.Quad(x0, kLampY0, x1, kLampY1, kLampZ, kWhiteLampU);
        tail_quads.Quad(x0, kLampY0, x1, kLampY1, -kLampZ, kRedLampU);
    }
    brake.Quad(-kBrakeX, kBrakeY0, kBrakeX, kBrakeY1, -kLampZ, kRedLampU);
    return kvdata::TripleBlock({halos.Entry(HALO_KIND), head.Entry(STREAK_KIND), lens.Entry(QUAD_KIND),
                                brake.Entry(QUAD_KIND), tail.Entry(STREAK_KIND), tail_quads.Entry(QUAD_KIND)});
}

} // namespace

kvdata::Bytes CarArtPackage(int32_t file, const kvdata::Bytes &parameters) {
    using kvmodel::Item;
    using kvmodel::Model;
    using kvmodel::Run;
    using kvmodel::Vec;
    std::vector<Vec> v;
    // Boxes in model units (y down, the front towards +z).
    kvmodel::AddBox(v, {0, -45, 0}, {140, 32, 290});      // 0 body
    kvmodel::AddBox(v, {0, -100, -40}, {100, 26, 120});   // 8 cabin
    kvmodel::AddBox(v, {0, -10, 0}, {130, 6, 270});       // 16 floor
    kvmodel::AddBox(v, {0, -134, -110}, {5, 8, 5});       // 24 the aerial on the roof
    kvmodel::AddBox(v, {0, 0, 0}, {22, 48, 48});          // 32 wheel about the hub's origin
    kvmodel::AddBox(v, {0, 0, 0}, {26, 18, 18});          // 40 hub
    kvmodel::AddBox(v, {0, -55, 0}, {142, 55, 296});      // 48 the mid and far shells, round the body
    // 56, 64, 72: the lamps' black housings on the back, a little larger
    // than the lamps.
    for (int side : {-1, 1})
        kvmodel::AddBox(v, {(int16_t)(side * (kLampX0 + kLampX1) / 2), (kLampY0 + kLampY1) / 2, -292},
                        {(kLampX1 - kLampX0) / 2 + 4, (kLampY1 - kLampY0) / 2 + 3, 2});
    kvmodel::AddBox(v, {0, (kBrakeY0 + kBrakeY1) / 2, -292}, {kBrakeX + 4, (kBrakeY1 - kBrakeY0) / 2 + 2, 2});
    const uint32_t body = CarColour(file);
    // The body is lit paint (drawn through the car part list while the
    // game has part lists on, by the plain walk otherwise); its top face is
    // lit texture, the car's page with the number on the boot.
    std::vector<Model> m(kvmodel::BOX_CAR_MODELS);
    Run paint = BoxRun(6, 0, 0x38000000u | body);
    Item top = paint.items[kvmodel::FACE_TOP];
    paint.items.erase(paint.items.begin() + kvmodel::FACE_TOP);
    // Corners: the back's right and left, the front's right and left.
    const uint16_t top_page = kvmodel::PAGE_X / 64 | 2 << 7;   // the slot's page replaces the x
    top.tex0 = 63 | (kTopFaceRows - 1) << 8;
    top.tex1 = 0 | (kTopFaceRows - 1) << 8 | (uint32_t)top_page << 16;
    top.uv2 = 63;
    top.uv3 = 0;
    top.surface = 0x3C << 1;
    // The housings come first and one entry nearer, so that they lie over
    // the body's back at its depth.
    Run housings{kvmodel::KindOf(6), {}};
    for (uint16_t first : {56, 64, 72}) {
        Item it = kvmodel::BoxFace(first, kvmodel::FACE_BACK);
        it.colour = 0x38000000u;   // black whatever the light
        it.bias = -1;
        housings.items.push_back(it);
    }
    m[3] = {housings, paint, Run{kvmodel::KindOf(7), {top}}};   // body
    m[0] = {BoxRun(6, 8, 0x38503020u)};                       // cabin: dark glass
    m[9] = {BoxRun(4, 16, 0x28202020u)};                      // floor
    m[6] = {BoxRun(6, 24, 0x38202020u)};                      // aerial
    m[7] = m[8] = {BoxRun(6, 40, 0x38B0B0B0u)};               // hubs
    m[4] = m[5] = {BoxRun(4, 32, 0x28141414u)};               // tyres
    m[1] = {BoxRun(2, 48, 0x38000000u | body)};               // the mid band's shell (depth-cued)
    m[2] = {BoxRun(0, 48, 0x28000000u | body)};               // the far band's shell (depth-cued)
    // Each shell's top, back and front in its band's mark, so that a picture
    // tells the bands apart (the sides keep the body's colour).
    for (int band = 1; band <= 2; ++band)
        for (int f : {kvmodel::FACE_TOP, kvmodel::FACE_BACK, kvmodel::FACE_FRONT}) {
            kvmodel::Item &it = m[(size_t)band][0].items[(size_t)f];
            it.colour = (it.colour & 0xFF000000u) | (band == 1 ? MID_MARK : FAR_MARK);
        }
    kvdata::CarPackage p;
    p.parameters = parameters;
    // The data block's first bytes are what the car screens show of the car:
    // its number byte, the flag and the figure (the block's pattern).
    p.data = kvdata::CarDataBlock(0, 3, 20, 30, 40);
    p.data[CAR_DATA_NUMBER] = (uint8_t)CarDataNumber(file);
    kvdata::Put32(p.data, CAR_DATA_LAMP_COLOUR, kLampColour);   // the head lamps' halos and streaks
    // The front wheels' hubs: beside the body, under its front half.
    const int16_t wheel[3] = {kWheelX, 0, -kWheelZ};
    for (int k = 0; k < 3; ++k) kvdata::Put16(p.data, CAR_DATA_WHEEL_OFFSET + 2 * (size_t)k, (uint16_t)wheel[k]);
    p.model_block = kvmodel::ModelSet(v, kvmodel::FaceNormals(), m);
    p.lamp_set = LampSet();
    // The page: the body's colour, on the boot the number in white on a
    // plate of its colour, under the cabin the lamps' texels (red and
    // white, semi-transparent, for the additive lamp quads).
    auto rgb = [](uint32_t c) { return Rgb((int)(c & 0xFF), (int)(c >> 8 & 0xFF), (int)(c >> 16 & 0xFF)); };
    Image page{64, 256, std::vector<uint16_t>(64 * 256, rgb(body))};
    for (int y = kPlateTop; y < kPlateTop + kPlateRows; ++y)
        for (int x = 4; x < 60; ++x) page.Set(x, y, rgb(CarPlateColour(file)));
    char number[4];
    snprintf(number, sizeof number, "%d", (int)CarNumber(file));
    Write(page, (64 - TextWidth(number, kNumberScale)) / 2, kPlateTop + (kPlateRows - 7 * kNumberScale) / 2, number,
          kNumberScale, Rgb(250, 250, 250));
    for (int y = kLampTexelsV; y < kLampTexelsV + kLampTexels; ++y)
        for (int x = 0; x < kLampTexels; ++x) {
            page.Set(kRedLampU + x, y, (uint16_t)(0x8000u | 31u));
            page.Set(kWhiteLampU + x, y, (uint16_t)(0x8000u | Rgb(255, 250, 220)));
        }
    p.page = page.pixels;
    return kvdata::CarPackageFile(p);
}

std::vector<Tunnel> Tunnels(int32_t course) {
    switch (course) {
    case 0: return {{227, 321}, {471, 484}};
    case 1: return {{210, 246}, {502, 516}};
    case 6: return {{233, 277}};
    default: return {};
    }
}

uint32_t StartGateColour(int32_t team) {
    static const uint32_t kColours[4] = {0xE800E8, 0x0080FF, 0xFF0080, 0x00FFFF};   // magenta, orange, violet, yellow
    return kColours[team & 3];
}

namespace {

// One model of flat boxes in one colour (model-set row 4: unlit).
kvdata::Bytes FlatBoxes(const std::vector<std::pair<kvmodel::Vec, kvmodel::Vec>> &boxes, uint32_t colour) {
    std::vector<kvmodel::Vec> v;
    kvmodel::Run run{kvmodel::KindOf(4), {}};
    for (const auto &[centre, half] : boxes) {
        const std::vector<kvmodel::Item> faces = BoxRun(4, (uint16_t)v.size(), 0x28000000u | colour).items;
        run.items.insert(run.items.end(), faces.begin(), faces.end());
        kvmodel::AddBox(v, centre, half);
    }
    return kvmodel::ModelSet(v, kvmodel::FaceNormals(), {{run}});
}

} // namespace

kvdata::Bytes StartGateModel(int32_t team) {
    // Two posts beside the road's kerbs and a beam across it above the
    // course's own gantry (y down).
    return FlatBoxes({{{-5000, -3000, 0}, {240, 3000, 240}},
                      {{5000, -3000, 0}, {240, 3000, 240}},
                      {{0, -6300, 0}, {5240, 300, 240}}},
                     StartGateColour(team));
}

kvdata::Bytes StartTowerModel() { return FlatBoxes({{{0, -4000, 0}, {480, 4000, 480}}}, START_TOWER); }

void AddCourseArt(kvdata::Pack &pack, int32_t release, kvcourse::Shape shape) {
    const Image image = CourseImage();
    const Bytes texture = kvdata::Tim16((int16_t)kArtPageX, (int16_t)kArtPageY, (int16_t)image.width,
                                        (int16_t)image.height, image.pixels);
    // The course's second image list brings the tachometer's dial, the
    // HUD's fonts, the start signal and the pause panel.
    std::vector<Bytes> hud = kvpictures::HudImages(release);
    hud.insert(hud.begin(), DialImage());
    for (Bytes &b : kvpictures::StartSignalImages()) hud.push_back(std::move(b));
    for (Bytes &b : kvpictures::PausePanelImages()) hud.push_back(std::move(b));
    const Bytes pictures = kvdata::CoursePictureFile(kvdata::ImageList({texture}), kvdata::ImageList(hud));
    for (int32_t course = 0; course < kvdata::RACE_COURSES; ++course) {
        // Each place's own course (the circle is the same at every place).
        const std::vector<TrackSegment> segs = ArtSegments(shape, course);
        const Bytes ring = kvdata::TrackRingBlock(segs, kvcourse::TestCourse(shape, course).grid);
        kvcourse::AddToPack(pack, release, course, false, shape);
        kvdata::SetMember(pack, 2 * course, pictures);
        kvdata::SetMember(pack, 2 * course + 1, ArtDataFile(course, segs, ring, shape));
        kvdata::SetGroupMember(pack, release, 1, (release == kvdata::JAPAN ? 88 : 56) + course, ring);
    }
}

} // namespace kvart
