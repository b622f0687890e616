// The rules the race checks read a picture by (tests/race_picture.h), on
// pictures rebuilt from the situations of captures that they misread.
#include <gtest/gtest.h>

#include <stdint.h>

#include "game_course_art.h"
#include "race_picture.h"
#include "text_reader.h"

namespace {

// r, g, b bytes (red in the low byte) scaled by `light` (lights scale a
// colour's channels alike).
uint32_t Lit(uint32_t rgb, double light) {
    uint32_t out = 0;
    for (int i = 0; i < 3; ++i) {
        const double c = (double)(rgb >> (8 * i) & 0xFF) * light;
        out |= (uint32_t)(c > 255 ? 255 : c) << (8 * i);
    }
    return out | 0xFF000000u;
}
uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16 | 0xFF000000u; }

// The tunnels' lining as a picture shows it: the roof's lamp (its texel
// and as the roof's shading left it in an in-car view looking up into a
// tunnel), the roof's concrete and seams, the walls' tiles and grout.
const uint32_t kLining[] = {Rgb(255, 232, 170), Rgb(173, 156, 115), Rgb(99, 90, 66),  Rgb(154, 136, 114),
                            Rgb(105, 92, 78),   Rgb(200, 184, 156), Rgb(120, 108, 92)};

// Every paint near the camera, lit brightly or dimly, is its car's; the
// tunnels' lining, bright or dim, is no near car's paint, though it shares
// the hue of the orange and the yellow ones (and passes for their colour
// as lights and fog leave a far car's).
TEST(RacePicture, ANearCarsPaintIsToldFromTheTunnelsLining) {
    for (int32_t file = 0; file < 5; ++file) {
        const uint32_t paint = kvart::CarColour(file);
        for (double light : {1.0, 0.6, 0.3}) {
            EXPECT_TRUE(kvrace::LooksLikeNearBody(Lit(paint, light), paint)) << file << " lit " << light;
            EXPECT_TRUE(kvrace::LooksLikeBody(Lit(paint, light), paint)) << file << " lit " << light;
        }
        for (uint32_t lining : kLining)
            for (double light : {1.0, 0.5})
                EXPECT_FALSE(kvrace::LooksLikeNearBody(Lit(lining, light), paint))
                    << file << ": lining " << std::hex << lining << " lit " << light;
    }
}

// An in-car view in a tunnel looking up at its roof: the lower middle full
// of the roof's lamps, whose warm grey has the hue of the yellow paint.
// The view shows no car of its own; the same view with the car's back
// drawn before the camera does.
TEST(RacePicture, AnInCarViewLookingUpIntoATunnelShowsNoCarOfItsOwn) {
    const int32_t yellow = 178;   // the yellow paint (0x10B8E8)
    ASSERT_EQ(kvart::CarColour(yellow), 0x10B8E8u);
    kvrace::RaceState state;
    state.kind = 1;
    state.phase = 2;
    state.course = 0;
    state.cars = 2;
    kvrace::CarState own;
    own.index = 0, own.file = yellow, own.in_car = 1, own.lap = 1, own.segment = 291, own.band = 0;
    kvrace::CarState other = own;
    other.index = 1, other.file = 298, other.in_car = 0, other.segment = 552;
    state.car = {own, other};
    kvtext::Picture p{320, 256, std::vector<uint32_t>(320 * 256, Rgb(64, 56, 48))};
    // The roof's panels and their lamps in rows across the view, dimmer as
    // they go up.
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 320; ++x) {
            const bool lamp = (y / 16) % 2 == 0 && x >= 40 && x < 200;
            p.pixels[(size_t)(y * 320 + x)] = lamp ? (y >= 200 ? Rgb(173, 156, 115) : Rgb(99, 90, 66))
                                                   : Rgb(105, 92, 78);
        }
    const kvrace::Area view = {0, 0, 320, 256};
    ASSERT_GT(kvrace::CountBody(p, {100, 128, 120, 128}, kvart::CarColour(yellow)), 1000);
    EXPECT_TRUE(kvrace::ViewFollowsItsCar(p, view, state, state.car[0]));
    // The car's back drawn before the camera, dimly lit.
    for (int y = 220; y < 240; ++y)
        for (int x = 130; x < 190; ++x) p.pixels[(size_t)(y * 320 + x)] = Lit(kvart::CarColour(yellow), 0.4);
    const ::testing::AssertionResult shown = kvrace::ViewFollowsItsCar(p, view, state, state.car[0]);
    EXPECT_FALSE(shown);
    EXPECT_NE(std::string(shown.message()).find("shows its own car"), std::string::npos) << shown.message();
}

} // namespace

