// Checks that read a race off a captured picture (see the header).
#include "race_picture.h"

#include <math.h>
#include <stdlib.h>
#include <stdio.h>

#include <algorithm>
#include <sstream>

#include "game_course_art.h"
#include "game_fonts.h"
#include "game_pictures.h"
#include "test_util.h"

namespace kvrace {

namespace {

struct Hsv {
    double h, s, v;   // degrees, 0..1, 0..255
};

Hsv ToHsv(uint32_t rgb) {
    const double r = rgb & 0xFF, g = rgb >> 8 & 0xFF, b = rgb >> 16 & 0xFF;
    const double hi = fmax(r, fmax(g, b)), lo = fmin(r, fmin(g, b)), d = hi - lo;
    double h = 0;
    if (d > 0) {
        if (hi == r) h = 60 * fmod((g - b) / d + 6, 6);
        else if (hi == g) h = 60 * ((b - r) / d + 2);
        else h = 60 * ((r - g) / d + 4);
    }
    return {h, hi > 0 ? d / hi : 0, hi};
}

double HueApart(double a, double b) {
    const double d = fabs(a - b);
    return d > 180 ? 360 - d : d;
}

// Thresholds of the checks: the share of an area that must look like the
// sky or the road, and the pixels of a car's colour that show it.
constexpr double kSkyShare = 0.6, kRoadShare = 0.25;
constexpr int32_t kCarPixels = 150, kMirrorCarPixels = 12;
// A chase camera's own car: at least this many rows high, and its near half
// showing at least half the body colour its far half shows (whole, the two
// halves show about as much).
constexpr int kChaseCarRows = 40, kChaseHalves = 2;
// The rows of the view's bottom that the HUD's steering meter may cover.
constexpr int kMeterRows = 24;
// The needle (34 x 4 pixels at most) and the dial's red ticks.
constexpr int32_t kNeedlePixels = 300;
// Above the road in a tunnel: the share of the lining at least, of black
// (darker than any lining) at most.
constexpr double kTunnelShare = 0.6, kBlackShare = 0.05;
constexpr double kBlack = 24;
// A split screen's chase car on the grid: the rows of its roof above the
// view's bottom.
constexpr int kRoofRows = 10;
// A car near the camera keeps at least this share of its paint's
// saturation (the captures' own cars keep nine tenths and more; the
// tunnels' lining has at most 0.45, the orange and yellow paints 0.93).
constexpr double kNearSaturation = 0.6;
// A car of the split screen's other view within this many segments of a
// view's car may lie in the view.
constexpr int32_t kTwinSegments = 80;

} // namespace

RaceState ReadRaceState(const std::string &png) {
    RaceState s;
    const std::string text = kvtest::ReadFile(png.substr(0, png.size() - 4) + ".txt");
    if (text.empty()) return s;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        CarState c;
        if (sscanf(line.c_str(), "job %d %d", &s.job_mode, &s.job_state) == 2) continue;
        if (sscanf(line.c_str(), "race %d %d %d %d", &s.kind, &s.phase, &s.frame, &s.cars) == 4) continue;
        if (sscanf(line.c_str(), "start %d", &s.start) == 1) continue;
        if (sscanf(line.c_str(), "pause %d %d %d", &s.paused, &s.pause_row, &s.guard) == 3) continue;
        if (sscanf(line.c_str(), "split %d", &s.split) == 1) continue;
        if (sscanf(line.c_str(), "course %d %d", &s.course, &s.lamps) == 2) continue;
        if (sscanf(line.c_str(), "intro %d %d %d %d %d", &s.intro_kind, &s.intro_step, &s.intro_end, &s.team,
                   &s.course_class) == 5)
            continue;
        if (sscanf(line.c_str(), "link %d", &s.link_side) == 1) continue;
        if (sscanf(line.c_str(), "backdrop %d %d %d", &s.backdrop_scene, &s.backdrop_kind, &s.backdrop_row) == 3)
            continue;
        if (sscanf(line.c_str(), "mirror %d", &s.mirror) == 1) continue;
        if (sscanf(line.c_str(), "time %d", &s.time) == 1) continue;
        if (sscanf(line.c_str(), "best %d", &s.best_lap) == 1) continue;
        if (sscanf(line.c_str(), "rand %x", &s.rand) == 1) continue;
        if (line.rfind("laps ", 0) == 0) {
            std::istringstream in(line.substr(5));
            in >> s.laps;
            for (int32_t t; in >> t;) s.lap_times.push_back(t);
            continue;
        }
        long long packets = 0;
        if (sscanf(line.c_str(), "packets %lld", &packets) == 1) {
            s.packets = packets;
            continue;
        }
        if (sscanf(line.c_str(), "car %d %d %d %d %d %d %d %d %d %d %d %d %d %d", &c.index, &c.file, &c.in_car,
                   &c.place, &c.lap, &c.speed, &c.gear, &c.segment, &c.start_speed, &c.start_gear, &c.band, &c.steer,
                   &c.braking, &c.mirror_band) >= 8)
            s.car.push_back(c);
    }
    return s;
}

bool LooksLikeSky(uint32_t rgba) {
    const Hsv c = ToHsv(rgba);
    return c.v > 120 && c.s > 0.08 && c.h > 195 && c.h < 235;
}

bool LooksLikeRoad(uint32_t rgba) {
    const Hsv c = ToHsv(rgba);
    return c.s < 0.12 && c.v > 50 && c.v < 200;
}

bool LooksLikeGrass(uint32_t rgba) {
    const Hsv c = ToHsv(rgba);
    return c.s > 0.25 && c.v > 40 && c.h > 80 && c.h < 150;
}

bool LooksLikeTunnel(uint32_t rgba) {
    const Hsv c = ToHsv(rgba);
    return c.v > 40 && c.v < 230 && c.s > 0.1 && c.s < 0.45 && c.h > 20 && c.h < 60;
}

bool LooksLikeCourse(uint32_t rgba) { return LooksLikeRoad(rgba) || LooksLikeGrass(rgba) || LooksLikeSky(rgba); }

bool LooksLikeBody(uint32_t rgba, uint32_t body) {
    const Hsv c = ToHsv(rgba), b = ToHsv(body);
    return c.s > 0.3 && c.v > 40 && HueApart(c.h, b.h) < 12;
}

