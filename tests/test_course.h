// The generated test course: a closed ring of 1,500 segments laid along the
// centre line of an oval (two straights, two half-circle bends of radius
// 1,800 and an S-bend on the second straight), a lap of about 35,000 course
// units, with varying half-widths, shoulders, kerbs and outer slopes, a hill
// and a crest, banking in the bends, one parallelogram segment, the start
// grid, the computer cars' path points and the replays' camera spots, the
// section block (300 sections of five segments with visibility lists for all
// eight octants, one list of all 300 sections and an always-drawn list),
// the seven course tables, the depth tables, start positions for the
// normal course or, as a variant, the reverse course, and a track-object
// list: a keyed object joined at kind-8 keys in a loop, a still object, a
// firework burst in a range that wraps past the ring's end, an object that
// appears at segment 30, a lap-filtered and a masked object, a trail of
// each effect (3, 2 on strip 2, 5 on strip 0), the flyer and a per-race
// model.
//
// Every record is derived from the centre line so that the ring's
// conventions hold: a segment's heading h points its along axis
// (-sin h, cos h) from its centre point to the next one's; the first end
// point of its start line lies on the positive side (-cos h, -sin h) at the
// positive half-width, the second on the negative side. Tests place points
// with PointOn, which works from the records in floating point and never
// through the game's code. The centre points and the computer cars' path
// points are whole units, each moved up to two units from its rounded place
// so that every step turns only the way the line turns there: the computer
// drivers read a bend as the sum of the turns between steps.
//
// Using it: Install() puts the course into the game as the race's loading
// would (scene, then course data, in work memory); AddToPack() puts its files
// into a pack at course n for tests that read it from a disc. Extending it:
// add to Build() in test_course.cpp; features that tests rely on are named
// below, and the course install test checks that the files still install.
#pragma once

#include <stdint.h>

#include <vector>

#include "game_data.h"