namespace {

// The split screen of the 240-line picture on the grid, the upper view
// following car 0 (yellow) from behind, the lower one car 1 (pink) from
// inside: the upper view keeps only the roofs of the two cars in its last
// rows, car 0's in the middle, and the start signal's strip (96 x 24 over
// the seam at row 120) lies over them, closing towards its middle in the
// signal's last second (frames 270 to 299 at 60 Hz).
kvtext::Picture SplitGrid(const kvrace::RaceState &state, bool roof) {
    kvtext::Picture p{320, 240, std::vector<uint32_t>(320 * 240, Rgb(100, 100, 100))};
    auto fill = [&](kvrace::Area a, uint32_t c) {
        for (int y = a.y; y < a.y + a.h; ++y)
            for (int x = a.x; x < a.x + a.w; ++x) p.pixels[(size_t)(y * 320 + x)] = c;
    };
    fill({47, 105, 68, 15}, Rgb(240, 80, 152));          // car 1's roof
    if (roof) fill({115, 109, 86, 11}, Rgb(206, 165, 8));  // car 0's
    fill(kvrace::StartSignalArea(state, 1), Rgb(0, 200, 0));
    return p;
}

TEST(RacePicture, TheSplitScreensSignalStripLeavesTheUpperCarAsItCloses) {
    kvrace::RaceState state;
    state.job_mode = 1, state.job_state = 38;
    state.kind = 2, state.phase = 2, state.cars = 2, state.course = 0;
    kvrace::CarState car0, car1;
    car0.index = 0, car0.file = 397, car0.segment = 42, car0.band = 1;
    car1.index = 1, car1.file = 357, car1.in_car = 1, car1.segment = 42;
    state.car = {car0, car1};
    ASSERT_EQ(kvart::CarColour(397), 0x10B8E8u);
    // The strip as the game draws it (a frame earlier, the wider): whole
    // before the last second, then (30 - r) x 24 / 30 rows high about the
    // seam, r the frame of the second.
    struct Strip {
        int32_t start;
        kvrace::Area area;
    };
    for (const Strip &s : {Strip{268, {112, 108, 96, 24}}, Strip{271, {112, 108, 96, 24}},
                           Strip{288, {112, 115, 96, 10}}, Strip{299, {112, 119, 96, 1}},
                           Strip{302, {0, 0, 0, 0}}}) {
        state.start = s.start;
        const kvrace::Area a = kvrace::StartSignalArea(state, 1);
        EXPECT_EQ(a.x, s.area.x) << s.start;
        EXPECT_EQ(a.y, s.area.y) << s.start;
        EXPECT_EQ(a.w, s.area.w) << s.start;
        EXPECT_EQ(a.h, s.area.h) << s.start;
    }
    const kvrace::Area upper = {0, 0, 320, 120};
    // Frame 288: the strip has given back the roof's upper rows, which show
    // the car; without its roof the view fails.
    state.start = 288;
    const kvrace::Area cover = kvrace::StartSignalArea(state, 1);
    EXPECT_TRUE(kvrace::ViewFollowsItsCar(SplitGrid(state, true), upper, state, car0, cover));
    EXPECT_FALSE(kvrace::ViewFollowsItsCar(SplitGrid(state, false), upper, state, car0, cover));
    // Frame 268: the whole strip lies over the roof, which cannot be read.
    state.start = 268;
    EXPECT_TRUE(kvrace::ViewFollowsItsCar(SplitGrid(state, true), upper, state, car0,
                                          kvrace::StartSignalArea(state, 1)));
    // Past the signal nothing covers the roof: without it the view fails.
    state.start = 320;
    EXPECT_FALSE(kvrace::ViewFollowsItsCar(SplitGrid(state, false), upper, state, car0,
                                           kvrace::StartSignalArea(state, 1)));
    EXPECT_TRUE(kvrace::ViewFollowsItsCar(SplitGrid(state, true), upper, state, car0,
                                          kvrace::StartSignalArea(state, 1)));
}

} // namespace

