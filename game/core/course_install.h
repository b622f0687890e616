// Installing a course for a race (and for the epilogue's fly-through): the
// course's picture and data files read through the request latch, its
// pictures uploaded and every part of its data file pointed at; the track
// ring of the modes' course screens; the course scene with its tables, start
// positions and camera keys; the computer drivers' data of the game kind; the
// racing team's scene models of a grand prix.
//
// Course n is the pair of pack files 2n (pictures: offsets 1 and 2 of two
// image lists at bytes 4 and 8) and 2n + 1 (data: offsets at bytes 4 to 40
// of the parts below, and on course 7 at byte 44 the fireworks block).
// Every offset and count is checked against the file before it is used; a
// damaged file ends the program naming the file and the field.
#pragma once

#include <stdint.h>

#include "game/core/reloc.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    COURSES = 8,                    /* courses 0..7 race */
    COURSE_EPILOGUE = 8,            /* the epilogue's fly-through course */
    COURSE_WITH_FIREWORKS = 7,
    /* The course data file's header words. */
    COURSE_DATA_SECTIONS = 1,
    COURSE_DATA_MODEL = 2,
    COURSE_DATA_MODEL_BLOCK = 3,
    COURSE_DATA_OBJECT_MODELS = 4,
    COURSE_DATA_TRACK_RING = 5,
    COURSE_DATA_LIGHT_ROWS = 6,
    COURSE_DATA_LANE_CODES = 7,
    COURSE_DATA_TRACK_OBJECTS = 8,
    COURSE_DATA_DEPTH = 9,
    COURSE_DATA_MIRROR_DEPTH = 10,
    COURSE_DATA_FIREWORKS = 11,
    COURSE_MODEL_SLOT = 4,          /* the course's model block in model_set_table */
    TRACK_RING_GRID_AT = 4,
    TRACK_RING_COUNT_AT = 2052,
    TRACK_RING_SEGMENTS_AT = 2056,
    /* The course scene file. */
    SCENE_TABLES_BLOCK_BYTES = 44,  /* 16 header bytes, seven offsets */
    START_POSITIONS_BYTES = 96,     /* start segment; at 16 eight {x, z}; at 80 eight headings */
    SCENE_PART3_BYTES = 3108,       /* the introduction's key tables, the start objects' table (+ 2,592)
                                       and what follows up to + 3,104 */
    /* The computer drivers' data. */
    CPU_RECORD_BYTES = 48,
    CPU_CAR_RECORDS = 7,
    TEAM_SCENE_SLOT = 8,
    TEAM_SCENE_SECOND_SLOT = 9,
};

/* Pointer words of the installed course; the ring's words are in
   game/race/course.h, the track objects' in game/race/track_objects.h, the
   light rows and lane codes in game/render3d/lighting.h, the sections in
   game/race/course_sections.h, the fireworks in course_fireworks.h. */
extern const uint8_t *course_model;          /* the course's block model */
extern const int16_t *course_depth_table;    /* 8 entries (one per heading octant) per section */
extern const uint8_t *mirror_depth_table;    /* 8 bytes per section */

/* The course variant word that the selection screens set: with the game
   kind it picks the computer drivers' file. */
extern int32_t course_variant;

/* Per course, its row in the grand prix's computer drivers' files. */
extern const uint8_t cpu_data_course_rows[COURSES];
/* Per course, its class: above 6 the racing team's scene has a second model block. */
extern const uint8_t course_class_table[COURSES];

/* Consumer of the request latch: installs course request_latch.course
   (0..8), one step a call; 0 while working, 1 when installed. */
int32_t course_install(void);

/* The steps of the install once the data file has arrived, on `file` (the
   data file of `course` as it lies in work memory): cd_read_ptr ends after
   the track-object states carved behind the file. */
void install_course_data(LoadedFile file, int32_t course);

/* The track ring block at `block` inside `file`: segment count, start grid,
   segment array, its end and lap_length (the sum of the lengths). */
void set_segments(const void *block, LoadedFile file);

/* The track-object list at `list` inside `file`: count, descriptors and key
   table; the states at `states` in work memory, cleared. Returns the bytes
   the states take (44 per object). */
int32_t install_track_objects(const void *list, void *states, LoadedFile file);

/* The course scene `file`: the course tables and the scene pointers of the
   common record; from part 1 the camera spots, and the path points once the
   course data of the same course brings the ring they are checked against
   (part 1: the offsets of the two from its start). */
void install_course_scene(LoadedFile file);

/* Checks the computer drivers' data `file` (its records as the current game
   kind reads them) and hands it to set_cpu_data_block. */
void install_cpu_data(LoadedFile file);

/* Loader steps (0 while working, 1 when done). */
int32_t load_track_ring(void);
int32_t load_course_scene(void);
int32_t load_cpu_data(int32_t course, int32_t team, int32_t variant);
int32_t load_team_scene(int32_t course, int32_t team);

#ifdef __cplusplus
}
#endif
