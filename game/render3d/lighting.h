// Lighting and fog of the race scene and the lit menu objects.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "nubo/libgte.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A course light row: bytes 0-1 not read, the car lighting bits (u16), three
   light colours (r, g, b and a pad each), three light directions (i16 x, y,
   z and a pad each), the back colour (r, g, b and a pad). */
enum {
    COURSE_LIGHT_ROW_BYTES = 44,
    LIGHT_ROW_FLAGS = 2,
    LIGHT_ROW_COLOURS = 4,
    LIGHT_ROW_DIRECTIONS = 16,
    LIGHT_ROW_BACK = 40,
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

/* A lit menu object's light record, as calc_object_light reads it. */
typedef struct ObjectLight {
    int16_t pitch, yaw, roll;
    uint8_t colours[3][4];             /* r, g, b and a pad per light */
    int16_t directions[3][4];          /* x, y, z and a pad per light */
    uint8_t back[3];                   /* back colour r, g, b */
} ObjectLight;
#ifdef __cplusplus
static_assert(offsetof(ObjectLight, colours) == 6, "object light record");
static_assert(offsetof(ObjectLight, directions) == 18, "object light record");
static_assert(offsetof(ObjectLight, back) == 42, "object light record");
#endif

enum {
    SCENE_FOG_NEAR = 20000,            /* depth at which the fog begins */
    SCENE_FOG_SCREEN = 290,            /* for this screen distance */
    OBJECT_VIEW_SCALE = 409,           /* a lit object's view rotation, in 4096ths */
    LIGHT_TINT_BACK = 64,              /* set_light_angle's ambient colour */
};

/* The race view's lights, colours, fog and detail level, before its course
   is drawn: the light matrix from the light angles and lengths, the colour
   matrix, back and far colour, the detail level (6 with the extended
   drawing, else 5) and the fog from depth 20000 at screen distance 290. */
void setup_scene_lights(void);
/* The first half of setup_scene_lights on its own: the colour matrix loaded
   and the light matrix's rows in scene_lights worked out (not loaded). */
void scene_light_dirs(void);
/* Row n of the course's light rows: its three directions as the rows of
   scene_lights' light matrix (not loaded), its colours times 16 as the
   columns of the GTE colour matrix and its back colour; a row the course
   does not have changes nothing. */
void load_light_row(int32_t n);
/* The lights of a lit menu object (directions turned into its own space,
   its colours and back colour) and its view rotation, scaled by 409/4096,
   into out. */
void calc_object_light(const ObjectLight *object, MATRIX *out);
/* A colour tint from an angle (4 units a step of the turn): red and green
   4096 - cos, blue sin, and an ambient of 64. */
void set_light_angle(int32_t angle);
/* Installs the course's light rows (the course install). */
void set_light_table(const uint8_t *rows, int32_t count);
/* The lit car of a menu screen: the fixed light directions into
   scene_lights (not loaded), three white lights of 200 in the colour matrix
   and the back colour 104, 112, 128 scaled by level / 256 (0-256). */
void set_car_show_lights(int32_t level);

#ifdef __cplusplus
}
#endif