namespace {

// A chase view of the 240-line picture in a grand prix's pile-up, a car of
// the followed car's package (yellow) drawn near: the followed car's bonnet
// and roof in its colour, then its back's dark cabin and lamps' housings
// across the lower middle leaving its colour only at their sides, then
// another car's orange body and its boot's plates at the bottom between it
// and the camera, with the followed car's colour beside them in a few
// rows.
kvtext::Picture PileUp(bool near_rows) {
    kvtext::Picture p{320, 240, std::vector<uint32_t>(320 * 240, Rgb(66, 99, 58))};
    auto fill = [&](kvrace::Area a, uint32_t c) {
        for (int y = a.y; y < a.y + a.h; ++y)
            for (int x = a.x; x < a.x + a.w; ++x) p.pixels[(size_t)(y * 320 + x)] = c;
    };
    const uint32_t yellow = Rgb(206, 165, 8);
    fill({100, 170, 120, 17}, yellow);                  // the bonnet and roof
    fill({96, 187, 128, 30}, Rgb(8, 8, 25));            // the cabin and the housings
    fill({100, 187, 4, 30}, yellow), fill({216, 187, 3, 30}, yellow);
    if (near_rows) {
        fill({100, 217, 120, 23}, Rgb(132, 58, 8));     // the other car's body
        fill({130, 226, 20, 8}, Rgb(33, 189, 74));      // its plate
        fill({180, 217, 30, 8}, yellow), fill({180, 236, 30, 4}, yellow);
    }
    return p;
}

TEST(RacePicture, AChaseCarsDarkBackAndACarBeforeItLeaveItsRows) {
    kvrace::RaceState state;
    state.job_mode = 1, state.job_state = 47;
    state.kind = 1, state.phase = 2, state.start = 331, state.cars = 8, state.course = 0;
    kvrace::CarState car0, twin, other;
    car0.index = 0, car0.file = 178, car0.lap = 1, car0.segment = 3, car0.band = 1;
    twin.index = 4, twin.file = 178, twin.segment = 1494, twin.band = 1;
    other.index = 6, other.file = 158, other.segment = 1, other.band = 1;
    state.car = {car0, twin, other};
    ASSERT_TRUE(kvrace::TwinDrawnNear(state, car0));
    const kvrace::Area view = {0, 0, 320, 240};
    EXPECT_TRUE(kvrace::ViewFollowsItsCar(PileUp(true), view, state, car0, {}, false));
    // Its colour only high up (a twin ahead), nothing of it near the
    // bottom: not the followed car.
    EXPECT_FALSE(kvrace::ViewFollowsItsCar(PileUp(false), view, state, car0, {}, false));
    // The followed car over a crest: its body from row 178 to 213, its dark
    // underside and shadow over the last rows.
    kvtext::Picture crest{320, 240, std::vector<uint32_t>(320 * 240, Rgb(66, 99, 58))};
    for (int y = 178; y < 240; ++y)
        for (int x = 80; x < 250; ++x) crest.pixels[(size_t)(y * 320 + x)] = y < 214 ? Rgb(206, 165, 8) : Rgb(8, 8, 25);
    EXPECT_TRUE(kvrace::ViewFollowsItsCar(crest, view, state, car0, {}, false));
}

} // namespace
