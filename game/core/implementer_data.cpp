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


// Our choice: per maker 0..3, bit c set for the cars c (0..39) that stand on
// the entry screen's raised floor (the scene set-up leaves the mask table
// open): the tall bodies at the end of each maker's range.
const uint64_t entry_floor_masks[4] = {
    0xF000000000ull,  // maker 0: cars 36..39
    0x0F00000000ull,  // maker 1: cars 32..35
    0x0000000000ull,  // maker 2: none
    0xC000000000ull,  // maker 3: cars 38 and 39
};

// Our choice: the result backdrop's moving-camera rows (the scene set-up
// leaves both parameter tables open). First table, 48-byte rows: start
// position x, y, z; aim x, y, z; move a frame x, y, z; distance, height,
// spare.
const int32_t backdrop_mode_rows[BACKDROP_MODE_ROWS][12] = {
    {-1200, -320, -2400, 0, -200, 0, 2, 0, 1, 2400, 440, 0},
    {1400, -360, -2200, 0, -200, 0, -2, 0, 1, 2600, 420, 0},
    {0, -600, -3000, 0, -160, 0, 0, 1, 2, 3000, 480, 0},
    {-600, -240, 2600, 0, -220, 0, 1, 0, -2, 2600, 400, 0},
};
// Second table, 32-byte rows: start position x, y, z; orbit radius, yaw
// step a frame, height, two spare words.
const int32_t backdrop_orbit_rows[BACKDROP_ORBIT_ROWS][8] = {
    {0, -300, -2600, 2600, 4, 440, 0, 0},
    {0, -420, -3200, 3200, -3, 480, 0, 0},
    {0, -260, -2000, 2000, 6, 400, 0, 0},
    {0, -520, -3600, 3600, -2, 520, 0, 0},
};

// Our choice: the backdrop's keyed paths (the scene set-up leaves the path
// key table open), 32-byte rows: position x, y, z; pitch, yaw, roll; frames
// to the next key; spare.
const int32_t backdrop_path_keys[BACKDROP_PATH_KEY_ROWS][8] = {
    {-2000, -400, -2000, 96, 512, 0, 240, 0},
    {2000, -400, -2000, 96, 3584, 0, 240, 0},
    {2000, -300, 2000, 64, 2560, 0, 240, 0},
    {-2000, -300, 2000, 64, 1536, 0, 240, 0},
};

// Our choice: the backdrop's four timelines (the menu backdrop's script
// leaves them open): frames, yaw at the start and at the end, distance at
// the start and at the end, height at the start and at the end, spare.
const int32_t backdrop_timelines[BACKDROP_TIMELINES][8] = {
    {480, 0, 1024, 5000, 4200, 440, 400, 0},
    {480, 1024, 2048, 4200, 4800, 400, 460, 0},
    {600, 2048, 4096, 4800, 5200, 460, 440, 0},
    {360, 3072, 2048, 5200, 4400, 440, 420, 0},
};

// Our choice: the opening scene's colours (the scene set-up leaves them
// open): the ambient colour, then the colours of its three lights, each
// 0x00BBGGRR.
const uint32_t opening_colour_words[4] = {0x00303030, 0x00A0A0A0, 0x00606878, 0x00383028};
// Our choice: the angles (x, y, z) that turn the three lights of the
// opening scene: a key light from above and in front, a fill light from the
// side and a rim light from behind.
const int16_t opening_light_angles[3][3] = {
    {-512, 256, 0},
    {-128, -1024, 0},
    {256, 2048, 0},
};
// Our choice: how the opening's cloth flag waves and stands: wave speed and
// amplitude, then its angles x, y and z (flat under the downward camera).
const FlagLook opening_flag_look = {64, 40, 0, 0, 0};

}
