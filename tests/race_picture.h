// Checks that read a race off a captured picture of the complete generated
// disc (tests/whole_disc.h, tests/game_course_art.h): the game's state at the
// capture (the text file the play script writes beside the picture) says
// which car each view follows, which package it came from and whether the
// in-car view hides it; the course art says what the sky, the road and each
// car look like. A check counts the pixels of an area that look like one of
// them, so that it holds through the lighting, the fog and the dithering and
// fails when a drawer leaves its part out.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "text_reader.h"

namespace kvrace {

// One racing car of the capture's state.
struct CarState {
    int32_t index = 0, file = -1, in_car = 0, place = 0, lap = 0, speed = 0, gear = 0, segment = 0;
    int32_t start_speed = 0, start_gear = 0;   // as the frame began, before the cars moved
    int32_t band = -1;        // the full-screen view's: 0 not drawn, 1 near, 2 mid, 3 far; -1 not known
    int32_t steer = 0;        // the wheels' steer
    int32_t braking = 0;      // its brake lamps asked for (braking)
    int32_t mirror_band = -1; // the rear-view mirror's band, as band
};
struct RaceState {
    int32_t job_mode = 0, job_state = 0;
    int32_t kind = -1, phase = 0, frame = 0, cars = 0;
    int32_t course = -1, lamps = 0;  // the course and its lamps word (1: every car's lamps on)
    int32_t start = -1;              // the job's frame counter, which the start signal counts
    // The pause panel: shown (1) or not, its cursor's row; and the fade
    // word, while which (above 0) START neither pauses nor resumes.
    int32_t paused = 0, pause_row = 0, guard = 0;
    int32_t split = 0;               // the split display's timer (a split time shown mid-screen)
    // The race introduction: its kind (1 keyed, 2 the camera close-in), step
    // and end step; the racing team and the course's class.
    int32_t intro_kind = 0, intro_step = 0, intro_end = 0, team = -1, course_class = -1;
    int32_t link_side = -1, mirror = 0, time = 0;
    int32_t laps = 0, best_lap = -1;
    std::vector<int32_t> lap_times;   // each lap's milliseconds, -1 not run
    int64_t packets = 0;          // drawing packets of the frame
    // The menus' backdrop: its 3D scene drawn (1) or not, the kind its script
    // runs (-1 none) and the script's row.
    int32_t backdrop_scene = 0, backdrop_kind = -1, backdrop_row = -1;
    uint32_t rand = 0;            // the random generator's state
    std::vector<CarState> car;
};
// The state written beside `png` ("<name>.txt" for "<name>.png"); a state of
// kind -1 when it cannot be read.
RaceState ReadRaceState(const std::string &png);

// An area of the picture: x, y of its top left, its width and height.
struct Area {
    int x, y, w, h;
};

// Pixel kinds.
bool LooksLikeSky(uint32_t rgba);
bool LooksLikeRoad(uint32_t rgba);
bool LooksLikeGrass(uint32_t rgba);
// The road, the grass or the sky.
bool LooksLikeCourse(uint32_t rgba);
// The lining of a tunnel (kvart::TUNNEL_WALL, TUNNEL_ROOF and the roof's
// lamps): warm greys, a little coloured.
bool LooksLikeTunnel(uint32_t rgba);
// A pixel of the body colour (r, g, b bytes, red in the low byte) as lights
// and fog leave it: the same hue, clearly coloured.
bool LooksLikeBody(uint32_t rgba, uint32_t body);
// A pixel of the body colour as the lights leave it on a car near the
// camera: the same hue, and most of the paint's saturation (lights scale
// its channels alike; only fog, over far cars, greys it). The tunnels'
// lining and lamps, warm greys of the orange and yellow bodies' hues
// (LooksLikeTunnel), stay well below that.
bool LooksLikeNearBody(uint32_t rgba, uint32_t body);
// A pixel of exactly the 15-bit colour as a capture widens it (sprites are
// drawn unshaded: their texels one to one).
bool IsColour(uint32_t rgba, uint16_t colour);

// How many pixels of the area the test accepts.
int32_t Count(const kvtext::Picture &p, Area a, bool (*kind)(uint32_t));
int32_t CountBody(const kvtext::Picture &p, Area a, uint32_t body);

// The checks of a view (the area of the picture that one camera fills):
// the sky over its top, the road before its car, and its car's colour in
// its lower middle exactly when its car is drawn (not in the in-car view).
// `cover` is an area that 2D art lies over (the start signal's board), left
// out of the counts.
::testing::AssertionResult ShowsARace(const kvtext::Picture &p, Area view, const CarState &car, Area cover = {});
// What a view shows above the road: its top eighth over the middle third
// across, between the HUD's panels and below the mirror's strip. In a
// tunnel (`tunnel`) the tunnel's roof, walls or portal and next to no black
// (the backdrop the game darkens there); elsewhere the sky.
::testing::AssertionResult AboveTheRoadShows(const kvtext::Picture &p, Area view, bool tunnel);
// A chase view's own car whole: its body colour from its roof down to the
// view's bottom, the near half of those rows (the boot and the back) showing
// it on at least half as many pixels as the far half (the bonnet and the
// roof's sides), so that nothing drawn over the car's back (the road under
// it) hides it.
::testing::AssertionResult ChaseCarShowsWhole(const kvtext::Picture &p, Area view, const CarState &car);
// A view that follows `car` (one of the state's cars) under way, wherever
// on the course: in the chase view its car whole (ChaseCarShowsWhole), in
// the in-car view none of its near paint (LooksLikeNearBody) in the view's
// lower middle (a 240-line view, or a split screen's half, its colour near
// the bottom). Another car of the same package (a twin: the same colour)
// that the state has drawn in the view's near or mid band is told apart by
// the state alone: its colour could lie over the lower middle, so the
// colour counts there are left out (the chase view's car still reaches the
// view's bottom in its colour, over rows from its first in that colour to
// its last, its dark parts between).
// `cover` is left out of the counts; a split screen's half whose last rows
// it covers across the middle (the start signal's strip over the upper
// view's car) is not read.
// `steady`: the car stands or runs straight (on the grid), where the chase
// view's car halves are compared; a car turning or pitching shows only its
// rows near the bottom checked.
::testing::AssertionResult ViewFollowsItsCar(const kvtext::Picture &p, Area view, const RaceState &state,
                                             const CarState &car, Area cover = {}, bool steady = true);
// Whether another car of the state than `car` comes from the same package
// and is drawn in the full-screen view's near or mid band (the split
// screen's, `split`: runs within a few segments of it, as the state's bands
// are the full-screen view's).
bool TwinDrawnNear(const RaceState &state, const CarState &car, bool split = false);
// Some racing car of the state shows in the area in its colour (the after-
// race replay's cameras stand anywhere).
::testing::AssertionResult ShowsACar(const kvtext::Picture &p, Area a, const RaceState &state);
// The mirror's area over the picture as the state's slide has it: 124 x 28
// at (98, slide), the part below the picture's top.
Area MirrorArea(const RaceState &state);
// How many segments `other` runs behind `car` on a ring of `lap_segments`
// (the cars drive towards lower segments): 0 to lap_segments - 1.
int32_t SegmentsBehind(const CarState &other, const CarState &car, int32_t lap_segments);
// The car nearest behind `car` on the road, or null when no other car runs.
const CarState *CarBehind(const RaceState &state, const CarState &car, int32_t lap_segments);
// The rear-view mirror (its area when open) shows the colour of the car
// behind.
::testing::AssertionResult MirrorShows(const kvtext::Picture &p, Area mirror, const CarState &behind);

// The cars' distance bands as the state has them, read off the view by
// what the art gives each band: the viewed car near (whole, its colour in
// the lower middle without a shell's mark there); of the mid and the far
// band (the shells' top, back and front marked) a band that no car is in
// shows no mark, and some band in use shows its mark (a car of a band may
// stand outside the view's sides).
// `mirror` reads the rear-view mirror's bands (its area), where no car is
// near.
::testing::AssertionResult ShowsBands(const kvtext::Picture &p, Area view, const RaceState &state,
                                      bool mirror = false);

// The tail and brake lamps of the cars near the view's camera with their
// backs to it (their red adding onto the lamps' black housings), the caller
// choosing a view that shows their backs: they show when some car is drawn
// near (band 1) with its lamps lit (the course's lamps on, or its brake
// asked for), and no lamp's red shows when none is. `cover` is left out of
// the count.
::testing::AssertionResult TailLampsShow(const kvtext::Picture &p, Area view, const RaceState &state,
                                         Area cover = {});
// The smallest area round the view's pixels of a lamp's red (an empty area
// when none shows): where a capture's own lamps lie, to leave them out of
// another capture's count.
Area LampsArea(const kvtext::Picture &p, Area view);

// The number on the boot of the car from pack file `file`, where the view
// shows its top near and large: a plate of the colour its number picks
// (kvart::CarPlateColour), none of the other plates' colours, and the
// number's white on it.
::testing::AssertionResult NumberPlateShows(const kvtext::Picture &p, Area boot, int32_t file);

// The grand prix's start objects (kvart::StartGateModel, StartTowerModel):
// while the state's keyed introduction runs in a grand prix, its racing
// team's gate shows in its colour and no other team's does, and the tower
// shows exactly on a course of class 7; otherwise (another kind, the camera
// close-in, the race itself) neither shows.
::testing::AssertionResult StartObjectShows(const kvtext::Picture &p, Area view, const RaceState &state);

// The start signal (release 0 European, its timing at 50 fields a second;
// 1 Japanese, 60): where its board lies over the picture while the state's
// count says it is up (a frame either way counted in), else an empty area.
// A single view shows the whole board at the top middle; the split screen
// only the strip around its lamps, over the two views' seam, closing
// towards its middle in the signal's last second.
Area StartSignalArea(const RaceState &state, int32_t release);
// The single view's start signal as its count has it: the board's dark face
// over its top; its six outer lamps lit red in the countdown's seconds 1 to
// 3, then flashing green; the middle four unlit. In the grand prix's
// countdown (the state's kind 1) a bar grows over the lamps from the same
// frame of each second, its odd pieces green, and no digits show: the bar's
// green as long as its count has it, and past it the lamps' glass with no
// more red and the numeral. Fails when the state's count is not well inside
// seconds 1 to 5 (for the grand prix's bar, inside each of seconds 1 to 3),
// so that a capture meant to show the signal is checked.
::testing::AssertionResult StartSignalShows(const kvtext::Picture &p, const RaceState &state, int32_t release);

// The pause panel as the state has it: while the race is paused its header
// and rows in the label font, those of the state's race kind (the grand
// prix has no row to race again; tests/game_pictures.h), and its cursor on
// the state's row alone, and its red chevrons blended with what lies behind
// them (never the chevrons' own solid red); while it is not, none of its
// words nor its cursor.
::testing::AssertionResult PausePanelShows(const kvtext::Picture &p, const RaceState &state);

// The tachometer's dial (its area, less the gear's window in it): the
// needle's colours (its yellow tip to its dark red foot) over no more of it
// than one needle and the red ticks cover. A needle drawn over what earlier
// frames left fans out over the face.
::testing::AssertionResult DialShowsOneNeedle(const kvtext::Picture &p, Area dial, Area gear_window);

// A HUD time as the game draws it: minutes, "'", seconds, '"', thousandths;
// "-'--\"---" for a time not set.
std::string HudTime(int32_t ms);
// The single view's HUD read back through the HUD's fonts (release 0
// European, 1 Japanese): the lap list with each lap's number and time and
// the best lap, as many laps timed as the car has begun, the speed and the
// gear of `car`.
::testing::AssertionResult HudShows(const kvtext::Picture &p, const RaceState &state, const CarState &car,
                                    int32_t release);
// The HUD's place of a view whose top is at line `top`: place + 1 over the
// number of cars.
::testing::AssertionResult PlaceShows(const kvtext::Picture &p, int32_t top, int32_t place, int32_t cars);
// A split screen's HUD of half 0 (upper) or 1, whose view follows car
// `half` of a two-car race: its place of the two, its lap counter, speed and
// gear.
::testing::AssertionResult SplitHudShows(const kvtext::Picture &p, const RaceState &state, int32_t half,
                                         int32_t release);

} // namespace kvrace
