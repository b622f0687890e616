// The 3D objects that stand behind the menus: the screen's scaled model, the
// two spinning figures and the dot logo, drawn into the current view, and the
// race introduction's start object.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The scaled model of the screen's 3D object. */
void draw_menu_model_scaled(void);
/* The two spinning figures of the backdrop's timeline. */
void draw_menu_spinners(void);
/* The dot logo at the backdrop's keyed path. */
void draw_dot_logo(void);
/* The grand-prix race introduction's start object of the current selection,
   drawn into its own ordering tables. */
void render_depth_object(void);

#ifdef __cplusplus
}
#endif