namespace kvcourse {

constexpr int32_t kSegments = 1500;
constexpr int32_t kSections = 300;
constexpr int32_t kSegmentsPerSection = 5;
constexpr int32_t kStartSegment = 40;        // the start line: segment 40's start line, on the first straight
constexpr int32_t kParallelogram = 100;      // both its lines skewed by kSkew (on the first straight)
constexpr int32_t kSkew = 80;
constexpr int32_t kJumpSegment = 1150;       // the crest: in both jump tables
constexpr int32_t kJumpNormal = 60;          // table 0's value (cars driving to lower segments)
constexpr int32_t kJumpReverse = 45;         // table 1's value
constexpr int32_t kLongListSection = 60;     // its list for kLongListOctant names all 300 sections
constexpr int32_t kLongListOctant = 2;
constexpr int32_t kCameraSpots = 12;         // at segments 0, 124, ..., 1364
constexpr int32_t kCameraSpotStep = 124;

// Course items (a variant of the course data): per segment a road quad
// (kinds 0 to 7 in turn, levels (2, 2) every fourth segment, else (1, 1),
// the half texture every third, no crack lines every fifth) and a wall 40
// units high on alternate sides (kinds 11 to 14, lit towards the road); at
// every tenth segment (5, 15, ...) a billboard beside the road on the
// positive side and a triangle (kinds 9 and 10 in turn, level b 2) beyond
// the negative side; texture windows on the window kinds. The night twin
// has kinds 2 and 3 only (road and walls) for course 8. The data with items
// is course 7's: it holds a fireworks block (eighteen colour key lists),
// object models of the special drawers' lists (light points, a billboard,
// flares) and, besides the track objects above, a cone and a beam on
// objects of no model, light points with flares and a billboard between
// segments 30 and 48. Item coordinates are
// course units less kItemOrigin in x and z; textures lie on the 15-bit page
// at VRAM (512, 0).
constexpr int32_t kItemOrigin = 0x8000;      // the course's centre in course units
constexpr int32_t kFireworksCourse = 7;      // the course whose data holds the fireworks
enum Items { NO_ITEMS, ITEMS, NIGHT_ITEMS };

// The course's shape. The circle is the same ring of 1,500 segments with
// every feature above, laid on one circle of radius kCircleRadius that
// turns the way the oval's bends turn (towards the negative side): a car
// held at a steady lock goes round it with nobody steering, which the
// whole-game runs need for a race to its finish.
//
// Scale. The HUD shows a car's speed word s as s x 10 / 73 km/h (25 race
// frames a second at 50 Hz). The generated drivable car held at full lock
// and full throttle on the circle slides round it at speed words 734 to
// 955 (100 to 131 km/h), 30 to 38 course units of the lap per metre of that
// speed; driven along the road's line, as on the full-size course's
// straights and bends (tests/full_size_course_test.cpp), it covers some 41
// units a metre and reaches speed word 2,260 (310 km/h) on a long straight.
// The course map draws a segment at x / 384 and z / 192 pixels from an
// origin near (115, 350) of the 512-line menu screen. The course cards'
// lengths (3,120 m for course 0) and lap records (1'24"765, 132 km/h on
// average) ask for a lap of some 127,500 units. The circle's lap of 12,566
// units is some 300 m: its laps take a quarter to an eighth of the record's
// time, and its map is a ring of 11 x 21 pixels. It is the compact course
// of the whole-game runs, which race whole races many times: their scripts
// and the computer cars are tuned to it, and races eight to ten times as
// long would not fit their time.
//
// The full-size courses (FULL_SIZE) are the courses a player gets on the
// generated disc (tests/whole_disc.h), one for each course place (0 to 7):
// the same 1,500 segments and features, on a lap of the place's card
// length (course_figures) at kFullSizeUnitsPerMetre, 41 units a metre.
// Each line is a rectangle of rounded corners (course 0's of radius
// 3,500) whose long sides hold fingers, a bend into the inside, a straight
// and a hairpin back (radius 3,000), and an S-bend: straights where the
// car reaches 300 km/h and bends it must brake for. The places differ in
// height, in the size of their bends, in their fingers (none on the fast
// courses 6 and 7, one a side on courses 0 to 3, two on the slow courses 4
// and 5) and in which way round they are (courses 1, 3 and 5 the mirror
// image), chosen with the cards' lengths so that a lap driven cleanly
// takes some 1.2 times the place's time attack record (course 0 some 102 s
// against 84.8 s, course 6 61 s against 49.8 s, course 4 140 s against
// 111.8 s): only a fast lap beats it. Their segments are 70 to 105 units
// long, so the features counted in segments (sections, tunnels, tables,
// the grid's rows, the computer cars' path) grow with them, the sections
// see three times as far, and the camera spots stand closer in segments
// (kFullSizeSpots of them, every kFullSizeSpotStep segments, the fixed and
// the riding cameras' distances in segments in proportion) so that a
// camera stays about as near the cars as on the oval; where a fixed camera
// (kind 3) would not see the stretch it serves round a tight bend, the
// camera that turns with the car (kind 4) stands instead. Each map spans some
// 60 to 120 x 95 to 155 pixels of the menu screen beside the course card,
// placed by the place's map origin.
enum Shape { OVAL, CIRCLE, FULL_SIZE };
constexpr double kCircleRadius = 2000;
constexpr int32_t kPlaces = 8;                           // the course places 0 to 7
constexpr double kFullSizeUnitsPerMetre = 127500.0 / 3120;
constexpr int32_t kFullSizeSpots = 38;
constexpr int32_t kFullSizeSpotStep = 40;

// The shape's camera spots.
int32_t CameraSpotCount(Shape shape);

// The always-drawn sections, in the list's order.
extern const std::vector<uint16_t> kAlwaysDrawn;

struct Course {
    std::vector<kvdata::TrackSegment> segments;
    std::vector<int16_t> grid;                            // 32 x 32 cells
    std::vector<std::pair<int16_t, int16_t>> path;        // per segment, from its centre point
    std::vector<kvdata::CameraSpot> spots;
    kvdata::SectionBlock sections;
    std::vector<int16_t> depth;                           // 8 per section
    kvdata::CourseData data;
    kvdata::CourseScene scene;                            // with start positions for the normal course
    kvdata::CourseScene reverse_scene;                    // with start positions for the reverse course
    kvdata::Bytes data_file, scene_file, reverse_scene_file, pictures_file, ring_file;
    kvdata::Bytes items_data_file, night_data_file;       // the course data with items, and the night twin's
};

// The course, built once per process (the full-size course once per
// place, 0 to 7; the other shapes are the same at every place).
const Course &TestCourse(Shape shape = OVAL, int32_t place = 0);

// A point in course units on the oval: `t` of the way from segment i's
// centre point to the next one's, moved `v` units to the segment's positive
// side (negative v: the negative side), from the records.
struct Point {
    double x, z;
};
Point PointOn(int32_t segment, double t, double v);

// The oval's centre point of segment i, and its lap: the sum of the lengths.
Point CentrePoint(int32_t segment);
int32_t LapLength();

// Installs the course into the game: sets CourseIndex to `course` and
// ReverseCourse, copies the scene and the course data into work memory and
// installs them as the race's loading does (cd_read_ptr ends behind them);
// the course data with items or the night items when asked; the oval
// unless another shape is asked (the full-size course: the place
// `course`'s, 0 to 7).
void Install(bool reverse = false, int32_t course = 0, Items items = NO_ITEMS, Shape shape = OVAL);

// Puts the course's files into a pack as course n (0..7): its pictures and
// data (files 2n, 2n + 1; course 7's the data with items, which holds the
// fireworks that course's install reads), its scene (group 2, 22 + n) and
// its track ring (group 1, 56 + n, or 88 + n in the Japanese release); the
// full-size course: place n's.
void AddToPack(kvdata::Pack &pack, int32_t release, int32_t course, bool reverse = false, Shape shape = OVAL);

} // namespace kvcourse
