// Stand-in for the lit menu objects' light set-up until that family lands:
// the model matrix, the object's rotation and the GTE lights in the object's
// frame, as the dot logo needs them. Delete this file when the menu objects
// are built.
#include "game/core/game_maths.h"
#include "game/render3d/lighting.h"
#include "game/render3d/menu_objects.h"
#include "game/render3d/view_record.h"

extern "C" void setup_object_light(const MenuObject *o, const SceneLight *lights, const uint8_t *back, MATRIX *m,
                                   MATRIX *w) {
    MATRIX rx{}, rz{};
    *m = view_record.camera_matrix;
    rot_matrix_y(&rx, -o->yaw);
    MulMatrix(m, &rx);
    rot_matrix_x(&rx, -o->pitch);
    MulMatrix(m, &rx);
    rot_matrix_z(&rz, -o->roll);
    MulMatrix(m, &rz);
    VECTOR unit = {4096, 4096, 4096, 0};
    ScaleMatrix(m, &unit);

    rot_matrix_y(w, o->yaw);
    rot_matrix_x(&rx, o->pitch);
    MulMatrix(w, &rx);
    rot_matrix_z(&rz, o->roll);
    MulMatrix(w, &rz);

    MATRIX &l = scene_lights.matrix;
    MATRIX colours{};
    for (int i = 0; i < 3; i++) {
        l.m[i][0] = lights[i].x;
        l.m[i][1] = lights[i].y;
        l.m[i][2] = lights[i].z;
        colours.m[0][i] = (int16_t)(lights[i].r * 16);
        colours.m[1][i] = (int16_t)(lights[i].g * 16);
        colours.m[2][i] = (int16_t)(lights[i].b * 16);
    }
    MATRIX turned = l;
    MulMatrix(&turned, w);
    SetLightMatrix(&turned);
    SetColorMatrix(&colours);
    SetBackColor(back[0], back[1], back[2]);
}
