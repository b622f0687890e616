// Stand-in for the menus' 3D objects until they exist: the two drawers and
// the race start object draw nothing. Delete this file when the menu objects
// land.
#include "game/render3d/menu_objects.h"

extern "C" {
void draw_menu_model_scaled(void) {}
void draw_menu_spinners(void) {}
void render_depth_object(void) {}
}
