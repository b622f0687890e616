// The 3D objects of the menu screens: the light set-up they share, the
// backdrop's scaled model and its two animated figures with their ring, the
// opening's turning objects and window, the car showcase, and the grand-prix
// race introduction's start object with its private ordering tables; and
// the animated frame models some of them draw.
//
// A frame-model table (little-endian u32 words; offsets count from the
// table's start): frame n's vertex table at the offset in byte 24 n + 8, its
// packet list at the offset in byte 24 n + 24 (0: no frame). Vertices are
// 8 bytes {i16 x, y, z, unused}. A packet list is 32-bit headers (type in
// bits 0-15, item count in bits 16-31) with their items, ended by a header
// of 0; items start with four u16 vertex indices:
//   type 0: 16 bytes, flat quad: colour word +8, bias byte +13
//   type 8: 28 bytes, gouraud quad: colour words +8, +12, +16, +20, bias +25
//   type 12: 40 bytes, gouraud textured quad: colours as 8, CLUT/UV 0 +24,
//            page/UV 1 +28, UV 2 +32, UV 3 +34, bias +37
// A header of another type is passed over as one word.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "game/core/scene_records.h"
#include "game/render3d/lighting.h"
#include "nubo/libgte.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    SPIN_OBJECTS = 8,
    DEPTH_OBJECT_ENTRIES = 351,      /* entries of each private table */
    DEPTH_OBJECT_BYTES = 128,        /* a record of the start objects' table */
    DEPTH_OBJECT_SECOND = 64,        /* the second object's offset in it */
    FRAME_DEPTH_LAST = 448,
};

/* A lit menu object: its position, a word not read, its angles (4096 a
   turn). */
typedef struct MenuObject {
    int32_t x, y, z, spare;
    int16_t pitch, yaw, roll, pad;
} MenuObject;

/* A checked frame-model table and the frames it holds. */
typedef struct FrameModels {
    const uint8_t *table;
    int32_t frames;
} FrameModels;

/* A start object of the race introduction: its light record (angles,
   colours, directions, back colour) and its position. */
typedef struct DepthObject {
    ObjectLight light;
    int32_t x, y, z;
} DepthObject;
#ifdef __cplusplus
static_assert(offsetof(DepthObject, x) == 48 && sizeof(DepthObject) <= DEPTH_OBJECT_SECOND, "start object record");
#endif

/* The showcase's record: the stand, the four parts that turn on it, the
   frame selector and the stand's lights. */
typedef struct ShowcaseRecord {
    MenuObject stand;
    int32_t part_offsets[4][3];
    int16_t part_angles[4];
    int16_t selector;
    int16_t spare;
    SceneLight lights[SCENE_LIGHTS];
    uint8_t back[4];
} ShowcaseRecord;

/* The opening's turning objects and window: the two light bases, the
   window's angle and the objects' angles. */
typedef struct OpeningObjects {
    MATRIX light_bases[2];
    int16_t window_angle;
    int16_t angles[SPIN_OBJECTS];
} OpeningObjects;

/* Where each turning object of the opening stands. */
extern const int32_t spin_object_positions[SPIN_OBJECTS][3];

/* The data the drawers read, set by the screens and loaders that own it
   (null or 0: nothing to draw). */
extern OpeningObjects opening_objects;
extern const ShowcaseRecord *showcase_record;
extern FrameModels showcase_figures;      /* the stand's frames */
extern FrameModels menu_figures;          /* the backdrop figures' frames */
extern const MenuObject *window_model;    /* the opening window's position record */

/* The object's model matrix M (camera x its inverse turn) and its rotation
   W, with the GTE lights turned into the object's frame: the three lights'
   directions and colours (x 16) and the back colour `back` (r, g, b). */
void setup_object_light(const MenuObject *object, const SceneLight *lights, const uint8_t *back, MATRIX *model,
                        MATRIX *rotation);

/* Checks a frame-model table of `length` bytes: the frames' offsets, the
   packet lists to their end header, item sizes and vertex indices. Null when
   it is sound (frames gets the frames it holds), else the damaged field. */
const char *validate_frame_models(const void *table, size_t length, int32_t *frames);
/* Frame n of the table at the loaded placement into cur_ot. */
void draw_frame_model(const FrameModels *models, int32_t frame, int32_t bias);

/* The scaled model of the screen's 3D object. */
void draw_menu_model_scaled(void);
/* A model of set 4 turned by its own angles at position, lit by the
   opening's second light base. */
void draw_menu_object(int32_t model, const SVECTOR *angles, const int32_t *position);
/* Turning object n: returns its new angle (0 once it has stopped). */
int32_t draw_spin_object(int32_t n, int32_t turning);
/* The opening's window model through the off-screen area. */
void draw_spin_window(void);
/* The two spinning figures of the backdrop's timeline. */
void draw_menu_spinners(void);
/* A ring of radius r around the object (33 flat quads). */
void draw_menu_ring(const MenuObject *object, int32_t r);
/* The car showcase: the stand, its four parts and the player's car sorted
   as one block. */
void draw_showcase(void);
/* The grand-prix race introduction's start object, drawn into its own
   ordering tables: record SelectedTeamIndex of the start objects' table that
   the course install points the common record at (start_object_records
   records of DEPTH_OBJECT_BYTES; the second object DEPTH_OBJECT_SECOND
   further, drawn on the courses of class 7). */
void render_depth_object(void);

#ifdef __cplusplus
}
#endif
