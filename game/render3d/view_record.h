// The 3D view every drawer works from: the view record at the start of the
// 1024-byte view scratch (camera position and angles, the camera matrix,
// detail level, mirror flag and viewport), the drawing work area behind it,
// and the routines that load the geometry engine from the record once per
// view and once per model. Replays save and restore the scratch whole.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "nubo/libgte.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    VIEW_SCRATCH_BYTES = 1024,
    VIEW_WORK_BYTES = 864,               /* the work area between the record and the headlight */
    VIEW_SCREEN_WIDTH = 320,
    VIEW_HEIGHT_EUROPEAN = 256,
    VIEW_HEIGHT_JAPANESE = 240,
    COURSE_CENTRE = 0x20000,             /* world x and z of the course's centre (y is 0) */
    MODEL_COLOUR_FT4 = 0x2C808080,       /* flat textured quad, colour 128, 128, 128 */
    MODEL_COLOUR_GT4 = 0x3CFFFFFF,       /* gouraud textured quad, colour 255, 255, 255 */
    HEADLIGHT_LIT_SECTIONS = 31,         /* entries 1 to 4 of the visible-section list */
};

/* A view's camera position (world units) and angles (4096 a turn), as the
   view record holds them from its third word on. */
typedef struct ViewPosition {
    int32_t x, y, z;
    int32_t unused;
    int32_t pitch, yaw, roll;
} ViewPosition;

/* A view's rectangle on the 320-pixel-wide screen; right and bottom are
   exclusive. */
typedef struct ViewRect {
    int16_t left, top, right, bottom;
} ViewRect;

typedef struct view_record_t {
    int32_t spare0, spare4;
    ViewPosition position;
    int32_t spare36;
    /* Rotation Rz(roll) x Rx(pitch) x Ry(yaw); after setup_scene_transform
       the rotation times 4 and the course translation. */
    MATRIX camera_matrix;
    int32_t spare72[5];
    int16_t depth_limit;                 /* course polygons deeper than this are drawn as far ones */
    int16_t depth_word;                  /* the course item handlers' second depth word */
    int32_t detail_level;                /* 5 or 6 in races; a shift, of which the low five bits count */
    int32_t mirror_flag;                 /* 1 while the rear-view mirror view is drawn */
    int32_t spare104;
    ViewRect viewport;
    int32_t spare116;
    int32_t texture_offset;              /* added to the CLUT and page words of model quads */
} view_record_t;

/* set_gte_world's work record. */
typedef struct GteWorldWork {
    SVECTOR offset;                      /* model position - camera, in 16 bits */
    VECTOR view;                         /* the offset turned by the camera matrix */
    MATRIX world;                        /* its translation is loaded into the GTE */
} GteWorldWork;

/* The work area: each routine that uses it owns its layout for one call. */
typedef union ViewWorkArea {
    GteWorldWork world;
    uint8_t bytes[VIEW_WORK_BYTES];
} ViewWorkArea;

typedef struct ViewScratch {
    view_record_t view;
    ViewWorkArea work;
    MATRIX headlight;                    /* the night course's headlight projector */
    uint32_t headlight_lit;              /* bit i: entry i of the visible-section list is lit */
} ViewScratch;

extern ViewScratch view_scratch;

#define view_record (view_scratch.view)
#define view_work_area (view_scratch.work)
#define headlight_matrix (view_scratch.headlight)
#define headlight_sections (view_scratch.headlight_lit)

/* A copy of the camera rotation (never scaled), built with the camera
   matrix; its translation is the course transform for half-scale items. */
extern MATRIX camera_rotation;
/* camera_rotation with its translation halved, made by
   setup_scene_transform. */
extern MATRIX camera_rotation_half;
/* The first words of the model drawer's textured quads. */
extern uint32_t model_colour_ft4;
extern uint32_t model_colour_gt4;

/* Resets the record for a new screen or race with a detail level and
   returns it. */
view_record_t *setup_draw_context(int32_t detail);
/* Once per race view after the camera matrix is built: the course
   translations and the rotation times 4, loaded into the GTE. */
void setup_scene_transform(void);
/* The headlight projector from an angle triple and a course-unit position
   (three i32 each); nothing when angles is null. */
void set_headlight_matrix(const int32_t *angles, const int32_t *position);
/* Marks the visible-section entries the headlight reaches; the arguments are
   not read. */
void set_headlight_sections(void);
/* Places a model at a world position with its rotation (already combined
   with the camera's); work is usually &view_work_area.world. */
void set_gte_world(GteWorldWork *work, const int32_t *position, MATRIX *rotation);
/* The ordering depth (OTZ) of the current model origin. */
int32_t rot_trans_depth(void);

/* The screen height of the running release (256 European, 240 Japanese). */
int32_t view_screen_height(void);

#ifdef __cplusplus
}

static_assert(sizeof(MATRIX) == 32, "the SDK matrix");
static_assert(offsetof(view_record_t, position) == 8, "view record layout");
static_assert(offsetof(view_record_t, camera_matrix) == 40, "view record layout");
static_assert(offsetof(view_record_t, depth_limit) == 92, "view record layout");
static_assert(offsetof(view_record_t, detail_level) == 96, "view record layout");
static_assert(offsetof(view_record_t, mirror_flag) == 100, "view record layout");
static_assert(offsetof(view_record_t, viewport) == 108, "view record layout");
static_assert(offsetof(view_record_t, texture_offset) == 120, "view record layout");
static_assert(sizeof(view_record_t) == 124, "view record layout");
static_assert(offsetof(ViewScratch, work) == 124, "view scratch layout");
static_assert(sizeof(ViewScratch) == VIEW_SCRATCH_BYTES, "view scratch layout");
#endif
