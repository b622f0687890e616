// Lighting and fog of the race scene and the lit menu objects.
#pragma once

#include <stdint.h>

#include "nubo/libgte.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    COURSE_LIGHT_ROW_BYTES = 44,
};

/* The installed course's table of light rows and their count; null and 0
   while no course is installed. */
extern const uint8_t *course_light_rows;
extern int32_t course_light_row_count;
/* The installed course's lane codes: one signed 16-bit word per segment. */
extern const int16_t *light_lane_codes;

/* The race scene's light set: the light matrix, three light angle triples
   (about x, y and z) and three light lengths (4096 = unit). */
typedef struct SceneLights {
    MATRIX matrix;
    int16_t angles[3][4];      /* x, y, z and a pad per light */
    int16_t lengths[3];
    int16_t spare;
} SceneLights;

enum { COURSE_FAR_COLOUR_ROWS = 12 };

extern SceneLights scene_lights;
/* The three light colours as columns: red row, green row, blue row. */
extern MATRIX scene_colour_matrix;
extern int32_t scene_back_colour[3];
extern int32_t scene_far_colour[3];
/* The colour matrix that every course view starts from. */
extern const MATRIX default_colour_matrix;
/* Per CourseIndex the fog's far colour r, g, b. */
extern const int32_t course_far_colours[COURSE_FAR_COLOUR_ROWS][3];
/* The course view's depth word (5,120 at a race start). */
extern int32_t course_view_depth;
/* Two 32-byte blocks of scene effects state, cleared by the course view
   set-up (the first only on courses without fireworks). */
extern uint8_t scene_effect_state[2][32];

/* The race view's lights, colours, fog and detail level, before its course
   is drawn. */
void setup_scene_lights(void);
/* Installs the course's light rows (the course install). */
void set_light_table(const uint8_t *rows, int32_t count);
/* The lit car of a menu screen: the fixed light directions into
   scene_lights (not loaded), three white lights of 200 in the colour matrix
   and the back colour 104, 112, 128 scaled by level / 256 (0-256). */
void set_car_show_lights(int32_t level);

#ifdef __cplusplus
}
#endif
