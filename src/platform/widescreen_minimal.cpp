// Stand-in for the widescreen rooms until the widescreen module exists: no
// buffer holds a room and nothing is widened. Delete this module when the
// real one lands.
#include "platform/sdl3_gpu_draw.h"

void WidescreenRoomRow(int32_t, int32_t *row, bool *finished) {
    *row = -1;
    *finished = false;
}

int32_t WidescreenSideExtension(void) {
    return 0;
}
