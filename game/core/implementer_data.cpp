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

}
