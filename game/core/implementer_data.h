// The tables of game data whose contents this program chooses: each is named
// by the game's code and left to us to fill. Every such table lives in
// implementer_data.cpp and nowhere else.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The four racing teams' long names and their initials with points, and the
   four car makers' names in maker order; total_init points team_names,
   team_initials and maker_names at them. */
extern const char *const team_name_texts[4];
extern const char *const team_initial_texts[4];
extern const char *const maker_name_texts[4];

/* The six alignment bytes of the actuator data that the pad library is given:
   for an analog pad's two motors and for the Dialon's command byte. */
extern const uint8_t pad_align_motors[6];
extern const uint8_t pad_align_dial[6];

/* Per front-end panel entry 0..37, the picture numbers that the front texts
   loader reads for it (at most eight, -1 ends a row): the first is the
   panel's picture, which is uploaded; the others are kept for the help
   texts' picture panel. */
extern const int8_t panel_picture_rows[38][8];

/* The depth limit of a view whose course depth-table entry is negative. */
extern const int16_t view_default_depth_limit;

#ifdef __cplusplus
}
#endif
