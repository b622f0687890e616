// The race art of the complete generated disc (tests/whole_disc.h): a
// course that looks like a race track and cars that look like cars, so that
// a race on the generated disc can be read off its picture.
//
// The course is the circle of the test course (tests/test_course.h), or
// its full-size course on the disc a player gets, with gentle kerb and
// outer slopes, dressed with course items: per segment a
// road quad of asphalt with lane lines (grid-subdivided near the camera),
// red and white kerbs, grass verges and walls on both sides; the start line
// a chequered quad under a gantry whose panel reads "START"; every tenth
// segment a sign with a word beside the road and bushes (subdivided
// triangles) beyond the other side; on the courses whose backdrop the game
// darkens in tunnels, a tunnel over those segments (Tunnels). The backdrop is a sky band and a ground
// band all round the camera with hills on the horizon, so that the whole
// picture is drawn every frame. Courses 0 to 6 use the plain and depth-cued
// kinds (their walls depth-cued gouraud quads), course 7 lit walls (with its
// fireworks and light objects: a burst high over the course, a lamp's cone
// and a rotating beam over the road, nothing solid on it). The sections see
// the sections near them nearest first; the course's lights (light rows) are
// a warm key light, a cool fill and a grey back colour. The textures are one 15-bit image at
// VRAM (kArtPageX, kArtPageY), uploaded by the course's picture file, whose
// second image list also brings the dial under the HUD's tachometer needle
// and the start signal's page (tests/game_pictures.h).
//
// The cars are model sets of a body (lit paint), a cabin, a floor, the front
// wheels with hubs (placed by the car data block's wheel offset), an aerial
// and the mid and far bands' shells, whose top, back and front carry the
// band's mark; every car file has its own body colour (CarColour). The
// body's top face is textured with the car's page: the body colour with, on
// the boot, its number (CarNumber) in white on a plate of a colour that the
// number chooses (CarPlateColour). Its lamps: head lamps at the front
// (lenses, halos, streaks), tail lamps at the back's outer corners and a
// brake lamp above the back's top, red, on black housings.
#pragma once

#include <stdint.h>

#include <vector>

#include "game_data.h"
#include "test_course.h"

namespace kvart {

// The course textures: 128 x 256 texels at VRAM (kArtPageX, kArtPageY), clear
// of the pictures of the menus.
constexpr int32_t kArtPageX = 640, kArtPageY = 256;

// The body colour of the car in pack file `file` as r, g, b bytes (red in the
// low byte), and the number on its boot.
uint32_t CarColour(int32_t file);
int32_t CarNumber(int32_t file);
// The colour of the plate under the number on the boot: CarNumber modulo 3
// picks CYAN_PLATE, BLUE_PLATE or GREEN_PLATE.
uint32_t CarPlateColour(int32_t file);
// The number byte of its data block, 0 to 3, which the car screens show + 1
// (tests/game_pictures.h): a package's team and maker part (file - 18) / 20
// taken modulo 4, so that neighbours in the players' car lists differ.
int32_t CarDataNumber(int32_t file);

// The sky's colours at the horizon and at the top of the picture, the
// asphalt's mean grey and the grass's green, as r, g, b bytes.
enum : uint32_t {
    SKY_HORIZON = 0xF0DCC8,
    SKY_TOP = 0xE08848,
    GROUND = 0x3C6446,
    ASPHALT = 0x646464,
};
// The tunnels: the game darkens a course's backdrop to black in its tunnels
// by the segment of the car the camera follows (its fade tables, courses 0,
// 1 and 6), so those courses have a tunnel over each stretch of segments
// first to end - 1 whose backdrop the game darkens at all: walls from the
// course's walls up to a roof over the road, tiled and lit darker than the
// open course, the roof's concrete with a lamp down its middle, and at each
// end a portal whose face hides the sky from a chase camera still outside
// while its car enters. Their lining's colours as a picture shows them (r,
// g, b bytes): the walls' tiles and the roof's concrete.
struct Tunnel {
    int32_t first, end;
};
std::vector<Tunnel> Tunnels(int32_t course);
enum : uint32_t {
    TUNNEL_WALL = 0x7F96A2,
    TUNNEL_ROOF = 0x4E5E6A,
};

// The cars' marks, r, g, b bytes: the top, back and front of the mid band's
// shell (sea green) and of the far band's (yellow green).
enum : uint32_t {
    MID_MARK = 0xA0DC00,
    FAR_MARK = 0x00E6C8,
};

// The number plates (hues apart from the bodies', the marks' and the
// grass's).
enum : uint32_t {
    CYAN_PLATE = 0xF0C800,
    BLUE_PLATE = 0xE62828,
    GREEN_PLATE = 0x50DC28,
};

// The grand prix's start objects (model 0 of the team scene's model sets),
// drawn in the keyed race introduction: a gate over the start line in the
// racing team's colour (team 0 to 3), and on the higher classes' courses a
// tower beside the road, flat-shaded so that a picture shows their colours
// as they are (r, g, b bytes).
uint32_t StartGateColour(int32_t team);
enum : uint32_t { START_TOWER = 0x8000FF };
kvdata::Bytes StartGateModel(int32_t team);
kvdata::Bytes StartTowerModel();

// The courses' backdrop model (the distant scenery drawn around the camera).
kvdata::Bytes CourseBackdropModel();

// Puts the course art into every course place of the pack (courses 0 to 7):
// the art on the test course's circle, or on its full-size courses (each place its own).
void AddCourseArt(kvdata::Pack &pack, int32_t release, kvcourse::Shape shape = kvcourse::CIRCLE);
// A car package in the colour and number of pack file `file`, with the
// given parameter record.
kvdata::Bytes CarArtPackage(int32_t file, const kvdata::Bytes &parameters);

} // namespace kvart
