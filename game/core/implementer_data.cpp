// The tables of game data whose contents this program chooses (see the
// header). Each table says which family of the game leaves it open.
#include "game/core/implementer_data.h"

extern "C" {

// Our choice: the names of the four racing teams, each with its initials
// (start-up and total initialisation leaves their wording open).
const char *const team_name_texts[4] = {
    "Aster Velocity Works",
    "Borealis Grand Touring",
    "Cobalt Ridge Motorsport",
    "Dunmore Kestrel Racing",
};
const char *const team_initial_texts[4] = {"A.V.W.", "B.G.T.", "C.R.M.", "D.K.R."};

// Our choice: the names of the four car makers, maker 0 to 3 (start-up and
// total initialisation leaves their wording open).
const char *const maker_name_texts[4] = {"Halvard", "Marisco", "Tennbridge", "Quillon"};

// Our choice: the alignment bytes the actuator set-up gives the pad library
// (the controller family leaves them open). Two motors: motor byte 0 from
// actuator data byte 0 (the small motor's on/off), byte 1 from data byte 1
// (the large motor's level). The dial: motor byte 0 from the command byte.
// 0xFF leaves a motor byte unused.
const uint8_t pad_align_motors[6] = {0, 1, 0xFF, 0xFF, 0xFF, 0xFF};
const uint8_t pad_align_dial[6] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Our choice: the pictures of the front-end panel entries (the text loaders
// leave the rows open). In the grand prix's panel files the first five
// pictures are the large scene pictures and the small ones follow, so each
// row names one scene picture (0 the maker choice, 1 the races, 2 the entry
// with a maker, 3 the later races, 4 the series' end) and then the entry's
// own small picture, which the help text's picture panel shows. Outside the
// grand prix's panels the same numbers count 16 KB pictures from the
// start of the menus' picture file.
const int8_t panel_picture_rows[38][8] = {
    {0, 0, -1, -1, -1, -1, -1, -1},  // entry 0
    {1, 1, -1, -1, -1, -1, -1, -1},  // entry 1
    {1, 2, -1, -1, -1, -1, -1, -1},  // entry 2
    {1, 3, -1, -1, -1, -1, -1, -1},  // entry 3
    {1, 4, -1, -1, -1, -1, -1, -1},  // entry 4
    {1, 5, -1, -1, -1, -1, -1, -1},  // entry 5
    {1, 6, -1, -1, -1, -1, -1, -1},  // entry 6
    {1, 7, -1, -1, -1, -1, -1, -1},  // entry 7
    {1, 8, -1, -1, -1, -1, -1, -1},  // entry 8
    {1, 9, -1, -1, -1, -1, -1, -1},  // entry 9
    {1, 10, -1, -1, -1, -1, -1, -1},  // entry 10
    {1, 11, -1, -1, -1, -1, -1, -1},  // entry 11
    {1, 12, -1, -1, -1, -1, -1, -1},  // entry 12
    {1, 13, -1, -1, -1, -1, -1, -1},  // entry 13
    {1, 14, -1, -1, -1, -1, -1, -1},  // entry 14
    {1, 15, -1, -1, -1, -1, -1, -1},  // entry 15
    {1, 16, -1, -1, -1, -1, -1, -1},  // entry 16
    {1, 17, -1, -1, -1, -1, -1, -1},  // entry 17
    {1, 18, -1, -1, -1, -1, -1, -1},  // entry 18
    {1, 19, -1, -1, -1, -1, -1, -1},  // entry 19
    {1, 20, -1, -1, -1, -1, -1, -1},  // entry 20
    {1, 21, -1, -1, -1, -1, -1, -1},  // entry 21
    {1, 22, -1, -1, -1, -1, -1, -1},  // entry 22
    {1, 23, -1, -1, -1, -1, -1, -1},  // entry 23
    {2, 24, -1, -1, -1, -1, -1, -1},  // entry 24
    {2, 25, -1, -1, -1, -1, -1, -1},  // entry 25
    {2, 26, -1, -1, -1, -1, -1, -1},  // entry 26
    {2, 27, -1, -1, -1, -1, -1, -1},  // entry 27
    {3, 28, -1, -1, -1, -1, -1, -1},  // entry 28
    {3, 29, -1, -1, -1, -1, -1, -1},  // entry 29
    {3, 30, -1, -1, -1, -1, -1, -1},  // entry 30
    {3, 31, -1, -1, -1, -1, -1, -1},  // entry 31
    {3, 32, -1, -1, -1, -1, -1, -1},  // entry 32
    {4, 33, -1, -1, -1, -1, -1, -1},  // entry 33
    {4, 34, -1, -1, -1, -1, -1, -1},  // entry 34
    {4, 35, -1, -1, -1, -1, -1, -1},  // entry 35
    {4, 36, -1, -1, -1, -1, -1, -1},  // entry 36
    {4, 37, -1, -1, -1, -1, -1, -1},  // entry 37
};

// Our choice: the depth limit of a view whose entry in the course's depth
// table is negative (the course visibility leaves the default open). Course
// polygons of an ordering depth beyond it are drawn as far ones: beyond the
// depth where the item handlers' finest subdivision classes end (1,008),
// with room for the nearer scenery of a long straight.
const int16_t view_default_depth_limit = 1536;

}
