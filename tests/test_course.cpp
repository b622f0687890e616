// The generated test course (see the header): its files; the install into
// the game is in test_course_install.cpp.
#include "test_course.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <memory>

#include "render3d_bytes.h"

namespace kvcourse {

const std::vector<uint16_t> kAlwaysDrawn = {7, 150, 299};

namespace {

using kvdata::Bytes;

constexpr double kPi = 3.14159265358979323846;
constexpr double kAngleUnit = kPi / 2048;      // radians of one 12-bit angle unit
constexpr double kStraight = 12000;
constexpr double kBendRadius = 1800;
constexpr double kWiggleRadius = 1200;
constexpr double kWiggleAngle = 0.35;
constexpr double kVisibleReach = 3000;          // how far a section sees
constexpr double kVisibleAround = 400;          // sections this near are seen in every octant
constexpr uint32_t kItemPage = 0x0108;          // the 15-bit texture page at VRAM x 512 (page 8, depth 2)

// The full-size course: a rectangle with rounded corners whose long sides
// hold fingers (a bend into the inside, a straight, a hairpin and back,
// a straight between two) and whose lower side holds the S-bend; its line
// starts on the upper side. Each course place has its own (kPlans): its
// card's length in metres; the scale of its corners, fingers, S-bend and
// the straights before the fingers (1: the sizes below); its height; its
// fingers on each long side (none on the fast courses, two on the slow
// ones); whether it is the mirror image (the upper side's finger before
// the start's straight instead of after it); and where its upper left
// corner lies (course units), so that on the place's course screen its map
// lies right of the course card, left of the screen's arrow. Its width
// follows from the lap and the rest.
constexpr double kFullSizeCorner = 3500;
constexpr double kFingerBend = 2000, kFingerReach = 2500, kHairpin = 3000;
constexpr double kFullSizeWiggleRadius = 3000;
constexpr double kFingerAfter = 6000, kLowerFingerAfter = 3000;   // straight before each finger

struct Plan {
    double metres, scale, height;   // the card's length (course_figures), the bends' scale, course units
    int32_t fingers;
    bool mirror;
    double left, top;
};

constexpr Plan kPlans[kPlaces] = {
    {3120, 1, 18000, 1, false, 23500, 24000},
    {3600, 1, 22000, 1, true, 17500, 28200},
    {3600, 1, 26000, 1, false, 18300, 30100},
    {3800, 0.8, 26000, 1, true, 17400, 33300},
    {3200, 0.6, 26000, 2, false, 24800, 32000},
    {2600, 0.5, 20000, 2, true, 25100, 26800},
    {2600, 1, 18000, 0, false, 21000, 23500},
    {3400, 1.3, 30000, 0, false, 18800, 33900},
};

// The full-size course's sizes at a place: its lap, its corners', its
// fingers' and its S-bend's sizes, its width.
struct Sizes {
    double lap, corner, bend, reach, hairpin, wiggle, after, lower_after, width;
};

Sizes SizesOf(int32_t place) {
    const Plan &plan = kPlans[place];
    Sizes size;
    size.lap = plan.metres * kFullSizeUnitsPerMetre;
    size.corner = plan.scale * kFullSizeCorner;
    size.bend = plan.scale * kFingerBend, size.reach = plan.scale * kFingerReach, size.hairpin = plan.scale * kHairpin;
    size.wiggle = plan.scale * kFullSizeWiggleRadius;
    size.after = plan.scale * kFingerAfter, size.lower_after = plan.scale * kLowerFingerAfter;
    const double finger_extent = 2 * size.bend + 2 * size.hairpin;
    const double finger_length = kPi * size.bend + 2 * size.reach + kPi * size.hairpin;
    const double side = plan.height - 2 * size.corner;
    // The lap: two long sides of the width less the corners, two short
    // sides, four corners, the fingers' and the S-bend's extra length.
    const double wiggle_extra = 4 * size.wiggle * (kWiggleAngle - sin(kWiggleAngle));
    size.width = (size.lap - 2 * side - 2 * kPi * size.corner - 2 * plan.fingers * (finger_length - finger_extent) -
                  wiggle_extra) / 2 + 2 * size.corner;
    return size;
}

// A piece of the centre line: its length and its curvature (radians per
// unit; positive turns from the along axis towards the positive side).
struct Piece {
    double length, curvature;
};

// An oval: a straight, a half-circle bend, a straight with an S-bend in its
// middle, a half-circle bend.
std::vector<Piece> Oval(double straight, double bend_radius, double wiggle_radius) {
    const double wiggle = 4 * wiggle_radius * sin(kWiggleAngle);   // the S-bend's forward extent
    const double rest = (straight - wiggle) / 2;
    const double bend = kPi * bend_radius;
    const double arc = wiggle_radius * kWiggleAngle;
    return {{straight, 0},
            {bend, -1 / bend_radius},
            {rest, 0},
            {arc, 1 / wiggle_radius},
            {2 * arc, -1 / wiggle_radius},
            {arc, 1 / wiggle_radius},
            {rest, 0},
            {bend, -1 / bend_radius}};
}

// The full-size course's pieces at a place, from the start's straight.
std::vector<Piece> FullSize(int32_t place) {
    const Plan &plan = kPlans[place];
    const Sizes size = SizesOf(place);
    const double quarter = kPi / 2;
    // A long side's fingers, a straight between two.
    std::vector<Piece> finger;
    for (int32_t k = 0; k < plan.fingers; ++k) {
        if (k > 0) finger.push_back({size.lower_after, 0});
        for (const Piece &q : std::vector<Piece>{{quarter * size.bend, -1 / size.bend},
                                                 {size.reach, 0},
                                                 {kPi * size.hairpin, 1 / size.hairpin},
                                                 {size.reach, 0},
                                                 {quarter * size.bend, -1 / size.bend}})
            finger.push_back(q);
    }
    const double finger_extent =
        plan.fingers * (2 * size.bend + 2 * size.hairpin) + std::max(plan.fingers - 1, 0) * size.lower_after;
    const double arc = size.wiggle * kWiggleAngle;
    const double wiggle_extent = 4 * size.wiggle * sin(kWiggleAngle);
    const Piece corner = {quarter * size.corner, -1 / size.corner};
    const double side = plan.height - 2 * size.corner;
    const double top = size.width - 2 * size.corner;
    std::vector<Piece> p = {{size.after, 0}};
    p.insert(p.end(), finger.begin(), finger.end());
    p.push_back({top - size.after - finger_extent, 0});
    p.push_back(corner);
    p.push_back({side, 0});
    p.push_back(corner);
    p.push_back({size.lower_after, 0});
    p.insert(p.end(), finger.begin(), finger.end());
    const double rest = (top - size.lower_after - finger_extent - wiggle_extent) / 2;
    for (const Piece &q : std::vector<Piece>{{rest, 0}, {arc, 1 / size.wiggle}, {2 * arc, -1 / size.wiggle},
                                             {arc, 1 / size.wiggle}, {rest, 0}, corner, {side, 0}, corner})
        p.push_back(q);
    // The mirror image: the same pieces the other way round (each still
    // turning its own way), from the start's straight.
    if (plan.mirror) {
        std::reverse(p.begin(), p.end());
        std::rotate(p.begin(), p.end() - 1, p.end());
    }
    return p;
}

std::vector<Piece> Pieces(Shape shape, int32_t place) {
    if (shape == CIRCLE) return {{2 * kPi * kCircleRadius, -1 / kCircleRadius}};
    if (shape == FULL_SIZE) return FullSize(place);
    return Oval(kStraight, kBendRadius, kWiggleRadius);
}

// Where the shape's centre line starts and which way (radians from the x
// axis); how far its sections see, and those seen all round (course
// units); its camera spots' step and the segments counted by the spots of
// kinds 3 and 6 (see PathAndSpots), in proportion to its segments' length.
struct Layout {
    double start_x, start_z, start_direction;
    double reach, around;
    int32_t spot_step, fixed_ahead, fixed_aim, ride_ahead;
};

Layout LayoutOf(Shape shape, int32_t place) {
    if (shape == FULL_SIZE) {
        // The start's straight begins after the upper left corner, or (the
        // mirror image) ends before the upper right one.
        const Plan &plan = kPlans[place];
        const Sizes size = SizesOf(place);
        const double x = plan.mirror ? plan.left + size.width - size.corner - size.after : plan.left + size.corner;
        // Course 0's camera distances in segments, kept in course units:
        // in proportion to course 0's lap over this one's.
        const double r = kPlans[0].metres * kFullSizeUnitsPerMetre / size.lap;
        return {x, plan.top, 0, 3 * kVisibleReach, 3 * kVisibleAround, kFullSizeSpotStep, (int32_t)lround(15 * r),
                (int32_t)lround(3 * r), (int32_t)lround(5 * r)};
    }
    return {20000, 21800, kPi / 2, kVisibleReach, kVisibleAround, kCameraSpotStep, 66, 10, 14};
}

// The centre line at distance s: its point and its direction (radians from
// the x axis) and curvature.
struct LinePoint {
    double x, z, direction, curvature;
};

LinePoint Line(Shape shape, int32_t place, double s) {
    const Layout layout = LayoutOf(shape, place);
    double x = layout.start_x, z = layout.start_z, a = layout.start_direction;
    for (const Piece &p : Pieces(shape, place)) {
        const double d = std::min(s, p.length);
        if (p.curvature == 0) {
            x += d * cos(a);
            z += d * sin(a);
        } else {
            const double b = a + p.curvature * d;
            x += (sin(b) - sin(a)) / p.curvature;
            z -= (cos(b) - cos(a)) / p.curvature;
            a = b;
        }
        if (s <= p.length) return {x, z, a, p.curvature};
        s -= p.length;
    }
    return {x, z, a, 0};
}

double LineLength(Shape shape, int32_t place) {
    double total = 0;
    for (const Piece &p : Pieces(shape, place)) total += p.length;
    return total;
}

int16_t Round16(double v) { return (int16_t)lround(v); }

// A point `t` of the way from segment i's centre point to the next one's,
// `v` units to its positive side, from the records.
Point PointIn(const std::vector<kvdata::TrackSegment> &s, int32_t segment, double t, double v) {
    const int32_t i = ((segment % kSegments) + kSegments) % kSegments;
    const kvdata::TrackSegment &a = s[(size_t)i];
    const kvdata::TrackSegment &b = s[(size_t)((i + 1) % kSegments)];
    const double h = a.heading * kAngleUnit;
    return {a.x + t * (b.x - a.x) - v * cos(h), a.z + t * (b.z - a.z) - v * sin(h)};
}

// The 12-bit heading whose along axis (-sin h, cos h) points along (dx, dz).
int16_t Heading(double dx, double dz) {
    return (int16_t)(lround(atan2(-dx, dz) / kAngleUnit) & 4095);
}

// Half of a smooth bump of height 1 over [centre - width, centre + width].
double Bump(double s, double centre, double width) {
    const double d = fabs(s - centre) / width;
    return d >= 1 ? 0 : (1 + cos(kPi * d)) / 2;
}

struct Geometry {
    std::vector<double> s;          // distance along the centre line of each centre point
    std::vector<double> line_x, line_z;   // the centre points on the line
    std::vector<int32_t> x, z;      // the centre points in course units
};

int32_t Sign(double v, double zero) { return v > zero ? 1 : v < -zero ? -1 : 0; }

// Whole-unit points for a closed line of points (x, z) some units apart.
// The computer drivers read a bend as the sum of the turns between steps,
// so points rounded one by one, whose steps swing a few degrees either way,
// would read as a tight bend everywhere. Each point here is its own rounded
// and moved up to two units, chosen over the whole line (a shortest path
// over the pairs of last two points) so that each step turns only the way
// the line turns there, a straight's steps turn as little as they can, and
// the points stay as near the line as that allows.
struct WholeLine {
    static constexpr int32_t kReach = 2, kSide = 2 * kReach + 1, kMoves = kSide * kSide, kPairs = kMoves * kMoves;
    static constexpr int32_t kStay = kMoves / 2;   // the move (0, 0)
    static constexpr int32_t kFree = -1;
    static constexpr double kWrongWay = 1e6, kStraightTurn = 1;
    static constexpr std::array<int32_t, kMoves> kMoveX = [] {
        std::array<int32_t, kMoves> m{};
        for (int32_t k = 0; k < kMoves; ++k) m[(size_t)k] = k % kSide - kReach;
        return m;
    }();
    static constexpr std::array<int32_t, kMoves> kMoveZ = [] {
        std::array<int32_t, kMoves> m{};
        for (int32_t k = 0; k < kMoves; ++k) m[(size_t)k] = k / kSide - kReach;
        return m;
    }();
    const std::vector<double> &x, &z;
    int32_t n;
    std::vector<int32_t> rx, rz, turn;