bool LooksLikeNearBody(uint32_t rgba, uint32_t body) {
    const Hsv c = ToHsv(rgba), b = ToHsv(body);
    return c.s >= kNearSaturation * b.s && c.v > 40 && HueApart(c.h, b.h) < 12;
}

namespace {

bool Inside(Area a, int x, int y) { return x >= a.x && x < a.x + a.w && y >= a.y && y < a.y + a.h; }

// The pixels of the area outside `cover` that `is` accepts, of how many lie
// outside it.
struct Tally {
    int32_t seen = 0, of = 0;
};
template <class Is> Tally TallyOutside(const kvtext::Picture &p, Area a, Area cover, Is is) {
    Tally t;
    for (int y = std::max(a.y, 0); y < a.y + a.h && y < p.height; ++y)
        for (int x = std::max(a.x, 0); x < a.x + a.w && x < p.width; ++x) {
            if (Inside(cover, x, y)) continue;
            ++t.of;
            t.seen += is(p.pixels[(size_t)(y * p.width + x)]) ? 1 : 0;
        }
    return t;
}

} // namespace

int32_t Count(const kvtext::Picture &p, Area a, bool (*kind)(uint32_t)) { return TallyOutside(p, a, {}, kind).seen; }

bool IsColour(uint32_t rgba, uint16_t colour) {
    return (int)(rgba & 0xFF) >> 3 == (colour & 31) && (int)(rgba >> 8 & 0xFF) >> 3 == (colour >> 5 & 31) &&
           (int)(rgba >> 16 & 0xFF) >> 3 == (colour >> 10 & 31);
}

int32_t CountBody(const kvtext::Picture &p, Area a, uint32_t body) {
    return TallyOutside(p, a, {}, [body](uint32_t rgba) { return LooksLikeBody(rgba, body); }).seen;
}

::testing::AssertionResult ShowsARace(const kvtext::Picture &p, Area view, const CarState &car, Area cover) {
    if (p.width == 0) return ::testing::AssertionFailure() << "no picture";
    // The top rows of the view: sky (the HUD's rows lie below them).
    const Area top = {view.x, view.y, view.w, view.h / 16};
    const Tally sky = TallyOutside(p, top, cover, LooksLikeSky);
    if (sky.seen < kSkyShare * sky.of)
        return ::testing::AssertionFailure() << "the top of the view shows " << sky.seen << " sky pixels of "
                                             << sky.of;
    // The car: the lower middle of the view.
    const Area lower = {view.x + view.w * 5 / 16, view.y + view.h / 2, view.w * 3 / 8, view.h / 2};
    const uint32_t body = kvart::CarColour(car.file);
    auto is_body = [body](uint32_t rgba) { return LooksLikeBody(rgba, body); };
    // (In the in-car view the car would lie right before the camera.)
    const int32_t seen = car.in_car ? TallyOutside(p, lower, cover, [body](uint32_t rgba) {
                                          return LooksLikeNearBody(rgba, body);
                                      }).seen
                                    : TallyOutside(p, lower, cover, is_body).seen;
    if (car.in_car && seen >= kCarPixels / 3)
        return ::testing::AssertionFailure() << "the in-car view shows its own car: " << seen
                                             << " pixels of the colour of file " << car.file;
    if (!car.in_car && seen < kCarPixels * view.w * view.h / (320 * 256))
        return ::testing::AssertionFailure() << "the lower middle shows " << seen << " pixels of car " << car.index
                                             << "'s colour (file " << car.file << ")";
    // Before the car (above its roof; in the in-car view, above the lowest
    // eighth): the middle third across, a band of an eighth of the view.
    int32_t front = view.y + view.h * 7 / 8;
    if (!car.in_car) {
        for (int y = lower.y; y < lower.y + lower.h && front == view.y + view.h * 7 / 8; ++y)
            if (TallyOutside(p, {lower.x, y, lower.w, 1}, cover, is_body).seen >= 8) front = y;
    }
    const Area road = {view.x + view.w / 3, front - view.h / 8, view.w / 3, view.h / 8};
    const Tally asphalt = TallyOutside(p, road, cover, LooksLikeRoad);
    if (asphalt.seen < kRoadShare * asphalt.of)
        return ::testing::AssertionFailure() << "the area before the car (rows " << road.y << " to "
                                             << road.y + road.h - 1 << ") shows " << asphalt.seen
                                             << " road pixels of " << asphalt.of;
    return ::testing::AssertionSuccess();
}

bool TwinDrawnNear(const RaceState &state, const CarState &car, bool split) {
    for (const CarState &other : state.car) {
        if (other.index == car.index || other.file != car.file) continue;
        if (!split && (other.band == 1 || other.band == 2)) return true;
        if (split && std::abs(other.segment - car.segment) <= kTwinSegments) return true;
    }
    return false;
}

