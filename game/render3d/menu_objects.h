// The 3D objects that stand behind the menus: the screen's scaled model, the
// two spinning figures and the dot logo, drawn into the current view, and the
// race introduction's start object.
#pragma once

#include <stdint.h>

#include "game/core/scene_records.h"
#include "nubo/libgte.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A lit menu object: its position, a word not read, its angles (4096 a
   turn). */
typedef struct MenuObject {
    int32_t x, y, z, spare;
    int16_t pitch, yaw, roll, pad;
} MenuObject;

/* The object's model matrix M (camera x its inverse turn) and its rotation
   W, with the GTE lights turned into the object's frame: the three lights'
   directions and colours (x 16) and the back colour `back` (r, g, b). */
void setup_object_light(const MenuObject *object, const SceneLight *lights, const uint8_t *back, MATRIX *model,
                        MATRIX *rotation);

/* The scaled model of the screen's 3D object. */
void draw_menu_model_scaled(void);
/* The two spinning figures of the backdrop's timeline. */
void draw_menu_spinners(void);
/* The grand-prix race introduction's start object of the current selection,
   drawn into its own ordering tables. */
void render_depth_object(void);

#ifdef __cplusplus
}
#endif