    WholeLine(const std::vector<double> &x_, const std::vector<double> &z_) : x(x_), z(z_), n((int32_t)x_.size()) {
        for (int32_t i = 0; i < n; ++i) {
            rx.push_back((int32_t)lround(x[(size_t)i]));
            rz.push_back((int32_t)lround(z[(size_t)i]));
            const size_t h = (size_t)((i + n - 1) % n), k = (size_t)((i + 1) % n);
            const double ax = x[(size_t)i] - x[h], az = z[(size_t)i] - z[h];
            const double bx = x[k] - x[(size_t)i], bz = z[k] - z[(size_t)i];
            turn.push_back(Sign(ax * bz - az * bx, 1e-4 * (bx * bx + bz * bz)));
        }
    }
    int32_t Px(int32_t i, int32_t m) const { return rx[(size_t)(i % n)] + kMoveX[m]; }
    int32_t Pz(int32_t i, int32_t m) const { return rz[(size_t)(i % n)] + kMoveZ[m]; }
    double Miss(int32_t i, int32_t m) const {
        const double dx = Px(i, m) - x[(size_t)(i % n)], dz = Pz(i, m) - z[(size_t)(i % n)];
        return dx * dx + dz * dz;
    }
    // The cost of turning from step a to step b where the line turns `want`.
    static double TurnCost(int32_t want, int64_t ax, int64_t az, int64_t bx, int64_t bz) {
        const int64_t cross = ax * bz - az * bx;
        const int32_t t = cross > 0 ? 1 : cross < 0 ? -1 : 0;
        return want != 0 && t == -want ? kWrongWay : want == 0 && t != 0 ? kStraightTurn : 0.0;
    }
    // The same at point i, it and its neighbours moved by a, b, c.
    double TurnCost(int32_t i, int32_t a, int32_t b, int32_t c) const {
        const int32_t h = i + n - 1;
        return TurnCost(turn[(size_t)(i % n)], Px(i, b) - Px(h, a), Pz(i, b) - Pz(h, a), Px(i + 1, c) - Px(i, b),
                        Pz(i + 1, c) - Pz(i, b));
    }
    // The moves of points s, s + 1, ... round the ring, point s moved by
    // `first` and point s + 1 by `second` (or free); the moves by point.
    std::vector<int32_t> Pass(int32_t s, int32_t first, int32_t second) const {
        std::vector<double> cost((size_t)kPairs, INFINITY), next((size_t)kPairs);
        std::vector<uint8_t> from((size_t)n * kPairs, 0);   // by step k: the move of point s + k - 2
        for (int32_t b = 0; b < kMoves; ++b)
            if (second == kFree || b == second) cost[(size_t)(first * kMoves + b)] = Miss(s + 1, b);
        for (int32_t k = 1; k + 1 < n; ++k) {
            std::fill(next.begin(), next.end(), INFINITY);
            const int32_t h = (s + k - 1) % n, i = (s + k) % n, j = (s + k + 1) % n;
            const int32_t want = turn[(size_t)i];
            double miss[kMoves];
            for (int32_t c = 0; c < kMoves; ++c) miss[c] = Miss(j, c);
            for (int32_t a = 0; a < kMoves; ++a)
                for (int32_t b = 0; b < kMoves; ++b) {
                    const double base = cost[(size_t)(a * kMoves + b)];
                    if (base == INFINITY) continue;
                    const int64_t ax = Px(i, b) - Px(h, a), az = Pz(i, b) - Pz(h, a);
                    for (int32_t c = 0; c < kMoves; ++c) {
                        const double v =
                            base + TurnCost(want, ax, az, Px(j, c) - Px(i, b), Pz(j, c) - Pz(i, b)) + miss[c];
                        double &to = next[(size_t)(b * kMoves + c)];
                        if (v < to) {
                            to = v;
                            from[(size_t)(k + 1) * kPairs + (size_t)(b * kMoves + c)] = (uint8_t)a;
                        }
                    }
                }
            cost.swap(next);
        }
        // Close the ring: the turns at the last point and at the first.
        std::vector<int32_t> moves((size_t)n), best_moves;
        double best = INFINITY;
        for (int32_t pair = 0; pair < kPairs; ++pair) {
            if (cost[(size_t)pair] == INFINITY) continue;
            moves[(size_t)(n - 2)] = pair / kMoves;
            moves[(size_t)(n - 1)] = pair % kMoves;
            for (int32_t k = n - 1; k >= 2; --k)
                moves[(size_t)(k - 2)] = from[(size_t)k * kPairs + (size_t)(moves[(size_t)(k - 1)] * kMoves + moves[(size_t)k])];
            const double v = cost[(size_t)pair] + TurnCost(s + n - 1, moves[(size_t)(n - 2)], moves[(size_t)(n - 1)], first) +
                             TurnCost(s + n, moves[(size_t)(n - 1)], first, moves[1]);
            if (v < best) {
                best = v;
                best_moves = moves;
            }
        }
        std::vector<int32_t> by_point((size_t)n);
        for (int32_t k = 0; k < n; ++k) by_point[(size_t)((s + k) % n)] = best_moves[(size_t)k];
        return by_point;
    }
};

void WholeSteps(const std::vector<double> &x, const std::vector<double> &z, std::vector<int32_t> &out_x,
                std::vector<int32_t> &out_z) {
    const WholeLine line(x, z);
    // The first pass closes the ring where it began, at point 0 kept where
    // it rounds to; the second begins half a lap on, from two points of the
    // first, and closes there, where the first pass found a way through.
    const std::vector<int32_t> first = line.Pass(0, WholeLine::kStay, WholeLine::kFree);
    const int32_t s = line.n / 2;
    const std::vector<int32_t> moves = line.Pass(s, first[(size_t)s], first[(size_t)(s + 1)]);
    out_x.clear();
    out_z.clear();
    for (int32_t i = 0; i < line.n; ++i) {
        out_x.push_back(line.Px(i, moves[(size_t)i]));
        out_z.push_back(line.Pz(i, moves[(size_t)i]));
    }
}

Geometry Centres(Shape shape, int32_t place) {
    Geometry g;
    const double total = LineLength(shape, place);
    for (int32_t i = 0; i < kSegments; ++i) {
        const double s = total * i / kSegments;
        const LinePoint p = Line(shape, place, s);
        g.s.push_back(s);
        g.line_x.push_back(p.x);
        g.line_z.push_back(p.z);
    }
    WholeSteps(g.line_x, g.line_z, g.x, g.z);
    return g;
}

// The ring's records, from the centre points.
std::vector<kvdata::TrackSegment> Segments(Shape shape, int32_t place, const Geometry &g) {
    std::vector<kvdata::TrackSegment> segments;
    const double total = LineLength(shape, place);
    int32_t offset = 0;
    for (int32_t i = 0; i < kSegments; ++i) {
        const int32_t j = (i + 1) % kSegments;
        const double s = g.s[(size_t)i];
        // The heading and length of the chord on the line: the rounded
        // centre points lie within a unit of it, and through a bend each
        // heading turns the same way as the last.
        const double dx = g.line_x[(size_t)j] - g.line_x[(size_t)i], dz = g.line_z[(size_t)j] - g.line_z[(size_t)i];
        const double phase = 2 * kPi * s / total;
        const double curvature = Line(shape, place, s + (total / kSegments) / 2).curvature;
        kvdata::TrackSegment t;
        t.x = g.x[(size_t)i];
        t.z = g.z[(size_t)i];
        t.heading = Heading(dx, dz);
        t.length = Round16(hypot(dx, dz));
        // A hill over the lap (heights grow downwards) and a crest before the jump.
        t.height = Round16(-80 * (1 - cos(phase)) / 2 - 40 * Bump(s, g.s[kJumpSegment], 400));
        t.unread_20 = (int16_t)i;
        // Banked bends: the outside of the bend stands higher.
        t.cross_slope = (int16_t)(curvature < 0 ? -6 : curvature > 0 ? 4 : 0);
        t.half_width_positive = Round16(90 + 15 * sin(3 * phase));
        t.half_width_negative = Round16(90 + 15 * cos(2 * phase));
        t.shoulder_positive = Round16(24 + 8 * sin(5 * phase));
        t.shoulder_negative = Round16(24 + 8 * cos(7 * phase));
        t.kerb_width_positive = Round16(10 + 4 * sin(4 * phase));
        t.kerb_width_negative = Round16(10 + 4 * cos(4 * phase));
        t.kerb_slope_positive = Round16(64 + 16 * sin(2 * phase));
        t.kerb_slope_negative = Round16(64 + 16 * cos(3 * phase));
        t.outer_slope_positive = Round16(160 + 40 * sin(phase));
        t.outer_slope_negative = Round16(160 + 40 * cos(phase));
        t.surface_positive = curvature != 0 ? 2 : 1;
        t.surface_negative = 3;
        t.course_offset = (int16_t)(offset & 0x7FFF);
        offset += t.length;
        // The parallelogram: its own start line and the next segment's are
        // turned by the skew.
        t.start_skew = (int16_t)(i == kParallelogram || i == kParallelogram + 1 ? kSkew : 0);
        t.end_skew = (int16_t)(i == kParallelogram - 1 || i == kParallelogram ? kSkew : 0);
        // A line skewed by a lies at along = side x tan(a), so a frame
        // turned back by the skew has the parallelogram's lines across it.
        t.frame_heading = (int16_t)((t.heading - (t.start_skew == t.end_skew ? t.start_skew : 0)) & 4095);
        // The start line through the centre point, turned by its skew: its
        // ends at the half-widths across the road, along (-cos h, -sin h),
        // moved along the road by side x tan(skew) (forward on the positive
        // side, back on the negative side).
        const double h = t.heading * kAngleUnit;
        const double skew = tan(t.start_skew * kAngleUnit);
        const double side_x = -cos(h), side_z = -sin(h), along_x = -sin(h), along_z = cos(h);
        const double wp = t.half_width_positive, wn = t.half_width_negative;
        t.end1_x = Round16(wp * (side_x + skew * along_x));
        t.end1_z = Round16(wp * (side_z + skew * along_z));
        t.end2_x = Round16(-wn * (side_x + skew * along_x));
        t.end2_z = Round16(-wn * (side_z + skew * along_z));
        segments.push_back(t);
    }
    return segments;
}

// Each cell's nearest centre point.
void Grid(Course &c, const Geometry &g) {
    c.grid.assign(32 * 32, 0);
    for (int32_t cell = 0; cell < 32 * 32; ++cell) {
        const double x = (cell % 32 + 0.5) * 2048, z = (cell / 32 + 0.5) * 2048;
        double best = INFINITY;
        for (int32_t i = 0; i < kSegments; ++i) {
            const double d = hypot(g.x[(size_t)i] - x, g.z[(size_t)i] - z);
            if (d < best) {
                best = d;
                c.grid[(size_t)cell] = (int16_t)i;
            }
        }
    }
}

// The replays' camera kinds by spot (the oval's straights hold the fixed
// camera and the one that follows the road; the bends the cameras that aim
// at the car), in turn round the full-size course's spots; where kind 3
// stands and where it looks, and where kind 6 rides, are the shape's
// (Layout); kind 5's pitch and distance (quarter units).
constexpr uint16_t kSpotKinds[kCameraSpots] = {1, 2, 3, 4, 5, 6, 1, 5, 2, 3, 4, 6};
constexpr int32_t kChasePitch = 120, kChaseDistance = 2400;
constexpr int32_t kFixedScreen = 560;   // the fixed camera's longer lens
constexpr int32_t kTravelScreen = 150;  // the travelling camera's lens grows with its distance from the spot

// The racing line weaves across the road, in whole steps as the centre
// points are; the camera spots stand beside it and aim where the cars
// pass.
void PathAndSpots(Course &c, const Geometry &g, Shape shape, int32_t place) {
    const Layout layout = LayoutOf(shape, place);
    const int32_t fixed_ahead = layout.fixed_ahead, fixed_aim = layout.fixed_aim;
    std::vector<double> line_x, line_z;
    for (int32_t i = 0; i < kSegments; ++i) {
        const double v = 35 * sin(4 * kPi * i / kSegments);
        const double h = c.segments[(size_t)i].heading * kAngleUnit;
        line_x.push_back(g.line_x[(size_t)i] - v * cos(h));
        line_z.push_back(g.line_z[(size_t)i] - v * sin(h));
    }
    std::vector<int32_t> x, z;
    WholeSteps(line_x, line_z, x, z);
    for (int32_t i = 0; i < kSegments; ++i) {
        const kvdata::TrackSegment &t = c.segments[(size_t)i];
        c.path.push_back({(int16_t)(x[(size_t)i] - t.x), (int16_t)(z[(size_t)i] - t.z)});
    }
    // The line's point at segment i, where the cars pass.
    auto on_line = [&](int32_t i) {
        const int32_t k = ((i % kSegments) + kSegments) % kSegments;
        const kvdata::TrackSegment &t = c.segments[(size_t)k];
        return Point{(double)t.x + c.path[(size_t)k].first, (double)t.z + c.path[(size_t)k].second};
    };
    // Whether the fixed camera of the spot at `segment` sees the stretch it
    // serves: the line's points from segment + step / 2 down to segment -
    // step / 2 lie within its lens's half width (160 of kFixedScreen) of
    // the way it looks and less than 3,500 units ahead of it, the first of
    // them and two in three. Round the full-size courses' tighter bends it
    // may not: the camera that turns with the car (kind 4) stands there.
    auto fixed_sees = [&](int32_t segment) {
        const Point p = PointIn(c.segments, segment - fixed_ahead, 0.5, 240);
        const Point aim = on_line(segment + fixed_aim);
        const double look = atan2(aim.z - p.z, aim.x - p.x);
        int32_t seen = 0, points = 0;
        bool first = false;
        for (int32_t i = segment + layout.spot_step / 2; i >= segment - layout.spot_step / 2; --i, ++points) {
            const Point car = on_line(i);
            const double dx = car.x - p.x, dz = car.z - p.z;
            const double off = remainder(atan2(dz, dx) - look, 2 * kPi);
            const double ahead = hypot(dx, dz) * cos(off);
            const bool in = ahead > 0 && ahead < 3500 && fabs(tan(off)) < 160.0 / kFixedScreen;
            seen += in ? 1 : 0;
            first = first || (points == 0 && in);
        }
        return first && 3 * seen >= 2 * points;
    };
    for (int32_t k = 0; k < CameraSpotCount(shape); ++k) {
        const int32_t segment = k * layout.spot_step;
        uint16_t kind = kSpotKinds[k % kCameraSpots];
        if (kind == 3 && shape == FULL_SIZE && !fixed_sees(segment)) kind = 4;
        // The spot serves while the car runs from segment + step / 2 down
        // to segment - step / 2 (the cars drive towards lower segments); the spots
        // of a place stand 240 units beside the road on its positive side
        // (the outside of the bends), 150 up. The travelling camera (kind
        // 2) stands a quarter of the way from the car to its spot: that
        // spot four times as far out and up.
        const double out = kind == 2 ? 4 : 1;
        const Point p = PointIn(c.segments, kind == 3 ? segment - fixed_ahead : segment, 0.5, 240 * out);
        kvdata::CameraSpot spot;
        spot.x = (int32_t)lround(p.x);
        spot.y = (int32_t)lround(-150 * out);
        spot.z = (int32_t)lround(p.z);
        // Aimed at the line where the car enters the spot's stretch (kind
        // 3 looks there for good, kind 4 blends that aim with the car).
        const Point aim = on_line(segment + (kind == 3 ? fixed_aim : 0));
        const double dx = aim.x - spot.x, dz = aim.z - spot.z, dy = -spot.y;
        spot.pitch = (int32_t)lround(atan2(dy, hypot(dx, dz)) / kAngleUnit);
        spot.yaw = (int32_t)(lround(1024 - atan2(dz, dx) / kAngleUnit) & 4095);
        spot.third = 300;
        spot.blend = 768;
        if (kind == 5 || kind == 6) {
            // Kinds 5 and 6 ride with the car: x is how far ahead of it
            // (1,024 a segment), z the side (1,024 at the wall), y the
            // height. Kind 5 looks along the road from behind and above the
            // car's course point (the yaw the road's at the spot, the third
            // value the roll, 0); kind 6 stands beside the road ahead and
            // looks back at the car.
            const int32_t driving = (2048 - c.segments[(size_t)segment].heading) & 4095;
            spot.x = kind == 5 ? 0 : layout.ride_ahead * 1024;
            spot.z = kind == 5 ? 0 : 1536;
            spot.y = kind == 5 ? 0 : -100;
            spot.pitch = -kChasePitch;
            spot.yaw = driving;
            spot.third = 0;
            spot.blend = kChaseDistance;
        }
        spot.roll_cut = (int16_t)((k % kCameraSpots) * 8);
        spot.roll_end = 0;
        spot.roll_time = 4;
        spot.screen_distance = kind == 3 ? kFixedScreen : kind == 2 ? kTravelScreen : 400;
        spot.kind = kind;
        spot.segment = (int16_t)segment;
        c.spots.push_back(spot);
    }
}

// Sections of five segments; from section s in octant o the sections whose
// centre lies within reach in the half-plane the octant faces (a view of yaw
// a looks along (sin a, cos a)), and those close by in every octant.
void Sections(Course &c, const Geometry &g, Shape shape, int32_t place) {
    const Layout layout = LayoutOf(shape, place);
    kvdata::SectionBlock &b = c.sections;
    b.count = kSections;
    b.table = kvdata::Pattern(16, 0x21);
    // The sections hold no course items yet: their records and item arrays are empty.
    b.further_table = kvdata::AlwaysDrawnList(kAlwaysDrawn);
    auto centre = [&](int32_t s, double &x, double &z) {
        const int32_t i = s * kSegmentsPerSection + 2;
        x = g.x[(size_t)i];
        z = g.z[(size_t)i];
    };
    for (int32_t s = 0; s < kSections; ++s) {
        double sx, sz;
        centre(s, sx, sz);
        for (int32_t o = 0; o < 8; ++o) {
            std::vector<uint16_t> list;
            if (s == kLongListSection && o == kLongListOctant) {
                for (int32_t k = 0; k < kSections; ++k) list.push_back((uint16_t)((s + k) % kSections));
            } else {
                const double yaw = 512 * o * kAngleUnit;
                for (int32_t t = 0; t < kSections; ++t) {
                    double tx, tz;
                    centre(t, tx, tz);
                    const double dx = tx - sx, dz = tz - sz, d = hypot(dx, dz);
                    const bool ahead = dx * sin(yaw) + dz * cos(yaw) >= 0;
                    if (d <= layout.around || (d <= layout.reach && ahead)) list.push_back((uint16_t)t);
                }
            }
            b.visibility.push_back(list);
        }
        // Some entries leave the default depth limit.
        for (int32_t o = 0; o < 8; ++o) c.depth.push_back((int16_t)((s + o) % 4 == 0 ? -1 : 600 + 2 * s + o));
    }
}

// Table entries: {segment, value} of the exact tables, {last, first, value}
// of the range tables, keys descending.
Bytes Exact(const std::vector<std::pair<int16_t, int16_t>> &entries) {
    Bytes b;
    for (const auto &[segment, value] : entries) {
        kvdata::Append16(b, (uint16_t)segment);
        kvdata::Append16(b, (uint16_t)value);
    }
    return b;
}

struct Range {
    int16_t last, first;
    int32_t value;
};

Bytes Ranges(const std::vector<Range> &entries) {
    Bytes b;
    for (const Range &r : entries) {
        kvdata::Append16(b, (uint16_t)r.last);
        kvdata::Append16(b, (uint16_t)r.first);
        kvdata::Append32(b, (uint32_t)r.value);
    }
    return b;
}

kvdata::CourseScene Scene(const Course &c, bool reverse) {
    kvdata::CourseScene scene;
    const std::vector<Bytes> tables = {
        Exact({{kJumpSegment, kJumpNormal}}),
        Exact({{kJumpSegment, kJumpReverse}}),
        // The reverb by zone; the last entry wraps across the start.
        Ranges({{1450, 1200, 3}, {900, 600, 2}, {400, 250, 1}, {40, kSegments - 1, 4}}),
        Ranges({{kSegments - 1, 1000, 2}, {999, 0, 1}}),
        Ranges({{1300, 1260, 1}, {700, 650, 2}, {120, 80, 3}}),
        Ranges({{kSegments - 1, 0, 0}}),
        Exact({{1400, 7}, {10, 1}, {5, 2}}),
    };
    const int16_t counts[7] = {1, 1, 4, 2, 3, 1, 3};
    std::copy(counts, counts + 7, scene.counts);
    scene.tables = tables;
    scene.part1 = kvdata::ScenePart1(c.path, c.spots);
    // The grid behind the start line in the driving direction: rows of two
    // places every four segments, each facing the way the cars drive.
    std::vector<std::pair<int32_t, int32_t>> places;
    std::vector<int16_t> headings;
    for (int32_t k = 0; k < 8; ++k) {
        const int32_t row = k / 2;
        const int32_t segment = reverse ? kStartSegment - 2 - 4 * row : kStartSegment + 2 + 4 * row;
        const Point p = PointIn(c.segments, segment, 0.5, k % 2 ? -30 : 30);
        places.push_back({(int32_t)lround(p.x), (int32_t)lround(p.z)});
        const int32_t h = c.segments[(size_t)segment].heading;
        headings.push_back((int16_t)((reverse ? -h : 2048 - h) & 4095));
    }
    scene.start_positions = kvdata::StartPositions(kStartSegment, places, headings);
    // The grand prix's start objects, one record per racing team: the first
    // over the start line, the second (drawn on the class-7 courses) beside
    // the road, in the views' quarter units, lit by a white key light from
    // above and a dim fill.
    std::vector<kvdata::Bytes> starts;
    for (int32_t team = 0; team < 4; ++team) {
        kvdata::StartObject first, second;
        for (kvdata::StartObject *o : {&first, &second}) {
            o->angles[1] = (int16_t)((2048 - c.segments[(size_t)kStartSegment].heading) & 4095);
            for (int i = 0; i < 3; ++i) o->colours[0][i] = 176, o->colours[1][i] = 48;
            o->directions[0][1] = 4096;
            o->directions[1][0] = -4096;
            o->back[0] = o->back[1] = o->back[2] = (uint8_t)(48 + 8 * team);
        }
        const Point gate = PointIn(c.segments, kStartSegment, 0.5, 0);
        const Point side = PointIn(c.segments, kStartSegment, 0.5, 160);
        first.x = (int32_t)lround(4 * gate.x), first.z = (int32_t)lround(4 * gate.z);
        second.x = (int32_t)lround(4 * side.x), second.z = (int32_t)lround(4 * side.z);
        first.y = second.y = 4 * c.segments[(size_t)kStartSegment].height;
        starts.push_back(kvdata::StartObjectRecord(first, second));
    }
    // The grand prix's introduction from its fourth event on (key table 0):
    // the camera looks down on the start gate from 3,000 quarter units out
    // and closes in to 1,500 while it swings round to face it along the
    // road, over 32 ticks (160 frames at 50 Hz). The other tables stay
    // empty.
    const Point gate = PointIn(c.segments, kStartSegment, 0.5, 0);
    const int32_t gate_yaw = (2048 - c.segments[(size_t)kStartSegment].heading) & 4095;
    auto key = [&](int32_t yaw, int32_t distance, int32_t ticks) {
        const int16_t pitch = -256;   // from above
        return std::vector<int32_t>{(int32_t)lround(4 * gate.x), 4 * c.segments[(size_t)kStartSegment].height - 240,
                                    (int32_t)lround(4 * gate.z), 0,
                                    (int32_t)((uint16_t)pitch | (uint32_t)(yaw & 4095) << 16), 0, 1, distance, 256,
                                    ticks};
    };
    const std::vector<std::vector<int32_t>> intro = {key(gate_yaw - 384, 3000, 0), key(gate_yaw - 192, 2200, 16),
                                                     key(gate_yaw, 1500, 32)};
    scene.part3 = kvdata::ScenePart3({intro, {}, {}, {}}, 600, starts);
    return scene;
}

// The object models of the course data with items: the lists of the
// special drawers, as the track objects below read them. Block 0: three
// light points (8 bytes: x, y, z, a byte, bias) across the road; block 1: a
// billboard (32 bytes: corners 0-3, 4 bytes, uv0 and CLUT, uv1 and page,
// uv2 and uv3, phase, bias, centre z, x, y) on a square of four vertices;
// block 2: one flare triangle (20 bytes: vertices 0-2, 16 bits, three
// colours) on three vertices.
kvdata::ItemPoint ItemAt(const Point &p, double height);

Bytes ItemObjectModels(const Course &c) {
    auto vertices = [](const std::vector<std::array<int16_t, 3>> &v) {
        Bytes b;
        for (const auto &p : v)
            for (int16_t w : {p[0], p[1], p[2], (int16_t)0}) kvdata::Append16(b, (uint16_t)w);
        return b;
    };
    Bytes points, board, flare;
    // Points and the board's centre are in course units, like the items.
    kvdata::Append32(points, 3u << 16);
    for (double v : {-100.0, 0.0, 100.0}) {
        const kvdata::ItemPoint at = ItemAt(PointIn(c.segments, 44, 0, v), c.segments[44].height - 50);
        for (int16_t w : {at.x, at.y, at.z}) kvdata::Append16(points, (uint16_t)w);
        points.push_back(0);
        points.push_back(2);
    }
    const kvdata::ItemPoint centre = ItemAt(PointIn(c.segments, 36, 0, 0), c.segments[36].height - 60);
    kvdata::Append32(board, 1u << 16);
    for (uint16_t v : {0, 1, 2, 3}) kvdata::Append16(board, v);
    kvdata::Append32(board, 0);
    kvdata::Append32(board, 0x0000 | 128 << 8);                       // uv0 (0, 128), no CLUT
    kvdata::Append32(board, kItemPage << 16 | (63 | 128 << 8));       // uv1, the page
    kvdata::Append32(board, (uint32_t)(0 | 191 << 8) | (uint32_t)(63 | 191 << 8) << 16);
    board.push_back(0);                                                // phase
    board.push_back(0);                                                // bias
    kvdata::Append16(board, (uint16_t)centre.z);                       // centre z, x, y
    kvdata::Append16(board, (uint16_t)centre.x);
    kvdata::Append16(board, (uint16_t)centre.y);
    kvdata::Append32(flare, 1u << 16);
    for (uint16_t v : {0, 1, 2, 0}) kvdata::Append16(flare, v);
    for (uint32_t colour : {0x32402010u, 0x00FFC080u, 0x00FFC080u}) kvdata::Append32(flare, colour);
    return kvdata::TripleBlock({{Bytes{}, 0, points},
                                {vertices({{-5, -5, 0}, {5, -5, 0}, {-5, 5, 0}, {5, 5, 0}}), 4, board},
                                {vertices({{0, -30, 0}, {-26, 15, 0}, {26, 15, 0}}), 3, flare}});
}

// The track objects (see the header), with keys in world units (4 x course
// units) around the centre points of a few segments near the start; with
// `items`, also a cone and a beam (attached to objects of no model), light
// points with their flares and a billboard a little ahead of the start.
Bytes TrackObjects(const Course &c, bool items = false) {
    auto key = [&](int32_t time, int32_t code, int32_t segment, int32_t lift) -> std::vector<int32_t> {
        const kvdata::TrackSegment &s = c.segments[(size_t)segment];
        return {time, 0, code, 4 * s.x, 4 * s.height - lift, 4 * s.z};
    };
    const std::vector<std::vector<int32_t>> objects = {
        {20, 0, 0, 0, 40, 0, -2, 0, kSegments - 1, 0, 4, 63},    // keyed, joined at kind-8 keys, a 240-frame loop
        {21, 0, 0, 0, 1, 0, -1, 0, kSegments - 1, 4, 1, 63},     // still
        {0, 5, 0, 0, 10, 0, -2, 1400, 100, 5, 0, 63},             // burst on emitter 0 in a range past the ring's end
        {22, 0, 0, 0, 0, 20, -1, 30, 0, 7, 2, 63},                // appears at segment 30 for 120 frames
        {23, 0, 0, 0, 30, 0, 1, 0, kSegments - 1, 9, 2, 63},      // on lap 1 only
        {24, 0, 0, 0, 30, 0, -2, 0, kSegments - 1, 11, 2, 10},    // masked: replays only
        {9, 2, 0, 3, 30, 0, -2, 0, kSegments - 1, 13, 2, 63},     // long trail (points 0-39)
        {9, 2, 0, 22, 30, 0, -2, 0, kSegments - 1, 15, 2, 63},    // short strip 2 (points 40-59)
        {9, 2, 0, 5, 30, 0, -2, 0, kSegments - 1, 13, 2, 63},     // far strip 0 (points 0-19)
        {7, 6, 13, 0, 30, 0, -2, 0, kSegments - 1, 0, 0, 63},     // the flyer
        {25, 0, 10, 0, 1, 0, -1, 0, kSegments - 1, 17, 1, 63},    // the per-race model, still
    };
    const std::vector<std::vector<int32_t>> keys = {
        key(0, 8, 40, 600), key(10, 8, 36, 800), key(20, 8, 32, 600), key(30, 1, 28, 400),
        key(0, 0, 44, 0),
        {0, 0, 0, 4 * c.segments[20].x, -4000, 4 * c.segments[20].z}, {0, 0, 0, 2000, 500, 2000},
        key(0, 0, 30, 300), key(20, 2, 20, 300),
        key(0, 0, 60, 200), key(15, 3, 70, 200),
        key(0, 0, 50, 200), key(15, 0, 10, 200),
        key(0, 10, 38, 500), key(40, 10, 0, 500),
        key(0, 10, 39, 300), key(40, 10, 1, 300),
        key(0, 0, 42, 0),
    };
    if (!items) return kvdata::TrackObjectList(objects, keys);
    std::vector<std::vector<int32_t>> more = objects;
    std::vector<std::vector<int32_t>> more_keys = keys;
    const int32_t first = (int32_t)keys.size();
    more.push_back({99, 10, 0, 1, 1, 0, -1, 0, kSegments - 1, first, 2, 63});       // a cone 800 above the road
    more.push_back({99, 10, 0, 4, 1, 0, -1, 0, kSegments - 1, first + 2, 2, 63});   // a rotating beam
    more.push_back({2, 2, 0, 0, 1, 0, -1, 0, kSegments - 1, first + 4, 1, 63});     // light points (block 0), flares (2)
    more.push_back({1, 3, 0, 0, 1, 0, -1, 0, kSegments - 1, first + 5, 1, 63});     // a billboard (block 1)
    // Two keys in place, tens digit 1: the level ramps up, so the effects shine.
    for (const auto &[segment, lift] : {std::pair<int32_t, int32_t>{30, 800}, {40, 300}}) {
        more_keys.push_back(key(0, 10, segment, lift));
        more_keys.push_back(key(40, 10, segment, lift));
    }
    more_keys.push_back(key(0, 0, 44, 100));
    more_keys.push_back(key(0, 0, 36, 200));
    return kvdata::TrackObjectList(more, more_keys);
}

void Data(Course &c) {
    kvdata::CourseData &d = c.data;
    d.sections = kvdata::SectionBlockBytes(c.sections);
    d.model = kvdata::CourseModel({{{{-100, -50, 400}, {100, -50, 400}, {0, 60, 400}},
                                    {kvdata::Group(7, {kvdata::BackdropG3(0, 1, 2, 0x30204060, 0x204060, 0x204060)})}}});
    d.model_block = kvdata::ModelBlock({kvdata::PacketList({})}, kvdata::Pattern(24, 0x32), kvdata::Pattern(16, 0x33));
    d.object_models = kvdata::TripleBlock({});
    d.track_ring = c.ring_file;
    d.light_rows = Bytes(2 * 44, 0);
    for (int32_t i = 0; i < kSegments; ++i) kvdata::Append16(d.lane_codes, (uint16_t)(i % 3));
    d.track_objects = TrackObjects(c);
    for (int16_t v : c.depth) kvdata::Append16(d.depth, (uint16_t)v);
    for (int32_t s = 0; s < kSections; ++s)
        for (int32_t o = 0; o < 8; ++o) d.mirror_depth.push_back((uint8_t)(s % 5 + 1));
}

// ---- course items ----

// The item's texture words over a 64 x 64 patch of the items' page at (u, v).
void ItemTexture(kvdata::CourseItem &item, int u, int v) {
    item.tex0 = (uint32_t)(u | v << 8);
    item.tex1 = kItemPage << 16 | (uint32_t)((u + 63) | v << 8);
    item.tex2 = (uint32_t)(u | (v + 63) << 8) | (uint32_t)((u + 63) | (v + 63) << 8) << 16;
}

kvdata::ItemPoint ItemAt(const Point &p, double height) {
    return {(int16_t)lround(p.x - kItemOrigin), (int16_t)lround(height), (int16_t)lround(p.z - kItemOrigin)};
}

// Segment i's road quad, facing up: corners 0 and 1 on its start line
// (negative, positive side), 2 and 3 on the next one's.
void RoadCorners(const Course &c, int32_t i, kvdata::CourseItem &item) {
    const int32_t j = (i + 1) % kSegments;
    const kvdata::TrackSegment &a = c.segments[(size_t)i], &b = c.segments[(size_t)j];
    item.corners[0] = ItemAt({(double)a.x + a.end2_x, (double)a.z + a.end2_z}, a.height);
    item.corners[1] = ItemAt({(double)a.x + a.end1_x, (double)a.z + a.end1_z}, a.height);
    item.corners[2] = ItemAt({(double)b.x + b.end2_x, (double)b.z + b.end2_z}, b.height);
    item.corners[3] = ItemAt({(double)b.x + b.end1_x, (double)b.z + b.end1_z}, b.height);
}

kvdata::SectionBlock ItemBlock(const Course &c, bool night) {
    kvdata::SectionBlock block = c.sections;
    std::vector<std::vector<kvdata::CourseItem>> items((size_t)kSections);
    for (int32_t i = 0; i < kSegments; ++i) {
        std::vector<kvdata::CourseItem> &into = items[(size_t)(i / kSegmentsPerSection)];
        const kvdata::TrackSegment &t = c.segments[(size_t)i];
        const int32_t j = (i + 1) % kSegments;
        const kvdata::TrackSegment &n = c.segments[(size_t)j];
        // The road.
        kvdata::CourseItem road;
        road.kind = night ? 2 + i % 2 : i % 8;
        RoadCorners(c, i, road);
        ItemTexture(road, 64 * (i % 2), 0);
        road.flags = (uint16_t)(i % 3 == 0 ? 1 : 0);
        road.levels = (uint16_t)(i % 4 == 0 ? 0x42 : 0x21);   // (2, 2) or (1, 1)
        road.far_colour = 0x2C707070;
        road.edge_colour = i % 5 == 0 ? 0x80000000u : 0x00404850;
        for (int k = 0; k < 4; ++k) road.colours[k] = 0x3C000000u | (uint32_t)(0x606060 + 0x181010 * (uint32_t)k);
        // A flat kind's one colour carries the flat textured quad's command.
        if (road.kind == 2 || road.kind == 3 || road.kind == 6 || road.kind == 7) road.colours[0] = 0x2C606060;
        road.window = 0xE2000000u | 0x08;                    // u wraps at 64 within the patch
        into.push_back(road);
        // A wall on alternate sides: standing on the road's edge, 40 units high.
        kvdata::CourseItem wall;
        const bool positive = i % 2 == 0;
        wall.kind = night ? 2 + (i / 2) % 2 : 11 + (i / 2) % 4;
        const Point w0 = positive ? Point{(double)t.x + t.end1_x, (double)t.z + t.end1_z}
                                  : Point{(double)t.x + t.end2_x, (double)t.z + t.end2_z};
        const Point w1 = positive ? Point{(double)n.x + n.end1_x, (double)n.z + n.end1_z}
                                  : Point{(double)n.x + n.end2_x, (double)n.z + n.end2_z};
        // Facing the road: on the positive side bottom edge first.
        const double top = positive ? 0 : -40, bottom = positive ? -40 : 0;
        wall.corners[0] = ItemAt(w0, t.height + top);
        wall.corners[1] = ItemAt(w0, t.height + bottom);
        wall.corners[2] = ItemAt(w1, n.height + top);
        wall.corners[3] = ItemAt(w1, n.height + bottom);
        ItemTexture(wall, 128, 64);
        wall.levels = 0x21;
        wall.edge_colour = 0x00303030;
        wall.colours[0] = 0x2C606060;
        wall.window = 0xE2000000u | 0x08;
        // The wall faces the road: along the start line towards the centre.
        const double h = t.heading * kAngleUnit, side = positive ? 1 : -1;
        for (int k = 0; k < 4; ++k)
            wall.normals[k] = {(int16_t)lround(4096 * side * cos(h)), (int16_t)(k % 2 ? -300 : 0),
                               (int16_t)lround(4096 * side * sin(h))};
        into.push_back(wall);
        if (night || i % 10 != 5) continue;
        // A board beside the road and a triangle on the ground beyond the other side.
        kvdata::CourseItem board;
        board.kind = 8;
        const Point o = PointIn(c.segments, i, 0.5, 160);
        board.origin = ItemAt(o, t.height);
        board.corners[0] = {-60, -160, 0};
        board.corners[1] = {60, -160, 0};
        board.corners[2] = {-60, 0, 0};
        board.corners[3] = {60, 0, 0};
        ItemTexture(board, 0, 128);
        board.flags = 1;
        board.bias = (uint8_t)(i % 20 == 5 ? 0xFE : 2);
        board.colours[0] = 0x2C808080;
        into.push_back(board);
        kvdata::CourseItem tri;
        tri.kind = 9 + (i / 10) % 2;
        tri.corners[0] = ItemAt(PointIn(c.segments, i, 0, -150), t.height);
        tri.corners[1] = ItemAt(PointIn(c.segments, i, 1, -150), n.height);
        tri.corners[2] = ItemAt(PointIn(c.segments, i, 0.5, -220), t.height);
        ItemTexture(tri, 64, 128);
        tri.flags = 1;
        tri.levels = 0x40;                                   // b = 2
        tri.far_colour = 0x24808080;
        tri.edge_colour = 0x00205020;
        for (int k = 0; k < 3; ++k) tri.colours[k] = 0x34000000u | (uint32_t)(0x808080 - 0x100010 * (uint32_t)k);
        tri.window = 0xE2000000u;
        into.push_back(tri);
    }
    const kvdata::SectionBlock built = kvdata::ItemSectionBlock(items);
    block.sections = built.sections;
    block.item_arrays = built.item_arrays;
    return block;
}

// Course 7's firework colour key lists (8-byte keys: colour, duration; -1
// holds): heads from warm white through orange to dark red, tails white
// fading out.
std::vector<Bytes> FireworkKeys() {
    std::vector<Bytes> lists;
    for (int i = 0; i < 18; ++i) {
        Bytes keys;
        const uint32_t head[3][2] = {{0xC0F0FF, 12}, {0x2080FF, 20}, {0x000040, 0xFFFFFFFF}};
        const uint32_t tail[2][2] = {{0xA0A0A0, 30}, {0x000000, 0xFFFFFFFF}};
        if (i % 2 == 0)
            for (const auto &k : head) kvdata::Append32(keys, k[0]), kvdata::Append32(keys, k[1]);
        else
            for (const auto &k : tail) kvdata::Append32(keys, k[0]), kvdata::Append32(keys, k[1]);
        lists.push_back(keys);
    }
    return lists;
}

struct Ring {
    Geometry centres;
    std::vector<kvdata::TrackSegment> segments;
};

Ring MakeRing(Shape shape, int32_t place) {
    Ring r;
    r.centres = Centres(shape, place);
    r.segments = Segments(shape, place, r.centres);
    return r;
}

const Ring &TheRing() {
    static const Ring ring = MakeRing(OVAL, 0);
    return ring;
}

Course Build(Shape shape, int32_t place) {
    const Ring ring = MakeRing(shape, place);
    Course c;
    c.segments = ring.segments;
    Grid(c, ring.centres);
    c.ring_file = kvdata::TrackRingBlock(c.segments, c.grid);
    PathAndSpots(c, ring.centres, shape, place);
    Sections(c, ring.centres, shape, place);
    Data(c);
    c.scene = Scene(c, false);
    c.reverse_scene = Scene(c, true);
    c.data_file = kvdata::CourseDataFile(c.data);
    kvdata::CourseData with_items = c.data;
    with_items.sections = kvdata::SectionBlockBytes(ItemBlock(c, true));
    c.night_data_file = kvdata::CourseDataFile(with_items);
    with_items.sections = kvdata::SectionBlockBytes(ItemBlock(c, false));
    with_items.fireworks = kvdata::FireworksBlock(FireworkKeys());
    with_items.object_models = ItemObjectModels(c);
    with_items.track_objects = TrackObjects(c, true);
    c.items_data_file = kvdata::CourseDataFile(with_items);
    c.scene_file = kvdata::CourseSceneFile(c.scene);
    c.reverse_scene_file = kvdata::CourseSceneFile(c.reverse_scene);
    c.pictures_file = kvdata::CoursePictureFile(kvdata::ImageList({}), kvdata::ImageList({}));
    return c;
}

} // namespace

int32_t CameraSpotCount(Shape shape) { return shape == FULL_SIZE ? kFullSizeSpots : kCameraSpots; }

const Course &TestCourse(Shape shape, int32_t place) {
    if (shape == CIRCLE) {
        static const Course circle = Build(CIRCLE, 0);
        return circle;
    }
    if (shape == FULL_SIZE) {
        static std::unique_ptr<Course> full_size[kPlaces];
        std::unique_ptr<Course> &c = full_size[place];
        if (!c) c = std::make_unique<Course>(Build(FULL_SIZE, place));
        return *c;
    }
    static const Course course = Build(OVAL, 0);
    return course;
}

Point PointOn(int32_t segment, double t, double v) { return PointIn(TheRing().segments, segment, t, v); }

Point CentrePoint(int32_t segment) { return PointOn(segment, 0, 0); }

int32_t LapLength() {
    int32_t lap = 0;
    for (const kvdata::TrackSegment &t : TheRing().segments) lap += t.length;
    return lap;
}

void AddToPack(kvdata::Pack &pack, int32_t release, int32_t course, bool reverse, Shape shape) {
    const Course &c = TestCourse(shape, course);
    kvdata::SetMember(pack, 2 * course, c.pictures_file);
    kvdata::SetMember(pack, 2 * course + 1, course == kFireworksCourse ? c.items_data_file : c.data_file);
    kvdata::SetGroupMember(pack, release, 2, 22 + course, reverse ? c.reverse_scene_file : c.scene_file);
    kvdata::SetGroupMember(pack, release, 1, (release == kvdata::JAPAN ? 88 : 56) + course, c.ring_file);
}

} // namespace kvcourse