::testing::AssertionResult ViewFollowsItsCar(const kvtext::Picture &p, Area view, const RaceState &state,
                                             const CarState &car, Area cover, bool steady) {
    if (p.width == 0) return ::testing::AssertionFailure() << "no picture";
    const uint32_t body = kvart::CarColour(car.file);
    auto is_body = [body](uint32_t rgba) { return LooksLikeBody(rgba, body); };
    const Area lower = {view.x + view.w * 5 / 16, view.y + view.h / 2, view.w * 3 / 8, view.h / 2};
    const bool twin = TwinDrawnNear(state, car, view.h < p.height);
    if (car.in_car) {
        // Its own car would lie right before the camera: its paint's full
        // colour (the lamps and lining of a tunnel it looks up into share
        // the hue of some paints, greyed).
        const int32_t seen = TallyOutside(p, lower, cover, [body](uint32_t rgba) {
                                 return LooksLikeNearBody(rgba, body);
                             }).seen;
        // (Course 7's lit start objects, of many colours, stand before the
        // grid.)
        const bool start_objects = state.course == 7 && car.lap == 0;
        if (!twin && !start_objects && seen >= kCarPixels / 3)
            return ::testing::AssertionFailure() << "the in-car view shows its own car: " << seen
                                                 << " pixels of the colour of file " << car.file;
        return ::testing::AssertionSuccess();
    }
    if (view.h < p.height) {
        // A split screen's half: its car smaller, its colour in the lower
        // middle. (The start signal's strip over the seam may lie over the
        // upper view's last rows across the middle, where the 240-line
        // picture's half keeps only its car's roof: a car there is not
        // read.)
        const int32_t seen = TallyOutside(p, lower, cover, is_body).seen;
        const int bottom = view.y + view.h;
        if (cover.y <= bottom - kRoofRows && cover.y + cover.h >= bottom && cover.x <= lower.x + lower.w / 8 &&
            cover.x + cover.w >= lower.x + lower.w * 7 / 8)
            return ::testing::AssertionSuccess() << "the view's last rows lie under the cover";
        if (seen < kCarPixels * view.w * view.h / (320 * 256))
            return ::testing::AssertionFailure() << "the lower middle shows " << seen << " pixels of car " << car.index
                                                 << "'s colour (file " << car.file << ")";
        return ::testing::AssertionSuccess();
    }
    // The whole car's halves compared where the car stands whole above the
    // bottom (the 240-line picture cuts off more of its back).
    if (!twin && steady && view.h >= 256) return ChaseCarShowsWhole(p, view, car);
    // A twin near, or a 240-line view: the followed car's rows near the
    // view's bottom (the HUD's steering meter lies over the lowest of them)
    // in its colour, from its first such row to its last, which lies in
    // the view's last rows. (Its own dark parts, the cabin and the lamps'
    // housings across its back, and a car between it and the camera may
    // lie over its middle rows, leaving its colour only at their sides; its
    // dark underside and shadow, over a crest, its lowest rows.)
    const int bottom = std::min(view.y + view.h, p.height);
    int first = -1, last = -1;
    for (int y = bottom - kChaseCarRows - kMeterRows; y < bottom; ++y)
        if (TallyOutside(p, {lower.x, y, lower.w, 1}, cover, is_body).seen >= 8) {
            if (first < 0) first = y;
            last = y;
        }
    const int rows = first < 0 ? 0 : last - first + 1;
    if (rows < kChaseCarRows * 3 / 4 || last < bottom - kChaseCarRows)
        return ::testing::AssertionFailure() << "car " << car.index << "'s colour (file " << car.file
                                             << ") runs over " << rows << " rows near the bottom of the lower middle"
                                             << (first < 0 ? "" : ", from row " + std::to_string(first) + " to " +
                                                                       std::to_string(last))
                                             << (twin ? " (a car of the same file drawn near)" : "");
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult AboveTheRoadShows(const kvtext::Picture &p, Area view, bool tunnel) {
    if (p.width == 0) return ::testing::AssertionFailure() << "no picture";
    const Area above = {view.x + view.w / 3, view.y + view.h / 16, view.w / 3, view.h / 16};
    const Tally sky = TallyOutside(p, above, {}, LooksLikeSky);
    if (!tunnel) {
        if (sky.seen < kSkyShare * sky.of)
            return ::testing::AssertionFailure() << "above the road " << sky.seen << " sky pixels of " << sky.of;
        return ::testing::AssertionSuccess() << sky.seen << " sky pixels of " << sky.of;
    }
    const Tally lining = TallyOutside(p, above, {}, LooksLikeTunnel);
    const Tally black = TallyOutside(p, above, {}, [](uint32_t rgba) { return ToHsv(rgba).v < kBlack; });
    if (lining.seen < kTunnelShare * lining.of || black.seen > kBlackShare * black.of)
        return ::testing::AssertionFailure() << "above the road in a tunnel " << lining.seen << " pixels of its lining, "
                                             << black.seen << " black and " << sky.seen << " of the sky, of "
                                             << lining.of;
    return ::testing::AssertionSuccess() << lining.seen << " pixels of the lining of " << lining.of;
}

::testing::AssertionResult ChaseCarShowsWhole(const kvtext::Picture &p, Area view, const CarState &car) {
    if (p.width == 0) return ::testing::AssertionFailure() << "no picture";
    const uint32_t body = kvart::CarColour(car.file);
    auto is_body = [body](uint32_t rgba) { return LooksLikeBody(rgba, body); };
    // The car's rows: from its roof's first row in the lower middle down to
    // the view's bottom, which the boot reaches.
    const Area lower = {view.x + view.w * 5 / 16, view.y + view.h / 2, view.w * 3 / 8, view.h / 2};
    const int bottom = std::min(view.y + view.h, p.height);
    int top = bottom;
    for (int y = lower.y; y < bottom && top == bottom; ++y)
        if (TallyOutside(p, {lower.x, y, lower.w, 1}, {}, is_body).seen >= 8) top = y;
    if (bottom - top < kChaseCarRows)
        return ::testing::AssertionFailure() << "the car's colour begins at row " << top << ", less than "
                                             << kChaseCarRows << " rows above the view's bottom";
    // Its columns: the first and last of its colour in those rows.
    int left = view.x + view.w, right = view.x - 1;
    for (int y = top; y < bottom; ++y)
        for (int x = std::max(view.x, 0); x < view.x + view.w && x < p.width; ++x)
            if (is_body(p.pixels[(size_t)(y * p.width + x)])) left = std::min(left, x), right = std::max(right, x);
    const int middle = (top + bottom) / 2, width = right - left + 1;
    const int32_t upper = TallyOutside(p, {left, top, width, middle - top}, {}, is_body).seen;
    const int32_t nearer = TallyOutside(p, {left, middle, width, bottom - middle}, {}, is_body).seen;
    if (nearer * kChaseHalves < upper)
        return ::testing::AssertionFailure() << "the car (rows " << top << " to " << bottom - 1 << ", columns " << left
                                             << " to " << right << ") shows its colour on " << upper
                                             << " pixels of its far half and " << nearer << " of its near half";
    return ::testing::AssertionSuccess() << upper << " and " << nearer << " pixels";
}

::testing::AssertionResult ShowsACar(const kvtext::Picture &p, Area a, const RaceState &state) {
    std::string counts;
    for (const CarState &car : state.car) {
        const int32_t seen = CountBody(p, a, kvart::CarColour(car.file));
        if (seen >= kCarPixels / 3) return ::testing::AssertionSuccess();
        counts += " " + std::to_string(seen);
    }
    return ::testing::AssertionFailure() << "no car's colour shows; pixels per car:" << counts;
}

namespace {

// A lamp's red on its black housing: the lamp adds only red, so green and
// blue stay nearly 0 (the kerbs', posts' and panels' reds keep some).
bool LooksLikeLamp(uint32_t rgba) {
    const uint32_t r = rgba & 0xFF, g = rgba >> 8 & 0xFF, b = rgba >> 16 & 0xFF;
    return r >= 150 && g <= 8 && b <= 8;
}
constexpr int32_t kLampPixels = 20, kStrayLampPixels = 2;

std::string Hex(uint32_t colour) {
    char text[16];
    snprintf(text, sizeof text, "0x%06X", (unsigned)colour);
    return text;
}

} // namespace

::testing::AssertionResult TailLampsShow(const kvtext::Picture &p, Area view, const RaceState &state, Area cover) {
    if (p.width == 0) return ::testing::AssertionFailure() << "no picture";
    bool lit = false;
    std::string cars;
    for (const CarState &car : state.car) {
        if (car.band != 1) continue;
        lit = lit || state.lamps == 1 || car.braking;
        cars += " " + std::to_string(car.index) + (car.braking ? " (braking)" : "");
    }
    const int32_t seen = TallyOutside(p, view, cover, LooksLikeLamp).seen;
    if (lit && seen < kLampPixels)
        return ::testing::AssertionFailure() << "near cars" << cars << " with their lamps lit (course lamps "
                                             << state.lamps << "), but only " << seen << " lamp pixels";
    if (!lit && seen > kStrayLampPixels)
        return ::testing::AssertionFailure() << seen << " lamp pixels, but no near car's lamps are lit (near:" << cars
                                             << "; course lamps " << state.lamps << ")";
    return ::testing::AssertionSuccess() << seen << " lamp pixels";
}

Area LampsArea(const kvtext::Picture &p, Area view) {
    int x0 = view.x + view.w, y0 = view.y + view.h, x1 = view.x - 1, y1 = view.y - 1;
    for (int y = std::max(view.y, 0); y < view.y + view.h && y < p.height; ++y)
        for (int x = std::max(view.x, 0); x < view.x + view.w && x < p.width; ++x)
            if (LooksLikeLamp(p.pixels[(size_t)(y * p.width + x)]))
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    if (x1 < x0) return {};
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

::testing::AssertionResult NumberPlateShows(const kvtext::Picture &p, Area boot, int32_t file) {
    if (p.width == 0) return ::testing::AssertionFailure() << "no picture";
    const uint32_t plate = kvart::CarPlateColour(file);
    const int32_t seen = CountBody(p, boot, plate);
    if (seen < 500)
        return ::testing::AssertionFailure() << "number " << kvart::CarNumber(file) << "'s plate (" << Hex(plate)
                                             << "): " << seen << " pixels";
    for (uint32_t other : {kvart::CYAN_PLATE, kvart::BLUE_PLATE, kvart::GREEN_PLATE}) {
        const int32_t wrong = other == plate ? 0 : CountBody(p, boot, other);
        if (wrong * 8 > seen)
            return ::testing::AssertionFailure() << "number " << kvart::CarNumber(file) << ": the plate of "
                                                 << Hex(other) << " shows (" << wrong << " pixels, its own " << seen
                                                 << ")";
    }
    // The white of the number between the plate's first and last rows.
    int top = boot.y + boot.h, bottom = boot.y;
    for (int y = boot.y; y < boot.y + boot.h && y < p.height; ++y)
        for (int x = boot.x; x < boot.x + boot.w && x < p.width; ++x)
            if (LooksLikeBody(p.pixels[(size_t)(y * p.width + x)], plate)) top = std::min(top, y), bottom = y;
    const int32_t white = TallyOutside(p, {boot.x, top, boot.w, bottom - top + 1}, {}, [](uint32_t rgba) {
                              return (rgba & 0xFF) >= 200 && (rgba >> 8 & 0xFF) >= 200 && (rgba >> 16 & 0xFF) >= 200;
                          }).seen;
    if (white < 40) return ::testing::AssertionFailure() << "the number's white on its plate: " << white << " pixels";
    return ::testing::AssertionSuccess();
}

namespace {

// A pixel of a shell's mark (r, g, b bytes) as lights and fog leave it.
bool LooksLikeMark(uint32_t rgba, uint32_t mark) {
    const Hsv c = ToHsv(rgba), m = ToHsv(mark);
    return c.s > 0.4 && c.v > 60 && HueApart(c.h, m.h) < 10;
}

// The mark pixels that show a band in use, and the most a band not in use
// may leave (a stray pixel of the course's greens).
constexpr int32_t kMarkPixels = 6, kStrayMarkPixels = 2;

} // namespace

::testing::AssertionResult ShowsBands(const kvtext::Picture &p, Area view, const RaceState &state, bool mirror) {
    if (p.width == 0) return ::testing::AssertionFailure() << "no picture";
    bool used[4] = {false, false, false, false};
    for (const CarState &car : state.car) {
        const int32_t band = mirror ? car.mirror_band : car.band;
        if (band >= 0 && band <= 3) used[band] = true;
    }
    if (state.car.empty() || state.car[0].band < 0) return ::testing::AssertionFailure() << "the state has no bands";
    const uint32_t marks[2] = {kvart::MID_MARK, kvart::FAR_MARK};
    const char *names[2] = {"mid", "far"};
    int32_t seen[2];
    for (int k = 0; k < 2; ++k) {
        const uint32_t mark = marks[k];
        seen[k] = TallyOutside(p, view, {}, [mark](uint32_t c) { return LooksLikeMark(c, mark); }).seen;
        if (!used[k + 2] && seen[k] > kStrayMarkPixels)
            return ::testing::AssertionFailure() << "no car is in the " << names[k] << " band and its mark shows on "
                                                 << seen[k] << " pixels";
    }
    // A car of a band may stand outside the view's sides: one band in use
    // shows.
    if ((used[2] || used[3]) && !(used[2] && seen[0] >= kMarkPixels) && !(used[3] && seen[1] >= kMarkPixels))
        return ::testing::AssertionFailure() << "the bands in use (mid " << used[2] << ", far " << used[3]
                                             << ") show their marks on " << seen[0] << " and " << seen[1]
                                             << " pixels";
    // The viewed car near: its body without a shell's mark in the lower
    // middle.
    if (!mirror && state.car[0].band == 1) {
        const Area lower = {view.x + view.w * 5 / 16, view.y + view.h / 2, view.w * 3 / 8, view.h / 2};
        const int32_t body = CountBody(p, lower, kvart::CarColour(state.car[0].file));
        int32_t marked = 0;
        for (uint32_t mark : marks)
            marked += TallyOutside(p, lower, {}, [mark](uint32_t c) { return LooksLikeMark(c, mark); }).seen;
        if (body < kCarPixels || marked > kStrayMarkPixels)
            return ::testing::AssertionFailure() << "the viewed car is near: its colour shows on " << body
                                                 << " pixels of the lower middle, a shell's mark on " << marked;
    }
    return ::testing::AssertionSuccess();
}

namespace {

// The start signal's timing: its first count, the counts of a second and of
// the whole signal, and the frame of a second from which the grand prix's
// bar grows in the countdown.
struct SignalTiming {
    int32_t first, second, frames, bar_start;
};
SignalTiming Timing(int32_t release) {
    return release == 1 ? SignalTiming{90, 30, 210, 12} : SignalTiming{75, 25, 175, 7};
}

// The single view's signal: the board at (96, 0), 128 x 76, its lamps' row
// 57 lines lower, ten lamps of 8 from x 120.
constexpr int32_t kBoardX = 96, kBoardW = 128, kBoardH = 76, kLampRowY = 57, kLampX = 120, kLamps = 10;
// A lamp's lit glass (a disc of 6 across), and what shows of one of the
// grand prix's bar's odd pieces: its band of 6 x 8 pixels. The numeral of
// the countdown at x 154, 12 x 16.
constexpr int32_t kGlassPixels = 32, kBandPixels = 48, kNumeralX = 154, kNumeralW = 12;

// The grand prix's bar of pieces 0 to `last` (at most 16 pieces), piece k
// at x 120 + 5 k, the even ones 14 wide, the odd ones 8 from 2 further on:
// its odd pieces, and the column after it.
int32_t OddPieces(int32_t last) { return last < 0 ? 0 : (std::min(last, 15) + 1) / 2; }
int32_t BarEnd(int32_t last) {
    last = std::min(last, 15);
    return last < 0 ? kLampX : kLampX + 5 * (last - last % 2) + 14;
}

} // namespace

Area StartSignalArea(const RaceState &state, int32_t release) {
    const SignalTiming t = Timing(release);
    if (state.kind < 0 || state.phase < 1 || state.start < t.first - 1 || state.start > t.first + t.frames) return {};
    // A frame earlier, so that the last second's rising board (closing
    // strip) is taken at its lowest (widest).
    const int32_t into = std::max(0, state.start - t.first - 1);
    if (state.kind == 2 || state.kind == 3) {
        // The split screen's strip closes towards its middle in the last
        // second, giving back the rows above and below it (the upper view's
        // car stands there on the grid).
        const int32_t strip = into / t.second >= 6 ? (t.second - into % t.second) * 24 / t.second : 24;
        return {112, (release == 1 ? 56 : 64) + 52 + (24 - strip) / 2, 96, strip};
    }
    const int32_t top = into / t.second >= 6 ? -128 * (into % t.second) / t.second : 0;
    return {kBoardX, std::max(top, 0), kBoardW, std::max(0, top + kBoardH)};
}

::testing::AssertionResult StartSignalShows(const kvtext::Picture &p, const RaceState &state, int32_t release) {
    if (p.width == 0) return ::testing::AssertionFailure() << "no picture";
    const SignalTiming t = Timing(release);
    const int32_t into = state.start - t.first, second = into / t.second, r = state.start % t.second;
    // Clear of the changes' first and last frames (the capture's state may
    // be a frame from its picture): the lamps light in second 1, flash from
    // second 4, and the board rises in second 6.
    // The grand prix's bar grows anew in each second of its countdown.
    const bool bar = state.kind == 1 && second <= 3;
    const bool first = bar || second == 1 || second == 4, last = bar || second == 3 || second == 5;
    if (state.phase < 1 || into < 0 || second < 1 || second > 5 || (first && r < 2) || (last && r > t.second - 3))
        return ::testing::AssertionFailure() << "the state's count " << state.start << " (phase " << state.phase
                                             << ") is not well inside seconds 1 to 5 of the signal";
    // The board's face between its rim and its label.
    const Tally face = TallyOutside(p, {kBoardX + 4, 3, kBoardW - 8, 20}, {},
                                    [](uint32_t c) { return IsColour(c, kvpictures::kSignalFace); });
    if (face.seen < 0.9 * face.of)
        return ::testing::AssertionFailure() << "the signal's board shows " << face.seen << " pixels of its face of "
                                             << face.of;
    // The lamps: the six outer ones (the figures over some of them take the
    // lamps' colour) red in the countdown, then green or unlit as they
    // flash; the four middle ones unlit (the numeral or word in the middle
    // covers part of them).
    const Area outer[2] = {{kLampX, kLampRowY, 24, 16}, {kLampX + 56, kLampRowY, 24, 16}};
    const Area middle = {kLampX + 24, kLampRowY, 32, 16};
    auto count = [&](const Area *areas, int n, uint16_t colour) {
        int32_t seen = 0;
        for (int i = 0; i < n; ++i)
            seen += TallyOutside(p, areas[i], {}, [colour](uint32_t c) { return IsColour(c, colour); }).seen;
        return seen;
    };
    if (bar) {
        // The grand prix's countdown: its bar of pieces 0 to r - bar_start
        // over the lamps (a frame either way), each odd piece's green band
        // showing; past the bar the lamps as they are lit, the outer ones'
        // glass red and no more red over them (no digits, which the other
        // kinds draw there), the middle ones unlit under the numeral.
        const int32_t fewest = OddPieces(r - 1 - t.bar_start), most = OddPieces(r + 1 - t.bar_start);
        const int32_t end = BarEnd(r + 1 - t.bar_start), lamps_end = kLampX + 8 * kLamps;
        const Area under = {kLampX, kLampRowY, end - kLampX, 16}, past = {end, kLampRowY, lamps_end - end, 16};
        const int32_t green = count(&under, 1, kvpictures::kSignalGreen);
        if (green < kBandPixels * fewest || green > kBandPixels * most)
            return ::testing::AssertionFailure() << "second " << second << " of the signal, frame " << r
                                                 << ": the bar's x " << kLampX << " to " << end - 1 << " shows "
                                                 << green << " green pixels, the bands of " << fewest << " to "
                                                 << most << " odd pieces " << kBandPixels * fewest << " to "
                                                 << kBandPixels * most;
        int32_t outer_lamps = 0, middle_lamps = 0, red = 0, unlit = 0;
        for (int32_t j = 0; j < kLamps; ++j) {
            const Area lamp = {kLampX + 8 * j, kLampRowY, 8, 16};
            if (lamp.x < end) continue;
            const bool middle_lamp = j >= 3 && j <= 6;
            (middle_lamp ? middle_lamps : outer_lamps) += 1;
            if (middle_lamp) unlit += count(&lamp, 1, kvpictures::kSignalUnlit);
            else red += count(&lamp, 1, kvpictures::kSignalRed);
        }
        const Area numeral = {kNumeralX, kLampRowY, kNumeralW, 16};
        const int32_t numeral_red = numeral.x >= end ? count(&numeral, 1, kvpictures::kSignalRed) : -1;
        if (count(&past, 1, kvpictures::kSignalGreen) > 0 || red < kGlassPixels * outer_lamps * 4 / 5 ||
            red > kGlassPixels * outer_lamps || unlit < 20 * std::min(middle_lamps, 1) || numeral_red == 0)
            return ::testing::AssertionFailure()
                   << "second " << second << " of the signal, frame " << r << ": past the bar (x " << end
                   << " on) its " << outer_lamps << " outer lamps show " << red << " red pixels (their glass "
                   << kGlassPixels * outer_lamps << "), its " << middle_lamps << " middle ones " << unlit
                   << " unlit, the numeral " << numeral_red << " red (-1 under the bar) and "
                   << count(&past, 1, kvpictures::kSignalGreen) << " green";
        return ::testing::AssertionSuccess();
    }
    const int32_t red = count(outer, 2, kvpictures::kSignalRed);
    const int32_t green = count(outer, 2, kvpictures::kSignalGreen);
    const int32_t unlit = count(outer, 2, kvpictures::kSignalUnlit);
    const int32_t middle_unlit = count(&middle, 1, kvpictures::kSignalUnlit);
    const bool countdown = second <= 3;
    if ((countdown ? red : green + unlit) < 6 * 20 || (countdown ? green : red) > 0 || middle_unlit < 20)
        return ::testing::AssertionFailure() << "second " << second << " of the signal: the outer lamps show " << red
                                             << " red, " << green << " green and " << unlit
                                             << " unlit pixels, the middle ones " << middle_unlit << " unlit";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult DialShowsOneNeedle(const kvtext::Picture &p, Area dial, Area gear_window) {
    if (p.width == 0) return ::testing::AssertionFailure() << "no picture";
    int32_t seen = 0;
    for (int y = dial.y; y < dial.y + dial.h && y < p.height; ++y)
        for (int x = dial.x; x < dial.x + dial.w && x < p.width; ++x) {
            if (x >= gear_window.x && x < gear_window.x + gear_window.w && y >= gear_window.y &&
                y < gear_window.y + gear_window.h)
                continue;
            const Hsv c = ToHsv(p.pixels[(size_t)(y * p.width + x)]);
            seen += c.s > 0.5 && c.v > 60 && (c.h > 330 || c.h < 65) ? 1 : 0;
        }
    if (seen > kNeedlePixels)
        return ::testing::AssertionFailure() << "the dial shows " << seen << " pixels of the needle's colours, one needle "
                                             << "and the red ticks at most " << kNeedlePixels;
    return ::testing::AssertionSuccess();
}

Area MirrorArea(const RaceState &state) {
    const int32_t top = std::max(state.mirror, 0);
    return {98, top, 124, std::max(0, state.mirror + 28 - top)};
}

int32_t SegmentsBehind(const CarState &other, const CarState &car, int32_t lap_segments) {
    return ((other.segment - car.segment) % lap_segments + lap_segments) % lap_segments;
}

const CarState *CarBehind(const RaceState &state, const CarState &car, int32_t lap_segments) {
    const CarState *nearest = nullptr;
    for (const CarState &c : state.car)
        if (c.index != car.index && SegmentsBehind(c, car, lap_segments) > 0 &&
            (!nearest || SegmentsBehind(c, car, lap_segments) < SegmentsBehind(*nearest, car, lap_segments)))
            nearest = &c;
    return nearest;
}

// The start gate's least: its beam and posts from a few thousand units.
constexpr int32_t kStartObjectPixels = 200;

::testing::AssertionResult StartObjectShows(const kvtext::Picture &p, Area view, const RaceState &state) {
    if (p.width == 0) return ::testing::AssertionFailure() << "no picture";
    // Flat quads: the colour as the 15-bit frame keeps it, its channels'
    // top five bits.
    auto seen = [&](uint32_t rgb) {
        return TallyOutside(p, view, {}, [rgb](uint32_t rgba) { return ((rgba ^ rgb) & 0xF8F8F8) == 0; }).seen;
    };
    const bool keyed = state.kind == 1 && state.intro_kind == 1 && state.intro_step < state.intro_end;
    const int32_t tower = seen(kvart::START_TOWER);
    std::ostringstream said;
    said << "intro " << state.intro_kind << " at " << state.intro_step << " of " << state.intro_end << ", team "
         << state.team << ", course class " << state.course_class << ": gates";
    int32_t own = 0, others = 0;
    for (int32_t team = 0; team < 4; ++team) {
        const int32_t n = seen(kvart::StartGateColour(team));
        said << " " << n;
        (team == state.team ? own : others) += n;
    }
    said << ", tower " << tower;
    const bool ok = keyed ? own >= kStartObjectPixels && others == 0 && (tower > 0) == (state.course_class == 7)
                          : own + others + tower == 0;
    return (ok ? ::testing::AssertionSuccess() : ::testing::AssertionFailure()) << said.str();
}

::testing::AssertionResult MirrorShows(const kvtext::Picture &p, Area mirror, const CarState &behind) {
    const int32_t seen = CountBody(p, mirror, kvart::CarColour(behind.file));
    if (seen < kMirrorCarPixels)
        return ::testing::AssertionFailure() << "the mirror shows " << seen << " pixels of the colour of car "
                                             << behind.index << " (file " << behind.file << ")";
    return ::testing::AssertionSuccess();
}

} // namespace kvrace

namespace kvrace {

std::string HudTime(int32_t ms) {
    if (ms < 0) return "-'--\"---";
    char text[16];
    snprintf(text, sizeof text, "%d'%02d\"%03d", (int)(ms / 60000 % 10), (int)(ms / 1000 % 60), (int)(ms % 1000));
    return text;
}

namespace {

// The picture's part a x, y, w, h.
kvtext::Picture Crop(const kvtext::Picture &p, Area a) {
    kvtext::Picture c{a.w, a.h, std::vector<uint32_t>((size_t)(a.w * a.h), 0)};
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x)
            if (a.x + x < p.width && a.y + y < p.height)
                c.pixels[(size_t)(y * a.w + x)] = p.pixels[(size_t)((a.y + y) * p.width + a.x + x)];
    return c;
}

// What the part reads in the font, its lines' texts without blanks, joined
// by `joint`.
std::string ReadArea(const kvtext::Picture &p, Area a, const kvtext::Font &font, const char *joint = "/") {
    std::string text;
    for (const kvtext::Line &l : kvtext::ReadLines(Crop(p, a), font)) {
        if (!text.empty()) text += joint;
        for (char ch : l.text)
            if (ch != ' ') text += ch;
    }
    return text;
}

// The pause panel as the game lays it out: the header and the rows, a row
// every 10 lines from line 106, each word a line and a column in from its
// sprite's top left, in the sprites' column (no wider than the widest
// word); the cursor left of the chosen row; the panel's grid around them.
constexpr Area kPausePanel = {112, 86, 97, 49}, kPauseColumn = {144, 92, 32, 42};
constexpr int kPauseWordX = 145, kPauseHeaderY = 93, kPauseCursorX = 136;
int PauseRowY(int row) { return 106 + 10 * row; }

// Text at a place, as "TEXT@x,y".
std::string Placed(const std::string &text, int x, int y) {
    return text + "@" + std::to_string(x) + "," + std::to_string(y);
}

// The lines the font reads in the part, placed in the picture; only those
// with a letter when `words` (the label font's marks, dots and dashes, also
// read in a race's picture behind the panel).
std::vector<std::string> PlacedLines(const kvtext::Picture &p, Area a, const kvtext::Font &font, bool words) {
    std::vector<std::string> placed;
    for (const kvtext::Line &l : kvtext::ReadLines(Crop(p, a), font))
        if (!words || std::any_of(l.text.begin(), l.text.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
            placed.push_back(Placed(l.text, a.x + l.x, a.y + l.y));
    return placed;
}

std::string Listed(const std::vector<std::string> &items) {
    std::string list;
    for (const std::string &item : items) list += (list.empty() ? "" : " ") + item;
    return "{" + list + "}";
}

} // namespace

::testing::AssertionResult PausePanelShows(const kvtext::Picture &p, const RaceState &state) {
    if (p.width == 0) return ::testing::AssertionFailure() << "no picture";
    std::vector<std::string> words, cursor;
    // A time attack paused while it shows a split time: the time's box,
    // drawn mid-screen over the panel, hides the header.
    const bool split_shown = state.kind == 0 && state.phase >= 1 && state.phase <= 3 && state.split > 0;
    if (state.paused) {
        const int last = state.kind == 1 ? 1 : 2;
        if (!split_shown) words.push_back(Placed(kvpictures::kPauseWords[0], kPauseWordX, kPauseHeaderY));
        for (int row = 0; row <= last; ++row)
            words.push_back(
                Placed(kvpictures::kPauseWords[row == last ? 3 : row + 1], kPauseWordX, PauseRowY(row) + 1));
        cursor.push_back(Placed(">", kPauseCursorX, PauseRowY(state.pause_row)));
    }
    // The panel is half transparent: what reads between its rows is the
    // picture behind it (a wall's bricks, a pole), not a word of the panel;
    // so is what reads under the split time's box.
    std::vector<std::string> shown;
    for (const std::string &line : PlacedLines(p, kPauseColumn, kvfonts::LabelFont(), true)) {
        const int y = atoi(line.c_str() + line.find(',') + 1);
        const bool header = y == kPauseHeaderY && !split_shown;
        if (header || (y > PauseRowY(0) && (y - PauseRowY(0) - 1) % 10 == 0)) shown.push_back(line);
    }
    if (shown != words)
        return ::testing::AssertionFailure() << "the pause panel's words read " << Listed(shown) << ", the race has "
                                             << Listed(words);
    const std::vector<std::string> cursors = PlacedLines(p, kPausePanel, kvpictures::PauseCursorFont(), false);
    if (cursors != cursor)
        return ::testing::AssertionFailure() << "the pause panel's cursor reads " << Listed(cursors)
                                             << ", the race has " << Listed(cursor);
    // The red halves of the outer columns' top and bottom cells, clear of
    // the words: half the panel's red (255, 32, 32) and half the picture
    // behind. Solid red at all four means the chevrons were blended over
    // what earlier frames left, frame after frame (one over something red
    // behind the panel, a striped pole, is solid red too).
    const int spots[][2] = {{116, 99}, {180, 99}, {116, 131}, {180, 131}};
    int solid = 0;
    std::string seen;
    for (const auto &s : spots) {
        if (!state.paused || s[1] >= p.height) break;
        const uint32_t rgba = p.pixels[(size_t)(s[1] * p.width + s[0])];
        const int r = rgba & 0xFF, g = rgba >> 8 & 0xFF, b = rgba >> 16 & 0xFF;
        solid += r >= 231 && g <= 56 && b <= 56;
        seen += " (" + std::to_string(r) + ", " + std::to_string(g) + ", " + std::to_string(b) + ")";
    }
    if (solid == 4)
        return ::testing::AssertionFailure() << "the pause panel's chevrons are solid red at the outer cells:" << seen
                                             << ", not blended with the picture behind them";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult HudShows(const kvtext::Picture &p, const RaceState &state, const CarState &car,
                                    int32_t release) {
    if (p.width == 0) return ::testing::AssertionFailure() << "no picture";
    const bool japan = release == 1;
    // The lap list from (231, 44), a row every 10 lines: each lap's number
    // and time, the laps not yet run marked as not set; the best lap at
    // (231, 28) after its mark. Each row is read in its own band of lines
    // (the Japanese layout's panel leaves the sky showing between the best
    // lap and the list).
    const int32_t laps = std::min<int32_t>(state.laps, (int32_t)state.lap_times.size());
    std::string want = "B" + HudTime(state.best_lap);
    // (The rows' neighbours' marks reach into a row's band: marks before
    // its first letter or after its time's last digit are theirs.)
    auto own = [](std::string row) {
        row.erase(0, std::min(row.size(), row.find_first_not_of("'\"/")));
        row.erase(std::min(row.size(), row.find_last_not_of("'\"/") + 1));
        return row;
    };
    std::string list = own(ReadArea(p, {226, 28, 94, 10}, kvfonts::HudTimeFont()));
    int32_t run = 0;
    for (int32_t i = 0; i < laps; ++i) {
        want += "/" + std::to_string(i + 1) + HudTime(state.lap_times[(size_t)i]);
        list += "/" + own(ReadArea(p, {226, 44 + 10 * i, 94, 10}, kvfonts::HudTimeFont()));
        run += state.lap_times[(size_t)i] >= 0 ? 1 : 0;
    }
    if (list != want)
        return ::testing::AssertionFailure() << "the lap list reads \"" << list << "\", the race holds \"" << want
                                             << "\"";
    // The lap under way is the last one timed (a lap begun this very frame
    // is timed from the next: its time still unset).
    const bool begun_now = car.lap >= 1 && car.lap <= laps && run == car.lap - 1 &&
                           state.lap_times[(size_t)(car.lap - 1)] < 0;
    if (run != std::min(car.lap, laps) && !begun_now)
        return ::testing::AssertionFailure() << run << " laps timed in the lap list, the car is on lap " << car.lap;
    // The speed (km/h shown: the record's speed x 10 / 73, three digits)
    // at (262, 230) and the gear at (290, 220), 16 lines higher in the
    // Japanese layout; both as the frame began (the time attack draws its
    // HUD before the cars move).
    char speed[8];
    snprintf(speed, sizeof speed, "%03d", (int)(std::max(0, car.start_speed * 10 / 73) % 1000));
    const std::string shown = ReadArea(p, {258, japan ? 210 : 226, 32, 24}, kvfonts::HudDigitFont());
    if (shown != speed)
        return ::testing::AssertionFailure() << "the speed reads \"" << shown << "\", the car's record " << speed;
    const std::string gear = ReadArea(p, {286, japan ? 200 : 216, 20, 20}, kvfonts::HudGearFont());
    if (gear != std::to_string((car.start_gear % 10 + 10) % 10))
        return ::testing::AssertionFailure() << "the gear reads \"" << gear << "\", the car's record "
                                             << car.start_gear;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult PlaceShows(const kvtext::Picture &p, int32_t top, int32_t place, int32_t cars) {
    // The place and the slash at (12, 26) and (32, 26) of the view, the
    // number of cars lower, at (44, 32).
    const std::string shown = ReadArea(p, {10, top + 24, 52, 28}, kvfonts::HudPlaceFont(), "");
    const std::string want = std::to_string(place + 1) + "/" + std::to_string(cars);
    if (shown != want)
        return ::testing::AssertionFailure() << "the place reads \"" << shown << "\", the race has \"" << want << "\"";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult SplitHudShows(const kvtext::Picture &p, const RaceState &state, int32_t half,
                                         int32_t release) {
    if (p.width == 0) return ::testing::AssertionFailure() << "no picture";
    if (half < 0 || half > 1 || state.car.size() < 2) return ::testing::AssertionFailure() << "no car for the half";
    const CarState &car = state.car[(size_t)half];
    const bool japan = release == 1;
    const int top = half * (japan ? 120 : 128);
    const ::testing::AssertionResult place = PlaceShows(p, top, car.place, 2);
    if (!place) return ::testing::AssertionFailure() << "car " << car.index << ": " << place.message();
    // The lap counter: the lap under way (1 before the line) and the laps,
    // its digits (the start's banner overhead, drawn behind the HUD, reads
    // as marks beside them).
    std::string laps = ReadArea(p, {276, top + 10, 40, 16}, kvfonts::HudTimeFont());
    laps.erase(std::remove_if(laps.begin(), laps.end(), [](char c) { return c < '0' || c > '9'; }), laps.end());
    if (laps != std::to_string(std::max(1, car.lap)) + std::to_string(state.laps))
        return ::testing::AssertionFailure() << "the lap counter reads \"" << laps << "\", car " << car.index
                                             << " is on lap " << car.lap << " of " << state.laps;
    // The speed at (252, 88) and the gear at (296, 74) in the upper half,
    // (252, 216) and (290, 202) in the lower one (16 lines higher in the
    // Japanese layout's lower half, 8 in its upper one). The split screen
    // draws its HUD after the cars have moved: the frame's own speed and
    // gear.
    const int base = half == 0 ? (japan ? 96 : 104) : (japan ? 216 : 232);
    char speed[8];
    snprintf(speed, sizeof speed, "%03d", (int)(std::max(0, car.speed * 10 / 73) % 1000));
    const std::string shown = ReadArea(p, {248, base - 18, 32, 20}, kvfonts::HudDigitFont());
    if (shown != speed)
        return ::testing::AssertionFailure() << "the speed reads \"" << shown << "\", car " << car.index << "'s record "
                                             << speed;
    const std::string gear = ReadArea(p, {(half == 0 ? 296 : 290) - 2, base - 32, 16, 20}, kvfonts::HudGearFont());
    if (gear != std::to_string((car.gear % 10 + 10) % 10))
        return ::testing::AssertionFailure() << "the gear reads \"" << gear << "\", car " << car.index
                                             << "'s record " << car.gear;
    return ::testing::AssertionSuccess();
}

} // namespace kvrace
