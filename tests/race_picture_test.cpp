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
